// QZSSimulator: loads a XEX image into a machine and runs it.
//
// Loading places the segments in file order through the machine's bank mapping. After a
// segment that wrote INITAD ($02E2/$02E3) the routine there is called; after the last segment
// the program starts at RUNAD ($02E0). Each call is a pretend JSR from the host: the run of that
// call ends when its RTS comes back. A write to the exit port ends the whole run with the
// written value as status; a write to the service port performs a host service and goes on.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "qzs/XexImage.h"

enum class QZSMachineKind { Flat, Qz };

struct QZSRunOptions {
    // Enough for nearly every program of the test corpus; stops a hang after a few seconds. A
    // longer run is asked for with -l N.
    static constexpr uint64_t kDefaultInstructionBudget = 500'000'000;

    QZSMachineKind machine = QZSMachineKind::Flat;
    uint64_t instructionBudget = kDefaultInstructionBudget;
    // Whether an instruction that would wrap S stops the run. Unset: on for the qz machine,
    // which runs compiled programs, off for the flat machine, where hand-written images and
    // processor tests wrap S on purpose.
    std::optional<bool> stackCheck;
    // Where the console port's bytes go; without a sink they collect in QZSRunResult::output.
    FILE* outputSink = nullptr;
    // Where the error console port's bytes go; without a sink they collect in
    // QZSRunResult::errorOutput.
    FILE* errorSink = nullptr;

    // Set to a signal's number (by its handler) when the run is to stop at once: the session then
    // ends it as an error with status 128 + the number, with what the program printed written out
    // and the calls active at that moment.
    const volatile std::sig_atomic_t* stopRequest = nullptr;
    bool checksStack() const { return stackCheck.value_or(machine == QZSMachineKind::Qz); }
};

struct QZSRunResult {
    int exitStatus = 0;
    // One line (without "qzs: " and newline) when the run failed; the status is then non-zero.
    std::optional<std::string> error;
    // After a stack fault, a BRK without a handler or an invalid opcode, the budget running out, a stop
    // from outside or a stop of the runtime
    // (an exit with a status other than 0 after a line on the error console): the line that lists the calls whose return addresses were on the
    // stack, innermost first ("calls on the stack: $2003, $6010 in code bank 1"), without "qzs: ".
    std::optional<std::string> activeCalls;
    uint64_t cycles = 0;
    uint64_t instructions = 0;
    // Whether the image was read and ran (a count of cycles means something only then).
    bool loaded = false;
    std::string output;
    std::string errorOutput;
};

class QZSSimulator {
public:
    static constexpr int kErrorStatus = 1;
    // A run stopped because S would have wrapped around the stack page (too deep recursion).
    static constexpr int kStackFaultStatus = 4;
    static constexpr uint16_t kRunAddress = 0x02E0;
    static constexpr uint16_t kInitAddress = 0x02E2;

    static QZSRunResult run(const std::vector<QZSXexSegment>& segments, const QZSRunOptions& options);
    // Reads and parses the image first; a missing or malformed file is an error result.
    static QZSRunResult runFile(const std::string& path, const QZSRunOptions& options);
};
