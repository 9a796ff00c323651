// What the analysis checks in an inline-assembly block, each at the line it was written on: the
// names its operands use mean what they mean in qz code there (a local or parameter, then an
// instance variable, then a global), and an instance variable, which lives in the object and
// has no fixed address, is refused with the way to reach it; a name qza would read otherwise
// than the user meant ('ASL a' with a variable 'a'); a '.' label named like one of qza's
// directives; an RTS, which would leave the function without undoing its frame; a block
// reading through two pointers that carry heap banks, of which only one bank can be selected;
// the names a block gives the whole program (a label without '.', an assigned name), which must
// not be a variable's nor mean two things; and what a block cannot hold: a macro, a directive
// that places what follows elsewhere, a 65C02 instruction.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "common/Format.h"
#include "common/AsmStatements.h"
#include "common/RuntimeLabels.h"
#include "frontend/PointerType.h"
#include "sema/TypeCasts.h"
#include "sema/NearNames.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeQueries.h"

namespace {

// The words qza reads as directives wherever they stand, so that no label can have their name.
constexpr std::array<std::string_view, 5> kDirectiveWords = {".byte", ".word", ".org", ".dbyte", ".end"};

bool isDirectiveWord(std::string_view label) {
    for (std::string_view word : kDirectiveWords)
        if (label == word) return true;
    return false;
}

// The shifts and rotates whose accumulator form qza also takes written "a".
bool shiftsAccumulator(std::string_view mnemonic) {
    for (std::string_view shift : {"ASL", "LSR", "ROL", "ROR"})
        if (QZAsmWordIs(mnemonic, shift)) return true;
    return false;
}

// Whether the block calls a label it defines itself: then an RTS may end that subroutine.
bool callsOwnLabel(const std::vector<QZAsmStatement>& statements) {
    for (const QZAsmStatement& call : statements) {
        if (!QZAsmWordIs(call.mnemonic, "JSR")) continue;
        for (const QZAsmStatement& target : statements)
            if (!target.label.empty() && target.label == call.operand) return true;
    }
    return false;
}

// The pointer an operand reads through as "(p),Y" or "(p,X)", blanks and letter case aside;
// empty for any other operand.
std::string indirectPointerOf(std::string_view operand) {
    std::string packed;
    for (char c : operand)
        if (c != ' ' && c != '\t') packed += c;
    if (packed.size() < 5 || packed.front() != '(') return "";
    const std::string_view tail = std::string_view(packed).substr(packed.size() - 3);
    if (QZAsmWordIs(tail.substr(0, 2), "),") && QZAsmWordIs(tail.substr(2), "Y")) return packed.substr(1, packed.size() - 4);
    if (QZAsmWordIs(tail.substr(0, 1), ",") && QZAsmWordIs(tail.substr(1, 1), "X") && tail[2] == ')')
        return packed.substr(1, packed.size() - 4);
    return "";
}

// Whether a pointer of the type carries a bank as its third byte: a heap pointer on the 6502,
// and a banked: or raw: one. A main: or shadow: pointer reaches main memory whatever bank the
// data window shows.
bool typeCarriesBank(const QZTypePtr& type) {
    const auto pointer = QZTypeAs<QZPointerType>(type);
    return pointer && type_queries::carriesBank(*pointer);
}

// How qz code copies between two such pointers: by element, or by field for an object or struct.
std::string copyInQz(const QZTypePtr& type, const std::string& to, const std::string& from) {
    const auto pointer = QZTypeAs<QZPointerType>(type);
    const QZTypePtr pointee = pointer ? pointer->pointeeType() : nullptr;
    if (pointee && !pointee->isInteger() && !pointee->isPointerLike()) return QZFormat("%@.f = %@.f", to, from);
    return QZFormat("%@[i] = %@[i]", to, from);
}

// The directives that place what follows elsewhere than where the block stands: the rest of the
// function would follow them there, away from the code that runs into the block.
bool placesElsewhere(std::string_view directive) {
    for (std::string_view word : {".ORG", ".BANK", ".CODE_REGIONS", ".SPILL_POINT", ".CLOAKED_SEGMENT",
                                  ".CLOAKED_SEGMENT_END", ".SHADOW_RANGES", ".SHADOW_STAGE"})
        if (QZAsmWordIs(directive, word)) return true;
    return false;
}

// The value an assignment's operand ("= $10") gives when it is a plain number ($ hexadecimal,
// % binary or decimal digits), in decimal, so that one value written two ways agrees; any
// other operand as written.
std::string assignedValueText(const std::string& operand) {
    std::string_view text = operand;
    if (!text.empty() && text.front() == '=') text.remove_prefix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    uint64_t base = 10;
    if (!text.empty() && (text.front() == '$' || text.front() == '%')) {
        base = text.front() == '$' ? 16 : 2;
        text.remove_prefix(1);
    }
    if (text.empty()) return operand;
    uint64_t value = 0;
    for (char c : text) {
        const uint64_t digit = c >= '0' && c <= '9'   ? uint64_t(c - '0')
                               : c >= 'a' && c <= 'f' ? uint64_t(c - 'a' + 10)
                               : c >= 'A' && c <= 'F' ? uint64_t(c - 'A' + 10)
                                                      : base;
        if (digit >= base || value > (UINT64_MAX - digit) / base) return operand;
        value = value * base + digit;
    }
    return std::to_string(value);
}

}  // namespace

