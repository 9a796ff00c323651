/*
 * Answers which opcode byte belongs to a mnemonic in an addressing mode, and whether a text is a
 * mnemonic or a branch. One row table feeds everything: at compile time it is turned into a dense
 * index that the lookups read, and at run time the constructor fills the maps that table() and
 * branchMnemonics() hand out. A lookup packs the three letters into a number, which selects a
 * mnemonic's row, and the mode selects the cell in it. A mnemonic reference skips the packing,
 * because its pointer already tells the row. The compile-time checks below stop the build when the
 * rows contradict each other.
 */
#include "assembler/6502.h"

#include <algorithm>

namespace {

using M = QAAddressingMode;

// Row helpers keep the table readable: one line per mnemonic, in the usual mode order.
constexpr QAOpcodeRow R(std::string_view mnemonic, M mode, uint8_t opcode) { return {mnemonic, mode, opcode}; }

}  // namespace

// Every (mnemonic, mode) pair and every opcode byte occurs once.
constexpr std::array<QAOpcodeRow, QAOpcodeRowCount> kRows = {{
    // Documented NMOS 6502.
    R("ADC", M::Immediate, 0x69), R("ADC", M::ZeroPage, 0x65), R("ADC", M::ZeroPageX, 0x75), R("ADC", M::Absolute, 0x6D),
    R("ADC", M::AbsoluteX, 0x7D), R("ADC", M::AbsoluteY, 0x79), R("ADC", M::IndexedIndirect, 0x61), R("ADC", M::IndirectIndexed, 0x71),
    R("AND", M::Immediate, 0x29), R("AND", M::ZeroPage, 0x25), R("AND", M::ZeroPageX, 0x35), R("AND", M::Absolute, 0x2D),
    R("AND", M::AbsoluteX, 0x3D), R("AND", M::AbsoluteY, 0x39), R("AND", M::IndexedIndirect, 0x21), R("AND", M::IndirectIndexed, 0x31),
    R("ASL", M::Accumulator, 0x0A), R("ASL", M::ZeroPage, 0x06), R("ASL", M::ZeroPageX, 0x16), R("ASL", M::Absolute, 0x0E), R("ASL", M::AbsoluteX, 0x1E),
    R("BCC", M::Relative, 0x90), R("BCS", M::Relative, 0xB0), R("BEQ", M::Relative, 0xF0), R("BMI", M::Relative, 0x30),
    R("BNE", M::Relative, 0xD0), R("BPL", M::Relative, 0x10), R("BVC", M::Relative, 0x50), R("BVS", M::Relative, 0x70),
    R("BIT", M::ZeroPage, 0x24), R("BIT", M::Absolute, 0x2C),
    R("BRK", M::Implied, 0x00),
    R("CLC", M::Implied, 0x18), R("CLD", M::Implied, 0xD8), R("CLI", M::Implied, 0x58), R("CLV", M::Implied, 0xB8),
    R("CMP", M::Immediate, 0xC9), R("CMP", M::ZeroPage, 0xC5), R("CMP", M::ZeroPageX, 0xD5), R("CMP", M::Absolute, 0xCD),
    R("CMP", M::AbsoluteX, 0xDD), R("CMP", M::AbsoluteY, 0xD9), R("CMP", M::IndexedIndirect, 0xC1), R("CMP", M::IndirectIndexed, 0xD1),
    R("CPX", M::Immediate, 0xE0), R("CPX", M::ZeroPage, 0xE4), R("CPX", M::Absolute, 0xEC),
    R("CPY", M::Immediate, 0xC0), R("CPY", M::ZeroPage, 0xC4), R("CPY", M::Absolute, 0xCC),
    R("DEC", M::ZeroPage, 0xC6), R("DEC", M::ZeroPageX, 0xD6), R("DEC", M::Absolute, 0xCE), R("DEC", M::AbsoluteX, 0xDE),
    R("DEX", M::Implied, 0xCA), R("DEY", M::Implied, 0x88),
    R("EOR", M::Immediate, 0x49), R("EOR", M::ZeroPage, 0x45), R("EOR", M::ZeroPageX, 0x55), R("EOR", M::Absolute, 0x4D),
    R("EOR", M::AbsoluteX, 0x5D), R("EOR", M::AbsoluteY, 0x59), R("EOR", M::IndexedIndirect, 0x41), R("EOR", M::IndirectIndexed, 0x51),
    R("INC", M::ZeroPage, 0xE6), R("INC", M::ZeroPageX, 0xF6), R("INC", M::Absolute, 0xEE), R("INC", M::AbsoluteX, 0xFE),
    R("INX", M::Implied, 0xE8), R("INY", M::Implied, 0xC8),
    R("JMP", M::Absolute, 0x4C), R("JMP", M::Indirect, 0x6C),
    R("JSR", M::Absolute, 0x20),
    R("LDA", M::Immediate, 0xA9), R("LDA", M::ZeroPage, 0xA5), R("LDA", M::ZeroPageX, 0xB5), R("LDA", M::Absolute, 0xAD),
    R("LDA", M::AbsoluteX, 0xBD), R("LDA", M::AbsoluteY, 0xB9), R("LDA", M::IndexedIndirect, 0xA1), R("LDA", M::IndirectIndexed, 0xB1),
    R("LDX", M::Immediate, 0xA2), R("LDX", M::ZeroPage, 0xA6), R("LDX", M::ZeroPageY, 0xB6), R("LDX", M::Absolute, 0xAE), R("LDX", M::AbsoluteY, 0xBE),
    R("LDY", M::Immediate, 0xA0), R("LDY", M::ZeroPage, 0xA4), R("LDY", M::ZeroPageX, 0xB4), R("LDY", M::Absolute, 0xAC), R("LDY", M::AbsoluteX, 0xBC),
    R("LSR", M::Accumulator, 0x4A), R("LSR", M::ZeroPage, 0x46), R("LSR", M::ZeroPageX, 0x56), R("LSR", M::Absolute, 0x4E), R("LSR", M::AbsoluteX, 0x5E),
    R("NOP", M::Implied, 0xEA),
    R("ORA", M::Immediate, 0x09), R("ORA", M::ZeroPage, 0x05), R("ORA", M::ZeroPageX, 0x15), R("ORA", M::Absolute, 0x0D),
    R("ORA", M::AbsoluteX, 0x1D), R("ORA", M::AbsoluteY, 0x19), R("ORA", M::IndexedIndirect, 0x01), R("ORA", M::IndirectIndexed, 0x11),
    R("PHA", M::Implied, 0x48), R("PHP", M::Implied, 0x08), R("PLA", M::Implied, 0x68), R("PLP", M::Implied, 0x28),
    R("ROL", M::Accumulator, 0x2A), R("ROL", M::ZeroPage, 0x26), R("ROL", M::ZeroPageX, 0x36), R("ROL", M::Absolute, 0x2E), R("ROL", M::AbsoluteX, 0x3E),
    R("ROR", M::Accumulator, 0x6A), R("ROR", M::ZeroPage, 0x66), R("ROR", M::ZeroPageX, 0x76), R("ROR", M::Absolute, 0x6E), R("ROR", M::AbsoluteX, 0x7E),
    R("RTI", M::Implied, 0x40), R("RTS", M::Implied, 0x60),
    R("SBC", M::Immediate, 0xE9), R("SBC", M::ZeroPage, 0xE5), R("SBC", M::ZeroPageX, 0xF5), R("SBC", M::Absolute, 0xED),
    R("SBC", M::AbsoluteX, 0xFD), R("SBC", M::AbsoluteY, 0xF9), R("SBC", M::IndexedIndirect, 0xE1), R("SBC", M::IndirectIndexed, 0xF1),
    R("SEC", M::Implied, 0x38), R("SED", M::Implied, 0xF8), R("SEI", M::Implied, 0x78),
    R("STA", M::ZeroPage, 0x85), R("STA", M::ZeroPageX, 0x95), R("STA", M::Absolute, 0x8D), R("STA", M::AbsoluteX, 0x9D),
    R("STA", M::AbsoluteY, 0x99), R("STA", M::IndexedIndirect, 0x81), R("STA", M::IndirectIndexed, 0x91),
    R("STX", M::ZeroPage, 0x86), R("STX", M::ZeroPageY, 0x96), R("STX", M::Absolute, 0x8E),
    R("STY", M::ZeroPage, 0x84), R("STY", M::ZeroPageX, 0x94), R("STY", M::Absolute, 0x8C),
    R("TAX", M::Implied, 0xAA), R("TAY", M::Implied, 0xA8), R("TSX", M::Implied, 0xBA),
    R("TXA", M::Implied, 0x8A), R("TXS", M::Implied, 0x9A), R("TYA", M::Implied, 0x98),
    // qz extensions: stack-relative addressing, frame push/pull, X/Y push/pull, BRA.
    R("LDA", M::StackRelative, 0xB2), R("STA", M::StackRelative, 0x92), R("LDX", M::StackRelative, 0x42),
    R("STX", M::StackRelative, 0x02), R("LDY", M::StackRelative, 0x52), R("STY", M::StackRelative, 0x12),
    R("ADC", M::StackRelative, 0x72), R("SBC", M::StackRelative, 0xF2), R("CMP", M::StackRelative, 0xD2),
    R("LDA", M::StackRelativeIndirectIndexed, 0x03), R("STA", M::StackRelativeIndirectIndexed, 0x13),
    R("LDA", M::StackRelativeIndexed, 0x23), R("STA", M::StackRelativeIndexed, 0x33),
    R("ADD", M::StackAdjust, 0x22), R("PSH", M::Immediate, 0x32), R("PLL", M::Immediate, 0x62),
    R("PHX", M::Implied, 0x44), R("PHY", M::Implied, 0x54), R("PLX", M::Implied, 0x64), R("PLY", M::Implied, 0x74),
    R("BRA", M::Relative, 0x80),
}};

