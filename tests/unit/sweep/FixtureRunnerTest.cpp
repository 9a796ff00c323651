#include <gtest/gtest.h>

#include "SweepTestSupport.h"
#include "common/Files.h"
#include "common/Format.h"
#include "programs/corpus_sweep/FixtureRunner.h"

namespace {

using O = QZCorpusOutcome;

QZCorpusVerdict verdict(O outcome, std::optional<std::string> message = std::nullopt) { return {outcome, message}; }

// One program run through the 6502 half of the sweep: its outcome there, and its diagnostics
// from the back end's section on ("" when that section is missing).
struct BackEndRun {
    O outcome;
    std::string message;
    std::string backEndSection;
    std::string diagnostics;  // the whole file, for failure messages
};

BackEndRun runOn6502(QZScratchTree& tree, const char* name, const char* source) {
    const std::string path = QZFormat("tests/fixtures/%@.qz", name);
    tree.write(path, source);
    QZReasonTallies tallies;
    const auto result = runFixture(path, name, tallies, QZSweepBackends::Qz6502Only);
    const std::string text = readWholeFile(QZFormat("build/corpus/%@/diagnostics.txt", name));
    const size_t backEnd = text.find("== qz6502 back end ==\n");
    return {result.qz6502Outcome, result.message.value_or(""),
            backEnd == std::string::npos ? std::string() : text.substr(backEnd), text};
}

}  // namespace

TEST(FixtureRunner, UnreadableSourceFailsBothBackendsAtPreprocessing) {
    QZScratchTree tree;
    QZReasonTallies tallies;
    const auto result = runFixture("tests/fixtures/absent.qz", "absent_one", tallies);
    EXPECT_EQ(result.prefix, "absent");
    EXPECT_EQ(result.outcome, O::Preproc);
    EXPECT_EQ(result.arm64Outcome, O::Preproc);
    EXPECT_EQ(result.qz6502Outcome, O::Preproc);
    EXPECT_EQ(result.message.value_or(""), "cannot read source");
    EXPECT_FALSE(result.arm64Message || result.qz6502Message);
    EXPECT_EQ(readWholeFile("build/corpus/absent_one/log.txt"), "cannot read source\n");
}

TEST(FixtureRunner, MissingCompanionIsReportedWithoutALineEnd) {
    QZScratchTree tree;
    tree.write("tests/fixtures/uses.qz", "// qzc-link: nowhere\nvoid main() {}\n");
    QZReasonTallies tallies;
    const auto result = runFixture("tests/fixtures/uses.qz", "uses", tallies);
    EXPECT_EQ(result.outcome, O::Preproc);
    EXPECT_EQ(result.message.value_or(""), "//qzc-link: companion 'nowhere' not found");
    EXPECT_EQ(readWholeFile("build/corpus/uses/log.txt"), "//qzc-link: companion 'nowhere' not found");
}

// A misspelt flag fails the fixture before anything runs, with the flag named; a link line
// saved with CR LF line ends names its companion without the CR.
TEST(FixtureRunner, UnknownFlagFailsTheFixtureAndCrLfLinesReadPlain) {
    QZScratchTree tree;
    tree.write("tests/fixtures/flagged.qz", "//qzc-flags: expect=sema_error\nvoid main() {}\n");
    QZReasonTallies tallies;
    auto result = runFixture("tests/fixtures/flagged.qz", "flagged", tallies);
    EXPECT_EQ(result.outcome, O::Preproc);
    EXPECT_EQ(result.message.value_or("").rfind("//qzc-flags: unknown flag 'expect=sema_error' (line 1); the flags "
                                                "are skip, ",
                                                0),
              0u)
        << result.message.value_or("");
    EXPECT_EQ(readWholeFile("build/corpus/flagged/log.txt"), result.message.value_or(""));

    tree.write("tests/fixtures/windows.qz", "// qzc-link: nowhere\r\nvoid main() {}\r\n");
    result = runFixture("tests/fixtures/windows.qz", "windows", tallies);
    EXPECT_EQ(result.message.value_or(""), "//qzc-link: companion 'nowhere' not found");
}

// A companion name is a file name inside tests/fixtures, never a path out of it.
TEST(FixtureRunner, CompanionOutsideTheFixtureDirectoryIsRefused) {
    QZScratchTree tree;
    tree.write("secret.qz", "void main() {}\n");
    tree.write("tests/fixtures/escape.qz", "//qzc-link: ../../secret\nvoid main() {}\n");
    QZReasonTallies tallies;
    const auto result = runFixture("tests/fixtures/escape.qz", "escape", tallies);
    EXPECT_EQ(result.outcome, O::Preproc);
    EXPECT_EQ(result.message.value_or(""), "//qzc-link: companion '../../secret' is not a file in tests/fixtures");
}

