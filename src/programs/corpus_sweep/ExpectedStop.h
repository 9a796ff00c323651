// Fixtures whose run is meant to stop: the runtime refusing what the program does (a delete of
// an address that is no heap block, a heap that runs out) ends the run with one line on standard
// error and a status of its own, on both backends alike, and the fixture says which.
//
// The fixture's tests/fixtures/<name>.expected.stop holds the exit status on its first line and
// the standard error the run leaves after it, byte for byte; what the program printed before it
// stopped is checked against <name>.expected.out as for any run. A 6502 run that qzs stopped at
// an instruction (a hardware stack fault, the instruction budget) is compared with qzs's lines
// made one, naming the qz function instead of the addresses: "qzs: hardware stack overflow in
// 'down' (stops.qz:3)".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "programs/corpus_sweep/CorpusResult.h"

struct QZExpectedStop {
    int status = 0;
    std::string standardError;
};

// The stop the fixture of the work directory (named by its last component) expects; none when it
// has no .expected.stop file. A file whose first line is no status fails as the verdict says.
struct QZExpectedStopRead {
    std::optional<QZExpectedStop> stop;
    std::optional<QZCorpusVerdict> unreadable;
};
QZExpectedStopRead expectedStopFor(const std::string& workDir);
// How a run that ended with the status and left the standard-error file fares against the expected
// stop: none when it stopped so, else the failed verdict saying how it ended instead.
std::optional<QZCorpusVerdict> stopMismatch(const QZExpectedStop& expected, int status,
                                            const std::string& standardErrorPath);
// The same for the standard error's text as the sweep sees it (the 6502 pipeline puts the qz
// function in place of qzs's addresses).
std::optional<QZCorpusVerdict> stopMismatchForText(const QZExpectedStop& expected, int status, const std::string& said);

// A stop's line that says where the run stood ("qz: in 'drop' (heap.qz:4) called from 'main'
// (heap.qz:9)"): the arm64 harness writes it after its message, and the 6502 pipeline makes it
// from qzs's calls on the stack. A fixture's expected stop that holds one is compared with it;
// one that holds none is compared with the run's standard error without it, as a fixture whose
// place differs between the backends (a recursion's depth) writes it.
bool namesStopPlace(std::string_view standardError);
std::string withoutStopPlaceLines(std::string_view standardError);
