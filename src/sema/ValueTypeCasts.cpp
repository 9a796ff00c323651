// Casts to and from a struct or class value. A cast converts numbers and pointers; it never reads
// what a pointer points to, takes an address or reinterprets bytes as a struct. `(S)sp` of a
// struct pointer would hand on the pointer's own bytes as the fields, `(B)a` of an object pointer
// an object that is no stack instance, `(u16)s` a struct's first bytes: each is refused at the
// cast, naming the form that means what was wanted. A value cast to its own type, and a class
// instance cast to a class it derives from (as it is passed without a cast), stay.
#include "common/Format.h"
#include "frontend/PointerType.h"
#include "frontend/SpelledExpressions.h"
#include "sema/ConversionRanks.h"
#include "sema/ErrorStandIn.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

namespace {

bool isAggregateValue(const QZTypePtr& type) {
    return type && (type->kind() == QZTypeKind::Struct || type->kind() == QZTypeKind::Class);
}

// The operand as the program wrote it, in parentheses unless it is a name, a literal or a
// postfix form, so that an operator put before it applies to all of it.
std::string operandText(const QZNodePtr& operand) {
    const std::string text = QZSpelled(operand).value_or("x");
    switch (operand->nodeKind()) {
        case QZNodeKind::Identifier:
        case QZNodeKind::LiteralInt:
        case QZNodeKind::MemberAccess:
        case QZNodeKind::SubscriptExpr:
        case QZNodeKind::CallExpr:
        case QZNodeKind::MethodCallExpr:
            return text;
        default:
            return "(" + text + ")";
    }
}

}  // namespace

bool QZSemanticAnalyzer::refuseValueTypeCast(QZCastExprNode& node) {
    const QZTypePtr& target = node.castType();
    const QZTypePtr source = node.operand() ? node.operand()->resolvedType() : nullptr;
    if (!target || !source || QZIsErrorStandIn(source) || source->kind() == QZTypeKind::Auto) return false;
    const bool targetValue = isAggregateValue(target), sourceValue = isAggregateValue(source);
    if (!targetValue && !sourceValue) return false;
    const std::string operand = operandText(node.operand());
    const std::string written = QZFormat("(%@)%@", target->displayName(), operand);
    std::string message;
    if (auto protocol = QZProtocolConstraintOf(target);
        protocol || (target->kind() == QZTypeKind::Class && !classNamed(target->displayName()) &&
                     protocolsByName_.count(target->displayName()))) {
        const std::string name = protocol ? *protocol : target->displayName();
        message = QZFormat("'%@' casts to the protocol '%@', of which there are no values, only pointers: write "
                           "'(%@@)%@'",
                           written, name, name, operand);
    } else if (targetValue && sameTypeIdentity(source, target)) {
        return false;
    } else if (targetValue && sourceValue && source->kind() == QZTypeKind::Class &&
               target->kind() == QZTypeKind::Class) {
        auto sourceClass = classNamed(source->displayName()), targetClass = classNamed(target->displayName());
        if (sourceClass && targetClass && inheritsFromOrEquals(sourceClass.get(), targetClass.get())) return false;
        message = QZFormat("'%@' casts the instance of '%@' to '%@', a class it does not derive from: a cast does "
                           "not make one object another",
                           written, source->displayName(), target->displayName());
    } else if (targetValue && source->kind() == QZTypeKind::Pointer) {
        auto pointee = QZTypeAs<QZPointerType>(source)->pointeeType();
        std::string instead;
        if (target->kind() == QZTypeKind::Class && sameTypeIdentity(pointee, target)) {
            instead = QZFormat("'@%@' for a copy of the object, or use the pointer as it is", operand);
        } else if (target->kind() == QZTypeKind::Class) {
            instead = QZFormat("'(%@@?)%@', a pointer that is 0 for an object of another class", target->displayName(),
                               operand);
        } else if (sameTypeIdentity(pointee, target)) {
            instead = QZFormat("'@%@' for the struct it points to", operand);
        } else {
            instead = QZFormat("'@((%@@)%@)' for a '%@' where it points", target->displayName(), operand,
                               target->displayName());
        }
        message = QZFormat("'%@' casts the pointer '%@' to the value type '%@': a cast does not read what a "
                           "pointer points to; write %@",
                           written, source->displayName(), target->displayName(), instead);
    } else if (targetValue) {
        message = QZFormat("'%@' casts a value of type '%@' to the value type '%@': a cast converts numbers and "
                           "pointers, never into a struct or class value; give its fields their values one by one",
                           written, source->displayName(), target->displayName());
    } else if (target->kind() == QZTypeKind::Pointer) {
        message = QZFormat("'%@' casts the %@ value '%@' to a pointer: a cast does not take an address; write "
                           "'&%@' for its address",
                           written, source->kind() == QZTypeKind::Class ? "instance" : "struct", source->displayName(),
                           operand);
    } else {
        message = QZFormat("'%@' converts the %@ '%@' to '%@': a cast converts numbers and pointers, not a whole "
                           "%@; read one of its fields",
                           written, source->kind() == QZTypeKind::Class ? "instance of" : "struct",
                           source->displayName(), target->displayName(),
                           source->kind() == QZTypeKind::Class ? "object" : "struct");
    }
    diagnostics_.emitError(message, node.location());
    node.setResolvedType(QZErrorStandInType());
    return true;
}
