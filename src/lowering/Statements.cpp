// Statement dispatch and the simple statements: blocks, expression statements and the reference
// statements delete, retain and release.
//
// Every statement starts with no owned temporaries. Once the function is abandoned no further
// statement is lowered, and every enclosing block stops after the statement that failed.
#include "common/Format.h"
#include "lowering/IRLowering.h"

void QZIRLowering::lowerStatement(const QZNodePtr& stmt) {
    if (aborted || !stmt) return;
    QZIRNestingGuard nesting(*this, stmt->location());
    if (!nesting.entered) return;
    // A temporary an earlier statement left behind is forgotten, not released: the statements
    // that make temporaries release or hand them on before they end.
    ownedTemps.clear();
    switch (stmt->nodeKind()) {
    case QZNodeKind::VariableDecl:
        noteBlockDeclaration(static_cast<const QZVariableDeclNode&>(*stmt).localKey());
        lowerVarDecl(static_cast<QZVariableDeclNode&>(*stmt));
        break;
    case QZNodeKind::Typedef: break;
    case QZNodeKind::Block: lowerBlockStmt(static_cast<const QZBlockNode&>(*stmt)); break;
    case QZNodeKind::If: lowerIfStmt(static_cast<const QZIfNode&>(*stmt)); break;
    case QZNodeKind::While: lowerWhileStmt(static_cast<const QZWhileNode&>(*stmt)); break;
    case QZNodeKind::ForCStyle: lowerForCStyleStmt(static_cast<const QZForCStyleNode&>(*stmt)); break;
    case QZNodeKind::ForIn: lowerForInStmt(static_cast<const QZForInNode&>(*stmt)); break;
    case QZNodeKind::Break: lowerBreakStmt(static_cast<const QZBreakNode&>(*stmt)); break;
    case QZNodeKind::Continue: lowerContinueStmt(static_cast<const QZContinueNode&>(*stmt)); break;
    case QZNodeKind::Return: lowerReturnStmt(static_cast<const QZReturnNode&>(*stmt)); break;
    case QZNodeKind::Switch: softFailLoweringAt(stmt->location(), "lowering: switch not yet implemented"); break;
    case QZNodeKind::ExpressionStatement:
        lowerExprStmt(static_cast<const QZExpressionStatementNode&>(*stmt));
        break;
    case QZNodeKind::TupleAssign: lowerTupleAssignStmt(static_cast<const QZTupleAssignNode&>(*stmt)); break;
    case QZNodeKind::Delete: lowerDeleteStmt(static_cast<const QZDeleteNode&>(*stmt)); break;
    case QZNodeKind::AsmBlock: lowerAsmBlockStmt(static_cast<const QZAsmBlockNode&>(*stmt)); break;
    default:
        softFailLoweringAt(stmt->location(), QZFormat("lowering: unsupported statement kind %ld",
                                                      static_cast<int64_t>(stmt->nodeKind())));
        break;
    }
}

QZIRLowering::QZIRNestingGuard::QZIRNestingGuard(QZIRLowering& owner, const QZSourceLocation& location)
    : lowering(owner), entered(owner.nestingDepth < kMaxNestingDepth) {
    if (entered) {
        ++lowering.nestingDepth;
        return;
    }
    // Not an abandon: a stub in place of the function would let the program build wrongly.
    if (lowering.diag) {
        lowering.diag->emitError(QZFormat("lowering: nesting too deep (more than %lu levels)", kMaxNestingDepth),
                                 location);
    }
    lowering.aborted = true;
}

QZIRLowering::QZIRNestingGuard::~QZIRNestingGuard() {
    if (entered) --lowering.nestingDepth;
}

void QZIRLowering::noteBlockDeclaration(const std::string& key) {
    if (!blockKeyStack.empty()) blockKeyStack.back().push_back(key);
}

QZIRLowering::Locals QZIRLowering::localsOutsideBlocksAbove(size_t depth, Locals inner) const {
    for (size_t level = blockKeyStack.size(); level > depth; --level) {
        dropBlockKeys(blockKeyStack[level - 1], inner);
    }
    return inner;
}

void QZIRLowering::lowerBlockStmt(const QZBlockNode& block) {
    // A declaration list belongs to the enclosing block's scope.
    bool pushed = !block.isDeclList();
    if (pushed) {
        pushArcScope();
        blockKeyStack.emplace_back();
    }
    for (const auto& stmt : block.statements()) {
        lowerStatement(stmt);
        if (aborted) {
            if (pushed && !arcScopeStack.empty()) arcScopeStack.pop_back();
            if (pushed) blockKeyStack.pop_back();
            return;
        }
        if (currentBlock->terminator()) {
            // The terminating statement has released what it had to; what follows is dead.
            if (pushed) {
                popArcScopeEmittingReleases(false);
                closeBlockScope();
            }
            return;
        }
    }
    if (!pushed) return;
    // The block's own locals are released, then go out of the bindings.
    popArcScopeEmittingReleases(true);
    dropBlockKeys(blockKeyStack.back(), locals);
    closeBlockScope();
}

