// Small text helpers shared by the assembler's parsers: ASCII case mapping, blank/tab trimming
// and character classes. Internal to the assembler.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qa_text {

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isIdentChar(char c) { return isAlpha(c) || isDigit(c) || c == '_'; }
inline bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}
inline char toUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char toLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = toUpper(c);
    return out;
}
inline std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = toLower(c);
    return out;
}

// Removes blanks and tabs at both ends.
inline std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Removes blanks, tabs and line ends at both ends.
inline std::string_view trimLine(std::string_view s) {
    auto ws = [](char c) { return isBlank(c) || c == '\n' || c == '\r'; };
    size_t b = 0, e = s.size();
    while (b < e && ws(s[b])) ++b;
    while (e > b && ws(s[e - 1])) --e;
    return s.substr(b, e - b);
}

inline bool startsWithIgnoringCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (toLower(s[i]) != toLower(prefix[i])) return false;
    return true;
}
inline bool endsWithIgnoringCase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    return startsWithIgnoringCase(s.substr(s.size() - suffix.size()), suffix);
}

// Pieces of the text split at blanks and tabs, empty pieces dropped.
inline std::vector<std::string_view> splitBlanks(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isBlank(s[i])) ++i;
        size_t start = i;
        while (i < s.size() && !isBlank(s[i])) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Position of the first occurrence of ch outside double-quoted text and outside a character
// literal (a single quote, one character, a single quote, as in CMP #';'), or npos. Any other
// single quote protects nothing: an apostrophe in a ".string" text must not swallow the
// comment after it.
inline size_t findOutsideQuotes(std::string_view s, char ch) {
    // Most lines hold no quote before the character (or no such character at all): a plain
    // search decides those without tracking the quoted state.
    const size_t plain = s.find(ch);
    if (plain == std::string_view::npos) return plain;
    bool quoted = false;
    for (size_t i = 0; i < plain && !quoted; ++i) quoted = s[i] == '"' || s[i] == '\'';
    if (!quoted) return plain;
    bool inString = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (inString) {
            if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '\'' && i + 2 < s.size() && s[i + 2] == '\'') {
            i += 2;
        } else if (c == ch) {
            return i;
        }
    }
    return std::string_view::npos;
}

// The text before its first ";" outside quoted text.
inline std::string_view withoutComment(std::string_view s) {
    const size_t at = findOutsideQuotes(s, ';');
    return at == std::string_view::npos ? s : s.substr(0, at);
}

// Blanks directly before or after a comma removed ("( $80 ) , Y" -> "( $80 ),Y").
inline std::string removeBlanksAroundCommas(std::string_view s) {
    std::string text;
    text.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ' ') {
            size_t j = i;
            while (j < s.size() && s[j] == ' ') ++j;
            const bool nextIsComma = j < s.size() && s[j] == ',';
            const bool prevIsComma = !text.empty() && text.back() == ',';
            if (nextIsComma || prevIsComma) {
                i = j - 1;
                continue;
            }
        }
        text += s[i];
    }
    return text;
}

}  // namespace qa_text
