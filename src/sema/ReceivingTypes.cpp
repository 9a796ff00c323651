// A complement, or a written number shifted by a variable, stored into or combined with a wider
// integer computes in that wider type. `flags & ~bit` with a u16 flags and a u8 bit clears one
// bit, as `flags & ~4` does: the complement of the widened bit, not the widened complement,
// which would clear the high byte too. `u16 m = 1 << k` is 1024 for a k of 10, as `1 << 10` is.
// What receives the value is an assignment, an initialiser, an argument, a return or the other
// operand of an operator; the rule passes through `&`, `|`, `^` and the arms of a conditional,
// which give the same bits computed wide or narrow and then widened.
#include "sema/IntegerRanges.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

namespace {

using qzranges::rangeOf;
using qzranges::writtenConstantValue;

bool isBitwise(QZBinaryOp op) {
    return op == QZBinaryOp::BitAnd || op == QZBinaryOp::BitOr || op == QZBinaryOp::BitXor;
}

// Whether the value holds a complement or a written number shifted by a variable that a wider
// receiver changes.
bool widensWithReceiver(const QZNodePtr& value) {
    if (auto unary = QZNodeCast<QZUnaryExprNode>(value)) {
        return unary->op() == QZUnaryOp::Complement && !unary->writtenConstant();
    }
    if (auto binary = QZNodeCast<QZBinaryExprNode>(value)) {
        if (binary->writtenConstant()) return false;
        if (binary->op() == QZBinaryOp::Shl) {
            return writtenConstantValue(binary->left()) && !writtenConstantValue(binary->right());
        }
        return isBitwise(binary->op()) && (widensWithReceiver(binary->left()) || widensWithReceiver(binary->right()));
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
    if (auto binary = QZNodeCast<QZBinaryExprNode>(value); binary && isBitwise(binary->op())) {
        receiveInto(binary->left(), target);
        receiveInto(binary->right(), target);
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
