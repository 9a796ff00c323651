// Struct lvalues, member reads, accessor calls and stores to instance variables named bare.
//
// Struct values are never loaded whole to reach a field: every field access goes through the
// struct's address, which addressOfStructLValue derives from the place the struct lives.
#include "common/Format.h"
#include "frontend/PointerType.h"
#include "lowering/IRLowering.h"
#include "sema/BuiltinClone.h"

QZTypePtr QZIRLowering::memberOwnerType(const QZMemberAccessNode& node) {
    QZTypePtr type = node.base() ? node.base()->resolvedType() : nullptr;
    if (auto pointer = std::dynamic_pointer_cast<QZPointerType>(type)) return pointer->pointeeType();
    return type;
}

bool QZIRLowering::findIvar(const QZIRClassInfoPtr& start, const std::string& name, uint64_t* index,
                            QZTypePtr* type) {
    for (auto record = start; record; record = record->parent) {
        auto field = record->ivarFieldIndex.find(name);
        if (field == record->ivarFieldIndex.end()) continue;
        auto sourceType = record->ivarASTType.find(name);
        if (sourceType == record->ivarASTType.end()) return false;
        if (index) *index = field->second;
        if (type) *type = sourceType->second;
        return true;
    }
    return false;
}

QZIRValuePtr QZIRLowering::addressOfStructLValue(const QZNodePtr& expr) {
    if (!expr) return nullptr;
    if (auto reused = reusedAddresses.find(expr.get()); reused != reusedAddresses.end()) return reused->second;
    switch (expr->nodeKind()) {
    case QZNodeKind::Identifier: {
        const auto& identifier = static_cast<const QZIdentifierNode&>(*expr);
        const std::string& name = identifier.identName();
        if (auto pinned = pinnedLocals.find(localKeyOf(identifier)); pinned != pinnedLocals.end()) {
            return emitInsnOpcode(QZIROpcode::AddrOf, QZIRType::ptrToType(pinned->second->type(), 0),
                                  {QZIROperand::useWithValueId(pinned->second->valueId())});
        }
        if (auto global = mayNameGlobal(identifier) ? globalsByName.find(name) : globalsByName.end();
            global != globalsByName.end()) {
            auto symbol = module->symbolForId(global->second);
            if (!symbol) {
                softFailLoweringAt(expr->location(), QZFormat("lowering: global '%@' lost its symbol", name));
                return nullptr;
            }
            return emitInsnOpcode(QZIROpcode::AddrOf, QZIRType::ptrToType(symbol->globalType, 0),
                                  {QZIROperand::symWithSymbolId(global->second)});
        }
        // An instance parameter holds the address of the caller's instance.
        if (auto bound = locals.find(localKeyOf(identifier));
            bound != locals.end() && bound->second && expr->resolvedType() &&
            expr->resolvedType()->kind() == QZTypeKind::Class) {
            return bound->second;
        }
        uint64_t field = 0;
        QZTypePtr sourceType;
        if (currentClassInfo && currentSelf && mayNameInstanceVariable(identifier) &&
            findIvar(currentClassInfo, name, &field, &sourceType)) {
            auto type = irTypeForASTType(sourceType, expr->location());
            if (!type) return nullptr;
            return emitFieldAddr(currentSelf, field, QZIRType::ptrToType(*type, 0));
        }
        softFailLoweringAt(expr->location(),
                           QZFormat("lowering: struct '%@' is neither a pinned local, global, nor ivar", name));
        return nullptr;
    }
    case QZNodeKind::MethodCallExpr:
        // A clone's copy is an object on the heap, reached through its pointer.
        if (QZIsBuiltinClone(expr)) return lowerExpression(expr);
        return addressOfStructResult(expr);
    case QZNodeKind::CallExpr: return addressOfStructResult(expr);
    // A struct chosen by `?:` is a value of the statement's own, as a call's struct result is;
    // so is the value an assignment stored (`(x = y).a`), which the place it went to keeps.
    case QZNodeKind::TernaryExpr:
    case QZNodeKind::AssignExpr: return addressOfStructResult(expr);
    case QZNodeKind::MemberAccess: {
        const auto& member = static_cast<const QZMemberAccessNode&>(*expr);
        if (member.resolvedGetterMethod()) return addressOfStructResult(expr);
        QZTypePtr owner = memberOwnerType(member);
        if (owner && owner->kind() == QZTypeKind::Class) {
            auto record = classesByName.find(owner->displayName());
            if (record == classesByName.end()) {
                softFailLoweringAt(expr->location(),
                                   QZFormat("lowering: unknown class '%@' for struct-ivar address", owner->displayName()));
                return nullptr;
            }
            uint64_t field = 0;
            QZTypePtr sourceType;
            if (!findIvar(record->second, member.memberName(), &field, &sourceType)) {
                softFailLoweringAt(expr->location(), QZFormat("lowering: class '%@' has no ivar '%@'",
                                                              owner->displayName(), member.memberName()));
                return nullptr;
            }
            auto object = lowerExpression(member.base());
            if (!object) return nullptr;
            auto type = irTypeForASTType(sourceType, expr->location());
            if (!type) return nullptr;
            return emitFieldAddr(object, field, QZIRType::ptrToType(*type, 0));
        }
        auto structType = std::dynamic_pointer_cast<QZStructType>(owner);
        if (owner && owner->kind() == QZTypeKind::Struct && structType) {
            auto base = member.isArrow() ? lowerExpression(member.base()) : addressOfStructLValue(member.base());
            if (!base) return nullptr;
            uint64_t field = 0;
            QZTypePtr fieldType;
            if (!QZIRLowering::structType(*structType, member.memberName(), &field, &fieldType)) {
                softFailLoweringAt(expr->location(), QZFormat("lowering: struct '%@' has no field '%@'",
                                                              owner->displayName(), member.memberName()));
                return nullptr;
            }
            auto type = irTypeForASTType(fieldType, expr->location());
            if (!type) return nullptr;
            return emitFieldAddr(base, field, QZIRType::ptrToType(*type, 0));
        }
        softFailLoweringAt(expr->location(), "lowering: struct field-address needs a struct-typed base");
        return nullptr;
    }
    case QZNodeKind::SubscriptExpr:
        return subscriptAddressOf(static_cast<const QZSubscriptExprNode&>(*expr), expr->location());
    case QZNodeKind::UnaryExpr: {
        const auto& unary = static_cast<const QZUnaryExprNode&>(*expr);
        if (unary.op() == QZUnaryOp::Deref) return lowerExpression(unary.operand());
        break;
    }
    // The analysis keeps a cast of a struct or an instance only to its own type or, for an
    // instance, to a class it derives from: the value is the operand's, in the operand's place.
    case QZNodeKind::CastExpr: return addressOfStructLValue(static_cast<const QZCastExprNode&>(*expr).operand());
    default: break;
    }
    softFailLoweringAt(expr->location(), "lowering: struct address not derivable from this lvalue");
    return nullptr;
}

