// runFixture: one fixture from its source file to a filled result. It reads the text, joins a
// linked companion, runs the front end once per backend (each with its own heap pointer width,
// include paths and default pointer placement), runs each backend's pipeline on its own
// front-end result, applies the fixture's flags and combines the two outcomes.
#pragma once

#include <optional>
#include <string>

#include "programs/corpus_sweep/CorpusFrontend.h"
#include "programs/corpus_sweep/CorpusResult.h"
#include "programs/corpus_sweep/ReasonTally.h"

// Where the sweep finds its fixtures, relative to the tree it runs in.
constexpr const char* kFixtureDir = "tests/fixtures";

// The file as UTF-8 text, as an editor may have saved it (a byte-order mark and CR LF line ends
// made plain); none when it cannot be read or is not UTF-8.
std::optional<std::string> readFile(const std::string& path);
// Creates the directory and its missing parents; errors are ignored.
void ensureDir(const std::string& path);
// The combined outcome and both backend outcomes set to the same code; messages unchanged.
void failBothBackends(QZCorpusResult& result, QZCorpusOutcome outcome);

// What a backend's pipelines produced, before flags and scoping are applied.
struct QZBackendOutcomes {
    QZCorpusVerdict arm64;
    QZCorpusVerdict qz6502;
    bool oracled = false;
    // Where the two programs' outputs first differ, when both ran to their end and no oracle was
    // read ("line 2: arm64 printed '3', qz6502 printed '4'"); none when they agree.
    std::optional<std::string> disagreement = std::nullopt;
};

// Where two outputs first differ, by line, quoting both; none when they are the same bytes.
std::optional<std::string> outputDisagreement(const std::string& arm64Output, const std::string& qz6502Output);

// Applies the fixture's own flags (expected semantic error, target scope) to the two outcomes,
// fills the result's backend fields, verdict and message, tallies code-generation failures, and
// returns the log line. A fixture without an oracle whose backends both pass but print different
// things fails (outcome 8, "backends disagree: ..."), unless it is scoped to one backend; each
// backend's own outcome stays a pass, since neither is known to be the wrong one.
std::string settleFixtureVerdict(QZCorpusResult& result, QZBackendOutcomes outcomes, const std::string& source,
                                 QZReasonTallies& tallies);

// A name that is a work directory of its own under build/corpus: not empty, not "." or "..", and
// without a path separator.
bool fixtureNameIsSafe(const std::string& name);

// Which backends a fixture is built and run for. A backend left out passes with the message
// "not run", and a pass is logged as "arm64 passes (qz6502 not run)" (or the reverse): one
// backend alone is for a tool that looks at that backend only (the differential tester's
// reducer), never for the reports.
enum class QZSweepBackends { Both, Arm64Only, Qz6502Only };

// The program a fixture compiles to: its source, or, with a linked companion, the source without
// its function prototypes followed by the companion's text. None, with the message in error, when
// the companion cannot be read.
std::optional<std::string> corpusProgramText(const std::string& source, std::string& error);

// What the front end is asked for one backend (Arm64Only or Qz6502Only): include paths, default
// pointer placement, the heap pointer width it is run with, and the fixture as written.
struct QZCorpusFrontendSettings {
    QZFrontendRequest request;
    int64_t heapPointerWidth = 2;
};
QZCorpusFrontendSettings corpusFrontendSettings(QZSweepBackends backend, const std::string& text,
                                                const std::string& path, const std::string& name,
                                                const std::string& writtenText = "");

// A fixture whose name is not safe is refused (outcome 1, nothing written).
QZCorpusResult runFixture(const std::string& path, const std::string& name, QZReasonTallies& tallies,
                          QZSweepBackends backends = QZSweepBackends::Both);
