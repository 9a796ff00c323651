// A value computed in a narrow integer type and only then widened into a wider place is where C
// habits go wrong: `u8 row = 10; u16 offset = row * 40;` is 144, since `row * 40` wraps in u8
// before it is stored. Such a store is warned of, with the cast that computes it in the wide
// type. The places are a variable (initialiser or assignment, compound too), a parameter, a
// returned result, the index of an array of more than 256 elements, a pointer's offset, an
// operand of a wider operator (`$0400 + y * 40 + x`), a float, and each arm of a conditional.
// Only `+`, `-`, `*` and `<<` over a value that is not a constant wrap; `/`, `%`, `>>` and the
// bit operators pass their operands' wrap on. Where the values the form allows fit the narrow
// type whatever the target can take (a mask `(a + b) & 15`, a truth's 0 or 1, `n - 1` into a
// u16, a product of an enum's small members) nothing is said. An operand cast to the narrow type
// says the width was meant.
#include <algorithm>
#include <vector>

#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/EnumType.h"
#include "frontend/IntegerComparisons.h"
#include "frontend/PointerType.h"
#include "sema/ErrorStandIn.h"
#include "sema/IntegerRanges.h"
#include "frontend/OperatorWords.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeQueries.h"
#include "frontend/SpelledExpressions.h"
#include "sema/TruthValues.h"
#include "sema/TypeCasts.h"

