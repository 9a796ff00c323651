// qzc_tests: the toolchain's self-check. It takes no arguments, runs its check groups over the
// compiler library, the assembler and the fixture directories under tests/ (paths relative to
// the working directory, the root of the tree), prints everything on standard error and exits
// with status 1 when any check failed, else 0.
#include "CheckGroups.h"

int main() { return QZRunCheckGroups() > 0 ? 1 : 0; }
