// Fixtures whose run is meant to stop (see ExpectedStop.h).
#include "programs/corpus_sweep/ExpectedStop.h"

#include <charconv>

#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "programs/corpus_sweep/SweepProcess.h"

namespace {

// Includes the opening quote of the function's name, so another message that merely starts with
// "qz: in" does not match.
constexpr std::string_view kPlacePrefix = "qz: in '";

std::string firstLineOf(const std::string& text) { return quotedLine(text.substr(0, text.find('\n'))); }

}  // namespace

// Has three results: both fields empty when the fixture has no such file, stop set when it reads
// well, and unreadable set when the file is there but its first line is no valid status.
QZExpectedStopRead expectedStopFor(const std::string& workDir) {
    QZExpectedStopRead read;
    const std::string path = QZFormat("tests/fixtures/%@.expected.stop", QZPathLastComponent(workDir));
    if (!QZFileExists(path)) return read;
    const auto text = QZReadFile(path);
    const size_t lineEnd = text ? text->find('\n') : std::string::npos;
    int status = 0;
    const char* begin = text ? text->data() : nullptr;
    // The number must fill the first line exactly: "134" gives 134, while " 134" and "134 " are
    // refused. With no text or no line feed, parsing is skipped and the error is set by hand, so
    // begin + lineEnd is not formed from npos.
    const auto parsed = text && lineEnd != std::string::npos ? std::from_chars(begin, begin + lineEnd, status)
                                                             : std::from_chars_result{begin, std::errc::invalid_argument};
    // Zero is refused as well, since it is the status of a run that reached its end;
    // stopMismatchForText relies on this.
    if (!text || parsed.ec != std::errc() || parsed.ptr != begin + lineEnd || status <= 0) {
        // A file saved with CR LF ends has a carriage return after the status: say so, since an
        // editor does not show it.
        const bool crlf = text && parsed.ec == std::errc() && lineEnd != std::string::npos &&
                          parsed.ptr + 1 == begin + lineEnd && *parsed.ptr == '\r';
        read.unreadable = QZCorpusVerdict{
            QZCorpusOutcome::Runtime,
            QZFormat("%@ must hold the exit status on its first line, then the standard error%@", path,
                     std::string(crlf ? " (its lines end in CR LF: save it with LF line ends)" : ""))};
        return read;
    }
    // The line feed was found, so lineEnd + 1 is at most the text's size; a file with nothing
    // after the status expects an empty standard error.
    read.stop = QZExpectedStop{status, text->substr(lineEnd + 1)};
    return read;
}

std::optional<QZCorpusVerdict> stopMismatch(const QZExpectedStop& expected, int status,
                                            const std::string& standardErrorPath) {
    // A capture that cannot be read is compared as empty text.
    const auto captured = QZReadFile(standardErrorPath);
    return stopMismatchForText(expected, status, captured ? *captured : std::string());
}

// The cases go from the most telling to the most general, and the order matters: a difference in
// the last newline alone has to be caught before the line comparison below.
std::optional<QZCorpusVerdict> stopMismatchForText(const QZExpectedStop& expected, int status, const std::string& said) {
    if (status == expected.status && said == expected.standardError) return std::nullopt;
    const std::string wanted = QZFormat("expected the run to stop with status %d and '%@'", expected.status,
                                        firstLineOf(expected.standardError));
    if (status == 0) return QZCorpusVerdict{QZCorpusOutcome::Runtime, wanted + ", but it ran to its end"};
    // What was said and what was expected part only by the last line feed: say that, not a line
    // against the end.
    if (status == expected.status) {
        // The same helper is called twice with its arguments swapped, once for each side that may
        // lack the newline.
        if (const auto missing = missingFinalNewline(said, expected.standardError))
            return QZCorpusVerdict{QZCorpusOutcome::Runtime,
                                   QZFormat("%@, but what it said ends line %lu ('%@') with a newline the "
                                            ".expected.stop lacks",
                                            wanted, missing->line, missing->text)};
        if (const auto extra = missingFinalNewline(expected.standardError, said))
            return QZCorpusVerdict{QZCorpusOutcome::Runtime,
                                   QZFormat("%@, but what it said ends line %lu ('%@') without the newline the "
                                            ".expected.stop has",
                                            wanted, extra->line, extra->text)};
    }
    // The same status and first line: the line of its standard error where the two part.
    const auto mismatch = firstOutputMismatch(expected.standardError, said);
    if (status == expected.status && mismatch && mismatch->line > 1)
        return QZCorpusVerdict{QZCorpusOutcome::Runtime,
                               QZFormat("%@, but line %lu of what it said is '%@' where '%@' was expected", wanted,
                                        mismatch->line, mismatch->actual, mismatch->expected)};
    return QZCorpusVerdict{QZCorpusOutcome::Runtime,
                           QZFormat("%@, but it stopped with status %d and '%@'", wanted, status, firstLineOf(said))};
}

// The prefix counts only at the start of a line, so the same words in the middle of a message do
// not make it a stop place.
bool namesStopPlace(std::string_view standardError) {
    return standardError.starts_with(kPlacePrefix) ||
           standardError.find("\n" + std::string(kPlacePrefix)) != std::string_view::npos;
}

std::string withoutStopPlaceLines(std::string_view standardError) {
    std::string kept;
    size_t start = 0;
    while (start < standardError.size()) {
        size_t end = standardError.find('\n', start);
        // The end is moved past the line feed, so each kept line keeps its own; a last line
        // without one ends at the text's size, which also ends the loop.
        end = end == std::string_view::npos ? standardError.size() : end + 1;
        const std::string_view line = standardError.substr(start, end - start);
        if (!line.starts_with(kPlacePrefix)) kept += line;
        start = end;
    }
    return kept;
}
