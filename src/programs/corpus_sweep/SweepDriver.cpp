// The sweep driver.
#include "programs/corpus_sweep/SweepDriver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "programs/corpus_sweep/Arm64Pipeline.h"
#include "programs/corpus_sweep/FixtureFlags.h"
#include "programs/corpus_sweep/FixtureIsolation.h"
#include "programs/corpus_sweep/FixtureRunner.h"
#include "programs/corpus_sweep/SweepTreeLock.h"

namespace {

constexpr const char* kProgressReport = "doc/new-ir-progress.md";
constexpr const char* kDivergenceReport = "doc/backend-divergence.md";

// The size test must come first: for a text shorter than the suffix the subtraction would wrap
// around and substr would throw.
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Writes a report atomically; on failure prints the message and says so.
bool writeReport(const QZSweepSettings& settings, const std::string& path, const std::string& text) {
    ensureDir(QZPathDeletingLastComponent(path));
    if (auto error = QZWriteFileAtomically(path, text)) {
        settings.print(QZFormat("qzc_corpus_sweep: cannot write %s: %s\n", path, error->message));
        return false;
    }
    return true;
}

// Prints at most five reasons, in the order orderedKeys gives them; an empty tally prints nothing,
// not even the heading.
void printTopReasons(const QZSweepSettings& settings, const char* title, const QZReasonTally& tally) {
    if (tally.empty()) return;
    settings.print(QZFormat("\n=== top abandon reasons — %s ===\n", title));
    const auto keys = tally.orderedKeys();
    for (size_t i = 0; i < keys.size() && i < 5; ++i)
        settings.print(QZFormat("  %4lu  %s\n", tally.countForKey(keys[i]), keys[i]));
}

}  // namespace

std::string padToColumns(const std::string& text, size_t columns) {
    size_t characters = 0;
    // In UTF-8 every byte of a character after its first has the form 10xxxxxx, so counting the
    // other bytes counts characters. "é" is two bytes but one character, and gets 39 blanks for 40
    // columns.
    for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
    return characters >= columns ? text : text + std::string(columns - characters, ' ');
}

// The filter is a plain, case-sensitive substring of the whole file name, extension included, so
// ".qz" as a filter selects every fixture.
std::vector<std::string> selectFixtureNames(const std::vector<std::string>& entries,
                                            const std::optional<std::string>& filter) {
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        if (!endsWith(entry, ".qz")) continue;
        // An empty filter is contained in no name: it selects nothing.
        if (filter && (filter->empty() || entry.find(*filter) == std::string::npos)) continue;
        names.push_back(entry);
    }
    // Sorting keeps the run and the results in the same order, whatever order the directory was
    // listed in.
    std::sort(names.begin(), names.end());
    return names;
}

QZSweepSettings QZSweepSettings::fromEnvironment() {
    QZSweepSettings settings;
    settings.print = [](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    };
    settings.filter = QZEnvironmentValue("QZC_CORPUS_FILTER");
    settings.backend = QZEnvironmentValue("QZC_CORPUS_BACKEND");
    settings.runFixture = ::runFixture;
    settings.isolateFixtures = true;
    // The result is dropped, so a failure to get the archive does not end the sweep at this point.
    settings.prepare = [] { (void)ensureLibqzArchive(); };
    // The printer is captured by copy because settings is a local of this function, and the
    // callback is called after it has returned.
    settings.waitForOtherSweeps = [print = settings.print] { (void)holdSweepTreeLock(print); };
    settings.stamp = QZReportStamp::current();
    return settings;
}

// Names must match exactly. An empty result means an unknown name, which is different from an
// unset or empty one: that selects both backends.
std::optional<QZSweepBackends> sweepBackendsNamed(const std::optional<std::string>& name) {
    if (!name || name->empty()) return QZSweepBackends::Both;
    if (*name == "arm64") return QZSweepBackends::Arm64Only;
    if (*name == "qz6502") return QZSweepBackends::Qz6502Only;
    return std::nullopt;
}

