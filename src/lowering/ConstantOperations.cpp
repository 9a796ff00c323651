// Integer operations over constants are computed while the program is compiled: `(u32)60 * 60 *
// 24` becomes the constant 86400, an enum member negated or widened becomes its value in the new
// type, and no backend spends run time on them. Each is computed as the backends compute the
// instruction: in the width of its type, a signed shift or division on the signed view of its
// operands; a shift by its type's width or more, and a division by zero, are left to the run.
#include "lowering/IRLowering.h"

namespace {

bool isFixedWidthInteger(const QZIRType& type) {
    const uint8_t kind = type.kindNumber();
    return QZIRTypeKindIsInteger(kind) && QZIRTypeKindByteWidth(kind) >= 1 && QZIRTypeKindByteWidth(kind) <= 4;
}

uint64_t bitsOf(const QZIRType& type) { return 8 * QZIRTypeKindByteWidth(type.kindNumber()); }

// The value as the type holds it: cut to its width, sign-extended when the type is signed.
int64_t heldAs(const QZIRType& type, int64_t value, bool asSigned) {
    const uint64_t bits = bitsOf(type);
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    uint64_t cut = static_cast<uint64_t>(value) & mask;
    if (asSigned && (cut >> (bits - 1)) != 0) cut |= ~mask;
    return static_cast<int64_t>(cut);
}

int64_t heldIn(const QZIRType& type, int64_t value) {
    return heldAs(type, value, QZIRTypeKindIsSigned(type.kindNumber()));
}

}  // namespace

void QZIRLowering::rememberConstant(const QZIRValuePtr& result, const std::vector<QZIROperand>& operands) {
    if (constantsFunction != currentFunction.get()) {
        constantValues.clear();
        constantsFunction = currentFunction.get();
    }
    if (!result || operands.size() != 1 || operands[0].kind != QZIROperandKind::ImmI) return;
    if (!isFixedWidthInteger(result->type())) return;
    constantValues.insert_or_assign(result->valueId(),
                                    HeldConstant{heldIn(result->type(), operands[0].intValue), result->type()});
}

std::optional<int64_t> QZIRLowering::constantOperand(const QZIROperand& operand, const QZIRType& type) const {
    if (constantsFunction != currentFunction.get()) return std::nullopt;
    if (operand.kind == QZIROperandKind::ImmI) return heldIn(type, operand.intValue);
    if (operand.kind != QZIROperandKind::Use) return std::nullopt;
    auto found = constantValues.find(operand.valueId);
    if (found == constantValues.end()) return std::nullopt;
    return found->second.value;
}

std::optional<int64_t> QZIRLowering::foldedOperation(QZIROpcode opcode, const std::optional<QZIRType>& resultType,
                                                     const std::vector<QZIROperand>& operands) const {
    if (!resultType || !isFixedWidthInteger(*resultType) || operands.empty() || operands.size() > 2) return std::nullopt;
    const QZIRType& type = *resultType;
    const uint64_t bits = bitsOf(type);
    switch (opcode) {
        case QZIROpcode::SExt:
        case QZIROpcode::ZExt:
        case QZIROpcode::Trunc: {
            if (operands.size() != 1 || !operands[0].isUse()) return std::nullopt;
            auto found = constantValues.find(operands[0].valueId);
            if (constantsFunction != currentFunction.get() || found == constantValues.end()) return std::nullopt;
            const HeldConstant& source = found->second;
            // An extension reads its operand signed or not as the opcode says, whatever its type.
            if (opcode == QZIROpcode::Trunc) return heldIn(type, source.value);
            return heldIn(type, heldAs(source.type, source.value, opcode == QZIROpcode::SExt));
        }
        case QZIROpcode::Neg:
        case QZIROpcode::Not: {
            if (operands.size() != 1) return std::nullopt;
            const std::optional<int64_t> value = constantOperand(operands[0], type);
            if (!value) return std::nullopt;
            const auto u = static_cast<uint64_t>(*value);
            return heldIn(type, static_cast<int64_t>(opcode == QZIROpcode::Neg ? 0 - u : ~u));
        }
        default: break;
    }
    if (operands.size() != 2) return std::nullopt;
    const std::optional<int64_t> left = constantOperand(operands[0], type);
    const std::optional<int64_t> right = constantOperand(operands[1], type);
    if (!left || !right) return std::nullopt;
    const auto l = static_cast<uint64_t>(*left), r = static_cast<uint64_t>(*right);
    const int64_t signedLeft = heldAs(type, *left, true), signedRight = heldAs(type, *right, true);
    const int64_t unsignedLeft = heldAs(type, *left, false), unsignedRight = heldAs(type, *right, false);
    switch (opcode) {
        case QZIROpcode::Add: return heldIn(type, static_cast<int64_t>(l + r));
        case QZIROpcode::Sub: return heldIn(type, static_cast<int64_t>(l - r));
        case QZIROpcode::Mul: return heldIn(type, static_cast<int64_t>(l * r));
        case QZIROpcode::And: return heldIn(type, static_cast<int64_t>(l & r));
        case QZIROpcode::Or: return heldIn(type, static_cast<int64_t>(l | r));
        case QZIROpcode::Xor: return heldIn(type, static_cast<int64_t>(l ^ r));
        case QZIROpcode::Shl:
        case QZIROpcode::LShr:
        case QZIROpcode::AShr: {
            if (unsignedRight < 0 || static_cast<uint64_t>(unsignedRight) >= bits) return std::nullopt;
            if (opcode == QZIROpcode::Shl) return heldIn(type, static_cast<int64_t>(l << unsignedRight));
            if (opcode == QZIROpcode::LShr) return heldIn(type, unsignedLeft >> unsignedRight);
            return heldIn(type, signedLeft >> unsignedRight);
        }
        case QZIROpcode::UDiv:
        case QZIROpcode::URem:
            if (unsignedRight == 0) return std::nullopt;
            return heldIn(type, opcode == QZIROpcode::UDiv ? unsignedLeft / unsignedRight : unsignedLeft % unsignedRight);
        case QZIROpcode::SDiv:
        case QZIROpcode::SRem:
            if (signedRight == 0) return std::nullopt;
            // The smallest value divided by -1 wraps to itself, as the 32-bit machines do.
            if (signedRight == -1) return heldIn(type, opcode == QZIROpcode::SDiv ? static_cast<int64_t>(0 - l) : 0);
            return heldIn(type, opcode == QZIROpcode::SDiv ? signedLeft / signedRight : signedLeft % signedRight);
        default: return std::nullopt;
    }
}
