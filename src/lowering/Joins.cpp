// SSA joins and the two expressions that split control flow: the conditional expression and the
// short-circuit operators.
//
// Each arm is lowered from a snapshot of the name map taken before the split; at the join the
// arms' maps are merged, with a phi for every name whose arms disagree. Names are visited in
// sorted order, so phis come out in the same order on every run.
//
// Owned temporaries never cross a join: an arm releases the temporaries it made before it
// branches to the join. The value a conditional of class-pointer type yields is itself owned:
// an arm whose value is owned hands it on, an arm whose value is borrowed retains it, so the phi
// carries one reference on every path. The analysis gives every conditional reaching an object
// that type, whatever its arms are (a weak read, the untyped `pointer` beside a fresh object). Stored into a strong location, that reference is taken
// over; otherwise the end of the statement releases it. A struct or array holding strong
// pointers is handled the same way, pointer by pointer: an arm that is a call's struct result
// hands over what it holds, an arm read from a place retains it, so the value is the
// statement's own copy whichever arm ran.
//
// A branch tests only the low byte of its condition, so a wider integer or a float condition is
// first compared with zero (branchConditionFrom, shared with the if statement and the loops).
#include <algorithm>

#include "lowering/IRLowering.h"

std::vector<QZIROperand> QZIRLowering::phiOperandsInBlockOrder(
    std::vector<std::pair<QZIRBlockPtr, QZIRValuePtr>> pairs) {
    // A block the function does not list yet counts as the first.
    auto position = [&](const QZIRBlockPtr& block) { return *blockOrder.tryEmplace(block.get(), 0).first; };
    auto before = [&](const auto& a, const auto& b) { return position(a.first) < position(b.first); };
    // A phi has two or three pairs as a rule: an insertion sort orders them without the buffer a
    // library stable sort takes; a header with many continue edges gets the library sort.
    if (pairs.size() <= 8) {
        for (size_t i = 1; i < pairs.size(); ++i) {
            for (size_t j = i; j > 0 && before(pairs[j], pairs[j - 1]); --j) std::swap(pairs[j], pairs[j - 1]);
        }
    } else {
        std::stable_sort(pairs.begin(), pairs.end(), before);
    }
    std::vector<QZIROperand> operands;
    operands.reserve(pairs.size() * 2);
    for (const auto& [block, value] : pairs) {
        operands.push_back(QZIROperand::blockWithRef(block));
        operands.push_back(QZIROperand::useWithValueId(value->valueId()));
    }
    return operands;
}

QZIRValuePtr QZIRLowering::appendPhiInBlock(const QZIRBlockPtr& block, const QZIRType& type,
                                            std::vector<std::pair<QZIRBlockPtr, QZIRValuePtr>> pairs) {
    auto result = newValueIn(*currentFunction, type, block, 0);
    block->phiNodes().push_back(QZIRInsn::make(QZIROpcode::Phi, result, phiOperandsInBlockOrder(std::move(pairs))));
    return result;
}

QZIRValuePtr QZIRLowering::branchConditionFrom(const QZIRValuePtr& value) {
    const QZIRType& type = value->type();
    bool wideInteger = QZIRTypeKindIsInteger(type.kindNumber()) && type.byteWidth() > 1;
    // A branch may look at the low byte alone: a float (65.0) or a pointer ($0200) can have a zero
    // low byte and still be true, so each is compared with zero first.
    bool pointer = type.is(QZIRTypeKind::Ptr);
    if (wideInteger || pointer || QZIRTypeKindIsFloating(type.kindNumber())) return emitNonZeroTest(value);
    return value;
}

QZIRBlockPtr QZIRLowering::addBlockWithName(const std::string& name) {
    auto block = QZIRBlock::named(name);
    // Room for a typical block's instructions at once, instead of growing one by one.
    block->instructions().reserve(kInstructionsPerBlock);
    blockOrder.assign(block.get(), currentFunction->blocks().size());
    currentFunction->blocks().push_back(block);
    return block;
}

QZIRBlockPtr QZIRLowering::addNumberedBlock(size_t number, std::string_view role, std::string_view part) {
    // Put together by hand: blocks are made often enough for a general formatter to show.
    std::string name = "bb_";
    name += std::to_string(number);
    name += role;
    name += part;
    return addBlockWithName(name);
}

void QZIRLowering::mergeAtJoin(const QZIRBlockPtr& join, Locals fromA, const QZIRBlockPtr& throughA,
                               const Locals& fromB, const QZIRBlockPtr& throughB) {
    // Both maps are walked together in name order, so the phis come out in name order; a name
    // only B binds is added before A's next name, one only A binds stays as it is.
    auto a = fromA.begin();
    for (auto b = fromB.begin(); b != fromB.end();) {
        if (a == fromA.end() || b->first < a->first) {
            fromA.emplace_hint(a, *b++);
        } else if (a->first < b->first) {
            ++a;
        } else {
            if (a->second == b->second || !a->second || !b->second) {
                if (!a->second) a->second = b->second;
            } else {
                a->second = appendPhiInBlock(join, a->second->type(), {{throughA, a->second}, {throughB, b->second}});
            }
            ++a;
            ++b;
        }
    }
    locals = std::move(fromA);
}