TEST(FixtureRunner, VerdictCombinesScopesAndExpectations) {
    struct Case {
        const char* source;
        QZCorpusVerdict arm, qz;
        O outcome;
        const char* message;  // null: absent
        O armAfter, qzAfter;
        const char* log;
    };
    const Case cases[] = {
        {"", verdict(O::Pass), verdict(O::Pass), O::Pass, nullptr, O::Pass, O::Pass, "both backends pass\n"},
        {"", verdict(O::Lower, "l1"), verdict(O::Runtime), O::Lower, "arm64: l1; qz6502: (no msg)", O::Lower,
         O::Runtime, "arm64=lower: l1 / qz6502=runtime\n"},
        {"", verdict(O::Pass), verdict(O::Codegen, "c"), O::Codegen, "qz6502: c", O::Pass, O::Codegen,
         "arm64=pass / qz6502=codegen: c\n"},
        {"", verdict(O::Timeout), verdict(O::Pass), O::Timeout, "arm64: (no msg)", O::Timeout, O::Pass,
         "qz6502=pass / arm64=timeout: \n"},
        {"//qzc-flags: target=arm64", verdict(O::Pass), verdict(O::Runtime, "r"), O::Pass, nullptr, O::Pass,
         O::Runtime, "arm64 passes (target=arm64: qz6502 not run)\n"},
        // A scoped fixture fails by its own backend's outcome and message alone.
        {"//qzc-flags: target=qz6502", verdict(O::Verify, "v"), verdict(O::Runtime, "r"), O::Runtime,
         "qz6502: r", O::Verify, O::Runtime, "qz6502=runtime: r\n"},
        {"//qzc-flags: target=qz6502", verdict(O::Runtime, "oracle mismatch"), verdict(O::AssembleLink, "qza rc=1"),
         O::AssembleLink, "qz6502: qza rc=1", O::Runtime, O::AssembleLink, "qz6502=assemble_link: qza rc=1\n"},
        {"//qzc-flags: target=arm64", verdict(O::Runtime, "r"), verdict(O::Codegen, "c"), O::Runtime, "arm64: r",
         O::Runtime, O::Codegen, "arm64=runtime: r\n"},
        {"//qzc-flags: expect=sema-error", verdict(O::Sema, "s"), verdict(O::Sema, "s"), O::Pass, nullptr, O::Pass,
         O::Pass, "both backends pass\n"},
        {"//qzc-flags: expect=sema-error", verdict(O::Pass), verdict(O::Pass), O::Sema,
         "arm64: expected a sema error, but compiled clean; qz6502: expected a sema error, but compiled clean",
         O::Sema, O::Sema, "arm64=sema / qz6502=sema: expected a sema error, but compiled clean\n"},
        {"//qzc-flags: expect=sema-error", verdict(O::Parse, "p"), verdict(O::Sema, "s"), O::Parse, "arm64: p",
         O::Parse, O::Pass, "qz6502=pass / arm64=parse: p\n"},
        // The 6502 code generator's messages carry the backend's name already: it stands once.
        {"", verdict(O::Pass), verdict(O::Codegen, "qz6502: function 'f' (~20000 bytes) exceeds the code bank"),
         O::Codegen, "qz6502: function 'f' (~20000 bytes) exceeds the code bank", O::Pass, O::Codegen,
         "arm64=pass / qz6502=codegen: qz6502: function 'f' (~20000 bytes) exceeds the code bank\n"},
        {"", verdict(O::Sema, "s"), verdict(O::Codegen, "qz6502: too big"), O::Sema, "arm64: s; qz6502: too big",
         O::Sema, O::Codegen, "arm64=sema: s / qz6502=codegen: qz6502: too big\n"},
    };
    for (const auto& c : cases) {
        QZCorpusResult result;
        result.name = "f";
        QZReasonTallies tallies;
        const std::string log = settleFixtureVerdict(result, {c.arm, c.qz, false}, c.source, tallies);
        EXPECT_EQ(result.outcome, c.outcome) << c.source;
        EXPECT_EQ(result.message.value_or("<absent>"), c.message ? c.message : "<absent>") << c.source;
        EXPECT_EQ(result.arm64Outcome, c.armAfter) << c.source;
        EXPECT_EQ(result.qz6502Outcome, c.qzAfter) << c.source;
        EXPECT_EQ(log, c.log) << c.source;
    }
}

// Without an oracle the two backends check each other: when both run to their end but print
// different things, the fixture fails, naming the first line they differ at, unless it is scoped
// to one backend (or one backend was left out of the run). Each backend's own outcome stays a pass.
TEST(FixtureRunner, BackendsThatPrintDifferentThingsDisagree) {
    const std::string disagreement = "line 2: arm64 printed '0', qz6502 printed '4'";
    struct Case {
        const char* source;
        QZCorpusVerdict arm, qz;
        O outcome;
        const char* log;
    } cases[] = {
        {"", verdict(O::Pass), verdict(O::Pass), O::Runtime,
         "backends disagree: line 2: arm64 printed '0', qz6502 printed '4'\n"},
        {"//qzc-flags: target=qz6502", verdict(O::Pass), verdict(O::Pass), O::Pass,
         "qz6502 passes (target=qz6502: arm64 not run)\n"},
        {"//qzc-flags: target=arm64", verdict(O::Pass), verdict(O::Pass), O::Pass,
         "arm64 passes (target=arm64: qz6502 not run)\n"},
        {"", verdict(O::Pass, "not run"), verdict(O::Pass), O::Pass, "qz6502 passes (arm64 not run)\n"},
        // A refusal the fixture expects is no output to compare.
        {"//qzc-flags: expect=sema-error", verdict(O::Pass), verdict(O::Pass), O::Sema,
         "arm64=sema / qz6502=sema: expected a sema error, but compiled clean\n"},
    };
    for (const auto& c : cases) {
        QZCorpusResult result;
        result.name = "f";
        QZReasonTallies tallies;
        const std::string log = settleFixtureVerdict(result, {c.arm, c.qz, false, disagreement}, c.source, tallies);
        EXPECT_EQ(result.outcome, c.outcome) << c.source;
        EXPECT_EQ(log, c.log) << c.source;
        // A backend left out is no pass in the reports' counts.
        EXPECT_EQ(result.arm64Ran, c.arm.message != std::optional<std::string>("not run")) << c.source;
        EXPECT_TRUE(result.qz6502Ran) << c.source;
        if (c.outcome == O::Runtime) {
            EXPECT_EQ(result.message.value_or(""), "backends disagree: " + disagreement);
            EXPECT_EQ(result.arm64Outcome, O::Pass);
            EXPECT_EQ(result.qz6502Outcome, O::Pass);
        }
    }
    EXPECT_EQ(outputDisagreement("1\n2\n", "1\n2\n"), std::nullopt);
    EXPECT_EQ(outputDisagreement("1\n0\n", "1\n4\n").value_or(""), disagreement);
    EXPECT_EQ(outputDisagreement("1\n", "1\n\xC0\n").value_or(""),
              "line 2: arm64 printed '<end>', qz6502 printed '\\xC0'");
}

