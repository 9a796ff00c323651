// Two declarations whose labels come out equal: "A.B_c" and "A_B.c" are both "_cls_A_B_c", and
// a function written "f__u8" is labelled as the overload f(u8). The label scheme stays (stored
// files rely on it), so such a pair is an error naming both.
#include <unordered_map>

#include "common/Format.h"
#include "sema/SemanticAnalyzer.h"

namespace {

// "name(u8,u16)": the written name with its parameter types, which tells overloads apart.
std::string describeCallable(const std::string& name, const QZCallableDecl& decl) {
    std::string text = name + "(";
    for (size_t i = 0; i < decl.parameters().size(); ++i) {
        const QZTypePtr& type = decl.parameters()[i]->paramType();
        text += (i ? "," : "") + (type ? type->displayName() : std::string("?"));
    }
    return text + ")";
}

struct LabelOwner {
    std::string name;  // "f" or "Class.method"
    std::string description;
    QZSourceLocation location;
};

}  // namespace

void QZSemanticAnalyzer::checkLabelCollisions(const std::vector<FunctionGroup>& functionGroups) {
    std::unordered_map<std::string, LabelOwner> owners;
    auto claim = [&](std::string label, const std::string& name, const QZCallableDecl& decl,
                     const QZSourceLocation& location) {
        const std::string description = describeCallable(name, decl);
        auto [it, fresh] = owners.try_emplace(std::move(label), LabelOwner{name, description, location});
        // Two overloads of one name with one label have equal parameter types: that is reported
        // as a redefinition.
        if (fresh || it->second.name == name) return;
        diagnostics_.emitError(QZFormat("'%@' and '%@' both get the label '%@'", it->second.description,
                                        description, it->first),
                               location);
        diagnostics_.emitNote(QZFormat("'%@' was declared here", it->second.description), it->second.location);
    };
    for (const FunctionGroup& group : functionGroups) {
        for (const QZFunctionDeclNode* fn : group.functions) {
            claim(labelForFunction(*fn), fn->funcName(), *fn, fn->location());
        }
    }
    for (const auto& cls : classesByName_.inOrder()) {
        for (const auto& method : cls->methods()) {
            claim(methodLabel(cls->className(), *method), cls->className() + "." + method->methodName(), *method,
                  method->location());
        }
    }
}
