// What a for-in loop walks: a fixed-size array named by an identifier, a slice of an array or
// of memory behind a pointer, or an object whose class provides enumLength and enumAt. The
// element count is computed once, before the loop; each element is reached afresh on every pass.
#include <algorithm>

#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/PointerType.h"
#include "lowering/IRLowering.h"

namespace {

std::shared_ptr<QZArrayType> arrayTypeOf(const QZTypePtr& type) {
    return type && type->kind() == QZTypeKind::Array ? std::static_pointer_cast<QZArrayType>(type) : nullptr;
}

bool isPointerKind(const QZTypePtr& type) { return type && type->kind() == QZTypeKind::Pointer; }

// The class a collection's type points to, or null when it is no class pointer.
QZTypePtr pointeeClassOf(const QZTypePtr& type) {
    if (!isPointerKind(type)) return nullptr;
    auto pointee = std::static_pointer_cast<QZPointerType>(type)->pointeeType();
    return pointee && pointee->kind() == QZTypeKind::Class ? pointee : nullptr;
}

// One of the two methods an enumerable class provides: its declaration and the class that
// declares it (the collection's own class or an ancestor).
struct EnumMethod {
    QZNodeRef<QZMethodDeclNode> decl;
    std::string className;
};

EnumMethod enumMethodFor(const QZTypePtr& collectionType, const std::string& name,
                         const std::map<std::string, QZNodeRef<QZClassDeclNode>>& classDecls,
                         const std::map<std::string, QZNodeRef<QZProtocolDeclNode>>& protocolDecls) {
    auto pointee = pointeeClassOf(collectionType);
    if (!pointee) return {};
    auto decl = classDecls.find(pointee->displayName());
    for (auto cls = decl != classDecls.end() ? decl->second : nullptr; cls; cls = cls->parentClass()) {
        for (const auto& method : cls->methods()) {
            if (method->methodName() == name) return {method, cls->className()};
        }
    }
    // Through a protocol pointer the protocol declares the method; no class is known to declare it.
    if (auto protocol = protocolDecls.find(pointee->displayName()); protocol != protocolDecls.end() && protocol->second) {
        for (const auto& method : protocol->second->methods()) {
            if (method->methodName() == name) return {method, ""};
        }
    }
    return {};
}

}  // namespace

uint64_t QZIRLowering::arrayElementCount(const QZNodePtr& array, const QZArrayType& type) const {
    if (type.elementCount() != 0) return type.elementCount();
    // An array declared without a size holds as many elements as its initialiser lists, which
    // sized its slot or its global.
    auto identifier = QZNodeCast<QZIdentifierNode>(array);
    if (!identifier) return 0;
    std::optional<QZIRType> storage;
    if (auto pinned = pinnedLocals.find(localKeyOf(*identifier)); pinned != pinnedLocals.end()) {
        storage = pinned->second->type();
    } else if (auto global = mayNameGlobal(*identifier) ? globalsByName.find(identifier->identName()) : globalsByName.end();
               global != globalsByName.end()) {
        if (const QZIRSymbol* symbol = symbolAt(global->second); symbol && symbol->globalType) storage = *symbol->globalType;
    }
    if (!storage || !storage->is(QZIRTypeKind::Agg) || !storage->layout()) return 0;
    return storage->layout()->fields().size();
}

QZTypePtr QZIRLowering::forInElementTypeOf(const QZNodePtr& collection) const {
    if (!collection) return nullptr;
    if (auto array = arrayTypeOf(collection->resolvedType())) return array->elementType();
    if (auto slice = QZNodeCast<QZSliceExprNode>(collection)) {
        const QZTypePtr base = slice->base() ? slice->base()->resolvedType() : nullptr;
        if (auto array = arrayTypeOf(base)) return array->elementType();
        return isPointerKind(base) ? std::static_pointer_cast<QZPointerType>(base)->pointeeType() : nullptr;
    }
    auto enumAt = enumMethodFor(collection->resolvedType(), "enumAt", classDeclsByName, protocolDeclsByName).decl;
    return enumAt && !enumAt->returnTypes().empty() ? enumAt->returnTypes()[0] : nullptr;
}

