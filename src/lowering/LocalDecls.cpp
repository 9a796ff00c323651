// Local variable declarations. A local the frame layout left out is held in SSA form: its name
// is bound in `locals` to its current value. A frame-resident local is written through the
// address of its slot. A strong class-pointer local, a local array of strong pointers, and a
// struct or array local holding strong pointers join the innermost reference-counting scope,
// which releases them when the scope ends; a weak local takes no reference.
#include <algorithm>

#include "frontend/ArrayType.h"
#include "frontend/StructType.h"
#include "lowering/IRLowering.h"
#include "sema/TypeCasts.h"

namespace {

// The address of a place, typed as a pointer to whatever the caller will index or store through.
using PlaceAddress = std::function<QZIRValuePtr(const QZIRType& pointer)>;

// Whether every byte of a value of the type is part of an integer: such a value is all zero
// bytes at zero, and takes the same bytes on each target. A float's zero is no zero bytes on the
// 6502, and a pointer is wider on arm64.
bool holdsOnlyIntegers(const QZTypePtr& type) {
    if (!type) return false;
    if (auto array = QZTypeAs<QZArrayType>(type)) return holdsOnlyIntegers(array->elementType());
    if (auto structType = QZTypeAs<QZStructType>(type)) {
        for (const auto& field : structType->fields())
            if (!holdsOnlyIntegers(field->fieldType())) return false;
        return true;
    }
    return type->isInteger() || type->kind() == QZTypeKind::Bool || type->kind() == QZTypeKind::Enum;
}

// Whether the type holds an object by value somewhere (an array of class instances): such an
// object is set up as its class says, not cleared here.
bool holdsObjects(const QZTypePtr& type) {
    if (!type) return false;
    if (auto array = QZTypeAs<QZArrayType>(type)) return holdsObjects(array->elementType());
    if (auto structType = QZTypeAs<QZStructType>(type)) {
        for (const auto& field : structType->fields())
            if (holdsObjects(field->fieldType())) return true;
        return false;
    }
    return type->kind() == QZTypeKind::Class;
}

// Sets `count` bytes from the address to 0, in one instruction the targets run as a loop: the
// frame gains no slots for a counter, which matters to a recursive function.
void emitZeroBytes(QZIRLowering& lowering, const QZIRValuePtr& address, uint64_t count) {
    auto insn = QZIRInsn::make(QZIROpcode::MemSet, nullptr,
                               std::vector<QZIROperand>{
                                   QZIROperand::useWithValueId(address->valueId()),
                                   QZIROperand::immIWithType(QZIRType::u8Type(), 0),
                                   QZIROperand::immIWithType(QZIRType::u16Type(), static_cast<int64_t>(count)),
                                   QZIROperand::useWithValueId(lowering.memToken->valueId())});
    insn->setMemoryResult(lowering.allocateValueOfType(QZIRType::memoryType(), lowering.currentBlock));
    lowering.currentBlock->appendInstruction(insn);
    lowering.memToken = insn->memoryResult();
}

// Clears a struct or array in place: the parts made of integers byte by byte, and the rest field
// by field and element by element, so each float and double gets its target's own image of zero
// (an array of more than a few such elements by one loop).
void zeroPlace(QZIRLowering& lowering, const PlaceAddress& addressAs, const QZTypePtr& type) {
    auto irType = lowering.irTypeForASTTypeQuiet(type);
    if (!irType) return;
    if (irType->is(QZIRTypeKind::Agg) && irType->layout() && holdsOnlyIntegers(type)) {
        if (auto address = addressAs(QZIRType::ptrToType(QZIRType::u8Type(), 0)))
            emitZeroBytes(lowering, address, irType->layout()->size());
        return;
    }
    if (auto array = std::dynamic_pointer_cast<QZArrayType>(type); array && type->kind() == QZTypeKind::Array) {
        auto element = lowering.irTypeForASTTypeQuiet(array->elementType());
        if (!element) return;
        const QZIRType elementPointer = QZIRType::ptrToType(*element, 0);
        lowering.emitForEachElementIndex(array->elementCount(), false, [&](const auto& makeIndex) {
            auto base = addressAs(elementPointer);
            auto index = makeIndex();
            if (!base || !index) return;
            PlaceAddress elementAs = [&](const QZIRType& pointer) {
                return lowering.emitInsnOpcode(QZIROpcode::ElementAddr, pointer,
                                               {QZIROperand::useWithValueId(base->valueId()),
                                                QZIROperand::useWithValueId(index->valueId())});
            };
            zeroPlace(lowering, elementAs, array->elementType());
        });
        return;
    }
    if (auto structType = std::dynamic_pointer_cast<QZStructType>(type); structType && type->kind() == QZTypeKind::Struct) {
        auto base = addressAs(QZIRType::ptrToType(*irType, 0));
        if (!base) return;
        const auto& fields = structType->fields();
        for (size_t i = 0; i < fields.size(); ++i) {
            PlaceAddress fieldAs = [&](const QZIRType& pointer) { return lowering.emitFieldAddr(base, i, pointer); };
            zeroPlace(lowering, fieldAs, fields[i]->fieldType());
        }
        return;
    }
    lowering.emitZeroFill(addressAs(QZIRType::ptrToType(*irType, 0)), *irType);
}

bool isStrongArray(const QZTypePtr& type) {
    auto array = QZTypeAs<QZArrayType>(type);
    return array && QZIRLowering::astTypeIsClassPointer(array->elementType());
}

}  // namespace

