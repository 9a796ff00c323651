/*
 * Carries out one numbered service per call by moving values between the simulated machine's
 * memory and host doubles. The usual path is decode one or two images, apply a small host
 * function, and encode the result over the first operand. Integer conversions, compares and text
 * conversions replace one end of that path with raw bytes, registers or a string elsewhere in
 * memory. Nothing is kept between calls: all state is in the bus and the registers passed in.
 */
#include "qzs/HostServiceRunner.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/Format.h"
#include "frontend/FloatEncoding.h"
#include "qzs/HostServices.h"

namespace {

constexpr size_t kFloat = QZFloatEncoding::kFloatSize;
constexpr size_t kDouble = QZFloatEncoding::kDoubleSize;
// The longest text a conversion writes, without its NUL.
constexpr size_t kMaxText = 32;

// The staging area is in zero page, which is main RAM on every machine.
class Staging {
public:
    explicit Staging(QZSBus& bus) : bus_(bus) {}

    // Passing the width as the offset selects the second operand: with 5-byte floats the first
    // fills $B0-$B4 and the second $B5-$B9. Any width other than kFloat is decoded as a double.
    double value(size_t width, size_t offset = 0) const {
        QZFloatImage image(width);
        for (size_t k = 0; k < width; ++k) image[k] = bus_.peek(static_cast<uint16_t>(kQZSStagingArea + offset + k));
        return width == kFloat ? QZFloatEncoding::decodeData(image) : QZFloatEncoding::decodeDoubleData(image);
    }
    // The result lands on the first operand, so operands must be read before this call. Only
    // `width` bytes change.
    void setValue(size_t width, double value) {
        QZFloatImage image =
            width == kFloat ? QZFloatEncoding::encodeDouble(value) : QZFloatEncoding::encodeDoubleDouble(value);
        for (size_t k = 0; k < width; ++k) bus_.poke(static_cast<uint16_t>(kQZSStagingArea + k), image[k]);
    }
    // Zero-extends: a single byte $FE gives 254, and any sign is left to the caller. The cast
    // before the shift keeps a top byte of $80 or more from overflowing a signed int.
    uint32_t integer(size_t bytes) const {
        uint32_t value = 0;
        for (size_t k = 0; k < bytes; ++k) value |= uint32_t(bus_.peek(static_cast<uint16_t>(kQZSStagingArea + k))) << (8 * k);
        return value;
    }
    // Writes four bytes whatever the value, low byte first. Signed results arrive as their two's
    // complement bits, so -2 is stored as FE FF FF FF.
    void setInteger(uint32_t value) {
        for (size_t k = 0; k < 4; ++k) bus_.poke(static_cast<uint16_t>(kQZSStagingArea + k), static_cast<uint8_t>(value >> (8 * k)));
    }
    uint16_t textAddress() const {
        return static_cast<uint16_t>(bus_.peek(kQZSTextPointer) | (bus_.peek(kQZSTextPointer + 1) << 8));
    }
    std::string readText() const {
        std::string text;
        uint16_t address = textAddress();
        // The cap ends the scan when no NUL turns up. The 16-bit address wraps from $FFFF to
        // $0000.
        while (text.size() < 255) {
            uint8_t c = bus_.peek(address++);
            if (c == 0) break;
            text.push_back(static_cast<char>(c));
        }
        return text;
    }
    // The returned length leaves out the NUL. Text from toText() has at most kMaxText characters,
    // so the program's buffer needs up to 33 bytes and the length fits in A.
    size_t writeText(const std::string& text) {
        uint16_t address = textAddress();
        for (char c : text) bus_.poke(address++, static_cast<uint8_t>(c));
        bus_.poke(address, 0);
        return text.size();
    }

private:
    // Borrowed: the bus must outlive this object, which perform() creates afresh for each call.
    QZSBus& bus_;
};

// NaN makes all three comparisons false, which is how it reaches the last return. Zeros of
// opposite sign compare equal.
uint8_t compareAnswer(double left, double right) {
    if (left == right) return 0x00;
    if (left < right) return 0xFF;
    if (left > right) return 0x01;
    return 0x02;  // unordered: either operand is NaN
}

// A value whose integer part does not fit an i32 gives 0, as the reference backend's
// conversion does (and as a u32 does below).
int32_t toInt32(double value) {
    // The lower bound is one below the smallest i32 because truncation comes later: -2147483648.9
    // still becomes -2147483648. The test must precede the cast, since converting NaN or an
    // out-of-range double is undefined in C++.
    if (std::isnan(value) || value >= 2147483648.0 || value <= -2147483649.0) return 0;
    return static_cast<int32_t>(value);  // truncates toward zero
}

// A value whose integer part does not fit a u32 gives 0, as the reference backend's conversion
// does.
uint32_t toUInt32(double value) {
    // Values between -1 and 0 pass and truncate to 0, and 4294967295.9 gives 4294967295.
    if (std::isnan(value) || value <= -1.0 || value >= 4294967296.0) return 0;
    return static_cast<uint32_t>(value);  // truncates toward zero
}

// Shortest-looking text of the value at the precision the image holds.
std::string toText(double value, int digits) {
    // NaN and infinity are spelled here so the text does not depend on the host's printf; a NaN's
    // sign is dropped.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    // %g removes trailing zeros and switches to an exponent for large or tiny values: with 7
    // digits, 0.5 prints as "0.5" and 10000000 as "1e+07".
    snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    return std::string(buffer).substr(0, kMaxText);
}

double fromText(const std::string& text) {
    const char* begin = text.c_str();
    while (*begin == ' ') ++begin;
    char* end = nullptr;
    double value = std::strtod(begin, &end);
    // strtod stops at the first character it cannot use, so "12abc" gives 12; an unmoved end
    // pointer means no number was found.
    return end == begin ? 0.0 : value;
}

// n and z take the same byte because a 6502 load of A sets both flags from the loaded value.
void setAnswer(QZSRegisters& regs, uint8_t value) { regs.a = regs.n = regs.z = value; }

// A service on one image format: width and text precision.
struct Format {
    size_t width;
    int digits;
};
constexpr Format kF{kFloat, 7};
constexpr Format kD{kDouble, 15};

// Both operands are decoded before the result overwrites the first. The arithmetic is done in
// double even for floats, so narrowing happens only on encoding.
void binary(Staging& st, Format f, double (*op)(double, double)) {
    st.setValue(f.width, op(st.value(f.width), st.value(f.width, f.width)));
}
void unary(Staging& st, Format f, double (*op)(double)) { st.setValue(f.width, op(st.value(f.width))); }

double add(double l, double r) { return l + r; }
double sub(double l, double r) { return l - r; }
double mul(double l, double r) { return l * r; }
double quo(double l, double r) { return l / r; }
// The result takes the sign of the left operand: -7 mod 3 is -1.
double mod(double l, double r) { return std::fmod(l, r); }
double sqrtOf(double v) { return std::sqrt(v); }
double absOf(double v) { return std::fabs(v); }
double sinOf(double v) { return std::sin(v); }
double cosOf(double v) { return std::cos(v); }
double tanOf(double v) { return std::tan(v); }
double atanOf(double v) { return std::atan(v); }
double lnOf(double v) { return std::log(v); }
double expOf(double v) { return std::exp(v); }
double powOf(double l, double r) { return std::pow(l, r); }

}  // namespace

