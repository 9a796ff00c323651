// The sweep's main flow: list tests/fixtures, run every selected fixture through both
// pipelines, print a progress line per fixture, write the two Markdown reports and the three
// reason files, print the summary and the most frequent failure reasons. Everything it prints
// goes to the given printer (standard error in the program); all paths are relative to the
// working directory, the root of the tree.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "programs/corpus_sweep/CorpusResult.h"
#include "programs/corpus_sweep/FixtureRunner.h"
#include "programs/corpus_sweep/ReasonTally.h"
#include "programs/corpus_sweep/Reports.h"

struct QZSweepSettings {
    std::function<void(std::string_view)> print;
    // The runner of one fixture (runFixture in the program).
    std::function<QZCorpusResult(const std::string& path, const std::string& name, QZReasonTallies& tallies,
                                 QZSweepBackends backends)>
        runFixture;
    // QZC_CORPUS_FILTER: when set, only file names containing it run and nothing is written.
    std::optional<std::string> filter;
    // QZC_CORPUS_BACKEND: "arm64" or "qz6502" runs that backend alone (the other passes as "not
    // run"); allowed only with a filter, since the reports cover both backends.
    std::optional<std::string> backend;
    QZReportStamp stamp;
    // Whether each fixture runs in a child process, so that a crash of the compiler on one
    // fixture fails that fixture alone (the program's setting; a test's runner may record what
    // it was called with, which a child's memory would not give back).
    bool isolateFixtures = false;
    // Work done once before the first fixture, kept by every fixture's child (the arm64 runtime
    // archive).
    std::function<void()> prepare;
    // Waits for another sweep of the same tree to end, before this one writes anything (the
    // program's setting: holdSweepTreeLock; a test's sweep in a scratch tree of its own needs none).
    std::function<void()> waitForOtherSweeps;

    // The program's settings: standard error, the real runner, the environment and today's date.
    static QZSweepSettings fromEnvironment();
};

// The backends named by QZC_CORPUS_BACKEND's value (none or empty: both); none for an unknown name.
std::optional<QZSweepBackends> sweepBackendsNamed(const std::optional<std::string>& name);

// The exit status: 1 when the backend setting is unknown or set without a filter, when
// tests/fixtures cannot be listed, when a report cannot be written, or when a filter is set and a
// fixture it selected and ran does not pass; else 0 (also when the whole corpus has failures).
int runCorpusSweep(const QZSweepSettings& settings);

// Names ending in ".qz" that contain the filter (when one is set), in ascending byte order.
std::vector<std::string> selectFixtureNames(const std::vector<std::string>& entries,
                                            const std::optional<std::string>& filter);

// The text followed by blanks up to the given number of columns, counting characters (not
// bytes); a longer text is returned whole.
std::string padToColumns(const std::string& text, size_t columns);
