// Assignment: the plain form and the twelve compound forms, to every kind of target.
//
// A compound assignment is lowered as the plain assignment of its binary expression (x op= y as
// x = x op y): the one the analysis typed as that operator written out is, whose value the plain
// assignment converts into x; a place the analysis gave none (a pointer, an enum) computes in its
// own type. Its target is evaluated once: the element
// address, the struct address, the object or the receiver is computed before the rebuilt
// assignment and reused by both of its reads of the target, so a[f()] += 1 calls f once.
//
// Stores into strong class-pointer places follow one order: load the old value, the new-value
// step (retain a borrowed value, take over an owned one), release the old value, store; an
// array element's old value is read before the right-hand side and released after the store. Every strong
// place counts: variables in SSA form or in the frame, globals, instance variables, fields of
// structs and elements of arrays wherever they live, and places reached through pointers. A
// struct or array holding strong pointers, stored whole, counts each of them (StrongAggregates.cpp);
// a weak place takes no reference.
#include "common/Format.h"
#include "lowering/IRLowering.h"

bool QZIRLowering::binaryOpForCompoundAssign(QZAssignOp assignOp, int64_t* binaryOp) {
    auto op = static_cast<int64_t>(assignOp);
    if (op < 1 || op > 12) return false;
    if (binaryOp) *binaryOp = op - 1;
    return true;
}

