// Every documented NMOS 6502 instruction in every addressing mode, written as source and
// assembled, against hand-checked encodings; and the table itself against that list.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

#include "AssemblerTestSupport.h"
#include "assembler/6502.h"
#include "common/AsmStatements.h"

namespace {

using M = QAAddressingMode;

// Operand text per mode and the operand bytes it encodes to (branches are placed at $2000).
struct ModeForm {
    // Empty for Implied, whose source line is the mnemonic alone. The other operands are picked so
    // that their shape and value select the mode: $80 fits a zero-page form, while $1234 can only
    // take an absolute one.
    const char* operand;
    // The bytes after the opcode, low byte first, so $1234 is 0x34, 0x12. A branch holds a
    // distance counted from the instruction after it: placed at $2000 it ends at $2002, and $2010
    // - $2002 = 0x0E.
    std::vector<uint8_t> operandBytes;
};

// Has an entry for each mode that nmosRows() uses, which leaves out the stack modes of the
// extensions. A row added there in a mode without an entry here makes the at() lookup throw.
const std::map<M, ModeForm>& modeForms() {
    static const std::map<M, ModeForm> forms = {
        {M::Implied, {"", {}}},
        {M::Accumulator, {"A", {}}},
        {M::Immediate, {"#$44", {0x44}}},
        {M::ZeroPage, {"$80", {0x80}}},
        {M::ZeroPageX, {"$80,X", {0x80}}},
        {M::ZeroPageY, {"$80,Y", {0x80}}},
        {M::Absolute, {"$1234", {0x34, 0x12}}},
        {M::AbsoluteX, {"$1234,X", {0x34, 0x12}}},
        {M::AbsoluteY, {"$1234,Y", {0x34, 0x12}}},
        {M::Indirect, {"($1234)", {0x34, 0x12}}},
        {M::IndexedIndirect, {"($80,X)", {0x80}}},
        {M::IndirectIndexed, {"($80),Y", {0x80}}},
        {M::Relative, {"$2010", {0x0E}}},
    };
    return forms;
}

struct NmosRow {
    const char* mnemonic;
    M mode;
    // An int, like the result of opcodeForMnemonic, where -1 means no such instruction. Zero could
    // not mean that, since BRK is 0x00.
    int opcode;
};

// The documented NMOS 6502 instruction set (151 opcodes), from the processor's reference card.
const std::vector<NmosRow>& nmosRows() {
    static const std::vector<NmosRow> rows = {
        {"ADC", M::Immediate, 0x69}, {"ADC", M::ZeroPage, 0x65}, {"ADC", M::ZeroPageX, 0x75}, {"ADC", M::Absolute, 0x6D},
        {"ADC", M::AbsoluteX, 0x7D}, {"ADC", M::AbsoluteY, 0x79}, {"ADC", M::IndexedIndirect, 0x61}, {"ADC", M::IndirectIndexed, 0x71},
        {"AND", M::Immediate, 0x29}, {"AND", M::ZeroPage, 0x25}, {"AND", M::ZeroPageX, 0x35}, {"AND", M::Absolute, 0x2D},
        {"AND", M::AbsoluteX, 0x3D}, {"AND", M::AbsoluteY, 0x39}, {"AND", M::IndexedIndirect, 0x21}, {"AND", M::IndirectIndexed, 0x31},
        {"ASL", M::Accumulator, 0x0A}, {"ASL", M::ZeroPage, 0x06}, {"ASL", M::ZeroPageX, 0x16}, {"ASL", M::Absolute, 0x0E}, {"ASL", M::AbsoluteX, 0x1E},
        {"BCC", M::Relative, 0x90}, {"BCS", M::Relative, 0xB0}, {"BEQ", M::Relative, 0xF0}, {"BMI", M::Relative, 0x30},
        {"BNE", M::Relative, 0xD0}, {"BPL", M::Relative, 0x10}, {"BVC", M::Relative, 0x50}, {"BVS", M::Relative, 0x70},
        {"BIT", M::ZeroPage, 0x24}, {"BIT", M::Absolute, 0x2C}, {"BRK", M::Implied, 0x00},
        {"CLC", M::Implied, 0x18}, {"CLD", M::Implied, 0xD8}, {"CLI", M::Implied, 0x58}, {"CLV", M::Implied, 0xB8},
        {"CMP", M::Immediate, 0xC9}, {"CMP", M::ZeroPage, 0xC5}, {"CMP", M::ZeroPageX, 0xD5}, {"CMP", M::Absolute, 0xCD},
        {"CMP", M::AbsoluteX, 0xDD}, {"CMP", M::AbsoluteY, 0xD9}, {"CMP", M::IndexedIndirect, 0xC1}, {"CMP", M::IndirectIndexed, 0xD1},
        {"CPX", M::Immediate, 0xE0}, {"CPX", M::ZeroPage, 0xE4}, {"CPX", M::Absolute, 0xEC},
        {"CPY", M::Immediate, 0xC0}, {"CPY", M::ZeroPage, 0xC4}, {"CPY", M::Absolute, 0xCC},
        {"DEC", M::ZeroPage, 0xC6}, {"DEC", M::ZeroPageX, 0xD6}, {"DEC", M::Absolute, 0xCE}, {"DEC", M::AbsoluteX, 0xDE},
        {"DEX", M::Implied, 0xCA}, {"DEY", M::Implied, 0x88},
        {"EOR", M::Immediate, 0x49}, {"EOR", M::ZeroPage, 0x45}, {"EOR", M::ZeroPageX, 0x55}, {"EOR", M::Absolute, 0x4D},
        {"EOR", M::AbsoluteX, 0x5D}, {"EOR", M::AbsoluteY, 0x59}, {"EOR", M::IndexedIndirect, 0x41}, {"EOR", M::IndirectIndexed, 0x51},
        {"INC", M::ZeroPage, 0xE6}, {"INC", M::ZeroPageX, 0xF6}, {"INC", M::Absolute, 0xEE}, {"INC", M::AbsoluteX, 0xFE},
        {"INX", M::Implied, 0xE8}, {"INY", M::Implied, 0xC8},
        {"JMP", M::Absolute, 0x4C}, {"JMP", M::Indirect, 0x6C}, {"JSR", M::Absolute, 0x20},
        {"LDA", M::Immediate, 0xA9}, {"LDA", M::ZeroPage, 0xA5}, {"LDA", M::ZeroPageX, 0xB5}, {"LDA", M::Absolute, 0xAD},
        {"LDA", M::AbsoluteX, 0xBD}, {"LDA", M::AbsoluteY, 0xB9}, {"LDA", M::IndexedIndirect, 0xA1}, {"LDA", M::IndirectIndexed, 0xB1},
        {"LDX", M::Immediate, 0xA2}, {"LDX", M::ZeroPage, 0xA6}, {"LDX", M::ZeroPageY, 0xB6}, {"LDX", M::Absolute, 0xAE}, {"LDX", M::AbsoluteY, 0xBE},
        {"LDY", M::Immediate, 0xA0}, {"LDY", M::ZeroPage, 0xA4}, {"LDY", M::ZeroPageX, 0xB4}, {"LDY", M::Absolute, 0xAC}, {"LDY", M::AbsoluteX, 0xBC},
        {"LSR", M::Accumulator, 0x4A}, {"LSR", M::ZeroPage, 0x46}, {"LSR", M::ZeroPageX, 0x56}, {"LSR", M::Absolute, 0x4E}, {"LSR", M::AbsoluteX, 0x5E},
        {"NOP", M::Implied, 0xEA},
        {"ORA", M::Immediate, 0x09}, {"ORA", M::ZeroPage, 0x05}, {"ORA", M::ZeroPageX, 0x15}, {"ORA", M::Absolute, 0x0D},
        {"ORA", M::AbsoluteX, 0x1D}, {"ORA", M::AbsoluteY, 0x19}, {"ORA", M::IndexedIndirect, 0x01}, {"ORA", M::IndirectIndexed, 0x11},
        {"PHA", M::Implied, 0x48}, {"PHP", M::Implied, 0x08}, {"PLA", M::Implied, 0x68}, {"PLP", M::Implied, 0x28},
        {"ROL", M::Accumulator, 0x2A}, {"ROL", M::ZeroPage, 0x26}, {"ROL", M::ZeroPageX, 0x36}, {"ROL", M::Absolute, 0x2E}, {"ROL", M::AbsoluteX, 0x3E},
        {"ROR", M::Accumulator, 0x6A}, {"ROR", M::ZeroPage, 0x66}, {"ROR", M::ZeroPageX, 0x76}, {"ROR", M::Absolute, 0x6E}, {"ROR", M::AbsoluteX, 0x7E},
        {"RTI", M::Implied, 0x40}, {"RTS", M::Implied, 0x60},
        {"SBC", M::Immediate, 0xE9}, {"SBC", M::ZeroPage, 0xE5}, {"SBC", M::ZeroPageX, 0xF5}, {"SBC", M::Absolute, 0xED},
        {"SBC", M::AbsoluteX, 0xFD}, {"SBC", M::AbsoluteY, 0xF9}, {"SBC", M::IndexedIndirect, 0xE1}, {"SBC", M::IndirectIndexed, 0xF1},
        {"SEC", M::Implied, 0x38}, {"SED", M::Implied, 0xF8}, {"SEI", M::Implied, 0x78},
        {"STA", M::ZeroPage, 0x85}, {"STA", M::ZeroPageX, 0x95}, {"STA", M::Absolute, 0x8D}, {"STA", M::AbsoluteX, 0x9D},
        {"STA", M::AbsoluteY, 0x99}, {"STA", M::IndexedIndirect, 0x81}, {"STA", M::IndirectIndexed, 0x91},
        {"STX", M::ZeroPage, 0x86}, {"STX", M::ZeroPageY, 0x96}, {"STX", M::Absolute, 0x8E},
        {"STY", M::ZeroPage, 0x84}, {"STY", M::ZeroPageX, 0x94}, {"STY", M::Absolute, 0x8C},
        {"TAX", M::Implied, 0xAA}, {"TAY", M::Implied, 0xA8}, {"TSX", M::Implied, 0xBA},
        {"TXA", M::Implied, 0x8A}, {"TXS", M::Implied, 0x9A}, {"TYA", M::Implied, 0x98},
    };
    return rows;
}

// Assembles each row in a program of its own, so that every instruction stands at $2000, where the
// branch distance in modeForms() holds, and a failure points at a single instruction.
TEST(OpcodeTable, EveryNmosInstructionEncodesFromSource) {
    // Pins the size of the hand-written list, so that a row lost in an edit stops the test instead
    // of quietly going unchecked.
    ASSERT_EQ(nmosRows().size(), 151u);
    for (const auto& row : nmosRows()) {
        const ModeForm& form = modeForms().at(row.mode);
        std::string line = std::string("    ") + row.mnemonic;
        // Only a non-empty operand brings a blank with it, so an implied instruction is written
        // without trailing text.
        if (*form.operand) line += std::string(" ") + form.operand;
        const auto outcome = assemble(".org $2000\n" + line + "\n");
        std::vector<uint8_t> expected{static_cast<uint8_t>(row.opcode)};
        expected.insert(expected.end(), form.operandBytes.begin(), form.operandBytes.end());
        // The whole vector is compared, so a wrong length fails as well as a wrong byte: LDA $80
        // must give A5 80 and not the three-byte AD 80 00.
        EXPECT_EQ(outcome.firstBytes(), expected) << line;
        EXPECT_TRUE(outcome.errors.empty()) << line;
    }
}

// Checks the table from both sides: every documented row must be in it, and its size is fixed. 172
// rows less the 151 documented ones leave 21 for the extensions, so a new extension row needs the
// count here changed too, and a new mnemonic also the 64 below.
TEST(OpcodeTable, TableHoldsExactlyTheNmosSetPlusTheExtensions) {
    // The opcode is part of the key, so a documented instruction with a wrong opcode is missed by
    // the lookup below. Being a set, it counts identical rows once.
    std::set<std::tuple<std::string, int64_t, int>> table;
    for (const auto& row : QAOpcodeRows)
        table.insert({std::string(row.mnemonic), static_cast<int64_t>(row.mode), row.opcode});
    EXPECT_EQ(table.size(), 172u);
    for (const auto& row : nmosRows())
        EXPECT_TRUE(table.count({row.mnemonic, static_cast<int64_t>(row.mode), row.opcode})) << row.mnemonic;
    const auto& cpu = QA6502::sharedInstance();
    // This table has one entry per mnemonic, not per instruction: LDA counts once for all its
    // modes.
    EXPECT_EQ(cpu.table().size(), 64u);
    EXPECT_EQ(cpu.branchMnemonics(),
              (std::set<std::string>{"BCC", "BCS", "BEQ", "BMI", "BNE", "BPL", "BVC", "BVS", "BRA"}));
    // An extension opcode, asked for in lower case: lookups by spelling ignore case.
    EXPECT_EQ(cpu.opcodeForMnemonic("lda", M::StackRelative), 0xB2);
    // A known mnemonic in a mode it lacks gives the same -1 as an unknown mnemonic on the next
    // line.
    EXPECT_EQ(cpu.opcodeForMnemonic("LDA", M::Indirect), -1);
    EXPECT_EQ(cpu.opcodeForMnemonic("XYZ", M::Implied), -1);
    // LDAX, and JSRR below, begin with a real mnemonic, so a lookup that looked at only the first
    // three letters would wrongly accept them.
    EXPECT_EQ(cpu.opcodeForMnemonic("LDAX", M::Immediate), -1);
    EXPECT_TRUE(cpu.isValidMnemonic("psh"));
    EXPECT_FALSE(cpu.isValidMnemonic("JSRR"));
    // JMP takes a target address as a branch does, but encodes it whole instead of as a distance,
    // so it must not be counted among the branches.
    EXPECT_FALSE(cpu.isBranchMnemonic("JMP"));
}

// The analysis checks inline-assembly blocks with a mnemonic list of its own (it may not reach the
// assembler): that list and the table name the same instructions, in either case.
TEST(OpcodeTable, TheAnalysisListOfMnemonicsIsTheTables) {
    for (const auto& [mnemonic, modes] : QA6502::sharedInstance().table()) {
        std::string lower = mnemonic;
        // std::tolower is undefined for negative values other than EOF, and a plain char may be
        // negative, hence the detour through unsigned char.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(QZAsmIsMnemonic(mnemonic)) << mnemonic;
        EXPECT_TRUE(QZAsmIsMnemonic(lower)) << lower;
    }
    // The loop above shows that the list knows every mnemonic of the table. This part goes the
    // other way: it tries all 26 * 26 * 26 = 17576 three-letter spellings and expects each one the
    // list accepts to be in the table.
    size_t named = 0;
    for (char a = 'A'; a <= 'Z'; ++a)
        for (char b = 'A'; b <= 'Z'; ++b)
            for (char c = 'A'; c <= 'Z'; ++c)
                if (QZAsmIsMnemonic(std::string{a, b, c})) {
                    ++named;
                    EXPECT_TRUE(QA6502::sharedInstance().isValidMnemonic(std::string{a, b, c})) << a << b << c;
                }
    // The search covers three-letter names only, so this count would fall short if the table
    // gained a mnemonic of another length.
    EXPECT_EQ(named, QA6502::sharedInstance().table().size());
}

// A parsed line's mnemonic reference finds its row by its place in the table: every mnemonic in
// every mode (and outside the numbering) must answer as its spelling does.
TEST(OpcodeTable, MnemonicReferencesAnswerAsTheirSpelling) {
    const auto& cpu = QA6502::sharedInstance();
    for (const auto& row : QAOpcodeRows) {
        std::string lower(row.mnemonic);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Looked up in lower case, so the reference has to be found whatever the case of the
        // source text.
        const QAMnemonicRef ref = cpu.mnemonicRef(lower);
        // Stops the test here, because the comparisons below say nothing about a reference that
        // found no row.
        ASSERT_TRUE(ref.has_value()) << row.mnemonic;
        // Ties the answer to the row itself. The loop below only compares two lookups with each
        // other and would pass if both were wrong in the same way.
        EXPECT_EQ(cpu.opcodeForMnemonic(ref, row.mode), row.opcode) << row.mnemonic;
        // Runs from one below the first mode to one past the last, so both lookups must also agree
        // on values that are no mode at all.
        for (int m = -1; m <= QAAddressingModeCount; ++m)
            EXPECT_EQ(cpu.opcodeForMnemonic(ref, static_cast<M>(m)), cpu.opcodeForMnemonic(row.mnemonic, static_cast<M>(m)))
                << row.mnemonic << " mode " << m;
        EXPECT_EQ(cpu.isBranchMnemonic(ref), cpu.isBranchMnemonic(row.mnemonic)) << row.mnemonic;
    }
    // An empty reference must answer like an unknown mnemonic: no opcode and not a branch.
    EXPECT_EQ(cpu.opcodeForMnemonic(QAMnemonicRef(), M::Implied), -1);
    EXPECT_FALSE(cpu.isBranchMnemonic(QAMnemonicRef()));
    // A spelling that is not the table's own is read as text.
    const std::string_view elsewhere = "bne";
    // The reference holds the address of a local string view, which is not an entry of the table,
    // so its place says nothing and the answer must come from the letters: bne in relative mode is
    // 0xD0.
    EXPECT_EQ(cpu.opcodeForMnemonic(QAMnemonicRef(&elsewhere), M::Relative), 0xD0);
    EXPECT_TRUE(cpu.isBranchMnemonic(QAMnemonicRef(&elsewhere)));
}

TEST(OpcodeTable, ByteSizeForMode) {
    // Indexed by the numeric value of the mode, so the order of the enumerators matters: a mode
    // inserted in the middle shifts the sizes after it. Sizes include the opcode byte.
    const uint64_t expected[] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2};
    for (int m = 0; m < 17; ++m) EXPECT_EQ(QAByteSizeForMode(static_cast<M>(m)), expected[m]) << m;
    // Values just outside the numbering, on either side, count as one byte, the size of a bare
    // opcode. A mode added at the end would take the value 17 and move this edge.
    EXPECT_EQ(QAByteSizeForMode(static_cast<M>(17)), 1u);
    EXPECT_EQ(QAByteSizeForMode(static_cast<M>(-1)), 1u);
}