void QZIRLowering::lowerVarDecl(QZVariableDeclNode& decl) {
    const std::string& name = decl.localKey();
    const QZTypePtr& type = decl.declaredType();
    const QZNodePtr& init = decl.initialiser();
    auto byteList = QZNodeCast<QZBlockNode>(init);
    auto joinScope = [&] { joinInnermostArcScope(name); };

    if (isStrongArray(type)) {
        strongArrayLocals[name] = std::static_pointer_cast<QZArrayType>(typeSizedByInitialiser(type, init));
        joinScope();
    }

    bool strong = astTypeIsClassPointer(type);
    if (auto pinned = pinnedLocals.find(name); pinned != pinnedLocals.end()) {
        // A strong local in the frame, and a stack instance holding strong pointers, are let go
        // where their scope ends, as the strong locals held in SSA form are.
        if (strong) strongLocals.insert(name);
        // A struct local, or an array of structs, holding strong pointers is released whole.
        bool countedAggregate = !strongArrayLocals.count(name) && isCountedAggregate(type);
        if (countedAggregate) countedAggregateLocals[name] = typeSizedByInitialiser(type, init);
        else countedAggregateLocals.erase(name);
        // A weak local, and a struct or array holding weak pointers, unregisters its places.
        bool weakPlaces = typeHoldsWeakPlaces(type);
        if (weakPlaces) weakPlaceLocals[name] = typeSizedByInitialiser(type, init);
        else weakPlaceLocals.erase(name);
        lowerPinnedVarDecl(decl, pinned->second);
        // A stack instance whose class has a dealloc, or holds strong pointers, is let go too.
        auto valueClass = valueClassLocals.find(name);
        bool instanceNeedsEnd =
            valueClass != valueClassLocals.end() &&
            (deallocSymbolOf(*valueClass->second) ||
             std::any_of(valueClass->second->ivarASTType.begin(), valueClass->second->ivarASTType.end(),
                         [this](const auto& ivar) { return typeHoldsStrongReferences(ivar.second); }));
        if (strong || instanceNeedsEnd || countedAggregate || weakPlaces) joinScope();
        return;
    }

    if (!init) {
        auto irType = irTypeForASTType(type, decl.location());
        if (!irType) return;
        locals[name] = emitZeroOfType(*irType);
        if (strong) {
            strongLocals.insert(name);
            joinScope();
        }
        return;
    }
    if (byteList) {
        // An array or struct is here only when its type could not be mapped: say why.
        bool aggregate = type && (type->kind() == QZTypeKind::Array || type->kind() == QZTypeKind::Struct);
        if (aggregate && !irTypeForASTType(type, decl.location())) return;
        if (auto value = lowerScalarByteListInit(*byteList, type, decl.location())) locals[name] = value;
        return;
    }
    auto startBlock = currentBlock;
    auto value = lowerExpression(init);
    if (!value) return;
    if (type) value = coerceValue(value, init->resolvedType(), type, decl.location());
    if (!value) return;
    if (strong) {
        takeReferenceForStrongStore(value, init);
        strongLocals.insert(name);
        joinScope();
    }
    // A weak local takes no reference: an object only it is given dies with the statement.
    if (!astTypeIsWeakClassPointer(type)) consumeOwnedTemp(value);
    locals[name] = value;
    flushOwnedTempsFrom(startBlock);
}

