// A compound assignment to a number means its long form: `x op= e` is `x = x op e`, the operator
// typed as it is when written out (a signed and an unsigned operand in a type that holds both, a
// float operand in float arithmetic) and its value converted into x as an assignment converts
// it. So `u16 a = 1000; a /= -2;` is 65036 as `a = a / -2` is, and `i16 v = 7; v *= 0.5;` is 3.
// The place is evaluated once (the lowering computes its address or base once for both of its
// uses). The checks are the long form's too: what `x = x op e` is warned of, `x op= e` is.
#include <string>
#include <utility>

#include "sema/ErrorStandIn.h"
#include "sema/IntegerRanges.h"
#include "frontend/OperatorWords.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeQueries.h"

namespace {

// A place that computes as a number: a plain integer or a float. A pointer moves by elements, an
// enum holds its members, and a bool or a record does no arithmetic; those keep rules of their own.
bool computesAsNumber(const QZTypePtr& type) {
    if (type && type->kind() == QZTypeKind::Enum) return false;
    return qzranges::rangeOf(type) || type_queries::isFloating(type);
}

}  // namespace

bool QZSemanticAnalyzer::typeCompoundAsLongForm(QZAssignExprNode& node, const QZTypePtr& target) {
    const QZTypePtr source = type_queries::resolvedTypeOf(node.rhs());
    if (!computesAsNumber(target) || !source || !source->isNumeric() || QZIsErrorStandIn(source)) return false;
    const QZBinaryOp op = QZBinaryOpForCompoundAssign(node.assignOp());
    auto operation = QZMakeNode<QZBinaryExprNode>(op, node.lhs(), node.rhs(), node.location());
    const std::string written = std::string(QZBinaryOpWord(op)) + "=";
    typeOperation(*operation, written.c_str());
    node.setStoredOperation(operation);
    QZNodePtr outerPlace = std::exchange(placeStoredInto_, node.lhs());
    checkValueFits(target, operation, "assignment", node.location());
    placeStoredInto_ = std::move(outerPlace);
    return true;
}