// A program whose two backends print different things (a pointer turned into a 16-bit integer
// and back, which keeps its address only on the 6502), run through both: without an oracle it
// fails as a disagreement; scoped to the 6502 it passes.
TEST(FixtureRunner, AFixtureWithoutAnOracleFailsWhereItsBackendsDisagree) {
    QZScratchTree tree;
    for (const char* shared : {"support", "bin", "tests/corpus"}) tree.linkFromOriginal(shared);
    const std::string program = "void _putc(u8 c);\n"
                                "u8[4] table = [1, 2, 4, 8];\n"
                                "void main() {\n"
                                "    _putc(65);\n"
                                "    _putc(10);\n"
                                "    u16 a = (u16)&table[2];\n"
                                "    u8@ p = (u8@)a;\n"
                                "    _putc(48 + @p);\n"
                                "    _putc(10);\n"
                                "}\n";
    tree.write("tests/fixtures/roundtrip.qz", program);
    QZReasonTallies tallies;
    auto result = runFixture("tests/fixtures/roundtrip.qz", "roundtrip", tallies);
    EXPECT_EQ(result.outcome, O::Runtime) << result.message.value_or("");
    EXPECT_EQ(result.message.value_or(""), "backends disagree: line 2: arm64 printed '0', qz6502 printed '4'");
    EXPECT_EQ(readWholeFile("build/corpus/roundtrip/log.txt"),
              "backends disagree: line 2: arm64 printed '0', qz6502 printed '4'\n");

    tree.write("tests/fixtures/roundtrip.qz", "//qzc-flags: target=qz6502\n" + program);
    result = runFixture("tests/fixtures/roundtrip.qz", "roundtrip", tallies);
    EXPECT_EQ(result.outcome, O::Pass) << result.message.value_or("");
}

TEST(FixtureRunner, CodegenFailuresAreTalliedWhateverTheScope) {
    QZCorpusResult result;
    result.name = "scoped";
    QZReasonTallies tallies;
    settleFixtureVerdict(result, {verdict(O::Pass), verdict(O::Codegen, "opcode 49 not yet supported"), false},
                         "//qzc-flags: target=arm64", tallies);
    EXPECT_EQ(result.outcome, O::Pass);
    EXPECT_EQ(tallies.qz6502.countForKey("opcode # not yet supported"), 1u);
    EXPECT_TRUE(tallies.arm64.empty());
    settleFixtureVerdict(result, {verdict(O::Codegen, ""), verdict(O::Pass), false}, "", tallies);
    EXPECT_TRUE(tallies.arm64.empty());
}

// Every front-end run leaves its diagnostics in the work directory, each under its backend, with
// file, line and column, the fixture's line and a caret under the column.
TEST(FixtureRunner, DiagnosticsOfBothFrontEndRunsAreKeptWithTheirLocations) {
    QZScratchTree tree;
    for (const char* shared : {"support", "bin", "tests/corpus"}) tree.linkFromOriginal(shared);
    struct Case {
        const char* name;
        const char* source;
        const char* firstDiagnostic;  // the first one of each run, with its excerpt and caret
    };
    const Case cases[] = {
        {"lexbad", "void main() {\n    u8 x = 5 ` 3;\n}\n",
         "tests/fixtures/lexbad.qz:2:14: error: Unexpected character '`'\n     u8 x = 5 ` 3;\n              ^\n"},
        {"parsebad", "void main() {\n    u8 x = (5 + ;\n}\n",
         "tests/fixtures/parsebad.qz:2:17: error: Unexpected token ';' in expression\n     u8 x = (5 + ;\n"
         "                 ^\n"},
        {"semabad", "//qzc-flags: expect=sema-error\nvoid main() {\n    u8 x = missing + 1;\n}\n",
         "tests/fixtures/semabad.qz:3:12: error: Undefined identifier 'missing'\n     u8 x = missing + 1;\n"
         "            ^\n"},
        {"warns", "#use Stdio\nvoid main() {\n    Stdio.printf(\"%d %d\\n\", 1);\n}\n",
         "tests/fixtures/warns.qz:3:17: warning: Stdio.printf: format string expects 2 arguments, 1 supplied\n"
         "     Stdio.printf(\"%d %d\\n\", 1);\n                 ^\n"},
    };
    for (const auto& c : cases) {
        const std::string path = QZFormat("tests/fixtures/%@.qz", c.name);
        tree.write(path, c.source);
        QZReasonTallies tallies;
        (void)runFixture(path, c.name, tallies);
        const std::string text = readWholeFile(QZFormat("build/corpus/%@/diagnostics.txt", c.name));
        // Both front ends say the same of these programs: said once, under both names.
        EXPECT_EQ(text.rfind("== arm64 and qz6502 front end ==\n" + std::string(c.firstDiagnostic), 0), 0u) << text;
        EXPECT_EQ(text.find(c.firstDiagnostic, 1), text.rfind(c.firstDiagnostic)) << "said twice:\n" << text;
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << "colour codes in " << c.name;
    }

    // A fixture without diagnostics that runs through leaves an empty file, also over one from an
    // earlier run.
    tree.write("tests/fixtures/lexbad.qz", "void main() {\n}\n");
    QZReasonTallies tallies;
    (void)runFixture("tests/fixtures/lexbad.qz", "lexbad", tallies);
    EXPECT_EQ(readWholeFile("build/corpus/lexbad/diagnostics.txt"), "");
}

