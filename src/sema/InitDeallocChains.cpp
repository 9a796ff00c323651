// Chain completion for a subclass's `init` and `dealloc`: follow the chain calls along every
// path, report a path that makes two (or one inside a loop) and an `init` path that makes none
// where others make one or where the chain cannot be closed, and mark the methods whose chain
// call is supplied automatically. An init that delegates to another init of its class counts
// the delegation as its chain call.
//
// countSuperCallsTo counts only through the statement and expression forms listed in
// countsThrough; a call inside any other construct (a for-in body, a switch arm, a ternary,
// a cast ...) is not counted.
#include "common/Format.h"
#include "sema/ChainCallPaths.h"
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

}  // namespace

void QZSemanticAnalyzer::countSuperCallsTo(const std::string& methodName, const QZNodePtr& node,
                                           uint64_t* counter) {
    if (!node || !counter) return;
    QZWalkTree(node, countsThrough, [&](const QZASTNode& current) {
        if (isSuperCallTo(current, methodName)) ++*counter;
        return false;
    });
}

namespace {

// An init's delegation to another init of its own class (`init(a, b)`, `self.init(a, b)`): the
// init it reaches runs the parent's init, so the delegating one must not run it again.
bool isDelegationToOwnInit(const QZASTNode& node) {
    if (node.nodeKind() == QZNodeKind::CallExpr) return static_cast<const QZCallExprNode&>(node).calleeName() == "init";
    if (node.nodeKind() != QZNodeKind::MethodCallExpr) return false;
    const auto& call = static_cast<const QZMethodCallExprNode&>(node);
    auto receiver = QZNodeCast<QZIdentifierNode>(call.receiver());
    return call.methodName() == "init" && receiver && receiver->identName() == "self";
}

uint64_t lineOf(const QZSourceLocation& location) { return location.line(); }

// The init a delegation reaches, by the name the analysis resolved it to (an init that is not
// overloaded keeps its plain name); one of another class by that class's name.
std::optional<std::string> delegationTarget(const QZASTNode& node, const std::string& className) {
    const bool plainCall = node.nodeKind() == QZNodeKind::CallExpr;
    const auto& mangled = plainCall ? static_cast<const QZCallExprNode&>(node).resolvedMangledName()
                                    : static_cast<const QZMethodCallExprNode&>(node).resolvedMangledName();
    std::optional<std::string> owner = plainCall ? static_cast<const QZCallExprNode&>(node).resolvedClassName()
                                                 : static_cast<const QZMethodCallExprNode&>(node).resolvedClassName();
    if (plainCall && static_cast<const QZCallExprNode&>(node).bindsToOwnMethod())
        owner = static_cast<const QZCallExprNode&>(node).ownMethodClass();
    if (owner && *owner != className) return *owner + ".init";
    return mangled ? *mangled : std::string("init");
}

}  // namespace

// An init that hands on to another init of its class on every path never ends when every init
// it can reach does the same (`init() { init(1); }` with `init(u16 x) { init(); }`): each calls
// the next for ever, and the run overflows the stack. One that calls super.init, or neither, on
// some path ends; so does one a delegation leaves the class for (an inherited init).
void QZSemanticAnalyzer::refuseEndlessInitDelegation() {
    for (const auto& cls : classesByName_.inOrder()) {
        std::map<std::string, std::vector<std::string>> handsOnTo;  // of the inits that always hand on
        std::set<std::string> ends;
        for (const auto& method : cls->methods()) {
            if (method->methodName() != "init" || !method->body()) continue;
            std::vector<std::string> targets;
            bool unknownTarget = false;
            const QZChainPaths paths = QZFollowChainCalls(method->body(), [&](const QZASTNode& node) {
                if (!isDelegationToOwnInit(node)) return false;
                std::optional<std::string> target = delegationTarget(node, cls->className());
                if (target) targets.push_back(*target);
                else unknownTarget = true;
                return true;
            });
            bool everyPath = paths.calls != 0 && !unknownTarget;
            for (const QZChainFinding& finding : paths.findings)
                if (finding.kind == QZChainFinding::Kind::NoneAtReturn || finding.kind == QZChainFinding::Kind::NoneAtEnd)
                    everyPath = false;
            if (everyPath) handsOnTo[method->symbolName()] = std::move(targets);
            else ends.insert(method->symbolName());
        }
        if (handsOnTo.empty()) continue;
        auto reachesAnEnd = [&](const std::vector<std::string>& targets) {
            for (const std::string& target : targets)
                if (ends.count(target) || !handsOnTo.count(target)) return true;
            return false;
        };
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& [name, targets] : handsOnTo)
                if (!ends.count(name) && reachesAnEnd(targets)) grew = ends.insert(name).second || grew;
        }
        for (const auto& method : cls->methods()) {
            if (method->methodName() != "init" || !method->body() || ends.count(method->symbolName())) continue;
            diagnostics_.emitError(
                QZFormat("init on '%@' hands on to another init of its class on every path, and so does every init "
                         "it reaches: making the object never ends; let one of them initialise the object itself",
                         cls->className()),
                method->location());
        }
    }
}

