// The labels without '.' that inline-assembly blocks define are labels of the whole program:
// two blocks that define one would stop qza at a line of the generated text, so the second is
// refused at its own qz line, naming the first.
#include <algorithm>
#include <map>
#include <string_view>

#include "codegen6502/Emit.h"
#include "codegen6502/InlineAsm.h"
#include "codegen6502/InlineAsmLabels.h"
#include "common/Format.h"
#include "ir/IRModule.h"

namespace {

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The labels without '.' defined at the start of a line ("spin:", blanks allowed around the
// name), each once.
std::vector<std::string> definedPlainLabels(std::string_view text) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= text.size()) {
        size_t lineEnd = text.find('\n', start);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        size_t at = start;
        while (at < lineEnd && isBlank(text[at])) ++at;
        size_t end = at;
        if (end < lineEnd && isNameStart(text[end]))
            while (end < lineEnd && isNameChar(text[end])) ++end;
        size_t colon = end;
        while (colon < lineEnd && isBlank(text[colon])) ++colon;
        if (end > at && colon < lineEnd && text[colon] == ':') {
            std::string name(text.substr(at, end - at));
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
        }
        start = lineEnd + 1;
    }
    return names;
}

struct FirstDefinition {
    const QZIRFunction* fn;
    QZIRSourcePoint at;
    uint64_t constantId;
};

std::string placeText(const QZIRFunction& fn, const QZIRSourcePoint& at) {
    const QZIRSourcePoint& point = at.isKnown() ? at : fn.declaration();
    return point.isKnown() ? QZFormat("%@:%u", *point.file, point.line) : std::string("an earlier block");
}

}  // namespace

bool QZ6502InlineAsmLabelsAreOnce(const QZIRModule& module, QZDiagnosticEngine* diagnostics) {
    std::map<std::string, FirstDefinition> first;
    bool once = true;
    for (const auto& fn : module.functions())
        for (const auto& block : fn->blocks())
            for (const auto& insn : block->instructions()) {
                if (!insn->is(QZIROpcode::Asm)) continue;
                for (const auto& operand : insn->operands()) {
                    if (operand.kind != QZIROperandKind::ConstAgg) continue;
                    const auto text = QZ6502AsmTextOfConstant(module, operand.constantId);
                    if (!text) break;
                    for (const std::string& name : definedPlainLabels(*text)) {
                        auto [known, inserted] =
                            first.emplace(name, FirstDefinition{fn.get(), insn->dbgLoc(), operand.constantId});
                        // One block met twice (a copy of the same text) is still one definition.
                        if (inserted || known->second.constantId == operand.constantId) continue;
                        qz6502::reportErrorIn(*fn, insn->dbgLoc(), diagnostics,
                                      QZFormat("qz6502: inline assembly in '%@' defines the label '%@', which "
                                               "inline assembly in '%@' defines too (%@): a label without '.' is "
                                               "one label of the whole program; begin it with '.' to keep it to "
                                               "its block",
                                               fn->name(), name, known->second.fn->name(),
                                               placeText(*known->second.fn, known->second.at)));
                        once = false;
                    }
                    break;
                }
            }
    return once;
}
