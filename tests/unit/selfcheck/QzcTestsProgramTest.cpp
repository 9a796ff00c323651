// qzc_tests run as a child process: from the tree root every group passes, the output follows
// the driver's line conventions and goes to standard error only; in a temporary copy of the
// verifier fixture tree, one broken fixture adds exactly its FAIL line and one failure, and the
// program exits 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "../target/TempDir.h"
#include "common/ChildProcess.h"
#include "common/Files.h"

namespace {

struct ProgramRun {
    int status = -1;
    std::string standardOutput;
    std::string standardError;
};

std::string contentOf(const std::string& path) {
    auto content = QZReadFile(path);
    return content ? content.value() : "(unreadable)";
}

// Runs qzc_tests with the given working directory (the program reads every path relative to it).
ProgramRun runQzcTests(const std::string& workingDirectory) {
    TempDir capture;
    const std::string previous = std::filesystem::current_path().string();
    std::filesystem::current_path(workingDirectory);
    QZChildProcessRequest request;
    request.program = QZC_TESTS_PROGRAM;
    request.standardOutput = QZChildOutput::ToFile;
    request.standardOutputFile = capture.file("stdout");
    request.standardError = QZChildErrorOutput::ToFile;
    request.standardErrorFile = capture.file("stderr");
    request.deadlineSeconds = 600;  // a loaded machine (the corpus test runs beside it) slows a whole run
    const auto result = QZChildProcess::run(request);
    std::filesystem::current_path(previous);
    ProgramRun run;
    run.status = result.exitStatus;
    run.standardOutput = contentOf(capture.file("stdout"));
    run.standardError = contentOf(capture.file("stderr"));
    return run;
}

// The failure count of the result line, or -1 when the line is missing or malformed.
int resultCount(const std::string& output) {
    static const std::regex line("\n=== Results: ([0-9]+) failures? ===\n$");
    std::smatch match;
    if (!std::regex_search(output, match, line)) return -1;
    return std::stoi(match[1]);
}

const std::vector<std::string> kBanners = {
    "--- Preprocessor Tests ---\n",   "\n--- Lexer Tests ---\n",
    "\n--- Parser Tests ---\n",       "\n--- Semantic Analyser Tests ---\n",
    "\n--- Bank Descriptor Tests ---\n", "\n--- qz Layout Tests ---\n",
    "\n--- qza Region-C Bank Tests ---\n", "\n--- qza qz CPU Opcode Tests ---\n",
    "\n--- IR Build Tests ---\n",     "\n--- IR Verifier Tests ---\n",
    "\n--- IR Lowering Tests ---\n",  "\n--- Arm64 Codegen Tests ---\n",
    "\n--- QZ6502 Codegen Tests ---\n",
};

TEST(QzcTestsProgram, FromTheTreeRootEveryGroupPasses) {
    const ProgramRun run = runQzcTests(std::filesystem::current_path().string());
    EXPECT_EQ(run.status, 0) << run.standardError;
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(run.standardError.rfind("=== qzc Test Suite ===\n\n--- Preprocessor Tests ---\n", 0), 0u);
    EXPECT_TRUE(run.standardError.ends_with("\n=== Results: 0 failures ===\n")) << run.standardError;
    EXPECT_EQ(run.standardError.find("FAIL"), std::string::npos) << run.standardError;

    // All thirteen banners, in table order.
    size_t last = 0;
    for (const auto& banner : kBanners) {
        const size_t at = run.standardError.find(banner);
        ASSERT_NE(at, std::string::npos) << banner;
        EXPECT_GE(at, last) << banner;
        last = at;
    }
    for (const char* group : {"  QZIRVerifierTests\n  PASS (", "  QZIRLoweringTests\n  PASS (",
                              "  QZArm64CodegenTests\n  PASS (", "  QZ6502CodegenTests\n  PASS ("}) {
        EXPECT_NE(run.standardError.find(group), std::string::npos) << group;
    }

    // The semantic group prints one PASS line per check: 23 in all, up to the next banner.
    const size_t semanticAt = run.standardError.find(kBanners[3]);
    ASSERT_NE(semanticAt, std::string::npos);
    const size_t semanticEnd = run.standardError.find("\n---", semanticAt + kBanners[3].size());
    const std::string semantic = run.standardError.substr(semanticAt, semanticEnd - semanticAt);
    size_t passLines = 0;
    for (size_t at = semantic.find("\n  PASS: "); at != std::string::npos; at = semantic.find("\n  PASS: ", at + 1)) {
        ++passLines;
    }
    EXPECT_EQ(passLines, 23u) << semantic;
    EXPECT_NE(run.standardError.find("  PASS (1 blocks, 1 insns, 0 phis, 3 values)\n"), std::string::npos);
}

class BrokenFixtureTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tree_.path().empty());
        std::filesystem::create_directories(tree_.file("tests"));
        std::filesystem::copy("tests/ir-verifier", tree_.file("tests/ir-verifier"),
                              std::filesystem::copy_options::recursive);
        baseline_ = runQzcTests(tree_.path());
        ASSERT_GE(resultCount(baseline_.standardError), 0) << baseline_.standardError;
    }

    void replaceFixture(const std::string& target, const std::string& source) {
        auto text = QZReadFile(tree_.file(source));
        ASSERT_TRUE(text.ok()) << source;
        ASSERT_FALSE(QZWriteFileAtomically(tree_.file(target), text.value()));
    }

    TempDir tree_;
    ProgramRun baseline_;
};

