// The two pipelines around stand-in tools: a scratch tree whose bin/osx/qza and bin/osx/qzs are
// small scripts, so that a hanging simulator and a wrong output can be shown without a compiler
// front end. The arm64 pipeline runs for real (the host layer's C compiler and emulator).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "SweepTestSupport.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "arm64/Arm64Backend.h"
#include "frontend/PointerType.h"
#include "ir/IRParser.h"
#include "programs/corpus_sweep/Arm64Pipeline.h"
#include "programs/corpus_sweep/Arm64StubObjects.h"
#include "programs/corpus_sweep/CorpusFrontend.h"
#include "programs/corpus_sweep/FixtureFlags.h"
#include "programs/corpus_sweep/SweepProcess.h"
#include "programs/corpus_sweep/Qz6502Pipeline.h"
#include "programs/corpus_sweep/RunLimits.h"

namespace {

const char* const kHelloIR =
    "module \"hello\" {\n"
    "  symbol _putc: function (U8) -> Void\n"
    "  symbol main: function () -> Void\n"
    "  function main(%0: Mem) -> Mem {\n"
    "    bb_entry:\n"
    "      preds: -\n"
    "      %1:U8 = Const #72:U8\n"
    "      %2 = Call @_putc, [%1], CallConv::Standard, %0\n"
    "      %3:U8 = Const #10:U8\n"
    "      %4 = Call @_putc, [%3], CallConv::Standard, %2\n"
    "      Return %4\n"
    "  }\n"
    "}\n";

QZIRModulePtr helloModule() {
    auto parsed = QZIRParser::moduleFromString(kHelloIR);
    EXPECT_FALSE(parsed.error) << (parsed.error ? parsed.error->message : "");
    return parsed.module;
}

// qza writes an empty image; qzs runs the given shell text.
void installStandInTools(const QZScratchTree& tree, const std::string& simulatorBody) {
    tree.write("bin/osx/qza",
               "#!/bin/sh\nwhile [ $# -gt 1 ]; do [ \"$1\" = -o ] && : > \"$2\"; shift; done\nexit 0\n", true);
    tree.write("bin/osx/qzs", "#!/bin/sh\n" + simulatorBody + "\n", true);
    tree.linkFromOriginal("support");
    QZCreateDirectories("build/corpus/hello");
}

}  // namespace

// A run is limited by the processor time it uses, not by the time it waits for a processor; a
// run that uses none (a program waiting for ever) ends at the wall-time deadline, a multiple of it.
TEST(Qz6502Pipeline, ARunEndsWhenItsTimeRunsOutWithOutcomeNine) {
    QZScratchTree tree;
    const auto module = helloModule();
    const QZRunLimits oneSecond{1};
    // A busy loop ends by its processor time however busy the machine is: its wall-time deadline
    // is far off, since on a loaded machine its one second of processor time takes many more.
    QZRunLimits oneBusySecond{1};
    oneBusySecond.wallTimeFactor = 600;
    struct Case {
        const char* simulator;
        QZRunLimits limits;
        std::string message;
        double least, most;  // seconds
    } cases[] = {
        {"exec sleep 60", oneSecond,
         "qzs timed out after 6s of wall time without using its 1s of processor time; a fixture asks for longer with "
         "'//qzc-flags: time=N'",
         6, 30},
        {"while :; do :; done", oneBusySecond,
         "qzs timed out after 1s of processor time; a fixture asks for longer with '//qzc-flags: time=N'", 1, 600},
    };
    installStandInTools(tree, "exit 0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.simulator);
        tree.write("bin/osx/qzs", std::string("#!/bin/sh\n") + c.simulator + "\n", true);
        const auto start = std::chrono::steady_clock::now();
        const auto result = runQz6502Pipeline(module, *module->functions().front(), "build/corpus/hello", c.limits);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(result.verdict.outcome, QZCorpusOutcome::Timeout);
        EXPECT_EQ(result.verdict.message.value_or(""), c.message);
        EXPECT_FALSE(result.oracleRead);
        EXPECT_GE(seconds, c.least);
        EXPECT_LT(seconds, c.most);
    }
    // The entry's label became qz_main in the combined file.
    const std::string combined = readWholeFile("build/corpus/hello/combined.asm");
    EXPECT_NE(combined.find("\n_qz_main:"), std::string::npos);
    EXPECT_EQ(combined.find("\n_main:"), std::string::npos);
}