// A run of one backend leaves the other out: it passes as "not run", and only the chosen
// backend's front end reports (a program both front ends refuse shows the difference).
// The files in build/corpus/NAME are this run's: a stage that does not run leaves none of an
// earlier run's behind; a fixture scoped to one backend builds and runs that one alone and says
// so; and a reason both backends fail for stands in the log and in the diagnostics.
TEST(FixtureRunner, TheWorkFilesAreThisRunsAlone) {
    QZScratchTree tree;
    for (const char* shared : {"support", "bin", "tests/corpus"}) tree.linkFromOriginal(shared);
    const std::string hello = "void _putc(u8 c);\nvoid main() {\n    _putc(104);\n    _putc(10);\n}\n";
    const char* const stageFiles[] = {"stdout.txt", "stdout-6502.txt", "fixture.xex", "combined.asm", "bin", "gen.s"};
    auto present = [](const char* file) { return QZFileExists(QZFormat("build/corpus/work/%@", file)); };
    QZReasonTallies tallies;

    tree.write("tests/fixtures/work.qz", hello);
    EXPECT_EQ(runFixture("tests/fixtures/work.qz", "work", tallies).outcome, O::Pass);
    for (const char* file : stageFiles) EXPECT_TRUE(present(file)) << file;

    tree.write("tests/fixtures/work.qz", "void main() {\n    u8 x = (5 + ;\n}\n");
    EXPECT_EQ(runFixture("tests/fixtures/work.qz", "work", tallies).outcome, O::Parse);
    for (const char* file : stageFiles) EXPECT_FALSE(present(file)) << file;

    tree.write("tests/fixtures/work.qz", "//qzc-flags: target=qz6502\n" + hello);
    EXPECT_EQ(runFixture("tests/fixtures/work.qz", "work", tallies).outcome, O::Pass);
    EXPECT_EQ(readWholeFile("build/corpus/work/log.txt"), "qz6502 passes (target=qz6502: arm64 not run)\n");
    EXPECT_TRUE(present("stdout-6502.txt"));
    EXPECT_FALSE(present("stdout.txt") || present("bin") || present("gen.s"));
    EXPECT_EQ(readWholeFile("build/corpus/work/diagnostics.txt").rfind("== arm64 front end ==\n(not run: target=qz6502)\n", 0),
              0u);

    tree.write("tests/fixtures/work.qz", hello);
    tree.write("tests/fixtures/work.expected.out", "two\n");
    EXPECT_EQ(runFixture("tests/fixtures/work.qz", "work", tallies).outcome, O::Runtime);
    const std::string reason = "oracle mismatch at line 1: expected 'two' got 'h'";
    EXPECT_EQ(readWholeFile("build/corpus/work/log.txt"), "arm64=runtime / qz6502=runtime: " + reason + "\n");
    const std::string diagnostics = readWholeFile("build/corpus/work/diagnostics.txt");
    EXPECT_NE(diagnostics.find("== arm64 back end ==\n" + reason + "\n"), std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find("== qz6502 back end ==\n" + reason + "\n"), std::string::npos) << diagnostics;
}

TEST(FixtureRunner, OneBackendAloneLeavesTheOtherOut) {
    QZScratchTree tree;
    tree.linkFromOriginal("support");
    tree.write("tests/fixtures/parsebad.qz", "void main() {\n    u8 x = (5 + ;\n}\n");
    struct Case {
        QZSweepBackends backends;
        O arm64, qz6502;
        const char* log;
    };
    const Case cases[] = {
        {QZSweepBackends::Qz6502Only, O::Pass, O::Parse, "arm64=pass / qz6502=parse"},
        {QZSweepBackends::Arm64Only, O::Parse, O::Pass, "qz6502=pass / arm64=parse"},
        {QZSweepBackends::Both, O::Parse, O::Parse, "arm64=parse / qz6502=parse"},
    };
    for (const auto& c : cases) {
        QZReasonTallies tallies;
        const auto result = runFixture("tests/fixtures/parsebad.qz", "parsebad", tallies, c.backends);
        EXPECT_EQ(result.arm64Outcome, c.arm64) << c.log;
        EXPECT_EQ(result.qz6502Outcome, c.qz6502) << c.log;
        const auto notRun = c.arm64 == O::Pass ? result.arm64Message : c.qz6502 == O::Pass ? result.qz6502Message
                                                                                          : std::optional<std::string>("not run");
        EXPECT_EQ(notRun.value_or(""), "not run") << c.log;
        EXPECT_EQ(readWholeFile("build/corpus/parsebad/log.txt").rfind(c.log, 0), 0u) << c.log;
        const std::string diagnostics = readWholeFile("build/corpus/parsebad/diagnostics.txt");
        // Said once: by the one front end that ran, or by both in one section.
        EXPECT_EQ(diagnostics.find("Unexpected token"), diagnostics.rfind("Unexpected token")) << diagnostics;
        EXPECT_EQ(diagnostics.find("== arm64 and qz6502 front end ==") != std::string::npos,
                  c.backends == QZSweepBackends::Both)
            << diagnostics;
    }
}

