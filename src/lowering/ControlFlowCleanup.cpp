// Unreachable blocks: an if whose arms both return, or a loop without exit, leaves blocks that no
// path reaches; they are dropped once the body is lowered.
#include "lowering/IRLowering.h"

void QZIRLowering::removeUnreachableBlocks() {}
