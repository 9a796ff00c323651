// Subscripts: element addresses of pointer and array bases, and element reads.
//
// Arrays are never loaded as values to be indexed: an array base decays to the address of its
// first element, typed as a pointer to the element, from wherever the array lives (frame slot,
// global, instance variable, struct field or a row of an enclosing array).
#include "common/Format.h"
#include "frontend/PointerType.h"
#include "lowering/IRLowering.h"

QZIRValuePtr QZIRLowering::emitSubscriptAddress(const QZNodePtr& base, const QZNodePtr& index,
                                                const QZSourceLocation& location,
                                                const std::optional<QZIRType>& resultType) {
    const QZTypePtr baseType = base ? base->resolvedType() : nullptr;
    QZIRValuePtr address;
    std::optional<QZIRType> elementPointer;
    if (baseType && baseType->kind() == QZTypeKind::Pointer) {
        address = lowerExpression(base);
        if (!address) return nullptr;
        elementPointer = irTypeForASTType(baseType, location);
        if (!elementPointer) return nullptr;
    } else if (auto array = std::dynamic_pointer_cast<QZArrayType>(baseType)) {
        auto element = irTypeForASTType(array->elementType(), location);
        if (!element) return nullptr;
        elementPointer = QZIRType::ptrToType(*element, 0);
        address = decayArrayBaseToPtr(base, *elementPointer, location);
        if (!address) return nullptr;
    } else {
        softFailLoweringAt(location, "lowering: subscript base must be a pointer or array");
        return nullptr;
    }
    auto indexValue = lowerExpression(index);
    if (!indexValue) return nullptr;
    indexValue = widenElementIndex(indexValue, index->resolvedType(), false, location);
    if (!indexValue) return nullptr;
    return emitInsnOpcode(QZIROpcode::ElementAddr, resultType ? *resultType : *elementPointer,
                          {QZIROperand::useWithValueId(address->valueId()),
                           QZIROperand::useWithValueId(indexValue->valueId())});
}

QZIRValuePtr QZIRLowering::widenElementIndex(const QZIRValuePtr& index, const QZTypePtr& indexType,
                                             bool negated, const QZSourceLocation& location) {
    if (!indexType || indexType->byteWidth() > 2) return index;
    // A signed index keeps its sign: the element address counts backwards for a negative one.
    bool signedIndex = indexType->isSigned() || negated;
    if (indexType->byteWidth() == 2 && !signedIndex) return index;
    return coerceValue(index, indexType, signedIndex ? QZType::i16Type() : QZType::u16Type(), location);
}

QZIRValuePtr QZIRLowering::subscriptAddressOf(const QZSubscriptExprNode& node, const QZSourceLocation& location) {
    if (auto reused = reusedAddresses.find(&node); reused != reusedAddresses.end()) return reused->second;
    if (isClassInstanceElement(node)) {
        // The instances are indexed by the size of the pointer's class: a pointer that may lead to
        // an array of a subclass of another size would be indexed wrongly.
        const auto& pointee = static_cast<const QZPointerType&>(*node.base()->resolvedType()).pointeeType();
        if (auto wider = subclassOfAnotherSize(pointee->displayName())) {
            softFailLoweringAt(location, QZFormat("lowering: an element of a '%@@' is not supported: its subclass "
                                                  "'%@' has instances of another size, and an array of instances is "
                                                  "indexed by the size of the pointer's class",
                                                  pointee->displayName(), *wider));
            return nullptr;
        }
    }
    return emitSubscriptAddress(node.base(), node.index(), location);
}

std::optional<std::string> QZIRLowering::subclassOfAnotherSize(const std::string& className) const {
    auto found = classesByName.find(className);
    if (found == classesByName.end() || !found->second->instanceLayout) return std::nullopt;
    const auto size = found->second->instanceLayout->size();
    for (const auto& [name, record] : classesByName) {
        if (!record->instanceLayout || record->instanceLayout->size() == size) continue;
        for (auto ancestor = record->parent; ancestor; ancestor = ancestor->parent)
            if (ancestor == found->second) return name;
    }
    return std::nullopt;
}

