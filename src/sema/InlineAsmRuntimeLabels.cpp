// A block's name that is a label of the 6502 runtime ('_tmp', '__putc') where the program has a
// name that a reader takes it for: the program's function or global 'tmp', whose label the code
// generator moves to '_tmp$0' since the runtime has '_tmp', or a local 'tmp'. The block would
// reach the runtime's label, so it is refused at its line, naming what reaches the program's
// own: the label the code generator gives it, by the same rule, so that what a message proposes
// assembles. A function the program only declares and calls as the runtime's ('_putc') is the
// runtime's routine: the block's name reaches it, as the program's calls do.
#include <algorithm>
#include <cctype>
#include <vector>

#include "common/AsmStatements.h"
#include "common/Format.h"
#include "common/RuntimeLabels.h"
#include "sema/LabelGenerator.h"
#include "sema/NearNames.h"
#include "sema/SemanticAnalyzer.h"

namespace {

// "tmp(u8,u16)": an overload as its writer tells it from the others.
std::string writtenSignature(const QZFunctionDeclNode& fn) {
    std::string text = fn.funcName() + "(";
    for (size_t i = 0; i < fn.parameters().size(); ++i) {
        const QZTypePtr& type = fn.parameters()[i]->paramType();
        text += (i ? "," : "") + (type ? type->displayName() : std::string("?"));
    }
    return text + ")";
}

}  // namespace

std::vector<const QZFunctionDeclNode*> QZSemanticAnalyzer::definedFunctionsNamed(const std::string& name) const {
    std::vector<const QZFunctionDeclNode*> defined;
    for (const auto& [label, fn] : functionByLabel_)
        if (fn->funcName() == name) defined.push_back(fn);
    // In the order they are written, as a reader finds them.
    std::stable_sort(defined.begin(), defined.end(), [](const QZFunctionDeclNode* a, const QZFunctionDeclNode* b) {
        return a->location().line() < b->location().line();
    });
    return defined;
}

std::string QZSemanticAnalyzer::inlineAsmNameOfGlobal(const std::string& name) const {
    // The code generator gives a global its plain name too, unless that name is an instruction,
    // a name of the runtime, or the label of another of the program's names ('_count' beside
    // 'count'): then only its label reaches it.
    bool plainIsAnotherLabel = false;
    if (name.size() > 1 && name[0] == '_' && globalScope_) {
        const std::string other = name.substr(1);
        const QZSymbolPtr named = globalScope_->lookupLocalSymbol(other);
        plainIsAnotherLabel = (named && named->storageClass() == QZStorageClass::Global) ||
                              functionByLabel_.count(QZLabelGenerator::labelForFunction(other)) != 0;
    }
    if (!QZAsmIsMnemonic(name) && !QZ6502RuntimeDefines(name) && !plainIsAnotherLabel) return name;
    return QZ6502ProgramLabel(name, true);
}

void QZSemanticAnalyzer::refuseRuntimeLabelOfProgramName(const std::string& name, const QZSourceLocation& at) {
    // '_name' is the label of the program's function or global 'name', unless the runtime has
    // that label itself: then the program's is '_name$0', and '_name' reaches the runtime's, as
    // the same name in another letter case does.
    if (name.size() < 2 || name[0] != '_' || !globalScope_) return;
    const std::string plain = name.substr(1);
    const QZSymbolPtr named = globalScope_->lookupLocalSymbol(plain);
    // A local or parameter has no label: '_name' reaches the runtime's label of that spelling,
    // or of another case where the program has no label '_name' (a global or function 'name').
    if (const QZSymbolPtr local = currentScope()->lookupSymbol(plain);
        local && local->storageClass() == QZStorageClass::Local) {
        const bool programLabel = named && (named->storageClass() == QZStorageClass::Function ||
                                            named->storageClass() == QZStorageClass::Global);
        const std::optional<std::string> reached =
            QZ6502RuntimeDefines(name) ? std::optional<std::string>(name)
                                       : programLabel ? std::nullopt : QZ6502RuntimeLabelOfAnotherCase(name);
        if (reached)
            diagnostics_.emitError(QZFormat("inline assembly names '%@', which is the 6502 runtime's label '%@', not "
                                            "the %@ '%@': a block names a local or parameter as it is declared; "
                                            "write '%@'",
                                            name, *reached, inlineAsmVariableKind(*local, false), plain, plain),
                                   at);
        return;
    }
    if (named) {
        if (!QZ6502RuntimeDefines(name)) return;
        refuseRuntimeLabelOfProgramSymbol(name, plain, *named, "the 6502 runtime's own label", at);
        return;
    }
    // qza reaches a label by its name in another case, the runtime's too: '_TMP' beside a global
    // 'tmp' is the runtime's '_tmp', as '_tmp' is, and '__PUTC' the runtime's '__putc'.
    if (!QZ6502RuntimeDefines(name) && !QZ6502RuntimeLabelOfAnotherCase(name)) return;
    for (const std::string& declared : globalScope_->symbolNames()) {
        const std::string label = "_" + declared;
        if (!QZ6502RuntimeDefines(label) || !QZSameNameIgnoringCase(declared, plain)) continue;
        const QZSymbolPtr symbol = globalScope_->lookupLocalSymbol(declared);
        if (!symbol || (symbol->storageClass() != QZStorageClass::Function &&
                        symbol->storageClass() != QZStorageClass::Global))
            continue;
        refuseRuntimeLabelOfProgramSymbol(
            name, declared, *symbol, QZFormat("the 6502 runtime's label '%@' in another case", label), at);
        return;
    }
}

