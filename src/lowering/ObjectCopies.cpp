// Copies of an object by value: a stack instance initialised from an object (`K v = @o;`)
// starts as a zeroed instance of its class and takes a copy of each instance variable, field by
// field (struct and array variables element by element), so that both backends copy their own
// layouts. The copy holds its strong pointers as any object does: each is retained, and the
// stack instance releases them where its scope ends. Assigned an object (`v = @o;`), a stack
// instance takes the copy and lets go of what it held.
#include "lowering/IRLowering.h"
#include "sema/TypeCasts.h"

namespace {

const QZStructType* structTypeOf(const QZTypePtr& type) {
    if (!type || type->kind() != QZTypeKind::Struct) return nullptr;
    return dynamic_cast<const QZStructType*>(type.get());
}

}  // namespace

void QZIRLowering::copyPlace(const PlaceAddress& target, const PlaceAddress& source, const QZTypePtr& type) {
    auto irType = irTypeForASTTypeQuiet(type);
    if (!irType) return;
    if (const QZStructType* structType = structTypeOf(type)) {
        auto to = target(QZIRType::ptrToType(*irType, 0)), from = source(QZIRType::ptrToType(*irType, 0));
        if (!to || !from) return;
        const auto& fields = structType->fields();
        for (size_t i = 0; i < fields.size(); ++i) {
            copyPlace([&](const QZIRType& pointer) { return emitFieldAddr(to, i, pointer); },
                      [&](const QZIRType& pointer) { return emitFieldAddr(from, i, pointer); }, fields[i]->fieldType());
        }
        return;
    }
    if (auto array = QZTypeAs<QZArrayType>(type)) {
        auto element = irTypeForASTTypeQuiet(array->elementType());
        if (!element) return;
        auto to = target(QZIRType::ptrToType(*element, 0)), from = source(QZIRType::ptrToType(*element, 0));
        if (!to || !from) return;
        for (uint64_t index = 0; index < array->elementCount(); ++index) {
            auto elementOf = [&](const QZIRValuePtr& first, const QZIRType& pointer) {
                auto indexValue = emitU16Const(static_cast<uint32_t>(index));
                return emitInsnOpcode(QZIROpcode::ElementAddr, pointer,
                                      {QZIROperand::useWithValueId(first->valueId()),
                                       QZIROperand::useWithValueId(indexValue->valueId())});
            };
            copyPlace([&](const QZIRType& pointer) { return elementOf(to, pointer); },
                      [&](const QZIRType& pointer) { return elementOf(from, pointer); }, array->elementType());
        }
        return;
    }
    auto to = target(QZIRType::ptrToType(*irType, 0)), from = source(QZIRType::ptrToType(*irType, 0));
    if (!to || !from) return;
    auto value = emitLoad(from, *irType);
    if (!value) return;
    if (astTypeIsClassPointer(type)) emitRetain(value);
    if (astTypeIsWeakClassPointer(type)) emitWeakStore(to, value);
    else emitStore(to, value);
}

void QZIRLowering::lowerObjectCopyInto(const QZIRPinnedLocalPtr& slot, const QZIRClassInfoPtr& info,
                                       const QZNodePtr& init) {
    if (!info->selfPtrType) return;
    auto object = emitInsnOpcode(QZIROpcode::AddrOf, *info->selfPtrType, {QZIROperand::useWithValueId(slot->valueId())});
    if (!object) return;
    emitZeroInitIvarsFor(object, info);
    emitVtableInitFor(object, info);
    auto startBlock = currentBlock;
    // The object copied: behind a pointer (`@o`), or another stack instance.
    auto source = addressOfStructLValue(init);
    if (!source) return;
    forEachIvarInFieldOrder(*info, [&](uint64_t field, const QZTypePtr& type) {
        copyPlace([&](const QZIRType& pointer) { return emitFieldAddr(object, field, pointer); },
                  [&](const QZIRType& pointer) { return emitFieldAddr(source, field, pointer); }, type);
    });
    flushOwnedTempsFrom(startBlock);
}

QZIRValuePtr QZIRLowering::lowerObjectCopyAssign(const std::string& name, const QZNodePtr& rhs) {
    const QZIRClassInfoPtr& info = valueClassLocals.at(name);
    auto slot = pinnedLocals.find(name);
    if (slot == pinnedLocals.end() || !info->selfPtrType) return nullptr;
    auto object =
        emitInsnOpcode(QZIROpcode::AddrOf, *info->selfPtrType, {QZIROperand::useWithValueId(slot->second->valueId())});
    return copyObjectOnto(object, info, rhs);
}

QZIRValuePtr QZIRLowering::copyObjectOnto(const QZIRValuePtr& object, const QZIRClassInfoPtr& info, const QZNodePtr& rhs) {
    auto startBlock = currentBlock;
    auto source = addressOfStructLValue(rhs);
    if (!object || !source) return nullptr;
    // What the instance held is let go after the copy has taken its references, so that copying
    // an instance onto itself keeps its objects.
    std::vector<QZIRValuePtr> replaced;
    forEachIvarInFieldOrder(*info, [&](uint64_t field, const QZTypePtr& type) {
        forEachStrongPlaceIn([&](const QZIRType& pointer) { return emitFieldAddr(object, field, pointer); }, type,
                             [&](const QZIRValuePtr& address, const QZIRType& value) {
                                 replaced.push_back(emitLoad(address, value));
                             });
    });
    forEachIvarInFieldOrder(*info, [&](uint64_t field, const QZTypePtr& type) {
        copyPlace([&](const QZIRType& pointer) { return emitFieldAddr(object, field, pointer); },
                  [&](const QZIRType& pointer) { return emitFieldAddr(source, field, pointer); }, type);
    });
    for (const auto& value : replaced) emitRelease(value);
    flushOwnedTempsFrom(startBlock);
    return object;
}
