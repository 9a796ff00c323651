// The driver's flow around a stand-in fixture runner, in a scratch tree.
#include <gtest/gtest.h>

#include <csignal>

#include "SweepTestSupport.h"
#include "common/Files.h"
#include "common/Format.h"
#include "programs/corpus_sweep/FixtureIsolation.h"
#include "programs/corpus_sweep/SweepDriver.h"

namespace {

// What one sweep leaves behind for a test to check. The vectors ran and backends grow together, so
// the same index in both is the same call of the runner; a skipped fixture appears in neither.
struct DriverRun {
    int status = 0;
    std::string printed;
    std::vector<std::string> ran;
    std::vector<QZSweepBackends> backends;  // what each fixture was run for
};

// Fixtures named pass_* pass; others fail at codegen on the 6502 side with a counted reason.
DriverRun runDriver(std::optional<std::string> filter, std::optional<std::string> backend = std::nullopt) {
    DriverRun run;
    QZSweepSettings settings;
    settings.print = [&](std::string_view text) { run.printed += text; };
    settings.filter = std::move(filter);
    settings.backend = std::move(backend);
    settings.stamp = {"t", "2026-01-02"};
    // The runner records into run by reference, which works because it is called in this process.
    // A runner in a child process would change only the child's copy, so the isolation test at the
    // end checks the printed text and files instead.
    settings.runFixture = [&](const std::string& path, const std::string& name, QZReasonTallies& tallies,
                              QZSweepBackends backends) {
        run.ran.push_back(path);
        run.backends.push_back(backends);
        QZCorpusResult result;
        result.name = name;
        result.prefix = corpusPrefixForName(name);
        // Searching from position 0 only makes this a test for the prefix. A pass_ fixture returns
        // the outcomes a new result starts with, which the sweep reports as a pass.
        if (name.rfind("pass_", 0) != 0) {
            result.outcome = result.qz6502Outcome = QZCorpusOutcome::Codegen;
            result.qz6502Message = "no rule for 'X' at 3";
            result.message = "qz6502: no rule for 'X' at 3";
            // The tally is given the raw message and groups it by a general form: "no rule for 'X'
            // at 3" is counted as "no rule for '' at #", so reasons that differ only in a name or
            // number share one count.
            tallies.qz6502.tallyReason(*result.qz6502Message, name);
        }
        return result;
    };
    run.status = runCorpusSweep(settings);
    return run;
}

}  // namespace

TEST(SweepDriver, SelectsQzFilesInCharacterOrder) {
    const std::vector<std::string> entries = {"b.qz", "A.QZ", "a.qz.txt", "x9.qz", "x10.qz", "Z.qz", "a.qz"};
    // Capitals sort before small letters, so Z.qz comes first, and '1' sorts before '9', so x10
    // precedes x9. The extension must end the name and match in case, which drops a.qz.txt and
    // A.QZ.
    EXPECT_EQ(selectFixtureNames(entries, std::nullopt), (std::vector<std::string>{"Z.qz", "a.qz", "b.qz", "x10.qz", "x9.qz"}));
    // The filter is matched against the file name with its extension, so ".qz" selects all five.
    EXPECT_EQ(selectFixtureNames(entries, std::string(".qz")).size(), 5u);
    EXPECT_EQ(selectFixtureNames(entries, std::string("x")), (std::vector<std::string>{"x10.qz", "x9.qz"}));
    // An empty filter is still a filter, and it selects nothing; only nullopt selects everything.
    EXPECT_TRUE(selectFixtureNames(entries, std::string("")).empty());
}