// A fixture that expects a semantic error passes on the backend that ran it; the one left out
// is not blamed for compiling clean, since it compiled nothing.
TEST(FixtureRunner, OneBackendAloneKeepsASemaExpectation) {
    QZScratchTree tree;
    tree.linkFromOriginal("support");
    tree.write("tests/fixtures/semabad.qz", "//qzc-flags: expect=sema-error\nvoid main() {\n    u8 x = missing + 1;\n}\n");
    const std::pair<QZSweepBackends, const char*> cases[] = {
        {QZSweepBackends::Arm64Only, "arm64 passes (qz6502 not run)\n"},
        {QZSweepBackends::Qz6502Only, "qz6502 passes (arm64 not run)\n"},
        {QZSweepBackends::Both, "both backends pass\n"},
    };
    for (const auto& [backends, log] : cases) {
        QZReasonTallies tallies;
        const auto result = runFixture("tests/fixtures/semabad.qz", "semabad", tallies, backends);
        EXPECT_EQ(result.outcome, O::Pass) << result.message.value_or("");
        // the pass names the backend that ran
        EXPECT_EQ(readWholeFile("build/corpus/semabad/log.txt"), log);
    }
}

// arm64 has no 6502 to run inline assembly on: each block left out is warned of at its line, and
// the program runs on.
TEST(FixtureRunner, Arm64WarnsAtEachInlineAssemblyBlockItLeavesOut) {
    QZScratchTree tree;
    for (const char* shared : {"support", "bin", "tests/corpus"}) tree.linkFromOriginal(shared);
    tree.write("tests/fixtures/asmarm.qz",
               "void _putc(u8 c);\nvoid main() {\n    asm { NOP }\n    _putc(65);\n    asm {\n        NOP\n    }\n}\n");
    QZReasonTallies tallies;
    const auto result = runFixture("tests/fixtures/asmarm.qz", "asmarm", tallies, QZSweepBackends::Arm64Only);
    EXPECT_EQ(result.arm64Outcome, O::Pass) << result.message.value_or("");
    const std::string diagnostics = readWholeFile("build/corpus/asmarm/diagnostics.txt");
    EXPECT_NE(diagnostics.find("== arm64 back end ==\n"
                               "tests/fixtures/asmarm.qz:3:5: warning: inline assembly is left out on arm64: the block "
                               "runs on the 6502 alone\n"
                               "tests/fixtures/asmarm.qz:5:5: warning: inline assembly is left out on arm64: the block "
                               "runs on the 6502 alone\n"),
              std::string::npos)
        << diagnostics;
}

// A name that is not a directory of its own under build/corpus is refused before anything is
// written: "...qz" would put its files straight into build/.
TEST(FixtureRunner, UnsafeFixtureNamesAreRefusedAndWriteNothing) {
    QZScratchTree tree;
    for (const char* name : {"", ".", "..", "a/b", "a\\b"}) {
        QZReasonTallies tallies;
        const auto result = runFixture("tests/fixtures/x.qz", name, tallies);
        EXPECT_EQ(result.outcome, O::Preproc) << name;
        EXPECT_EQ(result.arm64Outcome, O::Preproc) << name;
        EXPECT_EQ(result.message.value_or(""),
                  QZFormat("fixture name '%@' cannot name a work directory in build/corpus", name));
    }
    EXPECT_FALSE(QZFileExists("build/log.txt"));
    EXPECT_FALSE(QZFileExists("build/corpus/log.txt"));
    EXPECT_TRUE(fixtureNameIsSafe("...x"));
    EXPECT_TRUE(fixtureNameIsSafe(".hidden"));
}