QZIRValuePtr QZIRLowering::lowerAssignExpr(const QZAssignExprNode& node) {
    const QZNodePtr& lhs = node.lhs();
    const QZNodePtr& rhs = node.rhs();
    if (node.assignOp() != QZAssignOp::Assign) {
        int64_t binaryOp = 0;
        if (!binaryOpForCompoundAssign(node.assignOp(), &binaryOp)) {
            softFailLoweringAt(node.location(), "lowering: unsupported compound-assignment operator");
            return nullptr;
        }
        // The target's side effects happen once: what both reads of it need is computed now.
        std::vector<const QZASTNode*> reusedValueKeys, reusedAddressKeys;
        auto reuseValue = [&](const QZNodePtr& part) {
            auto value = lowerExpression(part);
            if (value) {
                reusedValues[part.get()] = value;
                reusedValueKeys.push_back(part.get());
            }
            return value != nullptr;
        };
        auto reuseAddress = [&](const QZASTNode* key, const QZIRValuePtr& address) {
            if (address) {
                reusedAddresses[key] = address;
                reusedAddressKeys.push_back(key);
            }
            return address != nullptr;
        };
        bool ready = true;
        if (auto subscript = QZNodeCast<QZSubscriptExprNode>(lhs)) {
            ready = reuseAddress(subscript.get(), emitSubscriptAddress(subscript->base(), subscript->index(), node.location()));
        } else if (auto member = QZNodeCast<QZMemberAccessNode>(lhs)) {
            QZTypePtr owner = memberOwnerType(*member);
            bool structDot = owner && owner->kind() == QZTypeKind::Struct && !member->isArrow();
            ready = structDot ? reuseAddress(member->base().get(), addressOfStructLValue(member->base()))
                              : reuseValue(member->base());
        } else if (auto unary = QZNodeCast<QZUnaryExprNode>(lhs); unary && unary->op() == QZUnaryOp::Deref) {
            ready = reuseValue(unary->operand());
        }
        QZIRValuePtr result;
        if (ready) {
            QZNodePtr binary = node.storedOperation();
            if (!binary) {
                binary = QZMakeNode<QZBinaryExprNode>(static_cast<QZBinaryOp>(binaryOp), lhs, rhs, node.location());
                binary->setResolvedType(lhs && lhs->resolvedType() ? lhs->resolvedType() : node.resolvedType());
            }
            QZAssignExprNode plain(QZAssignOp::Assign, lhs, binary, node.location());
            plain.setResolvedType(node.resolvedType() ? node.resolvedType() : (lhs ? lhs->resolvedType() : nullptr));
            result = lowerAssignExpr(plain);
        }
        for (auto key : reusedValueKeys) reusedValues.erase(key);
        for (auto key : reusedAddressKeys) reusedAddresses.erase(key);
        return result;
    }

    if (auto target = QZNodeCast<QZIdentifierNode>(lhs); target && valueClassLocals.count(localKeyOf(*target))) {
        return lowerObjectCopyAssign(localKeyOf(*target), rhs);
    }
    if (auto member = QZNodeCast<QZMemberAccessNode>(lhs)) {
        if (node.resolvedSetterMethod() && node.resolvedSetterClass()) {
            if (refuseAccessorOnInstance(member->base(), *node.resolvedSetterMethod(), node.location())) return nullptr;
            auto receiver = lowerExpression(member->base());
            if (!receiver) return nullptr;
            holdReceiverForCall(member->base(), receiver);
            // A compound property assignment arrives with a getter read of the same receiver
            // node inside its right-hand side: that read reuses the receiver, so o().n += 1
            // calls o() once.
            bool reusing = reusedValues.emplace(member->base().get(), receiver).second;
            auto value = lowerExpression(rhs);
            if (reusing) reusedValues.erase(member->base().get());
            if (!value) return nullptr;
            const auto& params = node.resolvedSetterMethod()->parameters();
            if (!params.empty()) {
                value = coerceValue(value, rhs->resolvedType(), params[0]->paramType(), node.location());
                if (!value) return nullptr;
            }
            emitAccessorCallTo(*node.resolvedSetterMethod(), *node.resolvedSetterClass(), receiver, {value},
                               std::nullopt, node.location());
            return value;
        }
        return lowerMemberAssign(*member, rhs, node.location());
    }

    if (auto subscript = QZNodeCast<QZSubscriptExprNode>(lhs)) {
        auto address = subscriptAddressOf(*subscript, node.location());
        if (!address) return nullptr;
        const QZTypePtr& elementType = subscript->resolvedType();
        // An instance inside an array of instances takes a copy of the object, as a stack
        // instance assigned an object does; its vtable pointer stays its own class's.
        if (isClassInstanceElement(*subscript) && elementType) {
            auto record = classesByName.find(elementType->displayName());
            if (record != classesByName.end()) return copyObjectOnto(address, record->second, rhs);
        }
        // Every strong element counts, wherever its array lives or a pointer leads.
        bool strong = astTypeIsClassPointer(elementType);
        QZIRValuePtr old;
        if (strong && elementType) {
            // The old element is read before the right-hand side can change it.
            if (auto type = irTypeForASTType(elementType, node.location())) old = emitLoad(address, *type);
        }
        auto value = lowerExpression(rhs);
        if (!value) return nullptr;
        if (elementType) value = coerceValue(value, rhs->resolvedType(), elementType, node.location());
        if (!value) return nullptr;
        if (strong) {
            takeReferenceForStrongStore(value, rhs);
            emitStore(address, value);
            if (old) emitRelease(old);
        } else if (elementType) {
            emitStoreCountedAs(address, value, rhs, elementType, value->type());
        } else {
            emitStore(address, value);
        }
        return value;
    }

    if (auto unary = QZNodeCast<QZUnaryExprNode>(lhs); unary && unary->op() == QZUnaryOp::Deref) {
        auto pointer = lowerExpression(unary->operand());
        if (!pointer) return nullptr;
        // An object given an instance (`@p = k;`) takes a copy of its instance variables, as a
        // stack instance assigned an object does; its header and vtable pointer stay its own.
        if (const QZTypePtr& type = lhs->resolvedType(); type && type->kind() == QZTypeKind::Class) {
            auto record = classesByName.find(type->displayName());
            if (record != classesByName.end()) return copyObjectOnto(pointer, record->second, rhs);
        }
        auto value = lowerExpression(rhs);
        if (!value) return nullptr;
        if (lhs->resolvedType()) value = coerceValue(value, rhs->resolvedType(), lhs->resolvedType(), node.location());
        if (!value) return nullptr;
        auto type = astTypeIsClassPointer(lhs->resolvedType()) ? irTypeForASTType(lhs->resolvedType(), node.location())
                                                               : std::optional<QZIRType>(value->type());
        if (!type) return nullptr;
        emitStoreCountedAs(pointer, value, rhs, lhs->resolvedType(), *type);
        return value;
    }

    auto identifier = QZNodeCast<QZIdentifierNode>(lhs);
    if (!identifier) {
        softFailLoweringAt(node.location(), "lowering: only simple-identifier or member-access LHS supported");
        return nullptr;
    }
    const std::string& name = localKeyOf(*identifier);
    const std::string& spelling = identifier->identName();
    const QZTypePtr& targetType = lhs->resolvedType();

    if (auto pinned = pinnedLocals.find(name); pinned != pinnedLocals.end()) {
        auto value = lowerExpression(rhs);
        if (!value) return nullptr;
        if (targetType) value = coerceValue(value, rhs->resolvedType(), targetType, node.location());
        if (!value) return nullptr;
        auto address = emitInsnOpcode(QZIROpcode::AddrOf, QZIRType::ptrToType(pinned->second->type(), 0),
                                      {QZIROperand::useWithValueId(pinned->second->valueId())});
        // A strong local whose address is taken is counted through its slot, and a struct local
        // holding strong pointers as any such struct is; a parameter holds no reference.
        bool uncountedPointer = astTypeIsClassPointer(targetType) && !strongLocals.count(name);
        emitStoreCountedAs(address, value, rhs, uncountedPointer ? nullptr : targetType, pinned->second->type());
        return value;
    }

    if (currentClassInfo && currentSelf && mayNameInstanceVariable(*identifier) && !locals.count(name) &&
        findIvar(currentClassInfo, spelling, nullptr, nullptr)) {
        return lowerIvarStoreNamed(spelling, rhs, node.location());
    }

    if (auto global = mayNameGlobal(*identifier) ? globalsByName.find(spelling) : globalsByName.end();
        global != globalsByName.end() && !locals.count(name)) {
        auto symbol = module->symbolForId(global->second);
        if (!symbol) {
            softFailLoweringAt(node.location(), QZFormat("lowering: global '%@' lost its symbol", spelling));
            return nullptr;
        }
        auto value = lowerExpression(rhs);
        if (!value) return nullptr;
        if (targetType) value = coerceValue(value, rhs->resolvedType(), targetType, node.location());
        if (!value) return nullptr;
        auto address = emitInsnOpcode(QZIROpcode::AddrOf, QZIRType::ptrToType(symbol->globalType, 0),
                                      {QZIROperand::symWithSymbolId(global->second)});
        emitStoreCountedAs(address, value, rhs, targetType, symbol->globalType.value_or(value->type()));
        return value;
    }

    auto value = lowerExpression(rhs);
    if (!value) return nullptr;
    auto previous = locals.find(name);
    QZIRValuePtr prior = previous != locals.end() ? previous->second : nullptr;
    if (prior && rhs->resolvedType() && targetType) {
        value = coerceValue(value, rhs->resolvedType(), targetType, node.location());
        if (!value) return nullptr;
    }
    bool strong = strongLocals.count(name) > 0;
    if (strong && prior) {
        takeReferenceForStrongStore(value, rhs);
        emitRelease(prior);
    } else if (strong && astTypeIsClassPointer(targetType)) {
        takeReferenceForStrongStore(value, rhs);
    }
    // A weak local takes no reference: what it is given dies with the statement unless held
    // elsewhere.
    if (!astTypeIsWeakClassPointer(targetType)) consumeOwnedTemp(value);
    locals[name] = value;
    return value;
}

