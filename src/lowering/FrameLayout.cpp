// Frame-resident locals: which locals of a body live in memory, and their slots.
#include "lowering/IRLowering.h"

void QZIRLowering::preScanAddressTakenLocalsIn(const QZBlockNode& body, const QZIRFunctionPtr& function) {
    (void)body;
    (void)function;
}
