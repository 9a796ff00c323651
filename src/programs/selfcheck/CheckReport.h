// The line conventions that every check group follows. Everything goes to standard error: the
// program writes nothing to standard output.
//
// A case-based group counts one failure per failed check and prints "  PASS: <label>" or
// "  FAIL: <label>" (a value check adds the value found and the value expected). A
// fixture-based group prints nothing for a passing fixture, one "  FAIL [<fixture>]: <reason>"
// line for a failing one, and a summary line at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/Format.h"

// Writes the text to standard error as it stands.
void QZCheckPrint(std::string_view text);

template <class... Args>
void QZCheckPrintf(std::string_view format, const Args&... args) {
    QZCheckPrint(QZFormat(format, args...));
}

// The failure count of one case-based group and the lines of its checks.
class QZCheckTally {
public:
    // "  PASS: %s" or "  FAIL: %s"; returns whether the check passed.
    bool check(bool passed, const std::string& label);
    // "  PASS: %s", or "  FAIL: %s (%ld != %ld)" with the value found and the value expected.
    bool value(const std::string& label, int64_t found, int64_t expected);
    // Counts a failure that the group has already reported in its own words.
    void addFailure() { ++failures_; }

    int32_t failures() const { return failures_; }

private:
    int32_t failures_ = 0;
};

// The summary line of a fixture-based group: "  PASS (%d/%d fixtures)" when nothing failed,
// else "  FAIL summary: %d/%d fixtures pass" (never fewer than none passed: a failure of the
// group itself, such as an empty fixture directory, is no fixture).
void QZCheckPrintFixtureSummary(int32_t failures, int32_t total);

// A fixture-based group that finds no fixture where it expects some (the directory missing,
// unreadable or empty) fails: "  FAIL: no fixtures found in %s" naming the directory, and 1;
// otherwise nothing is printed and the result is 0.
int32_t QZCheckExpectFixturesIn(const std::string& directory, size_t found);

// Runs one fixture and returns its failure count (0 or 1). An internal error that the library
// raises while the fixture runs fails that fixture alone, with "  FAIL [%s]: internal error: %s",
// and the group goes on with its next fixture.
int32_t QZCheckRunFixtureGuarded(const std::string& fixture, const std::function<int32_t()>& run);
