// A pointer into an object that no variable holds. `new Scores().all()` and `make('B').label()`
// hand back an address inside an object that lives until the end of its statement only: passed
// straight to a call that reads it, the address is sound; kept in a variable, a place or a
// result, it points into freed memory as soon as the statement ends (the next `new` takes the
// block), as the address of a local does once its block ends. Where such a value is kept is
// noted as each body is walked and judged once every body has been analysed, since the callee
// that made the object, or the method that gave the address, may come later in the program.
#include "common/Format.h"
#include "frontend/PointerType.h"
#include "sema/NodeChildren.h"
#include "sema/SemanticAnalyzer.h"
#include "frontend/SpelledExpressions.h"
#include "sema/TypeCasts.h"

namespace {

// An address into storage, as opposed to an object pointer, which keeps its object alive.
bool isStoragePointer(const QZTypePtr& type) {
    if (!type) return false;
    if (type->kind() == QZTypeKind::Array) return true;
    auto pointer = QZTypeAs<QZPointerType>(type);
    return pointer && pointer->pointeeType() && pointer->pointeeType()->kind() != QZTypeKind::Class;
}

bool isObjectPointer(const QZTypePtr& type) {
    auto pointer = QZTypeAs<QZPointerType>(type);
    return pointer && pointer->pointeeType() && pointer->pointeeType()->kind() == QZTypeKind::Class;
}

// Whether a returned value is an object the function made and keeps nowhere else: a `new`, or
// a local that a `new` gave its value.
bool isObjectMadeHere(const QZNodePtr& value) {
    if (auto fresh = QZNodeCast<QZNewExprNode>(value)) return !fresh->countExpr();
    auto name = QZNodeCast<QZIdentifierNode>(value);
    auto local = name ? QZNodeAs<QZVariableDeclNode>(name->binding().declaration) : nullptr;
    return local && QZNodeIs<QZNewExprNode>(local->initialiser()) &&
           !static_cast<const QZNewExprNode&>(*local->initialiser()).countExpr();
}

// Every return of the body hands back a value the test accepts.
template <class Accept>
bool everyReturnIs(const QZNodePtr& body, Accept&& accept) {
    bool any = false, other = false;
    std::vector<const QZASTNode*> pending{body.get()};
    while (!pending.empty() && !other) {
        const QZASTNode* node = pending.back();
        pending.pop_back();
        if (!node) continue;
        if (auto ret = QZNodeAs<QZReturnNode>(node)) {
            for (const QZNodePtr& value : ret->values()) (accept(value) ? any : other) = true;
            continue;
        }
        if (!QZNodeHoldsStatements(node->nodeKind())) continue;
        QZForEachNodePart(*node, [&](const QZNodePtr& part) { pending.push_back(part.get()); });
    }
    return any && !other;
}

// Whether a returned value is an address inside the method's own object: an array field, by its
// name or through `self`, or the address of an element of one.
bool isOwnArrayField(const QZNodePtr& value, const QZMethodDeclNode& method) {
    QZNodePtr node = value;
    if (auto unary = QZNodeCast<QZUnaryExprNode>(node); unary && unary->op() == QZUnaryOp::AddressOf) {
        node = unary->operand();
        while (auto element = QZNodeCast<QZSubscriptExprNode>(node)) node = element->base();
    }
    while (auto cast = QZNodeCast<QZCastExprNode>(node)) node = cast->operand();
    if (!node || !node->resolvedType() || node->resolvedType()->kind() != QZTypeKind::Array) return false;
    if (auto name = QZNodeCast<QZIdentifierNode>(node))
        return name->binding().kind == QZNameKind::InstanceVariable && !method.isStatic();
    auto member = QZNodeCast<QZMemberAccessNode>(node);
    auto base = member ? QZNodeCast<QZIdentifierNode>(member->base()) : nullptr;
    return base && base->identName() == "self" && base->binding().kind == QZNameKind::Unresolved;
}

// The kept value as written; `new` is not spelled back, so the object's own text stands for it.
std::string keptText(const QZNodePtr& value, const std::string& object) {
    if (std::optional<std::string> text = QZSpelled(value)) return *text;
    if (auto call = QZNodeCast<QZMethodCallExprNode>(value))
        return object + "." + call->methodName() + (call->arguments().empty() ? "()" : "(...)");
    if (auto member = QZNodeCast<QZMemberAccessNode>(value)) return object + "." + member->memberName();
    return object;
}

}  // namespace

