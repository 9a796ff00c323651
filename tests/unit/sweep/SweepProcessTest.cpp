#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

#include "SweepTestSupport.h"
#include "common/Files.h"
#include "programs/corpus_sweep/SweepProcess.h"

TEST(OracleCheck, ReportsTheFirstDifferingLine) {
    struct Case {
        const char* expected;
        const char* actual;
        const char* message;  // null: equal
    };
    const Case cases[] = {
        // Output that differs by its last line feed alone says which line lacks it.
        {"a", "a\n", "oracle mismatch at line 1: line 1 ('a') ends with a newline the expected output lacks"},
        {"a\n", "a", "oracle mismatch at line 1: line 1 ('a') lacks its newline"},
        {"one\ntwo\n", "one\ntwo", "oracle mismatch at line 2: line 2 ('two') lacks its newline"},
        {"\n", "", "oracle mismatch at line 1: line 1 ('') lacks its newline"},
        {"a\nb\n", "a\nc\n", "oracle mismatch at line 2: expected 'b' got 'c'"},
        // An output that stops after a whole line has ended there; an empty line is ''.
        {"9\n4\n", "9\n", "oracle mismatch at line 2: expected '4' got '<end>'"},
        {"9\n", "9\n4", "oracle mismatch at line 2: expected '<end>' got '4'"},
        {"9\n\n4\n", "9\n4\n", "oracle mismatch at line 2: expected '' got '4'"},
        // a carriage return shows as its escape, not as a return to the line's start
        {"x\r\n", "x\n", "oracle mismatch at line 1: expected 'x\\r' got 'x'"},
        {"", "", nullptr},
        {"same\n", "same\n", nullptr},
    };
    for (const auto& c : cases) {
        const auto verdict = compareWithOracle(c.expected, c.actual);
        if (!c.message) {
            EXPECT_EQ(verdict.outcome, QZCorpusOutcome::Pass);
            continue;
        }
        EXPECT_EQ(verdict.outcome, QZCorpusOutcome::Runtime);
        EXPECT_EQ(verdict.message.value_or(""), c.message);
    }
}

TEST(OracleCheck, ReadsTheOracleOfTheWorkDirectorysFixture) {
    QZScratchTree tree;
    tree.write("tests/fixtures/empty.expected.out", "");
    tree.write("tests/fixtures/two.expected.out", "1\n2\n");
    tree.write("build/corpus/empty/stdout.txt", "");
    tree.write("build/corpus/two/stdout.txt", "1\n3\n");
    tree.write("build/corpus/none/stdout.txt", "anything");

    auto empty = checkOracle("build/corpus/empty", "build/corpus/empty/stdout.txt");
    EXPECT_TRUE(empty.oracleRead);
    EXPECT_EQ(empty.verdict.outcome, QZCorpusOutcome::Pass);

    auto two = checkOracle("build/corpus/two", "build/corpus/two/stdout.txt");
    EXPECT_TRUE(two.oracleRead);
    EXPECT_EQ(two.verdict.message.value_or(""), "oracle mismatch at line 2: expected '2' got '3'");

    auto none = checkOracle("build/corpus/none", "build/corpus/none/stdout.txt");
    EXPECT_FALSE(none.oracleRead);
    EXPECT_EQ(none.verdict.outcome, QZCorpusOutcome::Pass);

    // A missing capture counts as empty output.
    auto missing = checkOracle("build/corpus/two", "build/corpus/two/absent.txt");
    EXPECT_EQ(missing.verdict.message.value_or(""), "oracle mismatch at line 1: expected '1' got '<end>'");
}

TEST(RunSubprocess, MissingProgramIsNotLaunched) {
    const auto result = runSubprocess("./no/such/program", {}, {std::nullopt, std::nullopt, 5});
    EXPECT_FALSE(result.launched);
    EXPECT_EQ(result.status, -1);
    EXPECT_FALSE(result.timedOut);
}

TEST(RunSubprocess, CapturesOutputAndStatus) {
    QZScratchTree tree;
    tree.write("out.txt", "stale text that must go");
    const auto result = runSubprocess("/bin/sh", {"-c", "echo hello; echo oops >&2; exit 3"}, {"out.txt", "err.txt", 5});
    EXPECT_TRUE(result.launched);
    EXPECT_EQ(result.status, 3);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(readWholeFile("out.txt"), "hello\n");
    EXPECT_EQ(readWholeFile("err.txt"), "oops\n");
}

TEST(RunSubprocess, EndsAHangingChildAtItsDeadline) {
    const auto start = std::chrono::steady_clock::now();
    const auto result = runSubprocess("/bin/sh", {"-c", "trap '' TERM; while :; do :; done"}, {std::nullopt, std::nullopt, 0.3});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(result.launched);
    EXPECT_TRUE(result.timedOut);
    EXPECT_NE(result.status, 0);
    EXPECT_GE(seconds, 0.3);
    EXPECT_LT(seconds, 3.0);
}

