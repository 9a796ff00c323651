// How long a fixture's program may run, and how the sweep's tools are timed.
//
// A built program may use kDefaultProcessorSeconds of processor time on each backend; on the
// 6502 it also stops at qzs's instruction budget, which grows with it (qzs runs the default
// budget in a few seconds). Processor time does not grow while a program waits for a processor,
// so a busy machine does not stop a right program; the wall-time deadline, a multiple of it, only
// catches a run that makes no progress at all. A fixture that needs longer asks for it with a
// flags line "//qzc-flags: time=N" (N seconds of processor time, the budget N/10 times the
// default; at most an hour).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct QZRunLimits {
    static constexpr double kDefaultProcessorSeconds = 10;
    static constexpr uint64_t kDefaultInstructionBudget = 500'000'000;
    static constexpr double kWallTimeFactor = 6;
    // The assembler, the C compiler and the linker: they end in a second or two unless the
    // machine is busy, and never run on for ever.
    static constexpr double kToolSeconds = 120;

    double processorSeconds = kDefaultProcessorSeconds;
    // The wall-time deadline as a multiple of the processor time. A test of the processor-time
    // limit raises it, so that a run on a machine too busy to give it its processor time within
    // six times as long still ends by the limit it tests.
    double wallTimeFactor = kWallTimeFactor;

    uint64_t instructionBudget() const;
    double wallSeconds() const { return processorSeconds * wallTimeFactor; }
    // The remedy a time-out message ends with.
    static std::string raiseAdvice();
};

// A tool (the assembler, the C compiler, the linker) ended at its deadline: a busy machine, not
// a fault of the fixture, says the message.
std::string toolTimeoutMessage(std::string_view tool, double seconds);
// A built program ended for time: its processor time ran out, or the wall-time deadline passed;
// the place (" in 'f' (x.qz:3:1) called from ...") says where it stood, when known.
std::string runTimeoutMessage(std::string_view program, const QZRunLimits& limits, bool wallTime,
                              std::string_view place = {});

// The limits a fixture's flags lines ask for ("time=N", a whole number of seconds, at least the
// default); the defaults without one.
QZRunLimits corpusRunLimitsForSource(std::string_view text);
// Why a fixture's "time=N" asks for no limit the sweep gives (N not a whole number of seconds
// within the range), so that the fixture fails saying so instead of running with the default;
// empty when it asks for none or for a right one.
std::string corpusRunLimitsError(std::string_view text);
