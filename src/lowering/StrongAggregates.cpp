// Structs and arrays that hold strong pointers, and stores into places by their source type.
//
// A copy of such an aggregate holds references of its own: a copy made from a place (a local,
// a field, an element) retains the strong pointers it holds; a copy handed over by a call (every
// function returning one gives an owned copy) is taken over, or, when nothing takes it, its
// pointers are released where its statement ends. A store releases what the place held before.
// Struct locals and struct parameters holding strong pointers are released where their scope
// ends, as strong locals are.
#include "lowering/IRLowering.h"
#include "sema/TypeCasts.h"

bool QZIRLowering::astTypeIsWeakClassPointer(const QZTypePtr& type) {
    if (!type || type->kind() != QZTypeKind::Pointer) return false;
    const auto* pointer = dynamic_cast<const QZPointerType*>(type.get());
    return pointer && pointer->isWeak() && pointer->pointeeType() && pointer->pointeeType()->kind() == QZTypeKind::Class;
}

bool QZIRLowering::isCountedAggregate(const QZTypePtr& type) const {
    return type && (type->kind() == QZTypeKind::Struct || type->kind() == QZTypeKind::Array) &&
           typeHoldsStrongReferences(type);
}

void QZIRLowering::forEachStrongValueIn(const QZIRValuePtr& aggregate, const QZTypePtr& type,
                                        const std::function<void(const QZIRValuePtr&)>& visit) {
    if (!aggregate || !typeHoldsStrongReferences(type)) return;
    if (astTypeIsClassPointer(type)) {
        visit(aggregate);
        return;
    }
    auto visitPart = [&](uint64_t index, const QZTypePtr& partType) {
        if (!typeHoldsStrongReferences(partType)) return;
        auto irType = irTypeForASTTypeQuiet(partType);
        if (!irType) return;
        auto part = emitInsnOpcode(QZIROpcode::AggExtract, *irType,
                                   {QZIROperand::useWithValueId(aggregate->valueId()),
                                    QZIROperand::immIWithType(QZIRType::u16Type(), static_cast<int64_t>(index))});
        forEachStrongValueIn(part, partType, visit);
    };
    if (auto structType = QZTypeAs<QZStructType>(type); structType && type->kind() == QZTypeKind::Struct) {
        const auto& fields = structType->fields();
        for (size_t i = 0; i < fields.size(); ++i) visitPart(i, fields[i]->fieldType());
        return;
    }
    if (auto array = QZTypeAs<QZArrayType>(type)) {
        for (uint64_t i = 0; i < array->elementCount(); ++i) visitPart(i, array->elementType());
    }
}

void QZIRLowering::registerOwnedAggregateResult(const QZIRValuePtr& value, const QZTypePtr& type) {
    if (!value || !value->type().is(QZIRTypeKind::Agg) || !isCountedAggregate(type)) return;
    ownedAggregateTypes[value.get()] = type;
    registerOwnedTemp(value);
}

void QZIRLowering::releaseOwnedTemp(const QZIRValuePtr& value) {
    if (auto aggregate = ownedAggregateTypes.find(value.get()); aggregate != ownedAggregateTypes.end()) {
        forEachStrongValueIn(value, aggregate->second, [&](const QZIRValuePtr& pointer) { emitRelease(pointer); });
        return;
    }
    emitRelease(value);
}

void QZIRLowering::retainCopiedAggregate(const QZIRValuePtr& value, const QZTypePtr& type) {
    if (isOwnedTemp(value)) {
        consumeOwnedTemp(value);
        return;
    }
    forEachStrongValueIn(value, type, [&](const QZIRValuePtr& pointer) { emitRetain(pointer); });
}

