// QZLexer: turns one preprocessed source text into tokens, always ending with one end-of-file
// token. Malformed literals and stray characters are reported to the diagnostics engine and
// skipped, so a text with errors still yields a complete list.
//
// Locations count UTF-16 code units: columns count code units (a character outside the basic
// plane counts two), and only ASCII letters and digits are letters and digits. The scanners
// work on the UTF-8 bytes and work out a column only when a token starts. "#line N "file""
// markers, wherever a token could start, move the line number and the file name that the
// following tokens carry. Float literals leave the lexer as their target images.
//
// In an inline-assembly block ("asm", then "{" or "((", up to the first "}" or "))") text
// after ';' to the end of the line is an assembly comment: one Semicolon token whose spelling is
// the whole comment, so that a quote, an apostrophe or a brace in it opens or closes nothing.
// A string there is one StringLiteral token whose spelling is the literal as written, quotes
// included, read as qza reads it: up to the next double quote, with no escapes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/DiagnosticEngine.h"
#include "frontend/SpellingTable.h"
#include "frontend/Token.h"
#include "frontend/TokenList.h"

class QZLexer {
public:
    // A caller done with its text may move it in, saving the copy.
    QZLexer(std::string source, std::string filename, QZDiagnosticEngine& diagnostics);
    ~QZLexer();
    QZLexer(const QZLexer&) = delete;
    QZLexer& operator=(const QZLexer&) = delete;

    // Scans the whole text and returns the tokens. A second call appends one more end-of-file
    // token, since the text is already consumed.
    std::vector<QZToken> tokenise();
    // The same tokens in chunks, which a reader may give back as it goes (see QZTokenList).
    QZTokenList tokeniseList();

    QZSourceLocation currentLocation() const { return file_.movedTo(line_, column()); }
    QZSourceLocation endOfInputLocation() const;

private:
    // Where a token starts; made into a location only when a message or a token needs one.
    struct Start {
        uint64_t line;
        uint64_t column;
    };
    Start tokenStart() const { return Start{line_, column()}; }
    QZSourceLocation locationOf(Start start) const {
        return file_.movedTo(start.line, start.column);
    }
    // Appends a token of the kind and text starting at start, sharing the record of an earlier
    // token of the same spelling.
    void emit(QZTokenKind kind, std::string_view text, int64_t intValue, Start start);
    void emit(const qz::token::TextRecord* text, Start start);
    // Whether the last token ends an operand (a name, a number, a closing bracket).
    bool followsOperand() const;
    // At a '%': whether the binary digits after it make a whole number, which no other digit, no
    // letter and no fraction continue (`%10`, not `%12`, `%1e3` or `%1.5`).
    bool binaryDigitsEndTheNumber() const;

    bool atEnd() const { return pos_ >= source_.size(); }
    // The byte at pos + n; 0 at or past the end (the string keeps a 0 after its last byte).
    char byteAt(size_t n) const { return pos_ + n <= source_.size() ? source_[pos_ + n] : '\0'; }
    // The column of pos_, counted on from the last column asked for on the same line.
    uint64_t column() const;
    // A line feed at byte index at has been consumed.
    void startLine(size_t at);

    void scanAll();
    bool matchLineDirective();
    void skipWhitespaceAndComments();
    void skipBlockComment();
    void scanToken();
    // Follows the inline-assembly blocks; true when it scanned an assembly comment.
    bool scanAsmComment(Start start);
    void scanStringLiteral(Start start);
    // A string in an inline-assembly block, kept as written for qza.
    void scanAsmStringLiteral(Start start);
    void scanAsmUnquotedText();
    bool startsCharLiteral() const;
    void scanCharLiteral(Start start);
    // A character literal of a character past 127: refused past 255, warned otherwise.
    void reportWideCharacter(char32_t c, std::string_view written, Start start);
    void scanHexLiteral(Start start);
    void scanBinLiteral(Start start);
    void scanNumericLiteral(Start start);
    void scanIdentifierOrKeyword(Start start);
    void scanOperatorOrPunct(Start start);
    void reportUnexpectedCharacter(Start start);

    // Hex and binary literals share everything but the prefix and the digit set.
    void scanRadixLiteral(Start start, char prefix, unsigned radix);

    std::string source_;  // well-formed UTF-8: malformed bytes were replaced by U+FFFD up front
    // The file that tokens up to the next "#line" marker naming a file are in (line 0).
    QZSourceLocation file_;
    std::string initialFilename_;
    QZDiagnosticEngine& diagnostics_;
    size_t pos_ = 0;        // byte index
    uint64_t line_ = 1;
    size_t lineStart_ = 0;  // byte index where the current line starts
    mutable size_t columnPos_ = 0;  // byte index whose column is columnValue_
    mutable uint64_t columnValue_ = 1;
    QZTokenList tokens_;
    // The kinds of the last four tokens, the last first.
    QZTokenKind kindsBefore_[4] = {QZTokenKind::EndOfFile, QZTokenKind::EndOfFile, QZTokenKind::EndOfFile,
                                   QZTokenKind::EndOfFile};
    // Whether a blank, a line end or a comment stands between the last token and the one being read.
    bool blankBefore_ = false;
    uint64_t tokeniseCalls_ = 0;
    enum class AsmBlock { Outside, AfterKeyword, InBraces, InDoubleParens };
    AsmBlock asmBlock_ = AsmBlock::Outside;
    // One record per spelling met so far (one reference each held here).
    QZSpellingTable spellings_;
};
