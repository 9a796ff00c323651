// Reference-counting scopes: the strong locals of each open block, released when the block ends
// normally and, along a return, everything in scope except the returned values.
//
// A name's current SSA value is looked up at the moment of the release, so a release always
// concerns what the name holds at that point. A local array of strong pointers lives in the
// frame: its elements are cleared when it is declared and released, last first, when it goes.
#include <algorithm>

#include "lowering/IRLowering.h"

void QZIRLowering::pushArcScope() {
    arcScopeStack.emplace_back();
}

void QZIRLowering::releaseScopeNames(const std::vector<std::string>& scope, std::vector<QZIRValuePtr>& spared,
                                     const Locals& bindings) {
    // Each spared value stands for one reference handed over. Two locals can hold the same value
    // (`c = w;` retains it once more), so a value spares one of them and the other is released.
    auto takeSpared = [&](const QZIRValuePtr& value) {
        auto found = std::find_if(spared.begin(), spared.end(),
                                  [&](const QZIRValuePtr& s) { return s && s->valueId() == value->valueId(); });
        if (found == spared.end()) return false;
        spared.erase(found);
        return true;
    };
    for (auto name = scope.rbegin(); name != scope.rend(); ++name) {
        if (strongArrayLocals.count(*name)) {
            emitStrongArrayReleaseForLocalNamed(*name);  // no element is ever a spared value
            continue;
        }
        if (auto slot = pinnedLocals.find(*name); slot != pinnedLocals.end()) {
            releaseFrameLocal(*name, slot->second);
            continue;
        }
        auto value = bindings.find(*name);
        if (value != bindings.end() && value->second && !takeSpared(value->second)) emitRelease(value->second);
    }
}

void QZIRLowering::popArcScopeEmittingReleases(bool emit) {
    if (arcScopeStack.empty()) return;
    const auto& scope = arcScopeStack.back();
    std::vector<QZIRValuePtr> nothingSpared;
    if (emit) releaseScopeNames(scope.names, nothingSpared, locals);
    for (const auto& name : scope.names) {
        strongLocals.erase(name);
        countedAggregateLocals.erase(name);
        weakPlaceLocals.erase(name);
    }
    arcScopeStack.pop_back();
}

void QZIRLowering::releaseScopesAbove(size_t depth, const std::vector<QZIRValuePtr>& handedOver) {
    std::vector<QZIRValuePtr> spared = handedOver;
    for (size_t level = arcScopeStack.size(); level > depth; --level) {
        releaseScopeNames(arcScopeStack[level - 1].names, spared, locals);
    }
}

void QZIRLowering::releaseStrongLocalsAlongReturnExcept(const std::vector<QZIRValuePtr>& spared) {
    releaseScopesAbove(0, spared);
    // The receiver held for the method's duration is let go also when it is the value returned:
    // a returned receiver is no owned value, so the caller takes no reference over.
    if (currentRetainedSelf) emitRelease(currentRetainedSelf);
    releaseStrongIvarsForDeallocTeardown();
}

void QZIRLowering::releaseFrameLocal(const std::string& name, const QZIRPinnedLocalPtr& slot) {
    // Weak places go out of the runtime's table before anything is released.
    if (auto weak = weakPlaceLocals.find(name); weak != weakPlaceLocals.end())
        unregisterWeakPlacesAt(emitSlotAddress(slot, slot->type()), weak->second);
    // A stack instance dies with its block: its dealloc runs, as a heap object's does when its
    // last reference goes, and lets go of what its instance variables hold.
    if (auto valueClass = valueClassLocals.find(name); valueClass != valueClassLocals.end()) {
        const QZIRClassInfoPtr& info = valueClass->second;
        if (!info->selfPtrType) return;
        auto object = emitInsnOpcode(QZIROpcode::AddrOf, *info->selfPtrType,
                                     {QZIROperand::useWithValueId(slot->valueId())});
        if (auto dealloc = deallocSymbolOf(*info)) {
            emitCall(*dealloc, callConvForSymbol(*symbolAt(*dealloc)), {object}, std::nullopt);
            return;
        }
        forEachIvarInFieldOrder(*info, [&](uint64_t field, const QZTypePtr& type) {
            releaseStrongReferencesIn(object, field, type);
        });
        return;
    }
    // A struct or array holding strong pointers lets go of each.
    if (auto counted = countedAggregateLocals.find(name); counted != countedAggregateLocals.end()) {
        forEachStrongPlaceAt(emitSlotAddress(slot, slot->type()), counted->second,
                             [&](const QZIRValuePtr& place, const QZIRType& pointer) {
                                 emitRelease(emitLoad(place, pointer));
                             });
        return;
    }
    // A strong local whose address is taken holds its reference in its slot. (A returned one
    // was retained for the caller before this release.)
    if (strongLocals.count(name)) emitRelease(emitLoad(emitSlotAddress(slot, slot->type()), slot->type()));
}

std::optional<uint64_t> QZIRLowering::deallocSymbolOf(const QZIRClassInfo& info) const {
    auto id = symbolIdForName(info.className + "$dealloc");
    if (id && symbolAt(*id)->function) return id;
    return std::nullopt;
}

namespace {

// Walks the elements of a strong array local: the element IR type and, per index, its address.
template <class PerElement>
void forEachStrongArrayElement(QZIRLowering& lowering, const std::string& name, bool lastFirst, PerElement perElement) {
    auto array = lowering.strongArrayLocals.find(name);
    auto slot = lowering.pinnedLocals.find(name);
    if (array == lowering.strongArrayLocals.end() || !array->second || slot == lowering.pinnedLocals.end()) return;
    auto element = lowering.irTypeForASTTypeQuiet(array->second->elementType());
    if (!element) return;
    const QZIRType elementPointer = QZIRType::ptrToType(*element, 0);
    lowering.emitForEachElementIndex(array->second->elementCount(), lastFirst, [&](const auto& makeIndex) {
        auto base = lowering.emitInsnOpcode(QZIROpcode::AddrOf, elementPointer,
                                            {QZIROperand::useWithValueId(slot->second->valueId())});
        const QZIRValuePtr index = makeIndex();
        auto address = lowering.emitInsnOpcode(QZIROpcode::ElementAddr, elementPointer,
                                               {QZIROperand::useWithValueId(base->valueId()),
                                                QZIROperand::useWithValueId(index->valueId())});
        perElement(address, *element);
    });
}

}  // namespace

void QZIRLowering::emitStrongArrayReleaseForLocalNamed(const std::string& name) {
    forEachStrongArrayElement(*this, name, true, [&](const QZIRValuePtr& address, const QZIRType& element) {
        emitRelease(emitLoad(address, element));
    });
}

void QZIRLowering::emitStrongArrayZeroInitForLocalNamed(const std::string& name) {
    forEachStrongArrayElement(*this, name, false, [&](const QZIRValuePtr& address, const QZIRType& element) {
        emitStore(address, emitZeroOfType(element));
    });
}
