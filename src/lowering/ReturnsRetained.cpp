// Which functions and methods hand back an owned (+1) class pointer.
//
// Decided once per program, before any body is lowered, and per name: a free function and every
// method of that name (in any class) share one convention, so an override family never mixes
// them and a call whose receiver is only known by its protocol still knows what it gets. A name
// returns retained as soon as one of its bodies returns a value that only its own locals keep
// alive: an owned value (a new object, the result of a callee that returns retained, a
// conditional with an owned arm) or one lent by its locals (a local, a field or element of one,
// what a lending call gives back when a local is among its arguments or its receiver). Every
// return under that name then hands over a reference of its own, a lent value being retained
// where it is returned, before the locals are released. Names only ever enter the set, so repeating passes until
// nothing changes gives the least such set; a function that depends on itself stays out.
//
// A body with a return that carries no single value keeps its name out: its callers could not
// count on a reference from it.
//
// A call through a function pointer does not know the function it reaches, so such calls always
// take a class pointer over as owned, and every function whose address is taken returns retained.
#include <algorithm>
#include <map>

#include "frontend/PointerType.h"
#include "lowering/IRLowering.h"
#include "sema/BuiltinClone.h"
#include "sema/NodeChildren.h"

namespace {

struct Candidate {
    std::string bodyName;  // the IR name: "Class$method" for a method
    std::vector<QZNodePtr> rets;
    std::set<std::string> locals;
    const QZClassDeclNode* owner = nullptr;  // the class of a method; null for a free function
};

// Whether the class or one of its ancestors declares an instance variable of that name.
bool classHasIvarNamed(const QZClassDeclNode* cls, const std::string& name) {
    std::set<const QZClassDeclNode*> seen;
    for (QZNodeRef<QZClassDeclNode> at(const_cast<QZClassDeclNode*>(cls)); at && seen.insert(at.get()).second;
         at = at->parentClass()) {
        for (const auto& ivar : at->ivars()) {
            if (ivar->varName() == name) return true;
        }
    }
    return false;
}

// Whether a method's return value is its own object or an object one of its fields holds. The
// method may have let go of the holder its caller reached it through (a node unlinking itself
// and handing itself back): only a reference of the caller's own then keeps the object alive,
// so such a method returns retained.
bool returnsSelfOrItsField(const QZNodePtr& expr, const Candidate& candidate) {
    if (!expr || !candidate.owner) return false;
    switch (expr->nodeKind()) {
    case QZNodeKind::Identifier: {
        const std::string& name = static_cast<const QZIdentifierNode&>(*expr).identName();
        return name == "self" || (!candidate.locals.count(name) && classHasIvarNamed(candidate.owner, name));
    }
    case QZNodeKind::MemberAccess: {
        const auto& access = static_cast<const QZMemberAccessNode&>(*expr);
        return !access.resolvedGetterMethod() && returnsSelfOrItsField(access.base(), candidate);
    }
    case QZNodeKind::SubscriptExpr:
        return returnsSelfOrItsField(static_cast<const QZSubscriptExprNode&>(*expr).base(), candidate);
    case QZNodeKind::TernaryExpr: {
        const auto& ternary = static_cast<const QZTernaryExprNode&>(*expr);
        return returnsSelfOrItsField(ternary.thenExpr(), candidate) ||
               returnsSelfOrItsField(ternary.elseExpr(), candidate);
    }
    case QZNodeKind::CastExpr: return returnsSelfOrItsField(static_cast<const QZCastExprNode&>(*expr).operand(), candidate);
    default: return false;
    }
}

// The bodies under one name, and whether the name is settled: kept out, or found to return
// retained.
struct Sharing {
    std::vector<Candidate> bodies;
    bool settled = false;
};

void addCandidate(const std::string& key, const std::string& bodyName, const QZCallableDecl& callable,
                  const QZClassDeclNode* owner, std::map<std::string, Sharing>& into) {
    const std::vector<QZTypePtr>& returnTypes = callable.returnTypes();
    const QZNodeRef<QZBlockNode>& body = callable.body();
    // A body with another result type shares the name without sharing the question: its callers
    // take no class pointer from it.
    if (!body || returnTypes.size() != 1 || !QZIRLowering::astTypeIsClassPointer(returnTypes[0])) return;
    Candidate candidate{bodyName, {}, {}, owner};
    bool sawBad = false;
    QZIRLowering::collectReturnExprsIn(body, candidate.rets, sawBad);
    Sharing& sharing = into[key];
    if (sawBad || candidate.rets.empty()) sharing.settled = true;
    QZIRLowering::collectLocalNamesIn(body, candidate.locals);
    // A parameter given new values holds a reference of its own, as a local does.
    candidate.locals.merge(QZIRLowering::strongParametersStoredIn(body, callable.parameters()));
    sharing.bodies.push_back(std::move(candidate));
}

// Marks the free functions among the candidates whose address the body takes.
void noteAddressTakenIn(const QZNodePtr& body, std::map<std::string, Sharing>& byKey, std::set<std::string>& into) {
    if (!body) return;
    QZWalkTree(body, [](QZNodeKind) { return true; }, [&](const QZASTNode& node) {
        if (node.nodeKind() != QZNodeKind::UnaryExpr) return false;
        const auto& unary = static_cast<const QZUnaryExprNode&>(node);
        auto name = QZNodeCast<QZIdentifierNode>(unary.operand());
        if (unary.op() == QZUnaryOp::AddressOf && name && byKey.count(name->identName())) into.insert(name->identName());
        return false;
    });
}

}  // namespace