namespace {

using qzranges::rangeOf;
using qzranges::writtenConstantValue;

using qzranges::IntegerRange;

// The values the expression has where nothing in it wraps: a written number its own, a truth 0 or
// 1, sums, differences and products of such values, a mask or a division or shift by a written
// number; nothing where the form does not bound it. A division, remainder or right shift does not
// keep low bits as the other operators do: the first operand of one that can go past the narrow
// type (of a right shift, the value shifted, never its count) is kept in `wrappedOperand`, since
// its wrap changes the value whatever it is stored into.
std::optional<IntegerRange> unwrappedValues(const QZNodePtr& node, const QZTypePtr& narrow, QZNodePtr* wrappedOperand) {
    if (!node) return std::nullopt;
    if (std::optional<int64_t> written = writtenConstantValue(node)) return IntegerRange{*written, *written};
    const QZTypePtr& type = node->resolvedType();
    if (QZIsTruthValue(node) || (type && type->kind() == QZTypeKind::Bool)) return IntegerRange{0, 1};
    // A value of an enum is one of its members.
    if (auto enumType = QZTypeAs<QZEnumType>(type); enumType && !enumType->members().empty()) {
        const auto [low, high] = std::minmax_element(enumType->members().begin(), enumType->members().end(),
                                                     [](const auto& a, const auto& b) { return a.second < b.second; });
        return IntegerRange{low->second, high->second};
    }
    const std::optional<IntegerRange> whole = rangeOf(type);
    const IntegerRange narrowRange = *rangeOf(narrow);
    if (auto ternary = QZNodeCast<QZTernaryExprNode>(node)) {
        std::optional<IntegerRange> a = unwrappedValues(ternary->thenExpr(), narrow, wrappedOperand);
        std::optional<IntegerRange> b = unwrappedValues(ternary->elseExpr(), narrow, wrappedOperand);
        if (!a || !b) return std::nullopt;
        return IntegerRange{std::min(a->min, b->min), std::max(a->max, b->max)};
    }
    auto binary = QZNodeCast<QZBinaryExprNode>(node);
    // Anything else, and an operator computed in a type of its own, gives what its type holds.
    if (!binary || !whole || type->byteWidth() != narrow->byteWidth()) return whole;
    const std::optional<IntegerRange> left = unwrappedValues(binary->left(), narrow, wrappedOperand);
    // A shift's count is an expression of its own, which what receives the shift never receives:
    // a wrap within it is none of the receiver's, and a cast on it would not change the shift.
    QZNodePtr wrappedInCount;
    const bool shift = binary->op() >= QZBinaryOp::Shl && binary->op() <= QZBinaryOp::RotateRight;
    const std::optional<IntegerRange> right =
        unwrappedValues(binary->right(), narrow, shift ? &wrappedInCount : wrappedOperand);
    const bool rightConstant = right && right->min == right->max;
    auto exactWithin = [&](const std::optional<IntegerRange>& r) { return r && narrowRange.holds(*r); };
    switch (binary->op()) {
        case QZBinaryOp::Add:
            if (left && right) return IntegerRange{left->min + right->min, left->max + right->max};
            return std::nullopt;
        case QZBinaryOp::Sub:
            if (left && right) return IntegerRange{left->min - right->max, left->max - right->min};
            return std::nullopt;
        case QZBinaryOp::Mul: {
            if (!left || !right) return std::nullopt;
            const int64_t corners[] = {left->min * right->min, left->min * right->max, left->max * right->min,
                                       left->max * right->max};
            return IntegerRange{*std::min_element(corners, corners + 4), *std::max_element(corners, corners + 4)};
        }
        case QZBinaryOp::Shl:
            if (left && rightConstant && right->min >= 0 && right->min < 32 && left->min >= 0) {
                return IntegerRange{left->min << right->min, left->max << right->min};
            }
            return std::nullopt;
        case QZBinaryOp::Shr:
            // Only the value shifted is widened with the shift; the count stays as it is.
            if (!exactWithin(left)) {
                if (!*wrappedOperand) *wrappedOperand = binary->left();
                return narrowRange;
            }
            if (rightConstant && right->min >= 0 && right->min < 32) {
                return IntegerRange{left->min >> right->min, left->max >> right->min};
            }
            return narrowRange;
        case QZBinaryOp::Div:
        case QZBinaryOp::Mod: {
            for (const auto& [operand, range] : {std::pair{binary->left(), left}, std::pair{binary->right(), right}}) {
                if (!exactWithin(range) && !*wrappedOperand) *wrappedOperand = operand;
            }
            if (!exactWithin(left) || !exactWithin(right)) return narrowRange;
            if (binary->op() == QZBinaryOp::Div && rightConstant && right->min > 0) {
                return IntegerRange{left->min / right->min, left->max / right->min};
            }
            // A remainder is smaller than its divisor and takes the sign of its left operand:
            // `x % 3` is -2 to 2, whatever x holds.
            if (binary->op() == QZBinaryOp::Mod && rightConstant && right->min != 0) {
                const int64_t largest = (right->min < 0 ? -right->min : right->min) - 1;
                return IntegerRange{left->min >= 0 ? 0 : -largest, left->max <= 0 ? 0 : largest};
            }
            return narrowRange;
        }
        case QZBinaryOp::BitAnd:
            if (rightConstant && right->min >= 0) return IntegerRange{0, right->min};
            if (left && left->min == left->max && left->min >= 0) return IntegerRange{0, left->min};
            [[fallthrough]];
        case QZBinaryOp::BitOr:
        case QZBinaryOp::BitXor:
            return exactWithin(left) && exactWithin(right) ? std::optional(narrowRange) : std::nullopt;
        default: return narrowRange;
    }
}

// Whether the value, as its writer means it, is never below zero: a written number of 0 or more,
// a value of an unsigned type, and sums, products, quotients, remainders, bit operators, shifts
// and conditionals of such values. A difference, a negation or a complement can be.
bool neverNegativeAsMeant(const QZNodePtr& root) {
    std::vector<QZNodePtr> pending{root};
    while (!pending.empty()) {
        const QZNodePtr node = pending.back();
        pending.pop_back();
        if (!node) return false;
        if (std::optional<int64_t> written = writtenConstantValue(node)) {
            if (*written < 0) return false;
            continue;
        }
        if (auto ternary = QZNodeCast<QZTernaryExprNode>(node)) {
            pending.push_back(ternary->thenExpr());
            pending.push_back(ternary->elseExpr());
            continue;
        }
        if (auto binary = QZNodeCast<QZBinaryExprNode>(node)) {
            switch (binary->op()) {
                case QZBinaryOp::Shl:
                case QZBinaryOp::Shr: pending.push_back(binary->left()); continue;  // whatever the count
                case QZBinaryOp::Add:
                case QZBinaryOp::Mul:
                case QZBinaryOp::Div:
                case QZBinaryOp::Mod:
                case QZBinaryOp::BitAnd:
                case QZBinaryOp::BitOr:
                case QZBinaryOp::BitXor:
                    pending.push_back(binary->left());
                    pending.push_back(binary->right());
                    continue;
                default: return false;
            }
        }
        if (QZNodeCast<QZUnaryExprNode>(node)) return false;
        const QZTypePtr& type = node->resolvedType();
        if (!type || !type->isInteger() || type->isSigned()) return false;
    }
    return true;
}

bool isNarrowCast(const QZNodePtr& operand, const QZTypePtr& type) {
    auto cast = QZNodeCast<QZCastExprNode>(operand);
    return cast && cast->castType() && cast->castType()->byteWidth() == type->byteWidth();
}

// The first operation of the value, computed in `type`, that can wrap before the value is widened.
QZNodePtr wrappingOperation(const QZNodePtr& value, const QZTypePtr& type) {
    if (auto ternary = QZNodeCast<QZTernaryExprNode>(value)) {
        if (QZNodePtr found = wrappingOperation(ternary->thenExpr(), type)) return found;
        return wrappingOperation(ternary->elseExpr(), type);
    }
    auto binary = QZNodeCast<QZBinaryExprNode>(value);
    if (!binary || binary->writtenConstant() || !binary->resolvedType() ||
        binary->resolvedType()->byteWidth() != type->byteWidth() || !rangeOf(binary->resolvedType())) {
        return nullptr;
    }
    switch (binary->op()) {
        case QZBinaryOp::Add:
        case QZBinaryOp::Sub:
        case QZBinaryOp::Mul:
        case QZBinaryOp::Shl:
            if (isNarrowCast(binary->left(), type) || isNarrowCast(binary->right(), type)) return nullptr;
            return value;
        case QZBinaryOp::Shr: return wrappingOperation(binary->left(), type);
        case QZBinaryOp::BitAnd: {
            // A mask the narrow type holds keeps the same bits of a narrow or a wide computation.
            const std::optional<qzranges::IntegerRange> range = rangeOf(type);
            for (const QZNodePtr& side : {binary->left(), binary->right()}) {
                std::optional<int64_t> mask = writtenConstantValue(side);
                if (mask && *mask >= 0 && range->holds(*mask)) return nullptr;
            }
            [[fallthrough]];
        }
        case QZBinaryOp::Div:
        case QZBinaryOp::Mod:
        case QZBinaryOp::BitOr:
        case QZBinaryOp::BitXor:
            if (QZNodePtr found = wrappingOperation(binary->left(), type)) return found;
            return wrappingOperation(binary->right(), type);
        default: return nullptr;
    }
}

// Whether the narrow type alone fixes `value op constant`, where the values the expression means
// would not fix it the same way: `a + b > 255` is always false in u8, and not for 200 + 100.
bool fixedByWrapAlone(const QZNodePtr& value, QZBinaryOp op, const IntegerRange& narrow, int64_t constant) {
    const std::optional<bool> narrowResult = qzranges::fixedResult(op, narrow, constant);
    if (!narrowResult) return false;
    QZNodePtr wrappedOperand;
    const std::optional<IntegerRange> meant = unwrappedValues(value, value->resolvedType(), &wrappedOperand);
    return !meant || qzranges::fixedResult(op, *meant, constant) != narrowResult;
}

}  // namespace

