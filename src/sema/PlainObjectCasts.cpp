// Plain casts between class and protocol pointers. Such a cast hands the object over as it is:
// nothing checks its class at run time, so an object of another class is read as the target's
// (its fields at the target's offsets, its calls through slots it may not have). A downcast, or a
// cast to a protocol, that the analysis cannot prove holds is therefore warned, naming the
// failable form that checks; one that no class of the program could pass is refused. Upcasts
// stay silent, and so does a cast the analysis proves: of a local whose only value is its
// initialiser, when that initialiser is already of the target class or takes the target
// protocol; or of a variable given no second value, inside an `if ((Dog@?)a != 0)` that checked
// it already, or after a guard clause `if ((Dog@?)a == 0) { return; }` in the same block.
#include "common/Format.h"
#include "sema/ConversionRanks.h"
#include "sema/NodeChildren.h"
#include "sema/SemanticAnalyzer.h"
#include "frontend/SpelledExpressions.h"
#include "sema/TypeCasts.h"

namespace {

// The class or protocol a pointer points at; empty for any other pointer.
struct ObjectPointee {
    std::string name;
    bool isProtocol = false;
};

ObjectPointee objectPointeeOf(const QZTypePtr& type) {
    auto pointer = QZTypeAs<QZPointerType>(type);
    const QZTypePtr pointee = pointer ? pointer->pointeeType() : nullptr;
    if (!pointee || pointee->kind() != QZTypeKind::Class) return {};
    if (auto protocol = QZProtocolConstraintOf(pointee)) return {*protocol, true};
    return {pointee->displayName(), false};
}

// Whether a value is the null pointer written as 0 (under any casts of it).
bool isNullPointerLiteral(QZNodePtr value) {
    while (auto cast = QZNodeCast<QZCastExprNode>(value)) value = cast->operand();
    auto literal = QZNodeCast<QZLiteralIntNode>(value);
    return literal && literal->intValue() == 0;
}

// The local variables of a body that are given a value anywhere but at their declaration, or
// whose address is taken: what such a variable holds is not its initialiser's object. Letting
// go with `x = 0` leaves it holding that object or none, of which no cast reads the wrong class.
std::set<const QZASTNode*> localsStoredAfterDeclaration(const QZNodePtr& body) {
    std::set<const QZASTNode*> stored;
    auto note = [&](const QZNodePtr& target) {
        if (auto name = QZNodeCast<QZIdentifierNode>(target)) stored.insert(name->binding().declaration);
    };
    QZWalkTree(
        body, [](QZNodeKind) { return true; },
        [&](const QZASTNode& node) {
            if (auto assign = QZNodeAs<QZAssignExprNode>(&node);
                assign && !(assign->assignOp() == QZAssignOp::Assign && isNullPointerLiteral(assign->rhs())))
                note(assign->lhs());
            if (auto unary = QZNodeAs<QZUnaryExprNode>(&node); unary && unary->op() == QZUnaryOp::AddressOf)
                note(unary->operand());
            if (auto tuple = QZNodeAs<QZTupleAssignNode>(&node))
                for (const QZNodePtr& target : tuple->targets()) note(target);
            return false;
        });
    return stored;
}

// The variable a failable cast in an if's condition checked, and the class or protocol it
// checked for: `if ((Dog@?)a != 0)`, `if (0 != (Dog@?)a)` or `if ((Dog@?)a)`.
struct CheckedVariable {
    const QZASTNode* declaration = nullptr;
    ObjectPointee checkedFor;
};

// A local given to a failable cast: `(Dog@?)a`.
std::optional<CheckedVariable> checkedByFailableCast(const QZNodePtr& test) {
    auto cast = QZNodeCast<QZCastExprNode>(test);
    auto name = cast && cast->isFailable() ? QZNodeCast<QZIdentifierNode>(cast->operand()) : nullptr;
    if (!name || name->binding().kind != QZNameKind::Local) return std::nullopt;
    return CheckedVariable{name->binding().declaration, objectPointeeOf(cast->castType())};
}

// The side of `x == 0` or `x != 0` (either way round) that is not the 0; null for another test.
QZNodePtr comparedWithZero(const QZNodePtr& condition, QZBinaryOp op) {
    auto compare = QZNodeCast<QZBinaryExprNode>(condition);
    if (!compare || compare->op() != op) return nullptr;
    auto zero = [](const QZNodePtr& side) {
        auto literal = QZNodeCast<QZLiteralIntNode>(side);
        return literal && literal->intValue() == 0;
    };
    return zero(compare->right()) ? compare->left() : zero(compare->left()) ? compare->right() : nullptr;
}

std::optional<CheckedVariable> checkedByCondition(const QZNodePtr& condition) {
    QZNodePtr test = comparedWithZero(condition, QZBinaryOp::Ne);
    return checkedByFailableCast(test ? test : condition);
}

// A guard clause, `if ((Dog@?)a == 0) { ...; return ...; }` without an else: the statements
// after it in its block run only when the variable holds a Dog (or 0).
std::optional<CheckedVariable> checkedByGuardClause(const QZNodePtr& statement) {
    auto branch = QZNodeCast<QZIfNode>(statement);
    if (!branch || branch->elseBlock()) return std::nullopt;
    QZNodePtr last = branch->thenBlock();
    if (auto block = QZNodeCast<QZBlockNode>(last)) last = block->statements().empty() ? nullptr : block->statements().back();
    if (!last || last->nodeKind() != QZNodeKind::Return) return std::nullopt;
    return checkedByFailableCast(comparedWithZero(branch->condition(), QZBinaryOp::Eq));
}


}  // namespace

