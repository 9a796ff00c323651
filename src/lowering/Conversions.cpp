// Conversions between types.
//
// Two families: coerceValue converts between two source types (assignments, declarations,
// conditional arms), choosing the opcode from the source types' widths and signedness;
// convertToDeclaredType converts a value to an IR type that a signature declares (call
// arguments, returned values and the fields of a returned aggregate).
#include "lowering/IRLowering.h"

namespace {

bool isSourcePointer(const QZTypePtr& type) { return type->kind() == QZTypeKind::Pointer; }

// An array used as a value is already the address of its first element.
bool denotesAddress(const QZTypePtr& type) { return isSourcePointer(type) || type->kind() == QZTypeKind::Array; }

bool isFloating(const QZIRType& type) { return QZIRTypeKindIsFloating(type.kindNumber()); }

// A comparison, `&&`, `||` and `!` are made Bools, whatever integer type the analysis gave them;
// where such a value meets an integer it becomes 0 or 1 of that integer's type.
bool isBoolUsedAsInteger(const QZIRValuePtr& value, const QZIRType& target) {
    return value->type().is(QZIRTypeKind::Bool) && QZIRTypeKindIsInteger(target.kindNumber());
}

}  // namespace

QZIRValuePtr QZIRLowering::coerceValue(const QZIRValuePtr& value, const QZTypePtr& from, const QZTypePtr& to,
                                       const QZSourceLocation& location) {
    auto result = coerceValueImpl(value, from, to, location);
    // The obligation to release passes to the converted value, as long as that is still a
    // pointer; a pointer turned into a number keeps the object owned under its own value.
    if (result && result != value && isOwnedTemp(value) && result->type().is(QZIRTypeKind::Ptr)) {
        consumeOwnedTemp(value);
        registerOwnedTemp(result);
    }
    return result;
}

QZIRValuePtr QZIRLowering::coerceValueImpl(const QZIRValuePtr& value, const QZTypePtr& from, const QZTypePtr& to,
                                           const QZSourceLocation& location) {
    if (!value || !from || !to) return value;
    // A bool holds whether the value differs from zero, as a cast to bool does.
    if (to->kind() == QZTypeKind::Bool && !value->type().is(QZIRTypeKind::Bool)) return emitNonZeroTest(value);
    if (value->type().is(QZIRTypeKind::Bool)) {
        auto target = to->isInteger() ? irTypeForASTType(to, location) : std::nullopt;
        if (target && isBoolUsedAsInteger(value, *target)) {
            return emitInsnOpcode(QZIROpcode::ZExt, *target, {QZIROperand::useWithValueId(value->valueId())});
        }
    }
    uint64_t fromWidth = from->byteWidth(), toWidth = to->byteWidth();
    if (!isSourcePointer(from) && isSourcePointer(to) && value->type().is(QZIRTypeKind::Ptr)) {
        // An address already (an array stands for its first element's): only its type changes,
        // whatever the widths of the source types say.
        auto target = irTypeForASTType(to, location);
        if (!target || *target == value->type()) return value;
        return emitInsnOpcode(QZIROpcode::Bitcast, *target, {QZIROperand::useWithValueId(value->valueId())});
    }
    if (fromWidth == toWidth && from->isSigned() == to->isSigned()) return value;
    auto target = irTypeForASTType(to, location);
    if (!target) return value;

    bool valueFloating = isFloating(value->type()), targetFloating = isFloating(*target);
    QZIROpcode opcode;
    if (denotesAddress(from) && isSourcePointer(to)) {
        opcode = QZIROpcode::Bitcast;
    } else if (isSourcePointer(to)) {
        opcode = QZIROpcode::IntToPtr;
    } else if (denotesAddress(from)) {
        opcode = QZIROpcode::PtrToInt;
    } else if (valueFloating && targetFloating) {
        opcode = toWidth > fromWidth ? QZIROpcode::FpExt : QZIROpcode::FpTrunc;
    } else if (targetFloating) {
        opcode = from->isSigned() ? QZIROpcode::SIToFp : QZIROpcode::UIToFp;
    } else if (valueFloating) {
        opcode = to->isSigned() ? QZIROpcode::FpToSI : QZIROpcode::FpToUI;
    } else if (toWidth > fromWidth) {
        opcode = from->isSigned() ? QZIROpcode::SExt : QZIROpcode::ZExt;
    } else if (toWidth < fromWidth) {
        opcode = QZIROpcode::Trunc;
    } else {
        opcode = QZIROpcode::Bitcast;
    }
    return emitInsnOpcode(opcode, *target, {QZIROperand::useWithValueId(value->valueId())});
}

