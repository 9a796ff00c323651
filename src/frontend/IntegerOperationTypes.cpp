/*
 * Works out the integer type an operation computes in or yields, and folds operations on written
 * numbers. Bool operands, enums and operands of mixed sign are settled by rules of their own, and
 * what is left falls to the widened type. The mixed-sign rules compare the range of values each
 * operand can have, where a written number counts as its value alone. Folding runs in 64 bits,
 * then types the result by its value and cuts it to that type, keeping both the number meant and
 * the number held. Type functions that return null have no answer to give, so callers must test
 * for it.
 */
#include "frontend/IntegerOperationTypes.h"

#include <algorithm>

#include "common/Format.h"
#include "frontend/EnumType.h"
#include "frontend/IntegerComparisons.h"
#include "frontend/SpelledExpressions.h"

namespace {

bool isTruth(const QZTypePtr& type) { return type->kind() == QZTypeKind::Bool; }

bool isBitOperator(QZBinaryOp op) { return op == QZBinaryOp::BitAnd || op == QZBinaryOp::BitOr || op == QZBinaryOp::BitXor; }

// Relies on the comparison operators standing together in the enum, with Eq first and Ge last.
bool isComparisonOperator(QZBinaryOp op) { return op >= QZBinaryOp::Eq && op <= QZBinaryOp::Ge; }

bool bothIntegers(const QZTypePtr& left, const QZTypePtr& right) {
    return left && right && left->isInteger() && right->isInteger();
}

const QZEnumType* asEnum(const QZTypePtr& type) {
    return type && type->kind() == QZTypeKind::Enum ? dynamic_cast<const QZEnumType*>(type.get()) : nullptr;
}

// An enum's values are those of its integer.
QZTypePtr heldAs(const QZTypePtr& type) {
    // An enum without an underlying type, a type that is no enum, and null all come back
    // unchanged.
    const QZEnumType* enumType = asEnum(type);
    return enumType && enumType->underlyingType() ? enumType->underlyingType() : type;
}

struct Span {
    int64_t min;
    int64_t max;
};

// The range of a type of 1 to 4 bytes, so that an i8 gives -128 to 127 and a u32 gives 0 to
// 4294967295. The four-byte limit keeps these bounds and the shifts within int64_t. Bool has no
// span, which keeps truths out of the mixed-sign rules.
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

// The narrowest of the widened type, i16 and i32 that holds both operands' values; none where
// even an i32 does not (a u32 beside a signed value).
QZTypePtr narrowestHoldingBoth(const QZTypePtr& widened, const Span& left, const Span& right) {
    for (const QZTypePtr& candidate : {widened, QZType::i16Type(), QZType::i32Type()}) {
        // The width test stops a small written value from choosing a type narrower than the
        // widened one.
        if (candidate->byteWidth() >= widened->byteWidth() && holdsBoth(candidate, left, right)) return candidate;
    }
    return nullptr;
}

// The type for one signed and one unsigned operand, or null when the signs agree or either type
// has no span, which leaves the choice to the caller. A u16 with an i8 needs -128 to 65535, which
// an i16 cannot hold, so it computes as i32.
QZTypePtr mixedSignType(QZBinaryOp op, const QZTypePtr& left, const std::optional<int64_t>& leftWritten,
                        const QZTypePtr& right, const std::optional<int64_t>& rightWritten, bool* noTypeHoldsBoth) {
    const std::optional<Span> leftSpan = operandSpan(left, leftWritten), rightSpan = operandSpan(right, rightWritten);
    if (!leftSpan || !rightSpan || !spanOf(left) || !spanOf(right) || left->isSigned() == right->isSigned()) {
        return nullptr;
    }
    // A negative written number in a bit operation is a mask, so its bits matter and not its sign.
    // A u8 with -2 stays a u8, provided the unsigned side is at least as wide as the signed one.
    if (isBitOperator(op) && ((leftWritten && *leftWritten < 0) || (rightWritten && *rightWritten < 0))) {
        const QZTypePtr& unsignedSide = left->isSigned() ? right : left;
        const QZTypePtr& signedSide = left->isSigned() ? left : right;
        if (unsignedSide->byteWidth() >= signedSide->byteWidth()) return unsignedSide;
    }
    if (QZTypePtr holding = narrowestHoldingBoth(QZType::widenType(left, right), *leftSpan, *rightSpan)) return holding;
    // Set only when neither operand is a written number, as for a u32 with an i32. It is never
    // cleared here, so the caller must start it at false.
    if (noTypeHoldsBoth && !leftWritten && !rightWritten) *noTypeHoldsBoth = true;
    return QZType::i32Type();
}

// The value as an integer type of its own kind holds it: at most 32 bits, sign-extended when
// the type is signed.
int64_t heldInType(int64_t value, const QZTypePtr& type) {
    const uint64_t bits = 8 * type->byteWidth();
    // A width of 0 or 64 would make the shifts below undefined, so the value passes through uncut.
    if (bits == 0 || bits >= 64) return value;
    uint64_t cut = static_cast<uint64_t>(value) & ((uint64_t{1} << bits) - 1);
    // Fills the bits above the type with ones when its sign bit is set: 200 held as an i8 is 0xC8
    // and becomes -56. In a 32-bit type 4294967296 is cut to 0.
    if (type->isSigned() && (cut >> (bits - 1)) != 0) cut |= ~((uint64_t{1} << bits) - 1);
    return static_cast<int64_t>(cut);
}

// A number typed by its value, as a written one is.
QZWrittenResult writtenNumber(int64_t value) {
    QZTypePtr type = QZWrittenNumberType(value);
    return {heldInType(value, type), value, type};
}

}  // namespace