// A flood of one line is quoted in part: 200 characters, cut between characters, then "…".
TEST(OracleCheck, QuotesLongLinesInPart) {
    const std::string flood(30000, 'A');
    EXPECT_EQ(compareWithOracle("B\n", flood).message.value_or(""),
              "oracle mismatch at line 1: expected 'B' got '" + std::string(200, 'A') + "…'");
    std::string wide;
    for (int i = 0; i < 201; ++i) wide += "é";
    std::string kept;
    for (int i = 0; i < 200; ++i) kept += "é";
    EXPECT_EQ(compareWithOracle(wide, "x").message.value_or(""),
              "oracle mismatch at line 1: expected '" + kept + "…' got 'x'");
    const std::string exact(200, 'z');
    EXPECT_EQ(compareWithOracle(exact, "y").message.value_or(""),
              "oracle mismatch at line 1: expected '" + exact + "' got 'y'");
}

// An expected output and a run's output may hold any byte, UTF-8 or not (a machine's graphics
// characters): they are compared byte for byte, and a mismatch quotes a byte that is no part of a
// UTF-8 character as \xHH, beside UTF-8 characters as they are.
TEST(OracleCheck, ComparesBytesThatAreNoUtf8) {
    QZScratchTree tree;
    const std::string graphics("A\x9B\xC0\xFF\n", 5);
    tree.write("tests/fixtures/bytes.expected.out", graphics);
    tree.write("build/corpus/bytes/stdout.txt", graphics);
    auto same = checkOracle("build/corpus/bytes", "build/corpus/bytes/stdout.txt");
    EXPECT_TRUE(same.oracleRead);
    EXPECT_EQ(same.verdict.outcome, QZCorpusOutcome::Pass) << same.verdict.message.value_or("");

    tree.write("build/corpus/bytes/stdout.txt", std::string("A\x9B\xC0\xFE\n", 5));
    auto other = checkOracle("build/corpus/bytes", "build/corpus/bytes/stdout.txt");
    EXPECT_EQ(other.verdict.message.value_or(""),
              "oracle mismatch at line 1: expected 'A\\x9B\\xC0\\xFF' got 'A\\x9B\\xC0\\xFE'");
    EXPECT_EQ(compareWithOracle("\xC3\xA9t\xC3\n", "x").message.value_or(""),
              "oracle mismatch at line 1: expected '\xC3\xA9t\\xC3' got 'x'");
}

// A tab against a blank, a carriage return, a control byte: each is shown as an escape, so that
// the two quoted lines differ where the outputs do (a raw carriage return would hide the start of
// the line in a terminal). A backslash the program printed is doubled, so it reads as no escape.
TEST(OracleCheck, QuotesControlCharactersAsEscapes) {
    const struct {
        std::string expected, actual, message;
    } cases[] = {
        {"hi there\n", "hi\tthere\n", "oracle mismatch at line 1: expected 'hi there' got 'hi\\tthere'"},
        {"a\n", "a\r\n", "oracle mismatch at line 1: expected 'a' got 'a\\r'"},
        {"x\n", std::string("x\x01\x7F\0\n", 5), "oracle mismatch at line 1: expected 'x' got 'x\\x01\\x7F\\x00'"},
        {"\\t\n", "\t\n", "oracle mismatch at line 1: expected '\\\\t' got '\\t'"},
        {"a\n", "a\x1B[2Jb\n", "oracle mismatch at line 1: expected 'a' got 'a\\x1B[2Jb'"},
    };
    for (const auto& c : cases) EXPECT_EQ(compareWithOracle(c.expected, c.actual).message.value_or(""), c.message);
    EXPECT_EQ(compareWithOracle("ok\n", "ok\t").message.value_or(""),
              "oracle mismatch at line 1: expected 'ok' got 'ok\\t'");
}

// An oracle that is there but cannot be read fails and says so: it never passes unchecked as if
// there were none.
TEST(OracleCheck, UnreadableOracleFails) {
    QZScratchTree tree;
    // A directory in the oracle's place cannot be read as a file.
    QZCreateDirectories("tests/fixtures/dir.expected.out");
    tree.write("build/corpus/dir/stdout.txt", "A\n");
    auto dir = checkOracle("build/corpus/dir", "build/corpus/dir/stdout.txt");
    EXPECT_TRUE(dir.oracleRead);
    EXPECT_EQ(dir.verdict.outcome, QZCorpusOutcome::Runtime);
    EXPECT_EQ(dir.verdict.message.value_or("").rfind("oracle tests/fixtures/dir.expected.out cannot be read: ", 0), 0u)
        << dir.verdict.message.value_or("");

    // A link to nothing is there too: it fails as unreadable instead of counting as no oracle.
    ASSERT_EQ(::symlink("nowhere.out", "tests/fixtures/dangling.expected.out"), 0);
    tree.write("build/corpus/dangling/stdout.txt", "A\n");
    auto dangling = checkOracle("build/corpus/dangling", "build/corpus/dangling/stdout.txt");
    EXPECT_TRUE(dangling.oracleRead);
    EXPECT_EQ(dangling.verdict.outcome, QZCorpusOutcome::Runtime);
    EXPECT_EQ(dangling.verdict.message.value_or("").rfind("oracle tests/fixtures/dangling.expected.out cannot be read: ", 0),
              0u)
        << dangling.verdict.message.value_or("");
}
