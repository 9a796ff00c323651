/*
 * Checks and decodes UTF-8, and reads digit strings as numbers that stop at the 64-bit maximum,
 * from which the leading-zero warning is built. Decoding relies on validation: decodeUtf8At tests
 * neither continuation bytes nor ranges, so its text must be one that isValidUtf8 accepts. The
 * functions share no state.
 */
#include "frontend/LexerText.h"

#include <cstring>
#include <limits>

#include "common/Format.h"
#include "common/Utf.h"

namespace qz::lexer {

bool isValidUtf8(std::string_view text) {
    // Indexed by sequence length: a three-byte sequence that yields 0x7FF is below 0x800, hence
    // overlong and refused.
    static constexpr char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // Sources are mostly ASCII: step over eight such bytes at a time.
        if (i + 8 <= n) {
            // Copied rather than read through a cast pointer, since the position may be unaligned.
            uint64_t word;
            std::memcpy(&word, text.data() + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const size_t length = QZUtf8SequenceLength(lead);
        if (length == 1 || i + length > n) return false;
        // Keeps the lead's payload bits: length 3 gives the mask 0x0F.
        char32_t cp = lead & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if ((byte & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (byte & 0x3F);
        }
        if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

char32_t decodeUtf8At(std::string_view text, size_t pos, size_t& length) {
    if (pos >= text.size()) {
        length = 0;
        return 0;
    }
    const auto lead = static_cast<unsigned char>(text[pos]);
    length = QZUtf8SequenceLength(lead);
    if (length == 1) return lead;
    if (pos + length > text.size()) length = text.size() - pos;  // cannot happen in valid text
    char32_t cp = lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (text[pos + k] & 0x3F);
    return cp;
}

uint64_t parseDigits(std::string_view digits, unsigned radix) {
    uint64_t value = 0;
    for (const char c : digits) {
        const unsigned d = digitValue(c);
        // Tested before multiplying, which could wrap. In radix 10, after 1844674407370955161 a 5
        // still fits and a 6 does not.
        if (value > (std::numeric_limits<uint64_t>::max() - d) / radix)
            return std::numeric_limits<uint64_t>::max();
        value = value * radix + d;
    }
    return value;
}

std::string leadingZeroWarning(std::string_view digits) {
    const auto value = static_cast<int64_t>(parseDigits(digits, 10));
    if (digits.size() < 2 || digits.front() != '0' || value == 0) return {};
    // With the first digit 0, 21 digits leave 20 octal ones, 60 bits, which fit int64_t.
    const bool octalDigits = digits.find_first_not_of("01234567") == std::string_view::npos && digits.size() <= 21;
    // For `089` the -1 differs from 89, so the warning comes without an octal reading; `010` gives
    // 10 and 8.
    const auto octal = octalDigits ? static_cast<int64_t>(parseDigits(digits, 8)) : -1;
    if (octal == value) return {};
    std::string message = QZFormat("'%@' is the decimal number %ld: qz has no octal numbers", std::string(digits), value);
    if (octalDigits) message += QZFormat(" (octal %@ is %ld)", std::string(digits), octal);
    return message;
}

}  // namespace qz::lexer