// Checks the settings and the selection first, so that a mistaken call ends with status 1 before
// it waits for another sweep or writes anything. Then it runs the fixtures one after another,
// gathering results and reason tallies, and writes the reports from them only when no filter is
// set.
int runCorpusSweep(const QZSweepSettings& settings) {
    const auto backends = sweepBackendsNamed(settings.backend);
    if (!backends) {
        // Reading the backend is sound here: sweepBackendsNamed refuses only a name that is set
        // and not empty.
        settings.print(QZFormat("qzc_corpus_sweep: QZC_CORPUS_BACKEND '%@' is neither arm64 nor qz6502\n",
                                *settings.backend));
        return 1;
    }
    // A filter that is set but empty passes this test; it then selects no fixture, and the run
    // ends at the check for an empty selection below.
    if (*backends != QZSweepBackends::Both && !settings.filter) {
        settings.print("qzc_corpus_sweep: QZC_CORPUS_BACKEND needs QZC_CORPUS_FILTER (the reports cover both backends)\n");
        return 1;
    }
    const auto entries = QZListDirectory(kFixtureDir);
    if (!entries) {
        settings.print(QZFormat("qzc_corpus_sweep: cannot read %s\n", kFixtureDir));
        return 1;
    }
    const auto& filter = settings.filter;
    const auto names = selectFixtureNames(*entries, filter);
    if (filter) settings.print(QZFormat("filter '%s' → %lu fixtures\n", *filter, names.size()));
    // A filter is how one runs a program of one's own: one that matches nothing is a misspelt
    // name, not a run that passed.
    if (filter && names.empty()) {
        settings.print(QZFormat("qzc_corpus_sweep: no fixture in %s matches '%s': nothing was run\n", kFixtureDir,
                                *filter));
        return 1;
    }

    // The wait comes before the first write to the tree, and prepare after it, so that the shared
    // preparation is also done while no other sweep is awaited. Both callbacks are optional.
    if (settings.waitForOtherSweeps) settings.waitForOtherSweeps();
    ensureDir("build/corpus");
    if (settings.prepare) settings.prepare();
    QZReasonTallies tallies;
    std::vector<QZCorpusResult> results;
    uint64_t skipped = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string name = QZPathDeletingExtension(names[i]);
        const std::string path = QZFormat("%@/%@", kFixtureDir, names[i]);
        const auto text = readFile(path);
        // A file that cannot be read is not skipped: it goes on to the runner, so it still gets a
        // result. A skipped one enters no result, and so counts neither in the reports nor in the
        // pass rate.
        if (text && corpusSkipForSource(*text)) {
            ++skipped;
            settings.print(QZFormat("[%4lu/%lu] %@ skipped\n", i + 1, names.size(), padToColumns(name, 40)));
            continue;
        }
        // The tallies are a parameter instead of a capture, so that the caller decides which
        // object a fixture's reasons are added to.
        auto runOne = [&](QZReasonTallies& into) { return settings.runFixture(path, name, into, *backends); };
        results.push_back(settings.isolateFixtures ? runFixtureIsolated(name, tallies, runOne) : runOne(tallies));
        // This reference holds only until the next push_back, which may move the results; it is
        // used within this round alone.
        const auto& result = results.back();
        const std::string message =
            result.message && !result.message->empty() ? QZFormat("  -- %@", *result.message) : "";
        settings.print(
            QZFormat("[%4lu/%lu] %@ %s%s\n", i + 1, names.size(), padToColumns(name, 40), outcomeName(result.outcome),
                     message));
    }

    // The reports and reason files describe the whole corpus, so a filtered run must not replace
    // them with the results of a few fixtures.
    if (filter) {
        settings.print(QZFormat("filter active — skipping write of %s\n", kProgressReport));
    } else {
        // If either report cannot be written, the sweep ends here without the reason files and the
        // summary. When only the second fails, the first has already been replaced.
        if (!writeReport(settings, kProgressReport, renderReport(results, settings.stamp))) return 1;
        if (!writeReport(settings, kDivergenceReport, renderDivergenceReport(results))) return 1;
        writeReasonFile("doc/abandon-reasons.lower.txt", "Lowering abandon reasons (arch-neutral)", tallies.lowering);
        writeReasonFile("doc/abandon-reasons.qz6502.txt", "qz6502 codegen rejections", tallies.qz6502);
        writeReasonFile("doc/abandon-reasons.arm64.txt", "arm64 codegen rejections", tallies.arm64);
    }

    uint64_t passes = 0;
    for (const auto& result : results) passes += result.outcome == QZCorpusOutcome::Pass;
    // Multiplying by 100.0 first makes the division a floating-point one, and the test avoids
    // dividing by zero when nothing ran. With 10 fixtures, 2 of them skipped and 6 passing, the
    // rate is 6 of 8, 75.0%.
    const double rate = results.empty() ? 0.0 : 100.0 * passes / results.size();
    const std::string skipNote = skipped ? QZFormat(", %lu skipped", skipped) : "";
    settings.print(QZFormat("\n=== corpus sweep: %lu / %lu pass (%.1f%%)%s ===\n", passes, results.size(), rate,
                            skipNote));
    // From here on, the lines that name written files are printed only without a filter, while the
    // top reasons are printed either way, since a filtered run leaves them nowhere else.
    if (!filter) settings.print(QZFormat("report written to %s\n", kProgressReport));
    printTopReasons(settings, "lowering (arch-neutral)", tallies.lowering);
    printTopReasons(settings, "qz6502 codegen", tallies.qz6502);
    printTopReasons(settings, "arm64 codegen", tallies.arm64);
    if (!filter) settings.print("full tally → doc/abandon-reasons.{lower,qz6502,arm64}.txt\n");
    // A filtered run is how one checks a program of one's own, so a script must see its failure;
    // the whole corpus always holds fixtures that do not pass yet, and its status stays 0.
    return filter && passes < results.size() ? 1 : 0;
}
