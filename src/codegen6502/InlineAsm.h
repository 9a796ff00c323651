// Inline-assembly text as the code generator reads it: the text held by a string constant, and
// the placeholders the lowering writes into it - "{{QZLOCAL:<value id>}}" for a local and
// "{{QZIVAR:<symbol id>:<offset>}}" for an instance variable of a static instance. Function
// emission pins the values named by local placeholders; the Asm selection replaces both kinds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/InlineAsmMarkers.h"

#include "common/AsmStatements.h"

class QZIRFunction;
class QZIRModule;

// One placeholder found in a text: where it stands and its numbers.
struct QZ6502Placeholder {
    size_t start = 0;
    size_t length = 0;
    uint64_t first = 0;   // the value id or the symbol id; UINT64_MAX when the digits overflow
    uint64_t second = 0;  // the offset of an instance-variable placeholder
};

// The placeholders "{{<tag>:<digits>}}" (or "{{<tag>:<digits>:<digits>}}" with two numbers), in
// text order and without overlaps, as a leftmost regular-expression search finds them.
std::vector<QZ6502Placeholder> QZ6502FindPlaceholders(const std::string& text, std::string_view tag,
                                                      bool twoNumbers);

// The text of a string constant of the module when its bytes are present and valid UTF-8.
std::optional<std::string> QZ6502AsmTextOfConstant(const QZIRModule& module, uint64_t constantId);

// The statements of an inline-assembly text, one line of it a line of statements.
std::vector<QZAsmStatement> QZ6502AsmStatementsOfText(const std::string& text);

// Calls visit(function, instruction, constant id, text) for every inline-assembly block of the
// module's functions whose text is readable.
template <class Visit>
void QZ6502ForEachAsmBlock(const QZIRModule& module, Visit&& visit);

// The comments around an inline-assembly block in the generated assembly (see
// assembler/InlineAsmMarkers.h).
inline constexpr std::string_view QZ6502InlineAsmStartMarker = QAInlineAsmStartMarker;
inline constexpr std::string_view QZ6502InlineAsmEndMarker = QAInlineAsmEndMarker;

// What follows a '.' label of a block, with the block's number, to keep it to its block
// (".loop~a3"); qza shows such a label as written.
inline constexpr std::string_view QZ6502InlineAsmLabelMark = "~a";

#include "ir/IRModule.h"

template <class Visit>
void QZ6502ForEachAsmBlock(const QZIRModule& module, Visit&& visit) {
    for (const auto& fn : module.functions())
        for (const auto& block : fn->blocks())
            for (const auto& insn : block->instructions()) {
                if (!insn->is(QZIROpcode::Asm)) continue;
                for (const auto& operand : insn->operands()) {
                    if (operand.kind != QZIROperandKind::ConstAgg) continue;
                    if (auto text = QZ6502AsmTextOfConstant(module, operand.constantId))
                        visit(*fn, *insn, operand.constantId, *text);
                    break;
                }
            }
}