void QZSemanticAnalyzer::warnNarrowComputation(const QZNodePtr& value, const QZTypePtr& target) {
    if (!value || !target) return;
    // Each arm is a value of its own; one narrower than the conditional was said as its arm.
    if (auto ternary = QZNodeCast<QZTernaryExprNode>(value)) {
        const QZTypePtr& type = ternary->resolvedType();
        for (const QZNodePtr& arm : {ternary->thenExpr(), ternary->elseExpr()}) {
            if (arm && type && arm->resolvedType() && arm->resolvedType()->byteWidth() >= type->byteWidth()) {
                warnNarrowComputation(arm, target);
            }
        }
        return;
    }
    // A float holds every integer a narrow computation could have meant, as an i32 does.
    const QZTypePtr wideTarget = type_queries::isFloating(target) ? QZType::i32Type() : target;
    if (!rangeOf(wideTarget)) return;
    const QZTypePtr& type = value->resolvedType();
    if (!rangeOf(type) || QZIsErrorStandIn(type) || type->byteWidth() >= wideTarget->byteWidth()) return;
    // A value the program names by constants alone is said by the constant-range warning; an enum
    // member in it computes in its integer type as a variable of that type does, and is said so.
    if (foldedConstantOf(value) && !type_queries::holdsEnumValue(value)) return;
    // Said where the narrow computation gives another value than a wide one would, for a value
    // the target holds: an operand of a division or a value right-shifted that wrapped, or a
    // result past the narrow type. A difference of unsigned values that goes below zero is wrong
    // in any unsigned width, so a u16 target gains nothing from computing `n - 1` wide.
    QZNodePtr wrappedOperand;
    const std::optional<IntegerRange> values = unwrappedValues(value, type, &wrappedOperand);
    QZNodePtr operation = wrappedOperand ? wrappingOperation(wrappedOperand, type) : nullptr;
    if (!operation) {
        const IntegerRange narrow = *rangeOf(type), wide = *rangeOf(wideTarget);
        const bool exact = values && (std::max(values->min, wide.min) > std::min(values->max, wide.max) ||
                                      narrow.holds(IntegerRange{std::max(values->min, wide.min),
                                                                std::min(values->max, wide.max)}));
        if (!exact) operation = wrappingOperation(value, type);
    }
    if (!operation) return;
    const std::string narrow = operation->resolvedType()->displayName();
    std::optional<std::string> text = QZSpelled(operation);
    std::optional<std::string> fix = QZSpelled(operation, "(" + target->displayName() + ")");
    if (!text || !fix) {
        // A cast on a shift's count would not widen the shift.
        auto shift = QZNodeCast<QZBinaryExprNode>(operation);
        const bool shifted = shift && shift->op() == QZBinaryOp::Shl;
        diagnostics_.emitWarning(QZFormat("this value is computed in %@ and can wrap before it is widened to %@: "
                                          "cast %@ to %@",
                                          narrow, target->displayName(), shifted ? "the value shifted" : "an operand",
                                          target->displayName()),
                                 operation->location());
        return;
    }
    diagnostics_.emitWarning(QZFormat("'%@' is computed in %@ and can wrap before it is widened to %@: write '%@'",
                                      *text, narrow, target->displayName(), *fix),
                             operation->location());
}

