// C-style for loops: a while loop with an init part before it, an optional condition, and an
// increment lowered at the end of every pass that falls through (a continue lowers its own copy).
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

    QZIRLoopStart loop = openLoop("_for");
    emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(loop.header)});
    std::set<std::string> carried = collectAssignedLocalsIn(node.body());
    collectAssignedLocalsIn(node.increment(), carried);
    collectAssignedLocalsIn(node.condition(), carried);
    QZIRHeaderPhis phis;
    createHeaderPhis(loop.header, loop.body, loop.preLoop, carried, phis);
    currentBlock = loop.header;

    if (node.condition()) {
        if (!lowerLoopTest(node.condition(), loop)) return;
    } else {
        emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(loop.body)});
    }
    auto testBlock = currentBlock;
    Locals atTest = snapshotLocals();

    loopStack.push_back(QZIRLoopRecord{loop.header, loop.exit, {}, {}, node.increment(), {}, arcScopeStack.size(), shadowedStack.size()});
    currentBlock = loop.body;
    lowerStatement(node.body());
    if (!aborted && !currentBlock->terminator() && node.increment()) {
        ownedTemps.clear();
        lowerExpression(node.increment());
        if (!aborted) releaseOwnedTempsAfter(0);
    }
    QZIRLoopRecord record = std::move(loopStack.back());
    loopStack.pop_back();
    if (aborted) return;
    closeLoop(loop, phis, record, testBlock, node.condition() != nullptr, std::move(atTest));
}
