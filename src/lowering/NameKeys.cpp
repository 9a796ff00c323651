// The keys the lowering binds locals under, taken from the declarations the analysis bound each
// use of a name to: a name declared twice in one function is two variables, and a local never
// stands for an instance variable or a global of its name, nor the other way round.
#include "lowering/IRLowering.h"

namespace {

// Bound to no local: identifiers never hold a space.
const std::string kNoLocalKey = " not a local";

}  // namespace

const std::string& QZIRLowering::localKeyOf(const QZIdentifierNode& node) {
    const QZNameBinding& binding = node.binding();
    switch (binding.kind) {
    case QZNameKind::Local:
        if (auto decl = QZNodeAs<QZVariableDeclNode>(binding.declaration)) return decl->localKey();
        return node.identName();  // a parameter: the first declaration of its name
    case QZNameKind::InstanceVariable:
    case QZNameKind::Global:
    case QZNameKind::NoVariable:
        return kNoLocalKey;
    case QZNameKind::Unresolved:
        break;
    }
    return node.identName();
}

// Only a name the analysis bound to an instance variable reaches one: a name it could not bind
// (a type name, self) must not turn into a field of the current class by its spelling.
bool QZIRLowering::mayNameInstanceVariable(const QZIdentifierNode& node) {
    return node.binding().kind == QZNameKind::InstanceVariable;
}

bool QZIRLowering::mayNameGlobal(const QZIdentifierNode& node) {
    const QZNameKind kind = node.binding().kind;
    return kind == QZNameKind::Global || kind == QZNameKind::Unresolved;
}

bool QZIRLowering::receiverNamesClass(const QZNodePtr& receiver) const {
    auto name = QZNodeCast<QZIdentifierNode>(receiver);
    if (!name || name->identName() == "self" || name->binding().kind != QZNameKind::Unresolved) return false;
    return classesByName.count(name->identName()) > 0;
}
