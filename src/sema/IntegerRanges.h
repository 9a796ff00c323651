// The values a plain integer type holds, and what a comparison of a variable with a constant
// gives over all of them: shared by the warnings on constants beyond a type and by the choice of
// the type a comparison is made in.
#pragma once

#include <cstdint>
#include <optional>

#include "frontend/EnumType.h"
#include "frontend/ExprNodes.h"
#include "frontend/Type.h"

namespace qzranges {

struct IntegerRange {
    int64_t min;
    int64_t max;
    bool holds(int64_t v) const { return v >= min && v <= max; }
    bool holds(const IntegerRange& other) const { return other.min >= min && other.max <= max; }
};

// The values of an integer type: an enum's are its integer type's, since a member or a variable
// of it is a value of that type in every rule of numbers; nothing for bools and everything else.
inline std::optional<IntegerRange> rangeOf(const QZTypePtr& type) {
    if (!type) return std::nullopt;
    if (auto enumType = std::dynamic_pointer_cast<QZEnumType>(type)) return rangeOf(enumType->underlyingType());
    switch (type->kind()) {
        case QZTypeKind::U8: return IntegerRange{0, 255};
        case QZTypeKind::I8: return IntegerRange{-128, 127};
        case QZTypeKind::U16: return IntegerRange{0, 65535};
        case QZTypeKind::I16: return IntegerRange{-32768, 32767};
        case QZTypeKind::U32: return IntegerRange{0, 4294967295LL};
        case QZTypeKind::I32: return IntegerRange{-2147483648LL, 2147483647LL};
        default: return std::nullopt;
    }
}

// The comparison `v op c` (the variable written first) over every value of v: true or false when
// all of them give one result.
inline std::optional<bool> fixedResult(QZBinaryOp op, const IntegerRange& v, int64_t c) {
    switch (op) {
        case QZBinaryOp::Lt: return c > v.max ? std::optional(true) : c <= v.min ? std::optional(false) : std::nullopt;
        case QZBinaryOp::Le: return c >= v.max ? std::optional(true) : c < v.min ? std::optional(false) : std::nullopt;
        case QZBinaryOp::Gt: return c < v.min ? std::optional(true) : c >= v.max ? std::optional(false) : std::nullopt;
        case QZBinaryOp::Ge: return c <= v.min ? std::optional(true) : c > v.max ? std::optional(false) : std::nullopt;
        case QZBinaryOp::Eq: return v.holds(c) ? std::nullopt : std::optional(false);
        case QZBinaryOp::Ne: return v.holds(c) ? std::nullopt : std::optional(true);
        default: return std::nullopt;
    }
}

// `c op v` read as `v op' c`.
inline QZBinaryOp mirrored(QZBinaryOp op) {
    switch (op) {
        case QZBinaryOp::Lt: return QZBinaryOp::Gt;
        case QZBinaryOp::Gt: return QZBinaryOp::Lt;
        case QZBinaryOp::Le: return QZBinaryOp::Ge;
        case QZBinaryOp::Ge: return QZBinaryOp::Le;
        default: return op;
    }
}

// The value of a written number or character, or of a negation, complement or operator the
// analysis already computed over them; nothing for anything else. A character is the number of
// its code, so `'A' + 200` is the 265 that `65 + 200` is.
inline std::optional<int64_t> writtenConstantValue(const QZNodePtr& node) {
    if (auto literal = QZNodeCast<QZLiteralIntNode>(node)) return literal->intValue();
    if (auto character = QZNodeCast<QZLiteralCharNode>(node)) return character->charValue() & 0xFF;
    if (auto binary = QZNodeCast<QZBinaryExprNode>(node)) return binary->writtenConstant();
    if (auto unary = QZNodeCast<QZUnaryExprNode>(node)) return unary->writtenConstant();
    return std::nullopt;
}

}  // namespace qzranges
