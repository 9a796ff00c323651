// Prefix and postfix operators: negation, complement, logical not, address-of, dereference and
// the increment and decrement forms.
//
// An increment reads its place, steps it by one (1, 1.0, or one element for a pointer) and
// writes the place back; the prefix forms yield the new value, the postfix forms the old one.
#include <bit>

#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "lowering/IRLowering.h"

namespace {

bool isIntegerIR(const QZIRType& type) {
    switch (type.kind()) {
    case QZIRTypeKind::I8:
    case QZIRTypeKind::U8:
    case QZIRTypeKind::I16:
    case QZIRTypeKind::U16:
    case QZIRTypeKind::I32:
    case QZIRTypeKind::U32: return true;
    default: return false;
    }
}

}  // namespace

QZIRValuePtr QZIRLowering::lowerUnaryExpr(const QZUnaryExprNode& node) {
    switch (node.op()) {
    case QZUnaryOp::AddressOf: return lowerAddressOf(node);
    case QZUnaryOp::PreIncrement:
    case QZUnaryOp::PreDecrement:
        return lowerIncDecOn(node.operand(), node.op() == QZUnaryOp::PreIncrement, true, node.location());
    default: break;
    }
    // `@r` of a pointer to a row is the row, which stands for its first element's address.
    if (auto row = node.op() == QZUnaryOp::Deref ? std::dynamic_pointer_cast<QZArrayType>(node.resolvedType()) : nullptr) {
        auto element = irTypeForASTType(row->elementType(), node.location());
        return element ? rowThroughPointer(node, QZIRType::ptrToType(*element, 0)) : nullptr;
    }
    // `@p` of a pointer to an object is the object, which the lowering denotes by its address
    // (as it does a stack instance): the method called on it, or the field read, is the object's.
    if (node.op() == QZUnaryOp::Deref && node.resolvedType() && node.resolvedType()->kind() == QZTypeKind::Class) {
        auto type = irTypeForASTType(node.resolvedType(), node.location());
        return type ? rowThroughPointer(node, *type) : nullptr;
    }
    // A negated or complemented written number is typed by its value, which may be wider than
    // the number (`~$FF` is -256): it is the value the analysis computed.
    if (auto folded = lowerFoldedLiteralOperation(node)) return folded;
    auto value = lowerExpression(node.operand());
    if (!value) return nullptr;
    auto type = irTypeForASTType(node.resolvedType(), node.location());
    if (!type) return nullptr;
    auto use = [](const QZIRValuePtr& v) { return QZIROperand::useWithValueId(v->valueId()); };
    // A negation or complement may compute in a type wider than its operand (a negated u8 is an
    // i16, a complement received by a u16 is one): it works on the widened operand.
    if ((node.op() == QZUnaryOp::Negate || node.op() == QZUnaryOp::Complement) && node.operand()) {
        value = coerceValue(value, node.operand()->resolvedType(), node.resolvedType(), node.location());
        if (!value) return nullptr;
    }
    switch (node.op()) {
    case QZUnaryOp::Negate: {
        bool floating = type->is(QZIRTypeKind::F32) || type->is(QZIRTypeKind::F64);
        return emitInsnOpcode(floating ? QZIROpcode::FNeg : QZIROpcode::Neg, *type, {use(value)});
    }
    case QZUnaryOp::Complement: return emitInsnOpcode(QZIROpcode::Not, *type, {use(value)});
    case QZUnaryOp::LogicalNot: {
        const QZIRType& operandType = value->type();
        const bool testable = operandType.is(QZIRTypeKind::Ptr) || operandType.is(QZIRTypeKind::Bool) ||
                              isIntegerIR(operandType) || QZIRTypeKindIsFloating(operandType.kindNumber());
        if (!testable) {
            softFailLoweringAt(node.location(), "lowering: ! on non-integer operand not yet supported");
            return nullptr;
        }
        // A float is false only at zero, and -0.0 compares equal to 0.0.
        return emitZeroComparison(value, true);
    }
    case QZUnaryOp::Deref: {
        if (!value->type().is(QZIRTypeKind::Ptr)) {
            value = emitInsnOpcode(QZIROpcode::IntToPtr, QZIRType::ptrToType(*type, 0), {use(value)});
            if (!value) return nullptr;
        }
        return emitLoad(value, *type);
    }
    default:
        softFailLoweringAt(node.location(), "lowering: unsupported unary op");
        return nullptr;
    }
}

// The row a pointer leads to starts where the pointer points: its address, typed as a pointer to
// the row's elements (keeping the pointer's window).
QZIRValuePtr QZIRLowering::rowThroughPointer(const QZUnaryExprNode& node, const QZIRType& elementPtrType) {
    auto pointer = lowerExpression(node.operand());
    if (!pointer) return nullptr;
    const QZIRType& pointerType = pointer->type();
    if (!pointerType.is(QZIRTypeKind::Ptr)) {
        return emitInsnOpcode(QZIROpcode::IntToPtr, elementPtrType, {QZIROperand::useWithValueId(pointer->valueId())});
    }
    return emitInsnOpcode(QZIROpcode::Bitcast, QZIRType::ptrToType(*elementPtrType.pointeeType(), pointerType.windowId()),
                          {QZIROperand::useWithValueId(pointer->valueId())});
}

