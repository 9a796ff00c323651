// Class lowering: every method body of one class, then its synthesised dealloc.
#include "lowering/IRLowering.h"

void QZIRLowering::lowerClass(const QZClassDeclNode& decl) { (void)decl; }
