// An integer division or remainder whose divisor is a constant 0 has no value to give: the
// backends would each make up one, so such a program is refused at its line, in a function as a
// global's initialiser is. A float division by 0 is infinity, and stays.
#include "common/Format.h"
#include "sema/ErrorStandIn.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/SpelledExpressions.h"

void QZSemanticAnalyzer::checkDivisionByZero(const QZNodePtr& dividend, const char* operatorWord,
                                             const QZNodePtr& divisor, const QZTypePtr& computedIn,
                                             const QZSourceLocation& location) {
    // A global's initialiser is refused where it is folded, in words of its own.
    if (!currentFunctionLabel_ || !divisor || !computedIn || !computedIn->isInteger() || QZIsErrorStandIn(computedIn)) {
        return;
    }
    const std::optional<int64_t> value = foldedConstantOf(divisor);
    if (!value || *value != 0) return;
    const std::optional<std::string> left = QZSpelled(dividend), right = QZSpelled(divisor);
    diagnostics_.emitError(left && right ? QZFormat("'%@ %s %@' divides by zero", *left, operatorWord, *right)
                                         : QZFormat("this '%s' divides by zero", operatorWord),
                           location);
}
