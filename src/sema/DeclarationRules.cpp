// Declarations that cannot be laid out as written: a struct that names one field twice, and a
// field of a class or struct that holds a class instance by value (directly or as an array).
#include <unordered_map>

#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "sema/SemanticAnalyzer.h"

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
        for (const auto& ivar : cls->ivars()) refuseClassInstanceField(*ivar, QZFormat("class '%@'", cls->className()));
    }
}