QZIRValuePtr QZIRLowering::addressOfStructResult(const QZNodePtr& expr) {
    const QZTypePtr& sourceType = expr->resolvedType();
    if (!sourceType || sourceType->kind() != QZTypeKind::Struct) {
        softFailLoweringAt(expr->location(), "lowering: struct address not derivable from this lvalue");
        return nullptr;
    }
    auto type = irTypeForASTType(sourceType, expr->location());
    if (!type) return nullptr;
    // The value stays the statement's owned temporary (when it holds objects), so the end of the
    // statement lets go of its objects exactly as for a struct result nothing reads.
    auto value = lowerExpression(expr);
    if (!value) return nullptr;
    auto& slot = resultSlots[expr.get()];
    if (!slot) slot = addTemporarySlot(*type);
    auto address = emitSlotAddress(slot, *type);
    emitStoreLeavingOwnership(address, value);
    return address;
}

// A field read as a value; an array field stands for the address of its first element, as an
// array variable does, so `u8@ p = rows[1].cells;` points into the row.
QZIRValuePtr QZIRLowering::loadFieldValue(const QZIRValuePtr& base, uint64_t field, const QZTypePtr& fieldType,
                                          const QZSourceLocation& location) {
    if (auto array = std::dynamic_pointer_cast<QZArrayType>(fieldType)) {
        auto element = irTypeForASTType(array->elementType(), location);
        return element ? emitFieldAddr(base, field, QZIRType::ptrToType(*element, 0)) : nullptr;
    }
    auto type = irTypeForASTType(fieldType, location);
    if (!type) return nullptr;
    return emitLoad(emitFieldAddr(base, field, QZIRType::ptrToType(*type, 0)), *type);
}