// The type a slice's two ends are compared and subtracted in: one that holds every value of
// both (signed when either is, 16 bits at least), so that their order is the order of the
// numbers written: taken as the 16-bit index first, an end of -1 would lie past a start of 2 and
// a start of 65,537 before an end of 3.
QZTypePtr QZIRLowering::sliceEndsType(const QZNodePtr& start, const QZNodePtr& end) {
    uint64_t signedWidth = 0, unsignedWidth = 0;
    for (const QZNodePtr* bound : {&start, &end}) {
        const QZTypePtr type = *bound ? (*bound)->resolvedType() : nullptr;
        if (!type) continue;
        uint64_t& width = type->isSigned() ? signedWidth : unsignedWidth;
        width = std::max(width, type->byteWidth());
    }
    if (signedWidth == 0) return unsignedWidth > 2 ? QZType::u32Type() : QZType::u16Type();
    // A signed type holds an unsigned one of half its width.
    const uint64_t width = std::max({signedWidth, std::min<uint64_t>(unsignedWidth * 2, 4), uint64_t{2}});
    return width > 2 ? QZType::i32Type() : QZType::i16Type();
}

// The elements from start up to end, in the ends' own type: none when the start lies past the
// end (`p[k + 1..n]` with k = n), where the difference would wrap to some 65,000 rounds. The
// difference is masked by (start > end) - 1, all ones unless the start is past the end: no
// branch in front of the loop.
QZIRValuePtr QZIRLowering::sliceCount(const QZIRValuePtr& start, const QZIRValuePtr& end, bool inclusive,
                                      bool signedEnds) {
    const QZIRType type = start->type();
    auto use = [](const QZIRValuePtr& v) { return QZIROperand::useWithValueId(v->valueId()); };
    auto one = emitInsnOpcode(QZIROpcode::Const, type, {QZIROperand::immIWithType(type, 1)});
    auto difference = emitInsnOpcode(QZIROpcode::Sub, type, {use(end), use(start)});
    if (!one || !difference) return nullptr;
    if (inclusive) difference = emitInsnOpcode(QZIROpcode::Add, type, {use(difference), use(one)});
    auto past = allocateValueOfType(QZIRType::boolType(), currentBlock);
    currentBlock->appendInstruction(QZIRMakeShared<QZIRInsn>(
        QZIROpcodeNumber(QZIROpcode::ICmp), past, std::vector<QZIROperand>{use(start), use(end)},
        static_cast<uint8_t>(signedEnds ? QZIRICmpPredicate::SGT : QZIRICmpPredicate::UGT)));
    auto pastWide = emitInsnOpcode(QZIROpcode::ZExt, type, {use(past)});
    if (!difference || !pastWide) return nullptr;
    auto mask = emitInsnOpcode(QZIROpcode::Sub, type, {use(pastWide), use(one)});
    if (!mask) return nullptr;
    return emitInsnOpcode(QZIROpcode::And, type, {use(difference), use(mask)});
}

