// Rules for the members of one class that the parser cannot see: the shape of a dealloc, and
// `static` on an instance variable.
#include "common/Format.h"
#include "sema/SemanticAnalyzer.h"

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
