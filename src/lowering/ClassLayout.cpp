// Class layout and vtables: the pre-scan that fixes each class's instance layout, slots and
// method symbols before any body is lowered.
//
// Every class is laid out before any class's methods are declared, so a signature that names a
// class declared further down gets that class's pointer type, as it would were the order reversed.
// A parent is always complete before its subclass: its layouts and symbols come first in the
// module, and the subclass copies its slots. The chain of parents is walked without recursion
// and cut where a class would repeat, so a deep hierarchy cannot exhaust the stack and a cycle
// (which the analysis reports) cannot hang the lowering.
#include <algorithm>

#include "common/Format.h"
#include "lowering/IRLowering.h"
#include "sema/EnumerableProtocol.h"

namespace {

const QZIRType kUntypedPointer = QZIRType::ptrToType(QZIRType::voidType(), 0);

QZIRAttributes unplacedAttributes() { return {{"banked", false}, {"cloaked", false}}; }

QZIRAttributes methodAttributes(const QZMethodDeclNode& method) {
    if (method.returnTypes().size() > 1) return unplacedAttributes();
    return {{"banked", method.placement() == QZFunctionPlacement::Banked},
            {"cloaked", method.placement() == QZFunctionPlacement::Cloaked},
            {"variadic", method.isVarArgs()},
            {"static", method.isStatic()}};
}

// One 2-byte entry per slot.
std::shared_ptr<QZIRLayout> vtableLayoutWithSlots(uint64_t slotCount) {
    std::vector<QZIRLayoutFieldPtr> fields;
    for (uint64_t slot = 0; slot < slotCount; ++slot) {
        fields.push_back(QZIRLayoutField::initWithOffset(static_cast<uint32_t>(2 * slot), kUntypedPointer));
    }
    return QZIRLayout::initWithSize(static_cast<uint32_t>(2 * slotCount), 1, std::move(fields));
}

}  // namespace

const QZClassDeclNode* QZIRLowering::parentDeclOf(const QZClassDeclNode& decl) const {
    if (auto parent = decl.parentClass()) return parent.get();
    if (!decl.parentName()) return nullptr;
    auto named = classDeclsByName.find(*decl.parentName());
    return named != classDeclsByName.end() ? named->second.get() : nullptr;
}

std::vector<const QZClassDeclNode*> QZIRLowering::lineageRootFirst(const QZClassDeclNode& decl) const {
    std::vector<const QZClassDeclNode*> lineage;
    std::set<std::string> seen;
    for (const QZClassDeclNode* c = &decl; c && seen.insert(c->className()).second; c = parentDeclOf(*c)) {
        lineage.push_back(c);
    }
    std::reverse(lineage.begin(), lineage.end());
    return lineage;
}

void QZIRLowering::preScanClasses(const std::vector<const QZClassDeclNode*>& classes) {
    // Every class's pointer type exists before any signature or body maps a type: a method of a
    // class declared first may take, return or hold a class declared after it, and must get the
    // same pointer type (the same field offsets) as if the order were the other way round.
    for (const QZClassDeclNode* cls : classes) layOutClass(*cls);
    for (const QZClassDeclNode* cls : classes) preScanClass(*cls);
}

QZIRClassInfoPtr QZIRLowering::layOutClass(const QZClassDeclNode& decl) {
    if (auto known = classesByName.find(decl.className()); known != classesByName.end()) return known->second;
    const auto lineage = lineageRootFirst(decl);
    // Root first: each class is laid out after its parent, whose fields come first in it.
    QZIRClassInfoPtr parent;
    for (size_t i = 0; i < lineage.size(); ++i) {
        const QZClassDeclNode& cls = *lineage[i];
        if (auto known = classesByName.find(cls.className()); known != classesByName.end()) {
            parent = known->second;
            continue;
        }
        auto info = std::make_shared<QZIRClassInfo>();
        info->className = cls.className();
        info->parent = parent;
        std::vector<const QZClassDeclNode*> rootFirst(lineage.begin(), lineage.begin() + static_cast<ptrdiff_t>(i) + 1);
        layOutInstance(*info, rootFirst);
        classesByName[info->className] = info;
        parent = info;
    }
    return parent;
}

