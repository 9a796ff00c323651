// The "." labels an inline-assembly block defines, given a scope of the block's own: qza puts
// a "." label under the global label above it, so two blocks of one function that both define
// ".loop" would define one label twice, and a branch of one block could reach the other's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Which labels QZ6502InlineAsmDefinedLabels reads: the '.' ones, kept to their block, or those
// without '.', labels of the whole program.
enum class QZ6502AsmLabelKind { Dotted, Plain };

// The labels of one kind a text defines at the start of a line (blanks, the name, blanks, a
// colon), each once, in the order they stand.
std::vector<std::string> QZ6502InlineAsmDefinedLabels(std::string_view text, QZ6502AsmLabelKind kind);

// The text with every "." label it defines (".loop:" at the start of a line, after blanks)
// and every use of such a name marked as the block's own (".loop" becomes ".loop~aN", N the
// block's number; qza shows such a label as written). Names only used, directives, quoted
// text and comments are left as they are.
std::string QZ6502ScopeInlineAsmLabels(const std::string& text, uint64_t block);

class QZIRModule;
class QZDiagnosticEngine;

// Whether each label without '.' that the module's inline-assembly blocks define is defined by
// one block; every other definition is refused at its block's qz line, naming the first.
bool QZ6502InlineAsmLabelsAreOnce(const QZIRModule& module, QZDiagnosticEngine* diagnostics);
