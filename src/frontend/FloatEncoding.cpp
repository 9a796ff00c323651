#include "frontend/FloatEncoding.h"

#include <cmath>

#include "common/AssertionFailure.h"

QZFloatImage QZFloatEncoding::encodeExtended(long double value, size_t size) {
    QZFloatImage image(size, 0);
    const int fractionBits = static_cast<int>(size - 2) * 8;

    if (std::isnan(value)) {
        image[0] = kNaNFlag;
        return image;
    }
    if (std::isinf(value)) {
        image[0] = kInfinityFlag | (value < 0 ? kSignFlag : 0);
        return image;
    }
    if (std::signbit(value)) {  // -0.0 keeps its sign, as it does in IEEE arithmetic
        image[0] |= kSignFlag;
        value = -value;
    }
    if (value == 0) {
        image[0] |= kZeroFlag;
        return image;
    }

    int exponent = 0;
    long double mantissa = std::frexp(value, &exponent);  // mantissa in [0.5, 1)
    mantissa *= 2;
    exponent -= 1;
    // The fraction is rounded to the nearest image, a tie to the even one, as IEEE arithmetic
    // rounds; (m - 1) * 2^n is exact for n <= 52 (more with a wider long double), so only the
    // rounding drops bits.
    const long double scaled = std::ldexp(mantissa - 1, fractionBits);
    uint64_t fraction = static_cast<uint64_t>(std::nearbyint(scaled));  // the default mode: to even
    if (fraction >> fractionBits) {  // rounded up to 2: the next power of two
        fraction = 0;
        exponent += 1;
    }
    if (exponent > 127) {
        image[0] |= kOverflowFlag;
        return image;
    }
    if (exponent < -128) {
        image[0] |= kUnderflowFlag;
        return image;
    }

    image[1] = static_cast<uint8_t>(static_cast<int8_t>(exponent));
    for (size_t i = size; i-- > 2;) {
        image[i] = static_cast<uint8_t>(fraction & 0xFF);
        fraction >>= 8;
    }
    return image;
}

double QZFloatEncoding::decode(const QZFloatImage& bytes, size_t size) {
    QZ_REQUIRE_MSG(bytes.size() >= size, "float image shorter than its format");
    const uint8_t flags = bytes[0];
    const bool negative = (flags & kSignFlag) != 0;

    if (flags & kNaNFlag) return std::nan("");
    // An overflow image keeps the sign of the value that overflowed, like an infinity.
    if (flags & (kInfinityFlag | kOverflowFlag)) return negative ? -INFINITY : INFINITY;
    if (flags & (kUnderflowFlag | kZeroFlag)) return negative ? -0.0 : 0.0;

    const int fractionBits = static_cast<int>(size - 2) * 8;
    uint64_t fraction = 0;
    for (size_t i = 2; i < size; ++i) fraction = (fraction << 8) | bytes[i];
    const int exponent = static_cast<int8_t>(bytes[1]);
    const double magnitude =
        std::ldexp(1.0 + std::ldexp(static_cast<double>(fraction), -fractionBits), exponent);
    return negative ? -magnitude : magnitude;
}

QZFloatImage QZFloatEncoding::encodeDouble(double value) { return encodeExtended(value, kFloatSize); }
QZFloatImage QZFloatEncoding::encodeDoubleDouble(double value) {
    return encodeExtended(value, kDoubleSize);
}
double QZFloatEncoding::decodeData(const QZFloatImage& bytes) { return decode(bytes, kFloatSize); }
double QZFloatEncoding::decodeDoubleData(const QZFloatImage& bytes) {
    return decode(bytes, kDoubleSize);
}

static bool flagSet(const QZFloatImage& bytes, uint8_t flag) {
    QZ_REQUIRE_MSG(!bytes.empty(), "empty float image");
    return (bytes[0] & flag) != 0;
}

bool QZFloatEncoding::isNaN(const QZFloatImage& bytes) { return flagSet(bytes, kNaNFlag); }
bool QZFloatEncoding::isOverflow(const QZFloatImage& bytes) {
    return flagSet(bytes, kOverflowFlag);
}
bool QZFloatEncoding::isUnderflow(const QZFloatImage& bytes) {
    return flagSet(bytes, kUnderflowFlag);
}