// The declaration in the header is extern, so other sources cannot read the rows in constant
// expressions. The constexpr kRows stays here for the compile-time index, and this is the copy
// they link to.
const std::array<QAOpcodeRow, QAOpcodeRowCount> QAOpcodeRows = kRows;

namespace {

// All mnemonics are three letters; a packed key indexes a small dense table.
constexpr int kKeyCount = 26 * 26 * 26;
// The table fills this capacity exactly. One more mnemonic without a larger value would index past
// the arrays while kLookup is being computed, which is a compile error.
constexpr int kMaxMnemonics = 64;

// Reads three letters as a base-26 number, folding case on the way: "ADC" and "adc" both give (0 *
// 26 + 3) * 26 + 2 = 80, and "ZZZ" gives the highest key, 17575. A text of another length or with
// a character outside A to Z gives -1, which callers must test before they use the key as an
// index.
constexpr int packedKey(std::string_view text) {
    if (text.size() != 3) return -1;
    int key = 0;
    for (char c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') return -1;
        key = key * 26 + (c - 'A');
    }
    return key;
}

// A key leads through mnemonicIndex to a small row number, which is shared by opcodes and names.
// Opcodes are 16 bits wide so that -1 for "no such form" stays apart from every byte value up to
// $FF.
struct Lookup {
    std::array<int8_t, kKeyCount> mnemonicIndex{};
    std::array<std::array<int16_t, QAAddressingModeCount>, kMaxMnemonics> opcodes{};
    std::array<std::string_view, kMaxMnemonics> names{};
    int mnemonicCount = 0;
};

// The constructor collects the branch mnemonics by this test, so a mnemonic is a branch exactly
// when it has a row in Relative mode.
constexpr bool isBranchMode(M mode) { return mode == M::Relative; }

constexpr Lookup buildLookup() {
    Lookup lookup;
    // Zero would be a valid entry in both tables, the first mnemonic here and the opcode of BRK
    // below, so the empty slots need -1.
    for (auto& slot : lookup.mnemonicIndex) slot = -1;
    for (auto& row : lookup.opcodes)
        for (auto& op : row) op = -1;
    for (const auto& row : kRows) {
        const int key = packedKey(row.mnemonic);
        // Row numbers are given out in order of first appearance: ADC gets 0 and AND gets 1. The
        // rows of one mnemonic need not stand together: the stack-relative ADC ($72) comes much
        // later in the table and still lands in row 0.
        if (lookup.mnemonicIndex[key] < 0) {
            lookup.names[lookup.mnemonicCount] = row.mnemonic;
            lookup.mnemonicIndex[key] = static_cast<int8_t>(lookup.mnemonicCount++);
        }
        lookup.opcodes[lookup.mnemonicIndex[key]][static_cast<int>(row.mode)] = row.opcode;
    }
    return lookup;
}

constexpr Lookup kLookup = buildLookup();

// Repeated bytes are caught directly. A repeated (mnemonic, mode) pair would write the same cell
// twice, so it shows as fewer filled cells than rows: 171 instead of 172.
constexpr bool rowsAreUnique() {
    std::array<bool, 256> seen{};
    for (const auto& row : kRows) {
        if (seen[row.opcode]) return false;
        seen[row.opcode] = true;
    }
    int pairs = 0;
    for (const auto& row : kLookup.opcodes)
        for (auto op : row) pairs += op >= 0 ? 1 : 0;
    return pairs == static_cast<int>(QAOpcodeRowCount);
}

// Adding or removing a mnemonic means changing this number as well, and for an addition
// kMaxMnemonics too.
static_assert(kLookup.mnemonicCount == 64, "the qz CPU has 64 mnemonics");
static_assert(rowsAreUnique(), "an opcode byte or a (mnemonic, mode) pair occurs twice");

}  // namespace