QZIRValuePtr QZIRLowering::lowerMemberAssign(const QZMemberAccessNode& lhs, const QZNodePtr& rhs,
                                             const QZSourceLocation& location) {
    QZTypePtr owner = memberOwnerType(lhs);
    auto structType = std::dynamic_pointer_cast<QZStructType>(owner);
    if (owner && owner->kind() == QZTypeKind::Struct && structType) {
        uint64_t field = 0;
        QZTypePtr fieldType;
        if (!QZIRLowering::structType(*structType, lhs.memberName(), &field, &fieldType)) {
            softFailLoweringAt(location, QZFormat("lowering: struct '%@' has no field '%@'", owner->displayName(),
                                                  lhs.memberName()));
            return nullptr;
        }
        auto base = lhs.isArrow() ? lowerExpression(lhs.base()) : addressOfStructLValue(lhs.base());
        if (!base) return nullptr;
        // Every place a struct lives in lets go of its strong fields when it goes (an object's
        // teardown, a local's scope), so a store there counts wherever the struct is.
        return lowerFieldStore(base, field, fieldType, rhs, location);
    }
    if (owner && owner->kind() == QZTypeKind::Class) {
        auto record = classesByName.find(owner->displayName());
        if (record == classesByName.end()) {
            softFailLoweringAt(location, QZFormat("lowering: unknown class '%@' for member store", owner->displayName()));
            return nullptr;
        }
        uint64_t field = 0;
        QZTypePtr fieldType;
        if (!findIvar(record->second, lhs.memberName(), &field, &fieldType) || !fieldType) {
            softFailLoweringAt(location, QZFormat("lowering: class '%@' has no ivar '%@'", owner->displayName(),
                                                  lhs.memberName()));
            return nullptr;
        }
        auto object = lowerExpression(lhs.base());
        if (!object) return nullptr;
        return lowerFieldStore(object, field, fieldType, rhs, location);
    }
    softFailLoweringAt(location, "lowering: only class-member assignments supported on member LHS");
    return nullptr;
}

QZIRValuePtr QZIRLowering::lowerFieldStore(const QZIRValuePtr& base, uint64_t field, const QZTypePtr& fieldType,
                                           const QZNodePtr& rhs, const QZSourceLocation& location) {
    auto value = lowerExpression(rhs);
    if (!value) return nullptr;
    value = coerceValue(value, rhs->resolvedType(), fieldType, location);
    if (!value) return nullptr;
    auto type = irTypeForASTType(fieldType, location);
    if (!type) return nullptr;
    auto address = emitFieldAddr(base, field, QZIRType::ptrToType(*type, 0));
    emitStoreCountedAs(address, value, rhs, fieldType, *type);
    return value;
}
