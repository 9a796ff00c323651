// The labels without '.' that inline-assembly blocks define are labels of the whole program:
// two blocks that define one would stop qza at a line of the generated text, so the second is
// refused at its own qz line, naming the first.
#include <algorithm>
#include <map>

#include "codegen6502/Emit.h"
#include "codegen6502/InlineAsm.h"
#include "codegen6502/InlineAsmLabels.h"
#include "common/Format.h"
#include "ir/IRModule.h"

namespace {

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
    QZ6502ForEachAsmBlock(module, [&](const QZIRFunction& fn, const QZIRInsn& insn, uint64_t constantId,
                                      const std::string& text) {
        for (const std::string& name : QZ6502InlineAsmDefinedLabels(text, QZ6502AsmLabelKind::Plain)) {
            auto [known, inserted] = first.emplace(name, FirstDefinition{&fn, insn.dbgLoc(), constantId});
            // One block met twice (a copy of the same text) is still one definition.
            if (inserted || known->second.constantId == constantId) continue;
            qz6502::reportErrorIn(fn, insn.dbgLoc(), diagnostics,
                                  QZFormat("qz6502: inline assembly in '%@' defines the label '%@', which inline "
                                           "assembly in '%@' defines too (%@): a label without '.' is one label of "
                                           "the whole program; begin it with '.' to keep it to its block",
                                           fn.name(), name, known->second.fn->name(),
                                           placeText(*known->second.fn, known->second.at)));
            once = false;
        }
    });
    return once;
}
