// Loading and running whole images in-process: INITAD and RUNAD calls, the ports, the frame
// convention of generated code, the stops that end a run with an error, and the banked machine.
#include <gtest/gtest.h>

#include "XexBuilder.h"
#include "qzs/BankedMachine.h"
#include "qzs/FlatMachine.h"
#include "qzs/Session.h"
#include "qzs/Simulator.h"

namespace {

// LDA #c / STA $D5F0
std::vector<uint8_t> print(char c) { return {0xA9, static_cast<uint8_t>(c), 0x8D, 0xF0, 0xD5}; }

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

const std::vector<uint8_t> kRts = {0x60};

QZSRunResult runFlat(const std::vector<TestSegment>& segments, uint16_t runAddress, uint64_t budget = 100000) {
    QZSRunOptions options;
    options.instructionBudget = budget;
    return QZSSimulator::run(makeSegments(segments, runAddress), options);
}

TEST(SimulatorRun, ReturnFromRunAddressEndsWithStatusZero) {
    auto result = runFlat({{0x2000, concat({print('O'), print('K'), kRts})}}, 0x2000);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, "OK");
    EXPECT_EQ(result.instructions, 5u);
    EXPECT_EQ(result.cycles, 18u);
}

TEST(SimulatorRun, ExitPortEndsWithWrittenValue) {
    // LDA #3 / STA $D5F1 / BRK: the BRK is never reached.
    auto result = runFlat({{0x2000, {0xA9, 0x03, 0x8D, 0xF1, 0xD5, 0x00}}}, 0x2000);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.exitStatus, 3);
}

// Every instruction that can store to $D5F1 ends the run there, by whatever form it stores: a
// form whose store went past the port would run on into the print after it. The
// read-modify-writes store what they made of the port's byte (0 in memory), so INC ends with 1.
TEST(SimulatorRun, EveryStoreFormReachesTheExitPort) {
    // $80-$81 hold $D5F1, $82-$83 hold $D5F0 for the indirect forms.
    const std::vector<uint8_t> pointers = {0xA9, 0xF1, 0x85, 0x80, 0xA9, 0xD5, 0x85, 0x81,
                                           0xA9, 0xF0, 0x85, 0x82, 0xA9, 0xD5, 0x85, 0x83};
    const struct {
        const char* form;
        std::vector<uint8_t> code;  // after the pointers, before a print of 'X'
        int status;
    } cases[] = {
        {"STA abs", {0xA9, 0x05, 0x8D, 0xF1, 0xD5}, 5},
        {"STA abs,X", {0xA2, 0x01, 0xA9, 0x05, 0x9D, 0xF0, 0xD5}, 5},
        {"STA abs,Y", {0xA0, 0x01, 0xA9, 0x05, 0x99, 0xF0, 0xD5}, 5},
        {"STA (zp,X)", {0xA2, 0x02, 0xA9, 0x05, 0x81, 0x7E}, 5},
        {"STA (zp),Y", {0xA0, 0x01, 0xA9, 0x05, 0x91, 0x82}, 5},
        {"STA (n,SP),Y", {0xA9, 0xD5, 0x48, 0xA9, 0xF0, 0x48, 0xA0, 0x01, 0xA9, 0x05, 0x13, 0x01}, 5},
        {"STX abs", {0xA2, 0x06, 0x8E, 0xF1, 0xD5}, 6},
        {"STY abs", {0xA0, 0x07, 0x8C, 0xF1, 0xD5}, 7},
        {"INC abs", {0xEE, 0xF1, 0xD5}, 1},
        {"INC abs,X", {0xA2, 0x01, 0xFE, 0xF0, 0xD5}, 1},
        {"DEC abs", {0xCE, 0xF1, 0xD5}, 0xFF},
        {"DEC abs,X", {0xA2, 0x01, 0xDE, 0xF0, 0xD5}, 0xFF},
        {"ASL abs", {0x0E, 0xF1, 0xD5}, 0},
        {"ASL abs,X", {0xA2, 0x01, 0x1E, 0xF0, 0xD5}, 0},
        {"LSR abs", {0x4E, 0xF1, 0xD5}, 0},
        {"LSR abs,X", {0xA2, 0x01, 0x5E, 0xF0, 0xD5}, 0},
        {"ROL abs", {0x38, 0x2E, 0xF1, 0xD5}, 1},
        {"ROL abs,X", {0x38, 0xA2, 0x01, 0x3E, 0xF0, 0xD5}, 1},
        {"ROR abs", {0x38, 0x6E, 0xF1, 0xD5}, 0x80},
        {"ROR abs,X", {0x38, 0xA2, 0x01, 0x7E, 0xF0, 0xD5}, 0x80},
    };
    for (const auto machine : {QZSMachineKind::Flat, QZSMachineKind::Qz})
        for (const auto& c : cases) {
            QZSRunOptions options;
            options.machine = machine;
            auto result = QZSSimulator::run(makeSegments({{0x2000, concat({pointers, c.code, print('X'), kRts})}}, 0x2000),
                                            options);
            const char* machineName = machine == QZSMachineKind::Flat ? "flat" : "qz";
            EXPECT_FALSE(result.error) << c.form << " on the " << machineName << " machine: " << result.error.value_or("");
            EXPECT_EQ(result.output, "") << c.form << " on the " << machineName << " machine";
            EXPECT_EQ(result.exitStatus, c.status) << c.form << " on the " << machineName << " machine";
        }
}

