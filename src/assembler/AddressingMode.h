// QAAddressingMode: the assembler's numbering of 6502 addressing modes (including the qz
// stack-relative extensions) and the instruction length each mode implies.
#pragma once

#include <cstdint>

enum class QAAddressingMode : int64_t {
    Implied = 0,
    Accumulator = 1,
    Immediate = 2,
    ZeroPage = 3,
    ZeroPageX = 4,
    ZeroPageY = 5,
    Absolute = 6,
    AbsoluteX = 7,
    AbsoluteY = 8,
    Indirect = 9,
    IndexedIndirect = 10,   // (zp,X)
    IndirectIndexed = 11,   // (zp),Y
    Relative = 12,
    StackRelative = 13,     // n,SP
    StackAdjust = 14,       // SP,#n
    StackRelativeIndirectIndexed = 15,  // (n,SP),Y
    StackRelativeIndexed = 16,          // n,SP,X
};

inline constexpr int QAAddressingModeCount = 17;

// Instruction length in bytes for a mode; 1 for values outside the numbering.
constexpr uint64_t QAByteSizeForMode(QAAddressingMode mode) {
    const auto m = static_cast<int64_t>(mode);
    if (m == 0 || m == 1) return 1;
    if (m >= 2 && m <= 5) return 2;
    if (m >= 6 && m <= 9) return 3;
    if (m >= 10 && m <= 16) return 2;
    return 1;
}
