// End-to-end runs of the qzs program: standard output, standard error and exit status as the
// corpus sweep and the self-check program see them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "XexBuilder.h"

namespace {

struct ProgramOutcome {
    int status = -1;
    std::string out;
    std::string err;
};

class QzsProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qzs-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string writeImage(const std::string& name, const std::string& bytes) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    ProgramOutcome runQzs(const std::string& arguments) {
        std::string command = std::string("'") + QZS_EXECUTABLE + "' " + arguments + " >'" + dir_ + "/out' 2>'" +
                              dir_ + "/err'";
        int raw = std::system(command.c_str());
        ProgramOutcome outcome;
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.out = slurp(dir_ + "/out");
        outcome.err = slurp(dir_ + "/err");
        return outcome;
    }

    std::string dir_;
};

std::vector<uint8_t> printHi() {
    return {0xA9, 'H', 0x8D, 0xF0, 0xD5, 0xA9, 'I', 0x8D, 0xF0, 0xD5, 0xA9, 0x0A, 0x8D, 0xF0, 0xD5, 0x60};
}

TEST_F(QzsProgramTest, HelloPrintsExactlyItsOutputAndExitsZero) {
    std::string image = writeImage("hello.xex", makeXex({{0x2000, printHi()}}, 0x2000));
    ProgramOutcome outcome = runQzs("-d '" + image + "'");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "HI\n");
    EXPECT_EQ(outcome.err, "");
}

TEST_F(QzsProgramTest, CycleCountGoesToStandardError) {
    std::string image = writeImage("hello.xex", makeXex({{0x2000, printHi()}}, 0x2000));
    ProgramOutcome outcome = runQzs("-c -d '" + image + "'");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "HI\n");
    EXPECT_EQ(outcome.err, "qzs: cycles: 24\n");  // three LDA #/STA abs pairs and the RTS
}

TEST_F(QzsProgramTest, ExitPortValueIsTheExitStatus) {
    std::string image = writeImage("exit.xex", makeXex({{0x2000, {0xA9, 0x03, 0x8D, 0xF1, 0xD5, 0x00}}}, 0x2000));
    ProgramOutcome outcome = runQzs("-d '" + image + "'");
    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
}

TEST_F(QzsProgramTest, RunawayRecursionStopsWithItsLineTheCallsAndItsOwnStatus) {
    // Prints H, then JSR $2005 to itself until the stack page is full: on the qz machine by
    // default, on the flat one when asked for. A second line lists the 126 JSRs whose return
    // addresses fill the page.
    std::string image = writeImage("deep.xex", makeXex({{0x2000, {0xA9, 'H', 0x8D, 0xF0, 0xD5, 0x20, 0x05, 0x20}}}, 0x2000));
    for (const char* options : {"-m qz", "-s on", "-m flat -s on"}) {
        ProgramOutcome outcome = runQzs(std::string(options) + " -d '" + image + "'");
        EXPECT_EQ(outcome.status, 4) << options;
        EXPECT_EQ(outcome.out, "H") << options;
        std::string calls = "qzs: calls on the stack: $2005";
        for (int k = 1; k < 126; ++k) calls += ", $2005";
        EXPECT_EQ(outcome.err, "qzs: hardware stack overflow at $2005 (JSR with S=$01)\n" + calls + "\n") << options;
    }
}

// A processor test sets S with TXS and pushes and pulls through the wrap on purpose, as a 6502
// does without fault: the flat machine lets it, and so does the qz machine with the check off.
// The image pushes $11 with S=$00 (to $0100, S wraps to $FF), pulls it back (S wraps to $00),
// pushes two more bytes through the wrap and pulls them, then prints them and "OK".
TEST_F(QzsProgramTest, FlatMachineLetsSWrapAroundTheStackPage) {
    const std::vector<uint8_t> code = {
        0xA2, 0x00, 0x9A,                    // LDX #$00 / TXS
        0xA9, 0x11, 0x48,                    // LDA #$11 / PHA        -> $0100, S=$FF
        0xA9, 0x00, 0x68,                    // LDA #$00 / PLA        S=$00, A=$11
        0x8D, 0xF0, 0xD5,                    // print A
        0xA9, 0x22, 0x48, 0xA9, 0x33, 0x48,  // PHA $22 at $0100, PHA $33 at $01FF
        0x68, 0x8D, 0xF0, 0xD5,              // PLA -> $33
        0x68, 0x8D, 0xF0, 0xD5,              // PLA (S wraps back to $00) -> $22
        0xA2, 0xFF, 0x9A,                    // LDX #$FF / TXS: the host's return address is gone,
        0xA9, 'O', 0x8D, 0xF0, 0xD5,         // so the run ends through the exit port
        0xA9, 'K', 0x8D, 0xF0, 0xD5, 0xA9, 0x00, 0x8D, 0xF1, 0xD5};
    std::string image = writeImage("wrap.xex", makeXex({{0x2000, code}}, 0x2000));
    for (const char* options : {"", "-m flat", "-m qz -s off"}) {
        ProgramOutcome outcome = runQzs(std::string(options) + " -d '" + image + "'");
        EXPECT_EQ(outcome.status, 0) << options << outcome.err;
        EXPECT_EQ(outcome.out, "\x11\x33\x22OK") << options;
        EXPECT_EQ(outcome.err, "") << options;
    }
    ProgramOutcome checked = runQzs("-m qz -d '" + image + "'");
    EXPECT_EQ(checked.status, 4);
    EXPECT_EQ(checked.out, "");
    EXPECT_EQ(checked.err, "qzs: hardware stack overflow at $2005 (PHA with S=$00)\n");
}