// These maps only serve table() and branchMnemonics(). The lookups in this class read the
// compile-time index instead, and both stay in step because both are built from kRows.
QA6502::QA6502() {
    for (const auto& row : kRows) {
        table_[std::string(row.mnemonic)][row.mode] = row.opcode;
        if (isBranchMode(row.mode)) branchMnemonics_.insert(std::string(row.mnemonic));
    }
}

// The constructor is private, so this is how other code gets at the instruction set. The reference
// stays valid until static objects are destroyed at exit.
const QA6502& QA6502::sharedInstance() {
    static const QA6502 instance;  // thread-safe one-time construction
    return instance;
}

// BRK has opcode 0, so callers must test for a negative result, not for zero. As an example, "lda"
// with Immediate gives $A9.
int QA6502::opcodeForMnemonic(std::string_view mnemonic, QAAddressingMode mode) const {
    const int key = packedKey(mnemonic);
    const auto m = static_cast<int64_t>(mode);
    // The enumeration has a fixed 64-bit underlying type, so a mode can hold a number outside the
    // 17 named ones. The check keeps such a value from indexing past the row.
    if (key < 0 || m < 0 || m >= QAAddressingModeCount) return -1;
    const int index = kLookup.mnemonicIndex[key];
    return index < 0 ? -1 : kLookup.opcodes[index][m];
}