// One source line with the mode and the length in bytes, opcode included, that parsing alone must
// give it.
struct ModeCase {
    const char* text;
    M mode;
    uint64_t size;
};

// The mode depends on the value and the mnemonic as well as on the punctuation. 255 picks zero
// page and 256 absolute; $80,Y is zero page for STX, but $10,Y is absolute for LDA, which has no
// such short form; JSR $20 stays absolute. Parsing does not ask whether the instruction exists:
// LDA (label) comes out as Indirect, a mode for which the table test above expects no LDA opcode.
TEST(AddressingModeDetection, OperandShapesPickModeAndLength) {
    const ModeCase cases[] = {
        {"asl", M::Accumulator, 1},        {"ASL A", M::Accumulator, 1},     {"ASL a", M::Accumulator, 1},
        {"LDA A", M::Absolute, 3},      {"LDA $80", M::ZeroPage, 2},      {"LDA $0100", M::Absolute, 3},
        {"LDA 255", M::ZeroPage, 2},       {"LDA 256", M::Absolute, 3},      {"LDA RTCLOK", M::ZeroPage, 2},
        {"STA ( $80 ) , Y", M::IndirectIndexed, 2}, {"LDA +5,SP", M::StackRelative, 2},
        {"LDA (+5,SP),Y", M::StackRelativeIndirectIndexed, 2}, {"LDA +5,SP,X", M::StackRelativeIndexed, 2},
        {"ADD SP, #12", M::StackAdjust, 2}, {"PSH #12", M::Immediate, 2},    {"PHX", M::Implied, 1},
        {"BRA tgt", M::Relative, 2},       {"bra tgt", M::Relative, 2},      {"JSR $20", M::Absolute, 3},
        {"JMP $20", M::Absolute, 3},       {"STX $80,Y", M::ZeroPageY, 2},   {"LDA $10,Y", M::AbsoluteY, 3},
        {"LDA (label)", M::Indirect, 3},   {"BNE", M::Implied, 1},           {"BNE ($10),Y", M::Relative, 2},
        {"LDA label+1", M::Absolute, 3},   {"LDA <label", M::Absolute, 3},   {"LDA $80,x", M::ZeroPageX, 2},
    };
    QAAssembler assembler;
    // Has to come before the loop: LDA RTCLOK is expected in its two-byte form, which can be
    // chosen only when the value of the name is already known.
    assembler.assembleSource("", "t.s");  // loads the platform symbols into the table
    for (const auto& c : cases) {
        const auto line = assembler.parseLine(c.text, 1);
        // These checks do not stop the test, so one run reports every operand shape that fails.
        EXPECT_EQ(line.type, QAParsedLineType::Instruction) << c.text;
        EXPECT_EQ(line.addressingMode, c.mode) << c.text;
        EXPECT_EQ(line.byteSize, c.size) << c.text;
    }
}

TEST(AddressingModeDetection, AssignedNamesTakeTheAbsoluteForm) {
    // Names of the text are unknown while modes are chosen, so zpv takes three bytes.
    const auto outcome = assemble("zpv = $10\n.org $2000\nLDA zpv\nLDA RTCLOK\n");
    // LDA zpv becomes AD 10 00: the value $10 would fit one byte, but the length already chosen is
    // kept and the high byte is zero. RTCLOK is a platform symbol with the known value $12, so it
    // gets the short form A5 12.
    EXPECT_EQ(outcome.firstBytes(), bytes({0xAD, 0x10, 0x00, 0xA5, 0x12}));
}

}  // namespace