TEST_F(BrokenFixtureTree, ARejectedPositiveFixtureFailsTheRun) {
    replaceFixture("tests/ir-verifier/positive/straight.ir", "tests/ir-verifier/negative/missing_terminator.ir");
    const ProgramRun run = runQzcTests(tree_.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.standardError.find("  FAIL [pos straight.ir]: verifier rejected:\n    §12.3"), std::string::npos)
        << run.standardError;
    EXPECT_NE(run.standardError.find("  FAIL summary: "), std::string::npos);
    EXPECT_EQ(resultCount(run.standardError), resultCount(baseline_.standardError) + 1) << run.standardError;
    if (resultCount(baseline_.standardError) == 0) {
        EXPECT_TRUE(run.standardError.ends_with("\n=== Results: 1 failure ===\n"));
    }
    EXPECT_EQ(run.standardError.find("  --- parsed IR ---\n"), std::string::npos);

    // QZIR_VERBOSE adds the module as the reader saw it.
    ::setenv("QZIR_VERBOSE", "", 1);
    const ProgramRun verbose = runQzcTests(tree_.path());
    ::unsetenv("QZIR_VERBOSE");
    EXPECT_NE(verbose.standardError.find("  --- parsed IR ---\nmodule \"neg\" {\n"), std::string::npos)
        << verbose.standardError;
}

TEST_F(BrokenFixtureTree, AnAcceptedNegativeFixtureFailsTheRun) {
    replaceFixture("tests/ir-verifier/negative/token_reuse.ir", "tests/ir-verifier/positive/straight.ir");
    const ProgramRun run = runQzcTests(tree_.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.standardError.find("  FAIL [neg token_reuse.ir]: verifier accepted, but fixture is a known "
                                     "violation\n"),
              std::string::npos)
        << run.standardError;
    EXPECT_EQ(resultCount(run.standardError), resultCount(baseline_.standardError) + 1);
}

// A positive fixture passes only when every line of it reads: a line the reader drops would be
// dropped from both sides of the round trip, which would then match. Each case adds one line
// to straight.ir and exactly one failure to the run.
TEST_F(BrokenFixtureTree, APositiveFixtureThatDoesNotReadWholeFailsTheRun) {
    const std::string original = contentOf(tree_.file("tests/ir-verifier/positive/straight.ir"));
    const size_t returnAt = original.find("      Return");
    ASSERT_NE(returnAt, std::string::npos) << original;
    struct Case {
        const char* line;
        const char* detail;
    };
    const Case cases[] = {
        {"      Frobnicate %0\n", "  FAIL [pos straight.ir]: read with errors:\n    line "},
        {"      %90:U8 = Copy %99\n", "undefined value '%99'"},
        {"      %90:Agg = Copy %0\n", "expected '(' after Agg"},
    };
    for (const Case& c : cases) {
        std::string broken = original;
        broken.insert(returnAt, c.line);
        ASSERT_FALSE(QZWriteFileAtomically(tree_.file("tests/ir-verifier/positive/straight.ir"), broken));
        const ProgramRun run = runQzcTests(tree_.path());
        EXPECT_EQ(run.status, 1) << c.line;
        EXPECT_NE(run.standardError.find(c.detail), std::string::npos) << c.line << run.standardError;
        EXPECT_NE(run.standardError.find("  FAIL summary: "), std::string::npos) << c.line;
        EXPECT_EQ(resultCount(run.standardError), resultCount(baseline_.standardError) + 1)
            << c.line << run.standardError;
    }
}