// One backend alone goes with a filter only (the reports cover both), and the name must be one
// of the two backends; either refusal comes before any fixture runs.
TEST(SweepDriver, BackendSettingIsCheckedBeforeAnythingRuns) {
    QZScratchTree tree;
    tree.write("tests/fixtures/pass_one.qz", "");
    struct Case {
        std::optional<std::string> filter, backend;
        int status;
        const char* printedStart;
        QZSweepBackends runFor;
    };
    // The first two cases are refused: a backend without a filter, then an unknown name. An empty
    // backend counts as none given, so the last case needs no filter and runs both. The runFor
    // value of a refused case is never compared.
    const Case cases[] = {
        {std::nullopt, std::string("qz6502"), 1,
         "qzc_corpus_sweep: QZC_CORPUS_BACKEND needs QZC_CORPUS_FILTER (the reports cover both backends)\n",
         QZSweepBackends::Both},
        {std::string("one"), std::string("6502"), 1, "qzc_corpus_sweep: QZC_CORPUS_BACKEND '6502' is neither arm64 nor qz6502\n",
         QZSweepBackends::Both},
        {std::string("one"), std::string("arm64"), 0, "filter 'one' → 1 fixtures\n", QZSweepBackends::Arm64Only},
        {std::nullopt, std::string(""), 0, "[   1/1] pass_one", QZSweepBackends::Both},
    };
    for (const auto& c : cases) {
        const auto run = runDriver(c.filter, c.backend);
        EXPECT_EQ(run.status, c.status) << run.printed;
        // Only the start is compared, because an accepted run goes on to print its progress and
        // summary.
        EXPECT_EQ(run.printed.rfind(c.printedStart, 0), 0u) << run.printed;
        EXPECT_EQ(run.ran.size(), c.status == 0 ? 1u : 0u) << run.printed;
        if (c.status == 0) {
            EXPECT_EQ(run.backends, std::vector<QZSweepBackends>{c.runFor});
        }
    }
    EXPECT_EQ(sweepBackendsNamed(std::nullopt), QZSweepBackends::Both);
    EXPECT_EQ(sweepBackendsNamed(std::string("qz6502")), QZSweepBackends::Qz6502Only);
}

TEST(SweepDriver, MissingFixtureDirectoryFails) {
    // The tree is left without tests/fixtures. A directory that is there but empty is a different
    // case, which ends with status 0 further below.
    QZScratchTree tree;
    const auto run = runDriver(std::nullopt);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.printed, "qzc_corpus_sweep: cannot read tests/fixtures\n");
}

TEST(SweepDriver, PrintsProgressSummaryAndTopReasonsAndWritesEveryReport) {
    QZScratchTree tree;
    tree.write("tests/fixtures/pass_one.qz", "void main() {}\n");
    // The flag in the fixture's text makes the sweep skip it: it keeps its place in the [2/3]
    // numbering but never reaches the runner, and it is left out of the total that the percentage
    // is based on.
    tree.write("tests/fixtures/skipme.qz", "//qzc-flags: skip\n");
    tree.write("tests/fixtures/zz_fail.qz", "void main() {}\n");
    tree.write("tests/fixtures/notes.txt", "not a fixture");
    const auto run = runDriver(std::nullopt);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.ran, (std::vector<std::string>{"tests/fixtures/pass_one.qz", "tests/fixtures/zz_fail.qz"}));
    // One pass out of the two fixtures run gives 50.0%, with the skipped one reported apart. The
    // status above is 0 in spite of zz_fail, because no filter is set.
    EXPECT_EQ(run.printed,
              "[   1/3] pass_one                                 pass\n"
              "[   2/3] skipme                                   skipped\n"
              "[   3/3] zz_fail                                  codegen  -- qz6502: no rule for 'X' at 3\n"
              "\n=== corpus sweep: 1 / 2 pass (50.0%), 1 skipped ===\n"
              "report written to doc/new-ir-progress.md\n"
              "\n=== top abandon reasons — qz6502 codegen ===\n"
              "     1  no rule for '' at #\n"
              "full tally → doc/abandon-reasons.{lower,qz6502,arm64}.txt\n");
    for (const char* path : {"doc/new-ir-progress.md", "doc/backend-divergence.md", "doc/abandon-reasons.lower.txt",
                             "doc/abandon-reasons.qz6502.txt", "doc/abandon-reasons.arm64.txt"})
        EXPECT_TRUE(QZIsRegularFile(path)) << path;
    // The tally file holds tab-separated fields: the count, the general form of the reason, and an
    // example naming the fixture with its raw message. The console shows only the first two.
    EXPECT_NE(readWholeFile("doc/abandon-reasons.qz6502.txt").find("    1\tno rule for '' at #\tzz_fail: no rule for 'X' at 3\n"),
              std::string::npos);
}

