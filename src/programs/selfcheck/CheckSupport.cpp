/*
 * Reports each failure to the caller through the return value: an empty optional, an empty list,
 * false or an empty path. Both fixture listings select entries through the same suffix helper and
 * differ in what they build from each entry and in whether duplicates are dropped. Trimming works
 * backwards from the end, one whole character per step. The functions share no state; the scratch
 * file object alone holds something between calls, the path it must remove.
 */
#include "CheckSupport.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "common/ChildProcess.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "frontend/LexerText.h"

std::optional<std::string> QZCheckReadFile(const std::string& path) {
    auto content = QZReadFile(path);
    // An unreadable file and one with invalid bytes give the same empty result, so callers cannot
    // tell them apart.
    if (!content || !qz::lexer::isValidUtf8(*content)) return std::nullopt;
    return std::move(content.value());
}

bool QZCheckEntryExists(const std::string& path) {
    struct stat info {};
    // lstat looks at a link itself, not its target. Any failure counts as absent, including a
    // parent directory that may not be searched.
    return ::lstat(path.c_str(), &info) == 0;
}

namespace {

// The white-space and line-break characters outside ASCII, all in the Basic Multilingual Plane:
// next line, no-break space, the other space separators, and the line and paragraph separators.
bool isWideWhiteSpace(char32_t c) {
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isAsciiWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length in bytes of the white-space character that ends text[0, end), or 0 when the text
// does not end in one. Every such character is one UTF-16 code unit, so looking at whole
// characters is the same as looking at code units.
size_t trailingWhiteSpaceLength(const std::string& text, size_t end) {
    if (end == 0) return 0;
    if (isAsciiWhiteSpace(text[end - 1])) return 1;
    // Steps back over continuation bytes (10xxxxxx) to the lead byte, at most four bytes in all.
    // For the bytes 61 C2 A0 with end 3, start goes from 2 to 1.
    size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t length = 0;
    const char32_t c = qz::lexer::decodeUtf8At(std::string_view(text).substr(0, end), start, length);
    // The decoded character must reach exactly to end; otherwise the last byte is a stray one and
    // nothing is trimmed.
    return (length == end - start && isWideWhiteSpace(c)) ? length : 0;
}

}  // namespace

std::string QZCheckTrimTrailing(const std::optional<std::string>& text) {
    if (!text) return std::string();
    // Each pass takes off at least one byte and length is 0 at end 0, so the loop stops even when
    // the text is all white space.
    size_t end = text->size();
    while (size_t length = trailingWhiteSpaceLength(*text, end)) end -= length;
    return text->substr(0, end);
}

bool QZCheckRunProcess(const std::string& program, const std::vector<std::string>& arguments,
                       const std::optional<std::string>& outputPath, int32_t* status,
                       double deadlineSeconds) {
    QZChildProcessRequest request;
    // A bare name is a path relative to the working directory, never a search of PATH.
    request.program = program.find('/') == std::string::npos ? "./" + program : program;
    request.arguments = arguments;
    if (outputPath) {
        request.standardOutput = QZChildOutput::ToFile;
        request.standardOutputFile = *outputPath;
    } else {
        request.standardOutput = QZChildOutput::ToCallerStandardError;
    }
    request.standardError = QZChildErrorOutput::ToNullDevice;
    request.deadlineSeconds = deadlineSeconds;
    const QZChildProcessResult result = QZChildProcess::run(request);
    // A caller may pass null when it only needs to know whether the child started.
    if (status) *status = result.launched ? result.exitStatus : -1;
    return result.launched;
}

namespace {

std::vector<std::string> entriesEndingIn(const std::string& directory, std::string_view suffix) {
    std::vector<std::string> selected;
    const auto entries = QZListDirectory(directory);
    if (!entries) return selected;
    for (const auto& entry : *entries)
        if (entry.ends_with(suffix)) selected.push_back(entry);
    return selected;
}

std::string removingEveryOccurrence(std::string text, std::string_view what) {
    // An empty pattern would be found at the same place forever, with nothing erased.
    if (what.empty()) return text;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
    return text;
}

}  // namespace

std::vector<std::string> QZCheckFixtureNamesIn(const std::string& directory, std::string_view suffix) {
    std::vector<std::string> names;
    for (const auto& entry : entriesEndingIn(directory, suffix)) names.push_back(removingEveryOccurrence(entry, suffix));
    // unique drops only neighbouring duplicates, so the sort comes first. With suffix ".qz",
    // "a.qz" and "a.qz.qz" both become "a" and are listed once.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::vector<std::string> QZCheckFixturePathsIn(const std::string& directory, std::string_view suffix) {
    std::vector<std::string> paths;
    for (const auto& entry : entriesEndingIn(directory, suffix)) paths.push_back(QZPathJoin(directory, entry));
    std::sort(paths.begin(), paths.end());
    return paths;
}

QZCheckScratchFile::QZCheckScratchFile(const std::string& directory, const std::string& prefix,
                                       const std::string& suffix) {
    std::string pattern = QZPathJoin(directory, prefix + "XXXXXX" + suffix);
    // mkstemps overwrites the X characters in place, so it needs a writable, terminated buffer;
    // the suffix length tells it where they end.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    // path_ stays empty here, which also keeps the destructor from removing anything.
    if (fd < 0) return;
    ::close(fd);
    path_ = name.data();
}

QZCheckScratchFile::~QZCheckScratchFile() {
    if (!path_.empty()) QZRemoveFile(path_);
}
