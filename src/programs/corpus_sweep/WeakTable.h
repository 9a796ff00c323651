// Weak references in the two harnesses: every object keeps the chain of the weak places that
// hold it, so a weak store and a death cost the same however many weak places are in use. The
// 6502 runtime text for the retain template, and the arm64 harness's routines.
#pragma once

#include <string>

#include "ir/IRModule.h"

// Whether the module registers weak places (only then does the 6502 image carry the routines
// that keep them).
bool moduleHasWeakPlaces(const QZIRModule& module);

// The retain template with its weak placeholders filled: the routines that keep weak places for
// a module that has them, else the untracked routines (then the image is what it was without).
std::string fillWeakPlaceholders(std::string retainTemplate, bool weakPlaces);

// The arm64 harness's routines: register, unregister, load, and _qzc_weak_clear for a dying object.
std::string arm64WeakTableRuntime();
