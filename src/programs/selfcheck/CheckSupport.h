// The small file, text and child-process utilities that the check groups of qzc_tests share,
// and the fixture listing rule of the fixture-based groups.
//
// Every fixture, support and program path is relative to the working directory, which is the
// root of the tree the toolchain runs in; nothing here changes the working directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The whole file as UTF-8 text; nothing when it does not exist, cannot be read or is not valid
// UTF-8. There is no size limit.
std::optional<std::string> QZCheckReadFile(const std::string& path);

// The text without its trailing run of white space and line breaks (the ASCII ones, U+0085, the
// Unicode space separators and the line and paragraph separators); leading and inner white
// space stays. An absent text gives the empty text.
std::string QZCheckTrimTrailing(const std::optional<std::string>& text);

// Whether anything at all exists at the path: a file, a directory, even a dangling symbolic link.
bool QZCheckEntryExists(const std::string& path);

// How long one child process may run before it (and everything it started) is ended, so that a
// hanging fixture fails instead of hanging the whole check run.
inline constexpr double kQZCheckChildDeadlineSeconds = 120.0;

// Runs one child process to its end: the program path unchanged (no search path), the arguments
// as a list (no shell), the working directory and environment inherited. With an output path
// the child's standard output goes into that file, created empty first (an earlier file of that
// name is truncated); without one it goes to this program's standard error. The child's standard
// error goes to the null device. The exit status goes to *status (128 plus the signal number
// when the child was ended by a signal, also at the deadline). Returns false, with *status -1,
// when the child could not be started.
bool QZCheckRunProcess(const std::string& program, const std::vector<std::string>& arguments,
                       const std::optional<std::string>& outputPath, int32_t* status,
                       double deadlineSeconds = kQZCheckChildDeadlineSeconds);

// The fixture listing rule: the directory listed one level deep; the entries whose names end in
// the suffix; sorted ascending by case-sensitive character order. An unlistable directory gives
// an empty list.
// ... as fixture names: each entry name with every occurrence of the suffix removed, without
// duplicates.
std::vector<std::string> QZCheckFixtureNamesIn(const std::string& directory, std::string_view suffix);
// ... as fixture paths: the directory joined with each entry name.
std::vector<std::string> QZCheckFixturePathsIn(const std::string& directory, std::string_view suffix);

// A scratch file with a name no other run can predict or share: created empty (mode 0600) in the
// directory with a unique part between prefix and suffix, and removed again when the object goes
// out of scope. A failed creation leaves path() empty; callers that write to it then fail their
// checks, which is how such a failure shows.
class QZCheckScratchFile {
public:
    QZCheckScratchFile(const std::string& directory, const std::string& prefix, const std::string& suffix);
    ~QZCheckScratchFile();
    QZCheckScratchFile(const QZCheckScratchFile&) = delete;
    QZCheckScratchFile& operator=(const QZCheckScratchFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};
