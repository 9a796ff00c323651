// Static class data: each class's static instance, which stands for "self" in its static
// methods, and the flag that makes the class's init run on that instance once, on the first
// call on the class itself.
//
// Both symbols are zero-filled data: the flag reads 0 until the guard sets it. The guard sets it
// before the init runs, so a static call made by the init itself does not start the init again.
#include "common/Format.h"
#include "lowering/IRLowering.h"

namespace {

uint64_t staticGlobalFor(QZIRLowering& lowering, std::map<std::string, uint64_t>& byClass, const std::string& className,
                         const std::string& name, const QZIRType& type) {
    if (auto known = byClass.find(className); known != byClass.end()) return known->second;
    auto symbol = QZIRSymbol::dataGlobalWithName(name, type, false, true, false);
    symbol->attributes = {{"banked", false}, {"cloaked", false}};
    uint64_t id = lowering.addSymbol(symbol);
    byClass[className] = id;
    return id;
}

}  // namespace

uint64_t QZIRLowering::staticDataSymbolForClass(const QZIRClassInfo& info) {
    return staticGlobalFor(*this, staticDataByClass, info.className, QZFormat("__sdata_%@", info.className),
                           QZIRType::aggWithLayout(info.instanceLayout));
}

uint64_t QZIRLowering::staticInitFlagSymbolForClass(const QZIRClassInfo& info) {
    return staticGlobalFor(*this, staticInitFlagByClass, info.className, QZFormat("__sinit_%@", info.className),
                           QZIRType::u8Type());
}

void QZIRLowering::emitStaticInitGuardForClass(const QZIRClassInfo& info) {
    // The guard has no arguments to give: the init without parameters runs, overloaded or not.
    auto init = parameterlessInitFrom(classesByName.count(info.className) ? classesByName.at(info.className) : nullptr);
    if (!init) return;
    // The class whose static data the called method works on owns the flag and the instance,
    // also when the init is inherited.
    uint64_t flagId = staticInitFlagSymbolForClass(info);
    uint64_t dataId = staticDataSymbolForClass(info);

    const QZIRType flagPointer = QZIRType::ptrToType(QZIRType::u8Type(), 0);
    auto flagAddress = emitInsnOpcode(QZIROpcode::AddrOf, flagPointer, {QZIROperand::symWithSymbolId(flagId)});
    auto flag = emitLoad(flagAddress, QZIRType::u8Type());
    auto zero = emitInsnOpcode(QZIROpcode::Const, QZIRType::u8Type(), {QZIROperand::immIWithType(QZIRType::u8Type(), 0)});
    auto notYet = emitInsnOpcode(QZIROpcode::ICmp, QZIRType::boolType(),
                                 {QZIROperand::useWithValueId(flag->valueId()), QZIROperand::useWithValueId(zero->valueId())});
    currentBlock->instructions().back()->setPredicate(static_cast<uint8_t>(QZIRICmpPredicate::EQ));

    const std::string prefix = QZFormat("bb_%lu_sinit_%@", currentFunction->blocks().size(), info.className);
    auto runBlock = addBlockWithName(prefix + "_run");
    auto contBlock = addBlockWithName(prefix + "_cont");
    emitTerminator(QZIROpcode::CondBranch, {QZIROperand::useWithValueId(notYet->valueId()),
                                            QZIROperand::blockWithRef(runBlock), QZIROperand::blockWithRef(contBlock)});

    currentBlock = runBlock;
    auto one = emitInsnOpcode(QZIROpcode::Const, QZIRType::u8Type(), {QZIROperand::immIWithType(QZIRType::u8Type(), 1)});
    emitStore(flagAddress, one);
    auto instance = emitInsnOpcode(QZIROpcode::AddrOf, info.selfPtrType, {QZIROperand::symWithSymbolId(dataId)});
    emitCall(init->symbolId, callConvForSymbol(*symbolAt(init->symbolId)), {instance}, std::nullopt);
    emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(contBlock)});

    currentBlock = contBlock;
}
