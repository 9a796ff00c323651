// Byte-level helpers of the lexer. The lexer reads UTF-8 directly and counts UTF-16 code units
// only where a column is needed; these are the character classes and the few UTF-8 steps it
// takes. Only ASCII letters and digits are letters and digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qz::lexer {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isIdentifierChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }
inline bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline unsigned digitValue(char c) {
    if (isDigit(c)) return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

// UTF-16 code units that this byte of valid UTF-8 adds: one per lead byte, two for the lead of
// a four-byte sequence (a surrogate pair), none for continuation bytes.
inline uint64_t utf16UnitsOfByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80 ? 0 : (byte >= 0xF0 ? 2 : 1);
}

// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view text);

// The code point of valid UTF-8 at text[pos] and its length in bytes; 0 and length 0 at the end.
char32_t decodeUtf8At(std::string_view text, size_t pos, size_t& length);

// Digits in the radix as an unsigned 64-bit number; all ones when the value does not fit.
uint64_t parseDigits(std::string_view digits, unsigned radix);

// The warning for a decimal number written with a leading 0, which C would read as octal; empty
// where the two readings agree (`07`). The parser says it too, of the digits after a `%` that it
// reads as the remainder's decimal divisor (`n%010`).
std::string leadingZeroWarning(std::string_view digits);

}  // namespace qz::lexer
