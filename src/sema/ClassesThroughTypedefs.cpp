// `typedef Counter Tally;` makes 'Tally' a second name of the class Counter, so `new Tally(3)`,
// `Tally.twice(4)` and `class Big : Tally` mean what they mean with Counter. Every later stage
// (the choice of init, the object's size and vtable, the static instance, what is reachable)
// keys classes by their own name; the written name was taken for a class of its own, and `new
// Tally(3)` allocated an object of no known size and ran no init.
#include "sema/SemanticAnalyzer.h"

std::optional<std::string> QZSemanticAnalyzer::classBehindTypedef(const std::string& name) const {
    if (symbolNotHiddenByAType(name)) return std::nullopt;
    QZTypePtr type = typeTable_->typeForName(name);
    if (!type || type->kind() != QZTypeKind::Class || type->displayName() == name) return std::nullopt;
    if (!classNamed(type->displayName()) && !protocolsByName_.count(type->displayName())) return std::nullopt;
    return type->displayName();
}

void QZSemanticAnalyzer::nameClassBehindTypedef(QZNewExprNode& node) {
    if (!node.className()) return;
    if (auto cls = classBehindTypedef(*node.className())) node.setClassName(*cls);
}

// Run once the receiver is analysed: the class's name takes over the typedef's type and binding.
void QZSemanticAnalyzer::nameClassBehindTypedef(QZMethodCallExprNode& node) {
    auto written = QZNodeCast<QZIdentifierNode>(node.receiver());
    if (!written) return;
    auto cls = classBehindTypedef(written->identName());
    if (!cls) return;
    auto named = QZMakeNode<QZIdentifierNode>(QZSharedName(*cls), written->location());
    named->setResolvedType(written->resolvedType());
    named->setBinding(written->binding());
    node.setReceiver(std::move(named));
}

// Run before the hierarchy is linked, so that the layout and every walk up the chain read the
// parent's own name.
void QZSemanticAnalyzer::nameClassBehindTypedef(QZClassDeclNode& subclass) {
    if (!subclass.parentName() || classNamed(*subclass.parentName())) return;
    auto cls = classBehindTypedef(*subclass.parentName());
    if (cls && classNamed(*cls)) subclass.setParentName(*cls);
}