TEST(SweepDriver, FilterSuppressesEveryWrite) {
    QZScratchTree tree;
    tree.write("tests/fixtures/pass_one.qz", "");
    tree.write("tests/fixtures/other.qz", "");
    const auto run = runDriver(std::string("one"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.printed,
              "filter 'one' → 1 fixtures\n"
              "[   1/1] pass_one                                 pass\n"
              "filter active — skipping write of doc/new-ir-progress.md\n"
              "\n=== corpus sweep: 1 / 1 pass (100.0%) ===\n");
    // With doc itself absent, neither the reports nor the tally files can have been written.
    EXPECT_FALSE(QZFileExists("doc"));
}

// A filtered run fails when a fixture it ran does not pass, so that a script checking a program
// of its own sees it, and so does a filter that matches no fixture (a misspelt name); skipped
// fixtures are no failure, and the whole corpus keeps status 0 with failures in it.
TEST(SweepDriver, FilteredRunFailsWhenASelectedFixtureFails) {
    QZScratchTree tree;
    tree.write("tests/fixtures/pass_one.qz", "");
    tree.write("tests/fixtures/pass_skipped.qz", "//qzc-flags: skip\n");
    tree.write("tests/fixtures/one_fails.qz", "");
    struct Case {
        std::optional<std::string> filter;
        int status;
    };
    // A filter matches anywhere in the name, so "one" selects pass_one and one_fails, and a single
    // failure is enough for status 1. "pass_" selects a passing and a skipped fixture and gives 0.
    // Without a filter one_fails runs as well, yet the status stays 0.
    const Case cases[] = {
        {std::string("one_fails"), 1}, {std::string("one"), 1},        {std::string("pass_one"), 0},
        {std::string("pass_"), 0},     {std::string("nothing"), 1},    {std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto run = runDriver(c.filter);
        EXPECT_EQ(run.status, c.status) << c.filter.value_or("(no filter)") << "\n" << run.printed;
    }
}

TEST(SweepDriver, FilterMatchingNothingSaysSoAndFails) {
    QZScratchTree tree;
    tree.write("tests/fixtures/pass_one.qz", "");
    // The empty filter is tried beside a misspelt name, since it must not be taken for "no filter"
    // and run the whole corpus.
    for (const std::string filter : {"", "pass_two"}) {
        const auto run = runDriver(filter);
        EXPECT_EQ(run.status, 1) << filter;
        EXPECT_EQ(run.printed, "filter '" + filter + "' → 0 fixtures\n"
                               "qzc_corpus_sweep: no fixture in tests/fixtures matches '" + filter +
                               "': nothing was run\n");
        EXPECT_TRUE(run.ran.empty());
    }
}

TEST(SweepDriver, UnwritableReportEndsTheRunWithStatusOne) {
    QZScratchTree tree;
    tree.write("tests/fixtures/pass_one.qz", "");
    // A plain file where the directory belongs makes every path below doc impossible to create.
    tree.write("doc", "a plain file");
    const auto run = runDriver(std::nullopt);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.printed.find("qzc_corpus_sweep: cannot write doc/new-ir-progress.md: "), std::string::npos);
    // The write is attempted before the summary is printed, although "report written" follows the
    // summary in a good run; a failed write therefore ends the output without one.
    EXPECT_EQ(run.printed.find("=== corpus sweep"), std::string::npos);
}

TEST(SweepDriver, EmptyCorpusStillWritesTheReports) {
    QZScratchTree tree;
    QZCreateDirectories("tests/fixtures");
    const auto run = runDriver(std::nullopt);
    EXPECT_EQ(run.status, 0);
    // Nothing was run, so the percentage is given as 0.0 without a division by zero, and with no
    // reason tallied the section of top reasons is left out.
    EXPECT_EQ(run.printed,
              "\n=== corpus sweep: 0 / 0 pass (0.0%) ===\n"
              "report written to doc/new-ir-progress.md\n"
              "full tally → doc/abandon-reasons.{lower,qz6502,arm64}.txt\n");
    EXPECT_TRUE(QZIsRegularFile("doc/abandon-reasons.arm64.txt"));
}

// The name column is 40 characters wide whatever their bytes; a longer name is printed whole.
TEST(SweepDriver, ProgressNamesPadByCharacters) {
    EXPECT_EQ(padToColumns("abc", 5), "abc  ");
    // These five characters take seven bytes in UTF-8, so padding by bytes would add no blank
    // here.
    EXPECT_EQ(padToColumns("größe", 7), "größe  ");
    EXPECT_EQ(padToColumns("日本", 3), "日本 ");
    EXPECT_EQ(padToColumns("toolong", 4), "toolong");

    QZScratchTree tree;
    tree.write("tests/fixtures/pass_größe.qz", "void main() {}\n");
    const auto run = runDriver(std::nullopt);
    // The name has 10 characters (12 bytes), so 30 blanks fill the column of 40, and one more
    // separates it from the outcome.
    EXPECT_NE(run.printed.find("[   1/1] pass_größe" + std::string(30, ' ') + " pass\n"), std::string::npos) << run.printed;
}

// A fault of the compiler on one fixture (here the runner crashes in the lowering of crash_b)
// fails that fixture with the stage and the signal, and the sweep goes on with the rest; what
// the other fixtures' children tallied comes back to the sweep.
TEST(SweepDriver, ACrashOnOneFixtureFailsItAloneWithTheStageAndTheSignal) {
    QZScratchTree tree;
    for (const char* name : {"crash_a", "crash_b", "crash_c"}) tree.write(QZFormat("tests/fixtures/%s.qz", name), "");
    QZSweepSettings settings;
    std::string printed;
    settings.print = [&](std::string_view text) { printed += text; };
    settings.filter = "crash_";
    // Each fixture now runs in a child process, so the signal raised below ends that child and not
    // the test program.
    settings.isolateFixtures = true;
    settings.runFixture = [](const std::string&, const std::string& name, QZReasonTallies& tallies, QZSweepBackends) {
        // The stage has to be entered before the crash: a child killed by a signal returns no
        // result, and this name is what the sweep has left to report as "lowering crashed" and to
        // choose the outcome lower.
        enterSweepStage("lowering");
        if (name == "crash_b") std::raise(SIGSEGV);
        QZCorpusResult result;
        result.name = name;
        result.prefix = corpusPrefixForName(name);
        if (name == "crash_c") {
            result.outcome = result.arm64Outcome = QZCorpusOutcome::Codegen;
            result.arm64Message = "no rule for 'Y' at 4";
            result.message = "arm64: no rule for 'Y' at 4";
            // This tally is made in the child's memory. The heading on arm64 reasons checked below
            // can appear only if the counts are carried back to the sweep.
            tallies.arm64.tallyReason(*result.arm64Message, name);
        }
        return result;
    };
    // A filter is set and crash_b and crash_c do not pass, hence status 1; the three progress
    // lines show that the sweep still reached the end.
    EXPECT_EQ(runCorpusSweep(settings), 1);
    EXPECT_NE(printed.find("[   1/3] crash_a                                  pass\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("[   2/3] crash_b                                  lower  -- lowering crashed: signal 11\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("[   3/3] crash_c                                  codegen  -- arm64: no rule for 'Y' at 4\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("top abandon reasons — arm64 codegen"), std::string::npos) << printed;
    // The crash is also written to the log in the fixture's work directory; an active filter holds
    // back the reports under doc, not this file.
    EXPECT_EQ(readWholeFile("build/corpus/crash_b/log.txt"), "lowering crashed: signal 11\n");
}