TEST(SimulatorRun, ConsoleBytesPassUnchanged) {
    auto result = runFlat({{0x2000, concat({print('\n'), print('\xC3'), print('\0'), kRts})}}, 0x2000);
    EXPECT_EQ(result.output, std::string("\n\xC3\0", 3));
}

// The error console at $D5F3 keeps its bytes apart from the program's output, on either
// machine; $D5F4 is plain memory.
TEST(SimulatorRun, ErrorConsoleBytesStayApartFromTheOutput) {
    const std::vector<uint8_t> code = concat({print('A'), {0xA9, 'E', 0x8D, 0xF3, 0xD5, 0x8D, 0xF4, 0xD5}, print('B'),
                                              {0xA9, '\n', 0x8D, 0xF3, 0xD5}, kRts});
    for (const auto machine : {QZSMachineKind::Flat, QZSMachineKind::Qz}) {
        QZSRunOptions options;
        options.machine = machine;
        auto result = QZSSimulator::run(makeSegments({{0x2000, code}}, 0x2000), options);
        EXPECT_FALSE(result.error);
        EXPECT_EQ(result.output, "AB");
        EXPECT_EQ(result.errorOutput, "E\n");
    }
}

TEST(SimulatorRun, InitRoutineRunsAfterItsSegmentBeforeLaterSegmentsLoad) {
    auto result = runFlat({{0x3000, concat({print('I'), kRts})},
                           {0x02E2, {0x00, 0x30}},
                           {0x3000, concat({print('R'), kRts})}},
                          0x3000);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.output, "IR");
}

TEST(SimulatorRun, InitAddressWrittenAgainWithSameValueRunsAgain) {
    auto result = runFlat({{0x3000, concat({print('I'), kRts})}, {0x02E2, {0x00, 0x30}}, {0x02E2, {0x00, 0x30}}},
                          0x3000);
    EXPECT_EQ(result.output, "III");
}

TEST(SimulatorRun, ExitInsideInitRoutineEndsTheWholeRun) {
    auto result = runFlat({{0x3000, {0xA9, 0x07, 0x8D, 0xF1, 0xD5}},
                           {0x02E2, {0x00, 0x30}},
                           {0x2000, concat({print('X'), kRts})}},
                          0x2000);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.exitStatus, 7);
    EXPECT_EQ(result.output, "");
}

TEST(SimulatorRun, ImageWithoutRunOrInitAddressIsAnError) {
    auto result = runFlat({{0x2000, kRts}}, 0);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, "image sets no run address (RUNAD $02E0) and no init routine");
    EXPECT_NE(result.exitStatus, 0);
}

TEST(SimulatorRun, InitOnlyImageEndsNormally) {
    auto result = runFlat({{0x3000, concat({print('I'), kRts})}, {0x02E2, {0x00, 0x30}}}, 0);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.output, "I");
}

