// Call emission (direct, virtual, indirect) and the set-up of a fresh object (its vtable pointer
// and zeroed instance variables).
//
// Arguments arrive already converted; a call passes them unchanged, followed by the memory token,
// and yields the next token. The callee symbol's attributes pick the calling sequence: a cloaked
// callee is reached through CallCloaked, a banked one through CallBanked, whatever the caller
// asked for.
#include <algorithm>

#include "lowering/IRLowering.h"

namespace {

QZIRValuePtr appendCall(QZIRLowering& lowering, QZIROpcode opcode, const QZIRCallConv& callConv,
                        std::initializer_list<QZIROperand> leading, const std::vector<QZIRValuePtr>& args,
                        const std::optional<QZIRType>& resultType) {
    std::vector<QZIROperand> operands;
    operands.reserve(leading.size() + args.size() + 1);
    operands.insert(operands.end(), leading);
    for (const auto& arg : args) operands.push_back(QZIROperand::useWithValueId(arg->valueId()));
    operands.push_back(QZIROperand::useWithValueId(lowering.memToken->valueId()));
    QZIRValuePtr result;
    if (resultType && !resultType->is(QZIRTypeKind::Void)) {
        result = lowering.allocateValueOfType(*resultType, lowering.currentBlock);
    }
    auto memory = lowering.allocateValueOfType(QZIRType::memoryType(), lowering.currentBlock);
    auto insn = QZIRInsn::make(opcode, result, std::move(operands), callConv);
    insn->setMemoryResult(memory);
    lowering.currentBlock->appendInstruction(insn);
    lowering.memToken = memory;
    return result;
}

}  // namespace

QZIRValuePtr QZIRLowering::emitCall(uint64_t calleeSymbolId, const QZIRCallConv& callConv,
                                    const std::vector<QZIRValuePtr>& args, const std::optional<QZIRType>& resultType) {
    QZIROpcode opcode = QZIROpcode::Call;
    QZIRCallConv convention = callConv;
    CallTraits traits = callTraitsOf(calleeSymbolId);
    if (traits.cloaked) {
        opcode = QZIROpcode::CallCloaked;
        convention = QZIRCallConv::cloaked();
    } else if (traits.banked) {
        opcode = QZIROpcode::CallBanked;
        convention = QZIRCallConv::banked();
    }
    return appendCall(*this, opcode, convention, {QZIROperand::symWithSymbolId(calleeSymbolId)}, args, resultType);
}

QZIRValuePtr QZIRLowering::emitVTblDispatch(const QZIRValuePtr& receiver, uint64_t slot,
                                            const std::vector<QZIRValuePtr>& args,
                                            const std::optional<QZIRType>& resultType) {
    return appendCall(*this, QZIROpcode::VTblDispatch, QZIRCallConv::standard(),
                      {QZIROperand::useWithValueId(receiver->valueId()),
                       QZIROperand::immIWithType(QZIRType::u16Type(), static_cast<int64_t>(slot))},
                      args, resultType);
}

void QZIRLowering::emitNullReceiverStop(const QZIRValuePtr& receiver, const std::string& methodName) {
    // Compared with a written 0, which the 6502 compares byte by byte without building a null
    // pointer first. On arm64 a sentinel made of a negative number stops here too, rather than
    // faulting where its class would be read.
    auto present = emitObjectPresenceTest(receiver, nullptr);
    const size_t number = currentFunction->blocks().size();
    auto callBlock = addNumberedBlock(number, "_receiver_present");
    auto stopBlock = addNumberedBlock(number, "_receiver_null");
    emitTerminator(QZIROpcode::CondBranch, {QZIROperand::useWithValueId(present->valueId()),
                                            QZIROperand::blockWithRef(callBlock), QZIROperand::blockWithRef(stopBlock)});
    // The stop never comes back: the call goes on with the memory from before the test.
    const QZIRValuePtr memoryBefore = memToken;
    currentBlock = stopBlock;
    auto name = emitInsnOpcode(QZIROpcode::AddrOf, QZIRType::ptrToType(QZIRType::u8Type(), 0),
                               {QZIROperand::symWithSymbolId(internStringLiteral(methodName))});
    emitCall(runtimeHelperSymbolNamed("_qzc_null_receiver"), QZIRCallConv::standard(), {name}, std::nullopt);
    emitTerminator(QZIROpcode::Unreachable, {});
    currentBlock = callBlock;
    memToken = memoryBefore;
}

QZIRValuePtr QZIRLowering::emitCallIndirect(const QZIRValuePtr& callee, const std::vector<QZIRValuePtr>& args,
                                            const std::optional<QZIRType>& resultType) {
    return appendCall(*this, QZIROpcode::CallIndirect, QZIRCallConv::standard(),
                      {QZIROperand::useWithValueId(callee->valueId())}, args, resultType);
}

void QZIRLowering::emitVtableInitFor(const QZIRValuePtr& object, const QZIRClassInfoPtr& info) {
    if (!object || !info || !info->needsVtable) return;
    QZIRType vtablePointer = QZIRType::ptrToType(QZIRType::voidType(), 0);
    QZIRType slotType = QZIRType::ptrToType(vtablePointer, 2);
    auto slot = emitFieldAddr(object, 0, slotType);
    auto vtable = emitInsnOpcode(QZIROpcode::AddrOf, vtablePointer, {QZIROperand::symWithSymbolId(info->vtableSymbolId)});
    emitStore(slot, vtable);
}

void QZIRLowering::emitZeroInitIvarsFor(const QZIRValuePtr& object, const QZIRClassInfoPtr& info) {
    if (!object || !info) return;
    // Ascending field index, so that the stores follow the object's layout.
    std::vector<std::pair<uint64_t, QZTypePtr>> ivars;
    for (const auto& [name, index] : info->ivarFieldIndex) {
        auto type = info->ivarASTType.find(name);
        if (type != info->ivarASTType.end()) ivars.emplace_back(index, type->second);
    }
    std::sort(ivars.begin(), ivars.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [index, sourceType] : ivars) {
        auto irType = irTypeForASTTypeQuiet(sourceType);
        if (!irType || irType->is(QZIRTypeKind::Void)) continue;
        emitZeroFill(emitFieldAddr(object, index, QZIRType::ptrToType(*irType, 0)), *irType);
    }
}

void QZIRLowering::emitZeroFill(const QZIRValuePtr& address, const QZIRType& type) {
    if (!address) return;
    if (!type.is(QZIRTypeKind::Agg)) {
        // A float's zero is a float constant, which each target writes as its own image of 0.0.
        if (QZIRTypeKindIsFloating(type.kindNumber())) {
            emitStore(address, emitInsnOpcode(QZIROpcode::Const, type, {QZIROperand::immFWithType(type, 0)}));
        } else {
            emitStore(address, emitZeroOfType(type));
        }
        return;
    }
    if (!type.layout()) return;
    const auto& fields = type.layout()->fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const QZIRType& fieldType = fields[i]->type();
        emitZeroFill(emitFieldAddr(address, i, QZIRType::ptrToType(fieldType, 0)), fieldType);
    }
}