bool QZIRLowering::prepareForInCollection(const QZForInNode& node, QZIRForInCollection& out) {
    const QZNodePtr& collection = node.collection();
    const QZSourceLocation& at = node.location();
    out.elementSourceType = forInElementTypeOf(collection);

    if (auto array = arrayTypeOf(collection->resolvedType())) {
        out.form = QZIRForInCollection::Form::Array;
        if (!QZNodeIs<QZIdentifierNode>(collection)) {
            softFailLoweringAt(at, "lowering: for-in over array requires a simple identifier");
            return false;
        }
        out.arrayBase = collection;
        out.count = emitU16Const(static_cast<uint32_t>(arrayElementCount(collection, *array)));
        return true;
    }

    if (auto slice = QZNodeCast<QZSliceExprNode>(collection)) {
        out.form = QZIRForInCollection::Form::Slice;
        const QZTypePtr baseType = slice->base() ? slice->base()->resolvedType() : nullptr;
        auto baseArray = arrayTypeOf(baseType);
        if (!baseArray && !isPointerKind(baseType)) {
            softFailLoweringAt(at, "lowering: for-in slice base must be a pointer or array");
            return false;
        }
        // The ends are ordered and subtracted in a type holding both; the start and the count
        // are then the 16-bit index and counter (an array holds at most 64 KB).
        const QZTypePtr endsType = sliceEndsType(slice->startExpr(), slice->endExpr());
        auto endsIRType = irTypeForASTType(endsType, at);
        if (!endsIRType) return false;
        auto lowerBound = [&](const QZNodePtr& bound) -> QZIRValuePtr {
            auto value = lowerExpression(bound);
            const QZTypePtr& type = bound->resolvedType();
            if (value && type && value->type() != *endsIRType) value = coerceValue(value, type, endsType, at);
            return value;
        };
        auto constant = [&](uint64_t value) {
            return emitInsnOpcode(QZIROpcode::Const, *endsIRType,
                                  {QZIROperand::immIWithType(*endsIRType, static_cast<int64_t>(value))});
        };
        QZIRValuePtr start = slice->startExpr() ? lowerBound(slice->startExpr()) : constant(0);
        if (!start) return false;
        QZIRValuePtr end;
        if (slice->endExpr()) {
            end = lowerBound(slice->endExpr());
        } else if (baseArray) {
            end = constant(arrayElementCount(slice->base(), *baseArray));
        } else {
            softFailLoweringAt(at, "lowering: for-in open-ended slice needs a fixed-size array");
            return false;
        }
        if (!end) return false;
        auto count = sliceCount(start, end, slice->endExpr() && slice->inclusive(), endsType->isSigned());
        if (!count) return false;
        out.sliceStart = coerceValue(start, endsType, QZType::u16Type(), at);
        out.count = coerceValue(count, endsType, QZType::u16Type(), at);
        if (!out.sliceStart || !out.count) return false;
        (baseArray ? out.arrayBase : out.pointerBase) = slice->base();
        return true;
    }

    out.form = QZIRForInCollection::Form::Object;
    auto pointee = pointeeClassOf(collection->resolvedType());
    if (!pointee) {
        softFailLoweringAt(at, "lowering: for-in requires an array, slice, or class instance");
        return false;
    }
    auto record = classesByName.find(pointee->displayName());
    QZIRClassInfoPtr dispatcher = record != classesByName.end() ? record->second : nullptr;
    EnumMethod enumLength = enumMethodFor(collection->resolvedType(), "enumLength", classDeclsByName, protocolDeclsByName);
    EnumMethod enumAt = enumMethodFor(collection->resolvedType(), "enumAt", classDeclsByName, protocolDeclsByName);
    if (!dispatcher && protocolDeclsByName.count(pointee->displayName())) {
        // A protocol pointer: every class that takes the protocol keeps its two methods at the
        // protocol's slots, so any such class's record dispatches the calls as a call through
        // the protocol does.
        for (const auto& [name, candidate] : classesByName) {
            if (candidate && candidate->needsVtable && QZIRClassListsProtocol(candidate, pointee->displayName())) {
                dispatcher = candidate;
                break;
            }
        }
        if (!dispatcher) {
            softFailLoweringAt(at, QZFormat("lowering: no class takes the protocol '%@', so no object of it can be "
                                            "walked",
                                            pointee->displayName()));
            return false;
        }
        enumLength.className = enumAt.className = dispatcher->className;
    }
    if (!dispatcher) {
        softFailLoweringAt(at, "lowering: for-in collection class not found");
        return false;
    }
    const QZIRClassInfo& info = *dispatcher;
    if (!enumLength.decl || !enumAt.decl) {
        softFailLoweringAt(at, QZFormat("lowering: class '%@' does not define enumLength and enumAt", info.className));
        return false;
    }
    out.enumClass = &info;
    out.enumAt = enumAt.decl;
    out.enumAtClassName = enumAt.className;
    // Decided by the collection's class: another class's enumAt of the same name may differ.
    out.elementOwned = methodReturnsRetained(info.className, enumAt.decl->symbolName());

    out.receiver = lowerExpression(collection);
    if (!out.receiver) return false;
    // The object must live while the loop walks it: one made for the loop, and one read from a
    // place the body may clear (a global, a field, an element, a local it assigns), is held by a
    // hidden strong local of the enclosing scope, which a return releases on its way out and
    // the loop's end (run out or left by break) releases at once.
    const bool made = isOwnedTemp(out.receiver);
    if (made || forInCollectionNeedsHolding(collection, node.body())) {
        if (made) consumeOwnedTemp(out.receiver);
        else emitRetain(out.receiver);
        out.holder = QZFormat("__forin_obj_%lu", currentFunction->blocks().size());
        locals[out.holder] = out.receiver;
        strongLocals.insert(out.holder);
        if (arcScopeStack.empty()) pushArcScope();
        arcScopeStack.back().names.push_back(out.holder);
    }
    // The count comes back as enumLength declares it (the analysis let one or two bytes through)
    // and is widened to the loop's two-byte counter.
    const QZTypePtr countType = enumLength.decl->returnTypes().empty() ? nullptr : enumLength.decl->returnTypes()[0];
    auto countIRType = countType ? irTypeForASTType(countType, at) : std::nullopt;
    if (!countIRType) return false;
    out.count = callEnumMethod(info, enumLength.className, *enumLength.decl, out.receiver, {}, *countIRType, at);
    if (out.count) out.count = coerceValue(out.count, countType, QZType::u16Type(), at);
    return out.count != nullptr;
}

