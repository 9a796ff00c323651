// Local variable declarations. A local the frame layout left out is held in SSA form: its name
// is bound in `locals` to its current value. A frame-resident local is written through the
// address of its slot. A strong class-pointer local, a local array of strong pointers, and a
// struct or array local holding strong pointers join the innermost reference-counting scope,
// which releases them when the scope ends; a weak local takes no reference.
#include <algorithm>

#include "lowering/IRLowering.h"
#include "sema/TypeCasts.h"

namespace {

bool isStrongArray(const QZTypePtr& type) {
    auto array = QZTypeAs<QZArrayType>(type);
    return array && QZIRLowering::astTypeIsClassPointer(array->elementType());
}

}  // namespace

void QZIRLowering::lowerVarDecl(QZVariableDeclNode& decl) {
    const std::string& name = decl.localKey();
    const QZTypePtr& type = decl.declaredType();
    const QZNodePtr& init = decl.initialiser();
    auto byteList = QZNodeCast<QZBlockNode>(init);
    auto joinScope = [&] { joinInnermostArcScope(name); };

    if (isStrongArray(type)) {
        strongArrayLocals[name] = std::static_pointer_cast<QZArrayType>(typeSizedByInitialiser(type, init));
        joinScope();
    }

    bool strong = astTypeIsClassPointer(type);
    if (auto pinned = pinnedLocals.find(name); pinned != pinnedLocals.end()) {
        // A strong local in the frame, and a stack instance holding strong pointers, are let go
        // where their scope ends, as the strong locals held in SSA form are.
        if (strong) strongLocals.insert(name);
        // A struct local, or an array of structs, holding strong pointers is released whole.
        bool countedAggregate = !strongArrayLocals.count(name) && isCountedAggregate(type);
        if (countedAggregate) countedAggregateLocals[name] = typeSizedByInitialiser(type, init);
        else countedAggregateLocals.erase(name);
        lowerPinnedVarDecl(decl, pinned->second);
        // A stack instance whose class has a dealloc, or holds strong pointers, is let go too.
        auto valueClass = valueClassLocals.find(name);
        bool instanceNeedsEnd =
            valueClass != valueClassLocals.end() &&
            (deallocSymbolOf(*valueClass->second) ||
             std::any_of(valueClass->second->ivarASTType.begin(), valueClass->second->ivarASTType.end(),
                         [this](const auto& ivar) { return typeHoldsStrongReferences(ivar.second); }));
        if (strong || instanceNeedsEnd || countedAggregate) joinScope();
        return;
    }

    if (!init) {
        auto irType = irTypeForASTType(type, decl.location());
        if (!irType) return;
        locals[name] = emitZeroOfType(*irType);
        if (strong) {
            strongLocals.insert(name);
            joinScope();
        }
        return;
    }
    if (byteList) {
        // An array or struct is here only when its type could not be mapped: say why.
        bool aggregate = type && (type->kind() == QZTypeKind::Array || type->kind() == QZTypeKind::Struct);
        if (aggregate && !irTypeForASTType(type, decl.location())) return;
        if (auto value = lowerScalarByteListInit(*byteList, type, decl.location())) locals[name] = value;
        return;
    }
    auto startBlock = currentBlock;
    auto value = lowerExpression(init);
    if (!value) return;
    if (type) value = coerceValue(value, init->resolvedType(), type, decl.location());
    if (!value) return;
    if (strong) {
        takeReferenceForStrongStore(value, init);
        strongLocals.insert(name);
        joinScope();
    }
    // A weak local takes no reference: an object only it is given dies with the statement.
    if (!astTypeIsWeakClassPointer(type)) consumeOwnedTemp(value);
    locals[name] = value;
    flushOwnedTempsFrom(startBlock);
}

void QZIRLowering::lowerPinnedVarDecl(const QZVariableDeclNode& decl, const QZIRPinnedLocalPtr& slot) {
    const std::string& name = decl.localKey();
    const QZTypePtr& type = decl.declaredType();
    const QZNodePtr& init = decl.initialiser();
    auto byteList = QZNodeCast<QZBlockNode>(init);
    slot->setDeclaration(irSourcePoint(decl.location()));
    if (slot->type().is(QZIRTypeKind::Agg) && !init) {
        if (auto valueClass = valueClassLocals.find(name);
            valueClass != valueClassLocals.end() && valueClass->second->selfPtrType) {
            const QZIRClassInfoPtr& info = valueClass->second;
            auto object = emitInsnOpcode(QZIROpcode::AddrOf, *info->selfPtrType,
                                         {QZIROperand::useWithValueId(slot->valueId())});
            if (object) {
                emitZeroInitIvarsFor(object, info);
                emitVtableInitFor(object, info);
            }
        }
        // A plain struct or array starts with whatever the frame held; only strong elements,
        // which a release will read, are cleared.
        if (strongArrayLocals.count(name)) emitStrongArrayZeroInitForLocalNamed(name);
        zeroCountedAggregateLocal(name, slot);
        return;
    }
    if (auto valueClass = valueClassLocals.find(name); valueClass != valueClassLocals.end() && init && !byteList) {
        lowerObjectCopyInto(slot, valueClass->second, init);
        return;
    }
    if (byteList && type && (type->kind() == QZTypeKind::Array || type->kind() == QZTypeKind::Struct)) {
        // The entries are counted as stores over an empty aggregate.
        zeroCountedAggregateLocal(name, slot);
        lowerAggregateByteListInit(*byteList, slot, type, decl.location());
        return;
    }
    if (byteList && scalarByteListStorableType(type) && !byteListAllConstant(*byteList)) {
        lowerScalarByteListStoresIntoPinned(*byteList, slot, type, decl.location());
        return;
    }

    auto address = emitSlotAddress(slot, slot->type());
    if (!address) return;
    QZIRValuePtr value;
    auto startBlock = currentBlock;
    if (byteList) {
        value = lowerScalarByteListInit(*byteList, type, decl.location());
    } else if (!init) {
        value = emitInsnOpcode(QZIROpcode::Const, slot->type(), {QZIROperand::immIWithType(slot->type(), 0)});
    } else {
        value = lowerExpression(init);
        if (value && type) value = coerceValue(value, init->resolvedType(), type, decl.location());
        // A strong local takes its reference as the SSA ones do, and a copied aggregate takes
        // references of its own.
        if (value && strongLocals.count(name)) takeReferenceForStrongStore(value, init);
        if (value && countedAggregateLocals.count(name)) retainCopiedAggregate(value, type);
    }
    if (value && astTypeIsWeakClassPointer(type)) emitStoreLeavingOwnership(address, value);
    else if (value) emitStore(address, value);
    if (init && !byteList) flushOwnedTempsFrom(startBlock);
}

void QZIRLowering::zeroCountedAggregateLocal(const std::string& name, const QZIRPinnedLocalPtr& slot) {
    auto counted = countedAggregateLocals.find(name);
    if (counted == countedAggregateLocals.end()) return;
    forEachStrongPlaceAt(emitSlotAddress(slot, slot->type()), counted->second,
                         [&](const QZIRValuePtr& place, const QZIRType& pointer) {
                             emitStore(place, emitZeroOfType(pointer));
                         });
}
