// Inline assembly blocks: the text goes into the module as a constant, with placeholders for
// the locals it names.
#include "lowering/IRLowering.h"

void QZIRLowering::lowerAsmBlockStmt(const QZAsmBlockNode& node) {
    softFailLoweringAt(node.location(), "lowering: inline assembly is not supported");
}
