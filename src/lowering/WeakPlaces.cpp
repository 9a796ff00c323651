// Weak places: a weak pointer holds no reference, so the runtime keeps a table of the places
// that hold one, each with its object, and clears every place of an object when it dies. A
// store into a weak place registers the place with the object stored (the runtime drops the
// place's old entry, and keeps none for 0); where the place itself goes (the object holding it
// is freed, a weak local's scope ends, a struct or array holding it goes) it is unregistered.
// A read is a plain load: a place whose object died holds 0.
//
// Code without weak places emits none of this, so it costs nothing there.
#include "lowering/IRLowering.h"
#include "sema/TypeCasts.h"

namespace {

QZIRValuePtr appendWeakOp(QZIRLowering& lowering, QZIROpcode opcode, std::vector<QZIROperand> operands,
                          const std::optional<QZIRType>& resultType = std::nullopt) {
    operands.push_back(QZIROperand::useWithValueId(lowering.memToken->valueId()));
    QZIRValuePtr result;
    if (resultType) result = lowering.allocateValueOfType(*resultType, lowering.currentBlock);
    auto insn = QZIRInsn::make(opcode, result, std::move(operands));
    insn->setMemoryResult(lowering.allocateValueOfType(QZIRType::memoryType(), lowering.currentBlock));
    lowering.currentBlock->appendInstruction(insn);
    lowering.memToken = insn->memoryResult();
    return result;
}

}  // namespace

bool QZIRLowering::typeHoldsWeakPlaces(const QZTypePtr& type) const {
    if (astTypeIsWeakClassPointer(type)) return true;
    if (auto array = QZTypeAs<QZArrayType>(type)) return typeHoldsWeakPlaces(array->elementType());
    if (!type || type->kind() != QZTypeKind::Struct) return false;
    auto structType = QZTypeAs<QZStructType>(type);
    if (!structType) return false;
    for (const auto& field : structType->fields())
        if (typeHoldsWeakPlaces(field->fieldType())) return true;
    return false;
}

void QZIRLowering::forEachWeakPlaceIn(const PlaceAddress& placeAs, const QZTypePtr& type,
                                      const StrongPlaceVisitor& visit) {
    forEachPlaceIn(
        placeAs, type, [this](const QZTypePtr& t) { return typeHoldsWeakPlaces(t); },
        [](const QZTypePtr& t) { return astTypeIsWeakClassPointer(t); }, visit);
}

void QZIRLowering::emitWeakStore(const QZIRValuePtr& address, const QZIRValuePtr& value) {
    // The register comes first: the runtime finds the place's entry through the object the place
    // still holds. It answers what the place is to hold: the value, or 0 for an object whose
    // dealloc runs (a dealloc storing its own object), which is freed when the dealloc returns.
    // A weak place takes no reference: an owned value stays the statement's to release (and its
    // death, at the statement's end, clears the place again).
    auto held = appendWeakOp(*this, QZIROpcode::WeakRegister,
                             {QZIROperand::useWithValueId(address->valueId()), QZIROperand::useWithValueId(value->valueId())},
                             value->type());
    const bool owned = isOwnedTemp(value);
    emitStore(address, held);
    // (released with the statement's temporaries in the order a plain store leaving it would)
    if (owned) {
        consumeOwnedTemp(value);
        registerOwnedTemp(value);
    }
}

void QZIRLowering::emitWeakStoreIntoFreshPlace(const QZIRValuePtr& address, const QZIRValuePtr& value,
                                               const QZIRType& pointer) {
    // What a fresh place holds is no object it is registered with: it is made 0 first.
    emitStore(address, emitInsnOpcode(QZIROpcode::Const, pointer, {QZIROperand::immIWithType(pointer, 0)}));
    emitWeakStore(address, value);
}

namespace {

// An address as the pointer type the caller asks for.
QZIRValuePtr addressAs(QZIRLowering& lowering, const QZIRValuePtr& address, const QZIRType& pointer) {
    if (address->type() == pointer) return address;
    return lowering.emitInsnOpcode(QZIROpcode::Bitcast, pointer, {QZIROperand::useWithValueId(address->valueId())});
}

}  // namespace

void QZIRLowering::registerWeakPlacesAt(const QZIRValuePtr& address, const QZTypePtr& type) {
    if (!address) return;
    // Each place already holds what the copy wrote, with which it is not registered: it is stored
    // again as into a fresh place.
    forEachWeakPlaceIn([&](const QZIRType& pointer) { return addressAs(*this, address, pointer); }, type,
                       [&](const QZIRValuePtr& place, const QZIRType& value) {
                           emitWeakStoreIntoFreshPlace(place, emitLoad(place, value), value);
                       });
}

void QZIRLowering::unregisterWeakPlacesAt(const QZIRValuePtr& address, const QZTypePtr& type) {
    if (!address) return;
    forEachWeakPlaceIn([&](const QZIRType& pointer) { return addressAs(*this, address, pointer); }, type,
                       [&](const QZIRValuePtr& place, const QZIRType&) {
                           appendWeakOp(*this, QZIROpcode::WeakUnregister, {QZIROperand::useWithValueId(place->valueId())});
                       });
}

void QZIRLowering::unregisterWeakPlacesInField(const QZIRValuePtr& base, uint64_t field, const QZTypePtr& type) {
    forEachWeakPlaceIn([&](const QZIRType& pointer) { return emitFieldAddr(base, field, pointer); }, type,
                       [&](const QZIRValuePtr& place, const QZIRType&) {
                           appendWeakOp(*this, QZIROpcode::WeakUnregister, {QZIROperand::useWithValueId(place->valueId())});
                       });
}

void QZIRLowering::adoptWeakPlaceParameters(const std::vector<std::string>& names, const std::vector<QZTypePtr>& types) {
    // A parameter holding weak places is the callee's own place: registered on entry, so that
    // its object's death clears it meanwhile, and unregistered on every way out. A weak pointer
    // parameter moves into a slot of the frame for that; a struct parameter is its own slot.
    for (size_t i = 0; i < names.size() && i < types.size(); ++i) {
        if (!typeHoldsWeakPlaces(types[i])) continue;
        auto slot = pinnedLocals.find(names[i]);
        if (slot == pinnedLocals.end()) {
            auto value = locals.find(names[i]);
            if (value == locals.end() || !value->second) continue;
            auto frameSlot = addTemporarySlot(value->second->type());
            frameSlot->setEscapesViaPointer(true);
            emitStore(emitSlotAddress(frameSlot, frameSlot->type()), value->second);
            slot = pinnedLocals.emplace(names[i], frameSlot).first;
        }
        registerWeakPlacesAt(emitSlotAddress(slot->second, slot->second->type()), types[i]);
        weakPlaceLocals[names[i]] = types[i];
        if (!countedAggregateLocals.count(names[i])) joinInnermostArcScope(names[i]);
    }
}