QZIRClassInfoPtr QZIRLowering::preScanClass(const QZClassDeclNode& decl) {
    auto record = layOutClass(decl);
    // Root first: each class is scanned with its parent's record complete.
    for (const QZClassDeclNode* cls : lineageRootFirst(decl)) {
        auto info = classesByName.at(cls->className());
        if (!info->membersDeclared) scanClass(*cls, *info);
    }
    return record;
}

void QZIRLowering::scanClass(const QZClassDeclNode& decl, QZIRClassInfo& info) {
    info.membersDeclared = true;
    const auto& analysedSlots = decl.vtableMethodSlots();
    // 'Enumerable' (unless a program declares a protocol of that name) dispatches nothing.
    const auto& protocols = decl.protocolNames();
    info.protocolNames = protocols;
    const bool namesDispatchingProtocol = std::any_of(protocols.begin(), protocols.end(), [this](const std::string& name) {
        return name != QZEnumerableProtocolName || protocolDeclsByName.count(name);
    });
    info.needsVtable = namesDispatchingProtocol || (info.parent && info.parent->needsVtable) ||
                       (analysedSlots && !analysedSlots->empty());

    module->addLayout(info.instanceLayout);
    auto vtableLayout = vtableLayoutWithSlots(assignVtableSlots(info, decl));
    info.vtableLayout = vtableLayout;
    module->addLayout(vtableLayout);
    if (info.needsVtable) {
        auto vtable = QZIRSymbol::vTableWithName(QZFormat("%@$vtbl", info.className), vtableLayout);
        vtable->attributes = unplacedAttributes();
        vtable->vtableEntryNames = info.vtableEntrySymbolNames;
        info.vtableSymbolId = addSymbol(vtable);
    }

    for (const auto& method : decl.methods()) declareMethodFunction(info, *method);
    declareSynthesizedDealloc(info, decl);
}

void QZIRLowering::layOutInstance(QZIRClassInfo& info, const std::vector<const QZClassDeclNode*>& rootFirst) {
    // While the classes are laid out, a pointer to a class inside them (or inside a struct or
    // array they hold) is an untyped address: the class it names may not be laid out yet, or be
    // this one, and a layout reached again through its own fields would never be freed. Each
    // use maps the field's source type afresh and so gets the class's pointer type.
    const bool wasLayingOut = layingOutClasses;
    layingOutClasses = true;
    std::vector<QZIRLayoutFieldPtr> fields{QZIRLayoutField::initWithOffset(0, kUntypedPointer)};
    uint64_t offset = 2;
    uint64_t nextIndex = 1;
    for (const QZClassDeclNode* cls : rootFirst) {
        for (const auto& ivar : cls->ivars()) {
            QZTypePtr sourceType = ivar->declaredType() ? ivar->declaredType() : QZType::u8Type();
            auto irType = irTypeForASTTypeQuiet(sourceType);
            // An instance variable without an IR form takes no room and has no field.
            if (!irType) continue;
            fields.push_back(QZIRLayoutField::initWithOffset(static_cast<uint32_t>(offset), *irType));
            info.ivarFieldIndex[ivar->varName()] = nextIndex++;
            info.ivarASTType[ivar->varName()] = sourceType;
            offset += sourceType->byteWidth();
        }
    }
    layingOutClasses = wasLayingOut;
    // The module lists it when its class is scanned, beside the class's vtable layout.
    auto layout = QZIRLayout::initWithSize(static_cast<uint32_t>(offset), 1, std::move(fields));
    info.instanceLayout = layout;
    info.selfPtrType = QZIRType::ptrToType(QZIRType::aggWithLayout(layout), 0);
}