// Two code banks at $6000 call each other through a trampoline in main memory, loaded the way
// a banked image loads: bank-select stubs at $03FD run through INITAD around each bank segment.
TEST_F(QzsProgramTest, BankedMachineRunsCodeBanksCallingEachOtherThroughTrampoline) {
    auto select = [](uint8_t bank) { return std::vector<uint8_t>{0xA9, bank, 0x8D, 0xC0, 0xD5, 0x60}; };
    const std::vector<uint8_t> init = {0xFD, 0x03};
    const std::vector<uint8_t> main = {
        0xA9, 0x01, 0x85, 0xF0,              // target bank 1
        0xA9, 0x00, 0x85, 0xF1, 0xA9, 0x60, 0x85, 0xF2,  // target $6000
        0x20, 0x00, 0x21,                    // JSR trampoline
        0xA9, 0x0A, 0x8D, 0xF0, 0xD5,        // print "\n"
        0x60,
    };
    const std::vector<uint8_t> trampoline = {
        0xAD, 0xC0, 0xD5,  // LDA $D5C0      the caller's bank
        0x48,              // PHA
        0xA5, 0xF0,        // LDA $F0
        0x8D, 0xC0, 0xD5,  // STA $D5C0      switch
        0x20, 0x11, 0x21,  // JSR $2111
        0x68,              // PLA
        0x8D, 0xC0, 0xD5,  // STA $D5C0      back to the caller's bank
        0x60,              // RTS
        0x6C, 0xF1, 0x00,  // $2111: JMP ($00F1)
    };
    const std::vector<uint8_t> bank1 = {
        0xA9, 'A', 0x8D, 0xF0, 0xD5,         // print "A"
        0xA9, 0x02, 0x85, 0xF0,              // target bank 2
        0xA9, 0x00, 0x85, 0xF1, 0xA9, 0x60, 0x85, 0xF2,
        0x20, 0x00, 0x21,                    // JSR trampoline
        0xA9, 'C', 0x8D, 0xF0, 0xD5,         // print "C": only right when bank 1 is back
        0x60,
    };
    const std::vector<uint8_t> bank2 = {0xA9, 'B', 0x8D, 0xF0, 0xD5, 0x60};
    std::string image = writeImage(
        "banked.xex", makeXex({{0x03FD, select(1)}, {0x02E2, init}, {0x6000, bank1},
                               {0x03FD, select(0)}, {0x02E2, init},
                               {0x03FD, select(2)}, {0x02E2, init}, {0x6000, bank2},
                               {0x03FD, select(0)}, {0x02E2, init},
                               {0x2000, main}, {0x2100, trampoline}},
                              0x2000));
    ProgramOutcome outcome = runQzs("-m qz -d '" + image + "'");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "ABC\n");
    EXPECT_EQ(outcome.err, "");

    // On the flat machine the second bank overwrites the first: the same image goes wrong.
    EXPECT_NE(runQzs("-d '" + image + "'").out, "ABC\n");
}

#define QZS_USAGE_TEXT \
    "Usage: qzs [-m qz] [-s on|off] [-c] [-l N] -d image.xex\n"\
    "  -m qz|flat  the banked qz machine, or 64 KB of plain RAM (the default)\n"\
    "  -s on|off   stop a push or pull that would wrap S around the stack page\n"\
    "              (default: on for -m qz, off for the flat machine)\n"\
    "  -c          print the cycle count on standard error at the end\n"\
    "  -l N        stop the run as an error after N instructions\n"\
    "              (default: 500000000, a few seconds of the host's time)\n"\
    "  -h          print this usage"

struct BadRun {
    const char* name;
    std::string image;  // empty: the file is not created
    const char* extraArguments;
    const char* message;  // standard error after the directory prefix is replaced by "DIR"
};

void PrintTo(const BadRun& c, std::ostream* os) { *os << c.name; }

class QzsBadInputTest : public QzsProgramTest, public ::testing::WithParamInterface<BadRun> {};

