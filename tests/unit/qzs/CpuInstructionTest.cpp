// The CPU, one small program per case: registers, flags, memory and cycle counts after a few
// instructions on the flat machine. Each case may run setup instructions first; only the cycles
// of the instructions under test are compared.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "qzs/Cpu.h"
#include "qzs/FlatMachine.h"

namespace {

// Runs short machine-code programs on an emulated 6502 with extra instructions and compares the
// state they leave behind. Tables of rows drive a single parameterized test body: it loads a row
// into a new machine, runs the setup instructions, notes the cycle count, runs the instructions
// under test and compares what the row asks for. The tables become test suites further down.
// Separate tests then go through all 256 opcode values and check the two stops that depend on a
// missing BRK handler and on a return trap.
struct Byte {
    uint16_t address;
    uint8_t value;
};

// Rows are filled by position, so the order of the fields is part of the tables: inserting or
// moving one silently shifts values in existing rows. Trailing fields may be left out, but a row
// that sets a later one must write -1 for those it skips, as in BNE_taken_same_page, which reaches
// pc through five of them.
struct CpuCase {
    const char* name;
    std::vector<uint8_t> code;  // loaded at $2000
    // Counted in instructions, not bytes. LDA_absX_page_cross_costs_one has 1 here, which runs its
    // LDX, and 1 in the next field, which runs the LDA being measured.
    int setupSteps;
    int steps;
    // Poked after the code, so it may also hold instructions: BNE_taken_crossing_page puts its
    // branch at $20FD this way and jumps to it.
    std::vector<Byte> memory;  // preset before the run
    int cycles;                // of the `steps` instructions; -1 = not checked
    // Expected state; -1 = not checked. `p` is the packed status (bit 5 always set).
    int a = -1, x = -1, y = -1, p = -1, s = -1, pc = -1;
    // Unlike the registers this needs no -1 marker: an empty list checks nothing, and a listed
    // value of 0 is a real expectation.
    std::vector<Byte> expectMemory = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// CpuCase. It makes a failure show the row's name instead of a dump of the struct's bytes.
void PrintTo(const CpuCase& c, std::ostream* os) { *os << c.name; }

// Carries no state of its own; it exists to give the test body access to its row, and each row
// gets a new instance.
class CpuInstructionTest : public ::testing::TestWithParam<CpuCase> {};

TEST_P(CpuInstructionTest, RunsToExpectedState) {
    const CpuCase& c = GetParam();
    // A new machine for each row, so that memory written by one case cannot satisfy or upset
    // another.
    auto machine = std::make_unique<QZSFlatMachine>();
    for (size_t k = 0; k < c.code.size(); ++k) machine->poke(static_cast<uint16_t>(0x2000 + k), c.code[k]);
    for (const auto& b : c.memory) machine->poke(b.address, b.value);
    QZSCpu<QZSFlatMachine> cpu(*machine);
    // Only PC is set. S and the status keep the values a new CPU has, and rows depend on them:
    // PHA_PLA expects its byte at $01FF, and most status values build on $24.
    cpu.regs.pc = 0x2000;
    if (c.setupSteps > 0) {
        // Budget means that the run ended because the requested number of instructions was used
        // up. Any other stop in the setup would make the checks below meaningless, hence ASSERT.
        ASSERT_EQ(cpu.run(c.setupSteps), QZSStop::Budget);
    }
    // Taken after the setup, because the counter keeps running across calls to run and the rows
    // give the cost of the tested instructions alone.
    uint64_t before = cpu.cycles;
    ASSERT_EQ(cpu.run(c.steps), QZSStop::Budget);
    if (c.cycles >= 0) {
        EXPECT_EQ(cpu.cycles - before, uint64_t(c.cycles)) << "cycles";
    }
    // The expected values are ints so that -1 stays distinct from $FF, which is a valid register
    // value.
    if (c.a >= 0) {
        EXPECT_EQ(cpu.regs.a, c.a) << "A";
    }
    if (c.x >= 0) {
        EXPECT_EQ(cpu.regs.x, c.x) << "X";
    }
    if (c.y >= 0) {
        EXPECT_EQ(cpu.regs.y, c.y) << "Y";
    }
    if (c.s >= 0) {
        EXPECT_EQ(cpu.regs.s, c.s) << "S";
    }
    if (c.pc >= 0) {
        EXPECT_EQ(cpu.regs.pc, c.pc) << "PC";
    }
    if (c.p >= 0) {
        // The status is compared whole, so a row that gives it also proves that the flags it
        // leaves out are clear.
        EXPECT_EQ(cpu.regs.status(), c.p) << "P";
    }
    // Read back with peek on the machine, after the cycles have been compared, so looking at
    // memory does not enter the count.
    for (const auto& b : c.expectMemory) EXPECT_EQ(machine->peek(b.address), b.value) << "memory at " << b.address;
}

// Status values used below: $24 is the reset state (I set, bit 5 always reads 1).
constexpr int P0 = 0x24;
constexpr int N = 0x80, V = 0x40, D = 0x08, Z = 0x02, C = 0x01;

// Indexed reads cost one cycle more when the index carries into the high byte: $30FF + 1 = $3100
// takes 5 cycles, $3000 + 1 takes 4. Zero-page indexing drops the carry instead, so $F8 + $10
// reads $08. Stores have a fixed cost, and their rows leave the status unchecked.
const CpuCase kLoadsAndStores[] = {
    {"LDA_imm_zero_sets_Z", {0xA9, 0x00}, 0, 1, {}, 2, 0x00, -1, -1, P0 | Z},
    {"LDA_imm_negative_sets_N", {0xA9, 0x80}, 0, 1, {}, 2, 0x80, -1, -1, P0 | N},
    {"LDA_absX_page_cross_costs_one", {0xA2, 0x01, 0xBD, 0xFF, 0x30}, 1, 1, {{0x3100, 0x42}}, 5, 0x42},
    {"LDA_absX_same_page", {0xA2, 0x01, 0xBD, 0x00, 0x30}, 1, 1, {{0x3001, 0x07}}, 4, 0x07},
    {"LDA_absY_page_cross", {0xA0, 0x80, 0xB9, 0x90, 0x30}, 1, 1, {{0x3110, 0x09}}, 5, 0x09},
    {"LDA_indY_page_cross", {0xA0, 0x10, 0xB1, 0x40}, 1, 1, {{0x40, 0xF8}, {0x41, 0x30}, {0x3108, 0x55}}, 6, 0x55},
    {"LDA_indY_same_page", {0xA0, 0x01, 0xB1, 0x40}, 1, 1, {{0x40, 0x00}, {0x41, 0x30}, {0x3001, 0x56}}, 5, 0x56},
    {"LDA_indX_pointer_wraps_in_zero_page", {0xA2, 0x01, 0xA1, 0xFF}, 1, 1,
     {{0x00, 0x34}, {0x01, 0x12}, {0x1234, 0x99}}, 6, 0x99},
    {"LDA_indY_pointer_wraps_in_zero_page", {0xA0, 0x00, 0xB1, 0xFF}, 1, 1,
     {{0xFF, 0x34}, {0x00, 0x12}, {0x1234, 0x98}}, 5, 0x98},
    {"LDA_zpX_wraps_in_zero_page", {0xA2, 0x10, 0xB5, 0xF8}, 1, 1, {{0x08, 0x77}}, 4, 0x77},
    {"LDX_zpY", {0xA0, 0x02, 0xB6, 0x10}, 1, 1, {{0x12, 0x80}}, 4, -1, 0x80, -1, P0 | N},
    {"LDY_absX_page_cross", {0xA2, 0xFF, 0xBC, 0x01, 0x30}, 1, 1, {{0x3100, 0x01}}, 5, -1, -1, 0x01},
    {"STA_absY_has_no_page_penalty", {0xA0, 0xFF, 0xA9, 0x5A, 0x99, 0x01, 0x30}, 2, 1, {}, 5, -1, -1, -1, -1, -1, -1,
     {{0x3100, 0x5A}}},
    {"STA_indY", {0xA0, 0x02, 0xA9, 0x5B, 0x91, 0x40}, 2, 1, {{0x40, 0xFF}, {0x41, 0x30}}, 6, -1, -1, -1, -1, -1, -1,
     {{0x3101, 0x5B}}},
    {"STX_zp_and_STY_abs", {0xA2, 0x11, 0xA0, 0x22, 0x86, 0x50, 0x8C, 0x00, 0x31}, 2, 2, {}, 7, -1, -1, -1, -1, -1,
     -1, {{0x50, 0x11}, {0x3100, 0x22}}},
    {"STX_zpY_wraps", {0xA2, 0x33, 0xA0, 0x20, 0x96, 0xF0}, 2, 1, {}, 4, -1, -1, -1, -1, -1, -1, {{0x10, 0x33}}},
};

// Most rows set or clear carry first, because ADC adds it and SBC subtracts its inverse: with
// carry clear, $05 - $02 gives $02. V marks a signed result out of range, as in $50 + $50 = $A0.
// Carry after SBC or a compare means no borrow, so $50 - $F0 = $60 leaves it clear.
const CpuCase kArithmetic[] = {
    {"ADC_signed_overflow", {0x18, 0xA9, 0x50, 0x69, 0x50}, 2, 1, {}, 2, 0xA0, -1, -1, P0 | N | V},
    {"ADC_carry_out_and_zero", {0x18, 0xA9, 0xFF, 0x69, 0x01}, 2, 1, {}, 2, 0x00, -1, -1, P0 | Z | C},
    {"ADC_with_carry_in", {0x38, 0xA9, 0x01, 0x69, 0x01}, 2, 1, {}, 2, 0x03, -1, -1, P0},
    {"ADC_negative_overflow", {0x18, 0xA9, 0x80, 0x69, 0xFF}, 2, 1, {}, 2, 0x7F, -1, -1, P0 | V | C},
    {"SBC_borrow_clears_carry", {0x38, 0xA9, 0x50, 0xE9, 0xF0}, 2, 1, {}, 2, 0x60, -1, -1, P0},
    {"SBC_signed_overflow", {0x38, 0xA9, 0x50, 0xE9, 0xB0}, 2, 1, {}, 2, 0xA0, -1, -1, P0 | N | V},
    {"SBC_equal_gives_zero_and_carry", {0x38, 0xA9, 0x42, 0xE9, 0x42}, 2, 1, {}, 2, 0x00, -1, -1, P0 | Z | C},
    {"SBC_borrow_in", {0x18, 0xA9, 0x05, 0xE9, 0x02}, 2, 1, {}, 2, 0x02, -1, -1, P0 | C},
    {"ADC_zp", {0x18, 0xA9, 0x01, 0x65, 0x10}, 2, 1, {{0x10, 0x02}}, 3, 0x03},
    {"CMP_less_sets_N_clears_C", {0xA9, 0x40, 0xC9, 0x41}, 1, 1, {}, 2, 0x40, -1, -1, P0 | N},
    {"CPX_equal", {0xA2, 0x05, 0xE0, 0x05}, 1, 1, {}, 2, -1, 0x05, -1, P0 | Z | C},
    {"CPY_greater", {0xA0, 0x06, 0xC0, 0x05}, 1, 1, {}, 2, -1, -1, 0x06, P0 | C},
    {"CMP_absY_page_cross", {0xA9, 0x10, 0xA0, 0x01, 0xD9, 0xFF, 0x30}, 2, 1, {{0x3100, 0x10}}, 5, -1, -1, -1,
     P0 | Z | C},
    {"BIT_copies_bits_7_6_and_tests_A", {0xA9, 0x01, 0x2C, 0x00, 0x30}, 1, 1, {{0x3000, 0xC0}}, 4, 0x01, -1, -1,
     P0 | N | V | Z},
    {"AND_ORA_EOR", {0xA9, 0xF0, 0x29, 0x3C, 0x09, 0x01, 0x49, 0xFF}, 1, 3, {}, 6, 0xCE, -1, -1, P0 | N},
    {"AND_indX", {0xA9, 0xFF, 0xA2, 0x04, 0x21, 0x10}, 2, 1, {{0x14, 0x00}, {0x15, 0x30}, {0x3000, 0x0F}}, 6, 0x0F},
};

// The three setup steps are SED, a carry instruction and LDA. In $58 + $46 + 1 the low digits make
// 15, adjusted to 5 with a carry; the sum is then $A5, which sets N and V, and the high digit's
// own adjustment gives $05 with carry out.
const CpuCase kDecimalMode[] = {
    {"ADC_09_plus_01", {0xF8, 0x18, 0xA9, 0x09, 0x69, 0x01}, 3, 1, {}, 2, 0x10, -1, -1, P0 | D},
    // The NMOS part takes Z from the binary sum ($9A) and N from the half-adjusted one ($A0).
    {"ADC_99_plus_01_wraps_with_carry", {0xF8, 0x18, 0xA9, 0x99, 0x69, 0x01}, 3, 1, {}, 2, 0x00, -1, -1,
     P0 | D | N | C},
    {"ADC_58_plus_46_plus_carry", {0xF8, 0x38, 0xA9, 0x58, 0x69, 0x46}, 3, 1, {}, 2, 0x05, -1, -1,
     P0 | D | N | V | C},
    {"ADC_12_plus_34", {0xF8, 0x18, 0xA9, 0x12, 0x69, 0x34}, 3, 1, {}, 2, 0x46, -1, -1, P0 | D},
    {"SBC_00_minus_01_borrows", {0xF8, 0x38, 0xA9, 0x00, 0xE9, 0x01}, 3, 1, {}, 2, 0x99, -1, -1, P0 | D | N},
    {"SBC_46_minus_12", {0xF8, 0x38, 0xA9, 0x46, 0xE9, 0x12}, 3, 1, {}, 2, 0x34, -1, -1, P0 | D | C},
    {"SBC_40_minus_13_with_borrow_in", {0xF8, 0x18, 0xA9, 0x40, 0xE9, 0x13}, 3, 1, {}, 2, 0x26, -1, -1,
     P0 | D | C},
};

// Rotates pass through carry: with it set, ROL turns $80 into $01 and sets it again from the bit
// shifted out. INC and DEC leave carry alone, so $FF wrapping to $00 sets just Z. LSR absolute,X
// takes 7 cycles with or without a page crossing.
const CpuCase kShiftsAndReadModifyWrite[] = {
    {"ASL_A_carries_out", {0xA9, 0x81, 0x0A}, 1, 1, {}, 2, 0x02, -1, -1, P0 | C},
    {"ROR_A_rotates_carry_in", {0x38, 0xA9, 0x02, 0x6A}, 2, 1, {}, 2, 0x81, -1, -1, P0 | N},
    {"ROL_zp", {0x38, 0x26, 0x10}, 1, 1, {{0x10, 0x80}}, 5, -1, -1, -1, P0 | C, -1, -1, {{0x10, 0x01}}},
    {"LSR_absX_costs_seven", {0xA2, 0x01, 0x5E, 0xFF, 0x30}, 1, 1, {{0x3100, 0x03}}, 7, -1, -1, -1, P0 | C, -1, -1,
     {{0x3100, 0x01}}},
    {"INC_abs_wraps_to_zero", {0xEE, 0x00, 0x30}, 0, 1, {{0x3000, 0xFF}}, 6, -1, -1, -1, P0 | Z, -1, -1,
     {{0x3000, 0x00}}},
    {"DEC_zpX", {0xA2, 0x02, 0xD6, 0x10}, 1, 1, {{0x12, 0x00}}, 6, -1, -1, -1, P0 | N, -1, -1, {{0x12, 0xFF}}},
    {"ASL_zpX", {0xA2, 0x01, 0x16, 0x10}, 1, 1, {{0x11, 0x40}}, 6, -1, -1, -1, P0 | N, -1, -1, {{0x11, 0x80}}},
    {"ROR_abs", {0x18, 0x6E, 0x00, 0x30}, 1, 1, {{0x3000, 0x01}}, 6, -1, -1, -1, P0 | Z | C, -1, -1,
     {{0x3000, 0x00}}},
};

// A push writes at $0100 + S and then lowers S, so the first byte lands at $01FF. The PHP row
// pushes $2D, from carry and decimal on top of $24, with B added: $3D.
const CpuCase kRegistersAndStack[] = {
    {"TXS_TSX", {0xA2, 0x80, 0x9A, 0xA2, 0x00, 0xBA}, 3, 1, {}, 2, -1, 0x80, -1, P0 | N, 0x80},
    {"TAX_TAY_TXA_TYA", {0xA9, 0x05, 0xAA, 0xA8, 0xA9, 0x00, 0x8A}, 1, 4, {}, 8, 0x05, 0x05, 0x05, P0},
    {"PHA_PLA", {0xA9, 0x7F, 0x48, 0xA9, 0x00, 0x68}, 1, 3, {}, 9, 0x7F, -1, -1, P0, 0xFF, -1, {{0x01FF, 0x7F}}},
    {"PHP_pushes_B_PLP_restores", {0x38, 0xF8, 0x08, 0x18, 0xD8, 0x28}, 2, 4, {}, 11, -1, -1, -1, P0 | D | C, 0xFF,
     -1, {{0x01FF, 0x3D}}},
    {"INX_wraps", {0xA2, 0xFF, 0xE8}, 1, 1, {}, 2, -1, 0x00, -1, P0 | Z},
    {"DEY_wraps", {0xA0, 0x00, 0x88}, 1, 1, {}, 2, -1, -1, 0xFF, P0 | N},
    {"flag_instructions", {0x38, 0xF8, 0x58, 0x18, 0xD8, 0x78, 0xB8, 0xEA}, 0, 8, {}, 16, -1, -1, -1, P0},
    {"CLV_clears_overflow", {0x18, 0xA9, 0x50, 0x69, 0x50, 0xB8}, 3, 1, {}, 2, -1, -1, -1, P0 | N},
};

// Branch offsets count from the following instruction, and so does the page comparison: a BNE at
// $20FD continues from $20FF, and $10 further is $210F, a new page and a fourth cycle. BCS_taken
// and BVS have offset 0, so the cycle count alone tells a taken branch from one not taken. JSR
// pushes the address of its last byte, $2002, and RTS adds one; RTI does not.
const CpuCase kControlFlow[] = {
    {"BNE_taken_same_page", {0xA2, 0x01, 0xD0, 0x02}, 1, 1, {}, 3, -1, -1, -1, -1, -1, 0x2006},
    {"BEQ_not_taken", {0xA2, 0x01, 0xF0, 0x02}, 1, 1, {}, 2, -1, -1, -1, -1, -1, 0x2004},
    {"BNE_taken_crossing_page", {0xA2, 0x01, 0x4C, 0xFD, 0x20}, 2, 1, {{0x20FD, 0xD0}, {0x20FE, 0x10}}, 4, -1, -1,
     -1, -1, -1, 0x210F},
    {"BPL_backward_crossing_page", {0xA9, 0x01, 0x4C, 0x02, 0x21}, 2, 1, {{0x2102, 0x10}, {0x2103, 0xF0}}, 4, -1, -1,
     -1, -1, -1, 0x20F4},
    {"BCS_taken", {0x38, 0xB0, 0x00}, 1, 1, {}, 3, -1, -1, -1, -1, -1, 0x2003},
    {"BCC_not_taken", {0x38, 0x90, 0x10}, 1, 1, {}, 2, -1, -1, -1, -1, -1, 0x2003},
    {"BMI_taken", {0xA9, 0x80, 0x30, 0x04}, 1, 1, {}, 3, -1, -1, -1, -1, -1, 0x2008},
    {"BVS_taken_BVC_not", {0x18, 0xA9, 0x50, 0x69, 0x50, 0x50, 0x10, 0x70, 0x00}, 3, 2, {}, 5, -1, -1, -1, -1, -1,
     0x2009},
    {"JMP_abs", {0x4C, 0x34, 0x12}, 0, 1, {}, 3, -1, -1, -1, -1, -1, 0x1234},
    {"JMP_ind", {0x6C, 0x00, 0x30}, 0, 1, {{0x3000, 0x34}, {0x3001, 0x12}}, 5, -1, -1, -1, -1, -1, 0x1234},
    // The pointer's high byte comes from $3000, not $3100.
    {"JMP_ind_page_wrap_quirk", {0x6C, 0xFF, 0x30}, 0, 1, {{0x30FF, 0x34}, {0x3000, 0x12}, {0x3100, 0x56}}, 5, -1,
     -1, -1, -1, -1, 0x1234},
    {"JSR_pushes_return_minus_one", {0x20, 0x00, 0x30}, 0, 1, {}, 6, -1, -1, -1, -1, 0xFD, 0x3000,
     {{0x01FF, 0x20}, {0x01FE, 0x02}}},
    {"JSR_RTS_round_trip", {0x20, 0x06, 0x20, 0xEA, 0xEA, 0xEA, 0x60}, 0, 2, {}, 12, -1, -1, -1, -1, 0xFF, 0x2003},
    {"RTI_restores_status_and_pc", {0xA9, 0x30, 0x48, 0xA9, 0x00, 0x48, 0xA9, 0xC3, 0x48, 0x40}, 6, 1, {}, 6, -1,
     -1, -1, 0xE3, 0xFF, 0x3000},
    {"BRK_with_handler", {0x00}, 0, 1, {{0xFFFE, 0x00}, {0xFFFF, 0x30}}, 7, -1, -1, -1, P0, 0xFC, 0x3000,
     {{0x01FF, 0x20}, {0x01FE, 0x02}, {0x01FD, 0x34}}},
};

// Corners where the NMOS part differs from a naive model.
const CpuCase kNmosDetails[] = {
    // The status register has no B or bit-5 storage: PLP and RTI drop them, pushes set both.
    {"PLP_drops_B", {0xA9, 0xFF, 0x48, 0x28}, 2, 1, {}, 4, -1, -1, -1, 0xEF, 0xFF},
    {"RTI_drops_B", {0xA9, 0x30, 0x48, 0xA9, 0x00, 0x48, 0xA9, 0xFF, 0x48, 0x40}, 6, 1, {}, 6, -1, -1, -1, 0xEF,
     0xFF, 0x3000},
    {"PHP_sets_B_and_bit_5_with_all_flags_clear", {0xA9, 0x00, 0x48, 0x28, 0x08}, 3, 1, {}, 3, -1, -1, -1, 0x20,
     0xFE, -1, {{0x01FF, 0x30}}},
    {"BRK_pushes_status_before_setting_I", {0x58, 0x00}, 1, 1, {{0xFFFE, 0x00}, {0xFFFF, 0x30}}, 7, -1, -1, -1, P0,
     0xFC, 0x3000, {{0x01FF, 0x20}, {0x01FE, 0x03}, {0x01FD, 0x30}}},
    {"BIT_N_from_memory_not_A", {0xA9, 0x40, 0x24, 0x10}, 1, 1, {{0x10, 0x80}}, 3, 0x40, -1, -1, P0 | N | Z},
    {"CMP_leaves_V_alone", {0x18, 0xA9, 0x50, 0x69, 0x50, 0xC9, 0xA0}, 3, 1, {}, 2, 0xA0, -1, -1, P0 | V | Z | C},
    // Decimal mode: N and V come from the sum after the low digit's adjustment, Z from the
    // binary sum; SBC takes all flags from the binary difference.
    {"ADC_dec_79_plus_00_plus_carry_sets_N_and_V", {0xF8, 0x38, 0xA9, 0x79, 0x69, 0x00}, 3, 1, {}, 2, 0x80, -1, -1,
     P0 | D | N | V},
    {"ADC_dec_50_plus_B0_Z_from_binary_with_nonzero_A", {0xF8, 0x18, 0xA9, 0x50, 0x69, 0xB0}, 3, 1, {}, 2, 0x60,
     -1, -1, P0 | D | Z | C},
    {"ADC_dec_invalid_digits_0F_plus_0F", {0xF8, 0x18, 0xA9, 0x0F, 0x69, 0x0F}, 3, 1, {}, 2, 0x14, -1, -1, P0 | D},
    {"SBC_dec_80_minus_01_V_from_binary", {0xF8, 0x38, 0xA9, 0x80, 0xE9, 0x01}, 3, 1, {}, 2, 0x79, -1, -1,
     P0 | D | V | C},
    {"INC_ignores_decimal_mode", {0xF8, 0xE6, 0x10}, 1, 1, {{0x10, 0x09}}, 5, -1, -1, -1, P0 | D, -1, -1,
     {{0x10, 0x0A}}},
    // The stack page's last bytes are usable; a wrap stops the run (StackLimitTest.cpp).
    {"PHA_at_S_01_fills_0101", {0xA2, 0x01, 0x9A, 0xA9, 0x42, 0x48}, 3, 1, {}, 3, -1, -1, -1, -1, 0x00, -1,
     {{0x0101, 0x42}}},
    {"PLA_at_S_FE_reads_01FF", {0xA2, 0xFE, 0x9A, 0x68}, 2, 1, {{0x01FF, 0x37}}, 4, 0x37, -1, -1, P0, 0xFF},
    {"JSR_at_S_02_fills_0102_and_0101", {0xA2, 0x02, 0x9A, 0x20, 0x00, 0x30}, 2, 1, {}, 6, -1, -1, -1, -1, 0x00,
     0x3000, {{0x0102, 0x20}, {0x0101, 0x05}}},
    {"RTS_pulls_the_top_two_bytes", {0xA2, 0xFD, 0x9A, 0x60}, 2, 1, {{0x01FE, 0x33}, {0x01FF, 0x12}}, 6, -1, -1, -1,
     -1, 0xFF, 0x1234},
    // Zero-page indexing and pointer fetches stay in page 0.
    {"INC_zpX_wraps_in_zero_page", {0xA2, 0x02, 0xF6, 0xFF}, 1, 1, {{0x01, 0x7F}, {0x0101, 0x10}}, 6, -1, -1, -1,
     P0 | N, -1, -1, {{0x01, 0x80}, {0x0101, 0x10}}},
    {"LDA_indX_pointer_high_byte_from_00", {0xA2, 0x00, 0xA1, 0xFF}, 1, 1,
     {{0xFF, 0x34}, {0x00, 0x12}, {0x0100, 0x56}, {0x1234, 0x99}, {0x5634, 0x11}}, 6, 0x99},
    {"STA_indY_pointer_high_byte_from_00", {0xA0, 0x01, 0xA9, 0x77, 0x91, 0xFF}, 2, 1,
     {{0xFF, 0x34}, {0x00, 0x12}, {0x0100, 0x56}}, 6, -1, -1, -1, -1, -1, -1, {{0x1235, 0x77}, {0x5635, 0x00}}},
};

// The qz extensions. S starts at $FF, so n,SP addresses $0100 + ((n - 1) & $FF).
const CpuCase kExtensions[] = {
    {"LDA_sp_reads_pushed_byte", {0xA9, 0x5A, 0x48, 0xA9, 0x00, 0xB2, 0x01}, 3, 1, {}, 4, 0x5A, -1, -1, P0},
    {"STA_sp_wraps_inside_page_1", {0xA9, 0x33, 0x92, 0x02}, 1, 1, {}, 4, -1, -1, -1, -1, -1, -1, {{0x0101, 0x33}}},
    {"STX_then_LDX_sp", {0xA2, 0x44, 0x02, 0xF0, 0xA2, 0x00, 0x42, 0xF0}, 3, 1, {}, 4, -1, 0x44, -1, P0, -1, -1,
     {{0x01EF, 0x44}}},
    {"STY_then_LDY_sp", {0xA0, 0x85, 0x12, 0x10, 0xA0, 0x00, 0x52, 0x10}, 3, 1, {}, 4, -1, -1, 0x85, P0 | N, -1,
     -1, {{0x010F, 0x85}}},
    {"ADC_sp", {0x18, 0xA9, 0x20, 0x72, 0x06}, 2, 1, {{0x0105, 0x10}}, 4, 0x30, -1, -1, P0},
    {"SBC_sp", {0x38, 0xA9, 0x20, 0xF2, 0x06}, 2, 1, {{0x0105, 0x30}}, 4, 0xF0, -1, -1, P0 | N},
    {"CMP_sp_equal", {0xA9, 0x20, 0xD2, 0x06}, 1, 1, {{0x0105, 0x20}}, 4, -1, -1, -1, P0 | Z | C},
    {"LDA_sp_indirect_Y", {0xA0, 0x02, 0x03, 0x06}, 1, 1, {{0x0105, 0x00}, {0x0106, 0x30}, {0x3002, 0x77}}, 5, 0x77},
    {"LDA_sp_indirect_Y_page_cross", {0xA0, 0x02, 0x03, 0x06}, 1, 1, {{0x0105, 0xFF}, {0x0106, 0x30}, {0x3101, 0x66}},
     6, 0x66},
    {"STA_sp_indirect_Y", {0xA0, 0x03, 0xA9, 0x99, 0x13, 0x06}, 2, 1, {{0x0105, 0x00}, {0x0106, 0x30}}, 6, -1, -1,
     -1, -1, -1, -1, {{0x3003, 0x99}}},
    {"sp_indirect_pointer_wraps_inside_page_1", {0x03, 0x00}, 0, 1, {{0x01FF, 0x00}, {0x0100, 0x30}, {0x3000, 0x11}},
     5, 0x11},
    {"LDA_sp_X", {0xA2, 0x03, 0x23, 0x06}, 1, 1, {{0x0108, 0xAB}}, 5, 0xAB, -1, -1, P0 | N},
    {"STA_sp_X_wraps_inside_page_1", {0xA2, 0x02, 0xA9, 0xCD, 0x33, 0xFF}, 2, 1, {}, 5, -1, -1, -1, -1, -1, -1,
     {{0x0100, 0xCD}}},
    {"ADD_SP_negative", {0x22, 0xFD}, 0, 1, {}, 2, -1, -1, -1, P0, 0xFC},
    {"ADD_SP_positive_back_to_the_top", {0x22, 0xFD, 0x22, 0x03}, 1, 1, {}, 2, -1, -1, -1, P0, 0xFF},
    {"PSH_lowers_S_by_n_plus_7", {0x32, 0x04}, 0, 1, {}, 3, -1, -1, -1, P0, 0xF4},
    {"PLL_raises_S_by_n_plus_7", {0x32, 0x04, 0x62, 0x04}, 1, 1, {}, 3, -1, -1, -1, P0, 0xFF},
    {"PSH_zero_still_reserves_7", {0x32, 0x00}, 0, 1, {}, 3, -1, -1, -1, P0, 0xF8},
    {"PHX_PLY", {0xA2, 0x12, 0x44, 0x74}, 1, 2, {}, 7, -1, 0x12, 0x12, P0, 0xFF, -1, {{0x01FF, 0x12}}},
    {"PHY_PLX_sets_N", {0xA0, 0x80, 0x54, 0x64}, 1, 2, {}, 7, -1, 0x80, 0x80, P0 | N, 0xFF},
    {"BRA_forward", {0x80, 0x04}, 0, 1, {}, 3, -1, -1, -1, -1, -1, 0x2006},
    {"BRA_backward_crossing_page", {0x80, 0xF0}, 0, 1, {}, 4, -1, -1, -1, -1, -1, 0x1FF2},
};

// The lambda makes the row's name part of the test's name. GoogleTest accepts letters, digits and
// underscores there and needs the names in a suite to be distinct, so a new row must follow both
// rules.
INSTANTIATE_TEST_SUITE_P(LoadsAndStores, CpuInstructionTest, ::testing::ValuesIn(kLoadsAndStores),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Arithmetic, CpuInstructionTest, ::testing::ValuesIn(kArithmetic),
                         [](const auto& info) { return std::string(info.param.name); });
// Kept apart from the binary rows, so a failure here alone points at the digit adjustment rather
// than at ordinary addition.
INSTANTIATE_TEST_SUITE_P(DecimalMode, CpuInstructionTest, ::testing::ValuesIn(kDecimalMode),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(ShiftsAndReadModifyWrite, CpuInstructionTest, ::testing::ValuesIn(kShiftsAndReadModifyWrite),
                         [](const auto& info) { return std::string(info.param.name); });
// These rows leave S where it began or check it, so an unbalanced push or pull shows up as a wrong
// S or a wrong pulled value.
INSTANTIATE_TEST_SUITE_P(RegistersAndStack, CpuInstructionTest, ::testing::ValuesIn(kRegistersAndStack),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(ControlFlow, CpuInstructionTest, ::testing::ValuesIn(kControlFlow),
                         [](const auto& info) { return std::string(info.param.name); });
// As an example from this table, decimal $50 + $B0 is $100 in binary, so Z is set although the
// adjusted result left in A is $60. In decimal $80 - $01 A becomes $79, while V comes from the
// binary $7F, where a negative number turned positive.
INSTANTIATE_TEST_SUITE_P(NmosDetails, CpuInstructionTest, ::testing::ValuesIn(kNmosDetails),
                         [](const auto& info) { return std::string(info.param.name); });
// Worked from S = $FF: PSH #4 lowers S by 4 + 7 to $F4, and PLL #4 brings it back. ADD SP takes a
// signed operand, so $FD means -3 and gives $FC, with the flags untouched. An offset of 0 puts a
// pointer's low byte at $01FF and its high byte at $0100, not $0200.
INSTANTIATE_TEST_SUITE_P(Extensions, CpuInstructionTest, ::testing::ValuesIn(kExtensions),
                         [](const auto& info) { return std::string(info.param.name); });

// Every byte outside the opcode table stops the run before it executes; every byte inside it
// executes.
TEST(CpuOpcodeCoverage, ExactlyTheTableOpcodesExecute) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int opcode = 0; opcode < 256; ++opcode) {
        auto machine = std::make_unique<QZSFlatMachine>();
        machine->poke(0x2000, static_cast<uint8_t>(opcode));
        // Operand bytes for whichever instruction comes up: $10 alone as an immediate, zero-page
        // address or branch offset, $3010 as an absolute address.
        machine->poke(0x2001, 0x10);
        machine->poke(0x2002, 0x30);
        // Points the BRK vector at $4000. Opcode $00 is in the table, and without a handler it
        // would stop the run uncounted and fail the check for one instruction.
        machine->poke(0xFFFE, 0x00);
        machine->poke(0xFFFF, 0x40);
        QZSCpu<QZSFlatMachine> cpu(*machine);
        cpu.regs.pc = 0x2000;
        cpu.regs.s = 0x80;  // mid-page, so that no push or pull stops at the page's edge
        QZSStop stop = cpu.run(1);
        if (QZSOpcodeTable::isValid(static_cast<uint8_t>(opcode))) {
            // Excludes just this one stop; the instruction count below is what shows that the
            // opcode was carried out.
            EXPECT_NE(stop, QZSStop::InvalidOpcode) << "opcode " << opcode;
            EXPECT_EQ(cpu.instructions, 1u) << "opcode " << opcode;
        } else {
            EXPECT_EQ(stop, QZSStop::InvalidOpcode) << "opcode " << opcode;
            EXPECT_EQ(cpu.faultPc, 0x2000) << "opcode " << opcode;
            // PC still on the byte and no cycles spent show that the opcode was rejected before
            // any effect.
            EXPECT_EQ(cpu.regs.pc, 0x2000) << "opcode " << opcode;
            EXPECT_EQ(cpu.cycles, 0u) << "opcode " << opcode;
        }
    }
    // The 151 documented 6502 opcodes plus the 21 extension opcodes used in the table above.
    // Adding an instruction means changing this number too.
    EXPECT_EQ(QZSOpcodeTable::rows().size(), 172u);
}

TEST(CpuStops, BrkWithoutHandlerStopsOnTheBrk) {
    auto machine = std::make_unique<QZSFlatMachine>();
    // A NOP goes first so that the fault address, $2001, differs from the start address and the
    // count of completed instructions is not zero.
    machine->poke(0x2000, 0xEA);
    machine->poke(0x2001, 0x00);
    QZSCpu<QZSFlatMachine> cpu(*machine);
    cpu.regs.pc = 0x2000;
    // The budget of 10 is far more than needed, so the run can end early only through the stop
    // being tested.
    EXPECT_EQ(cpu.run(10), QZSStop::BrkWithoutHandler);
    EXPECT_EQ(cpu.faultPc, 0x2001);
    EXPECT_EQ(cpu.regs.s, 0xFF);  // nothing pushed
    // The NOP counts, the BRK that stopped the run does not.
    EXPECT_EQ(cpu.instructions, 1u);
}

TEST(CpuStops, ReturnTrapNeedsBothAddressAndStackLevel) {
    // $2000: JSR $2010 / RTS;  $2010: RTS. The inner RTS lands on $2003 with S = $FD, which is
    // not the trap; the outer RTS returns to the trap address at the trap level.
    auto machine = std::make_unique<QZSFlatMachine>();
    // JSR takes three bytes, which puts the outer RTS at $2003, exactly where the inner one
    // returns.
    const uint8_t code[] = {0x20, 0x10, 0x20, 0x60};
    for (size_t k = 0; k < sizeof code; ++k) machine->poke(static_cast<uint16_t>(0x2000 + k), code[k]);
    machine->poke(0x2010, 0x60);
    QZSCpu<QZSFlatMachine> cpu(*machine);
    cpu.regs.s = 0xFF;
    // RTS adds one to the address it pulls, so $FFFE is pushed to arrive at $FFFF. The push takes
    // S from $FF to $FD.
    cpu.push16(0xFFFE);
    // The level is the value of S once the outer RTS has pulled its two bytes, $FF, not the $FD
    // that holds when the program starts.
    cpu.setReturnTrap(0xFF, 0xFFFF);
    cpu.regs.pc = 0x2000;
    // With a budget of 100, a trap that failed to fire would let the CPU run on from $FFFF and end
    // with some other stop or a larger count.
    EXPECT_EQ(cpu.run(100), QZSStop::Returned);
    // JSR, inner RTS and outer RTS. A trap that fired on the inner return would give 2.
    EXPECT_EQ(cpu.instructions, 3u);
}

}  // namespace
