// Dealloc teardown: a dealloc method releases the strong references its object holds, also
// those inside struct-typed and array-typed instance variables.
//
// The teardown runs on every return of a dealloc, written or implicit, and releases the
// variables in field order; a return after `super.dealloc()` leaves out the variables that the
// ancestor's dealloc has released, and a return on a path without that call makes it first. A
// synthesised dealloc is an empty dealloc whose chain call is
// supplied: it runs the nearest ancestor's dealloc, which releases the ancestors' variables, and
// then releases the class's own, so that all are released in field order.
//
// The same walk over the strong places of a type zeroes them where an object or a stack
// instance starts, so that the first store and the teardown never read a stale pointer.
#include <algorithm>

#include "common/Format.h"
#include "lowering/IRLowering.h"
#include "sema/TypeCasts.h"

namespace {

const QZStructType* asStruct(const QZTypePtr& type) {
    if (!type || type->kind() != QZTypeKind::Struct) return nullptr;
    return dynamic_cast<const QZStructType*>(type.get());
}

}  // namespace

bool QZIRLowering::isDeallocFunction(const QZIRFunction& function) {
    static const std::string kSuffix = "$dealloc";
    const std::string& name = function.name();
    return name.size() >= kSuffix.size() && name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

std::optional<QZIRLowering::AncestorFunction> QZIRLowering::nearestAncestorDealloc(const QZIRClassInfo& info) const {
    for (auto ancestor = info.parent; ancestor; ancestor = ancestor->parent) {
        auto id = symbolIdForName(QZFormat("%@$dealloc", ancestor->className));
        if (id && symbolAt(*id)->function) return AncestorFunction{ancestor, *id};
    }
    return std::nullopt;
}

void QZIRLowering::emitChainCall(const AncestorFunction& target) {
    emitCall(target.symbolId, callConvForSymbol(*symbolAt(target.symbolId)), {currentSelf}, std::nullopt);
}

namespace {

// A name no identifier can take: the local lives in the name map only so that the joins merge
// it like any other.
const std::string kSuperDeallocCalledName = "super.dealloc";

}  // namespace

void QZIRLowering::startTrackingSuperDealloc() {
    superDeallocNotCalled = superDeallocCalled = nullptr;
    if (!chainDeallocWhereMissing || !currentSelf) return;
    superDeallocNotCalled = emitInsnOpcode(QZIROpcode::Const, QZIRType::boolType(),
                                           {QZIROperand::immIWithType(QZIRType::boolType(), 0)});
    locals[kSuperDeallocCalledName] = superDeallocNotCalled;
}

void QZIRLowering::noteSuperDeallocCalled() {
    if (!superDeallocNotCalled) return;
    superDeallocCalled = emitInsnOpcode(QZIROpcode::Const, QZIRType::boolType(),
                                        {QZIROperand::immIWithType(QZIRType::boolType(), 1)});
    locals[kSuperDeallocCalledName] = superDeallocCalled;
}

void QZIRLowering::emitSuppliedDeallocChain() {
    // A dealloc that leaves its ancestor's dealloc out runs it on every way out, an early
    // return too, so that no ancestor's dealloc is skipped.
    if (chainDeallocAtEnd && currentSelf) {
        emitChainCall(*chainDeallocAtEnd);
        deallocSuperClass = chainDeallocAtEnd->owner;
        return;
    }
    // One that calls it on some paths runs it on the others: where this path is known, at once;
    // where paths with and without the call meet, behind a test of the local.
    if (!superDeallocNotCalled) return;
    auto called = locals.find(kSuperDeallocCalledName);
    if (called == locals.end() || called->second == superDeallocCalled) return;
    if (called->second == superDeallocNotCalled) {
        emitChainCall(*chainDeallocWhereMissing);
    } else {
        size_t number = currentFunction->blocks().size();
        auto callBlock = addNumberedBlock(number, "_super_dealloc");
        auto joinBlock = addNumberedBlock(number, "_super_dealloc_join");
        emitTerminator(QZIROpcode::CondBranch, {QZIROperand::useWithValueId(called->second->valueId()),
                                                QZIROperand::blockWithRef(joinBlock),
                                                QZIROperand::blockWithRef(callBlock)});
        currentBlock = callBlock;
        emitChainCall(*chainDeallocWhereMissing);
        emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(joinBlock)});
        currentBlock = joinBlock;
    }
    deallocSuperClass = chainDeallocWhereMissing->owner;
}

void QZIRLowering::releaseStrongIvarsForDeallocTeardown() {
    if (!currentFunction || !isDeallocFunction(*currentFunction)) return;
    if (!currentClassInfo || !currentSelf) return;
    std::vector<std::pair<uint64_t, std::string>> byField;
    for (const auto& [name, index] : currentClassInfo->ivarFieldIndex) {
        // After `super.dealloc()` the ancestor has released its own variables already.
        if (deallocSuperClass && deallocSuperClass->ivarFieldIndex.count(name)) continue;
        byField.emplace_back(index, name);
    }
    std::sort(byField.begin(), byField.end());
    for (const auto& [index, name] : byField) {
        auto sourceType = currentClassInfo->ivarASTType.find(name);
        if (sourceType == currentClassInfo->ivarASTType.end()) continue;
        unregisterWeakPlacesInField(currentSelf, index, sourceType->second);
        releaseStrongReferencesIn(currentSelf, index, sourceType->second);
    }
}