void QZSemanticAnalyzer::collectCastsCheckedByIf(const QZNodePtr& node, std::vector<CastGuard>& guards,
                                                 std::set<const QZASTNode*>& checked) const {
    if (!node) return;
    if (!QZNodeHoldsStatements(node->nodeKind())) {
        if (guards.empty()) return;
        QZWalkTree(
            node, [](QZNodeKind) { return true; },
            [&](const QZASTNode& part) {
                auto cast = QZNodeAs<QZCastExprNode>(&part);
                auto name = cast && !cast->isFailable() ? QZNodeCast<QZIdentifierNode>(cast->operand()) : nullptr;
                if (!name) return false;
                const ObjectPointee target = objectPointeeOf(cast->castType());
                for (const CastGuard& guard : guards) {
                    if (guard.declaration != name->binding().declaration) continue;
                    const bool holds = target.isProtocol ? guard.protocol == target.name
                                                         : guard.cls && classNamed(target.name) &&
                                                               inheritsFromOrEquals(guard.cls, classNamed(target.name).get());
                    if (holds) checked.insert(cast);
                }
                return false;
            });
        return;
    }
    auto branch = QZNodeCast<QZIfNode>(node);
    std::optional<CheckedVariable> variable = branch ? checkedByCondition(branch->condition()) : std::nullopt;
    auto guardOf = [&](const CheckedVariable& checkedOne) -> CastGuard {
        const ObjectPointee& kind = checkedOne.checkedFor;
        auto cls = kind.isProtocol ? nullptr : classNamed(kind.name);
        return {checkedOne.declaration, cls.get(), kind.isProtocol ? kind.name : std::string()};
    };
    const bool block = node->nodeKind() == QZNodeKind::Block;
    size_t guardClauses = 0;
    QZForEachNodePart(*node, [&](const QZNodePtr& part) {
        const bool guarded = variable && branch && part == branch->thenBlock();
        if (guarded) guards.push_back(guardOf(*variable));
        collectCastsCheckedByIf(part, guards, checked);
        if (guarded) guards.pop_back();
        // a guard clause holds for the rest of its block
        if (std::optional<CheckedVariable> left = block ? checkedByGuardClause(part) : std::nullopt) {
            guards.push_back(guardOf(*left));
            ++guardClauses;
        }
    });
    guards.resize(guards.size() - guardClauses);
}

bool QZSemanticAnalyzer::classCanBeToldApart(const QZClassDeclNode* cls) const {
    QZNodeRef<QZClassDeclNode> next;
    for (const QZClassDeclNode* c = cls; c; next = c->parentClass(), c = next.get()) {
        if (c->vtableMethodSlots() && !c->vtableMethodSlots()->empty()) return true;
        for (const std::string& protocol : c->protocolNames())
            if (protocolsByName_.count(protocol)) return true;
    }
    return false;
}

bool QZSemanticAnalyzer::someClassIsBoth(const std::string& className, const std::string& protocolName) const {
    auto ancestor = classNamed(className);
    for (const auto& cls : classesByName_.inOrder()) {
        if (ancestor && !inheritsFromOrEquals(cls.get(), ancestor.get())) continue;
        if (conformsToProtocol(cls.get(), protocolName)) return true;
    }
    return false;
}

bool QZSemanticAnalyzer::someClassTakesBoth(const std::string& first, const std::string& second) const {
    for (const auto& cls : classesByName_.inOrder())
        if (conformsToProtocol(cls.get(), first) && conformsToProtocol(cls.get(), second)) return true;
    return false;
}

bool QZSemanticAnalyzer::judgePlainProtocolCast(QZCastExprNode& node) {
    const ObjectPointee source = objectPointeeOf(node.operand() ? node.operand()->resolvedType() : nullptr);
    const ObjectPointee target = objectPointeeOf(node.castType());
    if (source.name.empty() || target.name.empty() || (!source.isProtocol && !target.isProtocol)) return false;
    if (source.name == target.name && source.isProtocol == target.isProtocol) return true;
    std::string never;
    if (!source.isProtocol) {
        auto cls = classNamed(source.name);
        if (!cls || conformsToProtocol(cls.get(), target.name)) return true;  // the class takes it: an upcast
        if (!someClassIsBoth(source.name, target.name))
            never = QZFormat("'%@' takes no protocol '%@', nor does any class derived from it", source.name, target.name);
    } else if (!target.isProtocol) {
        // Whatever stands behind a protocol pointer is an object of the root class.
        if (target.name == QZRootClassName || !classNamed(target.name)) return true;
        if (!someClassIsBoth(target.name, source.name))
            never = QZFormat("no class that takes '%@' is a '%@'", source.name, target.name);
    } else if (!someClassTakesBoth(source.name, target.name)) {
        never = QZFormat("'%@' and '%@' are unrelated protocols: no class takes both", source.name, target.name);
    }
    if (!never.empty()) {
        diagnostics_.emitError(never + " — the cast can never succeed", node.location());
        return true;
    }
    holdCastForProof(node);
    return true;
}