QZIRValuePtr QZIRLowering::lowerTernaryExpr(const QZTernaryExprNode& node) {
    auto condition = lowerExpression(node.condition());
    if (!condition) return nullptr;
    condition = branchConditionFrom(condition);
    auto resultType = irTypeForASTType(node.resolvedType(), node.location());
    if (!resultType) return nullptr;

    size_t number = currentFunction->blocks().size();
    auto thenBlock = addNumberedBlock(number, "_tern_then");
    auto elseBlock = addNumberedBlock(number, "_tern_else");
    auto joinBlock = addNumberedBlock(number, "_tern_join");
    Locals before = snapshotLocals();
    emitTerminator(QZIROpcode::CondBranch, {QZIROperand::useWithValueId(condition->valueId()),
                                            QZIROperand::blockWithRef(thenBlock), QZIROperand::blockWithRef(elseBlock)});

    bool ownedResult = astTypeIsClassPointer(node.resolvedType());
    bool ownedAggregate = resultType->is(QZIRTypeKind::Agg) && isCountedAggregate(node.resolvedType());
    size_t mark = ownedTemps.size();
    struct ArmEnd {
        QZIRValuePtr value;
        QZIRBlockPtr block;
        Locals locals;
    };
    // Each arm starts from the bindings before the split: the first finds them in place, the
    // second gets them back from the snapshot; an arm hands its own bindings on to the join.
    auto lowerArm = [&](const QZIRBlockPtr& start, const QZNodePtr& expr) -> std::optional<ArmEnd> {
        currentBlock = start;
        auto value = lowerExpression(expr);
        if (!value) return std::nullopt;
        value = coerceValue(value, expr->resolvedType(), node.resolvedType(), node.location());
        if (!value) return std::nullopt;
        if (ownedResult) {
            if (isOwnedTemp(value)) consumeOwnedTemp(value);
            else emitRetain(value);
        }
        if (ownedAggregate) retainCopiedAggregate(value, node.resolvedType());
        releaseOwnedTempsAfter(mark);
        ArmEnd end{value, currentBlock, std::move(locals)};
        emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(joinBlock)});
        return end;
    };
    auto thenEnd = lowerArm(thenBlock, node.thenExpr());
    if (!thenEnd) return nullptr;
    locals = std::move(before);
    auto elseEnd = lowerArm(elseBlock, node.elseExpr());
    if (!elseEnd) return nullptr;

    currentBlock = joinBlock;
    mergeAtJoin(joinBlock, std::move(thenEnd->locals), thenEnd->block, elseEnd->locals, elseEnd->block);
    auto result =
        appendPhiInBlock(joinBlock, *resultType, {{thenEnd->block, thenEnd->value}, {elseEnd->block, elseEnd->value}});
    if (ownedResult) registerOwnedTemp(result);
    if (ownedAggregate) registerOwnedAggregateResult(result, node.resolvedType());
    return result;
}

QZIRValuePtr QZIRLowering::lowerShortCircuit(const QZBinaryExprNode& node) {
    bool isAnd = node.op() == QZBinaryOp::LogicalAnd;
    auto left = lowerExpression(node.left());
    if (!left) return nullptr;
    left = branchConditionFrom(left);

    size_t number = currentFunction->blocks().size();
    auto rhsBlock = addNumberedBlock(number, isAnd ? "_and_rhs" : "_or_rhs");
    auto joinBlock = addNumberedBlock(number, isAnd ? "_and_join" : "_or_join");
    auto entryBlock = currentBlock;
    Locals before = snapshotLocals();
    // The operator's value when the right operand is skipped.
    auto skipped = emitInsnOpcode(QZIROpcode::Const, QZIRType::boolType(),
                                  {QZIROperand::immIWithType(QZIRType::boolType(), isAnd ? 0 : 1)});
    emitTerminator(QZIROpcode::CondBranch,
                   {QZIROperand::useWithValueId(left->valueId()),
                    QZIROperand::blockWithRef(isAnd ? rhsBlock : joinBlock),
                    QZIROperand::blockWithRef(isAnd ? joinBlock : rhsBlock)});

    // The right operand starts from the bindings before the split, which are still in place.
    currentBlock = rhsBlock;
    size_t mark = ownedTemps.size();
    auto right = lowerExpression(node.right());
    if (!right) return nullptr;
    right = coerceValue(right, node.right()->resolvedType(), QZType::boolType(), node.location());
    if (!right) return nullptr;
    // The right operand is only evaluated on one path: its temporaries end before the join.
    releaseOwnedTempsAfter(mark);
    auto rhsEnd = currentBlock;
    Locals afterRight = std::move(locals);
    emitTerminator(QZIROpcode::Branch, {QZIROperand::blockWithRef(joinBlock)});

    currentBlock = joinBlock;
    mergeAtJoin(joinBlock, std::move(before), entryBlock, afterRight, rhsEnd);
    return appendPhiInBlock(joinBlock, QZIRType::boolType(), {{entryBlock, skipped}, {rhsEnd, right}});
}
