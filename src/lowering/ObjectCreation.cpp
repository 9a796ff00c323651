// Object creation: `new` calls the runtime's allocation routine of the type, sets the object
// up (vtable pointer, every instance variable zeroed) and calls
// the initialiser the analysis chose. A new class object is an owned temporary of its statement.
#include "common/Format.h"
#include "frontend/PointerType.h"
#include "lowering/IRLowering.h"
#include "sema/TypeCasts.h"

QZIRValuePtr QZIRLowering::lowerNewExpr(const QZNewExprNode& node) {
    const std::string typeName = node.className() ? *node.className() : std::string();
    QZIRClassInfoPtr record;
    if (auto found = classesByName.find(typeName); found != classesByName.end()) record = found->second;

    std::vector<QZIRValuePtr> args;
    for (const auto& argument : node.arguments()) {
        auto value = lowerExpression(argument);
        if (!value) return nullptr;
        args.push_back(value);
    }
    QZIRValuePtr count;
    if (node.countExpr()) {
        count = lowerExpression(node.countExpr());
        if (!count) return nullptr;
        // A scalar array's count goes whole (32 bits), so that the allocator sees a count no
        // 16-bit block can hold rather than its low bits; an instance count is 16 bits.
        const auto& countType = node.countExpr()->resolvedType();
        const QZTypePtr passed = passedCountType(node);
        if (countType && passed != countType) {
            count = coerceValue(count, countType, passed, node.location());
            if (!count) return nullptr;
        }
    } else if (record) {
        count = emitU16Const(1);
    }
    if (record && node.countExpr()) return lowerNewInstanceArray(node, record, count);
    std::vector<QZIRValuePtr> allocationArgs;
    std::string allocatorName = QZFormat("_qzc_new_%@", typeName);
    if (record) {
        allocationArgs.push_back(emitU16Const(record->instanceLayout ? record->instanceLayout->size() : 0));
        allocationArgs.push_back(count);
    } else if (count) {
        allocationArgs.push_back(count);
        // Only a built-in scalar's name tells its size; a row, an enum or a typedef'd scalar
        // hands its allocator the element size beside the count.
        if (auto size = namedElementSize(node, typeName)) {
            allocationArgs.push_back(emitU16Const(*size));
            allocatorName = QZFormat("_qzc_newelems_%@", typeName);
        }
    }

    uint64_t allocator = runtimeHelperSymbolNamed(allocatorName);
    std::optional<QZIRType> objectType;
    if (record) {
        objectType = record->selfPtrType;
    } else if (node.resolvedType()) {
        objectType = irTypeForASTType(node.resolvedType(), node.location());
        if (!objectType) return nullptr;
    } else {
        objectType = QZIRType::ptrToType(QZIRType::voidType(), 0);
    }
    auto object = emitCall(allocator, QZIRCallConv::standard(), allocationArgs, objectType);
    if (!object) return nullptr;
    placeLastInsnAt(node.location());
    emitVtableInitFor(object, record);
    if (!record) {
        if (count) zeroFloatingElements(object, node.resolvedType(), count, passedCountType(node), node.location());
        return object;
    }
    // Every instance variable starts at zero, whatever the allocator left in the block.
    emitZeroInitIvarsFor(object, record);

    const auto& initName = node.resolvedInitMangledName();
    if (initName && !initName->empty()) {
        std::optional<uint64_t> initId;
        for (auto owner = record; owner && !initId; owner = owner->parent) {
            initId = symbolIdForName(QZFormat("%@$%@", owner->className, *initName));
        }
        if (initId) {
            auto symbol = module->symbolForId(*initId);
            adjustArgumentsToCallee(args, node.arguments(), symbol->function, 1);
            QZIRCallConv convention = callConvForSymbol(*symbol);
            args.insert(args.begin(), object);
            // The initialiser's own result is ignored: the expression is the new object.
            emitCall(*initId, convention, args, std::nullopt);
        }
    }
    registerOwnedTemp(object);
    return object;
}

// The element size of a `new T[n]` whose T is not a built-in scalar spelled by its own name
// (`u8`, `string`): nothing in the allocator's name then says how large an element is.
std::optional<uint32_t> QZIRLowering::namedElementSize(const QZNewExprNode& node, const std::string& typeName) {
    auto pointer = QZTypeAs<QZPointerType>(node.resolvedType());
    if (!pointer || !pointer->pointeeType()) return std::nullopt;
    const auto& element = pointer->pointeeType();
    const bool scalar = element->kind() <= QZTypeKind::Double || element->kind() == QZTypeKind::Pointer;
    if (scalar && element->displayName() == typeName) return std::nullopt;
    auto irType = irTypeForASTType(element, node.location());
    if (!irType) return std::nullopt;
    return irType->byteWidth();
}

