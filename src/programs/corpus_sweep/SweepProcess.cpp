// Child processes with deadlines and the oracle check.
#include "programs/corpus_sweep/SweepProcess.h"

#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "frontend/PreprocessorText.h"

namespace {

constexpr const char* kNullDevice = "/dev/null";

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::optional<std::string> readUtf8(const std::string& path) {
    auto content = QZReadFile(path);
    if (!content || !QZPreprocessorText::isValidUtf8(*content)) return std::nullopt;
    return *content;
}

}  // namespace

QZChildProcessRequest QZSweepStreams::applyTo(QZChildProcessRequest request) const {
    // The null device as a file: opening it "created empty" is harmless.
    request.standardOutput = QZChildOutput::ToFile;
    request.standardOutputFile = standardOutputPath.value_or(kNullDevice);
    if (standardErrorPath) {
        request.standardError = QZChildErrorOutput::ToFile;
        request.standardErrorFile = *standardErrorPath;
    } else {
        request.standardError = QZChildErrorOutput::ToNullDevice;
    }
    request.deadlineSeconds = timeoutSeconds;
    return request;
}

QZHostStreams QZSweepStreams::hostStreams() const {
    const auto request = applyTo({});
    QZHostStreams streams;
    streams.standardOutput = request.standardOutput;
    streams.standardOutputFile = request.standardOutputFile;
    streams.standardError = request.standardError;
    streams.standardErrorFile = request.standardErrorFile;
    streams.deadlineSeconds = request.deadlineSeconds;
    return streams;
}

QZSweepProcessResult sweepProcessResult(const QZChildProcessResult& child) {
    QZSweepProcessResult result;
    result.launched = child.launched;
    result.status = child.launched ? child.exitStatus : -1;
    result.timedOut = child.launched && child.timedOut;
    return result;
}

QZSweepProcessResult runSubprocess(const std::string& program, const std::vector<std::string>& arguments,
                                   const QZSweepStreams& streams) {
    QZChildProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    return sweepProcessResult(QZChildProcess::run(streams.applyTo(std::move(request))));
}

QZCorpusVerdict compareWithOracle(const std::string& expected, const std::string& actual) {
    if (expected == actual) return {};
    const auto expectedLines = splitLines(expected);
    const auto actualLines = splitLines(actual);
    const size_t common = std::min(expectedLines.size(), actualLines.size());
    size_t index = 0;
    while (index < common && expectedLines[index] == actualLines[index]) ++index;
    const std::string expectedLine = index < expectedLines.size() ? expectedLines[index] : "<end>";
    const std::string actualLine = index < actualLines.size() ? actualLines[index] : "<end>";
    return {QZCorpusOutcome::Runtime, QZFormat("oracle mismatch at line %lu: expected '%@' got '%@'", index + 1,
                                               expectedLine, actualLine)};
}

QZOracleCheck checkOracle(const std::string& workDir, const std::string& capturedOutputPath) {
    QZOracleCheck check;
    const auto oracle =
        readUtf8(QZFormat("%@/%@.expected.out", "tests/fixtures", QZPathLastComponent(workDir)));
    if (!oracle) return check;
    check.oracleRead = true;
    check.verdict = compareWithOracle(*oracle, readUtf8(capturedOutputPath).value_or(""));
    return check;
}
