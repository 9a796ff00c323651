// QZLexer: turns one preprocessed source text into tokens, always ending with one end-of-file
// token. Malformed literals and stray characters are reported to the diagnostics engine and
// skipped, so a text with errors still yields a complete list.
//
// The text is scanned as UTF-16 code units: columns count code units (a character outside the
// basic plane counts two), and only ASCII letters and digits are letters and digits. "#line N
// "file"" markers, wherever a token could start, move the line number and the file name that
// the following tokens carry. Float literals leave the lexer as their target images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/DiagnosticEngine.h"
#include "frontend/Token.h"

class QZLexer {
public:
    QZLexer(const std::string& source, std::string filename, QZDiagnosticEngine& diagnostics);

    // Scans the whole text and returns a copy of the tokens. A second call appends one more
    // end-of-file token, since the text is already consumed.
    std::vector<QZToken> tokenise();

    // The code unit at the cursor, or at the cursor plus n; 0 at or past the end.
    char16_t currentChar() const { return peekChar(0); }
    char16_t peekChar(uint64_t n) const;
    // Consumes one code unit, counting lines and columns.
    void advance();
    QZSourceLocation currentLocation() const { return QZSourceLocation(filename_, line_, col_); }

private:
    bool atEnd() const { return pos_ >= source_.size(); }
    bool hasCharAt(uint64_t n) const { return pos_ + n < source_.size(); }

    bool matchLineDirective();
    void skipWhitespaceAndComments();
    void scanToken();
    void scanStringLiteral(const QZSourceLocation& start);
    void scanCharLiteral(const QZSourceLocation& start);
    void scanHexLiteral(const QZSourceLocation& start);
    void scanBinLiteral(const QZSourceLocation& start);
    void scanNumericLiteral(const QZSourceLocation& start);
    void scanIdentifierOrKeyword(const QZSourceLocation& start);
    void scanOperatorOrPunct(const QZSourceLocation& start);

    // Hex and binary literals share everything but the prefix and the digit set.
    void scanRadixLiteral(const QZSourceLocation& start, char prefix, unsigned radix);
    void addToken(QZTokenKind kind, std::string text, const QZSourceLocation& start);

    std::u16string source_;
    std::string filename_;
    QZDiagnosticEngine& diagnostics_;
    uint64_t pos_ = 0;
    uint64_t line_ = 1;
    uint64_t col_ = 1;
    std::vector<QZToken> tokens_;
};
