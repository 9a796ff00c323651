// Object creation: `new` calls the runtime's allocation routine of the type, sets the object
// up (vtable pointer, every instance variable zeroed) and calls
// the initialiser the analysis chose. A new class object is an owned temporary of its statement.
#include "common/Format.h"
#include "lowering/IRLowering.h"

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
        const auto& countType = node.countExpr()->resolvedType();
        if (countType && countType->byteWidth() < 2) {
            count = coerceValue(count, countType, QZType::u16Type(), node.location());
            if (!count) return nullptr;
        }
    } else if (record) {
        count = emitU16Const(1);
    }
    if (record && node.countExpr()) return lowerNewInstanceArray(node, record, count);
    std::vector<QZIRValuePtr> allocationArgs;
    if (record) {
        allocationArgs.push_back(emitU16Const(record->instanceLayout ? record->instanceLayout->size() : 0));
        allocationArgs.push_back(count);
    } else if (count) {
        allocationArgs.push_back(count);
    }

    uint64_t allocator = runtimeHelperSymbolNamed(QZFormat("_qzc_new_%@", typeName));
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
    emitVtableInitFor(object, record);
    if (!record) return object;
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

// `new C[n]`: n instances of C in one heap block of n instance sizes, indexed by that size. The
// block is one reference-counted allocation; its instances have no counts of their own. So an
// instance must need nothing when the block dies (no dealloc, no strong field to release) and
// nothing when it is made beyond zeroed fields (no class header to store, no initialiser to run);
// a class that needs any of these is refused here rather than given a block that would not do it.
QZIRValuePtr QZIRLowering::lowerNewInstanceArray(const QZNewExprNode& node, const QZIRClassInfoPtr& record,
                                                 const QZIRValuePtr& count) {
    // A strong field is named before the dealloc it makes the class have.
    std::string need = classHasStrongPointerIvar(record) ? "a strong pointer field" : "";
    const auto& initName = node.resolvedInitMangledName();
    for (auto owner = record; owner && need.empty(); owner = owner->parent) {
        if (symbolIdForName(QZFormat("%@$dealloc", owner->className))) need = "a dealloc";
        else if (initName && !initName->empty() && symbolIdForName(QZFormat("%@$%@", owner->className, *initName)))
            need = "an initialiser";
    }
    if (need.empty() && record->needsVtable) need = "virtual methods";
    const auto& countType = node.countExpr()->resolvedType();
    if (need.empty() && countType && countType->byteWidth() > 2) need = "a count wider than 16 bits";
    if (!need.empty()) {
        softFailLoweringAt(node.location(),
                           QZFormat("lowering: 'new %@[n]' is not supported with %@ (an array of class "
                                    "instances holds only classes without a dealloc, an initialiser, strong pointer "
                                    "fields or virtual methods)",
                                    record->className, need));
        return nullptr;
    }
    uint64_t allocator = runtimeHelperSymbolNamed(QZFormat("_qzc_newarr_%@", record->className));
    const auto size = emitU16Const(record->instanceLayout ? record->instanceLayout->size() : 0);
    auto block = emitCall(allocator, QZIRCallConv::standard(), {size, count}, record->selfPtrType);
    if (!block) return nullptr;
    registerOwnedTemp(block);
    return block;
}
