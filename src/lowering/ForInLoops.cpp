// For-in loops over a fixed-size array, a slice, or an object whose class enumerates itself
// (enumLength and enumAt). Every form becomes one counting loop: the element count is computed
// once before the loop, a hidden 16-bit index runs from 0 while it is below the count, and the
// loop variable is bound to the element at the top of every pass.
//
// A loop variable that holds a class pointer owns its element for one pass: the element is
// retained when it is bound (unless enumAt already handed it over retained) and released when
// the pass ends, by falling through, by break or continue, or along a return.
#include <algorithm>

#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/PointerType.h"
#include "lowering/IRLowering.h"

namespace {

std::shared_ptr<QZArrayType> arrayTypeOf(const QZTypePtr& type) {
    return type && type->kind() == QZTypeKind::Array ? std::static_pointer_cast<QZArrayType>(type) : nullptr;
}

// The class a collection's type points to, or null when it is no class pointer.
QZTypePtr pointeeClassOf(const QZTypePtr& type) {
    if (!type || type->kind() != QZTypeKind::Pointer) return nullptr;
    auto pointee = std::static_pointer_cast<QZPointerType>(type)->pointeeType();
    return pointee && pointee->kind() == QZTypeKind::Class ? pointee : nullptr;
}

// One of the two methods an enumerable class provides: its declaration and the class that
// declares it (the collection's own class or an ancestor).
struct EnumMethod {
    std::shared_ptr<QZMethodDeclNode> decl;
    std::string className;
};

EnumMethod enumMethodFor(const QZTypePtr& collectionType, const std::string& name, const QZIRLowering& lowering) {
    auto pointee = pointeeClassOf(collectionType);
    if (!pointee) return {};
    auto decl = lowering.classDeclsByName.find(pointee->displayName());
    for (auto cls = decl != lowering.classDeclsByName.end() ? decl->second : nullptr; cls; cls = cls->parentClass()) {
        for (const auto& method : cls->methods()) {
            if (method->methodName() == name) return {method, cls->className()};
        }
    }
    return {};
}

// Calls an enumeration method on the receiver: through its vtable slot when the class has a
// vtable, else directly, as any call of a method of such a class is made.
QZIRValuePtr emitEnumCall(QZIRLowering& lowering, const QZIRClassInfo& info, const EnumMethod& method, uint64_t slot,
                          const QZIRValuePtr& receiver, std::vector<QZIRValuePtr> args, const QZIRType& resultType,
                          const QZSourceLocation& at) {
    if (info.needsVtable) return lowering.emitVTblDispatch(receiver, slot, args, resultType);
    auto symbol = lowering.symbolIdForName(QZFormat("%@$%@", method.className, method.decl->symbolName()));
    if (!symbol) {
        lowering.softFailLoweringAt(
            at, QZFormat("lowering: method '%@.%@' not found", method.className, method.decl->methodName()));
        return nullptr;
    }
    args.insert(args.begin(), receiver);
    return lowering.emitCall(*symbol, QZIRCallConv::standard(), args, resultType);
}

// What a loop variable written without a type holds: the array's or the slice's element, or
// what the class's enumAt returns. Null when none can be told.
QZTypePtr elementTypeOfCollection(const QZNodePtr& collection, const QZIRLowering& lowering) {
    if (auto array = arrayTypeOf(collection->resolvedType())) return array->elementType();
    if (auto slice = QZNodeCast<QZSliceExprNode>(collection)) {
        const QZTypePtr& base = slice->base() ? slice->base()->resolvedType() : nullptr;
        if (auto array = arrayTypeOf(base)) return array->elementType();
        if (base && base->kind() == QZTypeKind::Pointer) return std::static_pointer_cast<QZPointerType>(base)->pointeeType();
        return nullptr;
    }
    auto enumAt = enumMethodFor(collection->resolvedType(), "enumAt", lowering).decl;
    return enumAt && !enumAt->returnTypes().empty() ? enumAt->returnTypes()[0] : nullptr;
}

}  // namespace

