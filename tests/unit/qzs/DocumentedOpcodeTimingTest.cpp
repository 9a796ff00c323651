// Every documented NMOS 6502 opcode, written down here from the data sheet independently of the
// simulator's own table: its mnemonic, addressing mode, base cycles and whether an indexed read
// pays one more cycle when it crosses a page. Each opcode runs once with an index that stays in
// the page and once with one that crosses; the cycles and the bytes consumed must match.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "qzs/Cpu.h"
#include "qzs/FlatMachine.h"

namespace {

// The mode fixes an instruction's length in lengthOf and, in runOnce, whether the operand is an
// indexed address.
enum class Mode { Imp, Acc, Imm, Zp, ZpX, ZpY, Abs, AbsX, AbsY, Ind, IndX, IndY, Rel };

// Counts the opcode byte plus its operand bytes. The default covers the immediate, zero-page,
// indirect-indexed and relative modes, which all have one operand byte.
int lengthOf(Mode mode) {
    switch (mode) {
        case Mode::Imp:
        case Mode::Acc: return 1;
        case Mode::Abs:
        case Mode::AbsX:
        case Mode::AbsY:
        case Mode::Ind: return 3;
        default: return 2;
    }
}

// The rows are filled by position, so the order of the fields matters. The cycles are those
// without a page crossing; pagePenalty says whether a crossing adds one.
struct Documented {
    uint8_t opcode;
    std::string mnemonic;
    Mode mode;
    int cycles;
    bool pagePenalty;
};

std::vector<Documented> documentedOpcodes() {
    std::vector<Documented> rows;
    // The eight-mode read group: only abs,X, abs,Y and (zp),Y pay for a page crossing.
    auto readGroup = [&](const char* name, std::initializer_list<uint8_t> ops) {
        // The two arrays run in parallel with the opcode list, so a list must give its opcodes in
        // this order and hold no more than eight. For ORA, $1D comes fifth and becomes abs,X with
        // 4 cycles, or 5 on a crossing; $11 comes last and becomes (zp),Y with 5 or 6.
        const Mode modes[] = {Mode::Imm, Mode::Zp, Mode::ZpX, Mode::Abs, Mode::AbsX, Mode::AbsY, Mode::IndX, Mode::IndY};
        const int cycles[] = {2, 3, 4, 4, 4, 4, 6, 5};
        int k = 0;
        for (uint8_t op : ops) {
            bool indexedRead = modes[k] == Mode::AbsX || modes[k] == Mode::AbsY || modes[k] == Mode::IndY;
            rows.push_back({op, name, modes[k], cycles[k], indexedRead});
            ++k;
        }
    };
    readGroup("ORA", {0x09, 0x05, 0x15, 0x0D, 0x1D, 0x19, 0x01, 0x11});
    readGroup("AND", {0x29, 0x25, 0x35, 0x2D, 0x3D, 0x39, 0x21, 0x31});
    readGroup("EOR", {0x49, 0x45, 0x55, 0x4D, 0x5D, 0x59, 0x41, 0x51});
    readGroup("ADC", {0x69, 0x65, 0x75, 0x6D, 0x7D, 0x79, 0x61, 0x71});
    readGroup("LDA", {0xA9, 0xA5, 0xB5, 0xAD, 0xBD, 0xB9, 0xA1, 0xB1});
    readGroup("CMP", {0xC9, 0xC5, 0xD5, 0xCD, 0xDD, 0xD9, 0xC1, 0xD1});
    readGroup("SBC", {0xE9, 0xE5, 0xF5, 0xED, 0xFD, 0xF9, 0xE1, 0xF1});
    // Stores never pay for a crossing: they always take the indexed cycle.
    rows.insert(rows.end(), {{0x85, "STA", Mode::Zp, 3, false}, {0x95, "STA", Mode::ZpX, 4, false},
                             {0x8D, "STA", Mode::Abs, 4, false}, {0x9D, "STA", Mode::AbsX, 5, false},
                             {0x99, "STA", Mode::AbsY, 5, false}, {0x81, "STA", Mode::IndX, 6, false},
                             {0x91, "STA", Mode::IndY, 6, false},
                             {0x86, "STX", Mode::Zp, 3, false}, {0x96, "STX", Mode::ZpY, 4, false},
                             {0x8E, "STX", Mode::Abs, 4, false},
                             {0x84, "STY", Mode::Zp, 3, false}, {0x94, "STY", Mode::ZpX, 4, false},
                             {0x8C, "STY", Mode::Abs, 4, false}});
    rows.insert(rows.end(), {{0xA2, "LDX", Mode::Imm, 2, false}, {0xA6, "LDX", Mode::Zp, 3, false},
                             {0xB6, "LDX", Mode::ZpY, 4, false}, {0xAE, "LDX", Mode::Abs, 4, false},
                             {0xBE, "LDX", Mode::AbsY, 4, true},
                             {0xA0, "LDY", Mode::Imm, 2, false}, {0xA4, "LDY", Mode::Zp, 3, false},
                             {0xB4, "LDY", Mode::ZpX, 4, false}, {0xAC, "LDY", Mode::Abs, 4, false},
                             {0xBC, "LDY", Mode::AbsX, 4, true},
                             {0xE0, "CPX", Mode::Imm, 2, false}, {0xE4, "CPX", Mode::Zp, 3, false},
                             {0xEC, "CPX", Mode::Abs, 4, false},
                             {0xC0, "CPY", Mode::Imm, 2, false}, {0xC4, "CPY", Mode::Zp, 3, false},
                             {0xCC, "CPY", Mode::Abs, 4, false},
                             {0x24, "BIT", Mode::Zp, 3, false}, {0x2C, "BIT", Mode::Abs, 4, false}});
    // Read-modify-write: fixed cost, abs,X always 7.
    auto rmw = [&](const char* name, int accumulator, uint8_t zp, uint8_t zpx, uint8_t abs, uint8_t absx) {
        // An opcode of -1 means there is no accumulator form, as for DEC and INC. The parameter is
        // an int because all values of a uint8_t could be opcodes.
        if (accumulator >= 0) rows.push_back({static_cast<uint8_t>(accumulator), name, Mode::Acc, 2, false});
        rows.insert(rows.end(), {{zp, name, Mode::Zp, 5, false}, {zpx, name, Mode::ZpX, 6, false},
                                 {abs, name, Mode::Abs, 6, false}, {absx, name, Mode::AbsX, 7, false}});
    };
    rmw("ASL", 0x0A, 0x06, 0x16, 0x0E, 0x1E);
    rmw("ROL", 0x2A, 0x26, 0x36, 0x2E, 0x3E);
    rmw("LSR", 0x4A, 0x46, 0x56, 0x4E, 0x5E);
    rmw("ROR", 0x6A, 0x66, 0x76, 0x6E, 0x7E);
    rmw("DEC", -1, 0xC6, 0xD6, 0xCE, 0xDE);
    rmw("INC", -1, 0xE6, 0xF6, 0xEE, 0xFE);
    for (auto [op, name] : std::initializer_list<std::pair<uint8_t, const char*>>{
             {0x18, "CLC"}, {0x38, "SEC"}, {0x58, "CLI"}, {0x78, "SEI"}, {0xB8, "CLV"}, {0xD8, "CLD"},
             {0xF8, "SED"}, {0xEA, "NOP"}, {0xAA, "TAX"}, {0x8A, "TXA"}, {0xA8, "TAY"}, {0x98, "TYA"},
             {0xBA, "TSX"}, {0x9A, "TXS"}, {0xE8, "INX"}, {0xC8, "INY"}, {0xCA, "DEX"}, {0x88, "DEY"}})
        rows.push_back({op, name, Mode::Imp, 2, false});
    // The 2 cycles are those of a branch not taken. These rows serve the count and the mnemonic
    // check; the cycle test skips them, since the cost depends on the flags and the target.
    for (auto [op, name] : std::initializer_list<std::pair<uint8_t, const char*>>{
             {0x10, "BPL"}, {0x30, "BMI"}, {0x50, "BVC"}, {0x70, "BVS"}, {0x90, "BCC"}, {0xB0, "BCS"},
             {0xD0, "BNE"}, {0xF0, "BEQ"}})
        rows.push_back({op, name, Mode::Rel, 2, false});
    rows.insert(rows.end(), {{0x48, "PHA", Mode::Imp, 3, false}, {0x08, "PHP", Mode::Imp, 3, false},
                             {0x68, "PLA", Mode::Imp, 4, false}, {0x28, "PLP", Mode::Imp, 4, false},
                             {0x4C, "JMP", Mode::Abs, 3, false}, {0x6C, "JMP", Mode::Ind, 5, false},
                             {0x20, "JSR", Mode::Abs, 6, false}, {0x60, "RTS", Mode::Imp, 6, false},
                             {0x40, "RTI", Mode::Imp, 6, false}, {0x00, "BRK", Mode::Imp, 7, false}});
    // The groups add up to 56 reads, 13 stores, 18 index-register and BIT rows, 28
    // read-modify-write rows, 18 two-cycle implied ones, 8 branches and these last 10: 151.
    return rows;
}

// For these rows the pc after the step is a target, not the next instruction. JMP abs needs the
// test by name, because its mode is shared with plain loads and stores: runOnce gives it the
// operand $3080, so pc ends there and not at $2003.
bool documentedRowChangesFlow(const Documented& row) {
    static const std::set<std::string> jumps = {"JMP", "JSR", "RTS", "RTI", "BRK"};
    return row.mode == Mode::Rel || jumps.count(row.mnemonic) != 0;
}

struct TimedStep {
    int cycles;
    uint16_t pc;
};

// One instruction at $2000 with X = Y = 1. Without a crossing the indexed operands point at
// $3000, with one at $30FF; the (zp),Y pointer at $80 likewise.
TimedStep runOnce(const Documented& row, bool cross) {
    // A new machine for each run keeps one opcode's writes from reaching the next.
    auto machine = std::make_unique<QZSFlatMachine>();
    // With an index of 1, $3000 becomes $3001 in the same page, while $30FF becomes $3100 in the
    // next.
    uint8_t lo = cross ? 0xFF : 0x00;
    bool absIndexed = row.mode == Mode::AbsX || row.mode == Mode::AbsY;
    // For modes other than abs,X and abs,Y the first operand byte is $80, which makes (zp),Y use
    // the pointer set up below. A shorter instruction leaves the remaining bytes unexecuted,
    // because only one instruction runs.
    const uint8_t code[] = {row.opcode, absIndexed ? lo : uint8_t(0x80), 0x30};
    for (int k = 0; k < 3; ++k) machine->poke(static_cast<uint16_t>(0x2000 + k), code[k]);
    machine->poke(0x80, lo);
    machine->poke(0x81, 0x30);
    machine->poke(0xFFFE, 0x00);  // a BRK handler, so that BRK runs
    // The vector becomes $4000. It must not be zero, which the simulator reports as a missing
    // handler instead of running the BRK.
    machine->poke(0xFFFF, 0x40);
    QZSCpu<QZSFlatMachine> cpu(*machine);
    cpu.regs.pc = 0x2000;
    cpu.regs.x = 1;
    cpu.regs.y = 1;
    // Leaves room both ways in the stack page: BRK pushes three bytes and RTI pulls three, and
    // neither wraps S.
    cpu.regs.s = 0xF0;
    // Budget is the normal end here: the one instruction allowed was executed. An ASSERT could not
    // be used, as it needs a function returning void.
    EXPECT_EQ(cpu.run(1), QZSStop::Budget);
    return {static_cast<int>(cpu.cycles), cpu.regs.pc};
}

TEST(DocumentedOpcodes, ListHasEveryOneOfThe151OnceAndTheSimulatorAgrees) {
    auto rows = documentedOpcodes();
    ASSERT_EQ(rows.size(), 151u);
    std::set<uint8_t> seen;
    // The insertion fails for an opcode already seen. Together with the size check this proves 151
    // different opcodes.
    for (const auto& row : rows) EXPECT_TRUE(seen.insert(row.opcode).second) << "twice: " << int(row.opcode);
    std::map<uint8_t, std::string> simulated;
    for (const auto& info : QZSOpcodeTable::rows())
        if (!info.extension) simulated[info.opcode] = info.mnemonic;
    EXPECT_EQ(simulated.size(), 151u);
    // Looking up an opcode the simulator lacks adds an empty name, which then fails the
    // comparison. The map can grow here, so its size is checked first.
    for (const auto& row : rows) EXPECT_EQ(simulated[row.opcode], row.mnemonic) << "opcode " << int(row.opcode);
}

TEST(DocumentedOpcodes, CyclesPagePenaltyAndLength) {
    for (const auto& row : documentedOpcodes()) {
        SCOPED_TRACE(row.mnemonic + " opcode " + std::to_string(row.opcode));
        if (row.mode == Mode::Rel) continue;  // branches: see below
        // Rows without a penalty run both ways too, which shows that a crossing costs them
        // nothing: STA abs,X must take 5 cycles twice, while LDA abs,X takes 4 and then 5.
        for (bool cross : {false, true}) {
            TimedStep run = runOnce(row, cross);
            int expected = row.cycles + (cross && row.pagePenalty ? 1 : 0);
            EXPECT_EQ(run.cycles, expected) << (cross ? "crossing a page" : "within the page");
            if (!documentedRowChangesFlow(row)) {
                EXPECT_EQ(run.pc, 0x2000 + lengthOf(row.mode));
            }
        }
    }
}

// Branch cost: 2 not taken, 3 taken, 4 when the target lies on another page than the
// instruction after the branch (not the branch's own opcode).
struct BranchCase {
    const char* name;
    uint16_t at;
    // A signed byte counted from the instruction after the branch, at + 2. $FE is -2, so a branch
    // at $20FE goes from $2100 back to $20FE: another page, hence 4 cycles.
    uint8_t offset;
    bool taken;
    int cycles;
    // The address expected after the step: the target if taken, otherwise at + 2. Sums wrap at 16
    // bits: $FFF2 + $20 gives $0012.
    uint16_t pc;
};

const BranchCase kBranchCases[] = {
    {"not_taken", 0x2000, 0x10, false, 2, 0x2002},
    {"taken_same_page", 0x2000, 0x10, true, 3, 0x2012},
    {"taken_forward_to_next_page", 0x20FD, 0x01, true, 4, 0x2100},
    {"not_taken_across_page", 0x20FE, 0x02, false, 2, 0x2100},
    {"taken_in_the_page_of_the_next_instruction", 0x20FE, 0x02, true, 3, 0x2102},
    {"taken_back_to_the_branchs_own_page", 0x20FE, 0xFE, true, 4, 0x20FE},
    {"taken_backward_across_page", 0x2000, 0xFD, true, 4, 0x1FFF},
    {"taken_wraps_around_memory", 0xFFF0, 0x20, true, 4, 0x0012},
};

// Ties a branch opcode to the status bit it tests and to the value of that bit that makes it
// branch.
struct Condition {
    uint8_t opcode;
    uint8_t flag;  // 0: always taken
    bool takenWhenSet;
};

TEST(DocumentedOpcodes, BranchCyclesAndTargets) {
    const Condition conditions[] = {
        {0x10, 0x80, false}, {0x30, 0x80, true}, {0x50, 0x40, false}, {0x70, 0x40, true},
        {0x90, 0x01, false}, {0xB0, 0x01, true}, {0xD0, 0x02, false}, {0xF0, 0x02, true},
        {0x80, 0x00, true},  // BRA
    };
    for (const auto& condition : conditions) {
        for (const auto& c : kBranchCases) {
            // An unconditional branch has no flag setting that would stop it, so the cases not
            // taken do not apply.
            if (condition.flag == 0 && !c.taken) continue;
            SCOPED_TRACE(std::string(c.name) + " opcode " + std::to_string(condition.opcode));
            auto machine = std::make_unique<QZSFlatMachine>();
            machine->poke(c.at, condition.opcode);
            machine->poke(static_cast<uint16_t>(c.at + 1), c.offset);
            QZSCpu<QZSFlatMachine> cpu(*machine);
            cpu.regs.pc = c.at;
            // The flag is set when the wanted outcome and the branch's sense agree. For BNE to be
            // taken, true against false gives a clear Z.
            bool set = c.taken == condition.takenWhenSet;
            // The other bits get the opposite value, so a branch testing the wrong flag goes the
            // wrong way. BNE taken runs with status $FD, BEQ taken with $02.
            cpu.regs.setStatus(set ? condition.flag : static_cast<uint8_t>(~condition.flag));
            ASSERT_EQ(cpu.run(1), QZSStop::Budget);
            EXPECT_EQ(cpu.cycles, uint64_t(c.cycles));
            EXPECT_EQ(cpu.regs.pc, c.pc);
        }
    }
}

}  // namespace
