// Retain and release, and the owned temporaries of a statement.
//
// A class-pointer value is owned (+1: a retained call result, a new object, a conditional whose
// arms were made owned) or borrowed (+0). Owned values of the statement being lowered wait in
// `ownedTemps` until a variable, field or return takes them over, or the statement's end releases
// them. Every value in the list is defined on every path to the current block: a conditional arm
// or the right operand of a short-circuit operator ends its own temporaries before it joins (see
// Joins.cpp), so the end of a statement can release what is left even in a join block.
#include <algorithm>

#include "lowering/IRLowering.h"

namespace {

void appendRefCountOp(QZIRLowering& lowering, QZIROpcode opcode, const QZIRValuePtr& value) {
    auto insn = QZIRInsn::make(opcode, nullptr,
                               std::vector<QZIROperand>{QZIROperand::useWithValueId(value->valueId()),
                                                        QZIROperand::useWithValueId(lowering.memToken->valueId())});
    insn->setMemoryResult(lowering.allocateValueOfType(QZIRType::memoryType(), lowering.currentBlock));
    lowering.currentBlock->appendInstruction(insn);
    lowering.memToken = insn->memoryResult();
}

}  // namespace

void QZIRLowering::emitRetain(const QZIRValuePtr& value) { appendRefCountOp(*this, QZIROpcode::Retain, value); }

void QZIRLowering::emitRelease(const QZIRValuePtr& value) {
    if (releaseIsDelete) {
        releaseIsDelete = false;
        emitDelete(value);
        return;
    }
    appendRefCountOp(*this, QZIROpcode::Release, value);
}

void QZIRLowering::emitDelete(const QZIRValuePtr& value) {
    emitCall(runtimeHelperSymbolNamed("_qzc_delete"), QZIRCallConv::standard(), {value}, std::nullopt);
}

void QZIRLowering::registerOwnedTemp(const QZIRValuePtr& value) {
    if (value) ownedTemps.push_back(value);
}

void QZIRLowering::consumeOwnedTemp(const QZIRValuePtr& value) {
    if (!value) return;
    std::erase(ownedTemps, value);
}

bool QZIRLowering::isOwnedTemp(const QZIRValuePtr& value) const {
    return value && std::find(ownedTemps.begin(), ownedTemps.end(), value) != ownedTemps.end();
}

bool QZIRLowering::calleeReturnsRetained(const std::optional<std::string>& name) const {
    return name && returnsRetainedNames.count(*name) > 0;
}

bool QZIRLowering::arcRhsIsBorrowed(const QZNodePtr& expr) const {
    if (!expr) return false;
    switch (expr->nodeKind()) {
    case QZNodeKind::CallExpr: return !callReturnsRetained(static_cast<const QZCallExprNode&>(*expr));
    case QZNodeKind::MethodCallExpr: {
        return !methodCallReturnsRetained(static_cast<const QZMethodCallExprNode&>(*expr));
    }
    case QZNodeKind::MemberAccess: {
        // A property read through a getter that returns retained hands over its reference.
        const auto& access = static_cast<const QZMemberAccessNode&>(*expr);
        return !getterReturnsRetained(access);
    }
    case QZNodeKind::SubscriptExpr:
    case QZNodeKind::CastExpr:
    case QZNodeKind::Identifier: return true;
    // A read through '@' reads the place the pointer reaches, as a named read does.
    case QZNodeKind::UnaryExpr: return static_cast<const QZUnaryExprNode&>(*expr).op() == QZUnaryOp::Deref;
    // New objects and conditionals of class-pointer type are owned; everything else holds no
    // reference at all.
    default: return false;
    }
}

void QZIRLowering::flushOwnedTempsFrom(const QZIRBlockPtr& startBlock) {
    // The statement may have moved on to a join block; its temporaries are still defined there
    // (see the file comment), so they are released wherever the statement ends.
    if (currentBlock && !currentBlock->terminator()) {
        for (const auto& value : ownedTemps) releaseOwnedTemp(value);
    }
    ownedTemps.clear();
    ownedAggregateTypes.clear();
}

void QZIRLowering::releaseOwnedTempsAfter(size_t mark) {
    for (size_t i = mark; i < ownedTemps.size(); ++i) releaseOwnedTemp(ownedTemps[i]);
    if (mark < ownedTemps.size()) ownedTemps.resize(mark);
}

void QZIRLowering::takeReferenceForStrongStore(const QZIRValuePtr& value, const QZNodePtr& expr) {
    if (!value) return;
    // An assignment's value is a read of the place it just stored, which keeps its own reference;
    // only a target that takes none (a weak one) leaves the value owned by the statement.
    const bool assignment = expr && expr->nodeKind() == QZNodeKind::AssignExpr;
    if (assignment ? !isOwnedTemp(value) : arcRhsIsBorrowed(expr)) {
        // The strong target decides: a pointer read from a weak place is retained too.
        const QZTypePtr type = expr ? expr->resolvedType() : nullptr;
        if (astTypeIsClassPointer(type) || astTypeIsWeakClassPointer(type)) emitRetain(value);
    } else {
        consumeOwnedTemp(value);
    }
}
