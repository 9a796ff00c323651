// '%' followed by binary digits after an operand, which the lexer cannot settle alone: `n%10` is
// the remainder, while `(Byte)%101` casts a binary number, and telling a cast of a typedef, an
// enum or a class from a name in parentheses (`(x)%10`) takes the parser's knowledge of types.
//
// The lexer gives such a '%' written right after the operand as the remainder's '%' and a decimal
// number; one written with a blank before it and none after (`x %10`) as one binary number. The
// parser reads either by where it stands: where an operand stands (after a cast, after `step`) it
// is a binary number, where an operator stands the remainder by the decimal number, and in a list
// that leaves out its commas a binary number after a blank starts the next element (`{%01 %10}`,
// a sprite written a row a line).
#include "common/Format.h"
#include "frontend/LexerText.h"
#include "frontend/Parser.h"

namespace {

bool standsRightAfterPercent(const QZToken& percent, const QZToken& digits) {
    return percent.location().line() == digits.location().line() &&
           percent.location().column() + 1 == digits.location().column();
}

bool onlyBinaryDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("01") == std::string::npos;
}

}  // namespace

std::optional<QZToken> QZParser::binaryNumberAtPercent() const {
    const QZToken& percent = currentToken();
    const QZToken& digits = peekToken(1);
    if (percent.type() != QZTokenKind::Percent || digits.type() != QZTokenKind::IntegerLiteral ||
        !standsRightAfterPercent(percent, digits) || !onlyBinaryDigits(digits.value()))
        return std::nullopt;
    const auto value = static_cast<int64_t>(qz::lexer::parseDigits(digits.value(), 2));
    return QZToken(QZTokenKind::IntegerLiteral, "%" + digits.value(), value, percent.location());
}

std::string QZParser::otherDigitsAtPercent() const {
    const QZToken& percent = currentToken();
    const QZToken& digits = peekToken(1);
    if (percent.type() != QZTokenKind::Percent || digits.type() != QZTokenKind::IntegerLiteral ||
        !standsRightAfterPercent(percent, digits) || onlyBinaryDigits(digits.value()))
        return {};
    return digits.value();
}

void QZParser::warnOfLeadingZeroAfterPercent(const QZToken& percent) {
    const QZToken& digits = currentToken();
    if (digits.type() != QZTokenKind::IntegerLiteral || !standsRightAfterPercent(percent, digits) ||
        !onlyBinaryDigits(digits.value()))
        return;
    if (const std::string warning = qz::lexer::leadingZeroWarning(digits.value()); !warning.empty())
        diagnostics_.emitWarning(warning, digits.location());
}

bool QZParser::binaryNumberAfterOperand(const QZToken& token) const {
    return token.type() == QZTokenKind::IntegerLiteral && token.value().size() > 1 && token.value().front() == '%' &&
           pos_ > 0 && QZTokenEndsOperand(tokens_[pos_ - 1].type());
}

QZNodePtr QZParser::decimalDivisorOf(const QZToken& number) {
    const std::string digits = number.value().substr(1);
    const QZSourceLocation& at = number.location();
    const QZSourceLocation location = at.column() ? at.movedTo(at.line(), at.column() + 1) : at;
    if (const std::string warning = qz::lexer::leadingZeroWarning(digits); !warning.empty())
        diagnostics_.emitWarning(warning, location);
    const auto value = static_cast<int64_t>(qz::lexer::parseDigits(digits, 10));
    return makeNode<QZLiteralIntNode>(QZToken(QZTokenKind::IntegerLiteral, digits, value, location), location);
}

namespace {

// How a bracket token changes the depth of brackets: a doubled parenthesis counts for two, and so
// does the half of a split one that kept its place.
int64_t bracketDepthChange(QZTokenKind kind, bool splitPair) {
    const int64_t halves = splitPair ? 2 : 1;
    switch (kind) {
        case QZTokenKind::LParen: case QZTokenKind::LBracket: case QZTokenKind::LBrace: return halves;
        case QZTokenKind::RParen: case QZTokenKind::RBracket: case QZTokenKind::RBrace: return -halves;
        case QZTokenKind::DoubleLParen: return 2;
        case QZTokenKind::DoubleRParen: return -2;
        default: return 0;
    }
}

}  // namespace

bool QZParser::listLeavesOutCommas() const {
    int64_t depth = 0;
    for (uint64_t at = pos_; at < tokens_.size(); ++at) {
        const QZTokenKind kind = tokens_[at].type();
        if (kind == QZTokenKind::EndOfFile) break;
        if (kind == QZTokenKind::Comma && depth == 0) return false;
        depth += bracketDepthChange(kind, splitPairs_.count(at) != 0);
        if (depth < 0) break;  // the list's own closing bracket
    }
    return true;
}

bool QZParser::startsNextListElement() const {
    if (listElementStart_ == kNoListElement) return false;
    // Inside a group, a call's arguments, an index or the middle of a conditional the element goes
    // on: only where every bracket opened in it is closed does the number start another.
    int64_t depth = 0;
    int64_t conditionals = 0;
    for (uint64_t at = listElementStart_; at < pos_; ++at) {
        const QZTokenKind kind = tokens_[at].type();
        depth += bracketDepthChange(kind, splitPairs_.count(at) != 0);
        if (kind == QZTokenKind::Question) ++conditionals;
        if (kind == QZTokenKind::Colon && conditionals > 0) --conditionals;
    }
    return depth == 0 && conditionals == 0;
}

namespace {

bool isNumberLiteral(QZTokenKind kind) {
    return kind == QZTokenKind::IntegerLiteral || kind == QZTokenKind::CharLiteral || kind == QZTokenKind::FloatLiteral;
}

}  // namespace

bool QZParser::isWrittenNumber(uint64_t from, uint64_t to) const {
    uint64_t numbers = 0;
    for (uint64_t at = from; at < to; ++at) {
        const QZToken& token = tokens_[at];
        const QZTokenKind kind = token.type();
        if (isNumberLiteral(kind)) {
            ++numbers;
            continue;
        }
        // A sign, and a cast in front (`(u8@)$D000`, `(Byte)%10`, whose binary number after the
        // cast is still the '%' and its digits).
        const bool partOfCast = kind == QZTokenKind::LParen || kind == QZTokenKind::RParen ||
                                kind == QZTokenKind::At || kind == QZTokenKind::Percent || token.isTypeKeyword() ||
                                isTypeName(token);
        if (kind != QZTokenKind::Minus && !partOfCast) return false;
    }
    return numbers == 1;
}

std::string QZParser::warnOfBinaryElementAfter(uint64_t elementStart) {
    const QZToken& number = currentToken();
    if (!binaryNumberAfterOperand(number) || elementStart >= pos_) return {};
    // After a written number (`{3 %1 %0}`, a sprite's rows) the rows are what the list means.
    if (isWrittenNumber(elementStart, pos_)) return {};
    // The digits read as the remainder's divisor, as `n%10` reads them: no one divides by 0.
    const std::string digits = number.value().substr(1);
    const uint64_t divisor = qz::lexer::parseDigits(digits, 10);
    if (divisor == 0) return {};
    const std::string element = writtenText(elementStart, pos_);
    const std::string reason =
        QZFormat("' %@' after '%@' is read as the next element, the binary number %lu, since the list has no "
                 "commas: the remainder is written '%@ %% %lu' or '%@%%%lu'",
                 number.value(), element, static_cast<unsigned long>(number.intValue()), element,
                 static_cast<unsigned long>(divisor), element, static_cast<unsigned long>(divisor));
    diagnostics_.emitWarning(reason, number.location());
    return reason;
}
