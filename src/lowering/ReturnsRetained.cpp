// Which functions and methods hand back an owned (+1) class pointer.
//
// Decided once per program, before any body is lowered: a candidate (one strong class-pointer
// result, every return carrying one value) returns retained when every value it returns is
// owned: a new object, one of its strong locals, or the result of another callee that returns
// retained. Names only ever enter the set, so repeating passes until nothing changes gives the
// least such set; a function that depends on itself stays out.
//
// Each method body gets its own verdict, kept under its IR name ("Class$method"): a call whose
// receiver's class is known asks for the body it reaches and every override below that class,
// so another class's method of the same name does not change its answer. A call whose class is
// not known (a protocol receiver) goes by the method's name without its class, which methods of
// several classes (and a free function) can share: the name enters the set only when every body
// under it returns retained, since were one of them to hand back a borrowed object, its callers
// would release a reference they never got.
#include <algorithm>
#include <map>

#include "frontend/PointerType.h"
#include "lowering/IRLowering.h"

namespace {

struct Candidate {
    std::string key;
    std::string bodyName;  // the IR name: "Class$method" for a method
    std::vector<QZNodePtr> rets;
    std::set<std::string> strong;
};

// The bodies under one name, and whether the name is settled: excluded, or found to return
// retained.
struct Sharing {
    std::vector<Candidate> bodies;
    bool settled = false;
};

// The candidates by name, and the names under which some body is no candidate. Almost every
// body is no candidate, so those names are only noted here (they live in the tree) and matched
// against the few candidate names once all are known.
struct Candidates {
    std::map<std::string, Sharing> byKey;
    // The keys of byKey again, viewing the tree's names, for the one test per body that is no
    // candidate.
    QZFlatLookup<std::string_view, bool> keys;
    std::vector<const std::string*> noCandidate;
    std::set<std::string> excluded;
};

void addCandidate(const std::string& key, const std::string& bodyName, const std::vector<QZTypePtr>& returnTypes,
                  const QZNodeRef<QZBlockNode>& body, Candidates& into) {
    if (!body) return;
    if (returnTypes.size() != 1 || !QZIRLowering::astTypeIsClassPointer(returnTypes[0])) {
        into.noCandidate.push_back(&key);
        return;
    }
    Candidate candidate{key, bodyName, {}, {}};
    bool sawBad = false;
    QZIRLowering::collectReturnExprsIn(body, candidate.rets, sawBad);
    if (sawBad || candidate.rets.empty()) {
        into.excluded.insert(key);
        return;
    }
    QZIRLowering::collectStrongLocalNamesIn(body, candidate.strong);
    into.byKey[key].bodies.push_back(std::move(candidate));
    into.keys.tryEmplace(key, true);
}

}  // namespace

void QZIRLowering::computeReturnsRetainedForProgram(const QZProgramNode& program) {
    returnsRetainedNames.clear();
    returnsRetainedBodies.clear();
    Candidates candidates;
    const auto& declarations = program.declarations();
    for (size_t i = 0; i < declarations.size(); ++i) {
        const auto& decl = declarations[i];
        // The next declaration loads while this one is looked at.
        if (i + 1 < declarations.size()) __builtin_prefetch(declarations[i + 1].get());
        if (decl->nodeKind() == QZNodeKind::FunctionDecl) {
            const auto& fn = static_cast<const QZFunctionDeclNode&>(*decl);
            addCandidate(fn.symbolName(), fn.symbolName(), fn.returnTypes(), fn.body(), candidates);
        } else if (decl->nodeKind() == QZNodeKind::ClassDecl) {
            const auto& cls = static_cast<const QZClassDeclNode&>(*decl);
            for (const auto& method : cls.methods()) {
                addCandidate(method->symbolName(), cls.className() + "$" + method->symbolName(),
                             method->returnTypes(), method->body(), candidates);
            }
        }
    }
    for (const std::string* key : candidates.noCandidate) {
        if (candidates.keys.find(*key)) candidates.excluded.insert(*key);
    }
    auto owned = [&](const Candidate& candidate) {
        return std::all_of(candidate.rets.begin(), candidate.rets.end(),
                           [&](const QZNodePtr& expr) { return astReturnExprIsOwned(expr, candidate.strong); });
    };
    for (const auto& key : candidates.excluded) {
        if (auto sharing = candidates.byKey.find(key); sharing != candidates.byKey.end()) sharing->second.settled = true;
    }
    auto bodyRetained = [&](const Candidate& candidate) { return returnsRetainedBodies.count(candidate.bodyName) > 0; };
    for (bool added = true; added;) {
        added = false;
        for (auto& [key, sharing] : candidates.byKey) {
            for (const auto& body : sharing.bodies) {
                if (bodyRetained(body) || !owned(body)) continue;
                returnsRetainedBodies.insert(body.bodyName);
                added = true;
            }
            if (sharing.settled || !std::all_of(sharing.bodies.begin(), sharing.bodies.end(), bodyRetained)) continue;
            // The names come in order, so within a pass each goes after the last one added.
            returnsRetainedNames.emplace_hint(returnsRetainedNames.end(), key);
            sharing.settled = true;
            added = true;
        }
    }
}

