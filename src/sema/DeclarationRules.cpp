// Declarations that cannot be laid out as written: a struct that names one field twice, and a
// class that holds itself by value, directly or through other classes and arrays of them
// (such a class would have no size). The walk over the classes is iterative and visits each
// class once.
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

void QZSemanticAnalyzer::checkClassesHoldingThemselves() {
    enum class Mark { Unvisited, OnPath, Done };
    struct IvarAt {
        const QZClassDeclNode* owner;
        size_t index;
    };
    std::unordered_map<const QZClassDeclNode*, Mark> marks;
    for (const auto& root : classesByName_.inOrder()) {
        if (!root || marks[root.get()] != Mark::Unvisited) continue;
        std::vector<IvarAt> path{{root.get(), 0}};
        marks[root.get()] = Mark::OnPath;
        while (!path.empty()) {
            IvarAt& top = path.back();
            if (top.index >= top.owner->ivars().size()) {
                marks[top.owner] = Mark::Done;
                path.pop_back();
                continue;
            }
            const auto& ivar = top.owner->ivars()[top.index++];
            auto held = classNamed(classHeldByValue(ivar->declaredType()));
            if (!held) continue;
            Mark& mark = marks[held.get()];
            if (mark == Mark::OnPath) {
                diagnostics_.emitError(QZFormat("class '%@' contains itself by value through ivar '%@'",
                                                top.owner->className(), ivar->varName()),
                                       ivar->location());
            } else if (mark == Mark::Unvisited) {
                mark = Mark::OnPath;
                path.push_back({held.get(), 0});
            }
        }
    }
}
