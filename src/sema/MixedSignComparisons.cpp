// An operator over a signed and an unsigned integer computes what the two values are, as a C or
// Java programmer reads it: `u8 200 + i8 -1` is 199, and `u16 50000 / i8 2` is 25000. The widened
// type of the operands (an i8 with a u8 is an i8) would cut the unsigned one, so such an
// operator computes in the narrowest signed type that holds both (i16 for 8 bits, i32 for 16); a
// 32-bit pair has no wider type, computes in i32 and is warned of. A written number holds only
// its own value (`i8 y + 1` stays an i8), and a negative one in `&`, `|` or `^` with an unsigned
// operand is the mask its writer meant, in the unsigned operand's type (`flags & ~4`).
//
// A comparison of a signed with an unsigned integer means what the two values are too: -5 is below a u8 250, and an i8 is below 200 whatever it holds. The
// widened type of the operands (an i8 with a u8 is an i8) would cut the unsigned one, so such a
// comparison is made in the narrowest signed type holding both (i16 for 8 bits, i32 for 16);
// a 32-bit pair has no wider type on either backend, is made in i32 and is warned of.
//
// A written constant keeps its own meaning: a number beyond the other operand's type gives the
// result its value gives (said by the fixed-result warning), and so does a negative one ordered
// against an unsigned operand (`x > -1` holds for every u8 x); equality with a negative or
// complemented one is the bit pattern its writer meant (`c == ~$0F` for a u8 c whose bits are $F0,
// `b == -1` for a u8 b of $FF).
#include "common/Format.h"
#include "frontend/IntegerComparisons.h"
#include "sema/ErrorStandIn.h"
#include "sema/IntegerRanges.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeQueries.h"
#include "sema/TruthValues.h"

namespace {

using qzranges::IntegerRange;
using qzranges::rangeOf;

bool holdsBoth(const QZTypePtr& type, const IntegerRange& a, const IntegerRange& b) {
    const std::optional<IntegerRange> range = rangeOf(type);
    return range && range->holds(a) && range->holds(b);
}

// The values an operand can have: a written number only its own.
std::optional<IntegerRange> operandRange(const QZNodePtr& operand) {
    if (std::optional<int64_t> written = qzranges::writtenConstantValue(operand)) return IntegerRange{*written, *written};
    return rangeOf(operand ? operand->resolvedType() : nullptr);
}

}  // namespace

QZTypePtr QZSemanticAnalyzer::mixedSignOperationType(QZBinaryOp op, const QZNodePtr& leftNode,
                                                     const QZNodePtr& rightNode, const QZSourceLocation& location) {
    const QZTypePtr left = leftNode ? leftNode->resolvedType() : nullptr;
    const QZTypePtr right = rightNode ? rightNode->resolvedType() : nullptr;
    const std::optional<IntegerRange> leftRange = operandRange(leftNode), rightRange = operandRange(rightNode);
    if (!leftRange || !rightRange || !rangeOf(left) || !rangeOf(right) || left->isSigned() == right->isSigned()) {
        return nullptr;
    }
    const std::optional<int64_t> leftWritten = qzranges::writtenConstantValue(leftNode);
    const std::optional<int64_t> rightWritten = qzranges::writtenConstantValue(rightNode);
    if (type_queries::isBitwise(op) && ((leftWritten && *leftWritten < 0) || (rightWritten && *rightWritten < 0))) {
        const QZTypePtr& unsignedSide = left->isSigned() ? right : left;
        const QZTypePtr& signedSide = left->isSigned() ? left : right;
        if (unsignedSide->byteWidth() >= signedSide->byteWidth()) return unsignedSide;
    }
    const QZTypePtr widened = QZType::widenType(left, right);
    for (const QZTypePtr& candidate : {widened, QZType::i16Type(), QZType::i32Type()}) {
        if (candidate->byteWidth() >= widened->byteWidth() && holdsBoth(candidate, *leftRange, *rightRange)) {
            return candidate;
        }
    }
    if (!leftWritten && !rightWritten) {
        const QZTypePtr& unsignedSide = left->isSigned() ? right : left;
        diagnostics_.emitWarning(QZFormat("'%@' and '%@' are computed in 'i32': a '%@' above 2147483647 reads as "
                                          "negative; cast one side to the type meant",
                                          left->displayName(), right->displayName(), unsignedSide->displayName()),
                                 location);
    }
    return QZType::i32Type();
}

void QZSemanticAnalyzer::chooseComparisonType(QZBinaryExprNode& node) {
    if (!QZIsComparison(node.op()) || QZIsErrorStandIn(node.resolvedType()) || node.writtenConstant()) return;
    const QZTypePtr left = node.left() ? node.left()->resolvedType() : nullptr;
    const QZTypePtr right = node.right() ? node.right()->resolvedType() : nullptr;
    const std::optional<IntegerRange> leftRange = rangeOf(left), rightRange = rangeOf(right);
    // A truth against a number is its 0 or 1, which every integer type holds.
    const bool leftBool = left && left->kind() == QZTypeKind::Bool, rightBool = right && right->kind() == QZTypeKind::Bool;
    if ((leftBool && rightRange) || (rightBool && leftRange)) {
        node.setComparedAs(leftBool ? right : left);
        return;
    }
    if (!leftRange || !rightRange || left->isSigned() == right->isSigned()) return;
    const std::optional<int64_t> leftWritten = qzranges::writtenConstantValue(node.left());
    const std::optional<int64_t> rightWritten = qzranges::writtenConstantValue(node.right());
    // Compared by the bits in the widened type: a negative number's pattern, or a u32 beside a
    // signed value, which no type holds both of.
    if (QZTypePtr cut = QZComparisonCutType(node.op(), left, leftWritten, right, rightWritten)) {
        if (leftWritten || rightWritten) return;
        const QZTypePtr& unsignedSide = left->isSigned() ? right : left;
        diagnostics_.emitWarning(QZFormat("'%@' and '%@' are compared as '%@': a '%@' above %ld reads as negative; "
                                          "cast one side to the type meant",
                                          left->displayName(), right->displayName(), cut->displayName(),
                                          unsignedSide->displayName(), rangeOf(cut)->max),
                                 node.location());
        return;
    }
    // Compared by the values: in the widened type where it holds both, else fixed where a written
    // number lies beyond the other operand's type, else in the narrowest signed type holding both.
    const QZTypePtr widened = QZType::widenType(left, right);
    if (leftWritten.has_value() != rightWritten.has_value()) {
        const int64_t constant = leftWritten ? *leftWritten : *rightWritten;
        const IntegerRange& variable = leftWritten ? *rightRange : *leftRange;
        if (constant >= 0 && rangeOf(widened)->holds(constant)) return;
        const QZBinaryOp op = leftWritten ? qzranges::mirrored(node.op()) : node.op();
        if (std::optional<bool> result = qzranges::fixedResult(op, variable, constant)) node.setFixedComparison(*result);
        return;
    }
    if (holdsBoth(widened, *leftRange, *rightRange)) return;
    for (const QZTypePtr& wider : {QZType::i16Type(), QZType::i32Type()}) {
        if (holdsBoth(wider, *leftRange, *rightRange)) {
            node.setComparedAs(wider);
            return;
        }
    }
}