std::string QZSemanticAnalyzer::inlineAsmVariableKind(const QZSymbol& symbol, bool inInstanceMethod) const {
    if (symbol.storageClass() == QZStorageClass::Local)
        return QZNodeAs<QZVariableDeclNode>(symbol.binding().declaration) ? "local" : "parameter";
    if (globalScope_ && globalScope_->lookupLocalSymbol(symbol.symbolName()).get() == &symbol) return "global";
    return inInstanceMethod ? "instance variable" : "class variable";
}

bool QZSemanticAnalyzer::hidesLocal(const QZSymbol& symbol) const {
    // The scope that declares the symbol, then what its name means just outside it.
    QZScopePtr scope = currentScope();
    while (scope && scope->lookupLocalSymbol(symbol.symbolName()).get() != &symbol) scope = scope->parentScope();
    if (!scope || !scope->parentScope()) return false;
    const QZSymbolPtr outer = scope->parentScope()->lookupSymbol(symbol.symbolName());
    return outer && outer->storageClass() == QZStorageClass::Local;
}

void QZSemanticAnalyzer::checkInlineAsmProgramName(const std::string& name, InlineAsmProgramName definition) {
    auto [first, fresh] = inlineAsmProgramNames_.try_emplace(name, definition);
    if (fresh) return;
    const InlineAsmProgramName& earlier = first->second;
    const std::string where = QZFormat("%@:%lu", earlier.at.filename(), earlier.at.line());
    if (earlier.isLabel && definition.isLabel) {
        // One block's label twice is qza's duplicate, said at the block's lines.
        if (earlier.block == definition.block) return;
        diagnostics_.emitError(QZFormat("inline assembly defines the label '%@', which an asm block defines too (%@): "
                                        "a label without '.' is one label of the whole program; begin it with '.' "
                                        "to keep it to its block",
                                        name, where),
                               definition.at);
    } else if (earlier.isLabel || definition.isLabel) {
        diagnostics_.emitError(QZFormat("inline assembly %@ '%@', which an asm block %@ (%@): a name is either a "
                                        "label or assigned; give one of them a name of its own",
                                        definition.isLabel ? "defines the label" : "assigns", name,
                                        earlier.isLabel ? "defines as a label" : "assigns", where),
                               definition.at);
    } else if (earlier.value != definition.value) {
        // qza gives an assigned name its last value everywhere, also above the assignment.
        diagnostics_.emitError(QZFormat("inline assembly assigns '%@', which is assigned otherwise at %@ (%@): qza "
                                        "gives an assigned name one value, its last, in every block; give each "
                                        "value a name of its own",
                                        definition.written, where, earlier.written),
                               definition.at);
    }
}