QZIRValuePtr QZIRLowering::lowerAddressOf(const QZUnaryExprNode& node) {
    const QZNodePtr& operand = node.operand();
    if (auto identifier = QZNodeCast<QZIdentifierNode>(operand)) {
        const std::string& name = identifier->identName();
        if (auto pinned = pinnedLocals.find(localKeyOf(*identifier)); pinned != pinnedLocals.end()) {
            auto type = irTypeForASTType(node.resolvedType(), node.location());
            if (!type) return nullptr;
            return emitInsnOpcode(QZIROpcode::AddrOf, *type, {QZIROperand::useWithValueId(pinned->second->valueId())});
        }
        if (auto global = mayNameGlobal(*identifier) ? globalsByName.find(name) : globalsByName.end();
            global != globalsByName.end()) {
            auto symbol = module->symbolForId(global->second);
            if (!symbol) {
                softFailLoweringAt(node.location(), QZFormat("lowering: global '%@' lost its symbol", name));
                return nullptr;
            }
            auto type = node.resolvedType() ? irTypeForASTTypeQuiet(node.resolvedType()) : std::nullopt;
            if (!type) type = QZIRType::ptrToType(symbol->globalType, 0);
            return emitInsnOpcode(QZIROpcode::AddrOf, *type, {QZIROperand::symWithSymbolId(global->second)});
        }
        if (auto id = functionSymbolIdFor(*identifier); id && module->symbolForId(*id)->kind == QZIRSymbolKind::Function) {
            auto type = node.resolvedType() ? irTypeForASTTypeQuiet(node.resolvedType()) : std::nullopt;
            if (!type) type = QZIRType::ptrToType(QZIRType::voidType(), 0);
            return emitInsnOpcode(QZIROpcode::AddrOf, *type, {QZIROperand::symWithSymbolId(*id)});
        }
        if (currentClassInfo && currentSelf && mayNameInstanceVariable(*identifier) &&
            findIvar(currentClassInfo, name, nullptr, nullptr)) {
            return addressOfStructLValue(operand);
        }
        softFailLoweringAt(node.location(), QZFormat("lowering: & on '%@' not pinned (pre-scan miss or parameter)", name));
        return nullptr;
    }
    if (auto member = QZNodeCast<QZMemberAccessNode>(operand)) {
        QZTypePtr owner = memberOwnerType(*member);
        // An instance variable reached through its object: the field's place inside the object.
        if (owner && owner->kind() == QZTypeKind::Class) return addressOfStructLValue(operand);
        auto structType = std::dynamic_pointer_cast<QZStructType>(owner);
        if (!owner || owner->kind() != QZTypeKind::Struct || !structType) {
            softFailLoweringAt(node.location(), "lowering: & on member-access requires a struct-typed base");
            return nullptr;
        }
        uint64_t field = 0;
        QZTypePtr fieldType;
        if (!QZIRLowering::structType(*structType, member->memberName(), &field, &fieldType)) {
            softFailLoweringAt(node.location(), QZFormat("lowering: struct '%@' has no field '%@'", owner->displayName(),
                                                         member->memberName()));
            return nullptr;
        }
        auto base = member->isArrow() ? lowerExpression(member->base()) : addressOfStructLValue(member->base());
        if (!base) return nullptr;
        auto fieldIR = irTypeForASTType(fieldType, node.location());
        if (!fieldIR) return nullptr;
        auto type = node.resolvedType() ? irTypeForASTTypeQuiet(node.resolvedType()) : std::nullopt;
        return emitFieldAddr(base, field, type ? *type : QZIRType::ptrToType(*fieldIR, 0));
    }
    if (auto subscript = QZNodeCast<QZSubscriptExprNode>(operand)) {
        // An instance inside an array of instances has no reference count of its own: a pointer
        // to it could not keep it alive, so none is made.
        if (isClassInstanceElement(*subscript)) {
            softFailLoweringAt(node.location(), "lowering: '&' of an element of an array of class instances "
                                                "('new C[n]') is not supported: an element cannot be held alone");
            return nullptr;
        }
        if (!irTypeForASTType(node.resolvedType(), node.location())) return nullptr;
        return subscriptAddressOf(*subscript, subscript->location());
    }
    // The address of what a pointer points to is the pointer itself.
    if (auto deref = QZNodeCast<QZUnaryExprNode>(operand); deref && deref->op() == QZUnaryOp::Deref) {
        auto pointer = lowerExpression(deref->operand());
        if (!pointer || pointer->type().is(QZIRTypeKind::Ptr)) return pointer;
        auto type = irTypeForASTType(node.resolvedType(), node.location());
        if (!type) return nullptr;
        return emitInsnOpcode(QZIROpcode::IntToPtr, *type, {QZIROperand::useWithValueId(pointer->valueId())});
    }
    softFailLoweringAt(node.location(), "lowering: & supported only on identifiers or struct member-access");
    return nullptr;
}