std::optional<std::string> QZSemanticAnalyzer::objectHeldByNoVariable(const QZNodePtr& receiver) const {
    if (!receiver || !isObjectPointer(receiver->resolvedType())) return std::nullopt;
    if (auto fresh = QZNodeCast<QZNewExprNode>(receiver)) {
        if (fresh->countExpr()) return std::nullopt;
        return QZFormat("new %@(%@)", fresh->className().value_or(""), fresh->arguments().empty() ? "" : "...");
    }
    auto call = QZNodeCast<QZCallExprNode>(receiver);
    if (!call) return std::nullopt;
    auto callee = functionByLabel_.find("_fn_" + call->resolvedMangledName().value_or(call->calleeName()));
    if (callee == functionByLabel_.end() || !everyReturnIs(callee->second->body(), isObjectMadeHere)) return std::nullopt;
    return QZSpelled(receiver).value_or(call->calleeName() + "(...)");
}

void QZSemanticAnalyzer::notePointerKept(const QZNodePtr& value, const QZTypePtr& place,
                                          const QZSourceLocation& location) {
    if (!value || !place || place->kind() != QZTypeKind::Pointer) return;
    QZNodePtr node = value;
    while (node) {
        if (auto cast = QZNodeCast<QZCastExprNode>(node)) {
            node = cast->operand();
        } else if (auto binary = QZNodeCast<QZBinaryExprNode>(node);
                   binary && (binary->op() == QZBinaryOp::Add || binary->op() == QZBinaryOp::Sub)) {
            const QZTypePtr& left = binary->left() ? binary->left()->resolvedType() : nullptr;
            node = left && left->isPointerLike() ? binary->left() : binary->right();
        } else if (auto ternary = QZNodeCast<QZTernaryExprNode>(node)) {
            notePointerKept(ternary->thenExpr(), place, location);
            node = ternary->elseExpr();
        } else {
            break;
        }
    }
    if (!node || !isStoragePointer(node->resolvedType())) return;
    if (QZNodeIs<QZMethodCallExprNode>(node) || QZNodeIs<QZMemberAccessNode>(node))
        pointersKept_.push_back({node, location});
}

bool QZSemanticAnalyzer::givesOwnStorage(const QZMethodCallExprNode& call) const {
    auto pointer = QZTypeAs<QZPointerType>(call.receiver() ? call.receiver()->resolvedType() : nullptr);
    std::string owner = call.resolvedClassName().value_or("");
    if (owner.empty() && pointer && pointer->pointeeType()) owner = pointer->pointeeType()->displayName();
    const std::string symbol = call.resolvedMangledName().value_or(call.methodName());
    // The method the call reaches: the class's own or the nearest ancestor's. An override in a
    // subclass may give other storage, but the object is the receiver's all the same.
    for (auto cls = classNamed(owner); cls; cls = cls->parentClass()) {
        for (const auto& method : cls->methods()) {
            if (method->symbolName() != symbol || !method->body()) continue;
            return everyReturnIs(method->body(),
                                 [&](const QZNodePtr& value) { return isOwnArrayField(value, *method); });
        }
    }
    return false;
}

void QZSemanticAnalyzer::judgePointersKept() {
    // Without reference counting no object is freed behind the program's back.
    if (!arc_) pointersKept_.clear();
    for (const KeptPointer& kept : pointersKept_) {
        QZNodePtr receiver;
        if (auto call = QZNodeCast<QZMethodCallExprNode>(kept.value); call && givesOwnStorage(*call))
            receiver = call->receiver();
        auto member = QZNodeCast<QZMemberAccessNode>(kept.value);
        if (member && !member->isArrow() && kept.value->resolvedType()->kind() == QZTypeKind::Array)
            receiver = member->base();
        std::optional<std::string> temporary = objectHeldByNoVariable(receiver);
        if (!temporary) continue;
        diagnostics_.emitWarning(
            QZFormat("'%@' points into the object '%@', which no variable holds: the object is freed at the end of "
                     "the statement, and the pointer then reaches freed memory; keep the object in a variable first",
                     keptText(kept.value, *temporary), *temporary),
            kept.location);
    }
    pointersKept_.clear();
}
