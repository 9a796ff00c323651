#include "frontend/IntegerOperationTypes.h"

#include <algorithm>

#include "frontend/EnumType.h"
#include "frontend/IntegerComparisons.h"

namespace {

bool isTruth(const QZTypePtr& type) { return type->kind() == QZTypeKind::Bool; }

const QZEnumType* asEnum(const QZTypePtr& type) {
    return type && type->kind() == QZTypeKind::Enum ? dynamic_cast<const QZEnumType*>(type.get()) : nullptr;
}

// An enum's values are those of its integer.
QZTypePtr heldAs(const QZTypePtr& type) {
    const QZEnumType* enumType = asEnum(type);
    return enumType && enumType->underlyingType() ? enumType->underlyingType() : type;
}

struct Span {
    int64_t min;
    int64_t max;
};

std::optional<Span> spanOf(const QZTypePtr& type) {
    if (!type || !type->isInteger() || isTruth(type)) return std::nullopt;
    const uint64_t width = type->byteWidth();
    if (width == 0 || width > 4) return std::nullopt;
    const int bits = static_cast<int>(8 * width);
    if (type->isSigned()) return Span{-(int64_t{1} << (bits - 1)), (int64_t{1} << (bits - 1)) - 1};
    return Span{0, (int64_t{1} << bits) - 1};
}

// The values an operand can have: a written number only its own.
std::optional<Span> operandSpan(const QZTypePtr& type, const std::optional<int64_t>& written) {
    if (written) return Span{*written, *written};
    return spanOf(type);
}

bool holdsBoth(const QZTypePtr& type, const Span& a, const Span& b) {
    const std::optional<Span> span = spanOf(type);
    return span && span->min <= std::min(a.min, b.min) && span->max >= std::max(a.max, b.max);
}

QZTypePtr mixedSignType(QZBinaryOp op, const QZTypePtr& left, const std::optional<int64_t>& leftWritten,
                        const QZTypePtr& right, const std::optional<int64_t>& rightWritten) {
    const std::optional<Span> leftSpan = operandSpan(left, leftWritten), rightSpan = operandSpan(right, rightWritten);
    if (!leftSpan || !rightSpan || !spanOf(left) || !spanOf(right) || left->isSigned() == right->isSigned()) {
        return nullptr;
    }
    const bool bitwise = op == QZBinaryOp::BitAnd || op == QZBinaryOp::BitOr || op == QZBinaryOp::BitXor;
    if (bitwise && ((leftWritten && *leftWritten < 0) || (rightWritten && *rightWritten < 0))) {
        const QZTypePtr& unsignedSide = left->isSigned() ? right : left;
        const QZTypePtr& signedSide = left->isSigned() ? left : right;
        if (unsignedSide->byteWidth() >= signedSide->byteWidth()) return unsignedSide;
    }
    const QZTypePtr widened = QZType::widenType(left, right);
    for (const QZTypePtr& candidate : {widened, QZType::i16Type(), QZType::i32Type()}) {
        if (candidate->byteWidth() >= widened->byteWidth() && holdsBoth(candidate, *leftSpan, *rightSpan)) {
            return candidate;
        }
    }
    return QZType::i32Type();
}

}  // namespace

QZTypePtr QZArithmeticResultType(QZBinaryOp op, const QZTypePtr& left, const std::optional<int64_t>& leftWritten,
                                 const QZTypePtr& right, const std::optional<int64_t>& rightWritten) {
    if (!left || !right || !left->isInteger() || !right->isInteger()) return nullptr;
    const bool leftTruth = isTruth(left), rightTruth = isTruth(right);
    if (leftTruth || rightTruth) {
        const bool bitwise = op == QZBinaryOp::BitAnd || op == QZBinaryOp::BitOr || op == QZBinaryOp::BitXor;
        if (leftTruth && rightTruth) return bitwise ? QZType::boolType() : QZType::i8Type();
        const std::optional<int64_t>& written = leftTruth ? rightWritten : leftWritten;
        if (written) {
            if (*written >= -128 && *written <= 127) return QZType::i8Type();
            if (*written >= -32768 && *written <= 32767) return QZType::i16Type();
            return QZType::i32Type();
        }
        return heldAs(leftTruth ? right : left);
    }
    if (QZTypePtr mixed = mixedSignType(op, left, leftWritten, right, rightWritten)) return heldAs(mixed);
    return heldAs(QZType::widenType(left, right));
}

QZTypePtr QZShiftResultType(QZBinaryOp op, const QZTypePtr& left, const QZTypePtr& right,
                            const std::optional<int64_t>& literalCount) {
    if (!left || !right || !left->isInteger() || !right->isInteger()) return nullptr;
    const QZTypePtr shifted = isTruth(left) ? QZType::u8Type() : left;
    QZTypePtr type = heldAs(QZType::widenType(shifted, right));
    const int64_t bits = static_cast<int64_t>(8 * shifted->byteWidth());
    if (op == QZBinaryOp::Shl && literalCount && *literalCount >= 1 && *literalCount >= bits) {
        const uint64_t needed = bits + *literalCount <= 16 ? 2 : 4;
        if (needed > type->byteWidth()) {
            if (needed <= 2) type = type->isSigned() ? QZType::i16Type() : QZType::u16Type();
            else type = type->isSigned() ? QZType::i32Type() : QZType::u32Type();
        }
    }
    return type;
}

QZTypePtr QZNegatedOrComplementedType(QZUnaryOp op, const QZTypePtr& value) {
    const QZTypePtr operand = heldAs(value);
    if (operand->kind() == QZTypeKind::Bool) return QZType::i8Type();
    if (op != QZUnaryOp::Negate) return operand;
    switch (operand->kind()) {
        case QZTypeKind::U8: return QZType::i16Type();
        case QZTypeKind::U16:
        case QZTypeKind::U32: return QZType::i32Type();
        default: return operand;
    }
}

QZTypePtr QZConditionalResultType(const QZTypePtr& a, const std::optional<int64_t>& aWritten, const QZTypePtr& b,
                                  const std::optional<int64_t>& bWritten) {
    const QZTypePtr left = a ? a : aWritten ? QZWrittenNumberType(*aWritten) : nullptr;
    const QZTypePtr right = b ? b : bWritten ? QZWrittenNumberType(*bWritten) : nullptr;
    if (!left || !right || !left->isInteger() || !right->isInteger()) return nullptr;
    const QZEnumType* leftEnum = asEnum(left);
    const QZEnumType* rightEnum = asEnum(right);
    if (leftEnum && rightEnum && leftEnum->enumName() == rightEnum->enumName()) return left;
    if (isTruth(left) && isTruth(right)) return left;
    if (!leftEnum && !rightEnum) return QZArithmeticResultType(QZBinaryOp::Add, left, aWritten, right, bWritten);
    return QZType::widenType(heldAs(left), heldAs(right));
}
