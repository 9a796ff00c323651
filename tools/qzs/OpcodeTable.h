// QZSOpcodeTable: the instruction set the simulator executes, written once as data: the 151
// documented NMOS 6502 opcodes and the 21 qz extensions, each with its mnemonic, addressing
// mode and base cycle count. Penalties come on top: +1 when an indexed or indirect-indexed read
// crosses a page, +1 for a taken branch and +1 more when it lands on another page.
//
// The extensions' cycle counts are ours (the real part has no such instructions): stack-relative
// accesses cost what a zero-page,X access costs, (n,SP),Y what (zp),Y costs, n,SP,X one more
// than n,SP, and PHX/PHY/PLX/PLY what PHA/PLA cost. Every byte not listed is an invalid opcode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

enum class QZSMode : uint8_t {
    Implied, Accumulator, Immediate, ZeroPage, ZeroPageX, ZeroPageY, Absolute, AbsoluteX,
    AbsoluteY, Indirect, IndexedIndirect, IndirectIndexed, Relative, StackRelative, StackAdjust,
    StackRelativeIndirectY, StackRelativeX
};

struct QZSOpcodeInfo {
    uint8_t opcode;
    const char* mnemonic;
    QZSMode mode;
    uint8_t cycles;
    bool extension;
};

class QZSOpcodeTable {
public:
    static constexpr size_t kRowCount = 172;
    static const std::array<QZSOpcodeInfo, kRowCount>& rows();
    // Base cycles per opcode byte; 0 marks an invalid opcode.
    static const std::array<uint8_t, 256>& cycles();
    // The same table as an object of its own, which the interpreter loop reaches by address
    // (see tools/qzs/CMakeLists.txt) without a register to hold its base.
    static const std::array<uint8_t, 256> kCycleTable;
    static bool isValid(uint8_t opcode) { return cycles()[opcode] != 0; }
    // For messages: the mnemonic of a valid opcode, "???" for any other byte.
    static const char* mnemonic(uint8_t opcode);
};
