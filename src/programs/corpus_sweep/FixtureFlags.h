// Readers of the options a corpus fixture carries in its comment lines.
//
// A flags line is a line that, trimmed of blanks and tabs, begins with "//qzc-flags:" or
// "// qzc-flags:"; every flag is a plain substring test on that whole trimmed line ("skip",
// "expect=sema-error", "expect=lowering-error", "target=qz6502", "target=arm64", "farc=off", and
// "time=N", the seconds a run may take, read by corpusRunLimitsForSource). A link line begins with
// "//qzc-link:" or "// qzc-link:" and names a companion fixture whose text is joined to the
// fixture's own.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The flags a fixture may write, each with the values it takes (none for a word that stands
// alone). Every reader below and every new flag go by this one list: a word on a flags line that
// is not in it fails the fixture (see corpusFlagsProblem).
struct QZFixtureFlag {
    std::string_view name;
    std::vector<std::string_view> values;
};
const std::vector<QZFixtureFlag>& corpusKnownFlags();
// Why the fixture's flags lines cannot be read: each word that is no known flag, or a known flag
// with a value it does not take, named with its line and with the flags that are; none when
// every word is known.
std::optional<std::string> corpusFlagsProblem(std::string_view text);

// Which backends count for a fixture.
enum class QZCorpusTarget : int64_t { Both = 0, Arm64Only = 1, Qz6502Only = 2 };

bool corpusSkipForSource(std::string_view text);
bool corpusExpectsSemaError(std::string_view text);
bool corpusExpectsLoweringError(std::string_view text);
// True when some flags line contains the flag text.
bool corpusHasFlag(std::string_view text, std::string_view flag);
// The text after the flag on the first flags line that holds it, up to the next blank or tab.
std::optional<std::string_view> corpusFlagValue(std::string_view text, std::string_view flag);
// The first flags line that names a target decides; one naming both means the 6502 backend.
QZCorpusTarget corpusTargetForSource(std::string_view text);
// The name on the first link line whose name is not empty.
std::optional<std::string> corpusLinkCompanion(std::string_view text);
// The text with each link line after the one that joins the companion made a #warning at its own
// line: only one file is joined, and the line saying another would be is not silently passed by.
std::string corpusWarnExtraLinkLines(std::string_view text);
// True when the companion name stands for a file directly inside the fixture directory: no path
// separator, no NUL byte, not "." or "..". Any other name could reach outside it.
bool corpusCompanionNameIsSafe(std::string_view name);
// The text with the top-level lines that declare a function of one of the names without a body
// made empty (so that every other line keeps its number): a line inside braces (a statement
// such as "return f(x);") is kept, and so is a prototype of a name not in the set.
std::string stripFunctionPrototypes(std::string_view text, const std::set<std::string, std::less<>>& names);
// The names of the functions the text declares or defines at the top level.
std::set<std::string, std::less<>> topLevelFunctionNames(std::string_view text);
// Whether a brace opened in the text is still open at its end.
bool endsInsideBraces(std::string_view text);