// A fixture-based group that finds no fixture where it expects some fails, naming the directory,
// rather than passing on nothing.
TEST(QzcTestsProgram, WithoutFixtureDirectoriesEveryFixtureGroupFailsNamingIt) {
    TempDir empty;
    const ProgramRun run = runQzcTests(empty.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.standardError.find("  QZIRVerifierTests\n"
                                     "  FAIL: no fixtures found in tests/ir-verifier/positive\n"
                                     "  FAIL: no fixtures found in tests/ir-verifier/negative\n"
                                     "  FAIL summary: 0/0 fixtures pass, 0/0 round-trip\n"),
              std::string::npos)
        << run.standardError;
    for (const char* directory : {"tests/ir-lowering", "tests/ir-codegen-arm64", "tests/ir-codegen-qz6502"}) {
        EXPECT_NE(run.standardError.find(std::string("  FAIL: no fixtures found in ") + directory + "\n"),
                  std::string::npos)
            << directory << run.standardError;
    }
    EXPECT_EQ(run.standardError.find("PASS (0/0"), std::string::npos) << run.standardError;
}

// A tree with one whole-program fixture, "arith", for the three groups that compile programs:
// its source and golden IR, its arm64 stub with the shared console routine and its expected
// output, its 6502 harness with the shared start, entries and print routine and its expected
// output; the support tree and bin/osx are links to the real ones. Each test breaks one file and compares with the unbroken run.
class WholeProgramFixtureTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tree_.path().empty());
        const std::string root = std::filesystem::current_path().string();
        std::filesystem::create_directory_symlink(root + "/support", tree_.file("support"));
        std::filesystem::create_directory_symlink(root + "/bin", tree_.file("bin"));
        for (const char* file : {"tests/ir-lowering/arith.qz", "tests/ir-lowering/arith.expected.ir",
                                 "tests/ir-codegen-arm64/arith.stub.c", "tests/ir-codegen-arm64/console.h",
                                 "tests/ir-codegen-arm64/arith.expected.out",
                                 "tests/ir-codegen-qz6502/arith.harness.asm",
                                 "tests/ir-codegen-qz6502/arith.expected.out", "tests/ir-codegen-qz6502/start.inc",
                                 "tests/ir-codegen-qz6502/entries.inc", "tests/ir-codegen-qz6502/print.asm"}) {
            copy(file);
        }
        baseline_ = runQzcTests(tree_.path());
        ASSERT_GE(resultCount(baseline_.standardError), 0) << baseline_.standardError;
        ASSERT_EQ(baseline_.standardError.find("FAIL [arith"), std::string::npos) << baseline_.standardError;
    }

    void copy(const std::string& file) {
        auto text = QZReadFile(file);
        ASSERT_TRUE(text.ok()) << file;
        tree_.write(file, text.value());
    }

    // The run after the change has exactly one failure more than the unbroken run.
    void expectOneMoreFailure(const ProgramRun& run) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(resultCount(run.standardError), resultCount(baseline_.standardError) + 1) << run.standardError;
    }

    TempDir tree_;
    ProgramRun baseline_;
};

TEST_F(WholeProgramFixtureTree, AGoldenFileThatDiffersOnlyByAFinalLineFeedFails) {
    const auto golden = QZReadFile("tests/ir-lowering/arith.expected.ir");
    ASSERT_TRUE(golden.ok());
    tree_.write("tests/ir-lowering/arith.expected.ir", golden.value() + "\n");
    const ProgramRun run = runQzcTests(tree_.path());
    expectOneMoreFailure(run);
    EXPECT_NE(run.standardError.find("  FAIL [arith.qz]: lowered IR differs from arith.expected.ir\n"
                                     "  --- expected ---\nmodule \"arith\" {\n"),
              std::string::npos)
        << run.standardError;
    EXPECT_NE(run.standardError.find("}\n\n  --- actual   ---\nmodule \"arith\" {\n"), std::string::npos);
}

