// Chain completion for a subclass's `init` and `dealloc`: count the explicit super calls,
// report duplicates and an `init` whose chain cannot be closed, and mark the methods whose
// chain call is supplied automatically.
//
// The count looks only through the statement and expression forms listed in
// countsThrough; a call inside any other construct (a for-in body, a switch arm, a ternary,
// a cast ...) is not counted.
#include "common/Format.h"
#include "sema/NodeChildren.h"
#include "sema/SemanticAnalyzer.h"

namespace {

// The nodes through which the count descends; every other node ends the descent.
bool countsThrough(QZNodeKind kind) {
    switch (kind) {
        case QZNodeKind::MethodCallExpr:
        case QZNodeKind::Block:
        case QZNodeKind::ExpressionStatement:
        case QZNodeKind::If:
        case QZNodeKind::While:
        case QZNodeKind::ForCStyle:
        case QZNodeKind::Return:
        case QZNodeKind::AssignExpr:
        case QZNodeKind::BinaryExpr:
        case QZNodeKind::CallExpr:
        case QZNodeKind::VariableDecl:
            return true;
        default:
            return false;
    }
}

bool isSuperCallTo(const QZASTNode& node, const std::string& methodName) {
    if (node.nodeKind() != QZNodeKind::MethodCallExpr) return false;
    const auto& call = static_cast<const QZMethodCallExprNode&>(node);
    if (call.methodName() != methodName) return false;
    auto receiver = QZNodeCast<QZIdentifierNode>(call.receiver());
    return receiver && receiver->identName() == "super";
}

bool declaresMethodNamed(const QZClassDeclNode& cls, const std::string& name) {
    for (const auto& method : cls.methods()) {
        if (method->methodName() == name) return true;
    }
    return false;
}

uint64_t superCallCount(const std::string& methodName, const QZMethodDeclNode& method) {
    uint64_t count = 0;
    QZSemanticAnalyzer::countSuperCallsTo(methodName, method.body(), &count);
    return count;
}

}  // namespace

void QZSemanticAnalyzer::countSuperCallsTo(const std::string& methodName, const QZNodePtr& node,
                                           uint64_t* counter) {
    if (!node || !counter) return;
    QZWalkTree(node, countsThrough, [&](const QZASTNode& current) {
        if (isSuperCallTo(current, methodName)) ++*counter;
        return false;
    });
}

void QZSemanticAnalyzer::wireSubclassInitChains() {
    for (const auto& cls : classesByName_.inOrder()) {
        if (!cls->parentClass()) continue;
        for (const auto& method : cls->methods()) {
            if (method->methodName() != "init" || !method->body()) continue;
            const uint64_t calls = superCallCount("init", *method);
            if (calls >= 2) {
                diagnostics_.emitError(QZFormat("duplicate super.init call in '%@.init'", cls->className()),
                                       method->location());
            }
            if (calls != 0) continue;
            // The nearest ancestor that declares any init decides: it must have a parameterless
            // one for the chain call to be supplied.
            bool someAncestorDeclaresInit = false;
            bool target = false;
            for (auto ancestor = cls->parentClass(); ancestor; ancestor = ancestor->parentClass()) {
                if (!declaresMethodNamed(*ancestor, "init")) continue;
                someAncestorDeclaresInit = true;
                for (const auto& candidate : ancestor->methods()) {
                    if (candidate->methodName() == "init" && candidate->parameters().empty()) target = true;
                }
                break;
            }
            if (target) {
                method->setAutoSuperInit(true);
            } else if (someAncestorDeclaresInit) {
                diagnostics_.emitError(
                    QZFormat("init on '%@' must call super.init(...) — parent chain has no no-arg init",
                             cls->className()),
                    method->location());
            }
        }
    }
}

void QZSemanticAnalyzer::wireSubclassDeallocChains() {
    for (const auto& cls : classesByName_.inOrder()) {
        if (!cls->parentClass()) continue;
        for (const auto& method : cls->methods()) {
            if (method->methodName() != "dealloc" || !method->body()) continue;
            const uint64_t calls = superCallCount("dealloc", *method);
            if (calls >= 2) {
                diagnostics_.emitError(QZFormat("duplicate super.dealloc call in '%@.dealloc'", cls->className()),
                                       method->location());
            }
            if (calls != 0) continue;
            for (auto ancestor = cls->parentClass(); ancestor; ancestor = ancestor->parentClass()) {
                if (declaresMethodNamed(*ancestor, "dealloc")) {
                    method->setAutoSuperDealloc(true);
                    break;
                }
            }
        }
    }
}
