// Word tests the parser's files share: contextual words (qualifiers, `unroll`) are matched without
// regard to case, and `delete`/`retain`/`release` are keywords that may also name a method.
#pragma once

#include <string>

#include "frontend/Token.h"

namespace parser_words {

inline std::string asciiLowercase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

inline bool isRefOpKeyword(QZTokenKind kind) {
    return kind == QZTokenKind::Delete || kind == QZTokenKind::Retain || kind == QZTokenKind::Release;
}

}  // namespace parser_words
