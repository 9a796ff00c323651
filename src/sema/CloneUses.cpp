// Where the built-in clone's new object may go. It is a heap object owned by whoever receives
// it, so it is taken where an object pointer takes it over: a pointer variable's initialiser or
// assignment, an argument, a returned value, a discarded statement (the copy dies at once), or
// read at once through `.` (a field or a method of the copy, which then dies with the statement).
// Anywhere else it is refused at the clone.
#include "common/Format.h"
#include "frontend/PointerType.h"
#include "sema/BuiltinClone.h"
#include "sema/SemanticAnalyzer.h"

namespace {

bool isPointerType(const QZTypePtr& type) { return type && type->kind() == QZTypeKind::Pointer; }

// The receiver as the message can show it.
std::string receiverText(const QZASTNode* clone) {
    const auto* call = QZNodeAs<QZMethodCallExprNode>(clone);
    auto ident = call ? QZNodeCast<QZIdentifierNode>(call->receiver()) : nullptr;
    return ident ? ident->identName() : std::string("o");
}

}  // namespace

void QZSemanticAnalyzer::noteCloneUses(const QZASTNode& node, std::set<const QZASTNode*>& taken) {
    auto take = [&](const QZNodePtr& part) {
        if (QZIsBuiltinClone(part)) taken.insert(part.get());
    };
    // A stack instance is a copy of its own: made from a clone, the heap copy would be made and
    // dropped at once, running its dealloc for an object nobody saw.
    auto refuseByValue = [&](const QZNodePtr& clone, const std::string& name) {
        if (!QZIsBuiltinClone(clone)) return;
        taken.insert(clone.get());
        const std::string receiver = receiverText(clone.get());
        const std::string className = clone->resolvedType()->displayName();
        // A stack instance copies another one as it is, an object behind a pointer through '@'.
        const auto* call = QZNodeAs<QZMethodCallExprNode>(clone.get());
        const std::string copied = (isPointerType(call->receiver() ? call->receiver()->resolvedType() : nullptr)
                                        ? "@"
                                        : "") +
                                   receiver;
        diagnostics_.emitError(
            QZFormat("'%@.clone()' makes a new heap object, which the stack instance '%@' cannot hold: keep the "
                     "clone in a pointer ('%@@ %@ = %@.clone();'), or copy the object by value ('%@ %@ = %@;')",
                     receiver, name, className, name, receiver, className, name, copied),
            clone->location());
    };
    switch (node.nodeKind()) {
        case QZNodeKind::VariableDecl: {
            const auto& decl = static_cast<const QZVariableDeclNode&>(node);
            if (isPointerType(decl.declaredType())) take(decl.initialiser());
            else refuseByValue(decl.initialiser(), decl.varName());
            break;
        }
        case QZNodeKind::AssignExpr: {
            const auto& assign = static_cast<const QZAssignExprNode&>(node);
            if (assign.assignOp() != QZAssignOp::Assign) break;
            const QZTypePtr target = assign.lhs() ? assign.lhs()->resolvedType() : nullptr;
            if (isPointerType(target)) take(assign.rhs());
            else if (auto ident = QZNodeCast<QZIdentifierNode>(assign.lhs())) refuseByValue(assign.rhs(), ident->identName());
            break;
        }
        case QZNodeKind::CallExpr:
            for (const auto& argument : static_cast<const QZCallExprNode&>(node).arguments()) take(argument);
            break;
        case QZNodeKind::NewExpr:
            for (const auto& argument : static_cast<const QZNewExprNode&>(node).arguments()) take(argument);
            break;
        case QZNodeKind::MethodCallExpr: {
            const auto& call = static_cast<const QZMethodCallExprNode&>(node);
            take(call.receiver());
            for (const auto& argument : call.arguments()) take(argument);
            if (QZIsBuiltinClone(&node) && !taken.count(&node)) {
                const std::string receiver = receiverText(&node);
                diagnostics_.emitError(
                    QZFormat("'%@.clone()' makes a new object that this place cannot take: keep it in a pointer "
                             "first ('%@@ c = %@.clone();'), then use 'c'",
                             receiver, call.resolvedType()->displayName(), receiver),
                    node.location());
            }
            break;
        }
        case QZNodeKind::MemberAccess: take(static_cast<const QZMemberAccessNode&>(node).base()); break;
        case QZNodeKind::Return:
            for (const auto& value : static_cast<const QZReturnNode&>(node).values()) take(value);
            break;
        case QZNodeKind::ExpressionStatement: take(static_cast<const QZExpressionStatementNode&>(node).expression()); break;
        default: break;
    }
}
