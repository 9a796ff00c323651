// What the analysis checks in an inline-assembly block, each at the line it was written on: the
// names its operands use mean what they mean in qz code there (a local or parameter, then an
// instance variable, then a global), and an instance variable, which lives in the object and
// has no fixed address, is refused with the way to reach it; a name qza would read otherwise
// than the user meant ('ASL a' with a global 'a'); a '.' label named like one of qza's
// directives; and an RTS, which would leave the function without undoing its frame.
#include <algorithm>
#include <array>
#include <string_view>

#include "common/Format.h"
#include "common/AsmStatements.h"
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
    for (const QZAsmStatement& statement : statements) {
        const QZSourceLocation at = lineAt(statement.line);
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
