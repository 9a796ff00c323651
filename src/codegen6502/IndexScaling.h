// How an element index is multiplied by the element's size: a sequence of shifts, byte moves,
// adds and subtracts of the index, read from the size's binary or signed-digit form, whichever
// costs fewer cycles; or the general 16-bit multiply where the sequence would take more code
// than its cycles are worth. Addresses are 16 bits wide, so everything is modulo 65536.
#pragma once

#include <cstdint>
#include <vector>

enum class QZ6502ScaleStep : uint8_t {
    Shift,      // the product times 2
    ShiftByte,  // the product times 256: its low byte moves up
    Add,        // the product plus the index
    Subtract,   // the product minus the index
};

struct QZ6502IndexScaling {
    bool multiply = false;               // call the general multiply instead of the steps
    std::vector<QZ6502ScaleStep> steps;  // from the index itself, in order
    uint32_t cycles = 0;                 // estimated cycles of the steps (and the index's copy)
    uint32_t bytes = 0;                  // estimated code bytes of the same

    // Some step reads the index again, so it is kept apart from the product.
    bool readsIndexAgain() const;
};

// The sequence for an element `size` of 1 to 65535 bytes (none for 1).
QZ6502IndexScaling planIndexScaling(uint32_t size);

// The product the steps compute from `index`, modulo 65536 (for the tests of the plans).
uint16_t applyIndexScaling(const std::vector<QZ6502ScaleStep>& steps, uint16_t index);