std::optional<QZSemanticAnalyzer::InlineAsmNameReached> QZSemanticAnalyzer::inlineAsmLabelReachedBy(
    const std::string& name) const {
    // The label of that spelling wins; failing that, the one of another case, which qza takes
    // only where there is one.
    const std::optional<std::string> runtime = QZ6502RuntimeLabelReachedBy(name);
    if (runtime && *runtime == name) return InlineAsmNameReached{"the 6502 runtime's label", name, name};
    std::vector<InlineAsmNameReached> reached;
    if (runtime) reached.push_back({"the 6502 runtime's label", *runtime, *runtime});
    // A global is reached by its plain name, which the code generator gives it beside its label;
    // the plain name of one a local hides means the local in a block, so its label is written.
    for (const std::string& declared : globalScope_ ? globalScope_->symbolNames() : std::vector<std::string>()) {
        if (declared == name || !QZSameNameIgnoringCase(declared, name)) continue;
        const QZSymbolPtr global = globalScope_->lookupLocalSymbol(declared);
        if (!global || global->storageClass() != QZStorageClass::Global || inlineAsmNameOfGlobal(declared) != declared)
            continue;
        const bool hidden = currentScope()->lookupSymbol(declared) != global;
        reached.push_back({"the global", declared, hidden ? QZ6502ProgramLabel(declared, true) : declared});
    }
    if (reached.size() != 1) return std::nullopt;
    return reached.front();
}

void QZSemanticAnalyzer::warnOfLocalInAnotherCase(const std::string& name, const QZSourceLocation& at) {
    // qza reaches a label by a name in another case, so a global is reached so too (through
    // its plain name), and a label of the runtime; a local or parameter has no label, and the
    // block reaches it only by its name as declared. What the name reaches is said where it is
    // known; else it may still be a platform symbol or another label qza finds: a warning, not
    // an error.
    for (QZScopePtr scope = currentScope(); scope && scope != globalScope_; scope = scope->parentScope())
        for (const std::string& declared : scope->symbolNames()) {
            if (declared == name || !QZSameNameIgnoringCase(declared, name)) continue;
            const QZSymbolPtr local = scope->lookupLocalSymbol(declared);
            if (!local || local->storageClass() != QZStorageClass::Local) continue;
            const std::string kind = inlineAsmVariableKind(*local, false);
            if (const std::optional<InlineAsmNameReached> reached = inlineAsmLabelReachedBy(name)) {
                diagnostics_.emitWarning(
                    QZFormat("inline assembly names '%@', which reaches %@ '%@' (qza finds a label in any letter "
                             "case), not the %@ '%@', which a block names only in the case it is declared in: write "
                             "'%@' for %@ or '%@' for the %@",
                             name, reached->what, reached->name, kind, declared, reached->written, reached->what,
                             declared, kind),
                    at);
                return;
            }
            diagnostics_.emitWarning(QZFormat("inline assembly names '%@', which is not the %@ '%@': a block names a "
                                              "local or parameter in the letter case it is declared in, not in "
                                              "another case as qza's labels; write '%@'",
                                              name, kind, declared, declared),
                                     at);
            return;
        }
}

void QZSemanticAnalyzer::refuse65C02Form(const QZAsmStatement& statement, const QZSourceLocation& at) {
    // qza refuses these too, but quoting its own text, where the block's names are addresses.
    const bool increments = QZAsmWordIs(statement.mnemonic, "INC") || QZAsmWordIs(statement.mnemonic, "DEC");
    if (increments && QZAsmWordIs(statement.operand, "A") && !variableNamed(statement.operand)) {
        const bool up = QZAsmWordIs(statement.mnemonic, "INC");
        diagnostics_.emitError(QZFormat("'%@ %@' is the 65C02's accumulator form, which the qz CPU does not have: "
                                        "write %@",
                                        statement.mnemonic, statement.operand, up ? "CLC : ADC #1" : "SEC : SBC #1"),
                               at);
        return;
    }
    // "(p)" without an index reads through p on the 65C02; only JMP has that form on the 6502.
    // The block's text comes back from its tokens, with blanks inside the parentheses.
    std::string operand;
    for (char c : statement.operand)
        if (c != ' ' && c != '\t') operand += c;
    if (operand.size() < 3 || operand.front() != '(' || operand.back() != ')' ||
        operand.find(',') != std::string::npos || QZAsmWordIs(statement.mnemonic, "JMP") || statement.mnemonic.empty() ||
        statement.mnemonic[0] == '.')
        return;
    const std::string pointer = operand.substr(1, operand.size() - 2);
    diagnostics_.emitError(QZFormat("'%@ %@' is the 65C02's (zp) form, which the qz CPU does not have: write LDY #0 : "
                                    "%@ (%@),Y",
                                    statement.mnemonic, operand, statement.mnemonic, pointer),
                           at);
}