QZIRValuePtr QZIRLowering::convertToDeclaredType(const QZIRValuePtr& value, const QZTypePtr& sourceType,
                                                 const QZIRType& declared, DeclaredTypeSite site) {
    if (!sourceType || declared.is(QZIRTypeKind::Void)) return value;
    if (declared.is(QZIRTypeKind::Bool) && !value->type().is(QZIRTypeKind::Bool)) return emitNonZeroTest(value);
    if (isBoolUsedAsInteger(value, declared)) {
        return emitInsnOpcode(QZIROpcode::ZExt, declared, {QZIROperand::useWithValueId(value->valueId())});
    }
    bool valuePointer = value->type().is(QZIRTypeKind::Ptr), declaredPointer = declared.is(QZIRTypeKind::Ptr);
    // An integer given or returned for a pointer (the literal 0) becomes a whole pointer, as a
    // cast makes it: at its own width the callee or caller would read the bytes after it as part
    // of the pointer, and the null pointer is one value however it was reached. Anything else
    // goes to a pointer parameter unchanged; a returned pointer stays as it is.
    if (declaredPointer && QZIRTypeKindIsInteger(value->type().kindNumber())) {
        return emitInsnOpcode(QZIROpcode::IntToPtr, declared, {QZIROperand::useWithValueId(value->valueId())});
    }
    // A returned pointer of another pointee type (a subclass object returned as its base class)
    // changes only its type.
    if (site != DeclaredTypeSite::Argument && valuePointer && declaredPointer && !(value->type() == declared) &&
        value->type().byteWidth() == declared.byteWidth()) {
        return emitInsnOpcode(QZIROpcode::Bitcast, declared, {QZIROperand::useWithValueId(value->valueId())});
    }
    if (site == DeclaredTypeSite::Argument ? declaredPointer : (valuePointer && declaredPointer)) return value;

    bool valueFloating = isFloating(value->type()), declaredFloating = isFloating(declared);
    std::optional<QZIROpcode> opcode;
    if (valueFloating && declaredFloating) {
        uint32_t from = value->type().byteWidth(), to = declared.byteWidth();
        if (to > from) opcode = QZIROpcode::FpExt;
        else if (to < from) opcode = QZIROpcode::FpTrunc;
    } else if (declaredFloating) {
        bool signedSource = site == DeclaredTypeSite::Argument ? QZIRTypeKindIsSigned(value->type().kindNumber())
                                                               : sourceType->isSigned();
        opcode = signedSource ? QZIROpcode::SIToFp : QZIROpcode::UIToFp;
    } else if (valueFloating) {
        opcode = QZIRTypeKindIsSigned(declared.kindNumber()) ? QZIROpcode::FpToSI : QZIROpcode::FpToUI;
    } else {
        // A pointer's IR width is 0, so an integer returned as a pointer counts as narrowed.
        uint64_t from = sourceType->byteWidth(), to = declared.byteWidth();
        bool fromSigned = sourceType->isSigned(), toSigned = QZIRTypeKindIsSigned(declared.kindNumber());
        if (to > from) opcode = fromSigned ? QZIROpcode::SExt : QZIROpcode::ZExt;
        else if (to < from) opcode = QZIROpcode::Trunc;
        else if (fromSigned != toSigned) opcode = QZIROpcode::Bitcast;
    }
    if (!opcode) return value;
    return emitInsnOpcode(*opcode, declared, {QZIROperand::useWithValueId(value->valueId())});
}

QZIRValuePtr QZIRLowering::convertArgumentToParameter(const QZIRValuePtr& value, const QZTypePtr& sourceType,
                                                      const QZIRType& param) {
    // An aggregate parameter given an address (an array stands for its first element's, a
    // struct reached through a pointer) receives the aggregate stored there, so the callee holds
    // a copy of the caller's elements whichever kind of call hands them on.
    if (param.is(QZIRTypeKind::Agg) && value->type().is(QZIRTypeKind::Ptr)) return emitLoad(value, param);
    return convertToDeclaredType(value, sourceType, param, DeclaredTypeSite::Argument);
}

QZIRValuePtr QZIRLowering::convertByIRTypes(const QZIRValuePtr& value, const QZIRType& target) {
    const QZIRType& from = value->type();
    if (target.is(QZIRTypeKind::Bool)) return emitNonZeroTest(value);
    if (from.is(QZIRTypeKind::Bool) && QZIRTypeKindIsInteger(target.kindNumber())) {
        return emitInsnOpcode(QZIROpcode::ZExt, target, {QZIROperand::useWithValueId(value->valueId())});
    }
    // A pointer takes the target's pointee, as a cast gives it: the element it indexes and steps
    // by is its type's.
    if (from.is(QZIRTypeKind::Ptr) && target.is(QZIRTypeKind::Ptr)) {
        if (from == target) return value;
        return emitInsnOpcode(QZIROpcode::Bitcast, target, {QZIROperand::useWithValueId(value->valueId())});
    }
    bool fromFloating = isFloating(from), toFloating = isFloating(target);
    bool fromInteger = QZIRTypeKindIsInteger(from.kindNumber()), toInteger = QZIRTypeKindIsInteger(target.kindNumber());
    bool fromSigned = QZIRTypeKindIsSigned(from.kindNumber()), toSigned = QZIRTypeKindIsSigned(target.kindNumber());
    uint32_t fromWidth = from.byteWidth(), toWidth = target.byteWidth();
    std::optional<QZIROpcode> opcode;
    if (fromFloating && toFloating) {
        if (toWidth != fromWidth) opcode = toWidth > fromWidth ? QZIROpcode::FpExt : QZIROpcode::FpTrunc;
    } else if (fromInteger && toFloating) {
        opcode = fromSigned ? QZIROpcode::SIToFp : QZIROpcode::UIToFp;
    } else if (fromFloating && toInteger) {
        opcode = toSigned ? QZIROpcode::FpToSI : QZIROpcode::FpToUI;
    } else if (fromInteger && toInteger) {
        if (toWidth > fromWidth) opcode = fromSigned ? QZIROpcode::SExt : QZIROpcode::ZExt;
        else if (toWidth < fromWidth) opcode = QZIROpcode::Trunc;
        else if (fromSigned != toSigned) opcode = QZIROpcode::Bitcast;
    }
    if (!opcode) return value;
    return emitInsnOpcode(*opcode, target, {QZIROperand::useWithValueId(value->valueId())});
}
