// Warnings for what the language accepts and then does nothing with: the program still
// compiles, but a reader of the source would expect a behaviour it does not get.
#include "common/Format.h"
#include "sema/SemanticAnalyzer.h"

void QZSemanticAnalyzer::warnFieldInitialisersNotApplied(const QZVariableDeclList& fields, bool inClass) {
    // Instances start zero-filled; nothing copies a field's written value into a new one.
    for (const auto& field : fields) {
        if (!field->initialiser()) continue;
        const QZSourceLocation& where =
            field->initialiser()->location().line() != 0 ? field->initialiser()->location() : field->location();
        diagnostics_.emitWarning(
            QZFormat("initialiser of field '%@' is not applied: fields start at zero; set the field in %@",
                     field->varName(), inClass ? "init" : "the code that makes the struct"),
            where);
    }
}

void QZSemanticAnalyzer::warnLocalStorageIgnored(const QZVariableDeclNode& local) {
    if (!local.isStatic() && !local.isGlobal()) return;
    diagnostics_.emitWarning(QZFormat("'%@' on local '%@' has no effect: the local does not keep its value "
                                      "between calls; declare it outside the function",
                                      local.isStatic() ? "static" : "global", local.varName()),
                             local.location());
}

void QZSemanticAnalyzer::warnStackInstanceInitSkipped(const QZVariableDeclNode& local) {
    // `Box b;` zeroes the fields and runs no init; `Box b();` runs the parameterless one.
    const QZTypePtr& type = local.declaredType();
    if (local.initialiser() || local.constructorArgs() || !type || type->kind() != QZTypeKind::Class) return;
    auto cls = classNamed(type->displayName());
    if (!cls) return;
    for (auto owner = cls; owner; owner = owner->parentClass()) {
        for (const auto& method : owner->methods()) {
            if (method->methodName() != "init" || method->isStatic() || !method->parameters().empty()) continue;
            diagnostics_.emitWarning(QZFormat("'%@ %@;' does not run init(): its fields start at zero; write "
                                              "'%@ %@();' to run init()",
                                              type->displayName(), local.varName(), type->displayName(),
                                              local.varName()),
                                     local.location());
            return;
        }
    }
}

void QZSemanticAnalyzer::warnAnnotationsWithoutEffect(const QZFunctionDeclNode& fn) {
    // Such a function is compiled as an ordinary one: it saves no registers and ends in RTS.
    auto warn = [&](const char* annotation) {
        diagnostics_.emitWarning(QZFormat("': %@' on '%@' changes no code: the function is compiled as an ordinary "
                                          "one (no registers saved, it ends in RTS)",
                                          annotation, fn.funcName()),
                                 fn.location());
    };
    if (fn.isIrq()) warn("irq");
    if (fn.isVbi()) warn("vbi");
    if (fn.isNaked()) warn("naked");
}
