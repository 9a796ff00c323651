// Child processes of the sweep and the oracle check.
//
// runSubprocess is a thin wrapper over QZChildProcess (no shell, a process group of its own, a
// deadline polled every 0.02 s, then SIGTERM, 0.5 s, SIGKILL): it only maps the sweep's way of
// naming output files (a path, or none for the null device) onto a launch request. The oracle
// check compares what a built program printed with the fixture's expected output.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/Arm64Host.h"
#include "programs/corpus_sweep/CorpusResult.h"

struct QZSweepProcessResult {
    bool launched = false;
    int status = -1;  // -1 when not launched
    bool timedOut = false;
};

// Where a child's two streams go (a file created empty first, or the null device for none),
// and how long it may run.
struct QZSweepStreams {
    std::optional<std::string> standardOutputPath;
    std::optional<std::string> standardErrorPath;
    double timeoutSeconds = 30;
    // The processor time a built program may use (see RunLimits.h); none for the tools.
    std::optional<double> processorSeconds = std::nullopt;

    QZChildProcessRequest applyTo(QZChildProcessRequest request) const;
    QZHostStreams hostStreams() const;
};

QZSweepProcessResult runSubprocess(const std::string& program, const std::vector<std::string>& arguments,
                                   const QZSweepStreams& streams);

// The most bytes a built program may write into each capture file: far above any fixture's
// output, and small enough that a program printing for as long as it may cannot fill the disk.
constexpr uint64_t kOutputCapBytes = 4 * 1024 * 1024;
// Runs the launch with every file its child writes limited to one byte past kOutputCapBytes: the
// system ends a child that writes past the limit (or fails its writes), so nothing beyond it is
// kept.
QZChildProcessResult runWithCappedOutput(const std::function<QZChildProcessResult()>& launch);
// After a capped run: each capture that went past the cap keeps the cap's bytes and a last line
// saying it was cut, and the verdict says so (outcome 8); none when every capture is whole (one
// of exactly the cap's size included).
std::optional<QZCorpusVerdict> cutOutputVerdict(const std::vector<std::string>& capturePaths);
// The result of a launch made through another layer (the arm64 host) in the sweep's terms.
QZSweepProcessResult sweepProcessResult(const QZChildProcessResult& child);
// Whether a run ended because it used up its processor time: the system's SIGXCPU ended it (the
// arm64 harness dies of it after writing out what was printed; qzs reports where it stood and
// exits with the status a shell gives a process the signal ended).
bool ranOutOfProcessorTime(const QZSweepProcessResult& run);

// The oracle check: the oracle is tests/fixtures/<last component of workDir>.expected.out. A
// missing oracle passes and counts as not read; one that exists but cannot be read fails
// (outcome 8, saying so); otherwise the captured output must equal it byte for byte (any byte,
// UTF-8 or not), else outcome 8 names the first differing line.
struct QZOracleCheck {
    QZCorpusVerdict verdict;
    bool oracleRead = false;
};
QZOracleCheck checkOracle(const std::string& workDir, const std::string& capturedOutputPath);
// The comparison alone: outcome 0 when equal, else 8 with the mismatch message (an output
// that lacks the expected output's last line feed, or has one it lacks, is said so), whose quoted
// lines are cut to kQuotedLineLimit characters (an ellipsis marks the cut; a byte that is no part
// of a UTF-8 character is quoted as \xHH).
constexpr size_t kQuotedLineLimit = 200;
QZCorpusVerdict compareWithOracle(const std::string& expected, const std::string& actual);
// A line of a program's output as a message quotes it: at most kQuotedLineLimit characters (an
// ellipsis marks the cut), a byte that is no part of a UTF-8 character as \xHH, a tab, a carriage
// return and a backslash as \t, \r and \\, every other control character as \xHH.
std::string quotedLine(std::string_view line);
// The first line (from 1) at which two outputs differ, with both lines quoted as the mismatch
// message quotes them ("<end>" where an output has ended: past its last line, or after its last
// newline where the other goes on); none when the bytes are the same.
struct QZOutputMismatch {
    uint64_t line = 0;
    std::string expected;
    std::string actual;
};
std::optional<QZOutputMismatch> firstOutputMismatch(const std::string& expected, const std::string& actual);
// When one text is the other with a line feed added at its end: the line (from 1) of the other
// that lacks it, quoted as the mismatch message quotes lines.
struct QZMissingNewline {
    uint64_t line = 0;
    std::string text;
};
std::optional<QZMissingNewline> missingFinalNewline(const std::string& withNewline, const std::string& without);