void QZIRLowering::lowerForInStmt(const QZForInNode& node) {
    if (aborted) return;
    const QZVariableDeclNode& loopVar = *node.loopVar();
    const QZNodePtr& collection = node.collection();
    const QZSourceLocation& at = node.location();

    QZTypePtr elementSourceType = loopVar.declaredType();
    if (!elementSourceType && collection) elementSourceType = elementTypeOfCollection(collection, *this);
    if (!elementSourceType) {
        // Never leave the loop out silently: the program cannot be translated as written.
        if (diag) {
            diag->emitError(QZFormat("lowering: for-in loop variable '%@' has no type and its collection gives none",
                                     loopVar.varName()),
                            at);
        }
        aborted = true;
        return;
    }
    auto elementType = irTypeForASTType(elementSourceType, at);
    if (!elementType) return;
    QZIRType elementPtrType = QZIRType::ptrToType(*elementType, 0);

    // Classify the collection and compute the element count before the loop.
    enum class Form { Array, Slice, Object } form;
    QZIRValuePtr count, sliceStart, receiver;
    QZNodePtr arrayBase;                  // array or slice over an array: decayed on every pass
    std::shared_ptr<QZSliceExprNode> pointerSlice;  // slice over a pointer: base lowered on every pass
    const QZIRClassInfo* enumClass = nullptr;
    EnumMethod enumAt;
    uint64_t enumAtSlot = 0;
    bool elementOwned = false;            // enumAt hands its result over retained
    if (auto array = arrayTypeOf(collection->resolvedType())) {
        form = Form::Array;
        if (!QZNodeIs<QZIdentifierNode>(collection)) {
            softFailLoweringAt(at, "lowering: for-in over array requires a simple identifier");
            return;
        }
        arrayBase = collection;
        count = emitU16Const(static_cast<uint32_t>(array->elementCount()));
    } else if (auto slice = QZNodeCast<QZSliceExprNode>(collection)) {
        form = Form::Slice;
        const QZTypePtr baseType = slice->base() ? slice->base()->resolvedType() : nullptr;
        auto baseArray = arrayTypeOf(baseType);
        if (!baseArray && !(baseType && baseType->kind() == QZTypeKind::Pointer)) {
            softFailLoweringAt(at, "lowering: for-in slice base must be a pointer or array");
            return;
        }
        auto lowerBound = [&](const QZNodePtr& bound) -> QZIRValuePtr {
            auto value = lowerExpression(bound);
            if (!value) return nullptr;
            const QZTypePtr& type = bound->resolvedType();
            if (type && type->byteWidth() < 2) value = coerceValue(value, type, QZType::u16Type(), at);
            return value;
        };
        if (slice->startExpr()) {
            sliceStart = lowerBound(slice->startExpr());
            if (!sliceStart) return;
        } else {
            sliceStart = emitU16Const(0);
        }
        QZIRValuePtr end;
        if (slice->endExpr()) {
            end = lowerBound(slice->endExpr());
            if (!end) return;
            if (slice->inclusive()) {
                auto one = emitU16Const(1);
                end = emitInsnOpcode(QZIROpcode::Add, QZIRType::u16Type(),
                                     {QZIROperand::useWithValueId(end->valueId()),
                                      QZIROperand::useWithValueId(one->valueId())});
            }
        } else if (baseArray) {
            end = emitU16Const(static_cast<uint32_t>(baseArray->elementCount()));
        } else {
            softFailLoweringAt(at, "lowering: for-in open-ended slice needs a fixed-size array");
            return;
        }
        count = emitInsnOpcode(QZIROpcode::Sub, QZIRType::u16Type(),
                               {QZIROperand::useWithValueId(end->valueId()),
                                QZIROperand::useWithValueId(sliceStart->valueId())});
        if (baseArray) arrayBase = slice->base();
        else pointerSlice = slice;
    } else {
        form = Form::Object;
        auto pointee = pointeeClassOf(collection->resolvedType());
        if (!pointee) {
            softFailLoweringAt(at, "lowering: for-in requires an array, slice, or class instance");
            return;
        }
        auto record = classesByName.find(pointee->displayName());
        if (record == classesByName.end() || !record->second) {
            softFailLoweringAt(at, "lowering: for-in collection class not found");
            return;
        }
        const auto& info = *record->second;
        // Slots are kept under the methods' symbol names.
        EnumMethod enumLength = enumMethodFor(collection->resolvedType(), "enumLength", *this);
        enumAt = enumMethodFor(collection->resolvedType(), "enumAt", *this);
        auto lengthSlot = enumLength.decl ? info.methodSlot.find(enumLength.decl->symbolName()) : info.methodSlot.end();
        auto atSlot = enumAt.decl ? info.methodSlot.find(enumAt.decl->symbolName()) : info.methodSlot.end();
        if (lengthSlot == info.methodSlot.end() || atSlot == info.methodSlot.end()) {
            softFailLoweringAt(at, "lowering: class does not implement Enumerable protocol");
            return;
        }
        enumClass = &info;
        enumAtSlot = atSlot->second;
        elementOwned = calleeReturnsRetained(enumAt.decl->symbolName());
        receiver = lowerExpression(collection);
        if (!receiver) return;
        if (isOwnedTemp(receiver)) {
            // A collection made for the loop must outlive it: a hidden strong local of the
            // enclosing scope holds it and releases it where that scope ends.
            consumeOwnedTemp(receiver);
            std::string holder = QZFormat("__forin_obj_%lu", currentFunction->blocks().size());
            locals[holder] = receiver;
            strongLocals.insert(holder);
            if (arcScopeStack.empty()) pushArcScope();
            arcScopeStack.back().push_back(holder);
        }
        count = emitEnumCall(*this, info, enumLength, lengthSlot->second, receiver, {}, QZIRType::u16Type(), at);
        if (!count) return;
    }

    // The loop.
    QZIRLoopStart loop = openLoop("_forin");
    auto start = emitU16Const(0);
    std::string indexName = QZFormat("__forin_idx_%lu", currentFunction->blocks().size());
    locals[indexName] = start;
    emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(loop.header)});

    std::set<std::string> carried = collectAssignedLocalsIn(node.body());
    carried.insert(indexName);
    QZIRHeaderPhis phis;
    Locals headerLocals =
        createHeaderPhis(loop.header, loop.body, loop.preLoop, loop.entry, carried, phis, indexName, start);
    locals = headerLocals;
    currentBlock = loop.header;
    auto below = allocateValueOfType(QZIRType::boolType(), loop.header);
    loop.header->appendInstruction(QZIRInsn::make(QZIROpcode::ICmp, below,
                                                  std::vector<QZIROperand>{
                                                      QZIROperand::useWithValueId(locals[indexName]->valueId()),
                                                      QZIROperand::useWithValueId(count->valueId())},
                                                  static_cast<uint8_t>(QZIRICmpPredicate::ULT)));
    emitTerminator(QZIROpcode::CondBranch, {QZIROperand::useWithValueId(below->valueId()),
                                            QZIROperand::blockWithRef(loop.body), QZIROperand::blockWithRef(loop.exit)});

    size_t outerDepth = arcScopeStack.size();
    loopStack.push_back(QZIRLoopRecord{loop.header, loop.exit, {}, {}, nullptr, indexName, outerDepth});
    currentBlock = loop.body;
    restoreLocals(headerLocals);
    QZIRValuePtr index = locals[indexName];

    QZIRValuePtr element;
    if (form == Form::Object) {
        element = emitEnumCall(*this, *enumClass, enumAt, enumAtSlot, receiver, {index}, *elementType, at);
    } else {
        QZIRValuePtr base = arrayBase ? decayArrayBaseToPtr(arrayBase, elementPtrType, at)
                                      : lowerExpression(pointerSlice->base());
        QZIRValuePtr position = index;
        if (base && sliceStart) {
            position = emitInsnOpcode(QZIROpcode::Add, QZIRType::u16Type(),
                                      {QZIROperand::useWithValueId(index->valueId()),
                                       QZIROperand::useWithValueId(sliceStart->valueId())});
        }
        if (base) {
            auto address = emitInsnOpcode(QZIROpcode::ElementAddr, elementPtrType,
                                          {QZIROperand::useWithValueId(base->valueId()),
                                           QZIROperand::useWithValueId(position->valueId())});
            element = emitLoad(address, *elementType);
        }
    }
    if (!element) {
        loopStack.pop_back();
        return;
    }

    // The loop variable's own scope spans one pass.
    pushArcScope();
    locals[loopVar.varName()] = element;
    if (astTypeIsClassPointer(elementSourceType)) {
        if (!elementOwned) emitRetain(element);
        arcScopeStack.back().push_back(loopVar.varName());
        strongLocals.insert(loopVar.varName());
    }
    lowerStatement(node.body());
    if (aborted) {
        // The function is abandoned; the pass's scope goes without releases.
        arcScopeStack.resize(std::min(arcScopeStack.size(), outerDepth));
        loopStack.pop_back();
        return;
    }
    bool fallsThrough = !currentBlock->terminator();
    popArcScopeEmittingReleases(fallsThrough);
    if (fallsThrough) {
        auto one = emitU16Const(1);
        locals[indexName] = emitInsnOpcode(QZIROpcode::Add, QZIRType::u16Type(),
                                           {QZIROperand::useWithValueId(locals[indexName]->valueId()),
                                            QZIROperand::useWithValueId(one->valueId())});
    }
    QZIRLoopRecord record = std::move(loopStack.back());
    loopStack.pop_back();
    closeLoop(loop, phis, record, loop.header, true, headerLocals);
}
