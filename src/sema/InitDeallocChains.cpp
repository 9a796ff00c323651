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
#include "frontend/SpelledExpressions.h"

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

bool declaresParameterlessInit(const QZClassDeclNode& cls) {
    for (const auto& method : cls.methods()) {
        if (method->methodName() == "init" && method->parameters().empty()) return true;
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

namespace {

// A chain call as the program wrote it (`init()`, `self.init(v, v)`, `super.init(1)`).
std::string spelledCall(const QZASTNode* call) {
    return QZSpelled(QZNodePtr(const_cast<QZASTNode*>(call))).value_or("init(...)");
}

// The first hand-on among an init's chain calls: the messages name it, not a super.init the
// program never wrote.
const QZASTNode* firstHandOn(const QZChainPaths& paths) {
    for (const QZASTNode* call : paths.callNodes)
        if (call && isDelegationToOwnInit(*call)) return call;
    return nullptr;
}

}  // namespace

// Findings common to both chains: a second call on one path, and a call inside a loop.
void QZSemanticAnalyzer::reportChainCallsRepeated(const QZChainPaths& paths, const std::string& chainCall,
                                                  const std::string& methodLabel) {
    for (const QZChainFinding& finding : paths.findings) {
        const bool handOn = finding.call && isDelegationToOwnInit(*finding.call);
        if (finding.kind == QZChainFinding::Kind::Twice) {
            if (handOn || (finding.earlierCall && isDelegationToOwnInit(*finding.earlierCall))) {
                diagnostics_.emitError(
                    QZFormat("duplicate chain call in '%@': '%@' initialises the object a second time, after '%@' "
                             "at line %lu; make one chain call (a hand-on to another init or super.init(...)) on "
                             "every path",
                             methodLabel, spelledCall(finding.call), spelledCall(finding.earlierCall),
                             lineOf(finding.earlier)),
                    finding.location);
                continue;
            }
            diagnostics_.emitError(QZFormat("duplicate %@ call in '%@': a path through here has made it already, at "
                                            "line %lu; make it once on every path",
                                            chainCall, methodLabel, lineOf(finding.earlier)),
                                   finding.location);
        } else if (finding.kind == QZChainFinding::Kind::InLoop) {
            if (handOn) {
                diagnostics_.emitError(QZFormat("the hand-on '%@' inside a loop in '%@' runs an init once per pass: "
                                                "make it once, outside the loop",
                                                spelledCall(finding.call), methodLabel),
                                       finding.location);
                continue;
            }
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
                // Where the other paths hand on, the path without is told by the hand-on written.
                if (const QZASTNode* handOn = firstHandOn(paths)) {
                    const std::string other =
                        QZFormat("as its other paths do ('%@' at line %lu): make one of them once on every path",
                                 spelledCall(handOn), lineOf(handOn->location()));
                    for (const QZChainFinding& finding : paths.findings) {
                        if (finding.kind == QZChainFinding::Kind::NoneAtReturn) {
                            diagnostics_.emitError(
                                QZFormat("init on '%@' returns here without handing on to another init or calling "
                                         "super.init(...), %@",
                                         cls->className(), other),
                                finding.location);
                        } else if (finding.kind == QZChainFinding::Kind::NoneAtEnd) {
                            diagnostics_.emitError(
                                QZFormat("init on '%@' neither hands on to another init nor calls super.init(...) on "
                                         "the path %@, %@",
                                         cls->className(), finding.way, other),
                                finding.location);
                        }
                    }
                    continue;
                }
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
            const QZClassDeclNode* deciding = nullptr;
            for (auto ancestor = cls->parentClass(); ancestor && !deciding; ancestor = ancestor->parentClass()) {
                if (declaresMethodNamed(*ancestor, "init")) deciding = ancestor.get();
            }
            if (!deciding) continue;
            if (declaresParameterlessInit(*deciding)) {
                method->setAutoSuperInit(true);
                continue;
            }
            // A parameterless init further up is not the one meant: the deciding class's inits
            // initialise its part of the object.
            std::string further;
            for (auto ancestor = deciding->parentClass(); ancestor; ancestor = ancestor->parentClass()) {
                if (!declaresParameterlessInit(*ancestor)) continue;
                further = QZFormat(" ('%@.init()' further up is not run past '%@')", ancestor->className(),
                                   deciding->className());
                break;
            }
            diagnostics_.emitError(
                QZFormat("init on '%@' must call super.init(...) — parent chain has no no-arg init: '%@', the "
                         "nearest class above '%@' that declares inits, has no init()%@",
                         cls->className(), deciding->className(), cls->className(), further),
                method->location());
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
