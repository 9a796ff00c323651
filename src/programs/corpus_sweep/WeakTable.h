// The weak-reference side table of the two harnesses: its capacity (the layout's [weak] entries,
// 64 when unset), the message a program that overfills it stops with (the same on both
// backends), the 6502 runtime text for the retain template, and the arm64 harness's table.
#pragma once

#include <cstdint>
#include <string>

#include "ir/IRModule.h"

// The capacity of the corpus layout's table.
uint16_t weakTableCapacity();

// What a program that registers more weak places at once than the table holds stops with.
std::string weakTableFullMessage(uint16_t capacity);

// Whether the module registers weak places (only then does the 6502 image carry the table).
bool moduleHasWeakPlaces(const QZIRModule& module);

// The retain template with its weak placeholders filled: the side table for a module that has
// weak places, else the untracked routines (then the image is what it was without the table).
std::string fillWeakPlaceholders(std::string retainTemplate, bool weakPlaces, uint16_t capacity);

// The arm64 harness's table: register, unregister, load, and _qzc_weak_clear for a dying object.
std::string arm64WeakTableRuntime(uint16_t capacity);
