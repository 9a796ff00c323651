// Loop exits, break and continue.
//
// A break or continue records the block it leaves with the bindings it holds there, in the
// innermost loop's record, and jumps; the loop merges the recorded edges afterwards (breaks at
// the exit, here; continues at the header). Both leave the scopes opened inside the loop
// without reaching their ends, so they release those scopes' strong locals themselves.
#include "common/Format.h"
#include "lowering/IRLowering.h"

void QZIRLowering::bindLoopExitLocalsInBlock(const QZIRBlockPtr& exit, const QZIRBlockPtr& headerBlock,
                                             bool headerReachesExit, Locals headerLocals,
                                             const std::vector<QZIRLoopEdge>& breaks) {
    if (breaks.empty()) {
        locals = std::move(headerLocals);
        return;
    }
    restoreLocals(headerLocals);
    for (const auto& [name, value] : headerLocals) {
        if (!value) continue;
        std::vector<std::pair<QZIRBlockPtr, QZIRValuePtr>> pairs;
        if (headerReachesExit) pairs.emplace_back(headerBlock, value);
        for (const auto& edge : breaks) {
            auto bound = edge.locals.find(name);
            pairs.emplace_back(edge.block, bound != edge.locals.end() && bound->second ? bound->second : value);
        }
        const QZIRValuePtr& first = pairs.front().second;
        bool agree = true;
        for (const auto& pair : pairs) agree = agree && pair.second == first;
        if (pairs.size() < 2 || agree) {
            locals[name] = first;
            continue;
        }
        locals[name] = appendPhiInBlock(exit, first->type(), std::move(pairs));
    }
}

void QZIRLowering::releaseScopesLeftByLoopJump(const QZIRLoopRecord& loop) {
    releaseScopesAbove(loop.arcScopeDepth, {});
}

void QZIRLowering::lowerBreakStmt(const QZBreakNode& node) {
    if (loopStack.empty()) {
        softFailLoweringAt(node.location(), "lowering: break outside loop");
        return;
    }
    QZIRLoopRecord& loop = loopStack.back();
    releaseScopesLeftByLoopJump(loop);
    loop.breaks.push_back({currentBlock, localsOutsideBlocksAbove(loop.blockDepth, snapshotLocals())});
    emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(loop.exit)});
}

void QZIRLowering::lowerContinueStmt(const QZContinueNode& node) {
    if (loopStack.empty()) {
        softFailLoweringAt(node.location(), "lowering: continue outside loop");
        return;
    }
    // The body's scopes end before the step to the next pass, as they do when the body falls
    // through.
    releaseScopesLeftByLoopJump(loopStack.back());
    // The step and the next pass see the bindings as they are outside the body's blocks.
    locals = localsOutsideBlocksAbove(loopStack.back().blockDepth, std::move(locals));
    QZIRLoopRecord& loop = loopStack.back();
    if (!lowerLoopIncrement(loop)) return;
    if (!loop.forinIdxName.empty()) stepForInIndex(loop.forinIdxName);
    loop.continues.push_back({currentBlock, snapshotLocals()});
    emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(loop.header)});
}