bool QZIRLowering::astReturnExprIsOwned(const QZNodePtr& expr, const std::set<std::string>& strongNames) const {
    if (!expr) return false;
    switch (expr->nodeKind()) {
    case QZNodeKind::CallExpr: {
        const auto& call = static_cast<const QZCallExprNode&>(*expr);
        return returnsRetainedNames.count(call.resolvedMangledName() ? *call.resolvedMangledName()
                                                                     : call.calleeName()) > 0;
    }
    case QZNodeKind::MethodCallExpr: {
        // Named as the call lowering names it, so that a value the call hands over as owned is
        // owned here too.
        return methodCallReturnsRetained(static_cast<const QZMethodCallExprNode&>(*expr));
    }
    case QZNodeKind::TernaryExpr: {
        const auto& ternary = static_cast<const QZTernaryExprNode&>(*expr);
        return astReturnExprIsOwned(ternary.thenExpr(), strongNames) &&
               astReturnExprIsOwned(ternary.elseExpr(), strongNames);
    }
    case QZNodeKind::CastExpr:
        return astReturnExprIsOwned(static_cast<const QZCastExprNode&>(*expr).operand(), strongNames);
    case QZNodeKind::Identifier:
        return strongNames.count(static_cast<const QZIdentifierNode&>(*expr).identName()) > 0;
    case QZNodeKind::NewExpr: {
        const auto& node = static_cast<const QZNewExprNode&>(*expr);
        return !node.countExpr() && node.className() && classDeclsByName.count(*node.className()) > 0;
    }
    default: return false;
    }
}

void QZIRLowering::collectReturnExprsIn(const QZNodePtr& stmt, std::vector<QZNodePtr>& into, bool& sawBad) {
    if (!stmt) return;
    switch (stmt->nodeKind()) {
    case QZNodeKind::Block:
        for (const auto& s : static_cast<const QZBlockNode&>(*stmt).statements()) collectReturnExprsIn(s, into, sawBad);
        break;
    case QZNodeKind::If: {
        const auto& node = static_cast<const QZIfNode&>(*stmt);
        collectReturnExprsIn(node.thenBlock(), into, sawBad);
        collectReturnExprsIn(node.elseBlock(), into, sawBad);
        break;
    }
    case QZNodeKind::While: collectReturnExprsIn(static_cast<const QZWhileNode&>(*stmt).body(), into, sawBad); break;
    case QZNodeKind::ForCStyle:
        collectReturnExprsIn(static_cast<const QZForCStyleNode&>(*stmt).body(), into, sawBad);
        break;
    case QZNodeKind::ForIn: collectReturnExprsIn(static_cast<const QZForInNode&>(*stmt).body(), into, sawBad); break;
    case QZNodeKind::Return: {
        const auto& values = static_cast<const QZReturnNode&>(*stmt).values();
        if (values.size() == 1) into.push_back(values[0]);
        else sawBad = true;
        break;
    }
    default: break;
    }
}

