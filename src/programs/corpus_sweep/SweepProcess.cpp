// Child processes with deadlines and the oracle check.
#include "programs/corpus_sweep/SweepProcess.h"

#include <sys/resource.h>
#include <csignal>
#include <sys/stat.h>

#include <cerrno>

#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"

namespace {

constexpr const char* kNullDevice = "/dev/null";

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// The length of the UTF-8 sequence that starts the text, 0 when it starts with no valid one.
size_t utf8SequenceLength(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, lowest = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, lowest = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, lowest = 0x10000;
    else return 0;
    if (text.size() < length) return 0;
    uint32_t point = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        point = (point << 6) | (byte(i) & 0x3F);
    }
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    return point >= lowest && point <= 0x10FFFF && !surrogate ? length : 0;
}

}  // namespace

// A control character would act on the terminal or the report that shows it (a tab looks like
// blanks, a carriage return overwrites the line): it is written as an escape, and so is a
// backslash, so that an escape is never the program's own text.
std::string quotedLine(std::string_view line) {
    std::string quoted;
    size_t characters = 0;
    for (size_t i = 0; i < line.size();) {
        if (++characters > kQuotedLineLimit) return quoted + "…";
        const auto byte = static_cast<unsigned char>(line[i]);
        const size_t length = byte < 0x20 || byte == 0x7F ? 0 : utf8SequenceLength(line.substr(i));
        if (byte == '\\') {
            quoted += "\\\\";
        } else if (byte == '\t') {
            quoted += "\\t";
        } else if (byte == '\r') {
            quoted += "\\r";
        } else if (length == 0) {
            quoted += QZFormat("\\x%02X", static_cast<unsigned>(byte));
        } else {
            quoted.append(line, i, length);
            i += length;
            continue;
        }
        ++i;
    }
    return quoted;
}

namespace {

// Whether there is an entry at the path, readable or not: a link to nothing or a file the sweep
// may not look at is an oracle that cannot be read, not a missing one.
bool entryExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

uint64_t fileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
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
    request.processorSeconds = processorSeconds;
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
    streams.processorSeconds = request.processorSeconds;
    return streams;
}

QZSweepProcessResult sweepProcessResult(const QZChildProcessResult& child) {
    QZSweepProcessResult result;
    result.launched = child.launched;
    result.status = child.launched ? child.exitStatus : -1;
    result.timedOut = child.launched && child.timedOut;
    return result;
}

bool ranOutOfProcessorTime(const QZSweepProcessResult& run) {
    return run.launched && run.status == 128 + SIGXCPU && !run.timedOut;
}

QZSweepProcessResult runSubprocess(const std::string& program, const std::vector<std::string>& arguments,
                                   const QZSweepStreams& streams) {
    QZChildProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    return sweepProcessResult(QZChildProcess::run(streams.applyTo(std::move(request))));
}

std::optional<QZOutputMismatch> firstOutputMismatch(const std::string& expected, const std::string& actual) {
    if (expected == actual) return std::nullopt;
    const auto expectedLines = splitLines(expected);
    const auto actualLines = splitLines(actual);
    const size_t common = std::min(expectedLines.size(), actualLines.size());
    size_t index = 0;
    while (index < common && expectedLines[index] == actualLines[index]) ++index;
    // The empty piece after a text's last newline is no line of its own: where the other text
    // goes on with a line there, this one has ended (an empty line stays '').
    auto shown = [&](const std::vector<std::string_view>& lines, const std::vector<std::string_view>& other) {
        const bool ended = index >= lines.size() ||
                           (index + 1 == lines.size() && lines[index].empty() && index < other.size());
        return ended ? std::string("<end>") : quotedLine(lines[index]);
    };
    return QZOutputMismatch{index + 1, shown(expectedLines, actualLines), shown(actualLines, expectedLines)};
}

std::optional<QZMissingNewline> missingFinalNewline(const std::string& withNewline, const std::string& without) {
    if (withNewline.size() != without.size() + 1 || withNewline.back() != '\n' || !withNewline.starts_with(without))
        return std::nullopt;
    const auto lines = splitLines(without);
    return QZMissingNewline{lines.size(), quotedLine(lines.back())};
}

QZCorpusVerdict compareWithOracle(const std::string& expected, const std::string& actual) {
    // Output that differs by its last line feed alone is told as such: a line-by-line comparison
    // would show an empty line against the output's end.
    if (const auto missing = missingFinalNewline(expected, actual))
        return {QZCorpusOutcome::Runtime, QZFormat("oracle mismatch at line %lu: line %lu ('%@') lacks its newline",
                                                   missing->line, missing->line, missing->text)};
    if (const auto extra = missingFinalNewline(actual, expected))
        return {QZCorpusOutcome::Runtime,
                QZFormat("oracle mismatch at line %lu: line %lu ('%@') ends with a newline the expected output lacks",
                         extra->line, extra->line, extra->text)};
    const auto mismatch = firstOutputMismatch(expected, actual);
    if (!mismatch) return {};
    return {QZCorpusOutcome::Runtime, QZFormat("oracle mismatch at line %lu: expected '%@' got '%@'", mismatch->line,
                                               mismatch->expected, mismatch->actual)};
}

QZOracleCheck checkOracle(const std::string& workDir, const std::string& capturedOutputPath) {
    QZOracleCheck check;
    const std::string path = QZFormat("%@/%@.expected.out", "tests/fixtures", QZPathLastComponent(workDir));
    if (!entryExists(path)) return check;
    check.oracleRead = true;
    const auto oracle = QZReadFile(path);
    if (!oracle) {
        check.verdict = {QZCorpusOutcome::Runtime, QZFormat("oracle %@ cannot be read: %@", path, oracle.error().message)};
    } else {
        // Bytes against bytes: an expected output may hold any byte a program prints.
        const auto captured = QZReadFile(capturedOutputPath);
        check.verdict = compareWithOracle(*oracle, captured ? *captured : std::string());
    }
    return check;
}

QZChildProcessResult runWithCappedOutput(const std::function<QZChildProcessResult()>& launch) {
    // The limit is inherited by the child; the sweep itself writes nothing while it waits, and
    // gets its own limit back before it goes on. One byte more than the cap is let through, so
    // that output of exactly the cap's size is told apart from output that was cut.
    constexpr uint64_t limit = kOutputCapBytes + 1;
    rlimit saved {};
    const bool limited = ::getrlimit(RLIMIT_FSIZE, &saved) == 0;
    if (limited) {
        rlimit capped = saved;
        capped.rlim_cur = saved.rlim_max == RLIM_INFINITY || saved.rlim_max > limit ? limit : saved.rlim_max;
        (void)::setrlimit(RLIMIT_FSIZE, &capped);
    }
    auto result = launch();
    if (limited) (void)::setrlimit(RLIMIT_FSIZE, &saved);
    return result;
}

std::optional<QZCorpusVerdict> cutOutputVerdict(const std::vector<std::string>& capturePaths) {
    bool cut = false;
    for (const auto& path : capturePaths) {
        if (fileSize(path) <= kOutputCapBytes) continue;
        cut = true;
        auto kept = QZReadFile(path);
        if (kept)
            (void)QZWriteFileAtomically(
                path, kept->substr(0, kOutputCapBytes) +
                          QZFormat("\n[qzc_corpus_sweep: output cut at %lu bytes, the rest dropped]\n", kOutputCapBytes));
    }
    if (!cut) return std::nullopt;
    return QZCorpusVerdict{QZCorpusOutcome::Runtime,
                           QZFormat("output cut at %lu bytes (the most the sweep keeps of a program's output)",
                                    kOutputCapBytes)};
}
