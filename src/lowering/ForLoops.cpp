// C-style for loops: a while loop with an init part before it, an optional condition, and an
// increment lowered at the end of every pass that falls through (a continue lowers its own copy).
#include "common/Format.h"
#include "lowering/IRLowering.h"

void QZIRLowering::lowerForCStyleStmt(const QZForCStyleNode& node) {
    if (const auto& init = node.loopInit()) {
        if (init->nodeKind() == QZNodeKind::VariableDecl) {
            lowerStatement(init);
        } else {
            auto startBlock = currentBlock;
            lowerExpression(init);
            flushOwnedTempsFrom(startBlock);
        }
    }
    if (aborted) return;

    size_t number = currentFunction->blocks().size();
    auto header = addBlockWithName(QZFormat("bb_%lu_for_header", number));
    auto body = addBlockWithName(QZFormat("bb_%lu_for_body", number));
    auto exit = addBlockWithName(QZFormat("bb_%lu_for_exit", number));
    auto preLoop = currentBlock;
    Locals entry = snapshotLocals();
    emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(header)});

    std::set<std::string> carried = collectAssignedLocalsIn(node.body());
    collectAssignedLocalsIn(node.increment(), carried);
    collectAssignedLocalsIn(node.condition(), carried);
    QZIRHeaderPhis phis;
    locals = createHeaderPhis(header, body, preLoop, entry, carried, phis);
    currentBlock = header;

    QZIRBlockPtr testBlock = header;
    if (node.condition()) {
        size_t mark = ownedTemps.size();
        auto condition = lowerExpression(node.condition());
        if (!condition) return;
        condition = branchConditionFrom(condition);
        releaseOwnedTempsAfter(mark);
        testBlock = currentBlock;
        emitTerminator(QZIROpcode::CondBranch, {QZIROperand::useWithValueId(condition->valueId()),
                                                QZIROperand::blockWithRef(body), QZIROperand::blockWithRef(exit)});
    } else {
        emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(body)});
    }
    Locals atTest = snapshotLocals();

    loopStack.push_back(QZIRLoopRecord{header, exit, {}, {}, node.increment(), {}, arcScopeStack.size()});
    currentBlock = body;
    restoreLocals(atTest);
    lowerStatement(node.body());
    if (!aborted && !currentBlock->terminator() && node.increment()) {
        ownedTemps.clear();
        lowerExpression(node.increment());
        if (!aborted) releaseOwnedTempsAfter(0);
    }
    QZIRLoopRecord record = std::move(loopStack.back());
    loopStack.pop_back();
    if (aborted) return;

    QZIRBlockPtr latch;
    if (!currentBlock->terminator()) {
        latch = currentBlock;
        emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(header)});
    }
    completeHeaderPhis(phis, latch, record.continues);
    currentBlock = exit;
    bindLoopExitLocalsInBlock(exit, testBlock, node.condition() != nullptr, atTest, record.breaks);
}
