// The labels of the 6502 runtime, for the code generator's labels of the program's names and for
// the analysis of inline assembly, which must not define one nor mean the program's name by one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// True when the runtime linked with a generated program defines the assembler name, or may:
// whole families of names (`__...`, `qzrt_...`) are the runtime's, and the heap's names one by one.
bool QZ6502RuntimeDefines(std::string_view asmName);

// The fixed label of the runtime that a name written in another case equals ignoring case
// ("_TMP" and "_Tmp" for "_tmp"), which qza reaches by that name where the program defines no
// label of its spelling; none when there is no such label.
std::optional<std::string> QZ6502RuntimeLabelOfAnotherCase(std::string_view written);
