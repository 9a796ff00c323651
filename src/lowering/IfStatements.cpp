// The if statement: each arm is lowered from the bindings before the split, and the arms that
// fall through meet in the join block, with a phi for every local they disagree on.
//
// An else-if chain is as long as the user's list of cases, so it is lowered in a loop rather
// than by recursion into each else: down the chain, each if's condition, then arm and else
// block; then back up from the last, each join made once the else arm nested in it has ended.
// The blocks, instructions and their order are those the recursion gave.
#include <vector>

#include "lowering/IRLowering.h"

namespace {

struct ArmEnd {
    QZIRBlockPtr block;
    QZIRLowering::Locals locals;
    QZIRValuePtr memory;
};

// One if of a chain, lowered but for its join.
struct PendingJoin {
    QZIRBlockPtr joinBlock;
    std::optional<ArmEnd> thenEnd;
};

}  // namespace

void QZIRLowering::lowerIfStmt(const QZIfNode& first) {
    // Lowers one arm; its end block and bindings when it falls through to the join.
    // Each arm starts from the bindings before the split: the then arm finds them in place, the
    // else arm gets them back from the snapshot; an arm that reaches the join hands its own
    // bindings on to it.
    auto armEnd = [&](const QZIRBlockPtr& joinBlock) -> std::optional<ArmEnd> {
        if (aborted || currentBlock->terminator()) return std::nullopt;
        ArmEnd end{currentBlock, std::move(locals), memToken};
        emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(joinBlock)});
        return end;
    };
    auto join = [&](const QZIRBlockPtr& joinBlock, std::optional<ArmEnd>& thenEnd, std::optional<ArmEnd>& elseEnd) {
        currentBlock = joinBlock;
        if (thenEnd && elseEnd) {
            mergeAtJoin(joinBlock, std::move(thenEnd->locals), thenEnd->block, elseEnd->locals, elseEnd->block);
        } else if (thenEnd || elseEnd) {
            // Only one arm reaches the join: what follows continues its bindings and its memory
            // token, not those of the arm that left.
            ArmEnd& reaching = thenEnd ? *thenEnd : *elseEnd;
            locals = std::move(reaching.locals);
            memToken = reaching.memory;
        } else {
            // Both arms left: nothing reaches the join, and nothing after the if is lowered.
            emitTerminator(QZIROpcode::Unreachable, {});
        }
    };

    std::vector<PendingJoin> pending;  // the ifs whose else arm is the next if of the chain
    for (const QZIfNode* node = &first; node;) {
        const QZIfNode& current = *node;
        node = nullptr;
        size_t mark = ownedTemps.size();
        auto condition = lowerExpression(current.condition());
        if (!condition) break;
        condition = branchConditionFrom(condition);
        // The condition's temporaries end before the branch: neither arm may see them.
        releaseOwnedTempsAfter(mark);

        size_t number = currentFunction->blocks().size();
        auto thenBlock = addNumberedBlock(number, "_then");
        QZIRBlockPtr elseBlock;
        if (current.elseBlock()) elseBlock = addNumberedBlock(number, "_else");
        auto joinBlock = addNumberedBlock(number, "_join");
        auto entryBlock = currentBlock;
        Locals before = snapshotLocals();
        auto memoryBefore = memToken;
        emitTerminator(QZIROpcode::CondBranch, {QZIROperand::useWithValueId(condition->valueId()),
                                                QZIROperand::blockWithRef(thenBlock),
                                                QZIROperand::blockWithRef(elseBlock ? elseBlock : joinBlock)});

        currentBlock = thenBlock;
        memToken = memoryBefore;
        lowerStatement(current.thenBlock());
        std::optional<ArmEnd> thenEnd = armEnd(joinBlock);
        if (aborted) return;
        std::optional<ArmEnd> elseEnd;
        if (!elseBlock) {
            elseEnd = ArmEnd{entryBlock, std::move(before), memoryBefore};
            join(joinBlock, thenEnd, elseEnd);
            break;
        }
        locals = std::move(before);
        currentBlock = elseBlock;
        memToken = memoryBefore;
        if (auto next = QZNodeCast<QZIfNode>(current.elseBlock())) {
            // The else is the chain's next if: what lowering it as a statement would do first.
            pending.push_back({joinBlock, std::move(thenEnd)});
            ownedTemps.clear();
            node = next.get();
            continue;
        }
        lowerStatement(current.elseBlock());
        elseEnd = armEnd(joinBlock);
        if (aborted) return;
        join(joinBlock, thenEnd, elseEnd);
    }
    // Back up the chain: each if's else arm ends where the if after it left the lowering.
    for (auto level = pending.rbegin(); level != pending.rend(); ++level) {
        std::optional<ArmEnd> elseEnd = armEnd(level->joinBlock);
        if (aborted) return;
        join(level->joinBlock, level->thenEnd, elseEnd);
    }
}
