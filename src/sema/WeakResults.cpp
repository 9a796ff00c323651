// A weak result takes no reference: an object the function made, or one only its own local
// holds, loses its last reference as the function returns and is freed, so the caller gets a
// dangling pointer and the object's dealloc runs early or never as the program expects. A
// returned object that something else keeps (a parameter, a global, a field) stays legal.
#include <set>

#include "common/Format.h"
#include "frontend/PointerType.h"
#include "sema/BuiltinClone.h"
#include "sema/NodeChildren.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

namespace {

QZNodePtr withoutCasts(QZNodePtr node) {
    while (auto cast = QZNodeCast<QZCastExprNode>(node)) node = cast->operand();
    return node;
}

bool makesNewObject(const QZNodePtr& node) {
    const QZNodePtr bare = withoutCasts(node);
    return QZNodeIs<QZNewExprNode>(bare) || QZIsBuiltinClone(bare);
}

// Whether some path of the value makes a new object: a choice between a new object and a kept one
// still frees the new one when that branch is taken.
bool mayMakeNewObject(const QZNodePtr& node) {
    if (makesNewObject(node)) return true;
    auto choice = QZNodeCast<QZTernaryExprNode>(withoutCasts(node));
    return choice && (mayMakeNewObject(choice->thenExpr()) || mayMakeNewObject(choice->elseExpr()));
}

// Whether the body's local `name` is a strong pointer given only new objects and never handed
// anywhere but out through a return: it is then the one owner of what it holds.
bool localSolelyOwnsNewObject(const QZNodePtr& body, const std::string& name) {
    bool declaredWithNew = false;
    bool handedOn = false;
    std::set<const QZASTNode*> ownerUses;  // a use that keeps ownership where it is
    QZWalkTree(
        body, [](QZNodeKind) { return true; },
        [&](const QZASTNode& node) {
            auto ownerUse = [&](const QZNodePtr& part) {
                if (auto ident = QZNodeCast<QZIdentifierNode>(part); ident && ident->identName() == name)
                    ownerUses.insert(ident.get());
            };
            switch (node.nodeKind()) {
                case QZNodeKind::VariableDecl: {
                    const auto& decl = static_cast<const QZVariableDeclNode&>(node);
                    if (decl.varName() != name) break;
                    auto pointer = QZTypeAs<QZPointerType>(decl.declaredType());
                    if (!pointer || pointer->isWeak() || !makesNewObject(decl.initialiser())) handedOn = true;
                    declaredWithNew = true;
                    break;
                }
                case QZNodeKind::MemberAccess: ownerUse(static_cast<const QZMemberAccessNode&>(node).base()); break;
                case QZNodeKind::MethodCallExpr:
                    ownerUse(static_cast<const QZMethodCallExprNode&>(node).receiver());
                    break;
                case QZNodeKind::Return:
                    for (const QZNodePtr& value : static_cast<const QZReturnNode&>(node).values()) ownerUse(value);
                    break;
                case QZNodeKind::AssignExpr: {
                    const auto& assign = static_cast<const QZAssignExprNode&>(node);
                    if (assign.assignOp() == QZAssignOp::Assign && makesNewObject(assign.rhs())) ownerUse(assign.lhs());
                    break;
                }
                case QZNodeKind::Identifier:
                    if (static_cast<const QZIdentifierNode&>(node).identName() == name && !ownerUses.count(&node))
                        handedOn = true;
                    break;
                default: break;
            }
            return handedOn;
        });
    return declaredWithNew && !handedOn;
}

}  // namespace

void QZSemanticAnalyzer::checkWeakResult(const QZTypePtr& declared, const QZNodePtr& value) {
    auto pointer = QZTypeAs<QZPointerType>(declared);
    if (!pointer || !pointer->isWeak() || !value) return;
    bool owned = mayMakeNewObject(value);
    if (!owned) {
        const QZCallableDecl* callable = currentFunction_ ? static_cast<const QZCallableDecl*>(currentFunction_)
                                                          : static_cast<const QZCallableDecl*>(currentMethod_);
        auto ident = QZNodeCast<QZIdentifierNode>(withoutCasts(value));
        owned = ident && callable && callable->body() && localSolelyOwnsNewObject(callable->body(), ident->identName());
    }
    if (!owned) return;
    QZPointerType strong(pointer->pointeeType(), pointer->placement(), false);
    diagnostics_.emitError(QZFormat("nothing keeps the new object alive: return '%@' (a weak result holds no "
                                    "reference, so the object is freed as the function returns)",
                                    strong.displayName()),
                           value->location());
}
