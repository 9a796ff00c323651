// A comparison of a signed with an unsigned integer means what the two values are, as a C or
// Java programmer reads it: -5 is below a u8 250, and an i8 is below 200 whatever it holds. The
// widened type of the operands (an i8 with a u8 is an i8) would cut the unsigned one, so such a
// comparison is made in the narrowest signed type holding both (i16 for 8 bits, i32 for 16);
// a 32-bit pair has no wider type on either backend, is made in i32 and is warned of.
//
// A written constant keeps its own meaning: a number beyond the other operand's type gives the
// result its value gives (said by the fixed-result warning), while a negative or complemented one
// against an unsigned operand is the bit pattern its writer meant (`c == ~$0F` for a u8 c whose
// bits are $F0, `b == -1` for a u8 b of $FF).
#include "common/Format.h"
#include "sema/ErrorStandIn.h"
#include "sema/IntegerRanges.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TruthValues.h"

namespace {

using qzranges::IntegerRange;
using qzranges::rangeOf;

bool holdsBoth(const QZTypePtr& type, const IntegerRange& a, const IntegerRange& b) {
    const std::optional<IntegerRange> range = rangeOf(type);
    return range && range->holds(a) && range->holds(b);
}

}  // namespace

void QZSemanticAnalyzer::chooseComparisonType(QZBinaryExprNode& node) {
    if (!QZIsComparison(node.op()) || QZIsErrorStandIn(node.resolvedType()) || node.writtenConstant()) return;
    const QZTypePtr left = node.left() ? node.left()->resolvedType() : nullptr;
    const QZTypePtr right = node.right() ? node.right()->resolvedType() : nullptr;
    const std::optional<IntegerRange> leftRange = rangeOf(left), rightRange = rangeOf(right);
    if (!leftRange || !rightRange || left->isSigned() == right->isSigned()) return;
    const QZTypePtr widened = QZType::widenType(left, right);
    const std::optional<int64_t> leftWritten = qzranges::writtenConstantValue(node.left());
    const std::optional<int64_t> rightWritten = qzranges::writtenConstantValue(node.right());
    if (leftWritten.has_value() != rightWritten.has_value()) {
        // A written number is typed by its value: a non-negative one is unsigned, so the other
        // operand is signed and the widened type holds it.
        const int64_t constant = leftWritten ? *leftWritten : *rightWritten;
        const IntegerRange& variable = leftWritten ? *rightRange : *leftRange;
        if (constant < 0 || rangeOf(widened)->holds(constant)) return;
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
    const QZTypePtr& unsignedSide = left->isSigned() ? right : left;
    diagnostics_.emitWarning(QZFormat("'%@' and '%@' are compared as '%@': a '%@' above %ld reads as negative; "
                                      "cast one side to the type meant",
                                      left->displayName(), right->displayName(), widened->displayName(),
                                      unsignedSide->displayName(), rangeOf(widened)->max),
                             node.location());
}
