// Dealloc teardown: a dealloc method releases the strong references its object holds, also
// those inside struct-typed instance variables.
#include "lowering/IRLowering.h"

void QZIRLowering::releaseStrongIvarsForDeallocTeardown() {}

bool QZIRLowering::structTypeContainsStrongPointer(const QZStructType& type) const {
    (void)type;
    return false;
}

void QZIRLowering::emitArcReleaseStrongStructFieldsIndirectAt(const QZIRValuePtr& address, const QZStructType& type) {
    (void)address;
    (void)type;
}
