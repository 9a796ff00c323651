/*
 * Turns one list of instruction rows into the lookups the simulator needs. At compile time the
 * rows are spread into a 256-entry cycle array indexed by opcode byte, and a byte without a row
 * keeps 0 there, which is what isValid() tests. A static assertion then checks that rows and
 * non-zero entries are equal in number, so the list and the array cannot drift apart. Cycle
 * lookups index the array directly, while mnemonic() searches the rows.
 */
#include "qzs/OpcodeTable.h"

namespace {

using M = QZSMode;

// Fields are opcode byte, mnemonic, addressing mode, base cycles and whether it is an extension.
// The grouping is for readers, as nothing here depends on row order. Base cycles must not be 0,
// since that marks an invalid byte. Indexed stores carry their extra cycle in the base count
// because the page-crossing penalty is for reads: LDA absolute,X is 4 and may become 5, STA
// absolute,X is 5 at once. A new row needs kRowCount raised with it: a count too low does not
// compile, and one too high leaves an empty row that the assertion below catches.
constexpr std::array<QZSOpcodeInfo, QZSOpcodeTable::kRowCount> kRows = {{
    // Loads and stores.
    {0xA9, "LDA", M::Immediate, 2, false}, {0xA5, "LDA", M::ZeroPage, 3, false},
    {0xB5, "LDA", M::ZeroPageX, 4, false}, {0xAD, "LDA", M::Absolute, 4, false},
    {0xBD, "LDA", M::AbsoluteX, 4, false}, {0xB9, "LDA", M::AbsoluteY, 4, false},
    {0xA1, "LDA", M::IndexedIndirect, 6, false}, {0xB1, "LDA", M::IndirectIndexed, 5, false},
    {0xA2, "LDX", M::Immediate, 2, false}, {0xA6, "LDX", M::ZeroPage, 3, false},
    {0xB6, "LDX", M::ZeroPageY, 4, false}, {0xAE, "LDX", M::Absolute, 4, false},
    {0xBE, "LDX", M::AbsoluteY, 4, false},
    {0xA0, "LDY", M::Immediate, 2, false}, {0xA4, "LDY", M::ZeroPage, 3, false},
    {0xB4, "LDY", M::ZeroPageX, 4, false}, {0xAC, "LDY", M::Absolute, 4, false},
    {0xBC, "LDY", M::AbsoluteX, 4, false},
    {0x85, "STA", M::ZeroPage, 3, false}, {0x95, "STA", M::ZeroPageX, 4, false},
    {0x8D, "STA", M::Absolute, 4, false}, {0x9D, "STA", M::AbsoluteX, 5, false},
    {0x99, "STA", M::AbsoluteY, 5, false}, {0x81, "STA", M::IndexedIndirect, 6, false},
    {0x91, "STA", M::IndirectIndexed, 6, false},
    {0x86, "STX", M::ZeroPage, 3, false}, {0x96, "STX", M::ZeroPageY, 4, false},
    {0x8E, "STX", M::Absolute, 4, false},
    {0x84, "STY", M::ZeroPage, 3, false}, {0x94, "STY", M::ZeroPageX, 4, false},
    {0x8C, "STY", M::Absolute, 4, false},
    // Arithmetic and logic.
    {0x69, "ADC", M::Immediate, 2, false}, {0x65, "ADC", M::ZeroPage, 3, false},
    {0x75, "ADC", M::ZeroPageX, 4, false}, {0x6D, "ADC", M::Absolute, 4, false},
    {0x7D, "ADC", M::AbsoluteX, 4, false}, {0x79, "ADC", M::AbsoluteY, 4, false},
    {0x61, "ADC", M::IndexedIndirect, 6, false}, {0x71, "ADC", M::IndirectIndexed, 5, false},
    {0xE9, "SBC", M::Immediate, 2, false}, {0xE5, "SBC", M::ZeroPage, 3, false},
    {0xF5, "SBC", M::ZeroPageX, 4, false}, {0xED, "SBC", M::Absolute, 4, false},
    {0xFD, "SBC", M::AbsoluteX, 4, false}, {0xF9, "SBC", M::AbsoluteY, 4, false},
    {0xE1, "SBC", M::IndexedIndirect, 6, false}, {0xF1, "SBC", M::IndirectIndexed, 5, false},
    {0x29, "AND", M::Immediate, 2, false}, {0x25, "AND", M::ZeroPage, 3, false},
    {0x35, "AND", M::ZeroPageX, 4, false}, {0x2D, "AND", M::Absolute, 4, false},
    {0x3D, "AND", M::AbsoluteX, 4, false}, {0x39, "AND", M::AbsoluteY, 4, false},
    {0x21, "AND", M::IndexedIndirect, 6, false}, {0x31, "AND", M::IndirectIndexed, 5, false},
    {0x09, "ORA", M::Immediate, 2, false}, {0x05, "ORA", M::ZeroPage, 3, false},
    {0x15, "ORA", M::ZeroPageX, 4, false}, {0x0D, "ORA", M::Absolute, 4, false},
    {0x1D, "ORA", M::AbsoluteX, 4, false}, {0x19, "ORA", M::AbsoluteY, 4, false},
    {0x01, "ORA", M::IndexedIndirect, 6, false}, {0x11, "ORA", M::IndirectIndexed, 5, false},
    {0x49, "EOR", M::Immediate, 2, false}, {0x45, "EOR", M::ZeroPage, 3, false},
    {0x55, "EOR", M::ZeroPageX, 4, false}, {0x4D, "EOR", M::Absolute, 4, false},
    {0x5D, "EOR", M::AbsoluteX, 4, false}, {0x59, "EOR", M::AbsoluteY, 4, false},
    {0x41, "EOR", M::IndexedIndirect, 6, false}, {0x51, "EOR", M::IndirectIndexed, 5, false},
    {0xC9, "CMP", M::Immediate, 2, false}, {0xC5, "CMP", M::ZeroPage, 3, false},
    {0xD5, "CMP", M::ZeroPageX, 4, false}, {0xCD, "CMP", M::Absolute, 4, false},
    {0xDD, "CMP", M::AbsoluteX, 4, false}, {0xD9, "CMP", M::AbsoluteY, 4, false},
    {0xC1, "CMP", M::IndexedIndirect, 6, false}, {0xD1, "CMP", M::IndirectIndexed, 5, false},
    {0xE0, "CPX", M::Immediate, 2, false}, {0xE4, "CPX", M::ZeroPage, 3, false},
    {0xEC, "CPX", M::Absolute, 4, false},
    {0xC0, "CPY", M::Immediate, 2, false}, {0xC4, "CPY", M::ZeroPage, 3, false},
    {0xCC, "CPY", M::Absolute, 4, false},
    {0x24, "BIT", M::ZeroPage, 3, false}, {0x2C, "BIT", M::Absolute, 4, false},
    // Read-modify-write.
    {0x0A, "ASL", M::Accumulator, 2, false}, {0x06, "ASL", M::ZeroPage, 5, false},
    {0x16, "ASL", M::ZeroPageX, 6, false}, {0x0E, "ASL", M::Absolute, 6, false},
    {0x1E, "ASL", M::AbsoluteX, 7, false},
    {0x4A, "LSR", M::Accumulator, 2, false}, {0x46, "LSR", M::ZeroPage, 5, false},
    {0x56, "LSR", M::ZeroPageX, 6, false}, {0x4E, "LSR", M::Absolute, 6, false},
    {0x5E, "LSR", M::AbsoluteX, 7, false},
    {0x2A, "ROL", M::Accumulator, 2, false}, {0x26, "ROL", M::ZeroPage, 5, false},
    {0x36, "ROL", M::ZeroPageX, 6, false}, {0x2E, "ROL", M::Absolute, 6, false},
    {0x3E, "ROL", M::AbsoluteX, 7, false},
    {0x6A, "ROR", M::Accumulator, 2, false}, {0x66, "ROR", M::ZeroPage, 5, false},
    {0x76, "ROR", M::ZeroPageX, 6, false}, {0x6E, "ROR", M::Absolute, 6, false},
    {0x7E, "ROR", M::AbsoluteX, 7, false},
    {0xE6, "INC", M::ZeroPage, 5, false}, {0xF6, "INC", M::ZeroPageX, 6, false},
    {0xEE, "INC", M::Absolute, 6, false}, {0xFE, "INC", M::AbsoluteX, 7, false},
    {0xC6, "DEC", M::ZeroPage, 5, false}, {0xD6, "DEC", M::ZeroPageX, 6, false},
    {0xCE, "DEC", M::Absolute, 6, false}, {0xDE, "DEC", M::AbsoluteX, 7, false},
    // Register operations, flags and the stack.
    {0xE8, "INX", M::Implied, 2, false}, {0xC8, "INY", M::Implied, 2, false},
    {0xCA, "DEX", M::Implied, 2, false}, {0x88, "DEY", M::Implied, 2, false},
    {0xAA, "TAX", M::Implied, 2, false}, {0xA8, "TAY", M::Implied, 2, false},
    {0x8A, "TXA", M::Implied, 2, false}, {0x98, "TYA", M::Implied, 2, false},
    {0xBA, "TSX", M::Implied, 2, false}, {0x9A, "TXS", M::Implied, 2, false},
    {0x18, "CLC", M::Implied, 2, false}, {0x38, "SEC", M::Implied, 2, false},
    {0x58, "CLI", M::Implied, 2, false}, {0x78, "SEI", M::Implied, 2, false},
    {0xD8, "CLD", M::Implied, 2, false}, {0xF8, "SED", M::Implied, 2, false},
    {0xB8, "CLV", M::Implied, 2, false}, {0xEA, "NOP", M::Implied, 2, false},
    {0x48, "PHA", M::Implied, 3, false}, {0x08, "PHP", M::Implied, 3, false},
    {0x68, "PLA", M::Implied, 4, false}, {0x28, "PLP", M::Implied, 4, false},
    // Control flow.
    {0x10, "BPL", M::Relative, 2, false}, {0x30, "BMI", M::Relative, 2, false},
    {0x50, "BVC", M::Relative, 2, false}, {0x70, "BVS", M::Relative, 2, false},
    {0x90, "BCC", M::Relative, 2, false}, {0xB0, "BCS", M::Relative, 2, false},
    {0xD0, "BNE", M::Relative, 2, false}, {0xF0, "BEQ", M::Relative, 2, false},
    {0x4C, "JMP", M::Absolute, 3, false}, {0x6C, "JMP", M::Indirect, 5, false},
    {0x20, "JSR", M::Absolute, 6, false}, {0x60, "RTS", M::Implied, 6, false},
    {0x40, "RTI", M::Implied, 6, false}, {0x00, "BRK", M::Implied, 7, false},
    // qz extensions.
    {0xB2, "LDA", M::StackRelative, 4, true}, {0x92, "STA", M::StackRelative, 4, true},
    {0x42, "LDX", M::StackRelative, 4, true}, {0x02, "STX", M::StackRelative, 4, true},
    {0x52, "LDY", M::StackRelative, 4, true}, {0x12, "STY", M::StackRelative, 4, true},
    {0x72, "ADC", M::StackRelative, 4, true}, {0xF2, "SBC", M::StackRelative, 4, true},
    {0xD2, "CMP", M::StackRelative, 4, true},
    {0x03, "LDA", M::StackRelativeIndirectY, 5, true},
    {0x13, "STA", M::StackRelativeIndirectY, 6, true},
    {0x23, "LDA", M::StackRelativeX, 5, true}, {0x33, "STA", M::StackRelativeX, 5, true},
    {0x22, "ADD", M::StackAdjust, 2, true}, {0x32, "PSH", M::Immediate, 3, true},
    {0x62, "PLL", M::Immediate, 3, true},
    {0x44, "PHX", M::Implied, 3, true}, {0x54, "PHY", M::Implied, 3, true},
    {0x64, "PLX", M::Implied, 4, true}, {0x74, "PLY", M::Implied, 4, true},
    {0x80, "BRA", M::Relative, 2, true},
}};

// Inverts the rows into an array indexed by opcode: the row {0xA9, "LDA", Immediate, 2} becomes
// cycles[0xA9] = 2. It is constexpr so that both the assertion and the stored table can use it.
constexpr std::array<uint8_t, 256> makeCycles() {
    // The empty braces zero all 256 entries, and that zero is the invalid mark for bytes no row
    // fills.
    std::array<uint8_t, 256> cycles{};
    // Two rows with the same opcode would write the same entry, and the later one would silently
    // win; countValid() exposes that.
    for (const auto& row : kRows) cycles[row.opcode] = row.cycles;
    return cycles;
}

// Counts filled array entries, not rows, so a row that overwrote another or has 0 cycles makes the
// result smaller than kRowCount.
constexpr size_t countValid() {
    size_t n = 0;
    // The comparison is done before the addition and adds 1 for a filled entry, 0 for an empty
    // one.
    for (uint8_t c : makeCycles()) n += c != 0;
    return n;
}
// With one opcode used twice, 172 rows fill only 171 entries and the build stops. A kRowCount of
// 173 with 172 rows fails too: the empty last row has opcode 0 and 0 cycles, so it wipes the BRK
// entry and 171 remain.
static_assert(countValid() == QZSOpcodeTable::kRowCount, "every row needs its own opcode byte");

}  // namespace

// Hands out the static array itself, so the reference stays valid for the whole program.
const std::array<QZSOpcodeInfo, QZSOpcodeTable::kRowCount>& QZSOpcodeTable::rows() { return kRows; }
// constinit makes the compiler reject this unless it is computed at compile time, so other static
// initialisers can read the table without depending on initialisation order.
constinit const std::array<uint8_t, 256> QZSOpcodeTable::kCycleTable = makeCycles();
// Refers to the same object as kCycleTable, so isValid() and code that reads the table directly
// see the same values.
const std::array<uint8_t, 256>& QZSOpcodeTable::cycles() { return kCycleTable; }

// A linear search over up to 172 rows, which suits error messages but not per-instruction work.
// The mnemonic alone does not identify an instruction: 0xA9 and 0xB2 both give "LDA", with
// different addressing modes. The returned pointer is to a string literal, so callers must not
// free it.
const char* QZSOpcodeTable::mnemonic(uint8_t opcode) {
    for (const auto& row : kRows)
        if (row.opcode == opcode) return row.mnemonic;
    return "???";
}