TEST_F(WholeProgramFixtureTree, AMissingGoldenFileFailsAndGenerationWritesIt) {
    std::filesystem::remove(tree_.file("tests/ir-lowering/arith.expected.ir"));
    const ProgramRun run = runQzcTests(tree_.path());
    expectOneMoreFailure(run);
    EXPECT_NE(run.standardError.find("  FAIL [arith.qz]: missing arith.expected.ir (run with QZIR_GENERATE=1 to "
                                     "bootstrap)\n  --- actual ---\nmodule \"arith\" {\n"),
              std::string::npos)
        << run.standardError;

    ::setenv("QZIR_GENERATE", "", 1);
    const ProgramRun generated = runQzcTests(tree_.path());
    ::unsetenv("QZIR_GENERATE");
    EXPECT_NE(generated.standardError.find("  QZIRLoweringTests\n  GEN  [arith.qz]: wrote arith.expected.ir\n"
                                           "  PASS (1/1 fixtures)\n"),
              std::string::npos)
        << generated.standardError;
    EXPECT_EQ(contentOf(tree_.file("tests/ir-lowering/arith.expected.ir")),
              contentOf("tests/ir-lowering/arith.expected.ir"));
}

TEST_F(WholeProgramFixtureTree, ABrokenExpectedOutputFailsBothBackends) {
    tree_.write("tests/ir-codegen-arm64/arith.expected.out", "BQ\n");
    tree_.write("tests/ir-codegen-qz6502/arith.expected.out", "BQ\n");
    const ProgramRun run = runQzcTests(tree_.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(resultCount(run.standardError), resultCount(baseline_.standardError) + 2) << run.standardError;
    EXPECT_NE(run.standardError.find("  FAIL [arith]: stdout differs\n    expected: BQ\n    actual:   BP\n"),
              std::string::npos)
        << run.standardError;
    EXPECT_NE(run.standardError.find("  FAIL [arith]: stdout differs\n    expected: 'BQ'\n    actual:   'BP'\n"),
              std::string::npos)
        << run.standardError;
}

// The captured output of an earlier run must not stand in for a program that printed nothing.
TEST_F(WholeProgramFixtureTree, AnOldCapturedOutputCannotPassForANewRun) {
    tree_.write("tests/ir-codegen-arm64/arith.stub.c", "void _putc(unsigned char c) { (void)c; }\n");
    tree_.write("build/arm64-fixtures/arith.out", "BP\n");
    const ProgramRun run = runQzcTests(tree_.path());
    expectOneMoreFailure(run);
    EXPECT_NE(run.standardError.find("  FAIL [arith]: stdout differs\n    expected: BP\n    actual:   "
                                     "  FAIL summary: 0/1 fixtures pass\n"),
              std::string::npos)
        << run.standardError;
}

TEST_F(WholeProgramFixtureTree, AProgramThatExitsWithAStatusFails) {
    tree_.write("tests/ir-codegen-arm64/arith.stub.c",
                "#include <stdlib.h>\nvoid _putc(unsigned char c) { (void)c; exit(3); }\n");
    const ProgramRun run = runQzcTests(tree_.path());
    expectOneMoreFailure(run);
    EXPECT_NE(run.standardError.find("  FAIL [arith]: binary exited with rc=3\n"), std::string::npos)
        << run.standardError;
}

// The fixture recurse-spill exists to show the software stack: a program that never needs one
// fails under that name even though it runs correctly.
TEST_F(WholeProgramFixtureTree, RecurseSpillFailsWithoutTheSoftwareStackWarning) {
    copy("tests/ir-codegen-qz6502/recurse-spill.harness.asm");
    tree_.write("tests/ir-lowering/recurse-spill.qz", contentOf("tests/ir-lowering/arith.qz"));
    tree_.write("tests/ir-codegen-qz6502/recurse-spill.expected.out", "BP\n");
    const ProgramRun run = runQzcTests(tree_.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.standardError.find("  FAIL [recurse-spill]: expected a 'uses a software stack' warning\n"),
              std::string::npos)
        << run.standardError;
}

}  // namespace
