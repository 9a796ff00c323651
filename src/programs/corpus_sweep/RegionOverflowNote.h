// When qza stops a 6502 program for overflowing its code regions, it lists what fills them,
// largest first, each part of the program with the qz declaration the code generator gave it.
// The note puts the largest part at its qz file and line, the place where the program is to
// change, in the form of the compiler's own diagnostics, with the region's room and the change
// that makes that part smaller there.
#pragma once

#include <string>

// "FILE:LINE:COL: error: ..." and a newline for the largest part of qza's list, when the list is
// there and that part was declared in the program; "" otherwise (the runtime, or no overflow).
std::string regionOverflowNote(const std::string& assemblerErrors);
