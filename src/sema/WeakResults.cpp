// A weak result takes no reference: an object the function made, one only its own local holds, or
// one a call hands over (`return makeNode(1);` of a function that returns a new object), loses
// its last reference as the function returns, so the caller gets a dangling pointer and the
// object's dealloc runs early or never as the program expects. A returned object that something
// else keeps (a parameter, a global, a field, a getter's field) stays legal.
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

bool isNullLiteral(const QZNodePtr& node) {
    auto literal = QZNodeCast<QZLiteralIntNode>(node);
    return literal && literal->intValue() == 0;
}

// Which values make a new object that only they hold. A call makes one when its callee's result
// is a strong pointer (the caller is handed the reference it returns) and some return of the
// callee's body makes a new object by these same rules: then that reference is the object's only
// one. A getter of a kept field returns an object something else keeps, and a callee whose body
// is out of sight (only declared, reached through a protocol) is taken to keep what it returns.
class NewObjectJudge {
public:
    NewObjectJudge(const std::map<const QZASTNode*, const QZCallableDecl*>& callees, const QZClassTable& classes)
        : callees_(callees), classes_(classes) {}

    bool makesNewObject(const QZNodePtr& node) {
        const QZNodePtr bare = withoutCasts(node);
        return QZNodeIs<QZNewExprNode>(bare) || QZIsBuiltinClone(bare) || callHandsOverNewObject(bare);
    }

    // Whether some path of the value makes a new object: a choice between a new object and a
    // kept one still frees the new one when that branch is taken.
    bool mayMakeNewObject(const QZNodePtr& node) {
        if (makesNewObject(node)) return true;
        auto choice = QZNodeCast<QZTernaryExprNode>(withoutCasts(node));
        return choice && (mayMakeNewObject(choice->thenExpr()) || mayMakeNewObject(choice->elseExpr()));
    }

    // Whether the returned value is a new object: made there, or held only by a local of the
    // body that made it, or a weak local given a new object (which nothing kept even then).
    bool returnsNewObject(const QZNodePtr& body, const QZNodePtr& value) {
        if (mayMakeNewObject(value)) return true;
        auto ident = QZNodeCast<QZIdentifierNode>(withoutCasts(value));
        return ident && body &&
               (localSolelyOwnsNewObject(body, ident->identName()) || weakLocalGivenNewObject(body, ident->identName()));
    }

private:
    bool callHandsOverNewObject(const QZNodePtr& node);
    bool bodyHandsOverNewObject(const QZCallableDecl& callee);
    bool protocolCallHandsOverNewObject(const QZNodePtr& node);
    bool overrideHandsOverNewObject(const QZCallableDecl& callee);
    static bool dispatches(const QZNodePtr& node);
    static bool descendsFrom(QZClassTable::ClassPtr cls, const QZClassTable::ClassPtr& ancestor);
    bool localSolelyOwnsNewObject(const QZNodePtr& body, const std::string& name, const std::string& weakAlias = "");
    bool weakLocalGivenNewObject(const QZNodePtr& body, const std::string& name);

    const std::map<const QZASTNode*, const QZCallableDecl*>& callees_;
    const QZClassTable& classes_;
    std::set<const QZCallableDecl*> judging_;  // callees on the way down, so recursion ends
};

bool NewObjectJudge::callHandsOverNewObject(const QZNodePtr& node) {
    if (!node) return false;
    auto found = callees_.find(node.get());
    if (found == callees_.end()) return protocolCallHandsOverNewObject(node);
    return bodyHandsOverNewObject(*found->second) || (dispatches(node) && overrideHandsOverNewObject(*found->second));
}

// Whether the call reaches the method of whichever class the object has: a call on an object
// does, a call on `super` (bound to its ancestor's method) and a bare call (the method its class
// sees) do not.
bool NewObjectJudge::dispatches(const QZNodePtr& node) {
    auto call = QZNodeCast<QZMethodCallExprNode>(node);
    if (!call) return false;
    auto receiver = QZNodeCast<QZIdentifierNode>(call->receiver());
    return !receiver || receiver->identName() != "super";
}

