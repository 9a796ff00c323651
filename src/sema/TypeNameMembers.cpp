// `Item.made` with `Item` a class: a member read or written through the class's name, as C++ and
// Java reach a static field. Every instance variable belongs to one object (`static` on one
// changes nothing), so there is nothing behind the name to read; without this the analysis typed
// the member and only the lowering failed, on the name 'Item'.
#include "common/Format.h"
#include "sema/SemanticAnalyzer.h"

bool QZSemanticAnalyzer::refuseMemberOfClassName(const QZMemberAccessNode& node) {
    auto base = QZNodeCast<QZIdentifierNode>(node.base());
    if (!base || symbolNotHiddenByAType(base->identName()) || base->identName() == "self") return false;
    const QZTypePtr type = base->resolvedType();
    // The class's own name, or a typedef of it.
    if (!type || type->kind() != QZTypeKind::Class || !typeTable_->isTypeName(base->identName())) return false;
    auto cls = classNamed(type->displayName());
    if (!cls) return false;
    for (auto c = cls; c; c = c->parentClass()) {
        for (const auto& ivar : c->ivars()) {
            if (!ivar || ivar->varName() != node.memberName()) continue;
            const std::string& name = base->identName();
            const std::string& member = node.memberName();
            diagnostics_.emitError(QZFormat("'%@.%@' names the class, and '%@' belongs to each '%@' object: reach it "
                                            "through an object ('item.%@' for an '%@@ item'), or keep one value "
                                            "shared by all in a global declared outside the class",
                                            name, member, member, name, member, name),
                                   node.location());
            return true;
        }
    }
    return false;
}
