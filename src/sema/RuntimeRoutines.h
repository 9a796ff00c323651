// The routines the runtime linked with every program supplies to a program that declares them
// (`void _putc(u8 c);`): a function declared without a body and named as none of them has
// nothing behind it unless the program defines it, and its use is refused where it is written.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// Every routine of the table, for the tests that hold it to the runtimes' files.
std::span<const std::string_view> QZRuntimeRoutines();

// True when both runtimes (the 6502 harness and support/6502/asm, the reference runtime and its
// harness) define the routine a program declares by this name.
bool QZRuntimeDefinesRoutine(std::string_view name);

// The runtime routine a name is near to (one letter off, two swapped, another letter case), as
// `_putch` is to `_putc`; none when no routine is.
std::optional<std::string> QZRuntimeRoutineNear(std::string_view name);
