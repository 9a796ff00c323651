// The literal scanners: strings, characters, hexadecimal and binary integers, and decimal
// numbers, which become integers or float literals carrying their target images.
#include <algorithm>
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
        case U'a': return '\a';
        case U'b': return '\b';
        case U'f': return '\f';
        case U'v': return '\v';
        case U'e': return '\x1b';
        default: return std::nullopt;
    }
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte a "\x" escape names, read from the one or two hex digits at text[0..]; the number of
// digits it took (0 when none follow, which leaves the escape unknown). Two digits at most: a
// literal's unit is a byte, so "\x41BC" is "ABC".
int hexEscapeAt(std::string_view text, size_t& digits) {
    int value = 0;
    digits = 0;
    while (digits < 2 && digits < text.size() && hexDigitValue(text[digits]) >= 0)
        value = value * 16 + hexDigitValue(text[digits++]);
    return value;
}

// The octal digits C reads after "\0" ("\033" is 27 there), up to two; 0 when none follow.
size_t octalDigitsAfterZero(std::string_view text) {
    size_t digits = 0;
    while (digits < 2 && digits < text.size() && text[digits] >= '0' && text[digits] <= '7') ++digits;
    return digits;
}

// What C's octal escape "\0" followed by `digits` means, and how qz writes that byte.
std::string octalEscapeAdvice(std::string_view digits) {
    int value = 0;
    for (const char digit : digits) value = value * 8 + (digit - '0');
    return QZFormat("write '\\x%02X'%@", static_cast<unsigned>(value),
                    value == 27 ? std::string(" (or '\\e', the escape character)") : std::string());
}

std::string unknownEscapeMessage(const std::string& written, const char* kept) {
    return QZFormat("Unknown escape '\\%@': %@ (the escapes are \\n \\r \\t \\0 \\a \\b \\e \\f \\v "
                    "\\\\ \\' \\\" and \\xHH)",
                    written, kept);
}

}  // namespace

void QZLexer::scanStringLiteral(Start start) {
    if (asmBlock_ == AsmBlock::InBraces || asmBlock_ == AsmBlock::InDoubleParens) return scanAsmStringLiteral(start);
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
        size_t hexDigits = 0;
        const int hex = escaped == 'x' ? hexEscapeAt(std::string_view(source_).substr(p + 2), hexDigits) : 0;
        if (hexDigits > 0) {
            value += static_cast<char>(hex);
            p += 2 + hexDigits;
            run = p;
        } else if (const auto decoded = escapeValue(static_cast<unsigned char>(escaped))) {
            // "\033[31m" in C is the escape character: in qz "\0" is a 0 byte, which ends the
            // text there, and "33" follows it.
            if (escaped == '0') {
                const std::string_view after = std::string_view(source_).substr(p + 2);
                if (const size_t digits = octalDigitsAfterZero(after); digits > 0) {
                    const std::string written(after.substr(0, digits));
                    diagnostics_.emitWarning(
                        QZFormat("qz has no octal escapes: in '\\0%@', '\\0' is a 0 byte, which ends the text, and "
                                 "'%@' follows it; %@",
                                 written, written, octalEscapeAdvice(after.substr(0, digits))),
                        locationOf(start));
                }
            }
            value += *decoded;
            p += 2;
            run = p;
        } else {
            // Both kept as written; a line feed here continues the literal on the next line.
            if (escaped == '\n') {
                startLine(p + 1);
            } else {
                size_t length = 0;
                decodeUtf8At(source_, p + 1, length);
                diagnostics_.emitWarning(unknownEscapeMessage(source_.substr(p + 1, std::max<size_t>(length, 1)),
                                                              "the string keeps the backslash and the character"),
                                         locationOf(start));
            }
            run = p;
            p += 2;
        }
    }
    if (run < p) value.append(s + run, p - run);
    pos_ = p;
    emit(QZTokenKind::StringLiteral, value, 0, start);
}

// qza stores the bytes between a string's quotes as they stand and ends the string at the next
// double quote: decoding "\n" here would put a line break into the block's line, and dropping
// the quotes would leave a ';' in the text to start a comment. A backslash is kept and warned
// about, since in qz code the same spelling would be one byte.
void QZLexer::scanAsmStringLiteral(Start start) {
    const std::string_view text(source_);
    const size_t close = text.find_first_of("\"\n", pos_ + 1);
    if (close == std::string_view::npos || text[close] == '\n') {
        diagnostics_.emitError("Unterminated string literal", locationOf(start));
        const size_t end = close == std::string_view::npos ? text.size() : close;
        emit(QZTokenKind::StringLiteral, text.substr(pos_, end - pos_), 0, start);
        pos_ = end;
        return;
    }
    const std::string_view literal = text.substr(pos_, close + 1 - pos_);
    if (const size_t backslash = literal.find('\\'); backslash != std::string_view::npos) {
        // A C habit, "say \"hi\"": the quote after the backslash is the string's end.
        const bool endsTheString = backslash + 2 == literal.size();
        const size_t shown = endsTheString ? 2 : std::min<size_t>(2, literal.size() - 1 - backslash);
        const std::string escape(literal.substr(backslash, shown));
        diagnostics_.emitWarning(endsTheString ? QZFormat("'%@' ends this inline-assembly string: qza reads no escapes, "
                                                          "so the backslash is stored and the quote closes the "
                                                          "string; write .byte 34 for a quote in the text",
                                                          escape)
                                               : QZFormat("'%@' in an inline-assembly string is stored as written, "
                                                          "the backslash and what follows it: qza reads no escapes; "
                                                          "write the byte apart (.byte 10 for a line feed)",
                                                          escape),
                                 locationOf(start));
    }
    emit(QZTokenKind::StringLiteral, literal, 0, start);
    pos_ = close + 1;
}