void QZIRLowering::lowerPinnedVarDecl(const QZVariableDeclNode& decl, const QZIRPinnedLocalPtr& slot) {
    const std::string& name = decl.localKey();
    const QZTypePtr& type = decl.declaredType();
    const QZNodePtr& init = decl.initialiser();
    auto byteList = QZNodeCast<QZBlockNode>(init);
    slot->setDeclaration(irSourcePoint(decl.location()));
    slot->noteScopeBegin(currentFunction->nextValueId());
    if (slot->type().is(QZIRTypeKind::Agg) && !init) {
        if (auto valueClass = valueClassLocals.find(name);
            valueClass != valueClassLocals.end() && valueClass->second->selfPtrType) {
            const QZIRClassInfoPtr& info = valueClass->second;
            auto object = emitInsnOpcode(QZIROpcode::AddrOf, *info->selfPtrType,
                                         {QZIROperand::useWithValueId(slot->valueId())});
            if (object) {
                emitZeroInitIvarsFor(object, info);
                emitVtableInitFor(object, info);
            }
        }
        // A struct or array without an initialiser starts at zero on every entry to its
        // declaration, as a scalar local does: never with what the frame held from a last pass
        // or a last call (which differs between targets). That clears its strong elements too,
        // which a release will read.
        if (type && (type->kind() == QZTypeKind::Array || type->kind() == QZTypeKind::Struct) && !holdsObjects(type)) {
            zeroPlace(*this,
                      [&](const QZIRType& pointer) {
                          return emitInsnOpcode(QZIROpcode::AddrOf, pointer,
                                                {QZIROperand::useWithValueId(slot->valueId())});
                      },
                      type);
            return;
        }
        if (strongArrayLocals.count(name)) emitStrongArrayZeroInitForLocalNamed(name);
        zeroCountedAggregateLocal(name, slot);
        return;
    }
    if (auto valueClass = valueClassLocals.find(name); valueClass != valueClassLocals.end() && init && !byteList) {
        lowerObjectCopyInto(slot, valueClass->second, init);
        return;
    }
    if (byteList && type && (type->kind() == QZTypeKind::Array || type->kind() == QZTypeKind::Struct)) {
        // Each entry is stored as into a place that holds nothing yet: every place the list
        // leaves out is cleared.
        auto startBlock = currentBlock;
        lowerAggregateByteListInit(*byteList, slot, type, decl.location());
        // An entry retained as a read (a new object under a cast), or given to a weak place,
        // leaves the object's own reference with the statement, which lets it go here as a
        // scalar's initialiser does.
        flushOwnedTempsFrom(startBlock);
        return;
    }
    if (byteList && scalarByteListStorableType(type) && !byteListAllConstant(*byteList)) {
        lowerScalarByteListStoresIntoPinned(*byteList, slot, type, decl.location());
        return;
    }

    auto address = emitSlotAddress(slot, slot->type());
    if (!address) return;
    QZIRValuePtr value;
    auto startBlock = currentBlock;
    if (byteList) {
        value = lowerScalarByteListInit(*byteList, type, decl.location());
    } else if (!init) {
        value = emitInsnOpcode(QZIROpcode::Const, slot->type(), {QZIROperand::immIWithType(slot->type(), 0)});
    } else {
        value = lowerExpression(init);
        if (value && type) value = coerceValue(value, init->resolvedType(), type, decl.location());
        // A strong local takes its reference as the SSA ones do, and a copied aggregate takes
        // references of its own.
        if (value && strongLocals.count(name)) takeReferenceForStrongStore(value, init);
        if (value && countedAggregateLocals.count(name)) retainCopiedAggregate(value, type);
    }
    if (value && astTypeIsWeakClassPointer(type)) emitWeakStoreIntoFreshPlace(address, value, value->type());
    else if (value) emitStore(address, value);
    if (value && !astTypeIsWeakClassPointer(type) && typeHoldsWeakPlaces(type)) registerWeakPlacesAt(address, type);
    if (init && !byteList) flushOwnedTempsFrom(startBlock);
}

void QZIRLowering::zeroCountedAggregateLocal(const std::string& name, const QZIRPinnedLocalPtr& slot) {
    auto counted = countedAggregateLocals.find(name);
    if (counted == countedAggregateLocals.end()) return;
    forEachStrongPlaceAt(emitSlotAddress(slot, slot->type()), counted->second,
                         [&](const QZIRValuePtr& place, const QZIRType& pointer) {
                             emitStore(place, emitZeroOfType(pointer));
                         });
}
