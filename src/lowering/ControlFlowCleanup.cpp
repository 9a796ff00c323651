// Unreachable blocks: an if whose arms both leave, a loop without an exit, or statements after
// such a loop leave blocks that no path from the entry reaches. They are dropped once the body
// is lowered, together with the phi pairs that came from them, so that ordinary programs verify
// and no code generator emits dead blocks.
#include "common/AssertionFailure.h"
#include "lowering/IRLowering.h"

void QZIRLowering::removeUnreachableBlocks() {
    auto& blocks = currentFunction->blocks();
    // The entry alone is reached by definition.
    if (blocks.size() <= 1) return;
    // Marks by position in the block list; blockOrder knows every block the function holds, and
    // a branch never leads anywhere else.
    std::vector<char> reached(blocks.size(), 0);
    size_t reachedCount = 1;
    reached[0] = 1;
    std::vector<const QZIRBlock*> pending{blocks.front().get()};
    while (!pending.empty()) {
        const QZIRBlock* block = pending.back();
        pending.pop_back();
        if (!block->terminator()) continue;
        for (const auto& operand : block->terminator()->operands()) {
            if (operand.kind != QZIROperandKind::Block) continue;
            auto target = operand.block();
            if (!target) continue;
            const size_t* position = blockOrder.find(target.get());
            QZ_REQUIRE(position && *position < blocks.size());
            if (reached[*position]) continue;
            reached[*position] = 1;
            ++reachedCount;
            pending.push_back(target.get());
        }
    }
    if (reachedCount == blocks.size()) return;

    auto isReached = [&](const QZIRBlock* block) {
        const size_t* position = blockOrder.find(block);
        return position && reached[*position];
    };
    std::erase_if(blocks, [&](const QZIRBlockPtr& block) { return !isReached(block.get()); });
    for (const auto& block : blocks) {
        for (const auto& phi : block->phiNodes()) {
            const auto& operands = phi->operands();
            std::vector<QZIROperand> kept;
            kept.reserve(operands.size());
            for (size_t i = 0; i + 1 < operands.size(); i += 2) {
                auto from = operands[i].block();
                if (!from || !isReached(from.get())) continue;
                kept.push_back(operands[i]);
                kept.push_back(operands[i + 1]);
            }
            if (kept.size() != operands.size()) phi->setOperands(std::move(kept));
        }
    }
    // The positions of the blocks that stay.
    blockOrder.clear();
    for (size_t i = 0; i < blocks.size(); ++i) blockOrder.assign(blocks[i].get(), i);
}