// A backend that stops after its front end (the 6502 code generator refusing a program, qza
// refusing the assembly) leaves its errors in diagnostics.txt under a line of their own, after
// the front end's sections: the first place to look when a program fails.
TEST(FixtureRunner, ErrorsOfTheStagesAfterTheFrontEndAreKeptInTheDiagnostics) {
    QZScratchTree tree;
    for (const char* shared : {"support", "bin", "tests/corpus"}) tree.linkFromOriginal(shared);
    struct Case {
        const char* name;
        const char* source;
        O outcome;
        const char* error;  // a line of the back-end section
    };
    const Case cases[] = {
        {"bigclass",
         "class Big { u32 a; u32 b; u32 c; u32 d; u32 e; u32 f; u32 g; u32 h; u32 i; u32 j; u32 k; u32 l; "
         "u32 m; u32 n; u32 o; }\nvoid main() {\n    Big@ big = new Big();\n    big.a = 1;\n}\n",
         O::Codegen, "class 'Big' has 60 bytes of fields"},
        {"badasm", "void main() {\n    asm {\n        JMP nowhere_at_all\n    }\n}\n", O::AssembleLink,
         "nowhere_at_all"},
        // The pointer of (p),Y where the function's zero page is full: refused at the block,
        // never read through an unrelated zero-page cell.
        {"asmspilled",
         "u8 g[4];\nvoid main() {\n    u8 a[16];\n    u8 b[16];\n    u8 c[16];\n    u8 d[16];\n    u8 e[16];\n"
         "    u8 f[16];\n    u8@ p = &g[0];\n    asm {\n        LDY #0\n        LDA (p),Y\n        STA a\n"
         "        STA b\n        STA c\n        STA d\n        STA e\n        STA f\n    }\n}\n",
         O::Codegen,
         "tests/fixtures/asmspilled.qz:10:5: error: qz6502: inline assembly in 'main' reads through 'p' as (p),Y or "
         "(p,X), but 'p' has no zero-page home"},
        // A JSR to a function in a code bank would run whatever that window holds.
        {"asmbanked",
         "void _putc(u8 c);\nvoid beep() : banked {\n    _putc(66);\n}\nvoid main() {\n    asm {\n        JSR "
         "_beep\n    }\n}\n",
         O::Codegen,
         "tests/fixtures/asmbanked.qz:6:5: error: qz6502: inline assembly in 'main' calls 'beep' (JSR _beep), which "
         "is placed in code bank 1: an instruction of the block does not select that bank; call it from qz outside "
         "the block (beep();)"},
        // A table a block defines lies in its function's code bank: another bank's block reads
        // other bytes at its address.
        {"asmtablebank",
         "void fill1() {\n    asm {\n        JMP .over\n        .space 9000\n    .over:\n    }\n}\n"
         "void owner() {\n    asm {\n        JMP skip\n    table: .byte 2\n    skip:\n    }\n}\n"
         "void fill2() {\n    asm {\n        JMP .over\n        .space 9000\n    .over:\n    }\n}\n"
         "u8 got;\nvoid reader() {\n    asm {\n        LDA table\n        STA got\n    }\n}\n"
         "void main() {\n    fill1();\n    owner();\n    fill2();\n    reader();\n}\n",
         O::Codegen,
         "tests/fixtures/asmtablebank.qz:24:5: error: qz6502: inline assembly in 'reader' names 'table' (LDA table), "
         "which a block of 'owner' defines in code bank 1: this block runs with code bank 2 selected, where that "
         "address holds other bytes; keep such data in a qz global and name the global in both blocks"},
        // qza reaches a label by a name in another case: so do the checks of the banks.
        {"asmtablebankcase",
         "void fill1() {\n    asm {\n        JMP .over\n        .space 9000\n    .over:\n    }\n}\n"
         "void owner() {\n    asm {\n        JMP skip\n    table: .byte 2\n    skip:\n    }\n}\n"
         "void fill2() {\n    asm {\n        JMP .over\n        .space 9000\n    .over:\n    }\n}\n"
         "u8 got;\nvoid reader() {\n    asm {\n        LDX #0\n        LDA TABLE,X\n        STA got\n    }\n}\n"
         "void main() {\n    fill1();\n    owner();\n    fill2();\n    reader();\n}\n",
         O::Codegen,
         "tests/fixtures/asmtablebankcase.qz:24:5: error: qz6502: inline assembly in 'reader' names 'TABLE' (LDA "
         "TABLE,X), which a block of 'owner' defines in code bank 1"},
        {"asmbankedcase",
         "void _putc(u8 c);\nvoid beepTwice() : banked {\n    _putc(66);\n}\nvoid main() {\n    asm {\n"
         "        JSR _BEEPTWICE\n    }\n}\n",
         O::Codegen,
         "tests/fixtures/asmbankedcase.qz:6:5: error: qz6502: inline assembly in 'main' calls 'beepTwice' (JSR "
         "_BEEPTWICE), which is placed in code bank 1"},
        // Another assembler's anonymous labels get the advice qza gives in a file of its own.
        {"asmforward", "void main() {\n    asm {\n        LDX #1\n        BNE +\n    }\n}\n", O::AssembleLink,
         "tests/fixtures/asmforward.qz:4:9: error: in inline assembly: '+' names an anonymous label, which qza has "
         "not: name the label (with a '.' to keep it under the label above it, .next:) and write that name here\n"},
        {"asmback", "void main() {\n    asm {\n        DEX\n        BNE -\n    }\n}\n", O::AssembleLink,
         "tests/fixtures/asmback.qz:4:9: error: in inline assembly: '-' names an anonymous label"},
        {"asmtwice", "void main() {\n    asm {\n        BNE ++\n    }\n}\n", O::AssembleLink,
         "tests/fixtures/asmtwice.qz:3:9: error: in inline assembly: '++' names an anonymous label"},
        {"asmanonymous", "void main() {\n    asm {\n        LDX #1\n+   RTS\n    }\n}\n", O::AssembleLink,
         "tests/fixtures/asmanonymous.qz:4:1: error: in inline assembly: qza has no anonymous labels ('+' before an "
         "instruction): name the label, with a '.' to keep it under the label above it (.back: RTS)\n"},
    };
    for (const auto& c : cases) {
        const BackEndRun run = runOn6502(tree, c.name, c.source);
        EXPECT_EQ(run.outcome, c.outcome) << c.name << ": " << run.message;
        ASSERT_FALSE(run.backEndSection.empty()) << c.name << "\n" << run.diagnostics;
        EXPECT_NE(run.backEndSection.find(c.error), std::string::npos) << c.name << "\n" << run.diagnostics;
        EXPECT_EQ(run.diagnostics.back(), '\n') << run.diagnostics;
    }
}

