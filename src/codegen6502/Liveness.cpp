#include "codegen6502/Liveness.h"

#include "codegen6502/Backend.h"

void QZ6502ForEachInsn(const QZIRBlock& block, const std::function<void(const QZIRInsn&)>& visit) {
    for (const auto& phi : block.phiNodes()) visit(*phi);
    for (const auto& insn : block.instructions()) visit(*insn);
    if (block.terminator()) visit(*block.terminator());
}

void QZ6502Backend::collectInsn(const QZIRInsn& insn, std::set<uint32_t>& uses, std::set<uint32_t>& defs) {
    for (const auto& operand : insn.operands())
        if (operand.isUse()) uses.insert(operand.valueId);
    if (insn.result()) defs.insert(insn.result()->valueId());
    if (insn.memoryResult()) defs.insert(insn.memoryResult()->valueId());
}

QZ6502Liveness QZ6502Liveness::compute(const QZIRFunction& fn) {
    QZ6502Liveness live;
    for (const auto& block : fn.blocks()) {
        auto& use = live.use[block.get()];
        auto& def = live.def[block.get()];
        QZ6502ForEachInsn(*block, [&](const QZIRInsn& insn) {
            std::set<uint32_t> uses, defs;
            QZ6502Backend::collectInsn(insn, uses, defs);
            for (uint32_t id : uses)
                if (!def.count(id)) use.insert(id);
            def.insert(defs.begin(), defs.end());
        });
        live.liveIn[block.get()];
        live.liveOut[block.get()];
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (auto it = fn.blocks().rbegin(); it != fn.blocks().rend(); ++it) {
            const QZIRBlock* block = it->get();
            std::set<uint32_t> out;
            if (const auto& term = block->terminator()) {
                for (const auto& operand : term->operands()) {
                    if (operand.kind != QZIROperandKind::Block) continue;
                    auto target = operand.block();
                    if (!target) continue;
                    auto found = live.liveIn.find(target.get());
                    if (found != live.liveIn.end()) out.insert(found->second.begin(), found->second.end());
                }
            }
            std::set<uint32_t> in = live.use[block];
            const auto& def = live.def[block];
            for (uint32_t id : out)
                if (!def.count(id)) in.insert(id);
            if (out != live.liveOut[block] || in != live.liveIn[block]) {
                live.liveOut[block] = std::move(out);
                live.liveIn[block] = std::move(in);
                changed = true;
            }
        }
    }
    return live;
}
