// Global variables: one data symbol each, its initial bytes folded at compile time.
#include "lowering/IRLowering.h"

void QZIRLowering::preScanGlobalVariable(const QZVariableDeclNode& decl) { (void)decl; }
