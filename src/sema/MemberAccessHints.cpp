// Member accesses that a C or Java programmer writes and qz has no member for: an array's or a
// pointer's `length`. Refused here, at the access, with what to write instead; left alone they
// would be typed as something and fail in the lowering, far from the user's words. And a
// getter inside an assignment's target: `o.inner.level = 4` writes into the object the getter
// returns, but a struct it returns is a copy, and writing into it would change nothing. And
// property syntax through a protocol pointer, which reaches methods only.
#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/PointerType.h"
#include "sema/ConversionRanks.h"
#include "sema/ErrorStandIn.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

bool QZSemanticAnalyzer::refuseLengthOfArrayOrPointer(const QZMemberAccessNode& node, const QZTypePtr& baseType) {
    if (!baseType) return false;
    if (baseType->kind() == QZTypeKind::Array) {
        auto base = QZNodeCast<QZIdentifierNode>(node.base());
        const std::string count = base ? QZFormat("'sizeof(%@) / sizeof(%@[0])'", base->identName(), base->identName())
                                       : std::string("the array's sizeof divided by the sizeof of one element");
        diagnostics_.emitError(QZFormat("No member 'length' on type '%@': an array has no length; write %@ for "
                                        "its number of elements",
                                        baseType->displayName(), count),
                               node.location());
        return true;
    }
    auto pointer = QZTypeAs<QZPointerType>(baseType);
    if (!pointer) return false;
    // A pointer to a struct or an object reads the member of what it points at.
    const QZTypePtr& pointee = pointer->pointeeType();
    if (pointee && (pointee->kind() == QZTypeKind::Struct || pointee->kind() == QZTypeKind::Class)) return false;
    diagnostics_.emitError(QZFormat("No member 'length' on type '%@': a pointer has no length; keep the count "
                                    "beside it, or count up to the 0 that ends a string",
                                    baseType->displayName()),
                           node.location());
    return true;
}

void QZSemanticAnalyzer::refuseWriteIntoGetterCopy(QZMemberAccessNode& node, const std::string& className) {
    const QZTypePtr& result = node.resolvedType();
    if (!result || result->kind() == QZTypeKind::Pointer || result->kind() == QZTypeKind::Class) return;
    diagnostics_.emitError(QZFormat("'%@' is a getter that returns a copy of '%@': assigning into the copy changes "
                                    "nothing; give '%@' a method that changes its own value",
                                    node.memberName(), result->displayName(), className),
                           node.location());
    node.setResolvedType(QZErrorStandInType());
}

// A protocol pointer reaches the object's methods through its vtable, never its fields, and
// property syntax is resolved against a class's own getters and setters: through a protocol the
// accessor is called by name.
bool QZSemanticAnalyzer::refusePropertyThroughProtocol(const QZMemberAccessNode& node, const QZTypePtr& target) {
    auto protocolName = QZProtocolConstraintOf(target);
    auto protocol = protocolName ? protocolsByName_.find(*protocolName) : protocolsByName_.end();
    if (protocol == protocolsByName_.end() || !protocol->second) return false;
    const std::string& member = node.memberName();
    const std::string setterName = propertySetterNameFor(member);
    bool getter = false, setter = false;
    for (const auto& method : protocol->second->methods()) {
        if (!method) continue;
        getter |= method->methodName() == member && method->parameters().empty();
        setter |= method->methodName() == setterName && method->parameters().size() == 1;
    }
    if (!getter && !setter) return false;
    auto base = QZNodeCast<QZIdentifierNode>(node.base());
    const std::string receiver = base ? base->identName() : std::string("p");
    std::string value = "v";
    if (auto literal = QZNodeCast<QZLiteralIntNode>(assignedValue_)) value = std::to_string(literal->intValue());
    else if (auto name = QZNodeCast<QZIdentifierNode>(assignedValue_)) value = name->identName();
    std::vector<std::string> calls;
    if (getter) calls.push_back(QZFormat("'%@.%@()'", receiver, member));
    if (setter) calls.push_back(QZFormat("'%@.%@(%@)'", receiver, setterName, value));
    diagnostics_.emitError(QZFormat("No member '%@' on type '%@': properties are reached through a class pointer; "
                                    "through the protocol '%@', call its methods (%@)",
                                    member, target->displayName(), *protocolName,
                                    calls.size() == 2 ? calls[0] + ", " + calls[1] : calls[0]),
                           node.location());
    return true;
}
