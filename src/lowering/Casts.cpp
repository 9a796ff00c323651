// Explicit casts: at most one conversion instruction; a cast to bool is a test against zero.
//
// A cast tests the pointer rows before anything else, so a cast between a pointer and a 2-byte
// integer always converts with IntToPtr or PtrToInt and a cast between two pointer types always
// emits a Bitcast, where the implicit conversion would emit nothing. Casts therefore have their
// own table and do not go through coerceValue. An array operand counts as the pointer it decays to.
#include "lowering/IRLowering.h"

namespace {

bool isPointerType(const QZTypePtr& type) { return type && type->kind() == QZTypeKind::Pointer; }

bool isFloatingIRType(const QZIRType& type) { return QZIRTypeKindIsFloating(type.kindNumber()); }

uint64_t widthOf(const QZTypePtr& type) { return type ? type->byteWidth() : 0; }

bool isSigned(const QZTypePtr& type) { return type && type->isSigned(); }

}  // namespace

QZIRValuePtr QZIRLowering::lowerCastExpr(const QZCastExprNode& node) {
    auto value = lowerExpression(node.operand());
    if (!value) return nullptr;
    auto target = irTypeForASTType(node.castType(), node.location());
    if (!target) return nullptr;
    const QZTypePtr source = node.operand()->resolvedType();
    const QZTypePtr& destination = node.castType();
    auto use = [&](QZIROpcode opcode, const QZIRType& type) {
        return emitInsnOpcode(opcode, type, {QZIROperand::useWithValueId(value->valueId())});
    };

    if (node.targetClassName()) {
        auto record = classesByName.find(*node.targetClassName());
        if (record != classesByName.end() && record->second->selfPtrType) {
            const auto& layouts = module->layoutTable();
            uint64_t layoutIndex = 0;
            for (size_t i = 0; i < layouts.size(); ++i) {
                if (layouts[i] != record->second->instanceLayout) continue;
                layoutIndex = i;
                break;
            }
            if (node.isFailable()) return lowerFailableDowncast(value, record->second, node.location());
            return emitInsnOpcode(QZIROpcode::ClassDowncast, *record->second->selfPtrType,
                                  {QZIROperand::useWithValueId(value->valueId()),
                                   QZIROperand::immIWithType(QZIRType::u16Type(), static_cast<int64_t>(layoutIndex))});
        }
        if (node.isFailable() && protocolDeclsByName.count(*node.targetClassName()))
            return lowerFailableProtocolCast(value, *node.targetClassName(), *target);
    }

    if (destination && destination->kind() == QZTypeKind::Bool) return emitNonZeroTest(value);
    // A comparison is a Bool whatever integer type the analysis gave it: cast to an integer it
    // is 0 or 1 of that integer, as it is where it meets one without a cast.
    if (value->type().is(QZIRTypeKind::Bool) && QZIRTypeKindIsInteger(target->kindNumber())) {
        return use(QZIROpcode::ZExt, *target);
    }

    // An array used as a value is already its first element's address: cast to a pointer it
    // changes only its type, as a pointer does, and is never converted as an integer.
    const bool decayedArray = source && source->kind() == QZTypeKind::Array && value->type().is(QZIRTypeKind::Ptr);
    bool sourcePointer = isPointerType(source) || decayedArray, targetPointer = isPointerType(destination);
    if (sourcePointer && targetPointer) return use(QZIROpcode::Bitcast, *target);
    if (targetPointer) return use(QZIROpcode::IntToPtr, *target);
    if (sourcePointer) return use(QZIROpcode::PtrToInt, *target);

    uint64_t fromWidth = widthOf(source), toWidth = widthOf(destination);
    bool valueFloating = isFloatingIRType(value->type()), targetFloating = isFloatingIRType(*target);
    if (valueFloating && targetFloating) {
        if (fromWidth == toWidth) return value;
        return use(toWidth > fromWidth ? QZIROpcode::FpExt : QZIROpcode::FpTrunc, *target);
    }
    if (targetFloating) return use(isSigned(source) ? QZIROpcode::SIToFp : QZIROpcode::UIToFp, *target);
    if (valueFloating) return use(isSigned(destination) ? QZIROpcode::FpToSI : QZIROpcode::FpToUI, *target);

    if (fromWidth == toWidth && isSigned(source) == isSigned(destination)) return value;
    if (toWidth > fromWidth) return use(isSigned(source) ? QZIROpcode::SExt : QZIROpcode::ZExt, *target);
    if (toWidth < fromWidth) return use(QZIROpcode::Trunc, *target);
    return use(QZIROpcode::Bitcast, *target);
}

QZIRValuePtr QZIRLowering::emitNonZeroTest(const QZIRValuePtr& value) {
    if (value->type().is(QZIRTypeKind::Bool)) return value;
    return emitZeroComparison(value, false);
}

// Whether an object pointer may point at an object, before its class is read from the word at
// its start. Null points at none. On a backend whose pointers are 64-bit host addresses, user
// space ends far below the top bit on every host that runs its programs, so an address with that
// bit set (a sentinel made of a negative number: `(K@)-1` is all ones there) is no object either,
// and reading its first word would fault: the test compares the pointer with 0 as a signed
// number, which costs what the null test costs. On the 6502 every one of a pointer's 24 bits may
// address memory, so the test is the null test alone.
QZIRValuePtr QZIRLowering::emitObjectPresenceTest(const QZIRValuePtr& object, const QZIRValuePtr& zero) {
    const auto predicate = objectsLieBelowTopBit() ? QZIRICmpPredicate::SGT : QZIRICmpPredicate::NE;
    auto present = allocateValueOfType(QZIRType::boolType(), currentBlock);
    currentBlock->appendInstruction(QZIRMakeShared<QZIRInsn>(
        QZIROpcodeNumber(QZIROpcode::ICmp), present,
        std::vector<QZIROperand>{QZIROperand::useWithValueId(object->valueId()),
                                 zero ? QZIROperand::useWithValueId(zero->valueId())
                                      : QZIROperand::immIWithType(object->type(), 0)},
        static_cast<uint8_t>(predicate)));
    return present;
}

bool QZIRLowering::objectsLieBelowTopBit() const { return targetWidths.pointerBytes().value_or(0) == 8; }

// A pointer is compared with the null pointer as a whole pointer, not through a 16-bit integer:
// on a backend whose addresses are wider than 16 bits a live object's address may end in 16 zero
// bits and must still be true.
QZIRValuePtr QZIRLowering::emitZeroComparison(const QZIRValuePtr& value, bool equal) {
    const QZIRType type = value->type();
    const bool floating = isFloatingIRType(type);
    auto zero = floating ? emitInsnOpcode(QZIROpcode::Const, type, {QZIROperand::immFWithType(type, 0)})
                         : emitZeroOfType(type);
    if (!zero) return nullptr;
    const uint8_t predicate = floating ? static_cast<uint8_t>(equal ? QZIRFCmpPredicate::OEQ : QZIRFCmpPredicate::ONE)
                                       : static_cast<uint8_t>(equal ? QZIRICmpPredicate::EQ : QZIRICmpPredicate::NE);
    auto result = allocateValueOfType(QZIRType::boolType(), currentBlock);
    currentBlock->appendInstruction(QZIRMakeShared<QZIRInsn>(
        QZIROpcodeNumber(floating ? QZIROpcode::FCmp : QZIROpcode::ICmp), result,
        std::vector<QZIROperand>{QZIROperand::useWithValueId(value->valueId()),
                                 QZIROperand::useWithValueId(zero->valueId())},
        predicate));
    return result;
}
