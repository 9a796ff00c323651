// The object a method runs on stays alive until the method returns. A method may drop the
// reference its holder had to it (a list node unlinking itself, an observer leaving its subject,
// a task clearing the slot that held it) and then still read its fields. A local, a parameter or
// `self` keeps its object for the whole call; a global, a field, an element, a weak pointer, a
// lent call result, what a pointer points at, an object cast from an untyped pointer, or a local
// whose address was handed on (which the callee may clear through it) does not, so the caller
// holds such a receiver for the statement, as it holds an argument read from those places.
//
// A method whose every call runs on a heap object already holds `self` itself for its body (see
// the class lowering); a direct call of one whose arguments only read values is not held a second
// time. Arguments that run code (a call, an assignment, a getter) run before the callee's own
// hold, and may drop the receiver's holder (`shared.plus(replaceShared())`), so the caller holds
// the receiver from its read then. A call through a vtable or a protocol may reach an override
// that does not hold `self`, so it is always held.
#include <set>

#include "lowering/IRLowering.h"

bool QZIRLowering::calleeHoldsItsReceiver(const std::string& className, const std::string& methodPart) const {
    std::set<std::string> seen;
    auto decl = classDeclsByName.find(className);
    for (auto cls = decl != classDeclsByName.end() ? decl->second : nullptr; cls && seen.insert(cls->className()).second;
         cls = cls->parentClass()) {
        for (const auto& method : cls->methods()) {
            if (method->isStatic() || (method->symbolName() != methodPart && method->methodName() != methodPart)) continue;
            return method->hasHeapReceiver() && !method->hasNonHeapReceiver() && method->methodName() != "dealloc";
        }
    }
    return false;
}

namespace {

// Whether working out the expression can run code of the program's own, which might let go of
// an object: a plain read of a variable, a field or an element, or arithmetic on such reads,
// cannot.
bool expressionOnlyReads(const QZNodePtr& node) {
    if (!node) return true;
    switch (node->nodeKind()) {
    case QZNodeKind::Identifier:
    case QZNodeKind::LiteralInt:
    case QZNodeKind::LiteralFloat:
    case QZNodeKind::LiteralString:
    case QZNodeKind::LiteralChar:
    case QZNodeKind::LiteralBool:
    case QZNodeKind::SizeofExpr: return true;
    case QZNodeKind::MemberAccess: {
        const auto& member = static_cast<const QZMemberAccessNode&>(*node);
        return !member.resolvedGetterMethod() && expressionOnlyReads(member.base());
    }
    case QZNodeKind::SubscriptExpr: {
        const auto& element = static_cast<const QZSubscriptExprNode&>(*node);
        return expressionOnlyReads(element.base()) && expressionOnlyReads(element.index());
    }
    case QZNodeKind::BinaryExpr: {
        const auto& binary = static_cast<const QZBinaryExprNode&>(*node);
        return expressionOnlyReads(binary.left()) && expressionOnlyReads(binary.right());
    }
    case QZNodeKind::UnaryExpr: {
        const auto& unary = static_cast<const QZUnaryExprNode&>(*node);
        return unary.op() != QZUnaryOp::PreIncrement && unary.op() != QZUnaryOp::PreDecrement &&
               expressionOnlyReads(unary.operand());
    }
    case QZNodeKind::TernaryExpr: {
        const auto& choice = static_cast<const QZTernaryExprNode&>(*node);
        return expressionOnlyReads(choice.condition()) && expressionOnlyReads(choice.thenExpr()) &&
               expressionOnlyReads(choice.elseExpr());
    }
    case QZNodeKind::CastExpr: return expressionOnlyReads(static_cast<const QZCastExprNode&>(*node).operand());
    default: return false;
    }
}

}  // namespace

bool QZIRLowering::argumentsOnlyRead(const QZNodeList& arguments) {
    for (const auto& argument : arguments) {
        if (!expressionOnlyReads(argument)) return false;
    }
    return true;
}

void QZIRLowering::holdReceiverForCall(const QZNodePtr& receiverNode, const QZIRValuePtr& receiver) {
    if (!receiverNode || !receiver) return;
    const QZTypePtr& type = receiverNode->resolvedType();
    const bool weak = astTypeIsWeakClassPointer(type);
    if (!weak && !astTypeIsClassPointer(type)) return;
    const bool unheld = weak || argumentReadFromSharedPlace(receiverNode) ||
                        (argumentIsLentResult(receiverNode) && !isOwnedTemp(receiver));
    if (!unheld) return;
    emitRetain(receiver);
    registerOwnedTemp(receiver);
}
