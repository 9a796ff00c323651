// QZToken and the token kinds. The kinds are one table (QZ_TOKEN_KINDS): number, display name
// and whether the display name is a keyword of the language. The enumeration, the display
// names and the lexer's keyword map are all derived from it.
//
// Kinds 51, 52 and 53 exist with names but are never produced: the lexer makes every "<" kind
// 60, every ">" kind 61 and every ">>" kind 48.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "frontend/FloatEncoding.h"
#include "frontend/SourceLocation.h"

// X(enumerator, number, display name, is a keyword)
#define QZ_TOKEN_KINDS(X)                          \
    X(IntegerLiteral, 0, "integer literal", false) \
    X(FloatLiteral, 1, "float literal", false)     \
    X(CharLiteral, 2, "character literal", false)  \
    X(StringLiteral, 3, "string literal", false)   \
    X(True, 4, "true", true)                       \
    X(False, 5, "false", true)                     \
    X(If, 6, "if", true)                           \
    X(Else, 7, "else", true)                       \
    X(While, 8, "while", true)                     \
    X(For, 9, "for", true)                         \
    X(In, 10, "in", true)                          \
    X(Return, 11, "return", true)                  \
    X(Break, 12, "break", true)                    \
    X(Continue, 13, "continue", true)              \
    X(Struct, 14, "struct", true)                  \
    X(Typedef, 15, "typedef", true)                \
    X(Enum, 16, "enum", true)                      \
    X(Class, 17, "class", true)                    \
    X(New, 18, "new", true)                        \
    X(Delete, 19, "delete", true)                  \
    X(Retain, 20, "retain", true)                  \
    X(Release, 21, "release", true)                \
    X(Auto, 22, "auto", true)                      \
    X(Volatile, 23, "volatile", true)              \
    X(Asm, 24, "asm", true)                        \
    X(Sizeof, 25, "sizeof", true)                  \
    X(I8, 26, "i8", true)                          \
    X(U8, 27, "u8", true)                          \
    X(I16, 28, "i16", true)                        \
    X(U16, 29, "u16", true)                        \
    X(I32, 30, "i32", true)                        \
    X(U32, 31, "u32", true)                        \
    X(Bool, 32, "bool", true)                      \
    X(Float, 33, "float", true)                    \
    X(Void, 34, "void", true)                      \
    X(Pointer, 35, "pointer", true)                \
    X(String, 36, "string", true)                  \
    X(Identifier, 37, "identifier", false)         \
    X(Plus, 38, "+", false)                        \
    X(Minus, 39, "-", false)                       \
    X(Star, 40, "*", false)                        \
    X(Slash, 41, "/", false)                       \
    X(Percent, 42, "%", false)                     \
    X(Ampersand, 43, "&", false)                   \
    X(Pipe, 44, "|", false)                        \
    X(Caret, 45, "^", false)                       \
    X(Tilde, 46, "~", false)                       \
    X(ShiftLeft, 47, "<<", false)                  \
    X(ShiftRight, 48, ">>", false)                 \
    X(RotateLeft, 49, "<:", false)                 \
    X(RotateRight, 50, ":>", false)                \
    X(AngleOpen, 51, "<", false)                   \
    X(AngleClose, 52, ">", false)                  \
    X(ShiftRightArithmetic, 53, ">>", false)       \
    X(ShiftRightLogical, 54, ">>>", false)         \
    X(AndAnd, 55, "&&", false)                     \
    X(OrOr, 56, "||", false)                       \
    X(Bang, 57, "!", false)                        \
    X(EqualEqual, 58, "==", false)                 \
    X(NotEqual, 59, "!=", false)                   \
    X(Less, 60, "<", false)                        \
    X(Greater, 61, ">", false)                     \
    X(LessEqual, 62, "<=", false)                  \
    X(GreaterEqual, 63, ">=", false)               \
    X(Assign, 64, "=", false)                      \
    X(PlusAssign, 65, "+=", false)                 \
    X(MinusAssign, 66, "-=", false)                \
    X(StarAssign, 67, "*=", false)                 \
    X(SlashAssign, 68, "/=", false)                \
    X(PercentAssign, 69, "%=", false)              \
    X(AmpersandAssign, 70, "&=", false)            \
    X(PipeAssign, 71, "|=", false)                 \
    X(CaretAssign, 72, "^=", false)                \
    X(ShiftLeftAssign, 73, "<<=", false)           \
    X(ShiftRightAssign, 74, ">>=", false)          \
    X(RotateLeftAssign, 75, "<:=", false)          \
    X(RotateRightAssign, 76, ":>=", false)         \
    X(PlusPlus, 77, "++", false)                   \
    X(MinusMinus, 78, "--", false)                 \
    X(At, 79, "@", false)                          \
    X(Arrow, 80, "->", false)                      \
    X(Dot, 81, ".", false)                         \
    X(LParen, 82, "(", false)                      \
    X(RParen, 83, ")", false)                      \
    X(LBrace, 84, "{", false)                      \
    X(RBrace, 85, "}", false)                      \
    X(DoubleLParen, 86, "((", false)               \
    X(DoubleRParen, 87, "))", false)               \
    X(LBracket, 88, "[", false)                    \
    X(RBracket, 89, "]", false)                    \
    X(Semicolon, 90, ";", false)                   \
    X(Comma, 91, ",", false)                       \
    X(Colon, 92, ":", false)                       \
    X(Question, 93, "?", false)                    \
    X(Ellipsis, 94, "...", false)                  \
    X(EndOfFile, 95, "EOF", false)                 \
    X(Static, 96, "static", true)                  \
    X(Register, 97, "register", true)              \
    X(Global, 98, "global", true)                  \
    X(Inline, 99, "inline", true)                  \
    X(Double, 100, "double", true)                 \
    X(Switch, 101, "switch", true)                 \
    X(Case, 102, "case", true)                     \
    X(Default, 103, "default", true)               \
    X(DotDot, 104, "..", false)                    \
    X(Protocol, 105, "protocol", true)             \
    X(Use, 106, "use", true)