QZTypePtr QZArithmeticResultType(QZBinaryOp op, const QZTypePtr& left, const std::optional<int64_t>& leftWritten,
                                 const QZTypePtr& right, const std::optional<int64_t>& rightWritten,
                                 bool* noTypeHoldsBoth) {
    if (!bothIntegers(left, right)) return nullptr;
    const bool leftTruth = isTruth(left), rightTruth = isTruth(right);
    if (leftTruth || rightTruth) {
        // Two truths can add up to 2, which a bool cannot hold, while and, or and xor of them stay
        // 0 or 1.
        if (leftTruth && rightTruth) return isBitOperator(op) ? QZType::boolType() : QZType::i8Type();
        // With one truth, a written number on the other side picks the signed type by its value,
        // so 5 gives i8, 200 gives i16 and 40000 gives i32. An operand that is not written gives
        // its own type.
        const std::optional<int64_t>& written = leftTruth ? rightWritten : leftWritten;
        if (written) {
            if (*written >= -128 && *written <= 127) return QZType::i8Type();
            if (*written >= -32768 && *written <= 32767) return QZType::i16Type();
            return QZType::i32Type();
        }
        return heldAs(leftTruth ? right : left);
    }
    // The mixed type can be an operand's own type, and so an enum, hence the step to its integer.
    if (QZTypePtr mixed = mixedSignType(op, left, leftWritten, right, rightWritten, noTypeHoldsBoth)) return heldAs(mixed);
    return heldAs(QZType::widenType(left, right));
}

// The shifted value's type decides the result and the count's type does not. Only a written count
// that reaches the value's width widens it, and the sign is kept.
QZTypePtr QZShiftResultType(QZBinaryOp op, const QZTypePtr& left, const QZTypePtr& right, const QZNodePtr& count) {
    if (!bothIntegers(left, right)) return nullptr;
    const QZTypePtr shifted = isTruth(left) ? QZType::u8Type() : heldAs(left);
    // Only a left shift by a written count can reach past the value's width.
    const auto literal = op == QZBinaryOp::Shl ? QZNodeCast<QZLiteralIntNode>(count) : nullptr;
    if (!literal) return shifted;
    const int64_t written = literal->intValue();
    const int64_t bits = static_cast<int64_t>(8 * shifted->byteWidth());
    if (written < 1 || written < bits) return shifted;
    // A u8 shifted left by 8 needs 16 bits and becomes u16, while by 9 it needs 17 and becomes
    // u32. Four bytes is the most given, so a u32 stays a u32 whatever the count.
    const uint64_t needed = bits + written <= 16 ? 2 : 4;
    if (needed <= shifted->byteWidth()) return shifted;
    if (needed <= 2) return shifted->isSigned() ? QZType::i16Type() : QZType::u16Type();
    return shifted->isSigned() ? QZType::i32Type() : QZType::u32Type();
}

// The type must not be null. Negating an unsigned value needs a signed type with room for it: -255
// does not fit an i8, so a u8 gives i16. A u32 gives i32, the widest there is. A complement keeps
// the operand's type, except that a bool becomes i8.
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
    // A branch with no type yet takes the one its written number has, and with neither there is no
    // result.
    const QZTypePtr left = a ? a : aWritten ? QZWrittenNumberType(*aWritten) : nullptr;
    const QZTypePtr right = b ? b : bWritten ? QZWrittenNumberType(*bWritten) : nullptr;
    if (!bothIntegers(left, right)) return nullptr;
    const QZEnumType* leftEnum = asEnum(left);
    const QZEnumType* rightEnum = asEnum(right);
    // Two branches of the same enum keep the enum, and two truths stay bool. Both must be caught
    // before the arithmetic rule, which would turn them into an integer type.
    if (leftEnum && rightEnum && leftEnum->enumName() == rightEnum->enumName()) return left;
    if (isTruth(left) && isTruth(right)) return left;
    return QZArithmeticResultType(QZBinaryOp::Add, left, aWritten, right, bWritten);
}