void QZSemanticAnalyzer::refuseRuntimeLabelOfProgramSymbol(const std::string& name, const std::string& plain,
                                                           const QZSymbol& symbol, const std::string& runtimeLabel,
                                                           const QZSourceLocation& at) {
    if (symbol.storageClass() == QZStorageClass::Function) {
        refuseRuntimeLabelOfFunction(
            QZFormat("inline assembly names '%@', which is %@, not the function '%@'", name, runtimeLabel, plain),
            plain, at);
        return;
    }
    if (symbol.storageClass() != QZStorageClass::Global) return;
    diagnostics_.emitError(QZFormat("inline assembly names '%@', which is %@, not the global '%@': the program's "
                                    "'%@' is '%@' in a block; write that",
                                    name, runtimeLabel, plain, plain, inlineAsmNameOfGlobal(plain)),
                           at);
}

void QZSemanticAnalyzer::refuseRuntimeLabelOfFunction(const std::string& head, const std::string& plain,
                                                      const QZSourceLocation& at) {
    const std::vector<const QZFunctionDeclNode*> defined = definedFunctionsNamed(plain);
    if (defined.empty()) {
        // Declared without a body: a name the program calls as the runtime's entry ('_putc') is
        // the runtime's routine, and the block's name reaches it as the calls do (one the runtime
        // does not have is refused as its calls are). Any other function has nothing behind it
        // in a whole program, as its calls are told.
        if (plain[0] == '_') return;
        const bool definedElsewhere =
            !wholeProgram_ ||
            (importedFunctionAttrs_ && importedFunctionAttrs_->count(QZLabelGenerator::labelForFunction(plain)));
        if (!definedElsewhere) {
            diagnostics_.emitError(QZFormat("%@: '%@' is declared but never defined", head, plain), at);
            return;
        }
        // The module that defines it labels it as a function the program defines.
        diagnostics_.emitError(QZFormat("%@: the program's '%@' is '%@' in a block; write that", head, plain,
                                        QZ6502ProgramLabel(plain, true)),
                               at);
        return;
    }
    // An overloaded function has a label for each overload, none of them '_name$0'.
    if (defined.size() > 1 || defined.front()->symbolName() != plain) {
        std::string labels;
        for (size_t i = 0; i < defined.size(); ++i)
            labels += QZFormat("%@'%@' for %@", i == 0 ? "" : ", ",
                               QZ6502ProgramLabel(defined[i]->symbolName(), true), writtenSignature(*defined[i]));
        diagnostics_.emitError(QZFormat("%@: the program's '%@' is overloaded, and a block reaches each overload by "
                                        "its label (%@); write that of the one meant",
                                        head, plain, labels),
                               at);
        return;
    }
    diagnostics_.emitError(QZFormat("%@: the program's '%@' is '%@' in a block; write that", head, plain,
                                    QZ6502ProgramLabel(plain, true)),
                           at);
}