TEST_P(QzsBadInputTest, EndsWithOneLineAndNonZeroStatus) {
    const BadRun& c = GetParam();
    std::string path = dir_ + "/image.xex";
    if (!c.image.empty()) writeImage("image.xex", c.image);
    ProgramOutcome outcome = runQzs(std::string(c.extraArguments) + " -d '" + path + "'");
    EXPECT_NE(outcome.status, 0);
    std::string err = outcome.err;
    for (size_t at; (at = err.find(dir_)) != std::string::npos;) err.replace(at, dir_.size(), "DIR");
    EXPECT_EQ(err, std::string(c.message) + "\n");
    EXPECT_EQ(outcome.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    BadInputs, QzsBadInputTest,
    ::testing::Values(
        BadRun{"missing_file", "", "", "qzs: cannot open 'DIR/image.xex': No such file or directory"},
        BadRun{"no_header", std::string("\x00\x20\x00\x20\x60", 5), "",
               "qzs: DIR/image.xex: not a XEX image (no $FFFF header)"},
        BadRun{"truncated_segment", std::string("\xFF\xFF\x00\x20\x03\x20\x60\x60", 8), "",
               "qzs: DIR/image.xex: truncated segment $2000-$2003 (2 of 4 bytes)"},
        BadRun{"end_before_start", std::string("\xFF\xFF\x00\x20\xFF\x1F\x60", 7), "",
               "qzs: DIR/image.xex: segment at offset 2 ends at $1FFF before its start $2000"},
        BadRun{"brk_without_handler", makeXex({{0x2000, {0xEA, 0x00}}}, 0x2000), "",
               "qzs: BRK at $2001 with no IRQ handler (vector $FFFE is $0000)"},
        BadRun{"invalid_opcode", makeXex({{0x2000, {0xEA, 0xEA, 0x9B}}}, 0x2000), "",
               "qzs: invalid opcode $9B at $2002"},
        BadRun{"budget_exhausted", makeXex({{0x2000, {0x4C, 0x00, 0x20}}}, 0x2000), "-l 5000",
               "qzs: instruction budget of 5000 exhausted at $2000 (raise it with -l N)"},
        BadRun{"bad_budget", makeXex({{0x2000, {0x60}}}, 0x2000), "-l 0",
               "qzs: bad instruction budget '0'\n" QZS_USAGE_TEXT},
        BadRun{"unknown_machine", makeXex({{0x2000, {0x60}}}, 0x2000), "-m xe",
               "qzs: unknown machine 'xe' (use 'qz' or 'flat')\n" QZS_USAGE_TEXT},
        BadRun{"bad_stack_check", makeXex({{0x2000, {0x60}}}, 0x2000), "-s maybe",
               "qzs: bad stack check 'maybe' (use 'on' or 'off')\n" QZS_USAGE_TEXT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QzsProgramTest, HelpPrintsTheUsageAndRunsNothing) {
    for (const char* option : {"-h", "--help", "-c -h"}) {
        ProgramOutcome outcome = runQzs(option);
        EXPECT_EQ(outcome.status, 0) << option;
        EXPECT_EQ(outcome.out, QZS_USAGE_TEXT "\n") << option;
        EXPECT_EQ(outcome.err, "") << option;
    }
}

TEST_F(QzsProgramTest, MissingImageArgumentIsAUsageError) {
    ProgramOutcome outcome = runQzs("-c");
    EXPECT_NE(outcome.status, 0);
    EXPECT_EQ(outcome.err, "qzs: no image (-d image.xex)\n" QZS_USAGE_TEXT "\n");
}

TEST_F(QzsProgramTest, OutputBeforeAnErrorIsKept) {
    std::vector<uint8_t> code = printHi();
    code.back() = 0x00;  // BRK instead of RTS
    std::string image = writeImage("brk.xex", makeXex({{0x2000, code}}, 0x2000));
    ProgramOutcome outcome = runQzs("-d '" + image + "'");
    EXPECT_NE(outcome.status, 0);
    EXPECT_EQ(outcome.out, "HI\n");
    EXPECT_EQ(outcome.err, "qzs: BRK at $200F with no IRQ handler (vector $FFFE is $0000)\n");
}

}  // namespace

namespace {

class QzsLoadFailureTest : public QzsProgramTest {};

TEST_F(QzsLoadFailureTest, AMissingImageGivesTheSystemsReasonAndNoCycleLine) {
    ProgramOutcome outcome = runQzs("-c -d '" + dir_ + "/missing.xex'");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "qzs: cannot open '" + dir_ + "/missing.xex': No such file or directory\n");
}

TEST_F(QzsLoadFailureTest, ASecondImageIsRefusedHoweverItIsGiven) {
    std::string image = writeImage("hello.xex", makeXex({{0x2000, printHi()}}, 0x2000));
    for (const std::string& arguments : {"-d '" + image + "' -d '" + image + "'", "'" + image + "' -d '" + image + "'",
                                         "-d '" + image + "' '" + image + "'"}) {
        ProgramOutcome outcome = runQzs(arguments);
        EXPECT_EQ(outcome.status, 2) << arguments;
        EXPECT_EQ(outcome.out, "") << arguments;
        EXPECT_EQ(outcome.err.rfind("qzs: more than one image: '" + image + "'\n", 0), 0u) << outcome.err;
    }
}

}  // namespace
