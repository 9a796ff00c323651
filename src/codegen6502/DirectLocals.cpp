// Loads and stores of a local kept in memory, made at its home. The lowering reaches such a local
// (one inline assembly names, one whose address is taken) through the address of its slot. Where
// that address only serves loads and stores of the local's own bytes, the home is known when the
// function is laid out (zero page, a static slot or the software-stack frame), so each access
// reads or writes the home straight away (`LDA #0` / `STA $A0` for `u8 r = 0;`), and the address
// is never built: no 3-byte pointer in the frame, no data bank selected for it.
#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"
#include "codegen6502/Liveness.h"

using namespace qz6502;

namespace {

bool isLoad(const QZIRInsn& insn) { return insn.is(QZIROpcode::Load) || insn.is(QZIROpcode::LoadVolatile); }
bool isStore(const QZIRInsn& insn) { return insn.is(QZIROpcode::Store) || insn.is(QZIROpcode::StoreVolatile); }

uint64_t widthOfOperand(const QZIROperand& operand, const QZ6502FnCtx& ctx) {
    if (operand.isUse()) {
        const QZIRValue* value = ctx.fn->borrowedValueForId(operand.valueId);
        return value && !value->type().is(QZIRTypeKind::Agg) ? QZ6502Backend::byteWidthForType(value->type()) : 0;
    }
    if (operand.kind == QZIROperandKind::ImmI && operand.type) return QZ6502Backend::byteWidthForType(*operand.type);
    return 0;
}

// Whether the use of `address` by the instruction is a load or store of at most `width` bytes
// through it (a scalar, not bytes copied on as a whole).
bool accessesAtMost(const QZIRInsn& insn, uint32_t address, uint64_t width, const QZ6502FnCtx& ctx) {
    const auto& ops = insn.operands();
    if (ops.empty() || !ops[0].isUse() || ops[0].valueId != address) return false;
    if (isLoad(insn)) {
        if (!insn.result() || insn.result()->type().is(QZIRTypeKind::Agg)) return false;
        const uint64_t read = QZ6502Backend::byteWidthForType(insn.result()->type());
        return read > 0 && read <= width;
    }
    if (isStore(insn)) {
        if (ops.size() < 2 || (ops[1].isUse() && ops[1].valueId == address)) return false;
        const uint64_t written = widthOfOperand(ops[1], ctx);
        return written > 0 && written <= width;
    }
    return false;
}

}  // namespace

void QZ6502Backend::findDirectLocalAccesses(QZ6502FnCtx& ctx) {
    const QZIRFunction& fn = *ctx.fn;
    // Candidates: each AddrOf of a scalar with a home in memory, by its result.
    std::map<uint32_t, uint32_t> candidates;
    std::map<uint32_t, uint64_t> widths;
    for (const auto& block : fn.blocks())
        for (const auto& insn : block->instructions()) {
            if (!insn->is(QZIROpcode::AddrOf) || !insn->result() || insn->operands().empty()) continue;
            const QZIROperand& target = insn->operands()[0];
            if (!target.isUse()) continue;
            const QZIRValue* local = fn.borrowedValueForId(target.valueId);
            if (!local || local->type().is(QZIRTypeKind::Agg)) continue;
            const bool home = ctx.zpBase.count(target.valueId) || ctx.spillLabels.count(target.valueId) ||
                              ctx.frameOffsets.count(target.valueId);
            const uint32_t address = insn->result()->valueId();
            if (!home || ctx.narrowFieldAddresses.lookup(address)) continue;
            candidates[address] = target.valueId;
            widths[address] = byteWidthForType(local->type());
        }
    if (candidates.empty()) return;
    // An address put to any other use (handed on, stored, compared, a phi) is built after all.
    auto check = [&](const QZIRInsn& insn) {
        for (const auto& operand : insn.operands()) {
            if (!operand.isUse()) continue;
            auto found = candidates.find(operand.valueId);
            if (found == candidates.end()) continue;
            if (!accessesAtMost(insn, operand.valueId, widths[operand.valueId], ctx)) candidates.erase(found);
        }
    };
    for (const auto& block : fn.blocks()) QZ6502ForEachInsn(*block, check);
    for (const auto& [address, local] : candidates) ctx.directLocals[address] = local;
    foldConstantsStoredDirectly(ctx);
}

// An integer constant whose every use is the value a load-free store writes to a local's home
// is written as an immediate there (`LDA #0` / `STA $A0`), and gets no home of its own.
void QZ6502Backend::foldConstantsStoredDirectly(QZ6502FnCtx& ctx) {
    if (ctx.directLocals.empty()) return;
    std::map<uint32_t, QZIROperand> constants;
    for (const auto& block : ctx.fn->blocks())
        for (const auto& insn : block->instructions()) {
            if (!insn->is(QZIROpcode::Const) || !insn->result() || insn->operands().empty()) continue;
            if (insn->operands()[0].kind != QZIROperandKind::ImmI) continue;
            if (QZIRTypeKindIsFloating(insn->result()->type().kindNumber())) continue;
            constants.emplace(insn->result()->valueId(), insn->operands()[0]);
        }
    auto check = [&](const QZIRInsn& insn) {
        const auto& ops = insn.operands();
        for (size_t k = 0; k < ops.size(); ++k) {
            if (!ops[k].isUse()) continue;
            auto found = constants.find(ops[k].valueId);
            if (found == constants.end()) continue;
            const bool storedDirectly = isStore(insn) && k == 1 && directLocalOf(ops[0], ctx);
            if (!storedDirectly) constants.erase(found);
        }
    };
    for (const auto& block : ctx.fn->blocks()) QZ6502ForEachInsn(*block, check);
    for (const auto& [id, operand] : constants) ctx.foldedConstants[id] = operand;
}

const uint32_t* QZ6502Backend::directLocalOf(const QZIROperand& address, const QZ6502FnCtx& ctx) {
    return address.isUse() ? ctx.directLocals.lookup(address.valueId) : nullptr;
}

void QZ6502Backend::loadLocalDirectly(uint32_t local, const QZIRInsn& load, QZ6502FnCtx& ctx) {
    const uint32_t result = load.result()->valueId();
    const uint64_t width = byteWidthForType(load.result()->type());
    const QZIROperand home = QZIROperand::useWithValueId(local);
    for (uint64_t b = 0; b < width; ++b) {
        loadOperandByte(home, b, ctx);
        storeAToValueId(result, b, ctx);
    }
}

void QZ6502Backend::storeLocalDirectly(uint32_t local, const QZIROperand& stored, QZ6502FnCtx& ctx) {
    const uint64_t width = widthOfOperand(stored, ctx);
    const QZIROperand* folded = stored.isUse() ? ctx.foldedConstants.lookup(stored.valueId) : nullptr;
    for (uint64_t b = 0; b < width; ++b) {
        loadOperandByte(folded ? *folded : stored, b, ctx);
        storeAToValueId(local, b, ctx);
    }
}