// The frame convention of generated code: the caller pushes one argument byte, the callee's
// PSH #4 places its slots at +7..+10 and finds the argument at 4 + 10 = +14; PLL #4 and RTS
// return, and ADD SP drops the argument.
TEST(SimulatorRun, PshFrameReadsPushedArgumentAndReturnsThroughPll) {
    const std::vector<uint8_t> caller = {
        0xA9, 0x2A,        // LDA #$2A
        0x48,              // PHA            argument
        0x20, 0x00, 0x30,  // JSR $3000
        0x22, 0x01,        // ADD SP, #1
        0xBA,              // TSX
        0x86, 0x11,        // STX $11        S after the call
        0xA5, 0x10,        // LDA $10
        0x8D, 0xF1, 0xD5,  // STA $D5F1      exit with what the callee saw
    };
    const std::vector<uint8_t> callee = {
        0x32, 0x04,  // PSH #4
        0xB2, 0x0E,  // LDA +14,SP
        0x92, 0x07,  // STA +7,SP       first frame slot
        0xA9, 0x00,  // LDA #0
        0xB2, 0x07,  // LDA +7,SP
        0x85, 0x10,  // STA $10
        0x62, 0x04,  // PLL #4
        0x60,        // RTS
    };
    QZSRunOptions options;
    QZSSession<QZSFlatMachine> session(options);
    auto result = session.run(makeSegments({{0x2000, caller}, {0x3000, callee}}, 0x2000));
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.exitStatus, 0x2A);
    EXPECT_EQ(session.machine().peek(0x11), 0xFD);  // the level before the push: balanced
}

