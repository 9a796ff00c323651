// Declarations that cannot be laid out as written: a struct that names one field twice, a field
// of a class or struct that holds a class instance by value (directly or as an array), and a
// variable of any kind that holds nothing: of type void, or an array without a size where no
// initialiser gives it one.
#include <unordered_map>

#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

namespace {

// The class name a value of this type holds by value (through any arrays); empty for none.
std::string classHeldByValue(QZTypePtr type) {
    while (type && type->kind() == QZTypeKind::Array) type = static_cast<const QZArrayType&>(*type).elementType();
    if (!type || type->kind() != QZTypeKind::Class || type->protocolConstraint()) return "";
    return type->displayName();
}

}  // namespace

void QZSemanticAnalyzer::checkStructFieldsUnique(const QZStructDeclNode& node) {
    std::unordered_map<std::string, const QZVariableDeclNode*> firstOf;
    for (const auto& field : node.fields()) {
        auto [at, fresh] = firstOf.emplace(field->varName(), field.get());
        if (!fresh) reportRedefinition(field->varName(), field->location(), at->second->location());
    }
}

void QZSemanticAnalyzer::refuseClassInstanceField(const QZVariableDeclNode& field, const std::string& owner) {
    const std::string held = classHeldByValue(field.declaredType());
    if (held.empty()) return;
    // An object lives on the heap (or as a function's stack instance) with its own header and
    // count; one embedded in another's bytes has neither, and the layouts give it no room.
    const bool isArray = field.declaredType()->kind() == QZTypeKind::Array;
    const std::string advice = isArray ? QZFormat("hold pointers ('%@@') and create each with `new %@(...)`", held, held)
                                       : QZFormat("declare '%@@ %@' and create it with `new %@(...)`", held,
                                                  field.varName(), held);
    diagnostics_.emitError(QZFormat("field '%@' of %@ holds a class instance by value, which a field cannot: %@",
                                    field.varName(), owner, advice),
                           field.location());
}

void QZSemanticAnalyzer::refuseClassInstancesHeldByClasses() {
    for (const auto& cls : classesByName_.inOrder()) {
        if (!cls) continue;
        for (const auto& ivar : cls->ivars()) {
            const std::string owner = QZFormat("class '%@'", cls->className());
            refuseClassInstanceField(*ivar, owner);
            refuseEmptyField(*ivar, owner);
        }
    }
}

std::string QZSemanticAnalyzer::voidVariableMessage(const std::string& what) {
    return QZFormat("%@ has type void, which holds no value: give it a type such as u8, or 'pointer' for an "
                    "untyped pointer",
                    what);
}

// A field without a size takes no bytes, so its first element would be the next field's.
void QZSemanticAnalyzer::refuseEmptyField(const QZVariableDeclNode& field, const std::string& owner) {
    const QZTypePtr& type = field.declaredType();
    if (!type) return;
    const std::string what = QZFormat("field '%@' of %@", field.varName(), owner);
    if (type->isVoid()) {
        diagnostics_.emitError(voidVariableMessage(what), field.location());
        return;
    }
    auto array = QZTypeAs<QZArrayType>(type);
    if (!array || array->elementCount() != 0) return;
    const std::string element = array->elementType() ? array->elementType()->displayName() : "u8";
    diagnostics_.emitError(QZFormat("%@ is an array without a size, which takes no bytes: give it a size ('%@ %@[8];'), "
                                    "or hold the elements elsewhere and point at them ('%@@ %@;')",
                                    what, element, field.varName(), element, field.varName()),
                           field.location());
}

// A parameter receives a value: void is none, and an array without a size has no room for one.
void QZSemanticAnalyzer::refuseEmptyParameter(const QZParamNode& param, const QZSourceLocation& location) {
    const QZTypePtr& type = param.paramType();
    if (!type) return;
    const std::string what = QZFormat("parameter '%@'", param.paramName());
    if (type->isVoid()) {
        diagnostics_.emitError(voidVariableMessage(what), location);
        return;
    }
    auto array = QZTypeAs<QZArrayType>(type);
    if (!array || array->elementCount() != 0) return;
    const std::string element = array->elementType() ? array->elementType()->displayName() : "u8";
    diagnostics_.emitError(QZFormat("%@ is an array without a size, which qz does not pass: write '%@@ %@' for the "
                                    "caller's elements",
                                    what, element, param.paramName()),
                           location);
}
