// The built-in clone, `o.clone()` on an object whose class declares no clone of its own: a new
// heap object of the receiver's class, made by the class's own allocation routine (the size a
// `new` of the class asks for, so its limits and its dealloc are the class's), holding a copy of
// every instance variable. The copy holds its strong pointers as any object does, each retained
// once; weak ones are copied as they stand. The initialiser does not run. The vtable pointer is
// the class's own: a receiver typed by an ancestor of its object's class is copied as that
// ancestor (its fields, its methods), never as a larger object whose fields were not copied.
// The new object is the statement's owned temporary, as a new object is.
#include "common/Format.h"
#include "frontend/PointerType.h"
#include "lowering/IRLowering.h"
#include "sema/BuiltinClone.h"

QZIRValuePtr QZIRLowering::lowerBuiltinClone(const QZMethodCallExprNode& node) {
    const QZTypePtr receiverType = node.receiver() ? node.receiver()->resolvedType() : nullptr;
    auto pointer = std::dynamic_pointer_cast<QZPointerType>(receiverType);
    const QZTypePtr classType = pointer ? pointer->pointeeType() : receiverType;
    auto found = classType ? classesByName.find(classType->displayName()) : classesByName.end();
    if (found == classesByName.end() || !found->second->selfPtrType) {
        softFailLoweringAt(node.location(), "lowering: clone of an object whose class is unknown");
        return nullptr;
    }
    const QZIRClassInfoPtr& record = found->second;
    // An object to copy: behind a pointer, a stack instance (its slot is its address) or another
    // clone (a new object, typed as its class). A bare class name has none.
    if (!pointer && receiverNamesClass(node.receiver())) {
        softFailLoweringAt(node.location(),
                           QZFormat("lowering: '%@.clone()' has no object to copy: clone an object of the class",
                                    classType->displayName()));
        return nullptr;
    }
    auto source = lowerExpression(node.receiver());
    if (!source) return nullptr;
    if (source->type() != *record->selfPtrType) {
        source = emitInsnOpcode(QZIROpcode::Bitcast, *record->selfPtrType, {QZIROperand::useWithValueId(source->valueId())});
    }
    const uint64_t size = record->instanceLayout ? record->instanceLayout->size() : 0;
    uint64_t allocator = runtimeHelperSymbolNamed(QZFormat("_qzc_new_%@", record->className));
    auto copy = emitCall(allocator, QZIRCallConv::standard(), {emitU16Const(static_cast<uint32_t>(size)), emitU16Const(1)},
                         record->selfPtrType);
    if (!copy) return nullptr;
    placeLastInsnAt(node.location());
    emitVtableInitFor(copy, record);
    forEachIvarInFieldOrder(*record, [&](uint64_t field, const QZTypePtr& type) {
        copyPlace([&](const QZIRType& fieldPointer) { return emitFieldAddr(copy, field, fieldPointer); },
                  [&](const QZIRType& fieldPointer) { return emitFieldAddr(source, field, fieldPointer); }, type);
    });
    registerOwnedTemp(copy);
    return copy;
}
