// C-style for loops: a while loop with an init part before it, an optional condition, and an
// increment lowered at the end of every pass that falls through (a continue lowers its own copy).
//
// A loop rewritten from a for-in over a range leaves before a step that would carry its variable
// past the end of its type: stepped there it would wrap around and meet the bound again, so a
// range ending at the type's top (or at 0 counting down), or a step overshooting it, would never
// end. A range thus runs through its values once, or up to the end of the type where its bound
// lies beyond.
#include <limits>

#include "lowering/IRLowering.h"

bool QZIRLowering::lowerLoopIncrement(QZIRLoopRecord& loop) {
    if (!leaveRangeLoopBeforeWrap(loop)) return false;
    if (!loop.increment) return true;
    size_t mark = ownedTemps.size();
    // A step that calls for several values lets go of the objects among them, as the same call
    // written as a statement does.
    lowerValueDiscarded(loop.increment);
    if (aborted) return false;
    releaseOwnedTempsAfter(mark);
    return true;
}

bool QZIRLowering::leaveRangeLoopBeforeWrap(QZIRLoopRecord& loop) {
    if (loop.rangeStep == 0 || !loop.rangeVariable) return true;
    auto variable = lowerExpression(loop.rangeVariable);
    if (aborted || !variable) return false;
    const QZIRType type = variable->type();
    const uint32_t width = type.byteWidth();
    if (!QZIRTypeKindIsInteger(type.kindNumber()) || width == 0 || width > 8) return true;
    const bool isSigned = QZIRTypeKindIsSigned(type.kindNumber());
    // The type's ends, as 128-bit numbers so that a step beyond the type's span stays exact.
    const unsigned bits = width * 8;
    const __int128 lowest = isSigned ? -(static_cast<__int128>(1) << (bits - 1)) : 0;
    const __int128 highest = (isSigned ? (static_cast<__int128>(1) << (bits - 1)) : (static_cast<__int128>(1) << bits)) - 1;
    const bool ascending = loop.rangeStep > 0;
    const __int128 step = ascending ? static_cast<__int128>(loop.rangeStep) : -static_cast<__int128>(loop.rangeStep);
    // The last value from which a step stays inside the type.
    const __int128 last = ascending ? highest - step : lowest + step;
    auto stepBlock = addNumberedBlock(currentFunction->blocks().size(), "_range", "_step");
    const Locals atStep = snapshotLocals();
    if (last < lowest || last > highest) {
        // No step fits the type: the first pass is the only one.
        loop.breaks.push_back({currentBlock, atStep});
        emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(loop.exit)});
        return false;
    }
    auto bound = emitInsnOpcode(QZIROpcode::Const, type, {QZIROperand::immIWithType(type, static_cast<int64_t>(last))});
    auto predicate = ascending ? (isSigned ? QZIRICmpPredicate::SLE : QZIRICmpPredicate::ULE)
                               : (isSigned ? QZIRICmpPredicate::SGE : QZIRICmpPredicate::UGE);
    auto fits = allocateValueOfType(QZIRType::boolType(), currentBlock);
    currentBlock->appendInstruction(QZIRInsn::make(QZIROpcode::ICmp, fits,
                                                   std::vector<QZIROperand>{
                                                       QZIROperand::useWithValueId(variable->valueId()),
                                                       QZIROperand::useWithValueId(bound->valueId())},
                                                   static_cast<uint8_t>(predicate)));
    loop.breaks.push_back({currentBlock, atStep});
    emitTerminator(QZIROpcode::CondBranch, {QZIROperand::useWithValueId(fits->valueId()),
                                            QZIROperand::blockWithRef(stepBlock), QZIROperand::blockWithRef(loop.exit)});
    currentBlock = stepBlock;
    return true;
}

void QZIRLowering::lowerForCStyleStmt(const QZForCStyleNode& node) {
    // A counter declared in the header belongs to the loop alone: it has a scope of its own,
    // which releases the object it holds where the loop ends.
    const QZNodePtr& init = node.loopInit();
    auto declList = QZNodeCast<QZBlockNode>(init);
    const bool ownScope = QZNodeIs<QZVariableDeclNode>(init) || (declList && declList->isDeclList());
    if (!ownScope) return lowerForCStyleLoop(node);
    pushArcScope();
    blockKeyStack.emplace_back();
    lowerForCStyleLoop(node);
    if (aborted) {
        if (!arcScopeStack.empty()) arcScopeStack.pop_back();
        blockKeyStack.pop_back();
        return;
    }
    popArcScopeEmittingReleases(!currentBlock->terminator());
    dropBlockKeys(blockKeyStack.back(), locals);
    closeBlockScope();
}

void QZIRLowering::lowerForCStyleLoop(const QZForCStyleNode& node) {
    if (const auto& init = node.loopInit()) {
        if (init->nodeKind() == QZNodeKind::VariableDecl || init->nodeKind() == QZNodeKind::Block) {
            lowerStatement(init);
        } else {
            lowerDiscardedExpression(init);
        }
    }
    if (aborted) return;
    // A range's end is read once, before the first pass, as its start is: `0..count()` calls
    // count() once, and a body that changes what the end names does not move it.
    const QZNodePtr rangeEnd = rangeEndComputedOnce(node);
    if (rangeEnd) {
        auto startBlock = currentBlock;
        QZIRValuePtr end = lowerExpression(rangeEnd);
        if (aborted || !end) return;
        flushOwnedTempsFrom(startBlock);
        reusedValues[rangeEnd.get()] = end;
    }
    lowerForCStyleLoopFromTest(node);
    if (rangeEnd) reusedValues.erase(rangeEnd.get());
}

QZNodePtr QZIRLowering::rangeEndComputedOnce(const QZForCStyleNode& node) {
    if (node.rangeStep() == 0) return nullptr;
    auto test = QZNodeCast<QZBinaryExprNode>(node.condition());
    if (!test || !test->right()) return nullptr;
    int64_t constant = 0;
    if (tryFoldInitialiserInt(test->right(), &constant, &enumMemberValues)) return nullptr;
    return test->right();
}

void QZIRLowering::lowerForCStyleLoopFromTest(const QZForCStyleNode& node) {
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

    loopStack.push_back(QZIRLoopRecord{loop.header, loop.exit, {}, {}, node.increment(), {}, arcScopeStack.size(), blockKeyStack.size(), {}, 0});
    if (node.rangeStep() != 0 && node.condition() && node.condition()->nodeKind() == QZNodeKind::BinaryExpr) {
        loopStack.back().rangeVariable = static_cast<const QZBinaryExprNode&>(*node.condition()).left();
        loopStack.back().rangeStep = node.rangeStep();
    }
    currentBlock = loop.body;
    lowerStatement(node.body());
    if (!aborted && !currentBlock->terminator()) {
        ownedTemps.clear();
        lowerLoopIncrement(loopStack.back());
    }
    QZIRLoopRecord record = std::move(loopStack.back());
    loopStack.pop_back();
    if (aborted) return;
    closeLoop(loop, phis, record, testBlock, node.condition() != nullptr, std::move(atTest));
}
