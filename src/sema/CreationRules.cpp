// What a program may not create or destroy by hand: `new` makes objects of classes (a struct
// lives in a variable, a protocol is no class of its own), and under reference counting an
// object's dealloc runs at its last release only.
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