void QZIRLowering::computeReturnsRetainedForProgram(const QZProgramNode& program) {
    returnsRetainedNames.clear();
    returnsRetainedBodies.clear();
    std::map<std::string, Sharing> byKey;
    const auto& declarations = program.declarations();
    for (size_t i = 0; i < declarations.size(); ++i) {
        const auto& decl = declarations[i];
        // The next declaration loads while this one is looked at.
        if (i + 1 < declarations.size()) __builtin_prefetch(declarations[i + 1].get());
        if (decl->nodeKind() == QZNodeKind::FunctionDecl) {
            const auto& fn = static_cast<const QZFunctionDeclNode&>(*decl);
            addCandidate(fn.symbolName(), fn.symbolName(), fn, nullptr, byKey);
        } else if (decl->nodeKind() == QZNodeKind::ClassDecl) {
            const auto& cls = static_cast<const QZClassDeclNode&>(*decl);
            for (const auto& method : cls.methods()) {
                addCandidate(method->symbolName(), cls.className() + "$" + method->symbolName(), *method, &cls, byKey);
            }
        }
    }
    std::set<std::string> addressTaken;
    for (const auto& decl : declarations) {
        if (decl->nodeKind() == QZNodeKind::FunctionDecl) {
            noteAddressTakenIn(static_cast<const QZFunctionDeclNode&>(*decl).body(), byKey, addressTaken);
        } else if (decl->nodeKind() == QZNodeKind::ClassDecl) {
            for (const auto& method : static_cast<const QZClassDeclNode&>(*decl).methods()) {
                noteAddressTakenIn(method->body(), byKey, addressTaken);
            }
        }
    }
    auto returnsOwnedSomewhere = [&](const Candidate& candidate) {
        return std::any_of(candidate.rets.begin(), candidate.rets.end(),
                           [&](const QZNodePtr& expr) {
                               return returnedValueHeldByLocals(expr, candidate.locals) ||
                                      returnsSelfOrItsField(expr, candidate);
                           });
    };
    for (bool added = true; added;) {
        added = false;
        for (auto& [key, sharing] : byKey) {
            if (sharing.settled || (!addressTaken.count(key) && !std::any_of(sharing.bodies.begin(), sharing.bodies.end(),
                                                                                 returnsOwnedSomewhere))) {
                continue;
            }
            // The names come in order, so within a pass each goes after the last one added.
            returnsRetainedNames.emplace_hint(returnsRetainedNames.end(), key);
            for (const auto& body : sharing.bodies) returnsRetainedBodies.insert(body.bodyName);
            sharing.settled = true;
            added = true;
        }
    }
}

namespace {

// An argument that can lend the callee's result: an object, a pointer, a struct or an array.
bool mayLendResult(const QZNodePtr& argument) {
    const QZTypePtr type = argument ? argument->resolvedType() : nullptr;
    if (!type) return false;
    const QZTypeKind kind = type->kind();
    return kind == QZTypeKind::Pointer || kind == QZTypeKind::Struct || kind == QZTypeKind::Array;
}

}  // namespace

