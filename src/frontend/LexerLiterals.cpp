// The literal scanners: strings, characters, hexadecimal and binary integers, and decimal
// numbers, which become integers or float literals carrying their target images.
#include <optional>

#include "common/Format.h"
#include "frontend/FloatEncoding.h"
#include "frontend/FloatLiteralValue.h"
#include "frontend/Lexer.h"
#include "frontend/LexerText.h"

using namespace qz::lexer;

namespace {

// The escaped character's meaning in string and character literals; nullopt for any other
// character (a string keeps backslash and character, a character literal the character).
std::optional<char> escapeValue(char32_t c) {
    switch (c) {
        case U'"': return '"';
        case U'\'': return '\'';
        case U'0': return '\0';
        case U'\\': return '\\';
        case U'n': return '\n';
        case U'r': return '\r';
        case U't': return '\t';
        default: return std::nullopt;
    }
}

}  // namespace

void QZLexer::scanStringLiteral(Start start) {
    const char* const s = source_.data();
    const size_t n = source_.size();
    std::string value;
    size_t p = pos_ + 1;  // after the opening quote
    size_t run = p;       // start of the bytes not yet copied into value
    while (p < n) {
        const char c = s[p];
        if (c != '"' && c != '\n' && c != '\\') {
            ++p;
            continue;
        }
        value.append(s + run, p - run);
        if (c == '"') {
            ++p;
            run = p;
            break;
        }
        if (c == '\n') {  // not consumed: scanning goes on at the line feed
            diagnostics_.emitError("Unterminated string literal", locationOf(start));
            run = p;
            break;
        }
        // A backslash and the character after it.
        if (p + 1 >= n) {
            value += '\\';
            run = p = n;
            break;
        }
        const char escaped = s[p + 1];
        if (const auto decoded = escapeValue(static_cast<unsigned char>(escaped))) {
            value += *decoded;
            p += 2;
            run = p;
        } else {
            // Both kept as written; a line feed here continues the literal on the next line.
            if (escaped == '\n') startLine(p + 1);
            run = p;
            p += 2;
        }
    }
    if (run < p) value.append(s + run, p - run);
    pos_ = p;
    emit(QZTokenKind::StringLiteral, value, 0, start);
}

bool QZLexer::startsCharLiteral() const {
    // The closing quote must sit two code units after the opening one, or three after an
    // escape; a character outside the basic plane takes two units, so it never fits.
    size_t length = 0;
    const char32_t first = decodeUtf8At(source_, pos_ + 1, length);
    if (length == 0) return false;
    if (first == U'\\') {
        size_t escapedLength = 0;
        const char32_t escaped = decodeUtf8At(source_, pos_ + 2, escapedLength);
        return escapedLength != 0 && escaped < 0x10000 && byteAt(2 + escapedLength) == '\'';
    }
    return first < 0x10000 && byteAt(1 + length) == '\'';
}

void QZLexer::scanCharLiteral(Start start) {
    ++pos_;  // opening quote
    auto take = [this] {
        size_t length = 0;
        const char32_t c = decodeUtf8At(source_, pos_, length);
        if (c == U'\n') startLine(pos_);
        pos_ += length;
        return c;
    };
    char32_t c = take();
    if (c == U'\\') {
        const char32_t escaped = take();
        const auto decoded = escapeValue(escaped);
        c = decoded ? static_cast<unsigned char>(*decoded) : escaped;
    }
    ++pos_;  // closing quote, guaranteed by the dispatch
    const auto value = static_cast<int64_t>(c & 0xFF);  // the code unit's low byte
    emit(QZTokenKind::CharLiteral, std::to_string(value), value, start);
}

void QZLexer::scanRadixLiteral(Start start, char prefix, unsigned radix) {
    const char* const s = source_.data();
    std::string text(1, prefix);
    size_t p = pos_ + 1;
    size_t run = p;
    for (;; ++p) {  // the terminating 0 ends the loop at the latest
        const char c = s[p];
        if (c == '_') {
            text.append(s + run, p - run);
            run = p + 1;
        } else if (!(radix == 16 ? isHexDigit(c) : (c == '0' || c == '1'))) {
            break;
        }
    }
    text.append(s + run, p - run);
    pos_ = p;
    if (text.size() == 1) {
        diagnostics_.emitError("Expected hex digits after $", locationOf(start));
        return;
    }
    const auto value = static_cast<int64_t>(parseDigits(std::string_view(text).substr(1), radix));
    emit(QZTokenKind::IntegerLiteral, text, value, start);
}

void QZLexer::scanHexLiteral(Start start) { scanRadixLiteral(start, '$', 16); }
void QZLexer::scanBinLiteral(Start start) { scanRadixLiteral(start, '%', 2); }

void QZLexer::scanNumericLiteral(Start start) {
    const char* const s = source_.data();
    const size_t begin = pos_;
    size_t p = pos_;
    bool fractionSeen = false;
    bool underscores = false;
    for (;;) {  // the terminating 0 ends the loop at the latest
        const char c = s[p];
        if (c == '_') {
            underscores = true;
            ++p;
        } else if (isDigit(c)) {
            ++p;
        } else if (c == '.' && !fractionSeen && isDigit(s[p + 1])) {
            fractionSeen = true;
            ++p;
        } else if ((c == 'e' || c == 'E') && fractionSeen) {
            ++p;
            if (s[p] == '+' || s[p] == '-') ++p;
        } else {
            break;
        }
    }
    std::string text;
    if (underscores) {
        text.reserve(p - begin);
        for (size_t i = begin; i < p; ++i)
            if (s[i] != '_') text += s[i];
    } else {
        text.assign(s + begin, p - begin);
    }
    // A "d" makes a double, even of a number without a fraction.
    bool isDouble = false;
    if (s[p] == 'd' || s[p] == 'D') {
        ++p;
        isDouble = true;
        fractionSeen = true;
    }
    pos_ = p;
    if (fractionSeen) {
        QZFloatLiteralValue value = QZFloatLiteralValueOfText(text, isDouble);
        if (value.outOfRange) {
            // Both 6502 formats end at 2^128 and 2^-128 (the double only adds digits): a literal
            // past them would silently become infinity or zero there.
            const bool tooLarge = QZFloatEncoding::isOverflow(value.image);
            diagnostics_.emitWarning(
                QZFormat("%@ literal %@ is outside the range of the 6502's floats and doubles (2^-128 up to "
                         "2^128): it becomes %@ there",
                         isDouble ? "double" : "float", text, tooLarge ? "infinity" : "0"),
                locationOf(start));
        }
        emit(new qz::token::TextRecord(QZTokenKind::FloatLiteral, std::move(text), 0, std::move(value.image)),
             start);
        return;
    }
    const auto value = static_cast<int64_t>(parseDigits(text, 10));
    emit(QZTokenKind::IntegerLiteral, text, value, start);
}