// The operands of an operator computed in a wider type than they are; the offset of a pointer.
void QZSemanticAnalyzer::warnNarrowOperands(const QZBinaryExprNode& node) {
    const QZTypePtr& type = node.resolvedType();
    if (!type || QZIsErrorStandIn(type) || node.writtenConstant()) return;
    if (type->kind() == QZTypeKind::Pointer) {
        const QZTypePtr& left = node.left() ? node.left()->resolvedType() : nullptr;
        const bool leftIsBase = left && (left->kind() == QZTypeKind::Pointer || left->kind() == QZTypeKind::Array);
        warnNarrowOffset(leftIsBase ? node.left() : node.right(), leftIsBase ? node.right() : node.left());
        return;
    }
    if (QZIsComparison(node.op())) {
        warnNarrowCompared(node.left(), node.right(), node.op());
        warnNarrowCompared(node.right(), node.left(), qzranges::mirrored(node.op()));
        return;
    }
    if (node.op() > QZBinaryOp::BitXor || (!rangeOf(type) && !type_queries::isFloating(type))) return;
    warnNarrowBeside(node.left(), node.right(), type);
    warnNarrowBeside(node.right(), node.left(), type);
}

// A narrow value compared with a wider one, or with a constant its type cannot reach (`a * b >
// 1000` of two u8), or with one whose comparison only the wrap decides (`a + b > 255` of two u8
// is never true, while the sum it means passes 255): the comparison is made on what is left
// after the wrap. `op` reads `value op other`.
void QZSemanticAnalyzer::warnNarrowCompared(const QZNodePtr& value, const QZNodePtr& other, QZBinaryOp op) {
    if (!value || !other) return;
    const QZTypePtr& type = value->resolvedType();
    const QZTypePtr& otherType = other->resolvedType();
    const std::optional<IntegerRange> narrow = rangeOf(type);
    if (!narrow || !otherType || QZIsErrorStandIn(type)) return;
    if (const std::optional<int64_t> constant = foldedConstantOf(other)) {
        if (narrow->holds(*constant) && !fixedByWrapAlone(value, op, *narrow, *constant)) return;
        // An unsigned value ordered against a negative number is decided by the sign alone, which
        // no wrap changes where the value its writer means is never negative either: `a + b > -1`,
        // `(1 << n) >= -32767`.
        if (QZIsOrdering(op) && *constant < 0 && !type->isSigned() && neverNegativeAsMeant(value)) return;
        // Equality with a negative written number tests its bits in the narrow type (`(lo | hi) ==
        // -1` of two u8 is $FF): nothing is widened, and a wide computation would test another value.
        const QZTypePtr cut = QZComparisonCutType(op, type, writtenConstantValue(value), otherType,
                                                  writtenConstantValue(other));
        if (cut && cut->byteWidth() <= type->byteWidth()) return;
        // The narrowest type that holds both the narrow values and the constant.
        for (const QZTypePtr& wide : {QZType::u16Type(), QZType::i16Type(), QZType::u32Type(), QZType::i32Type()}) {
            const IntegerRange holds = *rangeOf(wide);
            if (wide->byteWidth() > type->byteWidth() && holds.holds(*narrow) && holds.holds(*constant)) {
                warnNarrowComputation(value, wide);
                return;
            }
        }
        return;
    }
    if (rangeOf(otherType) && otherType->byteWidth() > type->byteWidth()) warnNarrowComputation(value, otherType);
}

