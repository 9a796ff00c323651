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
    case QZNodeKind::VariableDecl: lowerVarDecl(static_cast<QZVariableDeclNode&>(*stmt)); break;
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

void QZIRLowering::lowerBlockStmt(const QZBlockNode& block) {
    // A declaration list belongs to the enclosing block's scope.
    bool pushed = !block.isDeclList();
    if (pushed) pushArcScope();
    for (const auto& stmt : block.statements()) {
        lowerStatement(stmt);
        if (aborted) {
            if (pushed && !arcScopeStack.empty()) arcScopeStack.pop_back();
            return;
        }
        if (currentBlock->terminator()) {
            // The terminating statement has released what it had to; what follows is dead.
            if (pushed) popArcScopeEmittingReleases(false);
            return;
        }
    }
    if (pushed) popArcScopeEmittingReleases(true);
}

void QZIRLowering::lowerExprStmt(const QZExpressionStatementNode& stmt) {
    auto startBlock = currentBlock;
    lowerExpression(stmt.expression());
    flushOwnedTempsFrom(startBlock);
}

void QZIRLowering::lowerDeleteStmt(const QZDeleteNode& stmt) {
    auto value = lowerExpression(stmt.operand());
    if (!value) return;
    switch (stmt.op()) {
    case QZRefOp::Delete:
    case QZRefOp::Release: emitRelease(value); break;
    case QZRefOp::Retain: emitRetain(value); break;
    }
}
