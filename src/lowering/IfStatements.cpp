// The if statement: each arm is lowered from the bindings before the split, and the arms that
// fall through meet in the join block, with a phi for every local they disagree on.
#include "lowering/IRLowering.h"

void QZIRLowering::lowerIfStmt(const QZIfNode& node) {
    size_t mark = ownedTemps.size();
    auto condition = lowerExpression(node.condition());
    if (!condition) return;
    condition = branchConditionFrom(condition);
    // The condition's temporaries end before the branch: neither arm may see them.
    releaseOwnedTempsAfter(mark);

    size_t number = currentFunction->blocks().size();
    auto thenBlock = addNumberedBlock(number, "_then");
    QZIRBlockPtr elseBlock;
    if (node.elseBlock()) elseBlock = addNumberedBlock(number, "_else");
    auto joinBlock = addNumberedBlock(number, "_join");
    auto entryBlock = currentBlock;
    Locals before = snapshotLocals();
    auto memoryBefore = memToken;
    emitTerminator(QZIROpcode::CondBranch, {QZIROperand::useWithValueId(condition->valueId()),
                                            QZIROperand::blockWithRef(thenBlock),
                                            QZIROperand::blockWithRef(elseBlock ? elseBlock : joinBlock)});

    // Lowers one arm; its end block and bindings when it falls through to the join.
    struct ArmEnd {
        QZIRBlockPtr block;
        Locals locals;
        QZIRValuePtr memory;
    };
    // Each arm starts from the bindings before the split: the then arm finds them in place, the
    // else arm gets them back from the snapshot; an arm that reaches the join hands its own
    // bindings on to it.
    auto lowerArm = [&](const QZIRBlockPtr& start, const QZNodePtr& arm) -> std::optional<ArmEnd> {
        currentBlock = start;
        memToken = memoryBefore;
        lowerStatement(arm);
        if (aborted || currentBlock->terminator()) return std::nullopt;
        ArmEnd end{currentBlock, std::move(locals), memToken};
        emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(joinBlock)});
        return end;
    };
    auto thenEnd = lowerArm(thenBlock, node.thenBlock());
    if (aborted) return;
    std::optional<ArmEnd> elseEnd;
    if (elseBlock) {
        locals = std::move(before);
        elseEnd = lowerArm(elseBlock, node.elseBlock());
        if (aborted) return;
    } else {
        elseEnd = ArmEnd{entryBlock, std::move(before), memoryBefore};
    }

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
}
