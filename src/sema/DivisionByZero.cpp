// An integer division or remainder whose divisor is a constant 0 has no value to give: the
// backends would each make up one, so such a program is refused at its line, in a function as a
// global's initialiser is. A float division by 0 is infinity, and stays.
#include "common/Format.h"
#include "sema/ErrorStandIn.h"
#include "sema/SemanticAnalyzer.h"
#include "frontend/SpelledExpressions.h"

void QZSemanticAnalyzer::checkDivisionByZero(const QZNodePtr& dividend, const char* operatorWord,
                                             const QZNodePtr& divisor, const QZTypePtr& computedIn,
                                             const QZSourceLocation& location) {
    // A global's initialiser is refused where it is folded, in words of its own.
    if (!currentFunctionLabel_ || !divisor || !computedIn || !computedIn->isInteger() || QZIsErrorStandIn(computedIn)) {
        return;
    }
    const std::optional<int64_t> value = foldedConstantOf(divisor);
    if (!value || *value != 0) return;
    // A compound assignment binds loosest; `/` and `%` bind tighter than every operator but `*`.
    const bool compound = operatorWord[1] == '=';
    auto spelledOperand = [&](const QZNodePtr& operand, bool isDivisor) -> std::optional<std::string> {
        std::optional<std::string> text = QZSpelled(operand);
        auto binary = QZNodeCast<QZBinaryExprNode>(operand);
        const bool tight = binary && (binary->op() == QZBinaryOp::Mul || binary->op() == QZBinaryOp::Div ||
                                      binary->op() == QZBinaryOp::Mod);
        if (text && binary && !compound && (isDivisor || !tight)) return "(" + *text + ")";
        return text;
    };
    const std::optional<std::string> left = spelledOperand(dividend, false), right = spelledOperand(divisor, true);
    diagnostics_.emitError(left && right ? QZFormat("'%@ %s %@' divides by zero", *left, operatorWord, *right)
                                         : QZFormat("this '%s' divides by zero", operatorWord),
                           location);
}
