// The 256-byte stack page: with the stack check on, an instruction that would wrap S ends the run
// with one message naming it and a status of its own, instead of running on with a corrupted
// return address.
#include <gtest/gtest.h>

#include "XexBuilder.h"
#include "qzs/Simulator.h"

namespace {

struct StackCase {
    const char* name;
    std::vector<uint8_t> code;  // at $2000, entered with S=$FD (the host's return address above)
    const char* message;
};

void PrintTo(const StackCase& c, std::ostream* os) { *os << c.name; }

QZSRunResult runWithBrkHandler(const std::vector<uint8_t>& code) {
    QZSRunOptions options;
    options.instructionBudget = 100000;
    options.stackCheck = true;
    // The handler is an RTI at $3000; only the BRK case reaches it.
    return QZSSimulator::run(makeSegments({{0x2000, code}, {0x3000, {0x40}}, {0xFFFE, {0x00, 0x30}}}, 0x2000),
                             options);
}

class StackLimitTest : public ::testing::TestWithParam<StackCase> {};

TEST_P(StackLimitTest, WrapEndsTheRunBeforeTheInstruction) {
    const StackCase& c = GetParam();
    auto result = runWithBrkHandler(c.code);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, c.message);
    EXPECT_EQ(result.exitStatus, QZSSimulator::kStackFaultStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Wraps, StackLimitTest,
    ::testing::Values(
        // JSR $2000 forever: S steps down by two from $FD and stops at $01.
        StackCase{"runaway_recursion", {0x20, 0x00, 0x20}, "hardware stack overflow at $2000 (JSR with S=$01)"},
        // LDX #2 / TXS / PHA / PHA / PHA: the first two fill $0102 and $0101, the third would wrap.
        StackCase{"push_past_the_last_byte", {0xA2, 0x02, 0x9A, 0x48, 0x48, 0x48},
                  "hardware stack overflow at $2005 (PHA with S=$00)"},
        StackCase{"phx_at_the_bottom", {0xA2, 0x00, 0x9A, 0x44}, "hardware stack overflow at $2003 (PHX with S=$00)"},
        // PSH #250 needs 257 bytes below S=$FD.
        StackCase{"frame_too_large", {0x32, 0xFA}, "hardware stack overflow at $2000 (PSH with S=$FD)"},
        // LDX #2 / TXS / BRK: BRK pushes three bytes.
        StackCase{"brk_into_handler", {0xA2, 0x02, 0x9A, 0x00, 0x00}, "hardware stack overflow at $2003 (BRK with S=$02)"},
        // Two PLAs take the host's return address; the third pull has nothing left.
        StackCase{"pull_past_the_top", {0x68, 0x68, 0x68}, "hardware stack underflow at $2002 (PLA with S=$FF)"},
        StackCase{"rts_on_an_empty_stack", {0x68, 0x68, 0x60}, "hardware stack underflow at $2002 (RTS with S=$FF)"},
        StackCase{"rti_needs_three_bytes", {0xA2, 0xFD, 0x9A, 0x40}, "hardware stack underflow at $2003 (RTI with S=$FD)"},
        StackCase{"plx_past_the_top", {0x68, 0x68, 0x64}, "hardware stack underflow at $2002 (PLX with S=$FF)"},
        // PLL #0 releases the seven bytes PSH reserves.
        StackCase{"pll_without_frame", {0x62, 0x00}, "hardware stack underflow at $2000 (PLL with S=$FD)"},
        StackCase{"add_sp_past_the_top", {0x22, 0x03}, "hardware stack underflow at $2000 (ADD with S=$FD)"}),
    [](const auto& info) { return std::string(info.param.name); });

// On the qz machine an address of a window names one place in each bank: the message says which
// bank the window showed (none for main RAM). The code at $6000 is loaded into code bank 3.
TEST(StackLimit, TheMessageNamesTheBankOfAWindowAddress) {
    QZSRunOptions options;
    options.machine = QZSMachineKind::Qz;
    options.instructionBudget = 100000;
    const std::vector<uint8_t> recurse = {0x20, 0x00, 0x60};  // JSR $6000 forever
    auto banked = QZSSimulator::run(makeSegments({{0xD5C0, {0x03}}, {0x6000, recurse}}, 0x6000), options);
    ASSERT_TRUE(banked.error);
    EXPECT_EQ(*banked.error, "hardware stack overflow at $6000 in code bank 3 (JSR with S=$01)");
    auto main = QZSSimulator::run(makeSegments({{0x2000, {0x20, 0x00, 0x20}}}, 0x2000), options);
    ASSERT_TRUE(main.error);
    EXPECT_EQ(*main.error, "hardware stack overflow at $2000 (JSR with S=$01)");
    // Bank 0 of the window is main RAM.
    auto window = QZSSimulator::run(makeSegments({{0x6000, recurse}}, 0x6000), options);
    ASSERT_TRUE(window.error);
    EXPECT_EQ(*window.error, "hardware stack overflow at $6000 (JSR with S=$01)");
}

// With the fault, the run lists the JSRs whose return addresses were on the stack, innermost
// first, each with its code bank: one that returned is gone, one that reached the stack's end
// did not run; a JSR made in a bank names it.
TEST(StackLimit, TheCallsOnTheStackAreListedInnermostFirst) {
    QZSRunOptions options;
    options.machine = QZSMachineKind::Qz;
    options.instructionBudget = 100000;
    // $2000: JSR $2010 (returns at once), JSR $2020; $2010: RTS; $2020: JSR $6000 in bank 2;
    // $6000: JSR $6000 forever.
    const std::vector<uint8_t> main = {0x20, 0x10, 0x20, 0x20, 0x20, 0x20};
    auto run = QZSSimulator::run(makeSegments({{0xD5C0, {0x02}},
                                               {0x6000, {0x20, 0x00, 0x60}},
                                               {0x2000, main},
                                               {0x2010, {0x60}},
                                               {0x2020, {0x20, 0x00, 0x60}}},
                                              0x2000),
                                 options);
    ASSERT_TRUE(run.error && run.activeCalls);
    EXPECT_EQ(*run.error, "hardware stack overflow at $6000 in code bank 2 (JSR with S=$01)");
    std::string expected = "calls on the stack:";
    for (int k = 0; k < 124; ++k) expected += " $6000 in code bank 2,";
    EXPECT_EQ(*run.activeCalls, expected + " $2020, $2003");
    // A fault that is not the stack's lists the calls too, so that the routine's caller is named.
    auto invalid = QZSSimulator::run(makeSegments({{0x2000, {0x20, 0x10, 0x20}}, {0x2010, {0x02}}}, 0x2000), options);
    ASSERT_TRUE(invalid.error && invalid.activeCalls);
    EXPECT_EQ(*invalid.activeCalls, "calls on the stack: $2000");
}

TEST(StackLimit, WholePageCanBeUsed) {
    // PSH #246 takes S from $FD to $00 (253 bytes) and PLL gives them back; then, with S=$02, a
    // JSR fills $0102 and $0101 and leaves S at $00; the routine restores S=$FD and returns.
    auto result = runWithBrkHandler({0x32, 0xF6, 0x62, 0xF6,                        // $2000
                                     0xBA, 0x8A, 0xA2, 0x02, 0x9A, 0x20, 0x10, 0x20,  // $2004
                                     0x00, 0x00, 0x00, 0x00,                          // $200C
                                     0xAA, 0x9A, 0x60});                              // $2010
    EXPECT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.exitStatus, 0);
}

}  // namespace
