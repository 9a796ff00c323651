// A type's name written where a value stands: `T + 1` of a typedef, `f(Colour)` of an enum,
// `x = Point;` of a struct, `if (Counter)` of a class. A type has no value to give, and without
// this the analysis typed the name as its type: some uses were refused in words about the type's
// values ("cannot convert 'P' to 'u8'"), others reached the lowering, which failed on an
// undefined name. A class's name before a dot stays: it calls the class's static methods.
#include "common/Format.h"
#include "frontend/EnumType.h"
#include "frontend/TypeNameWords.h"
#include "sema/SemanticAnalyzer.h"

namespace {

// The node the name stands before the dot of, or null.
const QZASTNode* receiverOrBase(const QZASTNode* dotted) {
    if (!dotted) return nullptr;
    if (dotted->nodeKind() == QZNodeKind::MethodCallExpr) {
        return static_cast<const QZMethodCallExprNode*>(dotted)->receiver().get();
    }
    if (dotted->nodeKind() == QZNodeKind::MemberAccess) {
        return static_cast<const QZMemberAccessNode*>(dotted)->base().get();
    }
    return nullptr;
}

}  // namespace

bool QZSemanticAnalyzer::refuseTypeNameAsValue(const QZIdentifierNode& node, const QZTypePtr& type) {
    const bool beforeDot = receiverOrBase(nameBeforeDot_) == &node;
    if (beforeDot && type && type->kind() == QZTypeKind::Class) return false;
    if (beforeDot && refuseEnumMemberThroughEnumName(node, type)) return true;
    const bool isProtocol = type && protocolsByName_.count(type->displayName());
    diagnostics_.emitError(QZTypeNameAsValueMessage(node.identName(), type, isProtocol), node.location());
    return true;
}

// `Colour.Red`, as C#, Java and Swift name a member: qz writes the member alone.
bool QZSemanticAnalyzer::refuseEnumMemberThroughEnumName(const QZIdentifierNode& node, const QZTypePtr& type) {
    if (!nameBeforeDot_ || nameBeforeDot_->nodeKind() != QZNodeKind::MemberAccess) return false;
    auto enumType = type && type->kind() == QZTypeKind::Enum ? std::dynamic_pointer_cast<QZEnumType>(type) : nullptr;
    const std::string& member = static_cast<const QZMemberAccessNode*>(nameBeforeDot_)->memberName();
    if (!enumType || !enumType->valueForMember(member)) return false;
    diagnostics_.emitError(QZFormat("'%@.%@' names a member through its enum, and an enum's members are written "
                                    "alone: write '%@'",
                                    node.identName(), member, member),
                           node.location());
    return true;
}
