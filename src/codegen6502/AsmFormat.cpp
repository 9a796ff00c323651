#include "codegen6502/AsmFormat.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "common/Format.h"

namespace qz6502 {

namespace {

constexpr int kLargestFastWidth = 64;

// The conversions written here; anything else is QZFormat's.
struct Conversion {
    bool zeroPad = false;
    int width = 0;
    char conv = 0;
};

// Length modifiers are read and ignored: every argument carries its own kind.
bool isLengthModifier(char c) {
    switch (c) {
        case 'h':
        case 'l':
        case 'q':
        case 'j':
        case 'z':
        case 't':
        case 'L':
            return true;
        default:
            return false;
    }
}

// The position of the next '%' at or after i, or the end. The formats are a line long, too short
// for a library search to pay for its call.
size_t nextPercent(std::string_view format, size_t i) {
    while (i < format.size() && format[i] != '%') ++i;
    return i;
}

// Parses the conversion that starts after the '%' at format[i]; on success i is left on the
// conversion letter.
bool parseFastConversion(std::string_view format, size_t& i, Conversion& c) {
    size_t j = i + 1;
    while (j < format.size() && format[j] == '0') {
        c.zeroPad = true;
        ++j;
    }
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
        c.width = c.width * 10 + (format[j++] - '0');
        if (c.width > kLargestFastWidth) return false;
    }
    while (j < format.size() && isLengthModifier(format[j])) ++j;
    if (j >= format.size()) return false;
    c.conv = format[j];
    i = j;
    return true;
}

// Appends digits (with a leading '-' for a negative number) padded to the width as printf pads:
// zeros go between the sign and the digits, spaces before the sign.
void appendPaddedNumber(std::string& out, std::string_view digits, bool negative, const Conversion& c) {
    const size_t length = digits.size() + (negative ? 1 : 0);
    const size_t pad = c.width > 0 && static_cast<size_t>(c.width) > length ? c.width - length : 0;
    if (!c.zeroPad) out.append(pad, ' ');
    if (negative) out.push_back('-');
    if (c.zeroPad) out.append(pad, '0');
    out.append(digits);
}

// Hexadecimal digits as to_chars writes them (lower case) into upper case, in place.
void raiseHexDigits(char* first, char* last) {
    for (char* p = first; p != last; ++p)
        if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 'a' + 'A');
}

// Writes one numeric conversion; NO when the argument is not an integer.
bool appendNumber(std::string& out, const AsmFormatArg& arg, const Conversion& c) {
    if (arg.kind() != AsmFormatArg::Kind::Signed && arg.kind() != AsmFormatArg::Kind::Unsigned) return false;
    const bool isSigned = arg.kind() == AsmFormatArg::Kind::Signed;
    char buffer[24];
    char* end = buffer;
    bool negative = false;
    if (c.conv == 'd' || c.conv == 'i') {
        const int64_t value = isSigned ? arg.asSigned() : static_cast<int64_t>(arg.asUnsigned());
        negative = value < 0;
        // The magnitude of INT64_MIN is only representable unsigned.
        const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
    } else {
        const uint64_t value = isSigned ? static_cast<uint64_t>(arg.asSigned()) : arg.asUnsigned();
        end = std::to_chars(buffer, buffer + sizeof buffer, value, c.conv == 'u' ? 10 : 16).ptr;
        if (c.conv == 'X') raiseHexDigits(buffer, end);
    }
    appendPaddedNumber(out, std::string_view(buffer, static_cast<size_t>(end - buffer)), negative, c);
    return true;
}

bool appendFast(std::string& out, std::string_view format, std::initializer_list<AsmFormatArg> args) {
    const AsmFormatArg* next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        const size_t literal = nextPercent(format, i);
        out.append(format.data() + i, literal - i);
        if (literal == format.size()) return true;
        i = literal;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        Conversion c;
        if (!parseFastConversion(format, i, c) || next == args.end()) return false;
        const AsmFormatArg& arg = *next++;
        switch (c.conv) {
            case '@':
            case 's':
                if (c.zeroPad || c.width != 0 || arg.kind() != AsmFormatArg::Kind::Text) return false;
                out.append(arg.text());
                break;
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X':
                if (!appendNumber(out, arg, c)) return false;
                break;
            default:
                return false;
        }
    }
    return true;
}

}  // namespace

char* writeSignedDecimal(char* p, int64_t value) { return std::to_chars(p, p + 20, value).ptr; }

char* writeUpperHex(char* p, uint64_t value, size_t minDigits) {
    char digits[16];
    char* end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    raiseHexDigits(digits, end);
    const auto count = static_cast<size_t>(end - digits);
    for (size_t pad = count; pad < minDigits; ++pad) *p++ = '0';
    return std::copy(digits, end, p);
}

void appendAsmFormat(std::string& out, std::string_view format, std::initializer_list<AsmFormatArg> args) {
    const size_t before = out.size();
    if (appendFast(out, format, args)) return;
    out.resize(before);
    out += QZFormatArgs(format, std::vector<QZFormatArg>(args));
}

}  // namespace qz6502