bool QA6502::isValidMnemonic(std::string_view text) const {
    const int key = packedKey(text);
    return key >= 0 && kLookup.mnemonicIndex[key] >= 0;
}

std::string_view QA6502::canonicalMnemonic(std::string_view text) const {
    const int key = packedKey(text);
    if (key < 0 || kLookup.mnemonicIndex[key] < 0) return {};
    return kLookup.names[kLookup.mnemonicIndex[key]];
}

// The reference holds the address of an entry in names, and the overload of opcodeForMnemonic
// below depends on that address to find the row.
QAMnemonicRef QA6502::mnemonicRef(std::string_view text) const {
    const int key = packedKey(text);
    if (key < 0 || kLookup.mnemonicIndex[key] < 0) return {};
    return QAMnemonicRef(&kLookup.names[kLookup.mnemonicIndex[key]]);
}

// BRA counts as a branch through its Relative row, while JMP and JSR, which have none, do not.
bool QA6502::isBranchMnemonic(std::string_view text) const {
    return opcodeForMnemonic(text, QAAddressingMode::Relative) >= 0;
}

// Names and opcodes share their numbering, so the distance of the pointer from the start of names
// is the row number. No letter is read on this path.
int QA6502::opcodeForMnemonic(QAMnemonicRef mnemonic, QAAddressingMode mode) const {
    if (!mnemonic) return -1;
    const std::string_view* spelling = mnemonic.spelling();
    const auto m = static_cast<int64_t>(mode);
    const std::string_view* names = kLookup.names.data();
    // A reference made elsewhere than by mnemonicRef is looked up by its text.
    if (spelling < names || spelling >= names + kLookup.mnemonicCount) return opcodeForMnemonic(*mnemonic, mode);
    if (m < 0 || m >= QAAddressingModeCount) return -1;
    return kLookup.opcodes[static_cast<size_t>(spelling - names)][m];
}

// An empty reference gives -1 from the lookup and so counts as no branch.
bool QA6502::isBranchMnemonic(QAMnemonicRef mnemonic) const {
    return opcodeForMnemonic(mnemonic, QAAddressingMode::Relative) >= 0;
}