// A method call on an object may run an override of its callee in a subclass: the call hands
// over a new object when one of those overrides makes one.
bool NewObjectJudge::overrideHandsOverNewObject(const QZCallableDecl& callee) {
    for (const auto& cls : classes_.inOrder()) {
        const QZMethodDeclNode* own = nullptr;
        for (const auto& method : cls->methods()) {
            if (static_cast<const QZCallableDecl*>(method.get()) == &callee) own = method.get();
        }
        if (!own || own->isStatic()) continue;
        for (const auto& sub : classes_.inOrder()) {
            if (sub == cls || !descendsFrom(sub, cls)) continue;
            for (const auto& method : sub->methods()) {
                if (method->methodName() == own->methodName() && !method->isStatic() &&
                    bodyHandsOverNewObject(*method))
                    return true;
            }
        }
        return false;
    }
    return false;
}

bool NewObjectJudge::descendsFrom(QZClassTable::ClassPtr cls, const QZClassTable::ClassPtr& ancestor) {
    std::set<const QZClassDeclNode*> seen;
    for (cls = cls ? cls->parentClass() : nullptr; cls && seen.insert(cls.get()).second; cls = cls->parentClass()) {
        if (cls == ancestor) return true;
    }
    return false;
}

// A call through a protocol reaches the method of that name in whichever class the object has:
// it hands over a new object when one of those methods makes one.
bool NewObjectJudge::protocolCallHandsOverNewObject(const QZNodePtr& node) {
    auto call = QZNodeCast<QZMethodCallExprNode>(node);
    if (!call || !call->resolvedVirtualSlot()) return false;
    for (const auto& cls : classes_.inOrder()) {
        for (const auto& method : cls->methods()) {
            if (method->methodName() == call->methodName() && !method->isStatic() && bodyHandsOverNewObject(*method))
                return true;
        }
    }
    return false;
}

bool NewObjectJudge::bodyHandsOverNewObject(const QZCallableDecl& callee) {
    auto result = callee.returnTypes().empty() ? nullptr : QZTypeAs<QZPointerType>(callee.returnTypes().front());
    if (!result || result->isWeak() || !callee.body() || !judging_.insert(&callee).second) return false;
    bool handsOver = false;
    QZWalkTree(
        callee.body(), [](QZNodeKind) { return true; },
        [&](const QZASTNode& part) {
            if (part.nodeKind() != QZNodeKind::Return) return false;
            const auto& values = static_cast<const QZReturnNode&>(part).values();
            handsOver = !values.empty() && returnsNewObject(callee.body(), values.front());
            return handsOver;
        });
    judging_.erase(&callee);
    return handsOver;
}

