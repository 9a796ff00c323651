// QZFloatEncoding: the target's two floating-point images, a 5-byte float and an 8-byte double.
//
// Byte 0 holds flags (0x01 sign, 0x02 underflow, 0x04 overflow, 0x08 NaN, 0x10 zero,
// 0x20 infinity); byte 1 is the exponent e as a signed byte without bias; the rest is the
// fraction f, most significant byte first (24 bits for the float, 48 for the double). A finite
// non-zero value is (1 + f / 2^n) * 2^e. Encoding rounds to the nearest image, a tie to the
// even one. Whenever one of the special flags is set, every byte after byte 0 is zero; a zero
// keeps its sign in the sign flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using QZFloatImage = std::vector<uint8_t>;

class QZFloatEncoding {
public:
    static constexpr uint8_t kSignFlag = 0x01;
    static constexpr uint8_t kUnderflowFlag = 0x02;
    static constexpr uint8_t kOverflowFlag = 0x04;
    static constexpr uint8_t kNaNFlag = 0x08;
    static constexpr uint8_t kZeroFlag = 0x10;
    static constexpr uint8_t kInfinityFlag = 0x20;

    static constexpr size_t kFloatSize = 5;
    static constexpr size_t kDoubleSize = 8;

    // The 5-byte float image.
    static QZFloatImage encodeDouble(double value);
    // The 8-byte double image.
    static QZFloatImage encodeDoubleDouble(double value);

    // The image of the given size (kFloatSize or kDoubleSize) nearest a value that may carry
    // more bits than a double.
    static QZFloatImage encodeExtended(long double value, size_t size);

    // Decode the first 5 (float) or 8 (double) bytes; a shorter image is an assertion failure.
    static double decodeData(const QZFloatImage& bytes);
    static double decodeDoubleData(const QZFloatImage& bytes);

    // Flag tests on byte 0 (either image).
    static bool isNaN(const QZFloatImage& bytes);
    static bool isOverflow(const QZFloatImage& bytes);
    static bool isUnderflow(const QZFloatImage& bytes);

private:
    static double decode(const QZFloatImage& bytes, size_t size);
};