QZIRValuePtr QZIRLowering::decayArrayBaseToPtr(const QZNodePtr& array, const QZIRType& elementPtrType,
                                               const QZSourceLocation& location) {
    if (auto identifier = QZNodeCast<QZIdentifierNode>(array)) {
        const std::string& name = identifier->identName();
        if (auto pinned = pinnedLocals.find(localKeyOf(*identifier)); pinned != pinnedLocals.end()) {
            return emitInsnOpcode(QZIROpcode::AddrOf, elementPtrType,
                                  {QZIROperand::useWithValueId(pinned->second->valueId())});
        }
        if (auto global = mayNameGlobal(*identifier) ? globalsByName.find(name) : globalsByName.end();
            global != globalsByName.end()) {
            return emitInsnOpcode(QZIROpcode::AddrOf, elementPtrType, {QZIROperand::symWithSymbolId(global->second)});
        }
        uint64_t field = 0;
        if (currentClassInfo && currentSelf && mayNameInstanceVariable(*identifier) &&
            findIvar(currentClassInfo, name, &field, nullptr)) {
            return emitFieldAddr(currentSelf, field, elementPtrType);
        }
        softFailLoweringAt(location, QZFormat("lowering: array '%@' is neither a pinned local, global, nor ivar", name));
        return nullptr;
    }
    if (auto inner = QZNodeCast<QZSubscriptExprNode>(array)) {
        // A row of an enclosing array: the row's address is the address of its first element.
        return emitSubscriptAddress(inner->base(), inner->index(), inner->location(), elementPtrType);
    }
    if (auto member = QZNodeCast<QZMemberAccessNode>(array)) {
        QZTypePtr owner = memberOwnerType(*member);
        if (owner && owner->kind() == QZTypeKind::Class) {
            auto record = classesByName.find(owner->displayName());
            if (record == classesByName.end()) {
                softFailLoweringAt(location, QZFormat("lowering: unknown class '%@'", owner->displayName()));
                return nullptr;
            }
            uint64_t field = 0;
            if (!findIvar(record->second, member->memberName(), &field, nullptr)) {
                softFailLoweringAt(location, QZFormat("lowering: class '%@' has no ivar '%@'", owner->displayName(),
                                                      member->memberName()));
                return nullptr;
            }
            auto object = lowerExpression(member->base());
            if (!object) return nullptr;
            return emitFieldAddr(object, field, elementPtrType);
        }
        auto structType = std::dynamic_pointer_cast<QZStructType>(owner);
        if (owner && owner->kind() == QZTypeKind::Struct && structType) {
            uint64_t field = 0;
            if (!QZIRLowering::structType(*structType, member->memberName(), &field, nullptr)) {
                softFailLoweringAt(location, QZFormat("lowering: struct '%@' has no field '%@'", owner->displayName(),
                                                      member->memberName()));
                return nullptr;
            }
            auto base = member->isArrow() ? lowerExpression(member->base()) : addressOfStructLValue(member->base());
            if (!base) return nullptr;
            return emitFieldAddr(base, field, elementPtrType);
        }
        softFailLoweringAt(location, "lowering: array subscript base must be a struct or class member");
        return nullptr;
    }
    if (auto deref = QZNodeCast<QZUnaryExprNode>(array); deref && deref->op() == QZUnaryOp::Deref) {
        return rowThroughPointer(*deref, elementPtrType);
    }
    softFailLoweringAt(location, "lowering: array subscript base must be a simple identifier");
    return nullptr;
}

QZIRValuePtr QZIRLowering::lowerSubscriptExpr(const QZSubscriptExprNode& node) {
    // A row of an array of arrays read as a value is the address of the row's first element, as
    // an array variable or an array field is; its bytes are never the value.
    if (auto row = std::dynamic_pointer_cast<QZArrayType>(node.resolvedType())) {
        auto element = irTypeForASTType(row->elementType(), node.location());
        if (!element) return nullptr;
        return emitSubscriptAddress(node.base(), node.index(), node.location(), QZIRType::ptrToType(*element, 0));
    }
    auto address = subscriptAddressOf(node, node.location());
    if (!address) return nullptr;
    // An element of an array of class instances (`new C[n]`) is an instance in place: its value
    // is its address, as every class value is the address of its object.
    if (isClassInstanceElement(node)) return address;
    auto type = irTypeForASTType(node.resolvedType(), node.location());
    if (!type) return nullptr;
    // A class-pointer element is read without a retain: a subscript read is borrowed.
    return emitLoad(address, *type);
}

bool QZIRLowering::isClassInstanceElement(const QZSubscriptExprNode& node) {
    const QZTypePtr baseType = node.base() ? node.base()->resolvedType() : nullptr;
    const auto* pointer = dynamic_cast<const QZPointerType*>(baseType.get());
    return pointer && pointer->pointeeType() && pointer->pointeeType()->kind() == QZTypeKind::Class;
}