void QZIRLowering::collectStrongLocalNamesIn(const QZNodePtr& stmt, std::set<std::string>& into) {
    if (!stmt) return;
    switch (stmt->nodeKind()) {
    case QZNodeKind::VariableDecl: {
        const auto& decl = static_cast<const QZVariableDeclNode&>(*stmt);
        if (astTypeIsClassPointer(decl.declaredType())) into.insert(decl.varName());
        break;
    }
    case QZNodeKind::Block:
        for (const auto& s : static_cast<const QZBlockNode&>(*stmt).statements()) collectStrongLocalNamesIn(s, into);
        break;
    case QZNodeKind::If: {
        const auto& node = static_cast<const QZIfNode&>(*stmt);
        collectStrongLocalNamesIn(node.thenBlock(), into);
        collectStrongLocalNamesIn(node.elseBlock(), into);
        break;
    }
    case QZNodeKind::While: collectStrongLocalNamesIn(static_cast<const QZWhileNode&>(*stmt).body(), into); break;
    case QZNodeKind::ForCStyle: {
        const auto& node = static_cast<const QZForCStyleNode&>(*stmt);
        collectStrongLocalNamesIn(node.loopInit(), into);
        collectStrongLocalNamesIn(node.body(), into);
        break;
    }
    case QZNodeKind::ForIn: collectStrongLocalNamesIn(static_cast<const QZForInNode&>(*stmt).body(), into); break;
    default: break;
    }
}

bool QZIRLowering::methodReturnsRetained(const std::string& className, const std::string& methodPart) const {
    auto start = classesByName.find(className);
    if (start == classesByName.end()) return calleeReturnsRetained(methodPart);
    // The body the call reaches from this class: its own, or the nearest ancestor's.
    bool reached = false;
    for (auto record = start->second; record && !reached; record = record->parent) {
        const std::string bodyName = record->className + "$" + methodPart;
        if (!symbolIdForName(bodyName)) continue;
        if (!returnsRetainedBodies.count(bodyName)) return false;
        reached = true;
    }
    if (!reached) return false;
    // And every override a dispatched call may reach instead, in the classes below this one.
    for (const auto& [name, record] : classesByName) {
        const std::string bodyName = name + "$" + methodPart;
        if (name == className || !symbolIdForName(bodyName)) continue;
        bool below = false;
        for (auto ancestor = record->parent; ancestor && !below; ancestor = ancestor->parent) {
            below = ancestor->className == className;
        }
        if (below && !returnsRetainedBodies.count(bodyName)) return false;
    }
    return true;
}

bool QZIRLowering::methodCallReturnsRetained(const QZMethodCallExprNode& call) const {
    const std::string methodPart = call.resolvedMangledName() ? *call.resolvedMangledName() : call.methodName();
    auto receiver = QZNodeCast<QZIdentifierNode>(call.receiver());
    // A super call reaches exactly the ancestor's body.
    if (receiver && receiver->identName() == "super" && call.resolvedClassName()) {
        return returnsRetainedBodies.count(*call.resolvedClassName() + "$" + methodPart) > 0;
    }
    QZTypePtr type = call.receiver() ? call.receiver()->resolvedType() : nullptr;
    if (auto pointer = std::dynamic_pointer_cast<QZPointerType>(type)) type = pointer->pointeeType();
    if (type && type->kind() == QZTypeKind::Class && classesByName.count(type->displayName())) {
        return methodReturnsRetained(type->displayName(), methodPart);
    }
    return calleeReturnsRetained(methodPart);
}

bool QZIRLowering::getterReturnsRetained(const QZMemberAccessNode& access) const {
    const auto& getter = access.resolvedGetterMethod();
    if (!getter) return false;
    QZTypePtr owner = memberOwnerType(access);
    if (owner && owner->kind() == QZTypeKind::Class && classesByName.count(owner->displayName())) {
        return methodReturnsRetained(owner->displayName(), getter->symbolName());
    }
    return calleeReturnsRetained(getter->symbolName());
}