enum class QZTokenKind : int64_t {
#define QZ_TOKEN_ENUMERATOR(name, number, text, keyword) name = number,
    QZ_TOKEN_KINDS(QZ_TOKEN_ENUMERATOR)
#undef QZ_TOKEN_ENUMERATOR
};

// The display name of a kind (parser messages quote it); "<unknown>" outside 0-106.
std::string QZTokenTypeName(QZTokenKind kind);

// A name, a number, a closing bracket or a postfix `++`/`--`: what ends an operand, after which a
// '%' followed by binary digits is the remainder (`n%10`, `i++%10`) rather than a binary number.
bool QZTokenEndsOperand(QZTokenKind kind);

// What a token is made of, held apart from it so that a token costs two words: a text record,
// and its location (which is one word and copies freely).
//
// A text record holds a token's kind, text and literal value. The lexer gives all tokens of one
// spelling (one identifier, one number) a single record; keywords and punctuation use records
// made once for the whole run. Records never change once made and are counted by the tokens
// that use them, so tokens stay independent of the lexer and of each other, and copying one
// never copies text.
namespace qz::token {

class Counted {
public:
    // Records made once for the whole run are never counted nor freed.
    explicit Counted(bool permanent = false) : permanent_(permanent) {}
    void retain() const {
        if (!permanent_) references_.fetch_add(1, std::memory_order_relaxed);
    }
    // True when this was the last reference: the caller frees the record.
    bool release() const {
        return !permanent_ && references_.fetch_sub(1, std::memory_order_acq_rel) == 1;
    }

private:
    mutable std::atomic<uint64_t> references_{1};
    bool permanent_;
};

struct TextRecord : Counted {
    TextRecord(QZTokenKind kind, std::string text, int64_t intValue,
               std::optional<QZFloatImage> floatImage = std::nullopt, bool permanent = false)
        : Counted(permanent), kind(kind), intValue(intValue), text(std::move(text)),
          floatImage(std::move(floatImage)) {}

