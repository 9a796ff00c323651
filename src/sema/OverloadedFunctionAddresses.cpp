// `&show` of an overloaded function where a function pointer receives it (an initialiser, an
// assignment, an argument, a return) or meets it in a comparison names the overload whose type
// the pointer names, as in C++; with no such target, or none of that type, it stays the first
// overload and the pointer check says what does not match. The lowering finds the overload
// from the type given here.
#include "sema/ConversionRanks.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

void QZSemanticAnalyzer::chooseOverloadForPointer(const QZTypePtr& target, const QZNodePtr& value) {
    auto pointer = QZTypeAs<QZPointerType>(target);
    const QZTypePtr wanted = pointer ? pointer->pointeeType() : nullptr;
    if (!wanted || wanted->kind() != QZTypeKind::Function) return;
    const QZScope::Entry* entry = overloadSetAddressed(value);
    if (!entry) return;
    auto unary = QZNodeCast<QZUnaryExprNode>(value);
    auto ident = QZNodeCast<QZIdentifierNode>(unary->operand());
    for (const QZSymbolPtr& overload : entry->symbols()) {
        const QZTypePtr& type = overload->symbolType();
        if (!overload->isFunction() || !type || !QZSameFunctionSignature(*wanted, *type)) continue;
        ident->setResolvedType(type);
        unary->setResolvedType(QZPointerType::pointerToType(type));
        const std::string label = "_fn_" + overload->mangledName().value_or(ident->identName());
        addressTakenFunctions_.insert(label);
        reportCallOfUndefinedPrototype(ident->identName(), label, unary->location());
        return;
    }
}

const QZScope::Entry* QZSemanticAnalyzer::overloadSetAddressed(const QZNodePtr& value) {
    auto unary = QZNodeCast<QZUnaryExprNode>(value);
    if (!unary || unary->op() != QZUnaryOp::AddressOf) return nullptr;
    auto ident = QZNodeCast<QZIdentifierNode>(unary->operand());
    if (!ident) return nullptr;
    const QZScope::Entry* entry = currentScope()->lookupEntry(ident->identName());
    if (!entry || !entry->isOverloadSet() || !entry->first->isFunction()) return nullptr;
    return entry;
}