QZIRValuePtr QZIRLowering::lowerPostfixExpr(const QZPostfixExprNode& node) {
    return lowerIncDecOn(node.operand(), node.postfixOp() == QZPostfixOp::Increment, false, node.location());
}

QZIRValuePtr QZIRLowering::lowerIncDecOn(const QZNodePtr& operand, bool isInc, bool returnNew,
                                         const QZSourceLocation& location) {
    // A float steps by 1.0, a pointer by one element, an integer by 1 of its own type.
    auto addOne = [&](const QZIRValuePtr& old) -> QZIRValuePtr {
        const QZIRType type = old->type();
        auto use = [](const QZIRValuePtr& v) { return QZIROperand::useWithValueId(v->valueId()); };
        if (type.is(QZIRTypeKind::Ptr)) {
            const QZIRType index = QZIRType::i16Type();
            auto step = emitInsnOpcode(QZIROpcode::Const, index, {QZIROperand::immIWithType(index, isInc ? 1 : -1)});
            if (!step) return nullptr;
            return emitInsnOpcode(QZIROpcode::ElementAddr, type, {use(old), use(step)});
        }
        const bool floating = QZIRTypeKindIsFloating(type.kindNumber());
        auto one = emitInsnOpcode(QZIROpcode::Const, type,
                                  {floating ? QZIROperand::immFWithType(type, std::bit_cast<uint64_t>(1.0)) : QZIROperand::immIWithType(type, 1)});
        if (!one) return nullptr;
        QZIROpcode step = floating ? (isInc ? QZIROpcode::FAdd : QZIROpcode::FSub)
                                   : (isInc ? QZIROpcode::Add : QZIROpcode::Sub);
        return emitInsnOpcode(step, type, {use(old), use(one)});
    };
    auto steps = [](const QZIRType& type) {
        return isIntegerIR(type) || type.is(QZIRTypeKind::Ptr) || QZIRTypeKindIsFloating(type.kindNumber());
    };
    auto subscript = QZNodeCast<QZSubscriptExprNode>(operand);
    auto member = QZNodeCast<QZMemberAccessNode>(operand);
    if (member && member->resolvedGetterMethod()) {
        softFailLoweringAt(location, "lowering: ++/-- on a property read through its getter");
        return nullptr;
    }
    if (subscript || member) {
        // An element or a field (of an object, or of a struct by value or through a pointer) is
        // read and written back through its address, computed once.
        auto address = subscript ? subscriptAddressOf(*subscript, location) : addressOfStructLValue(operand);
        if (!address) return nullptr;
        auto element = irTypeForASTType(operand->resolvedType(), location);
        if (!element) return nullptr;
        if (!steps(*element)) {
            softFailLoweringAt(location, "lowering: ++/-- on an element or field that is no number or pointer");
            return nullptr;
        }
        auto old = emitLoad(address, *element);
        if (!old) return nullptr;
        auto updated = addOne(old);
        if (!updated) return nullptr;
        emitStore(address, updated);
        return returnNew ? updated : old;
    }
    auto identifier = QZNodeCast<QZIdentifierNode>(operand);
    if (!identifier) {
        softFailLoweringAt(location, "lowering: ++/-- on an operand that is no name, element or field");
        return nullptr;
    }
    const std::string& name = localKeyOf(*identifier);
    const std::string& spelling = identifier->identName();
    auto current = lowerIdentifier(*identifier);
    if (!current) return nullptr;
    if (!steps(current->type())) {
        softFailLoweringAt(location, "lowering: ++/-- on a value that is no number or pointer");
        return nullptr;
    }
    auto updated = addOne(current);
    if (!updated) return nullptr;

    // Written back to the place lowerIdentifier read, in its lookup order.
    uint64_t field = 0;
    QZTypePtr ivarType;
    if (auto pinned = pinnedLocals.find(name); pinned != pinnedLocals.end()) {
        auto address = emitInsnOpcode(QZIROpcode::AddrOf, QZIRType::ptrToType(pinned->second->type(), 0),
                                      {QZIROperand::useWithValueId(pinned->second->valueId())});
        emitStore(address, updated);
    } else if (locals.count(name)) {
        locals[name] = updated;
    } else if (currentClassInfo && currentSelf && mayNameInstanceVariable(*identifier) &&
               findIvar(currentClassInfo, spelling, &field, &ivarType)) {
        emitStore(emitFieldAddr(currentSelf, field, QZIRType::ptrToType(updated->type(), 0)), updated);
    } else if (auto global = mayNameGlobal(*identifier) ? globalsByName.find(spelling) : globalsByName.end();
               global != globalsByName.end()) {
        auto symbol = module->symbolForId(global->second);
        auto address = emitInsnOpcode(QZIROpcode::AddrOf, QZIRType::ptrToType(symbol->globalType, 0),
                                      {QZIROperand::symWithSymbolId(global->second)});
        emitStore(address, updated);
    }
    return returnNew ? updated : current;
}
