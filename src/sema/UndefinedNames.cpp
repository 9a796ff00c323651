// An undefined name is reported once per function, at its first use: a misspelt variable used
// many times is one mistake. A declared name one edit away is offered in a note at its
// declaration.
#include <string_view>

#include "common/Format.h"
#include "frontend/StructType.h"
#include "sema/ErrorStandIn.h"
#include "sema/NearNames.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

namespace {

// The class, or a class it inherits from, that has a getter or a setter of this name: inside a
// method a property is no bare name, as a field is, but is reached through the object.
const QZClassDeclNode* classWithProperty(const QZClassDeclNode* cls, const std::string& name,
                                         const std::string& setter) {
    for (const QZClassDeclNode* c = cls; c; c = c->parentClass().get()) {
        for (const auto& method : c->methods()) {
            if (!method || method->isStatic()) continue;
            if ((method->methodName() == name && method->parameters().empty()) ||
                (method->methodName() == setter && method->parameters().size() == 1)) {
                return c;
            }
        }
    }
    return nullptr;
}

}  // namespace

void QZSemanticAnalyzer::reportUndefinedIdentifier(QZIdentifierNode& node) {
    const std::string& name = node.identName();
    node.setResolvedType(QZErrorStandInType());
    const std::string key = currentFunctionLabel_.value_or(std::string()) + '\n' + name;
    if (!reportedUndefinedNames_.insert(key).second) return;
    diagnostics_.emitError(QZFormat("Undefined identifier '%@'", name), node.location());
    noteLibraryClassWithoutUse(name, node.location());
    if (noteWordOfAnotherLanguage(name, node.location())) return;
    if (const QZClassDeclNode* owner = classWithProperty(currentClassNode_, name, propertySetterNameFor(name))) {
        diagnostics_.emitNote(QZFormat("'%@' is a property of '%@', read and set through its methods: inside the "
                                       "class write 'self.%@'",
                                       name, owner->className(), name),
                              node.location());
        return;
    }
    if (auto ended = namesOfEndedBlocks_.find(key); ended != namesOfEndedBlocks_.end()) {
        diagnostics_.emitNote(QZFormat("'%@' was declared inside a block that ends before this use: declare it "
                                       "before the block to use it after", name),
                              ended->second);
        return;
    }
    for (const QZScope* scope = currentScope().get(); scope; scope = scope->parentScope().get()) {
        std::optional<std::string_view> near =
            scope->smallestNameWhere([&](std::string_view candidate) { return QZOneEditApart(candidate, name); });
        if (!near) continue;
        QZSymbolPtr symbol = scope->lookupSymbol(std::string(*near));
        const QZSourceLocation where = symbol && symbol->definedAt() ? *symbol->definedAt() : node.location();
        diagnostics_.emitNote(QZFormat("did you mean '%@'?", *near), where);
        return;
    }
}

// A method or member misspelt at its use ('s.lenght()', 'n.vaule'): the class's (or its
// ancestors') method or field, or the struct's field, one edit away is offered in a note at its
// declaration.
void QZSemanticAnalyzer::noteNearMemberName(const QZTypePtr& owner, const std::string& name, bool calling,
                                            const QZSourceLocation& location) {
    std::optional<std::string> near;
    std::optional<QZSourceLocation> where;
    auto consider = [&](const std::string& candidate, const QZSourceLocation& declared) {
        if (near || !QZOneEditApart(candidate, name)) return;
        near = candidate;
        where = declared;
    };
    if (auto record = QZTypeAs<QZStructType>(owner)) {
        for (const QZStructFieldPtr& field : record->fields()) consider(field->fieldName(), location);
    } else if (owner) {
        for (auto c = classNamed(owner->displayName()); c && !near; c = c->parentClass()) {
            for (const auto& method : c->methods()) {
                if (method) consider(method->methodName(), method->location());
            }
            if (calling) continue;
            for (const auto& ivar : c->ivars()) {
                if (ivar) consider(ivar->varName(), ivar->location());
            }
        }
    }
    if (near) diagnostics_.emitNote(QZFormat("did you mean '%@'?", *near), where.value_or(location));
}

// A function misspelt at its call ('prnt(x)' for 'print'): the program's function one edit away,
// offered at its declaration, as a misspelt variable's is.
void QZSemanticAnalyzer::noteNearFunctionName(const std::string& name, const QZSourceLocation& location) {
    if (!globalScope_) return;
    std::optional<std::string_view> near = globalScope_->smallestNameWhere([&](std::string_view candidate) {
        if (!QZOneEditApart(candidate, name)) return false;
        QZSymbolPtr symbol = globalScope_->lookupSymbol(std::string(candidate));
        return symbol && symbol->isFunction();
    });
    if (!near) return;
    QZSymbolPtr symbol = globalScope_->lookupSymbol(std::string(*near));
    diagnostics_.emitNote(QZFormat("did you mean '%@'?", *near),
                          symbol && symbol->definedAt() ? *symbol->definedAt() : location);
}