void QZIRLowering::forEachStrongPlaceAt(const QZIRValuePtr& address, const QZTypePtr& type,
                                        const StrongPlaceVisitor& visit) {
    if (!address) return;
    // An array is walked from its first element, so its address is retyped as that element's.
    forEachStrongPlaceIn(
        [&](const QZIRType& pointer) {
            if (address->type() == pointer) return address;
            return emitInsnOpcode(QZIROpcode::Bitcast, pointer, {QZIROperand::useWithValueId(address->valueId())});
        },
        type, visit);
}

void QZIRLowering::emitAggregateStoreCounted(const QZIRValuePtr& address, const QZIRValuePtr& value,
                                             const QZTypePtr& type) {
    // The old pointers are read before the store, the new ones are counted before the old ones
    // go, so a struct stored over itself keeps what it holds.
    std::vector<QZIRValuePtr> old;
    forEachStrongPlaceAt(address, type, [&](const QZIRValuePtr& place, const QZIRType& pointer) {
        old.push_back(emitLoad(place, pointer));
    });
    retainCopiedAggregate(value, type);
    emitStore(address, value);
    for (const auto& pointer : old) emitRelease(pointer);
}

void QZIRLowering::emitStoreLeavingOwnership(const QZIRValuePtr& address, const QZIRValuePtr& value) {
    // A weak place takes no reference: an owned value stays the statement's to release.
    bool owned = isOwnedTemp(value);
    emitStore(address, value);
    if (owned) registerOwnedTemp(value);
}

void QZIRLowering::emitStoreCountedAs(const QZIRValuePtr& address, const QZIRValuePtr& value, const QZNodePtr& rhs,
                                      const QZTypePtr& placeType, const QZIRType& irType, PlaceBefore before) {
    // A place that held nothing has nothing to let go of, and no weak entry to move: its weak
    // places are stored as fresh ones.
    const bool held = before == PlaceBefore::Held;
    const bool holdsWeakPlaces = !astTypeIsWeakClassPointer(placeType) && typeHoldsWeakPlaces(placeType);
    // An aggregate written whole: its weak places let go of what they held, then take anew what
    // they hold after.
    if (holdsWeakPlaces && held) unregisterWeakPlacesAt(address, placeType);
    if (astTypeIsClassPointer(placeType)) {
        auto old = held ? emitLoad(address, irType) : nullptr;
        takeReferenceForStrongStore(value, rhs);
        if (old) emitRelease(old);
        emitStore(address, value);
    } else if (astTypeIsWeakClassPointer(placeType)) {
        if (held) emitWeakStore(address, value);
        else emitWeakStoreIntoFreshPlace(address, value, value->type());
    } else if (isCountedAggregate(placeType)) {
        if (held) {
            emitAggregateStoreCounted(address, value, placeType);
        } else {
            retainCopiedAggregate(value, placeType);
            emitStore(address, value);
        }
    } else {
        emitStore(address, value);
    }
    if (holdsWeakPlaces) registerWeakPlacesAt(address, placeType);
}

void QZIRLowering::joinInnermostArcScope(const std::string& name) {
    if (arcScopeStack.empty()) pushArcScope();
    arcScopeStack.back().names.push_back(name);
}

void QZIRLowering::adoptCountedAggregateParameters(const std::vector<std::string>& names,
                                                   const std::vector<QZTypePtr>& types) {
    // A struct parameter is the callee's own copy: it takes references on entry and lets them go
    // on every way out, so whatever the caller does with its own copy meanwhile, this one holds.
    for (size_t i = 0; i < names.size() && i < types.size(); ++i) {
        auto slot = pinnedLocals.find(names[i]);
        if (slot == pinnedLocals.end() || !isCountedAggregate(types[i])) continue;
        auto address = emitSlotAddress(slot->second, slot->second->type());
        forEachStrongPlaceAt(address, types[i], [&](const QZIRValuePtr& place, const QZIRType& pointer) {
            emitRetain(emitLoad(place, pointer));
        });
        countedAggregateLocals[names[i]] = types[i];
        joinInnermostArcScope(names[i]);
    }
}