// The flags line's "time=N" raises a fixture's processor time and, with it, qzs's budget.
TEST(RunLimits, AFixtureRaisesThemWithTime) {
    struct Case {
        const char* source;
        double seconds;
        uint64_t budget;
        bool refused = false;
    } cases[] = {
        {"void main() {}\n", 10, 500'000'000},
        {"//qzc-flags: time=60\nvoid main() {}\n", 60, 3'000'000'000},
        {"// qzc-flags: target=qz6502 time=25\n", 25, 1'250'000'000},
        {"//qzc-flags: time=3600\n", 3600, 180'000'000'000},
        // A value outside the range, or no whole number, leaves the default and fails the fixture.
        {"//qzc-flags: time=5\n", 10, 500'000'000, true},
        {"//qzc-flags: time=3601\n", 10, 500'000'000, true},
        {"//qzc-flags: time=1e3\n", 10, 500'000'000, true},
        {"//qzc-flags: time=30s\n", 10, 500'000'000, true},
        {"//qzc-flags: time=\n", 10, 500'000'000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const QZRunLimits limits = corpusRunLimitsForSource(c.source);
        EXPECT_EQ(limits.processorSeconds, c.seconds);
        EXPECT_EQ(limits.instructionBudget(), c.budget);
        EXPECT_EQ(limits.wallSeconds(), c.seconds * 6);
        EXPECT_EQ(!corpusRunLimitsError(c.source).empty(), c.refused);
    }
    EXPECT_EQ(corpusRunLimitsError("//qzc-flags: time=4000\n"),
              "//qzc-flags: 'time=4000' asks for no run limit the sweep gives: N is a whole number of seconds of "
              "processor time from 10 to 3600");
}

TEST(Qz6502Pipeline, WrongOutputIsAnOracleMismatch) {
    QZScratchTree tree;
    installStandInTools(tree, "printf 'H\\nwrong\\n'");
    tree.write("tests/fixtures/hello.expected.out", "H\nright\n");
    const auto module = helloModule();
    const auto result = runQz6502Pipeline(module, *module->functions().front(), "build/corpus/hello");
    EXPECT_EQ(result.verdict.outcome, QZCorpusOutcome::Runtime);
    EXPECT_EQ(result.verdict.message.value_or(""), "oracle mismatch at line 2: expected 'right' got 'wrong'");
    EXPECT_TRUE(result.oracleRead);
}

TEST(Qz6502Pipeline, FailingToolsGiveTheirStatus) {
    QZScratchTree tree;
    installStandInTools(tree, "exit 4");
    const auto module = helloModule();
    auto result = runQz6502Pipeline(module, *module->functions().front(), "build/corpus/hello");
    EXPECT_EQ(result.verdict.outcome, QZCorpusOutcome::Runtime);
    EXPECT_EQ(result.verdict.message.value_or(""), "qzs exited rc=4");

    // The reason quotes the tool's first error line, past its warnings.
    tree.write("bin/osx/qza",
               "#!/bin/sh\necho 'qza: warning: w.asm:1: odd' >&2\necho 'qza: error: w.asm:3: bad line' >&2\n"
               "echo 'qza: error: w.asm:4: later' >&2\nexit 1\n",
               true);
    result = runQz6502Pipeline(module, *module->functions().front(), "build/corpus/hello");
    EXPECT_EQ(result.verdict.outcome, QZCorpusOutcome::AssembleLink);
    EXPECT_EQ(result.verdict.message.value_or(""), "qza rc=1: qza: error: w.asm:3: bad line");
    EXPECT_EQ(result.stageErrors,
              "qza: warning: w.asm:1: odd\nqza: error: w.asm:3: bad line\nqza: error: w.asm:4: later\n");

    // A tool that says nothing leaves its status as the reason.
    tree.write("bin/osx/qza", "#!/bin/sh\nexit 1\n", true);
    result = runQz6502Pipeline(module, *module->functions().front(), "build/corpus/hello");
    EXPECT_EQ(result.verdict.message.value_or(""), "qza rc=1");
}

TEST(Arm64Pipeline, BuildsRunsAndChecksTheOracle) {
    QZScratchTree tree;
    installStandInTools(tree, "exit 0");
    tree.write("tests/fixtures/hello.expected.out", "H\n");
    const auto module = helloModule();
    const auto result = runArm64Pipeline(module, *module->functions().front(), "build/corpus/hello");
    EXPECT_EQ(result.verdict.outcome, QZCorpusOutcome::Pass)
        << result.verdict.message.value_or("") << readWholeFile("build/corpus/hello/stderr.txt");
    EXPECT_TRUE(result.oracleRead);
    EXPECT_NE(readWholeFile("build/corpus/hello/gen.s").find("_qz_main:"), std::string::npos);
    EXPECT_NE(readWholeFile("build/corpus/hello/stub.c").find("    _qzc_run_on_low_stack(qz_main);\n"), std::string::npos);

    tree.write("tests/fixtures/hello.expected.out", "J\n");
    const auto mismatch = runArm64Pipeline(module, *module->functions().front(), "build/corpus/hello");
    EXPECT_EQ(mismatch.verdict.message.value_or(""), "oracle mismatch at line 1: expected 'J' got 'H'");
}

// A stub text is compiled once a run: the same text links the same object, another text or a
// text kept beside an object of another (digests may collide) compiles anew, and so does every
// text once a run starts (a new run may have another compiler).
TEST(Arm64Pipeline, EachStubTextIsCompiledOnceARun) {
    QZScratchTree tree;
    const std::string first = "int stub_value(void) { return 1; }\n";
    const std::string second = "int stub_value(void) { return 2; }\n";
    const auto compiled = arm64StubObject(first);
    ASSERT_TRUE(compiled) << "the stub did not compile";
    const auto stamp = [](const std::string& path) { return std::filesystem::last_write_time(path); };
    const auto firstBuilt = stamp(*compiled);
    EXPECT_EQ(arm64StubObject(first), compiled);
    EXPECT_EQ(stamp(*compiled), firstBuilt) << "the same text was compiled again";

    const auto other = arm64StubObject(second);
    ASSERT_TRUE(other);
    EXPECT_NE(*other, *compiled);

    const std::string keptText = QZPathJoin(QZPathDeletingLastComponent(*compiled), "stub.c");
    tree.write(keptText, second);
    EXPECT_EQ(arm64StubObject(first), compiled);
    EXPECT_EQ(readWholeFile(keptText), first);
    EXPECT_NE(stamp(*compiled), firstBuilt) << "an object of another text was linked";

    forgetArm64StubObjects();
    EXPECT_FALSE(QZFileExists(*other));
    EXPECT_EQ(arm64StubObject(second), other);
    EXPECT_TRUE(QZIsRegularFile(*other));

    // a text that does not compile gives no object: the link then compiles the source and says why
    EXPECT_EQ(arm64StubObject("int broken(void) { return }\n"), std::nullopt);
}

// A text that does not compile, in a directory that held another text's object (digests may
// collide), gives no object, the first time and every time after: the other text's object never
// stands for it.
TEST(Arm64Pipeline, AStubThatDoesNotCompileNeverLinksAnotherTextsObject) {
    QZScratchTree tree;
    const std::string other = "int stub_value(void) { return 1; }\n";
    const std::string broken = "int broken(void) { return }\n";
    const auto otherObject = arm64StubObject(other);
    ASSERT_TRUE(otherObject) << "the stub did not compile";
    ASSERT_EQ(arm64StubObject(broken), std::nullopt);
    // The broken text's directory, made to hold the other text and its object, as a collision
    // of their digests would leave it.
    std::string brokenDir;
    const std::string root = QZPathDeletingLastComponent(QZPathDeletingLastComponent(*otherObject));
    for (const auto& entry : QZListDirectory(root).value_or(std::vector<std::string>{}))
        if (readWholeFile(QZPathJoin(QZPathJoin(root, entry), "stub.c")) == broken) brokenDir = QZPathJoin(root, entry);
    ASSERT_FALSE(brokenDir.empty());
    tree.write(QZPathJoin(brokenDir, "stub.c"), other);
    std::filesystem::copy_file(*otherObject, QZPathJoin(brokenDir, "stub.o"));

    EXPECT_EQ(arm64StubObject(broken), std::nullopt);
    EXPECT_EQ(arm64StubObject(broken), std::nullopt) << "the other text's object was linked for this one";
}

// A program that prints and then runs on for ever is stopped when its processor time runs out:
// what it printed before is kept (the harness writes out the C library's buffer when a signal
// ends the program), and the verdict names the limit; so is one that a fault ends.
TEST(Arm64Pipeline, ARunStoppedForTimeOrByAFaultKeepsWhatItPrinted) {
    QZScratchTree tree;
    installStandInTools(tree, "exit 0");
    auto parsed = QZIRParser::moduleFromString(
        "module \"hello\" {\n"
        "  symbol _putc: function (U8) -> Void\n"
        "  symbol main: function () -> Void\n"
        "  function main(%0: Mem) -> Mem {\n"
        "    bb_entry:\n"
        "      preds: -\n"
        "      %1:U8 = Const #72:U8\n"
        "      %2 = Call @_putc, [%1], CallConv::Standard, %0\n"
        "      %3:U8 = Const #10:U8\n"
        "      %4 = Call @_putc, [%3], CallConv::Standard, %2\n"
        "      Branch bb_1_loop\n"
        "    bb_1_loop:\n"
        "      preds: bb_entry, bb_1_loop\n"
        "      Branch bb_1_loop\n"
        "  }\n"
        "}\n");
    ASSERT_FALSE(parsed.error) << parsed.error->message;
    // The loop's second of processor time ends it however busy the machine is: a wall-time
    // deadline of six seconds would come first where the program gets a sixth of a processor.
    QZRunLimits oneSecond{1};
    oneSecond.wallTimeFactor = 600;
    const auto result =
        runArm64Pipeline(parsed.module, *parsed.module->functions().front(), "build/corpus/hello", oneSecond);
    EXPECT_EQ(result.verdict.outcome, QZCorpusOutcome::Timeout);
    EXPECT_EQ(result.verdict.message.value_or(""),
              "the program timed out after 1s of processor time; a fixture asks for longer with '//qzc-flags: time=N'");
    EXPECT_EQ(readWholeFile("build/corpus/hello/stdout.txt"), "H\n");

    // The same after a fault: a read at a host address where nothing is mapped.
    parsed = QZIRParser::moduleFromString(
        "module \"hello\" {\n"
        "  symbol _putc: function (U8) -> Void\n"
        "  symbol main: function () -> Void\n"
        "  function main(%0: Mem) -> Mem {\n"
        "    bb_entry:\n"
        "      preds: -\n"
        "      %1:U8 = Const #72:U8\n"
        "      %2 = Call @_putc, [%1], CallConv::Standard, %0\n"
        "      %3:U8 = Const #10:U8\n"
        "      %4 = Call @_putc, [%3], CallConv::Standard, %2\n"
        "      %5:U32 = Const #65536:U32\n"
        "      %6:Ptr(U8, unbanked) = IntToPtr %5\n"
        "      %7:U8, %8 = Load %6, %4\n"
        "      %9 = Call @_putc, [%7], CallConv::Standard, %8\n"
        "      Return %9\n"
        "  }\n"
        "}\n");
    ASSERT_FALSE(parsed.error) << parsed.error->message;
    const auto crashed = runArm64Pipeline(parsed.module, *parsed.module->functions().front(), "build/corpus/hello");
    EXPECT_EQ(crashed.verdict.outcome, QZCorpusOutcome::Runtime);
    EXPECT_EQ(crashed.verdict.message.value_or("").rfind("binary exited rc=139", 0), 0u)
        << crashed.verdict.message.value_or("");
    EXPECT_EQ(readWholeFile("build/corpus/hello/stdout.txt"), "H\n");
}

// A simulator that prints without end is stopped at the cap: the capture keeps the cap's bytes
// and a last line saying it was cut, and the verdict says so instead of quoting the flood.
TEST(Qz6502Pipeline, EndlessOutputIsCappedAndSaysItWasCut) {
    QZScratchTree tree;
    installStandInTools(tree, "yes AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    tree.write("tests/fixtures/hello.expected.out", "B\n");
    const auto module = helloModule();
    const auto start = std::chrono::steady_clock::now();
    const auto result = runQz6502Pipeline(module, *module->functions().front(), "build/corpus/hello");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.verdict.outcome, QZCorpusOutcome::Runtime);
    EXPECT_EQ(result.verdict.message.value_or(""),
              "output cut at 4194304 bytes (the most the sweep keeps of a program's output)");
    EXPECT_LT(seconds, 9.0);
    const std::string kept = readWholeFile("build/corpus/hello/stdout-6502.txt");
    const std::string note = "\n[qzc_corpus_sweep: output cut at 4194304 bytes, the rest dropped]\n";
    EXPECT_EQ(kept.size(), kOutputCapBytes + note.size());
    EXPECT_EQ(kept.substr(kOutputCapBytes), note);

    // Output of exactly the cap's size is whole: it is compared, and carries no note.
    tree.write("bin/osx/qzs", "#!/bin/sh\nhead -c 4194304 /dev/zero | tr '\\000' A\n", true);
    const auto exact = runQz6502Pipeline(module, *module->functions().front(), "build/corpus/hello");
    EXPECT_EQ(exact.verdict.message.value_or("").rfind("oracle mismatch at line 1: expected 'B' got 'AAA", 0), 0u)
        << exact.verdict.message.value_or("");
    EXPECT_EQ(readWholeFile("build/corpus/hello/stdout-6502.txt"), std::string(kOutputCapBytes, 'A'));

    // Output below the cap is whole and carries no note.
    tree.write("bin/osx/qzs", "#!/bin/sh\nprintf 'H\\n'\n", true);
    tree.write("tests/fixtures/hello.expected.out", "H\n");
    EXPECT_EQ(runQz6502Pipeline(module, *module->functions().front(), "build/corpus/hello").verdict.outcome,
              QZCorpusOutcome::Pass);
    EXPECT_EQ(readWholeFile("build/corpus/hello/stdout-6502.txt"), "H\n");
}

// The variadic buffer holds 16 slots of 8 bytes on arm64 as the lowering sizes it: read from the
// text the backend writes for a program that calls printf.
TEST(Arm64Pipeline, VariadicBufferReservesSixteenSlotsOfEightBytes) {
    QZScratchTree tree;
    tree.linkFromOriginal("support");
    QZReasonTally lowering;
    QZPointerType::setHeapPointerWidth(2);
    const auto compiled = corpusFrontend({"#use Stdio\nvoid main() { Stdio.printf(\"%u %u\\n\", 1, 2); }\n",
                                          "tests/fixtures/va.qz", "va", {"support/arm64/lib", "support/generic/lib"},
                                          QZPointerPlacement::Main},
                                         lowering);
    ASSERT_TRUE(compiled.succeeded) << compiled.failure.message.value_or("");
    const std::string text = QZArm64Backend::assemblyFromModule(compiled.module);
    const std::string directive = "    .comm ___qzc_va_buf, ";
    const size_t at = text.find(directive);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(std::stoul(text.substr(at + directive.size())), 16u * 8u);
}

// A line the sweep rewrote (a second link line made a #warning) is shown under the caret as the
// fixture writes it, not as the text the preprocessor read.
TEST(Arm64Pipeline, DiagnosticsShowTheFixtureAsWritten) {
    QZScratchTree tree;
    tree.linkFromOriginal("support");
    QZReasonTally lowering;
    QZPointerType::setHeapPointerWidth(2);
    const std::string written = "//qzc-link: a\n//qzc-link: b\nvoid main() { }\n";
    const auto compiled = corpusFrontend({corpusWarnExtraLinkLines(written), "tests/fixtures/links.qz", "links",
                                          {"support/arm64/lib", "support/generic/lib"}, QZPointerPlacement::Main,
                                          written},
                                         lowering);
    ASSERT_TRUE(compiled.succeeded) << compiled.failure.message.value_or("");
    EXPECT_NE(compiled.diagnostics.find("only the first qzc-link line joins a file"), std::string::npos)
        << compiled.diagnostics;
    EXPECT_NE(compiled.diagnostics.find(" //qzc-link: b\n"), std::string::npos) << compiled.diagnostics;
    EXPECT_EQ(compiled.diagnostics.find("#warning"), std::string::npos) << compiled.diagnostics;
}

// A module the host refuses for an instruction the backend could not translate says so.
TEST(Arm64Pipeline, RefusedModuleSaysWhy) {
    QZScratchTree tree;
    installStandInTools(tree, "exit 0");
    auto parsed = QZIRParser::moduleFromString(
        "module \"hello\" {\n"
        "  symbol main: function () -> Void\n"
        "  function main(%0: Mem) -> Mem {\n"
        "    bb_entry:\n"
        "      preds: -\n"
        "      Switch #1:U8, bb_1_default, #1:U8, bb_2_one\n"
        "    bb_1_default:\n"
        "      preds: bb_entry\n"
        "      Return %0\n"
        "    bb_2_one:\n"
        "      preds: bb_entry\n"
        "      Return %0\n"
        "  }\n"
        "}\n");
    ASSERT_FALSE(parsed.error) << parsed.error->message;
    const auto result = runArm64Pipeline(parsed.module, *parsed.module->functions().front(), "build/corpus/hello");
    EXPECT_EQ(result.verdict.outcome, QZCorpusOutcome::AssembleLink);
    EXPECT_EQ(result.verdict.message.value_or("").rfind(
                  "module refused: the arm64 backend could not translate gen.s line ", 0),
              0u)
        << result.verdict.message.value_or("");
}