QZSymbolPtr QZSemanticAnalyzer::variableNamed(const std::string& name) {
    QZSymbolPtr symbol = currentScope()->lookupSymbol(name);
    if (!symbol) return nullptr;
    const QZStorageClass storage = symbol->storageClass();
    return storage == QZStorageClass::Local || storage == QZStorageClass::Global ? symbol : nullptr;
}

void QZSemanticAnalyzer::refuseAccumulatorShiftBeside(const QZAsmStatement& statement, const QZSymbol& symbol,
                                                      bool inInstanceMethod, const QZSourceLocation& at) {
    const std::string& name = symbol.symbolName();
    const std::string& shift = statement.mnemonic;
    const std::string kind = inlineAsmVariableKind(symbol, inInstanceMethod);
    // A class variable is the static instance's, in a static method.
    const std::string written = kind == "global" ? "_" + name : name + "+0";
    if (kind == "instance variable") {
        diagnostics_.emitError(QZFormat("'%@ %@' shifts the accumulator, not the instance variable '%@', which a "
                                        "block cannot name: write '%@' alone for the accumulator",
                                        shift, statement.operand, name, shift),
                               at);
        return;
    }
    diagnostics_.emitError(QZFormat("'%@ %@' shifts the accumulator, not the %@ '%@': write '%@ %@' for the %@, or '%@' "
                                    "alone for the accumulator",
                                    shift, statement.operand, kind, name, shift, written, kind, shift),
                           at);
}