struct StopCase {
    const char* name;
    std::vector<uint8_t> code;
    uint64_t budget;
    const char* message;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class SimulatorStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(SimulatorStopTest, EndsWithOneMessageAndErrorStatus) {
    const StopCase& c = GetParam();
    auto result = runFlat({{0x2000, c.code}}, 0x2000, c.budget);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, c.message);
    EXPECT_EQ(result.exitStatus, QZSSimulator::kErrorStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, SimulatorStopTest,
    ::testing::Values(StopCase{"budget", {0x4C, 0x00, 0x20}, 1000,
                               "instruction budget of 1000 exhausted at $2000 (raise it with -l N)"},
                      StopCase{"budget_past_a_slice", {0x4C, 0x00, 0x20}, 2500001,
                               "instruction budget of 2500001 exhausted at $2000 (raise it with -l N)"},
                      StopCase{"invalid_opcode", {0xEA, 0xFF}, 1000, "invalid opcode $FF at $2001"},
                      StopCase{"undocumented_nmos_opcode", {0xA7, 0x10}, 1000, "invalid opcode $A7 at $2000"},
                      StopCase{"brk_without_handler", {0xEA, 0x00, 0x00}, 1000,
                               "BRK at $2001 with no IRQ handler (vector $FFFE is $0000)"},
                      StopCase{"unknown_host_service", {0xA9, 0xFE, 0x8D, 0xF2, 0xD5, 0x60}, 1000,
                               "unknown host service $FE at $2005"}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop at an instruction of a called routine lists the calls it was in, so that the caller
// (a call through a null function pointer reaches the BRK at $0000) can be named.
TEST(SimulatorRun, StopInACalledRoutineListsTheCallsItWasIn) {
    struct Case {
        std::vector<uint8_t> routine;
        const char* message;
    } cases[] = {
        {{0x4C, 0x00, 0x30}, "instruction budget of 1000 exhausted at $3000 (raise it with -l N)"},
        {{0xEA, 0x00}, "BRK at $3001 with no IRQ handler (vector $FFFE is $0000)"},
        {{0xEA, 0xFF}, "invalid opcode $FF at $3001"},
    };
    for (const auto& c : cases) {
        // JSR $3000 from $2000; the routine there stops the run.
        auto result = runFlat({{0x2000, {0x20, 0x00, 0x30}}, {0x3000, c.routine}}, 0x2000, 1000);
        ASSERT_TRUE(result.error && result.activeCalls) << c.message;
        EXPECT_EQ(*result.error, c.message);
        EXPECT_EQ(*result.activeCalls, "calls on the stack: $2000") << c.message;
    }
}

// A stop of the runtime (a line on the error console, then a failure status) lists the calls it
// stopped in; an exit with a status alone, or a line with status 0, does not.
TEST(SimulatorRun, RuntimeStopListsTheCallsItWasIn) {
    const std::vector<uint8_t> errorLine = {0xA9, 'E', 0x8D, 0xF3, 0xD5};
    auto exitWith = [](uint8_t status) { return std::vector<uint8_t>{0xA9, status, 0x8D, 0xF1, 0xD5}; };
    struct Case {
        std::vector<uint8_t> routine;
        bool listed;
    } cases[] = {
        {concat({errorLine, exitWith(3)}), true},
        {exitWith(3), false},
        {concat({errorLine, exitWith(0)}), false},
    };
    for (const auto& c : cases) {
        auto result = runFlat({{0x2000, {0x20, 0x00, 0x30}}, {0x3000, c.routine}}, 0x2000);
        EXPECT_FALSE(result.error);
        EXPECT_EQ(result.activeCalls.value_or("<none>"), c.listed ? "calls on the stack: $2000" : "<none>");
    }
}

TEST(SimulatorRun, StopRequestEndsTheRunAsAnError) {
    // A deadline's SIGTERM sets the request; the run ends at the next slice, naming where it was.
    volatile std::sig_atomic_t request = SIGTERM;
    QZSRunOptions options;
    options.stopRequest = &request;
    auto result = QZSSimulator::run(makeSegments({{0x2000, {0x4C, 0x00, 0x20}}}, 0x2000), options);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, "stopped by SIGTERM after 0 instructions at $2000");
    EXPECT_EQ(result.exitStatus, 128 + SIGTERM);
}

TEST(SimulatorRun, BrkWithHandlerRunsTheHandler) {
    // BRK jumps through $FFFE to a handler that prints and exits.
    auto result = runFlat({{0x2000, {0x00, 0x00}},
                           {0x3000, concat({print('H'), {0xA9, 0x05, 0x8D, 0xF1, 0xD5}})},
                           {0xFFFE, {0x00, 0x30}}},
                          0x2000);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.output, "H");
    EXPECT_EQ(result.exitStatus, 5);
}

TEST(BankedMachine, WindowsSwitchBetweenMainRamAndSeparatePools) {
    auto m = std::make_unique<QZSBankedMachine>();
    m->write(0x6000, 0x01);  // main RAM
    m->write(0xA000, 0x02);
    m->write(0xD5C0, 1);
    m->write(0x6000, 0x11);  // code bank 1
    m->write(0xD5C1, 1);
    m->write(0xA000, 0x22);  // data bank 1: another pool than code bank 1
    m->write(0x9FFF, 0x33);
    EXPECT_EQ(m->read(0xD5C0), 1);
    EXPECT_EQ(m->read(0xD5C1), 1);
    EXPECT_EQ(m->read(0x6000), 0x11);
    EXPECT_EQ(m->read(0xA000), 0x22);
    m->write(0xD5C0, 2);
    EXPECT_EQ(m->read(0x6000), 0x00);  // a fresh bank is zero-filled
    m->write(0xD5C0, 0);
    m->write(0xD5C1, 0);
    EXPECT_EQ(m->read(0x6000), 0x01);
    EXPECT_EQ(m->read(0xA000), 0x02);
    EXPECT_EQ(m->read(0xD5C0), 0);
    m->write(0xD5C0, 1);
    EXPECT_EQ(m->read(0x9FFF), 0x33);
    // Outside the windows every bank sees the same main RAM.
    m->write(0x5FFF, 0x44);
    m->write(0xD000, 0x55);
    m->write(0xD5C0, 3);
    EXPECT_EQ(m->read(0x5FFF), 0x44);
    EXPECT_EQ(m->read(0xD000), 0x55);
}

TEST(BankedMachine, WindowEdges) {
    struct Edge {
        uint16_t address;
        const char* window;  // which register switches it, or none
    };
    const Edge edges[] = {{0x5FFF, "none"}, {0x6000, "code"}, {0x9FFF, "code"}, {0xA000, "data"},
                          {0xCFFF, "data"}, {0xD000, "none"}};
    for (const auto& edge : edges) {
        SCOPED_TRACE(edge.address);
        for (uint16_t reg : {QZSBankedMachine::kCodeBankRegister, QZSBankedMachine::kDataBankRegister}) {
            auto m = std::make_unique<QZSBankedMachine>();
            m->write(edge.address, 0x5A);  // main RAM
            m->write(reg, 1);
            bool switched = (reg == QZSBankedMachine::kCodeBankRegister && std::string(edge.window) == "code") ||
                            (reg == QZSBankedMachine::kDataBankRegister && std::string(edge.window) == "data");
            EXPECT_EQ(m->read(edge.address), switched ? 0x00 : 0x5A);
        }
    }
}

TEST(BankedMachine, LoaderWritesThroughTheMappingChosenByInitStubs) {
    // As a banked image does it: a stub at $03FD selects a code bank through INITAD, the next
    // segment loads into that bank, another stub selects main RAM again.
    auto stub = [](uint8_t bank) { return std::vector<uint8_t>{0xA9, bank, 0x8D, 0xC0, 0xD5, 0x60}; };
    QZSRunOptions options;
    options.machine = QZSMachineKind::Qz;
    QZSSession<QZSBankedMachine> session(options);
    auto result = session.run(makeSegments({{0x03FD, stub(2)},
                                            {0x02E2, {0xFD, 0x03}},
                                            {0x6000, {0xAB}},
                                            {0x03FD, stub(0)},
                                            {0x02E2, {0xFD, 0x03}},
                                            {0x2000, kRts}},
                                           0x2000));
    EXPECT_FALSE(result.error);
    auto& m = session.machine();
    EXPECT_EQ(m.peek(0x6000), 0x00);
    m.write(0xD5C0, 2);
    EXPECT_EQ(m.peek(0x6000), 0xAB);
}

TEST(XexImage, RepeatedHeaderIsSkipped) {
    std::string image = makeXex({{0x2000, {0x01, 0x02}}}, 0);
    image += std::string("\xFF\xFF", 2);
    image = appendSegment(image, 0x3000, {0x03});
    auto segments = QZSXexImage::parse(image, "x.xex");
    ASSERT_TRUE(segments.ok());
    ASSERT_EQ(segments->size(), 2u);
    EXPECT_EQ((*segments)[1].start, 0x3000);
    EXPECT_EQ((*segments)[1].bytes, std::vector<uint8_t>{0x03});
}

struct BadImage {
    const char* name;
    std::string bytes;
    const char* message;
};

void PrintTo(const BadImage& c, std::ostream* os) { *os << c.name; }

class XexImageErrorTest : public ::testing::TestWithParam<BadImage> {};

TEST_P(XexImageErrorTest, IsRejectedWithItsMessage) {
    auto segments = QZSXexImage::parse(GetParam().bytes, "x.xex");
    ASSERT_FALSE(segments.ok());
    EXPECT_EQ(segments.error().message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, XexImageErrorTest,
    ::testing::Values(
        BadImage{"empty", "", "x.xex: not a XEX image (no $FFFF header)"},
        BadImage{"no_header", std::string("\x00\x20\x00\x20\x60", 5), "x.xex: not a XEX image (no $FFFF header)"},
        BadImage{"header_only", std::string("\xFF\xFF", 2), "x.xex: image has no segments"},
        BadImage{"short_segment_header", std::string("\xFF\xFF\x00\x20\x00", 5),
                 "x.xex: truncated segment header at offset 2"},
        BadImage{"short_segment_data", std::string("\xFF\xFF\x00\x20\x03\x20\x60\x60", 8),
                 "x.xex: truncated segment $2000-$2003 (2 of 4 bytes)"},
        BadImage{"end_before_start", std::string("\xFF\xFF\x00\x20\xFF\x1F\x60", 7),
                 "x.xex: segment at offset 2 ends at $1FFF before its start $2000"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
