// A complement, or a written number shifted by a variable, stored into or combined with a wider
// integer computes in that wider type. `flags & ~bit` with a u16 flags and a u8 bit clears one
// bit, as `flags & ~4` does: the complement of the widened bit, not the widened complement,
// which would clear the high byte too. `u16 m = 1 << k` is 1024 for a k of 10, as `1 << 10` is.
// What receives the value is an assignment, an initialiser, an argument, a return or the other
// operand of an operator; the rule passes through `&`, `|`, `^` and the arms of a conditional,
// which give the same bits computed wide or narrow and then widened. It passes through `+`, `-`
// and `*` to such a shift too, whose bits the narrow type would lose: `u16 m = (1 << n) - 1` is
// the n-bit mask, as `(1 << 9) - 1` is. A complement in a sum keeps its own type there
// (`~x + 0` is the complement in x's type).
#include "sema/IntegerRanges.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeQueries.h"
#include "sema/TypeCasts.h"

namespace {

using qzranges::rangeOf;
using qzranges::writtenConstantValue;

bool isSumOrProduct(QZBinaryOp op) {
    return op == QZBinaryOp::Add || op == QZBinaryOp::Sub || op == QZBinaryOp::Mul;
}

// Whether the value is a written number shifted by a variable, or a sum, difference or product
// holding one.
bool holdsVariableShift(const QZNodePtr& value) {
    auto binary = QZNodeCast<QZBinaryExprNode>(value);
    if (!binary || binary->writtenConstant()) return false;
    if (binary->op() == QZBinaryOp::Shl) {
        return writtenConstantValue(binary->left()) && !writtenConstantValue(binary->right());
    }
    return isSumOrProduct(binary->op()) && (holdsVariableShift(binary->left()) || holdsVariableShift(binary->right()));
}

// Whether the value holds a complement or a written number shifted by a variable that a wider
// receiver changes.
bool widensWithReceiver(const QZNodePtr& value) {
    if (auto unary = QZNodeCast<QZUnaryExprNode>(value)) {
        return unary->op() == QZUnaryOp::Complement && !unary->writtenConstant();
    }
    if (auto binary = QZNodeCast<QZBinaryExprNode>(value)) {
        if (binary->writtenConstant()) return false;
        if (holdsVariableShift(value)) return true;
        return type_queries::isBitwise(binary->op()) && (widensWithReceiver(binary->left()) || widensWithReceiver(binary->right()));
    }
    if (auto ternary = QZNodeCast<QZTernaryExprNode>(value)) {
        return widensWithReceiver(ternary->thenExpr()) || widensWithReceiver(ternary->elseExpr());
    }
    return false;
}

}  // namespace

void QZSemanticAnalyzer::receiveInto(const QZNodePtr& value, const QZTypePtr& target) {
    if (!value || !rangeOf(target)) return;
    const QZTypePtr& type = value->resolvedType();
    if (!rangeOf(type) || type->byteWidth() >= target->byteWidth() || !widensWithReceiver(value)) return;
    value->setResolvedType(target);
    if (auto binary = QZNodeCast<QZBinaryExprNode>(value); binary && type_queries::isBitwise(binary->op())) {
        receiveInto(binary->left(), target);
        receiveInto(binary->right(), target);
    } else if (binary && isSumOrProduct(binary->op())) {
        for (const QZNodePtr& operand : {binary->left(), binary->right()}) {
            if (holdsVariableShift(operand)) receiveInto(operand, target);
        }
    } else if (auto ternary = QZNodeCast<QZTernaryExprNode>(value)) {
        receiveInto(ternary->thenExpr(), target);
        receiveInto(ternary->elseExpr(), target);
    }
}

void QZSemanticAnalyzer::receiveArguments(const std::vector<QZTypePtr>& paramTypes, const QZNodeList& arguments) {
    for (size_t i = 0; i < paramTypes.size() && i < arguments.size(); ++i) {
        receiveInto(arguments[i], paramTypes[i]);
        warnNarrowComputation(arguments[i], paramTypes[i]);
    }
}