void QZIRLowering::forEachPlaceIn(const PlaceAddress& placeAs, const QZTypePtr& type, const TypeTest& holds,
                                  const TypeTest& isPlace, const StrongPlaceVisitor& visit) {
    if (!holds(type)) return;
    auto irType = irTypeForASTTypeQuiet(type);
    if (!irType) return;
    if (isPlace(type)) {
        if (auto address = placeAs(QZIRType::ptrToType(*irType, 0))) visit(address, *irType);
        return;
    }
    if (const QZStructType* structType = asStruct(type)) {
        auto address = placeAs(QZIRType::ptrToType(*irType, 0));
        if (!address) return;
        const auto& fields = structType->fields();
        for (size_t i = 0; i < fields.size(); ++i) {
            forEachPlaceIn([&](const QZIRType& pointer) { return emitFieldAddr(address, i, pointer); },
                           fields[i]->fieldType(), holds, isPlace, visit);
        }
        return;
    }
    auto array = QZTypeAs<QZArrayType>(type);
    if (!array) return;
    auto element = irTypeForASTTypeQuiet(array->elementType());
    if (!element) return;
    auto first = placeAs(QZIRType::ptrToType(*element, 0));
    if (!first) return;
    for (uint64_t index = 0; index < array->elementCount(); ++index) {
        forEachPlaceIn(
            [&](const QZIRType& pointer) {
                auto indexValue = emitU16Const(static_cast<uint32_t>(index));
                return emitInsnOpcode(QZIROpcode::ElementAddr, pointer,
                                      {QZIROperand::useWithValueId(first->valueId()),
                                       QZIROperand::useWithValueId(indexValue->valueId())});
            },
            array->elementType(), holds, isPlace, visit);
    }
}

void QZIRLowering::forEachStrongPlaceIn(const PlaceAddress& placeAs, const QZTypePtr& type,
                                        const StrongPlaceVisitor& visit) {
    forEachPlaceIn(
        placeAs, type, [this](const QZTypePtr& t) { return typeHoldsStrongReferences(t); },
        [](const QZTypePtr& t) { return astTypeIsClassPointer(t); }, visit);
}

void QZIRLowering::releaseStrongReferencesIn(const QZIRValuePtr& base, uint64_t field, const QZTypePtr& type) {
    forEachStrongPlaceIn([&](const QZIRType& pointer) { return emitFieldAddr(base, field, pointer); }, type,
                         [&](const QZIRValuePtr& address, const QZIRType& value) {
                             emitRelease(emitLoad(address, value));
                         });
}

void QZIRLowering::zeroStrongReferencesIn(const QZIRValuePtr& base, uint64_t field, const QZTypePtr& type) {
    forEachStrongPlaceIn([&](const QZIRType& pointer) { return emitFieldAddr(base, field, pointer); }, type,
                         [&](const QZIRValuePtr& address, const QZIRType& value) {
                             emitStore(address, emitZeroOfType(value));
                         });
}

void QZIRLowering::forEachIvarInFieldOrder(const QZIRClassInfo& info,
                                           const std::function<void(uint64_t, const QZTypePtr&)>& perIvar) {
    std::vector<std::pair<uint64_t, QZTypePtr>> byField;
    for (const auto& [name, index] : info.ivarFieldIndex) {
        if (auto type = info.ivarASTType.find(name); type != info.ivarASTType.end()) byField.emplace_back(index, type->second);
    }
    std::sort(byField.begin(), byField.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [index, type] : byField) perIvar(index, type);
}

bool QZIRLowering::typeHoldsStrongReferences(const QZTypePtr& type) const {
    if (astTypeIsClassPointer(type)) return true;
    if (const QZStructType* structType = asStruct(type)) return structTypeContainsStrongPointer(*structType);
    auto array = QZTypeAs<QZArrayType>(type);
    return array && typeHoldsStrongReferences(array->elementType());
}

bool QZIRLowering::structTypeContainsStrongPointer(const QZStructType& type) const {
    // Remembered per struct type: a struct reached along many paths is looked into once.
    if (auto known = structHoldsStrongPointer.find(&type); known != structHoldsStrongPointer.end()) {
        return known->second;
    }
    // Provisionally NO, so that a struct that (wrongly) contains itself ends the search.
    structHoldsStrongPointer[&type] = false;
    bool holds = std::any_of(type.fields().begin(), type.fields().end(), [&](const QZStructFieldPtr& field) {
        return typeHoldsStrongReferences(field->fieldType());
    });
    structHoldsStrongPointer[&type] = holds;
    return holds;
}
