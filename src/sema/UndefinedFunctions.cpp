// A function declared without a body that nothing defines: not the program (a prototype with a
// definition folds into it, a joined file's definitions are the program's), not another module,
// not the runtime (`_putc`, the printers, the mathematics: RuntimeRoutines.h). A call of it, its
// address or a block's name for its label would leave the link to fail far from the source,
// blaming the compiler on the 6502, so each is refused where it is written. A declaration nobody
// uses costs nothing and stays silent, as unused prototypes in a C header do.
//
// A block that gives the label a value (`__beep = $FFD2`, a routine in ROM) or defines it defines
// the function for qza, in whatever block and wherever it stands: so the uses are judged once
// every block is read.
#include <set>

#include "common/Format.h"
#include "common/RuntimeLabels.h"
#include "sema/LabelGenerator.h"
#include "sema/RuntimeRoutines.h"
#include "sema/SemanticAnalyzer.h"

namespace {

std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// What the 6502 calls a function declared without a body: its name (mangled where overloaded)
// behind one underscore, from its call-graph label "_fn_...".
std::string labelOnThe6502(const std::string& callGraphLabel) { return "_" + callGraphLabel.substr(4); }

}  // namespace

bool QZSemanticAnalyzer::definedNowhere(const std::string& name, const std::string& label) const {
    if (!wholeProgram_ || name.empty() || !externalFunctions_.count(label)) return false;
    if (importedFunctionAttrs_ && importedFunctionAttrs_->count(label)) return false;  // another module's
    return !QZRuntimeDefinesRoutine(name);
}

void QZSemanticAnalyzer::reportCallOfUndefinedPrototype(const std::string& name, const std::string& label,
                                                        const QZSourceLocation& location) {
    if (!definedNowhere(name, label)) return;
    recordUseOfUndefinedFunction(name, label, QZFormat("'%@'", name), false, location);
}

// `subject` says what names the function. A name that begins with '_' is named as the runtime's
// routines are: the message says that the runtime has none of it either, and which of them is
// near (spelled as a block names it where a block named the function).
void QZSemanticAnalyzer::recordUseOfUndefinedFunction(const std::string& name, const std::string& label,
                                                      const std::string& subject, bool inBlock,
                                                      const QZSourceLocation& at) {
    if (name.front() != '_') {
        usesOfUndefinedFunctions_.push_back(
            {labelOnThe6502(label), QZFormat("%@ is declared but never defined", subject), "", at});
        return;
    }
    const std::optional<std::string> near = QZRuntimeRoutineNear(name);
    std::string note;
    if (near) {
        note = inBlock ? QZFormat("did you mean the runtime's '%@' ('_%@' in a block)?", *near, *near)
                       : QZFormat("did you mean the runtime's '%@'?", *near);
    }
    usesOfUndefinedFunctions_.push_back(
        {labelOnThe6502(label), QZFormat("%@ is declared, but neither the program nor the runtime defines it", subject),
         note, at});
}

void QZSemanticAnalyzer::noteBlockNameOfUndefinedFunction(const std::string& name, const QZSourceLocation& at) {
    // A function 'beep' is '_beep' in a block, '_beep' is '__beep'; a name the program gives a
    // variable is the variable's.
    if (!wholeProgram_ || name.size() < 2 || name[0] != '_' || !globalScope_ || currentScope()->lookupSymbol(name))
        return;
    const std::string plain = name.substr(1);
    // The runtime's own label ('_tmp' beside 'void tmp();') is refused with what it reaches.
    if (plain[0] != '_' && QZ6502RuntimeDefines(name)) return;
    const QZSymbolPtr named = globalScope_->lookupLocalSymbol(plain);
    const std::string label = QZLabelGenerator::labelForFunction(plain);
    if (!named || named->storageClass() != QZStorageClass::Function || !definedNowhere(plain, label)) return;
    recordUseOfUndefinedFunction(plain, label,
                                 QZFormat("inline assembly names '%@', the label of '%@', which", name, plain), true, at);
}

void QZSemanticAnalyzer::reportUsesOfUndefinedFunctions() {
    if (usesOfUndefinedFunctions_.empty()) return;
    std::set<std::string> blockNames;  // qza reaches a label by its name in any case
    for (const auto& [name, definition] : inlineAsmProgramNames_) blockNames.insert(lowered(name));
    // An overload's address may be chosen again for one expression (an argument checked twice).
    std::set<std::string> told;
    for (const UseOfUndefinedFunction& use : usesOfUndefinedFunctions_) {
        if (blockNames.count(lowered(use.label))) continue;
        if (!told.insert(QZFormat("%@:%lu:%lu:%@", use.at.filename(), use.at.line(), use.at.column(), use.message))
                 .second)
            continue;
        diagnostics_.emitError(use.message, use.at);
        if (!use.note.empty()) diagnostics_.emitNote(use.note, use.at);
    }
    usesOfUndefinedFunctions_.clear();
}