// The type a `new T[n]` count goes to its allocator in: 16 bits for instances, 32 for scalars.
QZTypePtr QZIRLowering::passedCountType(const QZNewExprNode& node) const {
    const auto& countType = node.countExpr() ? node.countExpr()->resolvedType() : nullptr;
    const bool ofInstances = node.className() && classesByName.count(*node.className());
    const QZTypePtr passed = ofInstances ? QZType::u16Type() : QZType::u32Type();
    return countType && countType->byteWidth() >= passed->byteWidth() ? countType : passed;
}

namespace {

bool holdsFloating(const QZIRType& type) {
    if (!type.is(QZIRTypeKind::Agg)) return QZIRTypeKindIsFloating(type.kindNumber());
    if (!type.layout()) return false;
    for (const auto& field : type.layout()->fields())
        if (holdsFloating(field->type())) return true;
    return false;
}

}  // namespace

// A heap block comes zero-filled, and zero bytes are 0.0 for an integer but not a float on
// every target (the 6502's float reads them as 1.0): each float or double element, and each
// float inside a row or struct element, gets its target's own image of 0.0, as a float array
// variable does. The allocator has already stopped the run for a count past 16 bits, so the
// walk counts in 16.
void QZIRLowering::zeroFloatingElements(const QZIRValuePtr& block, const QZTypePtr& blockType,
                                        const QZIRValuePtr& count, const QZTypePtr& countType,
                                        const QZSourceLocation& location) {
    auto pointer = QZTypeAs<QZPointerType>(blockType);
    if (!pointer || !pointer->pointeeType()) return;
    auto element = irTypeForASTTypeQuiet(pointer->pointeeType());
    if (!element || !holdsFloating(*element)) return;
    auto end = coerceValue(count, countType, QZType::u16Type(), location);
    if (!end) return;
    const QZIRType elementPointer = QZIRType::ptrToType(*element, 0);
    emitForEachIndexBelow(end, [&](const auto& makeIndex) {
        auto index = makeIndex();
        auto address = emitInsnOpcode(QZIROpcode::ElementAddr, elementPointer,
                                      {QZIROperand::useWithValueId(block->valueId()),
                                       QZIROperand::useWithValueId(index->valueId())});
        emitZeroFill(address, *element);
    });
}

// `new C[n]`: n instances of C in one heap block of n instance sizes, indexed by that size. The
// block is one reference-counted allocation; its instances have no counts of their own. Each
// instance gets its class's vtable pointer here; the allocation routine records the class's
// dealloc, which the runtime runs on every instance, first to last, when the block dies (it
// releases the instance's strong fields). No init runs: the instances start zero-filled.
QZIRValuePtr QZIRLowering::lowerNewInstanceArray(const QZNewExprNode& node, const QZIRClassInfoPtr& record,
                                                 const QZIRValuePtr& count) {
    const auto& countType = node.countExpr()->resolvedType();
    if (countType && countType->byteWidth() > 2) {
        softFailLoweringAt(node.location(), QZFormat("lowering: 'new %@[n]' is not supported with a count wider "
                                                     "than 16 bits",
                                                     record->className));
        return nullptr;
    }
    if (auto escape = instanceDeallocEscape(record->className)) {
        softFailLoweringAt(node.location(),
                           QZFormat("lowering: 'new %@[n]' is not supported: its dealloc runs on every instance "
                                    "and %@; an instance inside an array of instances cannot be held alone",
                                    record->className, *escape));
        return nullptr;
    }
    uint64_t allocator = runtimeHelperSymbolNamed(QZFormat("_qzc_newarr_%@", record->className));
    const auto size = emitU16Const(record->instanceLayout ? record->instanceLayout->size() : 0);
    auto block = emitCall(allocator, QZIRCallConv::standard(), {size, count}, record->selfPtrType);
    if (!block) return nullptr;
    if (record->needsVtable && record->selfPtrType) {
        emitForEachIndexBelow(count, [&](const auto& makeIndex) {
            auto index = makeIndex();
            auto element = emitInsnOpcode(QZIROpcode::ElementAddr, *record->selfPtrType,
                                          {QZIROperand::useWithValueId(block->valueId()),
                                           QZIROperand::useWithValueId(index->valueId())});
            emitVtableInitFor(element, record);
        });
    }
    registerOwnedTemp(block);
    return block;
}