// Whether the body's local `name` is a strong pointer given only new objects and never handed
// anywhere but out through a return: it is then the one owner of what it holds. A weak local
// `weakAlias` given `name` takes no reference, so it is followed as `name` itself.
bool NewObjectJudge::localSolelyOwnsNewObject(const QZNodePtr& body, const std::string& name,
                                              const std::string& weakAlias) {
    bool declaredWithNew = false;
    bool handedOn = false;
    std::set<const QZASTNode*> ownerUses;  // a use that keeps ownership where it is
    QZWalkTree(
        body, [](QZNodeKind) { return true; },
        [&](const QZASTNode& node) {
            auto named = [&](const std::string& spelled) {
                return spelled == name || (!weakAlias.empty() && spelled == weakAlias);
            };
            auto ownerUse = [&](const QZNodePtr& part) {
                if (auto ident = QZNodeCast<QZIdentifierNode>(part); ident && named(ident->identName()))
                    ownerUses.insert(ident.get());
            };
            auto givesAlias = [&](const QZNodePtr& value) {
                auto ident = QZNodeCast<QZIdentifierNode>(withoutCasts(value));
                return ident && ident->identName() == name;
            };
            switch (node.nodeKind()) {
                case QZNodeKind::VariableDecl: {
                    const auto& decl = static_cast<const QZVariableDeclNode&>(node);
                    if (!weakAlias.empty() && decl.varName() == weakAlias) {
                        if (givesAlias(decl.initialiser())) ownerUse(withoutCasts(decl.initialiser()));
                        break;
                    }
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
                    auto target = QZNodeCast<QZIdentifierNode>(assign.lhs());
                    if (assign.assignOp() == QZAssignOp::Assign && target && !weakAlias.empty() &&
                        target->identName() == weakAlias && givesAlias(assign.rhs())) {
                        ownerUse(assign.lhs());
                        ownerUse(withoutCasts(assign.rhs()));
                    }
                    break;
                }
                case QZNodeKind::Identifier:
                    if (named(static_cast<const QZIdentifierNode&>(node).identName()) && !ownerUses.count(&node))
                        handedOn = true;
                    break;
                default: break;
            }
            return handedOn;
        });
    return declaredWithNew && !handedOn;
}

// Whether the body's local `name` is a weak pointer whose every value but null is a new object
// (made there, or held only by a strong local of the body): such an object has no holder once
// the function returns, so what the local hands out is freed by then.
bool NewObjectJudge::weakLocalGivenNewObject(const QZNodePtr& body, const std::string& name) {
    bool weak = false;
    bool givenNew = false;
    bool givenOther = false;
    auto give = [&](const QZNodePtr& value) {
        const QZNodePtr bare = withoutCasts(value);
        if (!bare || isNullLiteral(bare)) return;
        auto owner = QZNodeCast<QZIdentifierNode>(bare);
        if (makesNewObject(bare) || (owner && localSolelyOwnsNewObject(body, owner->identName(), name))) givenNew = true;
        else givenOther = true;
    };
    QZWalkTree(
        body, [](QZNodeKind) { return true; },
        [&](const QZASTNode& node) {
            if (node.nodeKind() == QZNodeKind::VariableDecl) {
                const auto& decl = static_cast<const QZVariableDeclNode&>(node);
                if (decl.varName() != name) return false;
                auto pointer = QZTypeAs<QZPointerType>(decl.declaredType());
                if (pointer && pointer->isWeak()) weak = true;
                else givenOther = true;
                give(decl.initialiser());
            } else if (node.nodeKind() == QZNodeKind::AssignExpr) {
                const auto& assign = static_cast<const QZAssignExprNode&>(node);
                auto target = QZNodeCast<QZIdentifierNode>(assign.lhs());
                if (!target || target->identName() != name) return false;
                if (assign.assignOp() == QZAssignOp::Assign) give(assign.rhs());
                else givenOther = true;
            }
            return givenOther;
        });
    return weak && givenNew && !givenOther;
}

}  // namespace

void QZSemanticAnalyzer::checkWeakResult(const QZTypePtr& declared, const QZNodePtr& value) {
    auto pointer = QZTypeAs<QZPointerType>(declared);
    if (!pointer || !pointer->isWeak() || !value) return;
    const QZCallableDecl* callable = currentFunction_ ? static_cast<const QZCallableDecl*>(currentFunction_)
                                                      : static_cast<const QZCallableDecl*>(currentMethod_);
    NewObjectJudge judge(calleeOfCall_, classesByName_);
    const bool owned = judge.returnsNewObject(callable ? callable->body() : nullptr, value);
    if (!owned) return;
    QZPointerType strong(pointer->pointeeType(), pointer->placement(), false);
    diagnostics_.emitError(QZFormat("nothing keeps the new object alive: return '%@' (a weak result holds no "
                                    "reference, so the object is freed as the function returns)",
                                    strong.displayName()),
                           value->location());
}
