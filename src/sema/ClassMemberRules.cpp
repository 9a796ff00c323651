// Rules for the members of one class that the parser cannot see: the shape of a dealloc, what
// a dealloc may store of its own object, and `static` on an instance variable.
#include "common/Format.h"
#include "frontend/PointerType.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

namespace {

// Why a dealloc cannot be run as the last release runs it, or nothing when it can.
std::optional<std::string> deallocFault(const QZMethodDeclNode& method) {
    if (method.isStatic()) return "'dealloc' cannot be static: it runs on each object as the object is freed";
    if (!method.parameters().empty() || method.isVarArgs())
        return "'dealloc' cannot take parameters: the last release calls it with none; keep what it needs in "
               "instance variables";
    for (const QZTypePtr& type : method.returnTypes())
        if (type && type->kind() != QZTypeKind::Void) return "'dealloc' cannot return a value: nothing receives it";
    return std::nullopt;
}

}  // namespace

void QZSemanticAnalyzer::checkClassMemberRules(const QZClassDeclNode& cls) {
    for (const auto& method : cls.methods()) {
        if (!method || method->methodName() != "dealloc") continue;
        if (std::optional<std::string> fault = deallocFault(*method))
            diagnostics_.emitError(*fault + "; declare it 'void dealloc()'", method->location());
    }
    // Each object has its own copy of every instance variable: `static` makes no shared one.
    for (const auto& ivar : cls.ivars()) {
        if (!ivar || !ivar->isStatic()) continue;
        diagnostics_.emitWarning(QZFormat("'static' on instance variable '%@' has no effect: each '%@' object has "
                                          "its own '%@'; for one value shared by all, declare a global outside "
                                          "the class",
                                          ivar->varName(), cls.className(), ivar->varName()),
                                 ivar->location().line() != 0 ? ivar->location() : cls.location());
    }
}

// The object whose dealloc runs is freed when the dealloc returns: a strong place outside the
// dealloc's own locals that takes `self` would hold the freed block. A weak place is left alone:
// it gets 0 at run time, as the place of any dead object.
void QZSemanticAnalyzer::refuseSelfKeptByDealloc(const QZNodePtr& place, const QZTypePtr& placeType,
                                                 const QZNodePtr& value, const QZSourceLocation& location) {
    if (!currentMethod_ || currentMethod_->isStatic() || currentMethod_->methodName() != "dealloc") return;
    auto pointer = QZTypeAs<QZPointerType>(placeType);
    if (!pointer || pointer->isWeak() || !pointer->pointeeType() || pointer->pointeeType()->kind() != QZTypeKind::Class)
        return;
    QZNodePtr source = value;
    while (auto cast = QZNodeCast<QZCastExprNode>(source)) source = cast->operand();
    auto self = QZNodeCast<QZIdentifierNode>(source);
    if (!self || self->identName() != "self" || currentScope()->lookupSymbol("self")) return;
    // An element or field of a local array, struct or instance is the dealloc's own too; one
    // reached through a pointer is not.
    QZNodePtr root = place;
    for (;;) {
        QZNodePtr base;
        if (auto element = QZNodeCast<QZSubscriptExprNode>(root)) base = element->base();
        else if (auto member = QZNodeCast<QZMemberAccessNode>(root); member && !member->isArrow()) base = member->base();
        const QZTypePtr baseType = base ? base->resolvedType() : nullptr;
        if (!baseType || (baseType->kind() != QZTypeKind::Array && baseType->kind() != QZTypeKind::Struct &&
                          baseType->kind() != QZTypeKind::Class))
            break;
        root = base;
    }
    if (auto local = QZNodeCast<QZIdentifierNode>(root)) {
        auto symbol = currentScope()->lookupSymbol(local->identName());
        if (symbol && symbol->storageClass() == QZStorageClass::Local) return;
    }
    diagnostics_.emitError("a dealloc cannot keep its own object: 'self' is freed when the dealloc returns, and "
                           "this place would hold the freed block; store it in a weak place (which then holds 0) "
                           "or leave the store out",
                           location);
}
