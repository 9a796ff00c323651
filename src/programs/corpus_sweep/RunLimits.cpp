// How long a fixture's program may run (see RunLimits.h).
#include "programs/corpus_sweep/RunLimits.h"

#include <charconv>
#include <optional>

#include "common/Format.h"
#include "programs/corpus_sweep/FixtureFlags.h"

// Scales the default budget by the ratio of the processor times: time=25 gives 500,000,000 * 2.5 =
// 1,250,000,000 instructions. wallTimeFactor plays no part, so raising it leaves the budget alone.
uint64_t QZRunLimits::instructionBudget() const {
    return static_cast<uint64_t>(static_cast<double>(kDefaultInstructionBudget) *
                                 (processorSeconds / kDefaultProcessorSeconds));
}

std::string QZRunLimits::raiseAdvice() {
    return "a fixture asks for longer with '//qzc-flags: time=N'";
}

namespace {

// Inclusive, like the lower bound: time=3600 is accepted and time=3601 is not.
constexpr uint64_t kMostProcessorSeconds = 3600;

// The seconds a "time=N" value asks for, when it is a whole number within the range a fixture
// may ask for.
std::optional<uint64_t> askedSeconds(std::string_view value) {
    uint64_t seconds = 0;
    // from_chars takes neither leading blanks nor a sign for an unsigned number, and reports an
    // empty value or an overflow as an error. A partial match such as "30s" is no error to it, so
    // the end pointer is checked too.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    if (seconds < QZRunLimits::kDefaultProcessorSeconds || seconds > kMostProcessorSeconds) return std::nullopt;
    return seconds;
}

}  // namespace

QZRunLimits corpusRunLimitsForSource(std::string_view text) {
    QZRunLimits limits;
    const auto value = corpusFlagValue(text, "time=");
    if (!value) return limits;
    // A malformed or out-of-range value leaves the default of 10 seconds without a word here;
    // corpusRunLimitsError is what reports it.
    if (const auto seconds = askedSeconds(*value)) limits.processorSeconds = static_cast<double>(*seconds);
    return limits;
}

// Judges the value by the same askedSeconds as corpusRunLimitsForSource, so the message appears
// exactly when a given value was not applied.
std::string corpusRunLimitsError(std::string_view text) {
    const auto value = corpusFlagValue(text, "time=");
    if (!value || askedSeconds(*value)) return {};
    return QZFormat("//qzc-flags: 'time=%@' asks for no run limit the sweep gives: N is a whole number of seconds "
                    "of processor time from %.0f to %lu",
                    std::string(*value), QZRunLimits::kDefaultProcessorSeconds, kMostProcessorSeconds);
}

std::string toolTimeoutMessage(std::string_view tool, double seconds) {
    return QZFormat("%@ timed out after %.0fs, the sweep's limit for a tool (the machine is busy?)", std::string(tool),
                    seconds);
}

// The place is put in with no separator, so it must bring its own leading blank. With the default
// limits the wall-time text names 60s and 10s, the other only 10s.
std::string runTimeoutMessage(std::string_view program, const QZRunLimits& limits, bool wallTime,
                              std::string_view place) {
    if (wallTime)
        return QZFormat("%@ timed out after %.0fs of wall time%@ without using its %.0fs of processor time; %@",
                        std::string(program), limits.wallSeconds(), std::string(place), limits.processorSeconds,
                        QZRunLimits::raiseAdvice());
    return QZFormat("%@ timed out after %.0fs of processor time%@; %@", std::string(program), limits.processorSeconds,
                    std::string(place), QZRunLimits::raiseAdvice());
}
