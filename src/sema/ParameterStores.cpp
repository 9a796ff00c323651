// Stores into a parameter that do not reach what a C, Java or C# writer expects them to reach.
// An array parameter is a copy of the caller's (aggregates pass by value), and so is a class
// instance parameter written without '@' when the caller passes '@p': a store into an element or
// a field changes the copy only. And in a method whose parameter hides a field, `size = size;` stores the parameter into
// itself, not into the field.
#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "sema/SemanticAnalyzer.h"
#include "frontend/SpelledExpressions.h"
#include "sema/TypeCasts.h"

namespace {

// The parameter an element or field store lies in, reached through array elements and "." on
// instances (never through a pointer); null for any other place, and for the parameter itself.
const QZParamNode* copiedParameterStoredInto(const QZASTNode* place) {
    const QZASTNode* node = place;
    bool inside = false;
    while (node) {
        if (auto member = QZNodeAs<QZMemberAccessNode>(node)) {
            const QZTypePtr& base = member->base() ? member->base()->resolvedType() : nullptr;
            if (member->isArrow() || !base || base->kind() == QZTypeKind::Pointer) return nullptr;
            node = member->base().get();
        } else if (auto element = QZNodeAs<QZSubscriptExprNode>(node)) {
            const QZTypePtr& base = element->base() ? element->base()->resolvedType() : nullptr;
            if (!base || base->kind() != QZTypeKind::Array) return nullptr;
            node = element->base().get();
        } else if (auto name = QZNodeAs<QZIdentifierNode>(node)) {
            return inside ? QZNodeAs<QZParamNode>(name->binding().declaration) : nullptr;
        } else {
            return nullptr;
        }
        inside = true;
    }
    return nullptr;
}

}  // namespace

void QZSemanticAnalyzer::warnStoreIntoCopiedParameter(const QZNodePtr& place, const QZSourceLocation& location) {
    const QZParamNode* param = copiedParameterStoredInto(place.get());
    const QZTypePtr type = param ? param->paramType() : nullptr;
    if (!type) return;
    const std::string& name = param->paramName();
    std::string text;
    if (auto array = QZTypeAs<QZArrayType>(type); array && array->elementType()) {
        text = QZFormat("the caller's array is not changed: '%@' is a copy; pass a pointer, '%@@ %@'", name,
                        array->elementType()->displayName(), name);
    } else {
        return;
    }
    // Said once per parameter: its first store tells the whole story.
    if (!copiedParametersWarned_.insert(param).second) return;
    diagnostics_.emitWarning(text, location);
}

void QZSemanticAnalyzer::warnParameterStoredIntoItself(const QZAssignExprNode& node) {
    if (node.assignOp() != QZAssignOp::Assign) return;
    auto target = QZNodeCast<QZIdentifierNode>(node.lhs());
    auto value = QZNodeCast<QZIdentifierNode>(node.rhs());
    if (!target || !value || !target->binding().declaration ||
        target->binding().declaration != value->binding().declaration)
        return;
    // 'v = v;' changes nothing, whatever v is: written of a local or parameter that hides
    // another variable of its name (an instance variable, a global, an outer local), the writer
    // meant that other one, and the warning names it.
    const std::string& name = target->identName();
    const QZSymbolPtr symbol = currentScope()->lookupSymbol(name);
    if (!symbol || symbol->storageClass() != QZStorageClass::Local) {
        diagnostics_.emitWarning(QZFormat("assigns '%@' to itself, which changes nothing", name), node.location());
        return;
    }
    const bool parameter = QZNodeAs<QZParamNode>(target->binding().declaration) != nullptr;
    bool hidesField = false;
    if (currentClassNode_)
        for (auto cls = classNamed(currentClassNode_->className()); cls && !hidesField; cls = cls->parentClass())
            for (const auto& ivar : cls->ivars()) hidesField = hidesField || ivar->varName() == name;
    if (hidesField && parameter) {
        diagnostics_.emitWarning(QZFormat("stores the parameter into itself: write 'self.%@ = %@'", name, name),
                                 node.location());
        return;
    }
    const QZSymbolPtr global = globalScope_ ? globalScope_->lookupLocalSymbol(name) : nullptr;
    const char* hidden = hidesField                                                         ? "instance variable"
                         : global && global->storageClass() == QZStorageClass::Global       ? "global"
                         : hidesLocal(*symbol)                                              ? "outer local"
                                                                                            : nullptr;
    if (!hidden) {
        diagnostics_.emitWarning(QZFormat("assigns '%@' to itself, which changes nothing", name), node.location());
        return;
    }
    diagnostics_.emitWarning(QZFormat("assigns '%@' to itself, which changes nothing: the %@ '%@' hides the %@ '%@' "
                                      "here; give the %@ a name of its own",
                                      name, parameter ? "parameter" : "local", name, hidden, name,
                                      parameter ? "parameter" : "local"),
                             node.location());
}

namespace {

// The object read through a pointer that an argument hands on, looking through the forms that
// keep it: a cast to its class or a parent (`(K)@p`), an assignment into it (`@p = k`) and
// either arm of '?:'.
const QZUnaryExprNode* objectReadThroughPointer(const QZNodePtr& argument) {
    if (auto read = QZNodeCast<QZUnaryExprNode>(argument); read && read->op() == QZUnaryOp::Deref) return read.get();
    if (auto cast = QZNodeCast<QZCastExprNode>(argument)) return objectReadThroughPointer(cast->operand());
    if (auto assignment = QZNodeCast<QZAssignExprNode>(argument)) return objectReadThroughPointer(assignment->lhs());
    if (auto choice = QZNodeCast<QZTernaryExprNode>(argument)) {
        if (const QZUnaryExprNode* read = objectReadThroughPointer(choice->thenExpr())) return read;
        return objectReadThroughPointer(choice->elseExpr());
    }
    return nullptr;
}

}  // namespace

void QZSemanticAnalyzer::refuseObjectReadIntoInstanceParameter(const std::vector<QZTypePtr>& paramTypes,
                                                               const QZNodeList& arguments) {
    const size_t count = std::min(paramTypes.size(), arguments.size());
    for (size_t i = 0; i < count; ++i) {
        if (!paramTypes[i] || paramTypes[i]->kind() != QZTypeKind::Class) continue;
        const QZUnaryExprNode* read = objectReadThroughPointer(arguments[i]);
        if (!read) continue;
        const std::string cls = paramTypes[i]->displayName();
        const std::string shown = QZSpelled(read->operand()).value_or("p");
        const std::optional<std::string> whole = read == arguments[i].get() ? std::nullopt : QZSpelled(arguments[i]);
        const std::string written =
            whole ? QZFormat("'%@', the object '@%@',", *whole, shown) : QZFormat("'@%@'", shown);
        diagnostics_.emitError(QZFormat("%@ cannot be passed to a parameter of type '%@': such a parameter takes "
                                        "a stack instance by its name; copy the object into one first, '%@ c = @%@;', "
                                        "or declare the parameter '%@@'",
                                        written, cls, cls, shown, cls),
                               arguments[i]->location());
    }
}
