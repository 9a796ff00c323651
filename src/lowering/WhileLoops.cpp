// While loops, and what all three loops share: their blocks, their test, the loop-header phis
// and their close.
//
// The values that come back along a loop's back edges exist only once its body is lowered. So
// before the body every local the loop may rebind gets a phi in the header, bound in place of
// the local; after the body each phi gets its pairs from the edges that really reach the header
// (the pre-loop block, the latch, every continue). Names are visited in sorted order, so phis
// come out in the same order on every run.
#include "lowering/IRLowering.h"

QZIRLowering::QZIRLoopStart QZIRLowering::openLoop(const std::string& role) {
    size_t number = currentFunction->blocks().size();
    QZIRLoopStart loop;
    loop.header = addNumberedBlock(number, role, "_header");
    loop.body = addNumberedBlock(number, role, "_body");
    loop.exit = addNumberedBlock(number, role, "_exit");
    loop.preLoop = currentBlock;
    return loop;
}

void QZIRLowering::createHeaderPhis(const QZIRBlockPtr& header, const QZIRBlockPtr& body,
                                    const QZIRBlockPtr& preLoop, const std::set<std::string>& carried,
                                    QZIRHeaderPhis& out, const std::string& idxName, const QZIRValuePtr& idxStart) {
    // Each name is bound to its phi after its entry value was read, and each is visited once,
    // so the map is rebound in place without a copy of the entry bindings.
    out.preLoop = preLoop;
    out.entries.clear();
    for (const auto& name : carried) {
        // A frame-resident local lives in memory: loads see what the last pass stored.
        if (pinnedLocals.count(name)) continue;
        QZIRValuePtr entryValue;
        auto bound = locals.find(name);
        if (bound != locals.end()) entryValue = bound->second;
        else if (name == idxName) entryValue = idxStart;
        // A name first declared inside the loop is made afresh on every pass and needs no phi.
        if (!entryValue) continue;
        auto result = newValueIn(*currentFunction, entryValue->type(), header, 0);
        auto phi = QZIRInsn::make(QZIROpcode::Phi, result,
                                  std::vector<QZIROperand>{QZIROperand::blockWithRef(preLoop),
                                                           QZIROperand::useWithValueId(entryValue->valueId()),
                                                           QZIROperand::blockWithRef(body),
                                                           QZIROperand::useWithValueId(entryValue->valueId())});
        header->phiNodes().push_back(phi);
        out.entries.push_back({name, phi, entryValue});
        if (bound != locals.end()) bound->second = result;
        else locals.emplace(name, result);
    }
}

void QZIRLowering::completeHeaderPhis(const QZIRHeaderPhis& phis, const QZIRBlockPtr& latch,
                                      const std::vector<QZIRLoopEdge>& continues) {
    auto bindingIn = [](const Locals& map, const std::string& name, const QZIRValuePtr& fallback) {
        auto bound = map.find(name);
        return bound != map.end() && bound->second ? bound->second : fallback;
    };
    for (const auto& entry : phis.entries) {
        std::vector<std::pair<QZIRBlockPtr, QZIRValuePtr>> pairs{{phis.preLoop, entry.entryValue}};
        if (latch) pairs.emplace_back(latch, bindingIn(locals, entry.name, entry.entryValue));
        for (const auto& edge : continues) pairs.emplace_back(edge.block, bindingIn(edge.locals, entry.name, entry.entryValue));
        entry.phi->setOperands(phiOperandsInBlockOrder(std::move(pairs)));
    }
}

bool QZIRLowering::lowerLoopTest(const QZNodePtr& condition, const QZIRLoopStart& loop) {
    size_t mark = ownedTemps.size();
    auto value = lowerExpression(condition);
    if (!value) return false;
    value = branchConditionFrom(value);
    // The condition's temporaries end before the branch: neither the body nor the exit sees them.
    releaseOwnedTempsAfter(mark);
    emitTerminator(QZIROpcode::CondBranch, {QZIROperand::useWithValueId(value->valueId()),
                                            QZIROperand::blockWithRef(loop.body),
                                            QZIROperand::blockWithRef(loop.exit)});
    return true;
}

void QZIRLowering::closeLoop(const QZIRLoopStart& loop, const QZIRHeaderPhis& phis, const QZIRLoopRecord& record,
                             const QZIRBlockPtr& testBlock, bool testReachesExit, Locals atTest) {
    QZIRBlockPtr latch;
    if (!currentBlock->terminator()) {
        latch = currentBlock;
        emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(loop.header)});
    }
    completeHeaderPhis(phis, latch, record.continues);
    currentBlock = loop.exit;
    bindLoopExitLocalsInBlock(loop.exit, testBlock, testReachesExit, std::move(atTest), record.breaks);
}

void QZIRLowering::lowerWhileStmt(const QZWhileNode& node) {
    QZIRLoopStart loop = openLoop("");
    emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(loop.header)});

    // The condition runs on every pass, so what it rebinds is carried too.
    std::set<std::string> carried = collectAssignedLocalsIn(node.body());
    collectAssignedLocalsIn(node.condition(), carried);
    QZIRHeaderPhis phis;
    createHeaderPhis(loop.header, loop.body, loop.preLoop, carried, phis);
    currentBlock = loop.header;

    if (!lowerLoopTest(node.condition(), loop)) return;
    auto testBlock = currentBlock;
    Locals atTest = snapshotLocals();

    loopStack.push_back(QZIRLoopRecord{loop.header, loop.exit, {}, {}, nullptr, {}, arcScopeStack.size(), blockKeyStack.size(), {}, 0});
    currentBlock = loop.body;
    lowerStatement(node.body());
    QZIRLoopRecord record = std::move(loopStack.back());
    loopStack.pop_back();
    if (aborted) return;
    closeLoop(loop, phis, record, testBlock, true, std::move(atTest));
}