bool QZIRLowering::forInCollectionNeedsHolding(const QZNodePtr& collection, const QZNodePtr& body) const {
    auto identifier = QZNodeCast<QZIdentifierNode>(collection);
    if (!identifier) return true;
    const std::string& name = localKeyOf(*identifier);
    // A local in a frame slot may be stored into through its address anywhere.
    if (name == "self" || !locals.count(name) || pinnedLocals.count(name)) return true;
    return collectStoredNamesIn(body).count(name) > 0;
}

QZIRValuePtr QZIRLowering::callEnumMethod(const QZIRClassInfo& collectionClass, const std::string& declaringClass,
                                          const QZMethodDeclNode& method, const QZIRValuePtr& receiver,
                                          const std::vector<QZIRValuePtr>& arguments, const QZIRType& resultType,
                                          const QZSourceLocation& location) {
    // The rule of a method call: a method with a slot in a class that has a vtable is dispatched
    // (a subclass's override answers), any other is called directly. The slots are the
    // analysis's, which gives one only to a method that is overridden or a protocol's.
    auto slot = collectionClass.methodSlot.find(method.symbolName());
    if (collectionClass.needsVtable && slot != collectionClass.methodSlot.end()) {
        emitNullReceiverStop(receiver, QZFormat("%@.%@", collectionClass.className, method.methodName()));
        return emitVTblDispatch(receiver, slot->second, arguments, resultType);
    }
    auto symbol = symbolIdForName(QZFormat("%@$%@", declaringClass, method.symbolName()));
    if (!symbol) {
        softFailLoweringAt(location, QZFormat("lowering: method '%@.%@' not found", declaringClass, method.methodName()));
        return nullptr;
    }
    std::vector<QZIRValuePtr> operands{receiver};
    operands.insert(operands.end(), arguments.begin(), arguments.end());
    return emitCall(*symbol, QZIRCallConv::standard(), operands, resultType);
}

void QZIRLowering::releaseForInHolder(const std::string& holder) {
    if (holder.empty() || arcScopeStack.empty()) return;
    auto& names = arcScopeStack.back().names;
    auto held = std::find(names.begin(), names.end(), holder);
    if (held == names.end()) return;
    names.erase(held);
    strongLocals.erase(holder);
    auto value = locals.find(holder);
    if (value == locals.end()) return;
    if (value->second && !currentBlock->terminator()) emitRelease(value->second);
    locals.erase(value);
}

QZIRValuePtr QZIRLowering::forInElementAt(const QZIRForInCollection& collection, const QZIRValuePtr& index,
                                          const QZIRType& elementType, const QZSourceLocation& location) {
    if (collection.form == QZIRForInCollection::Form::Object) {
        // The two-byte counter narrowed to the index enumAt declares: the analysis made sure the
        // index is no narrower than the count, so nothing is lost.
        QZIRValuePtr position = index;
        if (const auto& params = collection.enumAt->parameters(); params.size() == 1)
            position = coerceValue(index, QZType::u16Type(), params[0]->paramType(), location);
        if (!position) return nullptr;
        return callEnumMethod(*collection.enumClass, collection.enumAtClassName, *collection.enumAt,
                              collection.receiver, {position}, elementType, location);
    }
    QZIRType elementPtrType = QZIRType::ptrToType(elementType, 0);
    QZIRValuePtr base = collection.arrayBase ? decayArrayBaseToPtr(collection.arrayBase, elementPtrType, location)
                                             : lowerExpression(collection.pointerBase);
    if (!base) return nullptr;
    QZIRValuePtr position = index;
    if (collection.sliceStart) {
        position = emitInsnOpcode(QZIROpcode::Add, QZIRType::u16Type(),
                                  {QZIROperand::useWithValueId(index->valueId()),
                                   QZIROperand::useWithValueId(collection.sliceStart->valueId())});
    }
    auto address = emitInsnOpcode(QZIROpcode::ElementAddr, elementPtrType,
                                  {QZIROperand::useWithValueId(base->valueId()),
                                   QZIROperand::useWithValueId(position->valueId())});
    return emitLoad(address, elementType);
}