void QZSemanticAnalyzer::checkInlineAsmStatements(QZAsmBlockNode& node) {
    const auto& starts = node.lineStarts();
    const bool positioned = starts.size() == node.lines().size();
    auto lineAt = [&](size_t line) {
        return positioned ? node.location().movedTo(starts[line].line, starts[line].column) : node.location();
    };
    const std::vector<QZAsmStatement> statements = QZAsmStatementsOf(node.lines());
    const bool hasOwnSubroutine = callsOwnLabel(statements);
    const bool inInstanceMethod = currentClassNode_ && currentMethod_ && !currentMethod_->isStatic();
    // A label the block defines is that label wherever the block names it.
    std::vector<std::string> ownLabels;
    for (const QZAsmStatement& statement : statements)
        if (!statement.label.empty() && statement.label[0] != '.') ownLabels.push_back(statement.label);
    std::vector<std::string> localNames, localKeys;
    // The first pointer with a heap bank that the block reads through: the code generator selects
    // its bank for the whole block, so a second one, which may be in another bank, is refused.
    std::string bankedPointer;
    for (const QZAsmStatement& statement : statements) {
        const QZSourceLocation at = lineAt(statement.line);
        const std::string pointer = indirectPointerOf(statement.operand);
        if (!pointer.empty() && pointer != bankedPointer &&
            std::find(statement.names.begin(), statement.names.end(), pointer) != statement.names.end()) {
            const QZSymbolPtr symbol = currentScope()->lookupSymbol(pointer);
            if (symbol && typeCarriesBank(symbol->symbolType())) {
                if (bankedPointer.empty())
                    bankedPointer = pointer;
                else
                    diagnostics_.emitError(
                        QZFormat("inline assembly reads through both '%@' and '%@', which may point into different "
                                 "heap banks: a block runs with the bank of the first pointer it reads through "
                                 "selected; reach each in a block of its own, or copy between them in qz (%@)",
                                 bankedPointer, pointer, copyInQz(symbol->symbolType(), pointer, bankedPointer)),
                        at);
            }
        }
        if (statement.label.size() > 1 && statement.label[0] == '.' && isDirectiveWord(statement.label))
            diagnostics_.emitError(
                QZFormat("'%@' is the name of a directive and cannot be a label", statement.label), at);
        // A label without '.' and an assigned name are names of the whole program: named like a
        // variable here, the block's own uses of the name would reach the label, and the
        // compiler's own name for a global would take the block's value in every block.
        const std::string_view programLabel =
            statement.label.empty() || statement.label[0] == '.'
                ? std::string_view()
                : std::string_view(statement.label).substr(statement.label[0] == '>' ? 1 : 0);
        if (const QZSymbolPtr variable = programLabel.empty() ? nullptr : variableNamed(std::string(programLabel)))
            diagnostics_.emitError(
                QZFormat("inline assembly defines the label '%@', which is the name of the %@ '%@' here: the "
                         "block's '%@' would mean the label, not the variable; begin the label with '.' to keep it "
                         "to its block, or give it a name of its own",
                         programLabel, inlineAsmVariableKind(*variable, inInstanceMethod), programLabel, programLabel),
                at);
        if (const QZSymbolPtr variable = statement.assigned.empty() ? nullptr : variableNamed(statement.assigned))
            diagnostics_.emitError(
                QZFormat("inline assembly assigns '%@', which is the name of the %@ '%@' here: qza gives a name "
                         "one value for the whole program, so the block would change what '%@' means everywhere; "
                         "store into the variable (LDA #value : STA %@), or give the assigned name one of its own",
                         statement.assigned, inlineAsmVariableKind(*variable, inInstanceMethod), statement.assigned,
                         statement.assigned, statement.assigned),
                at);
        // "INX:INY" reads as a label INX: qza refuses it too, but quoting its own text.
        if (QZAsmIsMnemonic(programLabel))
            diagnostics_.emitError(QZFormat("'%@' before the ':' is a mnemonic, not a label: statements on one line "
                                            "are joined with ' : ' (a blank, a colon, a blank)",
                                            programLabel),
                                   at);
        // The runtime assembled beside the program has labels of its own: a second one of the
        // name would be refused by qza at the runtime's line, or stand for the runtime's.
        if (!programLabel.empty() && QZ6502RuntimeDefines(programLabel))
            diagnostics_.emitError(
                QZFormat("inline assembly defines the label '%@', which is a label of the 6502 runtime: a program "
                         "has one label of a name; give the block's label a name of its own (or begin it with '.' "
                         "to keep it to its block)",
                         programLabel),
                at);
        // The compiler labels a function or global 'name' as '_name', ahead of or after the
        // block: a second label of that name would be refused by qza at the compiler's line.
        else if (programLabel.size() > 1 && programLabel[0] == '_' && globalScope_)
            if (const QZSymbolPtr named = globalScope_->lookupLocalSymbol(std::string(programLabel.substr(1)));
                named && (named->storageClass() == QZStorageClass::Function ||
                          named->storageClass() == QZStorageClass::Global))
                diagnostics_.emitError(
                    QZFormat("inline assembly defines the label '%@', which is the label of the %@ '%@': a program "
                             "has one label of a name; give the block's label a name of its own",
                             programLabel,
                             named->storageClass() == QZStorageClass::Function ? "function" : "global",
                             programLabel.substr(1)),
                    at);
        if (!programLabel.empty())
            checkInlineAsmProgramName(std::string(programLabel), {true, "", "", at, &node});
        if (!statement.assigned.empty()) {
            // Two assignments agree when they read alike and their names mean the same
            // variables: a local of one function is not the local of its name in another.
            std::string value = assignedValueText(statement.operand);
            for (const std::string& used : statement.names)
                if (const QZSymbolPtr variable = variableNamed(used);
                    variable && variable->storageClass() == QZStorageClass::Local)
                    value += " " + used + "@" +
                             std::to_string(reinterpret_cast<uintptr_t>(variable->binding().declaration));
            checkInlineAsmProgramName(statement.assigned,
                                      {false, std::move(value),
                                       QZFormat("%@ %@", statement.assigned, statement.operand), at, &node});
        }
        if (QZAsmWordIs(statement.mnemonic, ".MACRO"))
            diagnostics_.emitError("inline assembly cannot define a macro: its body would take the rest of the "
                                   "function's code; write the lines out in the block",
                                   at);
        if (placesElsewhere(statement.mnemonic))
            diagnostics_.emitError(
                QZFormat("'%@ %@' in inline assembly places what follows elsewhere, and the rest of the function "
                         "with it: a block's code and data stay where the block stands",
                         statement.mnemonic, statement.operand),
                at);
        // "LDA #1:STA x": qza would refuse it too, but quoting its own text, where x is an address.
        if (!statement.mnemonic.empty() && statement.mnemonic[0] != '.' && statement.assigned.empty() &&
            statement.operand.find(':') != std::string::npos && statement.operand.find_first_of("\"'") == std::string::npos)
            diagnostics_.emitError(QZFormat("'%@ %@' is followed by a ':' without a blank before it: statements on one "
                                            "line are joined with ' : ' (a blank, a colon, a blank)",
                                            statement.mnemonic,
                                            statement.operand.substr(0, statement.operand.find(':'))),
                                   at);
        refuse65C02Form(statement, at);
        if (QZAsmIs65C02Only(statement.mnemonic))
            diagnostics_.emitError(QZFormat("'%@%@%@' is a 65C02 instruction, which the qz CPU does not have%@",
                                            statement.mnemonic, statement.operand.empty() ? "" : " ",
                                            statement.operand,
                                            QZAsmWordIs(statement.mnemonic, "STZ")
                                                ? QZFormat(": store a zero with LDA #0 : STA %@", statement.operand)
                                                : std::string()),
                                   at);
        if (QZAsmWordIs(statement.mnemonic, "RTS") && !hasOwnSubroutine)
            diagnostics_.emitWarning("RTS in inline assembly returns past the end of the function's frame and "
                                     "what it releases: leave the block and write 'return'",
                                     at);
        for (const std::string& name : statement.names) {
            if (std::find(ownLabels.begin(), ownLabels.end(), name) != ownLabels.end()) continue;
            refuseRuntimeLabelOfProgramName(name, at);
            noteBlockNameOfUndefinedFunction(name, at);
            QZSymbolPtr symbol = currentScope()->lookupSymbol(name);
            // The receiver is a value of the method, in no place an instruction can name.
            if (name == "self" && inInstanceMethod && !variableNamed(name)) {
                diagnostics_.emitError(
                    QZFormat("inline assembly cannot name 'self', which has no fixed address an instruction can "
                             "name: copy it into a local before the block (%@@ me = self;) and name the local, as "
                             "(me),Y",
                             currentClassNode_->className()),
                    at);
                continue;
            }
            // qza reads a lone 'a' after a shift as the accumulator, which is what a 6502
            // programmer means by it; a variable of that name would make the same text a shift
            // in memory instead, so the text is refused whatever kind of variable the name has
            // (local, parameter, global, class or instance variable), with the way to write each
            // meaning.
            if (symbol && shiftsAccumulator(statement.mnemonic) && QZAsmWordIs(statement.operand, "A") &&
                QZAsmWordIs(name, "A")) {
                refuseAccumulatorShiftBeside(statement, *symbol, inInstanceMethod, at);
                continue;
            }
            if (!symbol) warnOfLocalInAnotherCase(name, at);
            if (symbol && symbol->storageClass() == QZStorageClass::Local &&
                std::find(localNames.begin(), localNames.end(), name) == localNames.end()) {
                localNames.push_back(name);
                // The block reaches the declaration the name means here (a later declaration of
                // the name has a key of its own); one of an earlier loop or block, whose scope
                // has ended, hides nothing. A text that names a variable hiding another still in
                // scope is refused: a reader of the text cannot tell which it means.
                auto decl = QZNodeAs<QZVariableDeclNode>(symbol->binding().declaration);
                localKeys.push_back(decl ? decl->localKey() : name);
                if (decl && decl->localKey() != decl->varName() && hidesLocal(*symbol))
                    diagnostics_.emitError(
                        QZFormat("inline assembly names '%@', which hides another variable of that name in this "
                                 "function: give one of them a name of its own",
                                 name),
                        at);
            }
            if (!symbol || symbol->storageClass() != QZStorageClass::Global) continue;
            const bool isGlobal = globalScope_ && globalScope_->lookupLocalSymbol(name) == symbol;
            if (!isGlobal) {
                // An instance variable: in a static method the class's static instance holds it
                // at a fixed address; in an instance method it is in the object.
                if (!inInstanceMethod) continue;
                const std::string type = symbol->symbolType() ? symbol->symbolType()->displayName() : "u8";
                diagnostics_.emitError(
                    QZFormat("inline assembly names the instance variable '%@', which lives in the object and has "
                             "no fixed address an instruction can name: copy it into a local of another name "
                             "before the block (%@ %@Copy = %@;) and back after it (%@ = %@Copy;), and name the "
                             "local",
                             name, type, name, name, name, name),
                    at);
                continue;
            }
        }
    }
    node.setLocalNames(std::move(localNames));
    node.setLocalKeys(std::move(localKeys));
    node.setBankPointer(std::move(bankedPointer));
}
