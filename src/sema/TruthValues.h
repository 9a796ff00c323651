// Expressions whose value is 0 or 1: comparisons, "&&", "||" and "!". A comparison and "!" are
// bools; "&&" and "||" take their operands' widened type, but what they give is a truth too.
#pragma once

#include "frontend/ExprNodes.h"
#include "sema/TypeCasts.h"

inline bool QZIsComparison(QZBinaryOp op) { return op >= QZBinaryOp::Eq && op <= QZBinaryOp::Ge; }

inline bool QZIsTruthValue(const QZNodePtr& value) {
    if (auto binary = QZNodeCast<QZBinaryExprNode>(value)) {
        return QZIsComparison(binary->op()) || binary->op() == QZBinaryOp::LogicalAnd ||
               binary->op() == QZBinaryOp::LogicalOr;
    }
    auto unary = QZNodeCast<QZUnaryExprNode>(value);
    return unary && unary->op() == QZUnaryOp::LogicalNot;
}