// A value widened because the value beside it (the other operand, the other arm) is as wide as
// the result. Where only the signs of both made the result wider (`u16 + i16` in an i32), the
// narrow wrap keeps the bits the result is mostly cut back to, and nothing is said.
void QZSemanticAnalyzer::warnNarrowBeside(const QZNodePtr& value, const QZNodePtr& beside, const QZTypePtr& type) {
    const QZTypePtr& other = beside ? beside->resolvedType() : nullptr;
    if (!value || !other) return;
    const bool besideAsWide = type_queries::isFloating(type) ? type_queries::isFloating(other) : other->byteWidth() >= type->byteWidth();
    if (besideAsWide) warnNarrowComputation(value, type);
}

// An offset moves a pointer through 16 bits; into an array of at most 256 elements a narrow one
// reaches every element, as an index does.
void QZSemanticAnalyzer::warnNarrowOffset(const QZNodePtr& base, const QZNodePtr& offset) {
    if (!base || !offset) return;
    auto array = QZTypeAs<QZArrayType>(base->resolvedType());
    if (array && array->elementCount() <= 256) return;
    warnNarrowComputation(offset, QZType::u16Type());
}

void QZSemanticAnalyzer::warnNarrowIndex(const QZSubscriptExprNode& node) {
    auto array = QZTypeAs<QZArrayType>(node.base() ? node.base()->resolvedType() : nullptr);
    if (!array || array->elementCount() <= 256) return;
    warnNarrowComputation(node.index(), QZType::u16Type());
}
