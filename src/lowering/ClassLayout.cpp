// Class layout and vtables: the pre-scan that fixes each class's instance layout, slots and
// method symbols before any body is lowered.
#include "lowering/IRLowering.h"

QZIRClassInfoPtr QZIRLowering::preScanClass(const QZClassDeclNode& decl) {
    (void)decl;
    return nullptr;
}
