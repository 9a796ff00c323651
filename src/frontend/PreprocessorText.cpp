/*
 * Byte-level scanning of UTF-8 text: measuring and trimming horizontal space, checking that bytes
 * are well formed, and normalising line ends. Trimming walks forward from the front, then backward
 * from the end, and both directions rest on one matcher that recognises a space by its encoded
 * bytes. Nothing here keeps state between calls. Trimming returns a view into the caller's buffer,
 * so that buffer must outlive the result, while normalising builds a new string.
 */
#include "frontend/PreprocessorText.h"

#include <cstdint>

namespace {

unsigned char byteAt(std::string_view text, size_t pos) {
    return static_cast<unsigned char>(text[pos]);
}

// Length of the UTF-8 encoding of a horizontal space character at `pos` (blank, tab, U+00A0,
// U+1680, U+2000-U+200A, U+202F, U+205F, U+3000), 0 when the text there is something else.
size_t spaceLengthAt(std::string_view text, size_t pos) {
    // Needs `pos` below the size: the subtraction would wrap otherwise, and the byte read is
    // unchecked.
    size_t left = text.size() - pos;
    unsigned char b0 = byteAt(text, pos);
    if (b0 == ' ' || b0 == '\t') return 1;
    if (b0 == 0xC2 && left >= 2 && byteAt(text, pos + 1) == 0xA0) return 2;
    if (left < 3) return 0;
    unsigned char b1 = byteAt(text, pos + 1), b2 = byteAt(text, pos + 2);
    if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;
    if (b0 == 0xE2 && b1 == 0x80 && (b2 <= 0x8A || b2 == 0xAF) && b2 >= 0x80) return 3;
    if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;
    if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;
    return 0;
}

}  // namespace

size_t QZPreprocessorText::horizontalSpaceAt(std::string_view text, size_t pos) {
    return pos < text.size() ? spaceLengthAt(text, pos) : 0;
}

size_t QZPreprocessorText::horizontalSpaceBefore(std::string_view text, size_t end) {
    if (end == 0) return 0;
    if (text[end - 1] == ' ' || text[end - 1] == '\t') return 1;
    // Stepping back, a final byte alone does not identify a space, so each candidate start must
    // match a space of exactly that length. In "\tx" with `end` 2, the tab at 0 measures 1, not 2,
    // and is rejected.
    for (size_t length : {size_t(2), size_t(3)}) {
        if (end >= length && spaceLengthAt(text, end - length) == length) return length;
    }
    return 0;
}

std::string_view QZPreprocessorText::trim(std::string_view text) {
    size_t start = 0;
    while (size_t length = horizontalSpaceAt(text, start)) start += length;
    size_t end = text.size();
    while (end > start) {
        size_t length = horizontalSpaceBefore(text, end);
        // Keeps `end` from passing `start`, which would wrap the length given to substr.
        if (length == 0 || end - length < start) break;
        end -= length;
    }
    return text.substr(start, end - start);
}

bool QZPreprocessorText::isValidUtf8(std::string_view text) {
    size_t i = 0, n = text.size();
    while (i < n) {
        unsigned char b = byteAt(text, i);
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        uint32_t codePoint;
        // C0 and C1 could only begin overlong forms, so the check after decoding needs no two-byte
        // case.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            codePoint = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            codePoint = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            codePoint = b & 0x07;
        } else {
            return false;
        }
        if (i + length > n) return false;
        for (size_t k = 1; k < length; ++k) {
            unsigned char c = byteAt(text, i + k);
            if ((c & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            codePoint = (codePoint << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF.
        if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000) ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}  // namespace

bool QZPreprocessorText::isPlainSource(std::string_view text) {
    return !text.starts_with(kByteOrderMark) && text.find("\r\n") == std::string_view::npos;
}

std::string QZPreprocessorText::plainSource(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    // For "a\r\nb" the match at 1 appends "a", and the tail from 2 appends "\nb". A carriage
    // return with no line feed after it is copied through.
    for (size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", from)) {
        out.append(text.substr(from, at - from));
        from = at + 1;  // the line feed is kept
    }
    out.append(text.substr(from));
    return out;
}