bool QZLexer::startsCharLiteral() const {
    // The closing quote must follow one character, or an escape.
    size_t length = 0;
    const char32_t first = decodeUtf8At(source_, pos_ + 1, length);
    if (length == 0) return false;
    if (first == U'\\') {
        size_t escapedLength = 0;
        const char32_t escaped = decodeUtf8At(source_, pos_ + 2, escapedLength);
        if (escaped == U'x') {
            size_t digits = 0;
            hexEscapeAt(std::string_view(source_).substr(std::min(source_.size(), pos_ + 3)), digits);
            if (digits > 0) return byteAt(3 + digits) == '\'';
        }
        // C's octal escape, '\033': read whole, to be refused as one.
        if (escaped == U'0') {
            const size_t digits = octalDigitsAfterZero(std::string_view(source_).substr(std::min(source_.size(), pos_ + 3)));
            if (digits > 0) return byteAt(3 + digits) == '\'';
        }
        return escapedLength != 0 && byteAt(2 + escapedLength) == '\'';
    }
    // A character outside the basic plane is read whole, to be refused as one.
    return byteAt(1 + length) == '\'';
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
    const size_t escapeStart = pos_;
    char32_t c = take();
    bool byteEscape = false;
    if (c == U'\\') {
        const char32_t escaped = take();
        size_t digits = 0;
        const int hex = escaped == U'x' ? hexEscapeAt(std::string_view(source_).substr(pos_), digits) : 0;
        if (digits > 0) {
            pos_ += digits;
            c = static_cast<char32_t>(hex);
            byteEscape = true;
        } else if (escaped == U'0' && octalDigitsAfterZero(std::string_view(source_).substr(pos_)) > 0) {
            const size_t octal = octalDigitsAfterZero(std::string_view(source_).substr(pos_));
            const std::string_view written = std::string_view(source_).substr(pos_, octal);
            diagnostics_.emitError(QZFormat("qz has no octal escapes: '\\0%@' is not one character; %@",
                                            std::string(written), octalEscapeAdvice(written)),
                                   locationOf(start));
            pos_ += octal;
            c = 0;
        } else if (const auto decoded = escapeValue(escaped)) {
            c = static_cast<unsigned char>(*decoded);
        } else {
            c = escaped;
            size_t length = 0;
            const size_t at = escapeStart + 1;
            decodeUtf8At(source_, at, length);
            diagnostics_.emitWarning(unknownEscapeMessage(source_.substr(at, std::max<size_t>(length, 1)),
                                                          "the character stands for itself"),
                                     locationOf(start));
        }
    }
    if (c > 0x7F && !byteEscape) reportWideCharacter(c, std::string_view(source_).substr(escapeStart, pos_ - escapeStart), start);
    ++pos_;  // closing quote, guaranteed by the dispatch
    const auto value = static_cast<int64_t>(c & 0xFF);
    emit(QZTokenKind::CharLiteral, std::to_string(value), value, start);
}

void QZLexer::reportWideCharacter(char32_t c, std::string_view written, Start start) {
    // A character literal is the character's number, while a string holds its UTF-8 bytes: the
    // two never compare equal past 127, so the difference is said where it begins.
    if (!written.empty() && written.front() == '\\') written.remove_prefix(1);
    std::string bytes;
    for (const char byte : written) {
        if (!bytes.empty()) bytes += ' ';
        bytes += std::to_string(static_cast<unsigned char>(byte));
    }
    if (c > 0xFF) {
        diagnostics_.emitError(QZFormat("'%@' is %lu, past 255: a character literal is one byte; strings hold its "
                                        "UTF-8 bytes %@",
                                        std::string(written), static_cast<unsigned long>(c), bytes),
                               locationOf(start));
    } else {
        diagnostics_.emitWarning(QZFormat("'%@' is %lu; strings hold its UTF-8 bytes %@", std::string(written),
                                          static_cast<unsigned long>(c), bytes),
                                 locationOf(start));
    }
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
    // C reads `010` as octal 8; here every number without `$` or `%` is decimal. Binary digits
    // right after the remainder's '%' (`x%0101`) are left to the parser, which reads them as a
    // binary number where an operand stands (`(Byte)%0101`) and says this only of the remainder.
    const bool afterPercent = begin > 0 && s[begin - 1] == '%' && kindsBefore_[0] == QZTokenKind::Percent;
    if (!(afterPercent && text.find_first_not_of("01") == std::string::npos)) {
        if (const std::string warning = leadingZeroWarning(text); !warning.empty())
            diagnostics_.emitWarning(warning, locationOf(start));
    }
    emit(QZTokenKind::IntegerLiteral, text, value, start);
}