void QZIRLowering::closeBlockScope() {
    if (blockKeyStack.empty()) return;
    const uint32_t end = currentFunction ? currentFunction->nextValueId() : UINT32_MAX;
    for (const auto& key : blockKeyStack.back())
        if (auto slot = pinnedLocals.find(key); slot != pinnedLocals.end()) slot->second->noteScopeEnd(end);
    blockKeyStack.pop_back();
}

void QZIRLowering::dropBlockKeys(const BlockKeys& keys, Locals& into) {
    for (const auto& key : keys) into.erase(key);
}

void QZIRLowering::lowerExprStmt(const QZExpressionStatementNode& stmt) { lowerDiscardedExpression(stmt.expression()); }

void QZIRLowering::lowerDiscardedExpression(const QZNodePtr& expr) {
    auto startBlock = currentBlock;
    lowerValueDiscarded(expr);
    flushOwnedTempsFrom(startBlock);
}

void QZIRLowering::lowerValueDiscarded(const QZNodePtr& expr) {
    if (isTupleCall(expr)) {
        releaseDiscardedTupleCallValues(expr);
        return;
    }
    auto call = QZNodeCast<QZMethodCallExprNode>(expr);
    if (!call || aborted) {
        lowerExpression(expr);
        return;
    }
    QZIRNestingGuard nesting(*this, call->location());
    if (!nesting.entered) return;
    // A method of several results hands every object among them over, as a free function does:
    // nothing takes them, so they go here. One of a single result is owned as an expression's.
    std::vector<QZTypePtr> valueTypes;
    auto value = lowerMethodCallExpr(*call, &valueTypes);
    if (value && valueTypes.size() >= 2) releaseTupleValuesFrom(value, valueTypes, 0);
    else takeMethodCallResult(*call, value);
}

// Deleting an object pointer held in a place (a variable, a parameter, a global, a field, an
// element, a place behind a pointer) lets go of the reference that place holds and leaves it
// null, as storing 0 into it does: the place would otherwise release the freed object again when
// it is next assigned or goes away (a field when its owner dies, a local when its scope ends),
// and another holder of the object keeps it alive. Anything else, and a scalar array from `new`
// (which nothing counts), is released as it is. Either way the runtime first makes sure the
// address is a live heap block (or null): freeing anything else would corrupt memory.
void QZIRLowering::lowerDeleteStmt(const QZDeleteNode& stmt) {
    if (stmt.op() == QZRefOp::Delete && deletesFromPlace(stmt.operand())) {
        auto zero = QZMakeNode<QZLiteralIntNode>(0, stmt.location());
        zero->setResolvedType(QZType::u8Type());
        QZAssignExprNode clear(QZAssignOp::Assign, stmt.operand(), zero, stmt.location());
        clear.setResolvedType(stmt.operand()->resolvedType());
        releaseIsDelete = true;
        lowerAssignExpr(clear);
        // A weak place holds no reference: clearing it releases nothing.
        releaseIsDelete = false;
        return;
    }
    auto value = lowerExpression(stmt.operand());
    if (!value) return;
    switch (stmt.op()) {
    case QZRefOp::Delete: emitDelete(value); break;
    case QZRefOp::Release: emitRelease(value); break;
    case QZRefOp::Retain: emitRetain(value); break;
    }
}

bool QZIRLowering::deletesFromPlace(const QZNodePtr& operand) const {
    if (!operand) return false;
    const QZTypePtr& type = operand->resolvedType();
    if (!astTypeIsClassPointer(type) && !astTypeIsWeakClassPointer(type)) return false;
    switch (operand->nodeKind()) {
    case QZNodeKind::Identifier: return static_cast<const QZIdentifierNode&>(*operand).identName() != "self";
    // A property is read through its getter: no place to clear.
    case QZNodeKind::MemberAccess: return !static_cast<const QZMemberAccessNode&>(*operand).resolvedGetterMethod();
    case QZNodeKind::SubscriptExpr: return true;
    case QZNodeKind::UnaryExpr: return static_cast<const QZUnaryExprNode&>(*operand).op() == QZUnaryOp::Deref;
    default: return false;
    }
}
