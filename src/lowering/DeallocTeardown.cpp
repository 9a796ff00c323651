// Dealloc teardown: a dealloc method releases the strong references its object holds, also
// those inside struct-typed instance variables.
//
// The teardown runs on every return of a dealloc, written or implicit, and releases the
// variables in field order; a return after `super.dealloc()` leaves out the variables that the
// ancestor's dealloc has released. Arrays of strong pointers, in an instance or in a struct, are not
// looked into.
#include <algorithm>

#include "lowering/IRLowering.h"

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
        releaseStrongReferencesIn(currentSelf, index, sourceType->second);
    }
}

void QZIRLowering::releaseStrongReferencesIn(const QZIRValuePtr& base, uint64_t field, const QZTypePtr& type) {
    if (astTypeIsClassPointer(type)) {
        auto irType = irTypeForASTType(type, QZSourceLocation());
        if (!irType) return;
        auto address = emitFieldAddr(base, field, QZIRType::ptrToType(*irType, 0));
        emitRelease(emitLoad(address, *irType));
        return;
    }
    const QZStructType* structType = asStruct(type);
    if (!structType || !structTypeContainsStrongPointer(*structType)) return;
    auto irType = irTypeForASTType(type, QZSourceLocation());
    if (!irType) return;
    emitArcReleaseStrongStructFieldsIndirectAt(emitFieldAddr(base, field, QZIRType::ptrToType(*irType, 0)),
                                               *structType);
}

bool QZIRLowering::structTypeContainsStrongPointer(const QZStructType& type) const {
    // Remembered per struct type: a struct reached along many paths is looked into once.
    if (auto known = structHoldsStrongPointer.find(&type); known != structHoldsStrongPointer.end()) {
        return known->second;
    }
    // Provisionally NO, so that a struct that (wrongly) contains itself ends the search.
    structHoldsStrongPointer[&type] = false;
    bool holds = std::any_of(type.fields().begin(), type.fields().end(), [&](const QZStructFieldPtr& field) {
        if (astTypeIsClassPointer(field->fieldType())) return true;
        const QZStructType* inner = asStruct(field->fieldType());
        return inner && structTypeContainsStrongPointer(*inner);
    });
    structHoldsStrongPointer[&type] = holds;
    return holds;
}

void QZIRLowering::emitArcReleaseStrongStructFieldsIndirectAt(const QZIRValuePtr& address, const QZStructType& type) {
    const auto& fields = type.fields();
    for (size_t i = 0; i < fields.size(); ++i) releaseStrongReferencesIn(address, i, fields[i]->fieldType());
}
