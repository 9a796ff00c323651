// The labels of the 6502 runtime, and the labels of the program's names beside them: for the code
// generator, which labels the program's names, and for the analysis of inline assembly, which
// must not define a runtime label nor mean the program's name by one, and which names the
// program's label where a block needs it.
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

// The fixed label of the runtime a name reaches: its own spelling where the runtime has a label of
// it ('heap_end'), else the label of another case ('HEAP_END' for 'heap_end'); none for a name of
// the runtime's families, whose labels are not listed, and for any other name.
std::optional<std::string> QZ6502RuntimeLabelReachedBy(std::string_view written);

// The label of a name the program defines (a function with a body, a data global, a string
// literal, a vtable) or only declares (a runtime routine it calls, as `_putc`). A defined name
// steps aside from the runtime's labels and from the generator's own labels of spill slots and
// blocks (`_spill_f_3`, `_f__bb_entry`) as `_name$0`; a declared one is the runtime's label.
std::string QZ6502ProgramLabel(std::string_view name, bool definedByProgram);
