/*
 * Prints the check groups' result lines and works out their failure counts. A case-based group
 * gathers its count in a QZCheckTally, while the fixture helpers keep no state and return 0 or
 * more failures for the group to add up.
 */
#include "CheckReport.h"

#include <cstdio>
#include <exception>

void QZCheckPrint(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

bool QZCheckTally::check(bool passed, const std::string& label) {
    QZCheckPrintf(passed ? "  PASS: %s\n" : "  FAIL: %s\n", label);
    if (!passed) ++failures_;
    return passed;
}

bool QZCheckTally::value(const std::string& label, int64_t found, int64_t expected) {
    if (found == expected) {
        QZCheckPrintf("  PASS: %s\n", label);
        return true;
    }
    QZCheckPrintf("  FAIL: %s (%ld != %ld)\n", label, found, expected);
    ++failures_;
    return false;
}

// With 3 failures in 10 fixtures the line says 7/10. With 1 failure and no fixture the subtraction
// would give -1, so 0/0 is printed instead.
void QZCheckPrintFixtureSummary(int32_t failures, int32_t total) {
    if (failures == 0)
        QZCheckPrintf("  PASS (%d/%d fixtures)\n", total, total);
    else
        QZCheckPrintf("  FAIL summary: %d/%d fixtures pass\n", failures > total ? 0 : total - failures, total);
}

int32_t QZCheckExpectFixturesIn(const std::string& directory, size_t found) {
    if (found > 0) return 0;
    QZCheckPrintf("  FAIL: no fixtures found in %s\n", directory);
    return 1;
}

int32_t QZCheckRunFixtureGuarded(const std::string& fixture, const std::function<int32_t()>& run) {
    try {
        // The fixture's own count passes through unchanged; only exceptions derived from
        // std::exception are turned into a failure here.
        return run();
    } catch (const std::exception& failure) {
        QZCheckPrintf("  FAIL [%s]: internal error: %s\n", fixture, failure.what());
        return 1;
    }
}
