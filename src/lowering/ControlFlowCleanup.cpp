// Unreachable blocks: an if whose arms both leave, a loop without an exit, or statements after
// such a loop leave blocks that no path from the entry reaches. They are dropped once the body
// is lowered, together with the phi pairs that came from them, so that ordinary programs verify
// and no code generator emits dead blocks.
#include <unordered_set>

#include "lowering/IRLowering.h"

void QZIRLowering::removeUnreachableBlocks() {
    auto& blocks = currentFunction->blocks();
    if (blocks.empty()) return;
    std::unordered_set<const QZIRBlock*> reached{blocks.front().get()};
    std::vector<const QZIRBlock*> pending{blocks.front().get()};
    while (!pending.empty()) {
        const QZIRBlock* block = pending.back();
        pending.pop_back();
        if (!block->terminator()) continue;
        for (const auto& operand : block->terminator()->operands()) {
            if (operand.kind != QZIROperandKind::Block) continue;
            auto target = operand.block();
            if (target && reached.insert(target.get()).second) pending.push_back(target.get());
        }
    }
    if (reached.size() == blocks.size()) return;

    std::erase_if(blocks, [&](const QZIRBlockPtr& block) { return !reached.count(block.get()); });
    blockOrder.clear();
    for (size_t i = 0; i < blocks.size(); ++i) blockOrder[blocks[i].get()] = i;
    for (const auto& block : blocks) {
        for (const auto& phi : block->phiNodes()) {
            const auto& operands = phi->operands();
            std::vector<QZIROperand> kept;
            kept.reserve(operands.size());
            for (size_t i = 0; i + 1 < operands.size(); i += 2) {
                auto from = operands[i].block();
                if (!from || !reached.count(from.get())) continue;
                kept.push_back(operands[i]);
                kept.push_back(operands[i + 1]);
            }
            if (kept.size() != operands.size()) phi->setOperands(std::move(kept));
        }
    }
}