// Findings common to both chains: a second call on one path, and a call inside a loop.
void QZSemanticAnalyzer::reportChainCallsRepeated(const QZChainPaths& paths, const std::string& chainCall,
                                                  const std::string& methodLabel) {
    for (const QZChainFinding& finding : paths.findings) {
        if (finding.kind == QZChainFinding::Kind::Twice) {
            diagnostics_.emitError(QZFormat("duplicate %@ call in '%@': a path through here has made it already, at "
                                            "line %lu; make it once on every path",
                                            chainCall, methodLabel, lineOf(finding.earlier)),
                                   finding.location);
        } else if (finding.kind == QZChainFinding::Kind::InLoop) {
            diagnostics_.emitError(QZFormat("%@ inside a loop in '%@' runs once per pass: make it once, outside "
                                            "the loop",
                                            chainCall, methodLabel),
                                   finding.location);
        }
    }
}

void QZSemanticAnalyzer::wireSubclassInitChains() {
    for (const auto& cls : classesByName_.inOrder()) {
        if (!cls->parentClass()) continue;
        for (const auto& method : cls->methods()) {
            if (method->methodName() != "init" || !method->body()) continue;
            // The chain is run by `super.init(...)` or by the init a delegation reaches.
            const QZChainPaths paths = QZFollowChainCalls(method->body(), [](const QZASTNode& node) {
                return isSuperCallTo(node, "init") || isDelegationToOwnInit(node);
            });
            if (paths.calls != 0) {
                reportChainCallsRepeated(paths, "super.init", cls->className() + ".init");
                // A path without the call would leave the parent uninitialised; the parent's
                // parameterless init is supplied only to an init that calls none on any path,
                // as a constructor that names no other gets the parent's implicitly.
                for (const QZChainFinding& finding : paths.findings) {
                    if (finding.kind == QZChainFinding::Kind::NoneAtReturn) {
                        diagnostics_.emitError(
                            QZFormat("init on '%@' returns here without calling super.init(...), which its other "
                                     "paths call: call it once on every path",
                                     cls->className()),
                            finding.location);
                    } else if (finding.kind == QZChainFinding::Kind::NoneAtEnd) {
                        diagnostics_.emitError(
                            QZFormat("init on '%@' does not call super.init(...) on the path %@, which its other "
                                     "paths call: call it once on every path",
                                     cls->className(), finding.way),
                            finding.location);
                    }
                }
                continue;
            }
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
            // A path without `super.dealloc()` has it supplied where it ends (the lowering).
            const QZChainPaths paths = QZFollowChainCalls(
                method->body(), [](const QZASTNode& node) { return isSuperCallTo(node, "dealloc"); });
            reportChainCallsRepeated(paths, "super.dealloc", cls->className() + ".dealloc");
            if (paths.calls != 0) continue;
            for (auto ancestor = cls->parentClass(); ancestor; ancestor = ancestor->parentClass()) {
                if (declaresMethodNamed(*ancestor, "dealloc")) {
                    method->setAutoSuperDealloc(true);
                    break;
                }
            }
        }
    }
}
