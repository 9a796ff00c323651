// What a program may not create or destroy by hand: `new` makes objects of classes (a struct
// lives in a variable, a protocol is no class of its own), an object's init runs once, as `new`
// makes it, and under reference counting an object's dealloc runs at its last release only.
#include "common/Format.h"
#include "sema/ErrorStandIn.h"
#include "sema/SemanticAnalyzer.h"

bool QZSemanticAnalyzer::refuseNewOfNonClass(QZNewExprNode& node, const QZTypePtr& type) {
    const std::string name = node.className().value_or("");
    if (protocolsByName_.count(name)) {
        diagnostics_.emitError(QZFormat("'%@' is a protocol, which cannot be created: create an object of a class "
                                        "that conforms to it",
                                        name),
                               node.location());
    } else if (type->kind() == QZTypeKind::Struct) {
        diagnostics_.emitError(QZFormat("`new` creates objects of classes only: '%@' is a struct; declare a '%@' "
                                        "variable instead",
                                        name, name),
                               node.location());
    } else {
        return false;
    }
    // Typed as an error, so that the place it is stored in reports nothing more.
    node.setResolvedType(QZErrorStandInType());
    return true;
}

bool QZSemanticAnalyzer::checkManualDealloc(const QZMethodCallExprNode& node) {
    if (!arc_ || node.methodName() != "dealloc") return false;
    diagnostics_.emitError("`dealloc` is not called by hand under ARC — the last release of the object calls it",
                           node.location());
    return true;
}

// An init may hand on to another init of its class (`init(a, b)`, `self.init(a, b)`), as a
// constructor does with this(...); every other call of init runs it again on a live object.
bool QZSemanticAnalyzer::refuseInitOfLiveObject(const QZNodePtr& receiver, const std::string& methodName,
                                                const QZSourceLocation& location) {
    if (methodName != "init") return false;
    const bool inInit = currentMethod_ && currentMethod_->methodName() == "init" && !currentMethod_->isStatic();
    auto self = QZNodeCast<QZIdentifierNode>(receiver);
    const bool onSelf = !receiver || (self && self->identName() == "self" && !currentScope()->lookupSymbol("self"));
    if (inInit && onSelf) return false;
    diagnostics_.emitError("`init` is not called by hand — `new` runs it once as it makes the object; to set a live "
                           "object again, give its class a method of its own (an init may hand on to another "
                           "with init(...))",
                           location);
    return true;
}
