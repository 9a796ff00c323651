// The lexer proper. tokenise() alternates between skipping blanks and comments, trying a
// "#line" marker and scanning one token; scanToken() dispatches on the first code unit to one
// scanner per token family. Every scanner consumes at least one code unit, so the loop always
// ends, whatever bytes it is fed.
#include "frontend/Lexer.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "common/Format.h"
#include "common/Utf.h"

namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isIdentifierChar(char16_t c) { return isLetter(c) || isDigit(c) || c == u'_'; }
bool isHexDigit(char16_t c) {
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
unsigned digitValue(char16_t c) {
    if (isDigit(c)) return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return c - u'A' + 10;
}

// Blank, tab and the Unicode space separators.
bool isMarkerSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}
bool isMarkerSpaceOrLineEnd(char16_t c) {
    return isMarkerSpace(c) || c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

template <class Predicate>
std::u16string_view trim(std::u16string_view text, Predicate isSpace) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Digits in the radix as an unsigned 64-bit number; all ones when the value does not fit.
uint64_t parseDigits(std::u16string_view digits, unsigned radix) {
    uint64_t value = 0;
    for (char16_t c : digits) {
        const unsigned d = digitValue(c);
        if (value > (std::numeric_limits<uint64_t>::max() - d) / radix)
            return std::numeric_limits<uint64_t>::max();
        value = value * radix + d;
    }
    return value;
}

// Reads the longest valid decimal floating-point prefix of text (digits, at most one ".", an
// exponent) independently of the process locale. Values beyond the double range become
// infinity, values too small for it zero.
double parseDecimalReal(const std::string& text) {
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc::result_out_of_range) return value;

    // Out of range: decide the direction from the decimal order of magnitude.
    size_t i = 0;
    int64_t order = 0;
    bool seenNonZero = false;
    int64_t integerDigits = 0;
    while (i < text.size() && isDigit(text[i])) {
        if (!seenNonZero && text[i] != '0') seenNonZero = true;
        if (seenNonZero) ++integerDigits;
        ++i;
    }
    order = integerDigits - 1;
    if (i < text.size() && text[i] == '.') {
        ++i;
        int64_t leadingZeros = 0;
        while (i < text.size() && isDigit(text[i])) {
            if (!seenNonZero) {
                if (text[i] != '0') {
                    seenNonZero = true;
                    order = -(leadingZeros + 1);
                } else {
                    ++leadingZeros;
                }
            }
            ++i;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        int64_t exponent = 0;
        while (i < text.size() && isDigit(text[i])) {
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        order += negative ? -exponent : exponent;
    }
    return order >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

const std::unordered_map<std::string, QZTokenKind>& keywordMap() {
    static const std::unordered_map<std::string, QZTokenKind> sKeywordMap = [] {
        std::unordered_map<std::string, QZTokenKind> map;
#define QZ_KEYWORD_ENTRY(name, number, text, keyword) \
    if (keyword) map.emplace(text, QZTokenKind::name);
        QZ_TOKEN_KINDS(QZ_KEYWORD_ENTRY)
#undef QZ_KEYWORD_ENTRY
        return map;
    }();
    return sKeywordMap;
}

// The escaped character's meaning in a string literal; nullopt keeps backslash and character.
std::optional<char16_t> stringEscape(char16_t c) {
    switch (c) {
        case u'"': return u'"';
        case u'\'': return u'\'';
        case u'0': return u'\0';
        case u'\\': return u'\\';
        case u'n': return u'\n';
        case u'r': return u'\r';
        case u't': return u'\t';
        default: return std::nullopt;
    }
}

}  // namespace

QZLexer::QZLexer(const std::string& source, std::string filename, QZDiagnosticEngine& diagnostics)
    : source_(QZUtf8ToUtf16(source)), filename_(std::move(filename)), diagnostics_(diagnostics) {}

char16_t QZLexer::peekChar(uint64_t n) const {
    return hasCharAt(n) ? source_[pos_ + n] : u'\0';
}

void QZLexer::advance() {
    if (atEnd()) return;
    if (source_[pos_] == u'\n') {
        ++line_;
        col_ = 1;
    } else {
        ++col_;
    }
    ++pos_;
}

std::vector<QZToken> QZLexer::tokenise() {
    // A token takes a few code units on average; reserving avoids repeated regrowth.
    tokens_.reserve(tokens_.size() + (source_.size() - pos_) / 4 + 1);
    while (!atEnd()) {
        skipWhitespaceAndComments();
        if (atEnd()) break;
        if (currentChar() == u'#' && matchLineDirective()) continue;
        scanToken();
    }
    tokens_.emplace_back(QZTokenKind::EndOfFile, "", currentLocation());
    return tokens_;
}

void QZLexer::skipWhitespaceAndComments() {
    while (!atEnd()) {
        const char16_t c = currentChar();
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            advance();
        } else if (c == u'/' && peekChar(1) == u'/') {
            while (!atEnd() && currentChar() != u'\n') advance();
        } else if (c == u'/' && peekChar(1) == u'*') {
            advance();
            advance();
            while (!atEnd() && !(currentChar() == u'*' && peekChar(1) == u'/')) advance();
            advance();  // the closing "*/" (does nothing at the end of an unterminated comment)
            advance();
        } else {
            return;
        }
    }
}

bool QZLexer::matchLineDirective() {
    static const std::u16string_view kMarker = u"#line ";
    if (source_.size() - pos_ < kMarker.size() ||
        std::u16string_view(source_).substr(pos_, kMarker.size()) != kMarker)
        return false;

    // The marker's own line is consumed without counting it: the marker says what comes next.
    const uint64_t start = pos_;
    while (pos_ < source_.size() && source_[pos_] != u'\n') ++pos_;
    if (pos_ < source_.size()) ++pos_;
    std::u16string_view text = std::u16string_view(source_).substr(start, pos_ - start);

    text = trim(text, isMarkerSpaceOrLineEnd);
    text.remove_prefix(5);  // "#line"
    text = trim(text, isMarkerSpace);

    size_t digits = 0;
    while (digits < text.size() && isDigit(text[digits])) ++digits;
    if (digits > 0) line_ = parseDigits(text.substr(0, digits), 10);  // saturates when huge

    const std::u16string_view rest = trim(text.substr(digits), isMarkerSpace);
    if (rest.size() >= 2 && rest.front() == u'"' && rest.back() == u'"')
        filename_ = QZUtf16ToUtf8(rest.substr(1, rest.size() - 2));
    col_ = 1;
    return true;
}

void QZLexer::addToken(QZTokenKind kind, std::string text, const QZSourceLocation& start) {
    tokens_.emplace_back(kind, std::move(text), start);
}

void QZLexer::scanToken() {
    const QZSourceLocation start = currentLocation();
    const char16_t c = currentChar();
    if (c == u'"') return scanStringLiteral(start);
    if (c == u'\'') {
        const bool escaped = peekChar(1) == u'\\' && peekChar(3) == u'\'';
        const bool plain = hasCharAt(1) && peekChar(1) != u'\\' && peekChar(2) == u'\'';
        if (escaped || plain) return scanCharLiteral(start);
        return scanOperatorOrPunct(start);
    }
    if (c == u'$') return scanHexLiteral(start);
    if (c == u'%' && (peekChar(1) == u'0' || peekChar(1) == u'1')) return scanBinLiteral(start);
    if (isDigit(c)) return scanNumericLiteral(start);
    if (isLetter(c) || c == u'_') return scanIdentifierOrKeyword(start);
    scanOperatorOrPunct(start);
}

void QZLexer::scanStringLiteral(const QZSourceLocation& start) {
    advance();  // opening quote
    std::u16string value;
    while (!atEnd()) {
        const char16_t c = currentChar();
        if (c == u'"') {
            advance();
            break;
        }
        if (c == u'\n') {
            diagnostics_.emitError("Unterminated string literal", start);
            break;
        }
        advance();
        if (c == u'\\' && !atEnd()) {
            const char16_t escaped = currentChar();
            advance();
            if (const auto decoded = stringEscape(escaped)) {
                value += *decoded;
            } else {
                value += u'\\';
                value += escaped;
            }
        } else {
            value += c;
        }
    }
    addToken(QZTokenKind::StringLiteral, QZUtf16ToUtf8(value), start);
}

void QZLexer::scanCharLiteral(const QZSourceLocation& start) {
    advance();  // opening quote
    char16_t c = currentChar();
    advance();
    if (c == u'\\') {
        const char16_t escaped = currentChar();
        advance();
        c = stringEscape(escaped).value_or(escaped);
    }
    advance();  // closing quote, guaranteed by the dispatch
    const int64_t value = c & 0xFF;
    tokens_.emplace_back(QZTokenKind::CharLiteral, std::to_string(value), value, start);
}

void QZLexer::scanRadixLiteral(const QZSourceLocation& start, char prefix, unsigned radix) {
    advance();  // the prefix
    std::u16string digits;
    while (!atEnd()) {
        const char16_t c = currentChar();
        const bool digit = radix == 16 ? isHexDigit(c) : (c == u'0' || c == u'1');
        if (c == u'_') {
            advance();
        } else if (digit) {
            digits += c;
            advance();
        } else {
            break;
        }
    }
    if (digits.empty()) {
        diagnostics_.emitError("Expected hex digits after $", start);
        return;
    }
    const auto value = static_cast<int64_t>(parseDigits(digits, radix));
    tokens_.emplace_back(QZTokenKind::IntegerLiteral, prefix + QZUtf16ToUtf8(digits), value,
                         start);
}

void QZLexer::scanHexLiteral(const QZSourceLocation& start) { scanRadixLiteral(start, '$', 16); }
void QZLexer::scanBinLiteral(const QZSourceLocation& start) { scanRadixLiteral(start, '%', 2); }

void QZLexer::scanNumericLiteral(const QZSourceLocation& start) {
    std::string text;
    bool fractionSeen = false;
    while (!atEnd()) {
        const char16_t c = currentChar();
        if (c == u'_') {
            advance();
        } else if (isDigit(c)) {
            text += static_cast<char>(c);
            advance();
        } else if (c == u'.' && !fractionSeen && isDigit(peekChar(1))) {
            fractionSeen = true;
            text += '.';
            advance();
        } else if ((c == u'e' || c == u'E') && fractionSeen) {
            text += static_cast<char>(c);
            advance();
            if (currentChar() == u'+' || currentChar() == u'-') {
                text += static_cast<char>(currentChar());
                advance();
            }
        } else {
            break;
        }
    }
    bool isDouble = false;
    if (currentChar() == u'd' || currentChar() == u'D') {
        advance();
        isDouble = true;
        fractionSeen = true;
    }
    if (fractionSeen) {
        const double value = parseDecimalReal(text);
        QZFloatImage image = isDouble ? QZFloatEncoding::encodeDoubleDouble(value)
                                      : QZFloatEncoding::encodeDouble(value);
        tokens_.emplace_back(QZTokenKind::FloatLiteral, std::move(text), std::move(image), start);
        return;
    }
    const auto value = static_cast<int64_t>(parseDigits(QZUtf8ToUtf16(text), 10));
    tokens_.emplace_back(QZTokenKind::IntegerLiteral, std::move(text), value, start);
}

void QZLexer::scanIdentifierOrKeyword(const QZSourceLocation& start) {
    std::string word;  // ASCII only, so each code unit is one byte
    while (!atEnd() && isIdentifierChar(currentChar())) {
        word += static_cast<char>(currentChar());
        advance();
    }
    const auto& keywords = keywordMap();
    const auto found = keywords.find(word);
    addToken(found == keywords.end() ? QZTokenKind::Identifier : found->second, std::move(word),
             start);
}

void QZLexer::scanOperatorOrPunct(const QZSourceLocation& start) {
    using K = QZTokenKind;
    const char16_t c = currentChar();
    const char16_t n1 = peekChar(1);
    const char16_t n2 = peekChar(2);

    // The longest match: the kind and how many code units it takes.
    K kind = K::Identifier;
    int length = 1;
    auto pick = [&](K k, int len) {
        kind = k;
        length = len;
    };
    switch (c) {
        case u'!': n1 == u'=' ? pick(K::NotEqual, 2) : pick(K::Bang, 1); break;
        case u'%': n1 == u'=' ? pick(K::PercentAssign, 2) : pick(K::Percent, 1); break;
        case u'&':
            if (n1 == u'&') pick(K::AndAnd, 2);
            else if (n1 == u'=') pick(K::AmpersandAssign, 2);
            else pick(K::Ampersand, 1);
            break;
        case u'|':
            if (n1 == u'|') pick(K::OrOr, 2);
            else if (n1 == u'=') pick(K::PipeAssign, 2);
            else pick(K::Pipe, 1);
            break;
        case u'(': n1 == u'(' ? pick(K::DoubleLParen, 2) : pick(K::LParen, 1); break;
        case u')': n1 == u')' ? pick(K::DoubleRParen, 2) : pick(K::RParen, 1); break;
        case u'*': n1 == u'=' ? pick(K::StarAssign, 2) : pick(K::Star, 1); break;
        case u'+':
            if (n1 == u'+') pick(K::PlusPlus, 2);
            else if (n1 == u'=') pick(K::PlusAssign, 2);
            else pick(K::Plus, 1);
            break;
        case u'-':
            if (n1 == u'-') pick(K::MinusMinus, 2);
            else if (n1 == u'>') pick(K::Arrow, 2);
            else if (n1 == u'=') pick(K::MinusAssign, 2);
            else pick(K::Minus, 1);
            break;
        case u'.':
            if (n1 == u'.' && n2 == u'.') pick(K::Ellipsis, 3);
            else if (n1 == u'.') pick(K::DotDot, 2);
            else pick(K::Dot, 1);
            break;
        case u'/': n1 == u'=' ? pick(K::SlashAssign, 2) : pick(K::Slash, 1); break;
        case u':':
            if (n1 == u'>' && n2 == u'=') pick(K::RotateRightAssign, 3);
            else if (n1 == u'>') pick(K::RotateRight, 2);
            else pick(K::Colon, 1);
            break;
        case u'<':
            if (n1 == u'<' && n2 == u'=') pick(K::ShiftLeftAssign, 3);
            else if (n1 == u'<') pick(K::ShiftLeft, 2);
            else if (n1 == u':' && n2 == u'=') pick(K::RotateLeftAssign, 3);
            else if (n1 == u':') pick(K::RotateLeft, 2);
            else if (n1 == u'=') pick(K::LessEqual, 2);
            else pick(K::Less, 1);
            break;
        case u'=': n1 == u'=' ? pick(K::EqualEqual, 2) : pick(K::Assign, 1); break;
        case u'>':
            if (n1 == u'>' && n2 == u'>') pick(K::ShiftRightLogical, 3);
            else if (n1 == u'>' && n2 == u'=') pick(K::ShiftRightAssign, 3);
            else if (n1 == u'>') pick(K::ShiftRight, 2);
            else if (n1 == u'=') pick(K::GreaterEqual, 2);
            else pick(K::Greater, 1);
            break;
        case u'^': n1 == u'=' ? pick(K::CaretAssign, 2) : pick(K::Caret, 1); break;
        case u',': pick(K::Comma, 1); break;
        case u';': pick(K::Semicolon, 1); break;
        case u'?': pick(K::Question, 1); break;
        case u'@': pick(K::At, 1); break;
        case u'[': pick(K::LBracket, 1); break;
        case u']': pick(K::RBracket, 1); break;
        case u'{': pick(K::LBrace, 1); break;
        case u'}': pick(K::RBrace, 1); break;
        case u'~': pick(K::Tilde, 1); break;
        // Inline assembly operands pass "#" and "'" through as identifier tokens.
        case u'#':
        case u'\'': pick(K::Identifier, 1); break;
        default:
            diagnostics_.emitError(QZFormat("Unexpected character '%C'", c), start);
            advance();
            return;
    }
    std::string text;  // operators are ASCII
    for (int i = 0; i < length; ++i) {
        text += static_cast<char>(currentChar());
        advance();
    }
    addToken(kind, text, start);
}
