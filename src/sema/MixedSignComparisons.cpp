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
#include "frontend/IntegerOperationTypes.h"
#include "sema/ErrorStandIn.h"
#include "sema/IntegerRanges.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeQueries.h"
#include "sema/TruthValues.h"

namespace {

using qzranges::IntegerRange;
using qzranges::rangeOf;

}  // namespace

void QZSemanticAnalyzer::warnComputedInI32(const QZTypePtr& left, const QZTypePtr& right,
                                           const QZSourceLocation& location) {
    const QZTypePtr& unsignedSide = left->isSigned() ? right : left;
    diagnostics_.emitWarning(QZFormat("'%@' and '%@' are computed in 'i32': a '%@' above 2147483647 reads as "
                                      "negative; cast one side to the type meant",
                                      left->displayName(), right->displayName(), unsignedSide->displayName()),
                             location);
}

void QZSemanticAnalyzer::chooseComparisonType(QZBinaryExprNode& node) {
    if (!QZIsComparison(node.op()) || QZIsErrorStandIn(node.resolvedType()) || node.writtenConstant()) return;
    const QZTypePtr left = node.left() ? node.left()->resolvedType() : nullptr;
    const QZTypePtr right = node.right() ? node.right()->resolvedType() : nullptr;
    const std::optional<int64_t> leftWritten = qzranges::writtenConstantValue(node.left());
    const std::optional<int64_t> rightWritten = qzranges::writtenConstantValue(node.right());
    // A truth against a number is compared as that number; a signed and an unsigned value in
    // the narrowest signed type holding both, where their widened type does not.
    if (QZTypePtr compared = QZComparisonTypeApartFromWidened(node.op(), left, leftWritten, right, rightWritten)) {
        node.setComparedAs(compared);
        return;
    }
    const std::optional<IntegerRange> leftRange = rangeOf(left), rightRange = rangeOf(right);
    if (!leftRange || !rightRange || left->isSigned() == right->isSigned()) return;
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
    // Compared by the values: fixed where a written number lies beyond the other operand's type.
    const QZTypePtr widened = QZType::widenType(left, right);
    if (leftWritten.has_value() != rightWritten.has_value()) {
        const int64_t constant = leftWritten ? *leftWritten : *rightWritten;
        const IntegerRange& variable = leftWritten ? *rightRange : *leftRange;
        if (constant >= 0 && rangeOf(widened)->holds(constant)) return;
        const QZBinaryOp op = leftWritten ? qzranges::mirrored(node.op()) : node.op();
        if (std::optional<bool> result = qzranges::fixedResult(op, variable, constant)) node.setFixedComparison(*result);
        return;
    }
}