QZIRValuePtr QZIRLowering::lowerMemberAccess(const QZMemberAccessNode& node) {
    if (node.resolvedGetterMethod() && node.resolvedGetterClass()) {
        if (refuseAccessorOnInstance(node.base(), *node.resolvedGetterMethod(), node.location())) return nullptr;
        auto receiver = lowerExpression(node.base());
        if (!receiver) return nullptr;
        holdReceiverForCall(node.base(), receiver);
        std::optional<QZIRType> resultType;
        if (node.resolvedType() && !node.resolvedType()->isVoid()) {
            resultType = irTypeForASTType(node.resolvedType(), node.location());
            if (!resultType) return nullptr;
        }
        const QZMethodDeclNode& getter = *node.resolvedGetterMethod();
        auto value = emitAccessorCallTo(getter, *node.resolvedGetterClass(), receiver, {}, resultType, node.location());
        // A getter that hands over a new reference makes an owned temporary, like the same call
        // written as a method call: the end of the statement drops the reference nobody took.
        if (value && astTypeIsClassPointer(node.resolvedType()) && getterReturnsRetained(node)) {
            registerOwnedTemp(value);
        }
        // A struct holding strong pointers comes back as the reader's own copy, as from the call.
        registerOwnedAggregateResult(value, node.resolvedType());
        return value;
    }
    QZTypePtr owner = memberOwnerType(node);
    auto structType = std::dynamic_pointer_cast<QZStructType>(owner);
    if (owner && owner->kind() == QZTypeKind::Struct && structType) {
        uint64_t field = 0;
        QZTypePtr fieldType;
        if (!QZIRLowering::structType(*structType, node.memberName(), &field, &fieldType)) {
            softFailLoweringAt(node.location(), QZFormat("lowering: struct '%@' has no field '%@'", owner->displayName(),
                                                         node.memberName()));
            return nullptr;
        }
        auto base = node.isArrow() ? lowerExpression(node.base()) : addressOfStructLValue(node.base());
        if (!base) return nullptr;
        return loadFieldValue(base, field, fieldType, node.location());
    }
    if (owner && owner->kind() == QZTypeKind::Class) {
        auto record = classesByName.find(owner->displayName());
        if (record == classesByName.end()) {
            softFailLoweringAt(node.location(),
                               QZFormat("lowering: unknown class '%@' for member access", owner->displayName()));
            return nullptr;
        }
        uint64_t field = 0;
        QZTypePtr sourceType;
        if (!findIvar(record->second, node.memberName(), &field, &sourceType)) {
            softFailLoweringAt(node.location(), QZFormat("lowering: class '%@' has no ivar '%@'", owner->displayName(),
                                                         node.memberName()));
            return nullptr;
        }
        auto object = lowerExpression(node.base());
        if (!object) return nullptr;
        // The read takes no reference: member reads are borrowed.
        return loadFieldValue(object, field, sourceType, node.location());
    }
    softFailLoweringAt(node.location(), "lowering: member access on non-class base");
    return nullptr;
}

QZIRValuePtr QZIRLowering::emitAccessorCallTo(const QZMethodDeclNode& accessor, const std::string& className,
                                              const QZIRValuePtr& receiver, const std::vector<QZIRValuePtr>& args,
                                              const std::optional<QZIRType>& resultType,
                                              const QZSourceLocation& location) {
    const std::string& methodPart = accessor.symbolName();
    auto symbolId = symbolIdForName(QZFormat("%@$%@", className, methodPart));
    if (!symbolId) {
        auto record = classesByName.find(className);
        for (auto ancestor = record != classesByName.end() ? record->second->parent : nullptr; ancestor && !symbolId;
             ancestor = ancestor->parent) {
            symbolId = symbolIdForName(QZFormat("%@$%@", ancestor->className, methodPart));
        }
    }
    if (!symbolId) {
        softFailLoweringAt(location,
                           QZFormat("lowering: property accessor '%@.%@' not found", className, accessor.methodName()));
        return nullptr;
    }
    // An accessor with a vtable slot is dispatched as a call of the same method is, so that an
    // override answers the property too, and a null receiver stops the run naming the accessor.
    if (auto record = classesByName.find(className); record != classesByName.end() && record->second->needsVtable) {
        if (auto slot = record->second->methodSlot.find(methodPart); slot != record->second->methodSlot.end()) {
            emitNullReceiverStop(receiver, QZFormat("%@.%@", className, accessor.methodName()));
            return emitVTblDispatch(receiver, slot->second, args, resultType);
        }
    }
    auto symbol = module->symbolForId(*symbolId);
    QZIRCallConv convention = callConvForSymbol(*symbol);
    std::vector<QZIRValuePtr> callArgs{receiver};
    callArgs.insert(callArgs.end(), args.begin(), args.end());
    return emitCall(*symbolId, convention, callArgs, resultType);
}

QZIRValuePtr QZIRLowering::lowerIvarStoreNamed(const std::string& name, const QZNodePtr& rhs,
                                               const QZSourceLocation& location) {
    uint64_t field = 0;
    QZTypePtr sourceType;
    if (!findIvar(currentClassInfo, name, &field, &sourceType)) {
        softFailLoweringAt(location, QZFormat("lowering: ivar '%@' not found", name));
        return nullptr;
    }
    // A class-pointer variable: load old, retain or take over the new value, release old, store.
    return lowerFieldStore(currentSelf, field, sourceType, rhs, location);
}
