// UTF-8 <-> UTF-16 conversion. Text is stored as UTF-8; columns, widths and "characters" of
// source text count UTF-16 code units, so counting goes through these helpers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Invalid UTF-8 bytes become U+FFFD each.
std::u16string QZUtf8ToUtf16(std::string_view utf8);
// Lone surrogates become U+FFFD.
std::string QZUtf16ToUtf8(std::u16string_view utf16);
// Number of UTF-16 code units that the UTF-8 text occupies.
size_t QZUtf16Length(std::string_view utf8);
// Byte length of the UTF-8 sequence that starts with this lead byte (1 for invalid bytes).
size_t QZUtf8SequenceLength(unsigned char lead);