// A run the 6502 stops says why, on the sweep's line and in the diagnostics: the runtime's own
// line ("qz: heap out of memory", also after text the program left on its last line), and for
// the hardware stack qzs's line with the function whose code ran out of it, at its declaration
// (a method by its qz name), and the functions whose calls were active, innermost first, a
// recursion once with its count.
// main -> first -> second -> third -> fourth; the first three each a line, 22 lines of u32
// values and a line of return: 25 lines apart, after fourth's 3 lines.
static std::string chainOfLargeFrames() {
    std::string source = "void _putc(u8 c);\nu32 fourth(u32 a) {\n    return a;\n}\n";
    const char* names[] = {"fourth", "third", "second", "first"};
    for (int f = 1; f < 4; ++f) {
        source += std::string("u32 ") + names[f] + "(u32 a) {\n";
        std::string total;
        for (int i = 0; i < 22; ++i) {
            source += "    u32 v" + std::to_string(i) + " = " + (i == 0 ? "a" : "v" + std::to_string(i - 1)) + " * " +
                      std::to_string(i + 3) + " + a;\n";
            total += " + v" + std::to_string(i);
        }
        source += std::string("    return ") + names[f - 1] + "(v21)" + total + ";\n}\n";
    }
    return source + "void main() {\n    _putc((u8)first(3));\n}\n";
}

TEST(FixtureRunner, RunsStoppedOnThe6502SayWhy) {
    const std::string chain = chainOfLargeFrames();
    QZScratchTree tree;
    for (const char* shared : {"support", "bin", "tests/corpus"}) tree.linkFromOriginal(shared);
    struct Case {
        const char* name;
        const char* source;
        const char* messageStart;  // of the sweep's message
        const char* messageEnd;
        const char* diagnostic;  // a line of the back-end section
        const char* foreseen = nullptr;  // the code generator's warning or note, in the same section
    } cases[] = {
        {"deepfib",
         "void _putc(u8 c);\n\nu16 fib(u16 n) {\n    if (n < 2) {\n        return n;\n    }\n"
         "    return fib(n - 1) + fib(n - 2);\n}\nvoid main() {\n    _putc(48 + (u8)fib(500));\n}\n",
         "qz6502: qzs exited rc=4: qzs: hardware stack overflow at $",
         " in 'fib' (tests/fixtures/deepfib.qz:3:1) called from 'fib' (deepfib.qz:3) 41 times <- 'main' (deepfib.qz:9)",
         "tests/fixtures/deepfib.qz:3:1: error: in 'fib' called from 'fib' (deepfib.qz:3) 41 times <- 'main' "
         "(deepfib.qz:9): qzs: hardware stack overflow at $",
         "tests/fixtures/deepfib.qz:3:1: note: each level of 'fib' takes 6 bytes of the 256-byte hardware stack\n"},
        {"deepmethod",
         "void _putc(u8 c);\nclass Walker {\n    u8 steps;\n\n    u16 down(u16 n) {\n        if (n == 0) {\n"
         "            return 0;\n        }\n        return down(n - 1) + 1;\n    }\n}\nvoid main() {\n"
         "    Walker@ w = new Walker();\n    _putc(48 + (u8)w.down(500));\n    w = 0;\n}\n",
         "qz6502: qzs exited rc=4: qzs: hardware stack overflow at $",
         " in 'Walker.down' (tests/fixtures/deepmethod.qz:5:5) called from 'Walker.down' (deepmethod.qz:5) 34 times "
         "<- 'main' (deepmethod.qz:12)",
         "tests/fixtures/deepmethod.qz:5:5: error: in 'Walker.down' called from 'Walker.down' (deepmethod.qz:5) 34 times "
         "<- 'main' (deepmethod.qz:12): qzs: hardware stack overflow at $"},
        // A chain without recursion: each function keeps 22 u32 values alive across its call, in its frame,
        // and the third one runs out.
        {"deepchain", chain.c_str(), "qz6502: qzs exited rc=4: qzs: hardware stack overflow at $",
         "<- 'first' (deepchain.qz:55) <- 'main' (deepchain.qz:80)",
         "tests/fixtures/deepchain.qz:5:1: error: in 'third' called from 'second' (deepchain.qz:30) <- 'first' "
         "(deepchain.qz:55) <- 'main' (deepchain.qz:80): qzs: hardware stack overflow at $",
         "tests/fixtures/deepchain.qz:80:1: warning: the calls main -> first -> second -> third -> fourth need about "
         "290 of the 256 bytes of hardware stack\n"},
        {"heapfull",
         "void _putc(u8 c);\nvoid main() {\n    u8 i = 0;\n    while (i < 20) {\n        u8@ p = new u8[12284];\n"
         "        p[0] = i;\n        i = i + 1;\n    }\n    _putc(65);\n}\n",
         "qz6502: qzs exited rc=3: qz: heap out of memory", "qz: heap out of memory in 'main' (tests/fixtures/heapfull.qz:2:1)",
         "tests/fixtures/heapfull.qz:2:1: error: in 'main': qz: heap out of memory\n"},
        {"softstack",
         "void _putc(u8 c);\nu16 level(u8 n) {\n    u8 buf[300];\n    buf[n] = n;\n    _putc(49 + n);\n"
         "    if (n < 5) {\n        return level(n + 1) + buf[n];\n    }\n    return buf[n];\n}\n"
         "void main(void) {\n    level(0);\n}\n",
         "qz6502: qzs exited rc=5: qz: software stack overflow",
         // Levels 0 and 1 hold 302 bytes each of the 768; level 2, entered from level 1, stops.
         "qz: software stack overflow in 'level' (tests/fixtures/softstack.qz:2:1) called from 'level' (softstack.qz:2) "
         "2 times <- 'main' (softstack.qz:11)",
         "tests/fixtures/softstack.qz:2:1: error: in 'level' called from 'level' (softstack.qz:2) 2 times <- 'main' "
         "(softstack.qz:11): qz: software stack overflow\n"},
    };
    for (const auto& c : cases) {
        const BackEndRun run = runOn6502(tree, c.name, c.source);
        EXPECT_EQ(run.outcome, O::Runtime) << c.name << ": " << run.message;
        EXPECT_EQ(run.message.rfind(c.messageStart, 0), 0u) << run.message;
        EXPECT_TRUE(run.message.ends_with(c.messageEnd)) << run.message;
        EXPECT_NE(run.backEndSection.find(c.diagnostic), std::string::npos) << c.name << "\n" << run.diagnostics;
        if (c.foreseen) {
            EXPECT_NE(run.backEndSection.find(c.foreseen), std::string::npos) << c.name << "\n" << run.diagnostics;
        }
    }
}

