/*
 * Converts between the two encodings one code point at a time and counts UTF-16 units without
 * building the string. Decoding UTF-8 goes through one routine that moves the index forward by at
 * least a byte on every path, so the loops over malformed text still end. Conversion and counting
 * share it and therefore agree on what malformed input yields.
 */
#include "Utf.h"

namespace {

// Decodes one code point at utf8[i]; advances i. Returns U+FFFD for a malformed sequence.
char32_t decodeOne(std::string_view utf8, size_t& i) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    size_t length = QZUtf8SequenceLength(lead);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    // A stray continuation byte, an impossible lead or a sequence cut off by the end of the text;
    // the bounds check here is what lets the loop below read ahead.
    if (length == 1 || i + length > utf8.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the lead's payload bits: a length of 3 gives the mask 0xFF >> 4, or 0x0F.
    char32_t cp = lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
        unsigned char b = static_cast<unsigned char>(utf8[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Skips the lead alone, so the byte that broke the sequence is decoded afresh: C3 41
            // gives U+FFFD, then "A".
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Smallest value each length may encode; C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
    static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    i += length;
    if (cp < minimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

size_t QZUtf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

std::u16string QZUtf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = decodeOne(utf8, i);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give D83D and lower ten 0x200 give
            // DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string QZUtf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            // The low half is already used; visited again, it would count as a lone surrogate.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

size_t QZUtf16Length(std::string_view utf8) {
    size_t units = 0;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            ++units;
            ++i;
            continue;
        }
        char32_t cp = decodeOne(utf8, i);
        units += cp >= 0x10000 ? 2 : 1;
    }
    return units;
}
