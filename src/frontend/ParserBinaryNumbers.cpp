// '%' followed by binary digits after an operand, which the lexer cannot settle alone: `n%10` is
// the remainder, while `(Byte)%101` casts a binary number, and telling a cast of a typedef, an
// enum or a class from a name in parentheses (`(x)%10`) takes the parser's knowledge of types.
//
// The lexer gives such a '%' as the remainder's '%' and a decimal number. The parser reads them by
// where they stand: where an operand stands (after a cast, after `step`) as a binary number, where
// an operator stands as the remainder by the decimal number.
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

void QZParser::warnOfLeadingZeroAfterPercent(const QZToken& percent) {
    const QZToken& digits = currentToken();
    if (digits.type() != QZTokenKind::IntegerLiteral || !standsRightAfterPercent(percent, digits) ||
        !onlyBinaryDigits(digits.value()))
        return;
    if (const std::string warning = qz::lexer::leadingZeroWarning(digits.value()); !warning.empty())
        diagnostics_.emitWarning(warning, digits.location());
}