// qza's error or warning at a line of a program's inline assembly stands at the qz line and
// column the user wrote it on: text on the `asm {` line itself, a line below it, a line after a
// blank one; the message stands there alone, as an error of the user's.
TEST(FixtureRunner, AssemblerMessagesAtInlineAssemblyStandAtTheirQzLines) {
    QZScratchTree tree;
    for (const char* shared : {"support", "bin", "tests/corpus"}) tree.linkFromOriginal(shared);
    struct Case {
        const char* name;
        const char* source;
        O outcome;
        const char* message;  // a line of the back-end section
    };
    const Case cases[] = {
        {"asmfirst", "void main() {\n    asm { LDQ #1\n        NOP\n    }\n}\n", O::AssembleLink,
         "tests/fixtures/asmfirst.qz:2:11: error: in inline assembly: not a label, instruction, directive, "
         "assignment or macro call: 'LDQ #1'\n"},
        {"asmlater", "void main() {\n    asm {\n        NOP\n          BNE nowhere_at_all\n    }\n}\n",
         O::AssembleLink, "tests/fixtures/asmlater.qz:4:11: error: in inline assembly: undefined symbol 'nowhere_at_all'"},
        {"asmblank", "void main() {\n    asm { NOP\n\n        LDQ #1\n    }\n}\n", O::AssembleLink,
         "tests/fixtures/asmblank.qz:4:9: error: in inline assembly: not a label"},
        // A mistyped name is one error at its line.
        {"asmtypo", "void main() {\n    asm {\n    .lp: DEX\n        BNE .lop\n        LDA cuont\n    }\n}\n",
         O::AssembleLink,
         "tests/fixtures/asmtypo.qz:4:9: error: in inline assembly: undefined symbol '.lop': this block defines no "
         "'.lop' (a '.' label belongs to the block that defines it)\n"
         "tests/fixtures/asmtypo.qz:5:9: error: in inline assembly: undefined symbol 'cuont'\n"},
        // The pointer of (address),Y must be in the zero page: in a block it is the user's
        // mistake, refused as in a file.
        {"asmpointer", "void main() {\n    asm {\n\n        LDA ($1234),Y\n    }\n}\n", O::AssembleLink,
         "tests/fixtures/asmpointer.qz:4:9: error: in inline assembly: zero-page address out of range (4660) — LDA "
         "( $1234 ),Y: the pointer of (address,X) and (address),Y is in the zero page"},
        // Another assembler's anonymous labels get the advice qza gives in a file of its own.
        {"asmforward", "void main() {\n    asm {\n        LDX #1\n        BNE +\n    }\n}\n", O::AssembleLink,
         "tests/fixtures/asmforward.qz:4:9: error: in inline assembly: '+' names an anonymous label, which qza has "
         "not: name the label (with a '.' to keep it under the label above it, .next:) and write that name here\n"},
        {"asmback", "void main() {\n    asm {\n        DEX\n        BNE -\n    }\n}\n", O::AssembleLink,
         "tests/fixtures/asmback.qz:4:9: error: in inline assembly: '-' names an anonymous label"},
        {"asmtwice", "void main() {\n    asm {\n        BNE ++\n    }\n}\n", O::AssembleLink,
         "tests/fixtures/asmtwice.qz:3:9: error: in inline assembly: '++' names an anonymous label"},
        {"asmanonymous", "void main() {\n    asm {\n        LDX #1\n+   RTS\n    }\n}\n", O::AssembleLink,
         "tests/fixtures/asmanonymous.qz:4:1: error: in inline assembly: qza has no anonymous labels ('+' before an "
         "instruction): name the label, with a '.' to keep it under the label above it (.back: RTS)\n"},
    };
    for (const auto& c : cases) {
        const BackEndRun run = runOn6502(tree, c.name, c.source);
        EXPECT_EQ(run.outcome, c.outcome) << c.name << ": " << run.message;
        ASSERT_FALSE(run.backEndSection.empty()) << c.name << "\n" << run.diagnostics;
        EXPECT_NE(run.backEndSection.find(c.message), std::string::npos) << c.name << "\n" << run.diagnostics;
        // The qz line alone: no copy at the combined file's line, no hint of a compiler fault.
        EXPECT_EQ(run.backEndSection.find("qza: "), std::string::npos) << c.name << "\n" << run.diagnostics;
        EXPECT_EQ(run.backEndSection.find("compiler internal error"), std::string::npos) << c.name << "\n"
                                                                                         << run.diagnostics;
    }
}
