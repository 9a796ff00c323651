#include "frontend/IntegerComparisons.h"

namespace {

// An integer that a comparison orders as a number: a truth is its 0 or 1, which every integer
// type holds, and a pointer compares as an address.
bool isNumberType(const QZTypePtr& type) {
    return type && type->isInteger() && type->kind() != QZTypeKind::Bool;
}

}  // namespace

QZTypePtr QZWrittenNumberType(int64_t value) {
    if (value >= 0) {
        if (value <= 255) return QZType::u8Type();
        if (value <= 65535) return QZType::u16Type();
        return QZType::u32Type();
    }
    if (value >= -128) return QZType::i8Type();
    if (value >= -32768) return QZType::i16Type();
    return QZType::i32Type();
}

QZTypePtr QZComparisonCutType(QZBinaryOp op, const QZTypePtr& leftType, const std::optional<int64_t>& leftWritten,
                              const QZTypePtr& rightType, const std::optional<int64_t>& rightWritten) {
    const QZTypePtr left = leftType ? leftType : leftWritten ? QZWrittenNumberType(*leftWritten) : nullptr;
    const QZTypePtr right = rightType ? rightType : rightWritten ? QZWrittenNumberType(*rightWritten) : nullptr;
    if (!isNumberType(left) || !isNumberType(right) || left->isSigned() == right->isSigned()) return nullptr;
    // Written numbers on both sides compare as the numbers they are.
    if (leftWritten && rightWritten) return nullptr;
    if (leftWritten || rightWritten) {
        // A non-negative written number is unsigned, so the other operand is signed and the two
        // are ordered and matched by value; so is a negative one ordered against an unsigned value.
        const int64_t number = leftWritten ? *leftWritten : *rightWritten;
        const bool equality = op == QZBinaryOp::Eq || op == QZBinaryOp::Ne;
        return equality && number < 0 ? QZType::widenType(left, right) : nullptr;
    }
    // i16 holds a u8 and an i32 a u16 beside any signed value; nothing holds a u32 beside one.
    const QZTypePtr& unsignedSide = left->isSigned() ? right : left;
    return unsignedSide->byteWidth() >= 4 ? QZType::widenType(left, right) : nullptr;
}