// Names a comparison type only where the widened one will not do, and null otherwise.
// QZComparisonOperandsType then falls back to the widened type.
QZTypePtr QZComparisonTypeApartFromWidened(QZBinaryOp op, const QZTypePtr& left,
                                           const std::optional<int64_t>& leftWritten, const QZTypePtr& right,
                                           const std::optional<int64_t>& rightWritten) {
    if (!bothIntegers(left, right)) return nullptr;
    // A truth against a number is its 0 or 1, which every integer type holds.
    const std::optional<Span> leftSpan = spanOf(left), rightSpan = spanOf(right);
    if (isTruth(left) && rightSpan) return right;
    if (isTruth(right) && leftSpan) return left;
    if (!leftSpan || !rightSpan || left->isSigned() == right->isSigned()) return nullptr;
    // Compared by the bits in the widened type (QZComparisonCutType), or a written number against
    // a value, compared by what they are in the widened type or fixed by the written number.
    if (QZComparisonCutType(op, left, leftWritten, right, rightWritten) || leftWritten || rightWritten) return nullptr;
    const QZTypePtr widened = QZType::widenType(left, right);
    if (holdsBoth(widened, *leftSpan, *rightSpan)) return nullptr;
    // An i8 against a u8 spans -128 to 255 and is compared as i16. An i32 against a u32 fits
    // neither candidate and gives null.
    for (const QZTypePtr& wider : {QZType::i16Type(), QZType::i32Type()}) {
        if (holdsBoth(wider, *leftSpan, *rightSpan)) return wider;
    }
    return nullptr;
}

QZTypePtr QZComparisonOperandsType(QZBinaryOp op, const QZTypePtr& left, const std::optional<int64_t>& leftWritten,
                                   const QZTypePtr& right, const std::optional<int64_t>& rightWritten) {
    if (!bothIntegers(left, right)) return nullptr;
    if (QZTypePtr apart = QZComparisonTypeApartFromWidened(op, left, leftWritten, right, rightWritten)) return apart;
    return QZType::widenType(left, right);
}

QZTypePtr QZSameWidthWithSign(const QZTypePtr& type, bool isSigned) {
    // Any width other than 1 or 2 bytes is given a 32-bit type.
    switch (type->byteWidth()) {
        case 1: return isSigned ? QZType::i8Type() : QZType::u8Type();
        case 2: return isSigned ? QZType::i16Type() : QZType::u16Type();
        default: return isSigned ? QZType::i32Type() : QZType::u32Type();
    }
}

std::optional<QZWrittenResult> QZWrittenBinaryResult(QZBinaryOp op, int64_t a, int64_t b) {
    // Sums, differences, products and left shifts go through unsigned values, which wrap on
    // overflow where signed ones would be undefined.
    const uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    const auto number = [](uint64_t value) { return writtenNumber(static_cast<int64_t>(value)); };
    if (isComparisonOperator(op)) {
        bool holds = false;
        switch (op) {
            case QZBinaryOp::Eq: holds = a == b; break;
            case QZBinaryOp::Ne: holds = a != b; break;
            case QZBinaryOp::Lt: holds = a < b; break;
            case QZBinaryOp::Gt: holds = a > b; break;
            case QZBinaryOp::Le: holds = a <= b; break;
            default: holds = a >= b; break;
        }
        return QZWrittenResult{holds ? 1 : 0, holds ? 1 : 0, QZType::boolType()};
    }
    switch (op) {
        case QZBinaryOp::Add: return number(ua + ub);
        case QZBinaryOp::Sub: return number(ua - ub);
        case QZBinaryOp::Mul: return number(ua * ub);
        case QZBinaryOp::Div:
            if (b == 0) return std::nullopt;
            if (b == -1) return number(0 - ua);  // wraps for the smallest value
            return writtenNumber(a / b);
        case QZBinaryOp::Mod:
            if (b == 0) return std::nullopt;
            // The remainder by -1 is always 0, but computing it for the smallest int64_t
            // overflows.
            if (b == -1) return writtenNumber(0);
            return writtenNumber(a % b);
        case QZBinaryOp::BitAnd: return writtenNumber(a & b);
        case QZBinaryOp::BitOr: return writtenNumber(a | b);
        case QZBinaryOp::BitXor: return writtenNumber(a ^ b);
        // The mask keeps the count below 64, as a larger shift is undefined, so a count of 64
        // shifts by 0.
        case QZBinaryOp::Shl: return number(ua << (ub & 63));
        case QZBinaryOp::Shr: return writtenNumber(a >> (ub & 63));
        default: return std::nullopt;  // rotates and the logical operators
    }
}

// Any operator other than Negate is taken as the complement.
QZWrittenResult QZWrittenUnaryResult(QZUnaryOp op, int64_t a) {
    const auto u = static_cast<uint64_t>(a);
    if (op == QZUnaryOp::Negate) return writtenNumber(static_cast<int64_t>(0 - u));
    QZWrittenResult bits = writtenNumber(static_cast<int64_t>(~u));
    // A complement means the bits its type holds, so the two numbers are made equal and no
    // difference is left to report.
    bits.meant = bits.kept;
    return bits;
}

// Only builds the text and does not compare the two numbers, so the caller decides when it
// applies. An expression that cannot be spelled is called "this constant".
std::string QZWrittenNumberPastWidestTypeWarning(const QZNodePtr& node, const QZWrittenResult& result) {
    const std::optional<std::string> text = QZSpelled(node);
    return QZFormat("'%@' is %ld, which no integer type holds (u32 and i32 are the widest): it computes as %ld",
                    text.value_or("this constant"), result.meant, result.kept);
}
