// Expressions whose value is 0 or 1, all bools: comparisons, "&&", "||" and "!".
#pragma once

#include "frontend/ExprNodes.h"
#include "sema/TypeCasts.h"

// Tests a range, so the order of QZBinaryOp matters: whatever stands between Eq and Ge there
// counts as a comparison.
inline bool QZIsComparison(QZBinaryOp op) { return op >= QZBinaryOp::Eq && op <= QZBinaryOp::Ge; }

inline bool QZIsOrdering(QZBinaryOp op) {
    return op == QZBinaryOp::Lt || op == QZBinaryOp::Gt || op == QZBinaryOp::Le || op == QZBinaryOp::Ge;
}

// Judges the outermost operator alone, not the type: `a < b` and `!p` pass, while `(a < b) + 1` is
// an addition and does not.
inline bool QZIsTruthValue(const QZNodePtr& value) {
    if (auto binary = QZNodeCast<QZBinaryExprNode>(value)) {
        return QZIsComparison(binary->op()) || binary->op() == QZBinaryOp::LogicalAnd ||
               binary->op() == QZBinaryOp::LogicalOr;
    }
    auto unary = QZNodeCast<QZUnaryExprNode>(value);
    return unary && unary->op() == QZUnaryOp::LogicalNot;
}