bool QZIRLowering::returnedValueHeldByLocals(const QZNodePtr& expr, const std::set<std::string>& localNames) const {
    if (!expr) return false;
    // A call that lends its result lends what its arguments or its receiver hold.
    auto lentFromLocals = [&](const QZNodeList& arguments, const QZNodePtr& receiver) {
        if (receiver && returnedValueHeldByLocals(receiver, localNames)) return true;
        return std::any_of(arguments.begin(), arguments.end(), [&](const QZNodePtr& argument) {
            return mayLendResult(argument) && returnedValueHeldByLocals(argument, localNames);
        });
    };
    // A struct a call hands back holding objects is the statement's own copy: what is read out
    // of it lives only as long as that temporary.
    const QZNodeKind kind = expr->nodeKind();
    const bool structResult = kind == QZNodeKind::CallExpr || kind == QZNodeKind::MethodCallExpr ||
                              (kind == QZNodeKind::MemberAccess &&
                               static_cast<const QZMemberAccessNode&>(*expr).resolvedGetterMethod());
    if (structResult && isCountedAggregate(expr->resolvedType())) return true;
    switch (kind) {
    case QZNodeKind::CallExpr: {
        const auto& call = static_cast<const QZCallExprNode&>(*expr);
        return callReturnsRetained(call) || lentFromLocals(call.arguments(), nullptr);
    }
    case QZNodeKind::MethodCallExpr: {
        // Named as the call lowering names it, so that a value the call hands over as owned is
        // owned here too.
        const auto& call = static_cast<const QZMethodCallExprNode&>(*expr);
        return methodCallReturnsRetained(call) || lentFromLocals(call.arguments(), call.receiver());
    }
    case QZNodeKind::TernaryExpr: {
        const auto& ternary = static_cast<const QZTernaryExprNode&>(*expr);
        return returnedValueHeldByLocals(ternary.thenExpr(), localNames) ||
               returnedValueHeldByLocals(ternary.elseExpr(), localNames);
    }
    case QZNodeKind::CastExpr:
        return returnedValueHeldByLocals(static_cast<const QZCastExprNode&>(*expr).operand(), localNames);
    // The place a pointer reaches may be one of the function's own locals.
    case QZNodeKind::UnaryExpr: return static_cast<const QZUnaryExprNode&>(*expr).op() == QZUnaryOp::Deref;
    // An assignment's value is what its target holds afterwards.
    case QZNodeKind::AssignExpr:
        return returnedValueHeldByLocals(static_cast<const QZAssignExprNode&>(*expr).lhs(), localNames);
    case QZNodeKind::Identifier:
        return localNames.count(localKeyOf(static_cast<const QZIdentifierNode&>(*expr))) > 0;
    case QZNodeKind::MemberAccess: {
        const auto& access = static_cast<const QZMemberAccessNode&>(*expr);
        if (access.resolvedGetterMethod() && getterReturnsRetained(access)) return true;
        return returnedValueHeldByLocals(access.base(), localNames);
    }
    case QZNodeKind::SubscriptExpr:
        return returnedValueHeldByLocals(static_cast<const QZSubscriptExprNode&>(*expr).base(), localNames);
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

void QZIRLowering::collectLocalNamesIn(const QZNodePtr& stmt, std::set<std::string>& into) {
    if (!stmt) return;
    switch (stmt->nodeKind()) {
    case QZNodeKind::VariableDecl: into.insert(static_cast<const QZVariableDeclNode&>(*stmt).localKey()); break;
    case QZNodeKind::Block:
        for (const auto& s : static_cast<const QZBlockNode&>(*stmt).statements()) collectLocalNamesIn(s, into);
        break;
    case QZNodeKind::If: {
        const auto& node = static_cast<const QZIfNode&>(*stmt);
        collectLocalNamesIn(node.thenBlock(), into);
        collectLocalNamesIn(node.elseBlock(), into);
        break;
    }
    case QZNodeKind::While: collectLocalNamesIn(static_cast<const QZWhileNode&>(*stmt).body(), into); break;
    case QZNodeKind::ForCStyle: {
        const auto& node = static_cast<const QZForCStyleNode&>(*stmt);
        collectLocalNamesIn(node.loopInit(), into);
        collectLocalNamesIn(node.body(), into);
        break;
    }
    case QZNodeKind::ForIn: {
        // The loop variable holds its element for the pass, as a local does.
        const auto& node = static_cast<const QZForInNode&>(*stmt);
        if (node.loopVar()) into.insert(node.loopVar()->localKey());
        collectLocalNamesIn(node.body(), into);
        break;
    }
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
    // A clone is a new object, handed over as `new` hands one over.
    if (QZIsBuiltinClone(&call)) return true;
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

bool QZIRLowering::callReturnsRetained(const QZCallExprNode& call) const {
    if (call.isIndirectCall()) return astTypeIsClassPointer(call.resolvedType());
    return returnsRetainedNames.count(call.resolvedMangledName() ? *call.resolvedMangledName() : call.calleeName()) > 0;
}
