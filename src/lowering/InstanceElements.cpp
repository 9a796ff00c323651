// Instances inside an array of class instances (`new C[n]`) share the block's one reference
// count and have none of their own: a count taken on an instance's address would be read from
// the bytes in front of it, which belong to the instance before it. So a method run on such an
// instance, and its class's dealloc (which runs on every instance when the block dies), may use
// `self` only to reach the instance's fields and to call methods that do the same; a method that
// hands `self` on (stores, passes or returns it, or calls a method that holds its receiver) is
// refused where it would run on an instance.
#include <set>

#include "common/Format.h"
#include "lowering/IRLowering.h"
#include "sema/NodeChildren.h"

namespace {

struct MethodAt {
    QZNodeRef<QZClassDeclNode> owner;
    QZNodeRef<QZMethodDeclNode> method;
};

// The node as the given kind of node, or null.
template <class Node>
const Node* nodeAs(const QZASTNode& node) {
    return node.nodeKind() == Node::kKind ? static_cast<const Node*>(&node) : nullptr;
}

bool isNamed(const QZNodePtr& node, std::string_view name) {
    auto identifier = QZNodeCast<QZIdentifierNode>(node);
    return identifier && identifier->identName() == name;
}

// The instance method of symbol part `part` that `start` or its nearest ancestor declares.
std::optional<MethodAt> methodFrom(QZNodeRef<QZClassDeclNode> start, const std::string& part) {
    for (auto cls = start; cls; cls = cls->parentClass())
        for (const auto& method : cls->methods())
            if (!method->isStatic() && (method->symbolName() == part || method->methodName() == part))
                return MethodAt{cls, method};
    return std::nullopt;
}

// A method whose every call holds its receiver for the call's duration.
bool holdsItsReceiver(const QZMethodDeclNode& method) {
    return method.hasHeapReceiver() && !method.hasNonHeapReceiver() && !method.isStatic();
}

}  // namespace

std::optional<std::string> QZIRLowering::instanceSelfEscape(const std::string& elementClass,
                                                            const std::string& declaringClass,
                                                            const std::string& methodPart) const {
    auto element = classDeclsByName.find(elementClass);
    auto declaring = classDeclsByName.find(declaringClass);
    if (element == classDeclsByName.end() || !element->second || declaring == classDeclsByName.end()) return std::nullopt;
    auto first = methodFrom(declaring->second, methodPart);
    if (!first) return std::nullopt;
    std::vector<MethodAt> work{*first};
    std::set<const QZMethodDeclNode*> seen;
    std::optional<std::string> escape;
    while (!work.empty() && !escape) {
        MethodAt at = work.back();
        work.pop_back();
        if (!seen.insert(at.method.get()).second || !at.method->body()) continue;
        const std::string where = QZFormat("'%@.%@'", at.owner->className(), at.method->methodName());
        // A callee that runs on the same instance: refused when it holds its receiver.
        auto follow = [&](const std::optional<MethodAt>& callee) {
            if (!callee) return false;
            if (holdsItsReceiver(*callee->method)) {
                escape = QZFormat("%@ calls '%@.%@', which holds its receiver", where, callee->owner->className(),
                                  callee->method->methodName());
                return true;
            }
            work.push_back(*callee);
            return false;
        };
        std::set<const QZASTNode*> fieldBases;
        QZWalkTree(at.method->body(), [](QZNodeKind) { return true; }, [&](const QZASTNode& node) {
            if (auto member = nodeAs<QZMemberAccessNode>(node); member && isNamed(member->base(), "self")) {
                fieldBases.insert(member->base().get());
                if (auto getter = member->resolvedGetterMethod())
                    return follow(methodFrom(element->second, getter->symbolName()));
                return false;
            }
            if (auto assign = nodeAs<QZAssignExprNode>(node); assign && assign->resolvedSetterMethod()) {
                auto member = QZNodeCast<QZMemberAccessNode>(assign->lhs());
                if (member && isNamed(member->base(), "self"))
                    return follow(methodFrom(element->second, assign->resolvedSetterMethod()->symbolName()));
                return false;
            }
            if (auto call = nodeAs<QZMethodCallExprNode>(node)) {
                const std::string part = call->resolvedMangledName() ? *call->resolvedMangledName() : call->methodName();
                if (isNamed(call->receiver(), "self")) {
                    fieldBases.insert(call->receiver().get());
                    return follow(methodFrom(element->second, part));
                }
                if (isNamed(call->receiver(), "super") && call->resolvedClassName()) {
                    auto ancestor = classDeclsByName.find(*call->resolvedClassName());
                    if (ancestor != classDeclsByName.end()) return follow(methodFrom(ancestor->second, part));
                }
                return false;
            }
            if (auto call = nodeAs<QZCallExprNode>(node); call && !call->resolvedClassName()) {
                // A call by a method's bare name runs it on the same instance.
                return follow(methodFrom(at.owner, call->resolvedMangledName() ? *call->resolvedMangledName()
                                                                               : call->calleeName()));
            }
            auto identifier = nodeAs<QZIdentifierNode>(node);
            if (identifier && identifier->identName() == "self" && !fieldBases.count(&node)) {
                escape = QZFormat("%@ uses 'self' as a value at line %@", where, std::to_string(node.location().line()));
                return true;
            }
            return false;
        });
    }
    return escape;
}

std::optional<std::string> QZIRLowering::instanceDeallocEscape(const std::string& elementClass) const {
    // Every dealloc of the chain runs on the instance: its own and its ancestors'.
    auto element = classDeclsByName.find(elementClass);
    if (element == classDeclsByName.end()) return std::nullopt;
    for (auto cls = element->second; cls; cls = cls->parentClass())
        for (const auto& method : cls->methods())
            if (method->methodName() == "dealloc" && !method->isStatic())
                if (auto escape = instanceSelfEscape(elementClass, cls->className(), method->symbolName())) return escape;
    return std::nullopt;
}

bool QZIRLowering::refuseAccessorOnInstance(const QZNodePtr& receiver, const QZMethodDeclNode& accessor,
                                            const QZSourceLocation& location) {
    auto element = QZNodeCast<QZSubscriptExprNode>(receiver);
    if (!element || !isClassInstanceElement(*element) || !element->resolvedType()) return false;
    const std::string className = element->resolvedType()->displayName();
    auto escape = holdsItsReceiver(accessor)
                      ? std::optional<std::string>(QZFormat("'%@' holds its receiver", accessor.methodName()))
                      : instanceSelfEscape(className, className, accessor.symbolName());
    if (!escape) return false;
    softFailLoweringAt(location, QZFormat("lowering: accessor '%@' cannot run on an instance inside an array of class "
                                          "instances ('new %@[n]'): %@; such an instance cannot be held alone",
                                          accessor.methodName(), className, *escape));
    return true;
}