    QZTokenKind kind;
    int64_t intValue;
    std::string text;
    // Float literals only. Their records are never shared: a copy of the token copies it.
    std::optional<QZFloatImage> floatImage;
};

// The record of a kind whose text is always its display name (keywords and punctuation), else
// null.
const TextRecord* fixedSpelling(QZTokenKind kind);

// One more holder's reference to a record: the record itself, counted once more, except a float
// literal's, which is never shared and is copied instead.
inline const TextRecord* share(const TextRecord* text) {
    if (text->floatImage) return new TextRecord(text->kind, text->text, text->intValue, text->floatImage);
    text->retain();
    return text;
}

// Drops a holder's reference, freeing the record with the last one.
inline void drop(const TextRecord* text) {
    if (text->release()) delete text;
}

}  // namespace qz::token

class QZToken {
public:
    QZToken(QZTokenKind type, std::string value, QZSourceLocation location)
        : QZToken(new qz::token::TextRecord(type, std::move(value), 0), location) {}
    QZToken(QZTokenKind type, std::string value, int64_t intValue, QZSourceLocation location)
        : QZToken(new qz::token::TextRecord(type, std::move(value), intValue), location) {}
    QZToken(QZTokenKind type, std::string value, QZFloatImage floatData,
            QZSourceLocation location)
        : QZToken(new qz::token::TextRecord(type, std::move(value), 0, std::move(floatData)),
                  location) {}

    // Takes over one reference to the record; the lexer's way of making tokens.
    QZToken(const qz::token::TextRecord* text, const QZSourceLocation& location)
        : text_(text), location_(location) {}

    QZToken(const QZToken& other) : text_(qz::token::share(other.text_)), location_(other.location_) {}
    // A moved-from token is the end of file, nowhere.
    QZToken(QZToken&& other) noexcept
        : text_(std::exchange(other.text_, emptyText())),
          location_(std::exchange(other.location_, QZSourceLocation())) {}
    QZToken& operator=(const QZToken& other) {
        if (this != &other) *this = QZToken(other);
        return *this;
    }
    QZToken& operator=(QZToken&& other) noexcept {
        if (this != &other) {
            releaseText();
            text_ = std::exchange(other.text_, emptyText());
            location_ = std::exchange(other.location_, QZSourceLocation());
        }
        return *this;
    }
    ~QZToken() { releaseText(); }

    static QZToken tokenWithType(QZTokenKind type, std::string value, QZSourceLocation location) {
        return QZToken(type, std::move(value), std::move(location));
    }

    QZTokenKind type() const { return text_->kind; }
    // The token's text: a string literal's decoded contents, a character literal's value in
    // decimal, "" for the end of file.
    const std::string& value() const { return text_->text; }
    // Float literals only: the 5-byte float or 8-byte double image.
    const std::optional<QZFloatImage>& floatData() const { return text_->floatImage; }
    // Integer and character literals: the value; 0 otherwise.
    int64_t intValue() const { return text_->intValue; }
    QZSourceLocation location() const { return location_; }
    // The record holding the token's text, shared by the tokens of one spelling (see above).
    const qz::token::TextRecord* textRecord() const { return text_; }

    // Kinds 26-36, "double" and "auto".
    bool isTypeKeyword() const;
    // Kinds 64-76 ("=" and the compound assignments).
    bool isAssignmentOperator() const;
    // "QZToken(<kind name>, '<value>', <location>)".
    std::string description() const;

private:
    // The token list hands its tokens over as their two words, without touching the records.
    friend class QZTokenList;

    void releaseText() { qz::token::drop(text_); }
    // What a moved-from token holds: the end of file.
    static const qz::token::TextRecord* emptyText();

    const qz::token::TextRecord* text_;
    QZSourceLocation location_;
};

static_assert(sizeof(QZToken) == 2 * sizeof(void*), "a token is its text record and location");
