// Small text helpers shared by the preprocessor's parts. The preprocessor works on UTF-8 text;
// every character it looks at (quotes, slashes, "#", identifier characters) is ASCII, so byte
// positions stand in for UTF-16 positions except where columns must be kept (comment blanking).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class QZPreprocessorText {
public:
    // A-Z, a-z, 0-9 or "_".
    static bool isIdentChar(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_';
    }
    // A-Z, a-z or "_": the characters an identifier may start with.
    static bool isIdentStart(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Removes horizontal white space (blank, tab and the Unicode space separators) from both
    // ends; line feeds and carriage returns are kept.
    static std::string_view trim(std::string_view text);
    static std::string trimmed(std::string_view text) { return std::string(trim(text)); }

    // Byte length of the horizontal white space that starts at `pos`, 0 when there is none.
    static size_t horizontalSpaceAt(std::string_view text, size_t pos);
    // Byte length of the horizontal white space that ends just before `end`, 0 when none.
    static size_t horizontalSpaceBefore(std::string_view text, size_t end);

    // Whether the bytes are well-formed UTF-8.
    static bool isValidUtf8(std::string_view text);

    // Sources come from any editor: a leading UTF-8 byte-order mark is dropped and CR LF line
    // ends become LF, so that directives, names and flags never carry an invisible character.
    // A text that holds neither is returned as it is by isPlainSource's callers.
    static bool isPlainSource(std::string_view text);
    static std::string plainSource(std::string_view text);
};
