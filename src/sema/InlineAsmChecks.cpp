// What the analysis checks in an inline-assembly block, each at the line it was written on: the
// names its operands use mean what they mean in qz code there (a local or parameter, then an
// instance variable, then a global), and an instance variable, which lives in the object and
// has no fixed address, is refused with the way to reach it; a name qza would read otherwise
// than the user meant ('ASL a' with a variable 'a'); a '.' label named like one of qza's
// directives; an RTS, which would leave the function without undoing its frame; and a block
// reading through two pointers that carry heap banks, of which only one bank can be selected.
#include <algorithm>
#include <array>
#include <string_view>

#include "common/Format.h"
#include "common/AsmStatements.h"
#include "frontend/PointerType.h"
#include "sema/TypeCasts.h"
#include "sema/SemanticAnalyzer.h"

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

// Whether a pointer of the type carries a heap bank as its third byte.
bool carriesHeapBank(const QZTypePtr& type) {
    const auto pointer = QZTypeAs<QZPointerType>(type);
    return pointer && pointer->placement() == QZPointerPlacement::Heap && pointer->byteWidth() == 3;
}

}  // namespace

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
    std::vector<std::string> localNames;
    // The first pointer with a heap bank that the block reads through: the code generator selects
    // its bank for the whole block, so a second one, which may be in another bank, is refused.
    std::string bankedPointer;
    for (const QZAsmStatement& statement : statements) {
        const QZSourceLocation at = lineAt(statement.line);
        const std::string pointer = indirectPointerOf(statement.operand);
        if (!pointer.empty() && pointer != bankedPointer &&
            std::find(statement.names.begin(), statement.names.end(), pointer) != statement.names.end()) {
            const QZSymbolPtr symbol = currentScope()->lookupSymbol(pointer);
            if (symbol && carriesHeapBank(symbol->symbolType())) {
                if (bankedPointer.empty())
                    bankedPointer = pointer;
                else
                    diagnostics_.emitError(
                        QZFormat("inline assembly reads through both '%@' and '%@', which may point into different "
                                 "heap banks: a block runs with the bank of the first pointer it reads through "
                                 "selected; reach each in a block of its own, or copy between them in qz "
                                 "(%@[i] = %@[i])",
                                 bankedPointer, pointer, pointer, bankedPointer),
                        at);
            }
        }
        if (statement.label.size() > 1 && statement.label[0] == '.' && isDirectiveWord(statement.label))
            diagnostics_.emitError(
                QZFormat("'%@' is the name of a directive and cannot be a label", statement.label), at);
        if (QZAsmWordIs(statement.mnemonic, "RTS") && !hasOwnSubroutine)
            diagnostics_.emitWarning("RTS in inline assembly returns past the end of the function's frame and "
                                     "what it releases: leave the block and write 'return'",
                                     at);
        for (const std::string& name : statement.names) {
            if (std::find(ownLabels.begin(), ownLabels.end(), name) != ownLabels.end()) continue;
            QZSymbolPtr symbol = currentScope()->lookupSymbol(name);
            // qza reads a lone 'a' after a shift as the accumulator, which is what a 6502
            // programmer means by it; a local or parameter of that name would make the same
            // text a shift in memory instead, so the text is refused whatever kind of variable
            // the name has, with the way to write each meaning.
            if (symbol && symbol->storageClass() == QZStorageClass::Local && shiftsAccumulator(statement.mnemonic) &&
                QZAsmWordIs(statement.operand, "A") && QZAsmWordIs(name, "A")) {
                const char* kind = QZNodeAs<QZVariableDeclNode>(symbol->binding().declaration) ? "local" : "parameter";
                diagnostics_.emitError(
                    QZFormat("'%@ %@' shifts the accumulator, not the %@ '%@': write '%@ %@+0' for the %@, or '%@' "
                             "alone for the accumulator",
                             statement.mnemonic, statement.operand, kind, name, statement.mnemonic, name, kind,
                             statement.mnemonic),
                    at);
            }
            if (symbol && symbol->storageClass() == QZStorageClass::Local &&
                std::find(localNames.begin(), localNames.end(), name) == localNames.end()) {
                localNames.push_back(name);
                // The text reaches a local by its name alone, which here would mean the first
                // variable the function declared under it.
                auto decl = QZNodeAs<QZVariableDeclNode>(symbol->binding().declaration);
                if (decl && decl->localKey() != decl->varName())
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
                             "no fixed address an instruction can name: copy it into a local before the block "
                             "(%@ v = %@;) and back after it (%@ = v;), and name the local",
                             name, type, name, name),
                    at);
                continue;
            }
            if (shiftsAccumulator(statement.mnemonic) && QZAsmWordIs(statement.operand, "A") &&
                QZAsmWordIs(name, "A"))
                diagnostics_.emitError(
                    QZFormat("'%@ %@' shifts the accumulator, not the global '%@': write '%@ _%@' for the global, "
                             "or '%@' alone for the accumulator",
                             statement.mnemonic, statement.operand, name, statement.mnemonic, name,
                             statement.mnemonic),
                    at);
        }
    }
    node.setLocalNames(std::move(localNames));
}
