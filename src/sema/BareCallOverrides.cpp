// A bare call `kind()` inside a method is a direct call of the method its class sees, not a
// dispatch on the receiver: a subclass's override is not reached, where `self.kind()` reaches
// it. The call stays as it is; when a subclass of the calling class does override the method,
// a warning tells the user which of the two was meant to be written.
#include "common/Format.h"
#include "sema/SemanticAnalyzer.h"

namespace {

bool declaresOverrideOf(const QZClassDeclNode& cls, const QZMethodDeclNode& method) {
    for (const auto& candidate : cls.methods()) {
        if (!candidate->isStatic() && QZSemanticAnalyzer::methodSignaturesMatch(*candidate, method)) return true;
    }
    return false;
}

}  // namespace

bool QZSemanticAnalyzer::subclassOverrides(const QZClassDeclNode& caller, const QZMethodDeclNode& method) const {
    for (const auto& cls : classesByName_.inOrder()) {
        if (cls.get() == &caller || !inheritsFromOrEquals(cls.get(), &caller)) continue;
        // Only the classes between this one and the caller can put an override in the way.
        for (auto c = cls; c && c.get() != &caller; c = c->parentClass()) {
            if (declaresOverrideOf(*c, method)) return true;
        }
    }
    return false;
}

void QZSemanticAnalyzer::warnBareCallOfOverriddenMethod(const QZCallExprNode& node, const std::string& ownerName,
                                                        const QZMethodDeclNode& method) {
    if (!currentClassNode_ || !currentMethod_ || currentMethod_->isStatic() || method.isStatic()) return;
    if (!subclassOverrides(*currentClassNode_, method)) return;
    diagnostics_.emitWarning(QZFormat("'%@()' calls %@'s %@ directly; write 'self.%@()' to call the override",
                                      node.calleeName(), ownerName, node.calleeName(), node.calleeName()),
                             node.location());
}
