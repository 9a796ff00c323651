// QZCorpusOutcome and QZCorpusResult: the one vocabulary every stage of the sweep reports in.
// An outcome names the stage at which a pipeline stopped; a result is one fixture's record with
// the combined outcome and each backend's outcome and message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class QZCorpusOutcome : int64_t {
    Pass = 0,
    Preproc = 1,
    Parse = 2,
    Sema = 3,
    Lower = 4,
    Verify = 5,
    Codegen = 6,
    AssembleLink = 7,
    Runtime = 8,
    Timeout = 9,
    NoFunctions = 10,
};

// The stage name of an outcome ("pass", "preproc", ... "no_functions"); "?" for any other code.
std::string outcomeName(QZCorpusOutcome outcome);
inline std::string outcomeName(int64_t code) { return outcomeName(static_cast<QZCorpusOutcome>(code)); }

// The part of a fixture name before its first "_" (the whole name when it has none).
std::string corpusPrefixForName(std::string_view name);

// An outcome with the message that explains it (absent for a pass, usually).
struct QZCorpusVerdict {
    QZCorpusOutcome outcome = QZCorpusOutcome::Pass;
    std::optional<std::string> message;
};

class QZCorpusResult {
public:
    std::string name;
    std::string prefix;
    QZCorpusOutcome outcome = QZCorpusOutcome::Pass;
    std::optional<std::string> message;
    QZCorpusOutcome arm64Outcome = QZCorpusOutcome::Pass;
    std::optional<std::string> arm64Message;
    QZCorpusOutcome qz6502Outcome = QZCorpusOutcome::Pass;
    std::optional<std::string> qz6502Message;
    // At least one pipeline read the fixture's oracle file.
    bool oracled = false;
    // Whether each backend was built and run: a fixture scoped to one backend (target=qz6502)
    // leaves the other out, whose outcome then says nothing, and the reports count it apart.
    bool arm64Ran = true;
    bool qz6502Ran = true;
};
