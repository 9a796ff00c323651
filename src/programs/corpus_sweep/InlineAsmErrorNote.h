// qza reports an error in a program's inline assembly at a line of the generated combined.asm.
// The code generator puts each block between "; inline asm at FILE:LINE:COL" and "; end inline
// asm"; the note repeats each such error at the block's qz place, in the form of the compiler's
// own diagnostics.
#pragma once

#include <string>

// One "FILE:LINE:COL: error: inline assembly: ..." line for each "qza: error: ...:N: ..." whose
// line N of the generated text lies inside a marked block; "" when none does.
std::string inlineAsmErrorNotes(const std::string& assemblerErrors, const std::string& generatedText);