// The cases are generated from the service list, so a new row gets its name here without an edit,
// and two rows sharing a number fail to compile.
const char* QZSHostServiceRunner::name(uint8_t number) {
    switch (number) {
#define QZS_SERVICE_NAME(serviceName, serviceNumber, equate) \
    case serviceNumber:                                      \
        return #serviceName;
        QZS_HOST_SERVICES(QZS_SERVICE_NAME)
#undef QZS_SERVICE_NAME
    }
    return nullptr;
}

// An empty optional means success. For an unknown number, memory and registers stay untouched.
std::optional<std::string> QZSHostServiceRunner::perform(uint8_t number, QZSBus& bus, QZSRegisters& regs) {
    using S = QZSHostService;
    Staging st(bus);
    auto fromInteger = [&](Format f, size_t bytes, bool isSigned) {
        uint32_t raw = st.integer(bytes);
        double value = raw;
        if (isSigned) {
            uint32_t signBit = 1u << (8 * bytes - 1);
            // Subtracts twice the sign bit: for one byte, $FE is 254 - 256 = -2. The 64-bit
            // arithmetic is needed because for four bytes that amount is 2^32.
            if (raw & signBit) value = static_cast<double>(static_cast<int64_t>(raw) - (int64_t(signBit) << 1));
        }
        st.setValue(f.width, value);
    };
    switch (static_cast<S>(number)) {
        case S::u32ToFp: fromInteger(kF, 4, false); break;
        case S::i32ToFp: fromInteger(kF, 4, true); break;
        case S::i16ToFp: fromInteger(kF, 2, true); break;
        case S::i8ToFp: fromInteger(kF, 1, true); break;
        case S::u16ToFp: fromInteger(kF, 2, false); break;
        case S::u8ToFp: fromInteger(kF, 1, false); break;
        case S::fpToI32: st.setInteger(static_cast<uint32_t>(toInt32(st.value(kFloat)))); break;
        case S::fpToU32: st.setInteger(toUInt32(st.value(kFloat))); break;
        case S::dpToI32: st.setInteger(static_cast<uint32_t>(toInt32(st.value(kDouble)))); break;
        case S::dpToU32: st.setInteger(toUInt32(st.value(kDouble))); break;
        case S::fpAdd: binary(st, kF, add); break;
        case S::fpSub: binary(st, kF, sub); break;
        case S::fpMul: binary(st, kF, mul); break;
        case S::fpDiv: binary(st, kF, quo); break;
        case S::fpMod: binary(st, kF, mod); break;
        // Compares write only to the registers, leaving both operands in place.
        case S::fpCmp: setAnswer(regs, compareAnswer(st.value(kFloat), st.value(kFloat, kFloat))); break;
        case S::fp2Asc: setAnswer(regs, static_cast<uint8_t>(st.writeText(toText(st.value(kFloat), kF.digits)))); break;
        case S::asc2fp: st.setValue(kFloat, fromText(st.readText())); break;
        case S::fpSin: unary(st, kF, sinOf); break;
        case S::fpCos: unary(st, kF, cosOf); break;
        case S::fpTan: unary(st, kF, tanOf); break;
        case S::fpAtan: unary(st, kF, atanOf); break;
        case S::fpSqrt: unary(st, kF, sqrtOf); break;
        case S::fpAbs: unary(st, kF, absOf); break;
        case S::fpLn: unary(st, kF, lnOf); break;
        case S::fpExp: unary(st, kF, expOf); break;
        case S::fpPow: binary(st, kF, powOf); break;
        case S::dpAdd: binary(st, kD, add); break;
        case S::dpSub: binary(st, kD, sub); break;
        case S::dpMul: binary(st, kD, mul); break;
        case S::dpDiv: binary(st, kD, quo); break;
        case S::dpMod: binary(st, kD, mod); break;
        case S::dpSqrt: unary(st, kD, sqrtOf); break;
        case S::dpLn: unary(st, kD, lnOf); break;
        case S::dpExp: unary(st, kD, expOf); break;
        case S::dpPow: binary(st, kD, powOf); break;
        case S::dpSin: unary(st, kD, sinOf); break;
        case S::dpCos: unary(st, kD, cosOf); break;
        case S::dpTan: unary(st, kD, tanOf); break;
        case S::dpAtan: unary(st, kD, atanOf); break;
        case S::dpCmp: setAnswer(regs, compareAnswer(st.value(kDouble), st.value(kDouble, kDouble))); break;
        case S::dp2Asc: setAnswer(regs, static_cast<uint8_t>(st.writeText(toText(st.value(kDouble), kD.digits)))); break;
        case S::asc2dp: st.setValue(kDouble, fromText(st.readText())); break;
        case S::dpToFp: st.setValue(kFloat, st.value(kDouble)); break;
        // The result is wider than its operand, so it also overwrites the three bytes after the
        // float.
        case S::fpToDp: st.setValue(kDouble, st.value(kFloat)); break;
        case S::i8ToDp: fromInteger(kD, 1, true); break;
        case S::i16ToDp: fromInteger(kD, 2, true); break;
        case S::i32ToDp: fromInteger(kD, 4, true); break;
        case S::u8ToDp: fromInteger(kD, 1, false); break;
        case S::u16ToDp: fromInteger(kD, 2, false); break;
        case S::u32ToDp: fromInteger(kD, 4, false); break;
        // A number added to the service list also needs a case above; otherwise name() knows it
        // but it ends up here.
        default: return QZFormat("unknown host service $%02X", number);
    }
    return std::nullopt;
}