void QZSemanticAnalyzer::holdCastForProof(QZCastExprNode& node) {
    // A cast the analysis made itself (the receiver of an unboxing accessor) stands where its
    // operand does; one the program wrote stands at its parenthesis.
    if (node.operand() && node.operand()->location().line() == node.location().line() &&
        node.operand()->location().column() == node.location().column())
        return;
    // Outside a body no local can prove it.
    if (!currentFunction_ && !currentMethod_) {
        warnUncheckedCast(node);
        return;
    }
    // A node the analysis visits twice is judged once.
    for (const auto& held : castsAwaitingProof_)
        if (held.get() == &node) return;
    castsAwaitingProof_.emplace_back(&node);
}

void QZSemanticAnalyzer::warnUncheckedCast(const QZCastExprNode& node) {
    const ObjectPointee target = objectPointeeOf(node.castType());
    const std::string operand = QZSpelled(node.operand()).value_or("x");
    const std::string failable = QZFormat("(%@@?)%@", target.name, operand);
    std::string text;
    if (target.isProtocol) {
        text = QZFormat("'(%@@)%@' is not checked: an object whose class does not take '%@' is called through slots "
                        "it lacks; write '%@', which gives 0 for such an object",
                        target.name, operand, target.name, failable);
    } else {
        auto cls = classNamed(target.name);
        const bool checkable = cls && classCanBeToldApart(cls.get());
        text = QZFormat("'(%@@)%@' is not checked: an object of another class is read as a '%@'; write '%@', which "
                        "gives 0 for another class%@",
                        target.name, operand, target.name, failable,
                        checkable ? "" : QZFormat(" (it needs a method of '%@' or its parent that a subclass overrides)",
                                                  target.name));
    }
    diagnostics_.emitWarning(text, node.location());
}

void QZSemanticAnalyzer::judgeCastsAwaitingProof(const QZNodePtr& body) {
    if (castsAwaitingProof_.empty()) return;
    const std::set<const QZASTNode*> stored = localsStoredAfterDeclaration(body);
    std::vector<CastGuard> guards;
    std::set<const QZASTNode*> checked;
    collectCastsCheckedByIf(body, guards, checked);
    for (const auto& cast : castsAwaitingProof_) {
        auto name = QZNodeCast<QZIdentifierNode>(cast->operand());
        const bool checkedFirst = checked.count(cast.get()) && name && !stored.count(name->binding().declaration);
        if (!checkedFirst && !castProvenByInitialiser(*cast, stored)) warnUncheckedCast(*cast);
    }
    castsAwaitingProof_.clear();
}

bool QZSemanticAnalyzer::castProvenByInitialiser(const QZCastExprNode& cast,
                                                 const std::set<const QZASTNode*>& stored) const {
    auto name = QZNodeCast<QZIdentifierNode>(cast.operand());
    if (!name || name->binding().kind != QZNameKind::Local || stored.count(name->binding().declaration)) return false;
    auto local = QZNodeAs<QZVariableDeclNode>(name->binding().declaration);
    if (!local || !local->initialiser()) return false;
    auto classOf = [&](const QZNodePtr& value) -> QZNodeRef<QZClassDeclNode> {
        const ObjectPointee held = objectPointeeOf(value ? value->resolvedType() : nullptr);
        return held.isProtocol || held.name.empty() ? nullptr : classNamed(held.name);
    };
    QZNodeRef<QZClassDeclNode> heldClass = classOf(local->initialiser());
    // An upcast in the initialiser (`Node@ c = (Node@)leaf;`) hides the class it was given.
    for (auto upcast = QZNodeCast<QZCastExprNode>(local->initialiser()); upcast && heldClass;
         upcast = QZNodeCast<QZCastExprNode>(upcast->operand())) {
        auto inner = classOf(upcast->operand());
        if (!inner || !inheritsFromOrEquals(inner.get(), heldClass.get())) break;
        heldClass = inner;
    }
    if (!heldClass) return false;
    const ObjectPointee target = objectPointeeOf(cast.castType());
    if (target.isProtocol) return conformsToProtocol(heldClass.get(), target.name);
    auto targetClass = classNamed(target.name);
    return targetClass && inheritsFromOrEquals(heldClass.get(), targetClass.get());
}