uint64_t QZIRLowering::assignVtableSlots(QZIRClassInfo& info, const QZClassDeclNode& decl) {
    const auto& analysedEntries = decl.vtableSlotSymbols();
    if (info.needsVtable && analysedEntries && !analysedEntries->empty()) {
        info.vtableEntrySymbolNames = *analysedEntries;
        if (const auto& slots = decl.vtableMethodSlots()) {
            for (const auto& [key, slot] : *slots) info.methodSlot[key] = static_cast<uint64_t>(slot);
        }
        return analysedEntries->size();
    }

    // Slots by inheritance: an override keeps its parent's slot, a new method takes the next.
    uint64_t nextSlot = 0;
    if (info.parent) {
        info.vtableEntrySymbolNames = info.parent->vtableEntrySymbolNames;
        for (const auto& [key, slot] : info.parent->methodSlot) {
            info.methodSlot[key] = slot;
            nextSlot = std::max(nextSlot, slot + 1);
        }
    }
    for (const auto& method : decl.methods()) {
        if (method->isStatic()) continue;
        // Keyed like the analysis keys its slots, by the mangled name where there is one: each
        // overload is a method of its own with a slot of its own.
        const std::string& key = method->symbolName();
        auto slot = info.methodSlot.find(key);
        if (slot == info.methodSlot.end()) slot = info.methodSlot.emplace(key, nextSlot++).first;
        auto& entries = info.vtableEntrySymbolNames;
        if (entries.size() <= slot->second) entries.resize(slot->second + 1);
        entries[slot->second] = QZFormat("%@$%@", info.className, key);
    }
    return nextSlot;
}

void QZIRLowering::declareMethodFunction(const QZIRClassInfo& info, const QZMethodDeclNode& method) {
    if (!method.body()) return;
    std::optional<QZIRType> returnType;
    const auto& returnTypes = method.returnTypes();
    if (returnTypes.size() >= 2) {
        auto layout = layoutForTupleReturnTypes(returnTypes);
        if (!layout) return;
        returnType = QZIRType::aggWithLayout(layout);
    } else {
        returnType = irTypeForASTTypeQuiet(returnTypes.empty() ? QZType::voidType() : returnTypes[0]);
        if (!returnType) return;
    }
    std::vector<QZIRType> paramTypes;
    if (!method.isStatic()) paramTypes.push_back(*info.selfPtrType);
    for (const auto& param : method.parameters()) {
        auto type = irTypeForASTTypeQuiet(param->paramType());
        if (!type) return;
        paramTypes.push_back(*type);
    }
    paramTypes.push_back(QZIRType::memoryType());

    const std::string name = QZFormat("%@$%@", info.className, method.symbolName());
    if (symbolIdForName(name)) return;
    auto function = QZIRFunction::initWithName(name, *returnType, std::move(paramTypes), QZIRBlock::named("bb_entry"));
    auto symbol = QZIRSymbol::functionWithName(name, function);
    symbol->attributes = methodAttributes(method);
    addSymbol(symbol);
    // Known by its function's name, as a free function's are: its returns hand each object
    // over by its declared type, and a call that discards the values lets go of each.
    if (returnTypes.size() >= 2) tupleReturnTypesByName[name] = returnTypes;
}

void QZIRLowering::declareSynthesizedDealloc(const QZIRClassInfo& info, const QZClassDeclNode& decl) {
    for (const auto& method : decl.methods()) {
        if (method->methodName() == "dealloc") return;
    }
    // A class needs one when it holds strong references of its own (also inside struct and
    // array variables), or when an ancestor has a dealloc that its objects must run too.
    // Weak places of its own need one too: they leave the runtime's table when the object dies.
    bool ownsStrongPointer = std::any_of(decl.ivars().begin(), decl.ivars().end(), [this](const auto& ivar) {
        return typeHoldsStrongReferences(ivar->declaredType()) || typeHoldsWeakPlaces(ivar->declaredType());
    });
    if (!ownsStrongPointer && !nearestAncestorDealloc(info)) return;
    const std::string name = QZFormat("%@$dealloc", info.className);
    if (symbolIdForName(name)) return;
    auto function = QZIRFunction::initWithName(name, QZIRType::voidType(),
                                               {*info.selfPtrType, QZIRType::memoryType()},
                                               QZIRBlock::named("bb_entry"));
    auto symbol = QZIRSymbol::functionWithName(name, function);
    symbol->attributes = unplacedAttributes();
    addSymbol(symbol);
    synthDeallocClasses.insert(info.className);
}
