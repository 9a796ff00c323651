// Fixture flags, link lines and prototype stripping.
#include "common/Format.h"
#include "programs/corpus_sweep/FixtureFlags.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "frontend/Preprocessor.h"
#include "programs/corpus_sweep/ReportText.h"

namespace {

// Calls visit(line) for each line of the text split at "\n" until it returns true.
void forEachLine(std::string_view text, const std::function<bool(std::string_view)>& visit) {
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        if (visit(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start))) return;
        if (end == std::string_view::npos) return;
        start = end + 1;
    }
}

bool isFlagsLine(std::string_view trimmed) {
    return trimmed.starts_with("//qzc-flags:") || trimmed.starts_with("// qzc-flags:");
}

bool isLinkLine(std::string_view trimmed) {
    return trimmed.starts_with("//qzc-link:") || trimmed.starts_with("// qzc-link:");
}

bool isIdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentifierChar(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }
// \s of the prototype expression: blank, tab, and the other ASCII white-space characters.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Whether the trimmed line begins with a declaration without a body: a type word (identifier
// characters and "@"), white space, a name, optional white space, a parameter list without
// "(", "{" or "}" inside... precisely the expression
//   ^[A-Za-z_][A-Za-z0-9_@]*\s+[A-Za-z_][A-Za-z0-9_]*\s*\([^){}]*\)\s*;
bool beginsWithPrototype(std::string_view s) {
    size_t i = 0;
    if (i >= s.size() || !isIdentifierStart(s[i])) return false;
    while (i < s.size() && (isIdentifierChar(s[i]) || s[i] == '@')) ++i;
    const size_t spaceStart = i;
    while (i < s.size() && isSpace(s[i])) ++i;
    if (i == spaceStart) return false;
    if (i >= s.size() || !isIdentifierStart(s[i])) return false;
    while (i < s.size() && isIdentifierChar(s[i])) ++i;
    while (i < s.size() && isSpace(s[i])) ++i;
    if (i >= s.size() || s[i] != '(') return false;
    ++i;
    while (i < s.size() && s[i] != ')' && s[i] != '{' && s[i] != '}') ++i;
    if (i >= s.size() || s[i] != ')') return false;
    ++i;
    while (i < s.size() && isSpace(s[i])) ++i;
    return i < s.size() && s[i] == ';';
}

// The name a line declares or defines a function under: a type word, white space, the name and
// "(" (the start of the prototype expression above); empty for any other line.
std::string_view declaredFunctionName(std::string_view s) {
    size_t i = 0;
    if (i >= s.size() || !isIdentifierStart(s[i])) return {};
    while (i < s.size() && (isIdentifierChar(s[i]) || s[i] == '@')) ++i;
    const size_t spaceStart = i;
    while (i < s.size() && isSpace(s[i])) ++i;
    if (i == spaceStart || i >= s.size() || !isIdentifierStart(s[i])) return {};
    const size_t nameStart = i;
    while (i < s.size() && isIdentifierChar(s[i])) ++i;
    const size_t nameEnd = i;
    while (i < s.size() && isSpace(s[i])) ++i;
    if (i >= s.size() || s[i] != '(') return {};
    return s.substr(nameStart, nameEnd - nameStart);
}

// The brace depth at the start of each line of the text, and after its last line. The braces
// are counted in the text as the preprocessor hands it on, its comments left out (an asm
// block's ';' comment too), so that a brace or a comment mark inside any comment does not count;
// a brace in a string or character literal does not count either. Leaving the comments out
// keeps every line at its number.
std::vector<int64_t> lineStartDepths(std::string_view text) {
    const std::string code = QZPreprocessor::stripComments(text);
    std::vector<int64_t> depths{0};
    int64_t depth = 0;
    forEachLine(code, [&](std::string_view line) {
        char quote = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (quote) {
                if (c == '\\')
                    ++i;
                else if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && depth > 0) {
                --depth;
            }
        }
        depths.push_back(depth);  // a literal never continues on the next line
        return false;
    });
    return depths;
}

}  // namespace

const std::vector<QZFixtureFlag>& corpusKnownFlags() {
    static const std::vector<QZFixtureFlag> flags = {
        {"skip", {}},
        {"expect", {"sema-error", "lowering-error"}},
        {"target", {"qz6502", "arm64"}},
        {"farc", {"off"}},
        // N stands for any value here: the run limits read and check the number themselves.
        {"time", {"N"}},
    };
    return flags;
}

namespace {

// The flags as a fixture writes them: "skip, expect=sema-error, ...".
std::string knownFlagsText() {
    std::string text;
    for (const QZFixtureFlag& flag : corpusKnownFlags()) {
        if (flag.values.empty()) {
            text += text.empty() ? "" : ", ";
            text += flag.name;
        }
        for (std::string_view value : flag.values) {
            text += text.empty() ? "" : ", ";
            text += QZFormat("%@=%@", std::string(flag.name), std::string(value));
        }
    }
    return text;
}

bool isKnownFlag(std::string_view word) {
    const size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    for (const QZFixtureFlag& flag : corpusKnownFlags()) {
        if (flag.name != name) continue;
        if (equals == std::string_view::npos) return flag.values.empty();
        const std::string_view value = word.substr(equals + 1);
        for (std::string_view known : flag.values)
            if (known == value || known == "N") return true;
        return false;
    }
    return false;
}

}  // namespace

std::optional<std::string> corpusFlagsProblem(std::string_view text) {
    std::string unknown;
    size_t unknownCount = 0;
    size_t lineNumber = 0;
    forEachLine(text, [&](std::string_view line) {
        ++lineNumber;
        const auto trimmed = QZTrimBlanksAndTabs(line);
        if (!isFlagsLine(trimmed)) return false;
        std::string_view words = trimmed.substr(trimmed.find(':') + 1);
        while (true) {
            const size_t start = words.find_first_not_of(" \t");
            if (start == std::string_view::npos) break;
            const size_t end = std::min(words.find_first_of(" \t", start), words.size());
            const std::string_view word = words.substr(start, end - start);
            if (!isKnownFlag(word)) {
                unknown += unknown.empty() ? "" : ", ";
                unknown += QZFormat("'%@' (line %lu)", std::string(word), lineNumber);
                ++unknownCount;
            }
            words.remove_prefix(end);
        }
        return false;
    });
    if (unknown.empty()) return std::nullopt;
    return QZFormat("//qzc-flags: unknown flag%@ %@; the flags are %@", unknownCount == 1 ? "" : "s", unknown,
                    knownFlagsText());
}

bool corpusHasFlag(std::string_view text, std::string_view flag) {
    bool found = false;
    forEachLine(text, [&](std::string_view line) {
        const auto trimmed = QZTrimBlanksAndTabs(line);
        found = isFlagsLine(trimmed) && trimmed.find(flag) != std::string_view::npos;
        return found;
    });
    return found;
}

std::optional<std::string_view> corpusFlagValue(std::string_view text, std::string_view flag) {
    std::optional<std::string_view> value;
    forEachLine(text, [&](std::string_view line) {
        const auto trimmed = QZTrimBlanksAndTabs(line);
        const size_t at = isFlagsLine(trimmed) ? trimmed.find(flag) : std::string_view::npos;
        if (at == std::string_view::npos) return false;
        const std::string_view rest = trimmed.substr(at + flag.size());
        value = rest.substr(0, rest.find_first_of(" \t"));
        return true;
    });
    return value;
}

bool corpusSkipForSource(std::string_view text) { return corpusHasFlag(text, "skip"); }

bool corpusExpectsSemaError(std::string_view text) { return corpusHasFlag(text, "expect=sema-error"); }

bool corpusExpectsLoweringError(std::string_view text) { return corpusHasFlag(text, "expect=lowering-error"); }

QZCorpusTarget corpusTargetForSource(std::string_view text) {
    auto target = QZCorpusTarget::Both;
    forEachLine(text, [&](std::string_view line) {
        const auto trimmed = QZTrimBlanksAndTabs(line);
        if (!isFlagsLine(trimmed)) return false;
        if (trimmed.find("target=qz6502") != std::string_view::npos)
            target = QZCorpusTarget::Qz6502Only;
        else if (trimmed.find("target=arm64") != std::string_view::npos)
            target = QZCorpusTarget::Arm64Only;
        return target != QZCorpusTarget::Both;
    });
    return target;
}

std::string corpusWarnExtraLinkLines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool linked = false;
    forEachLine(text, [&](std::string_view line) {
        const auto trimmed = QZTrimBlanksAndTabs(line);
        const bool link = isLinkLine(trimmed) && !QZTrimBlanksAndTabs(trimmed.substr(trimmed.find(':') + 1)).empty();
        if (link && linked) {
            const auto name = QZTrimBlanksAndTabs(trimmed.substr(trimmed.find(':') + 1));
            out += QZFormat("#warning only the first qzc-link line joins a file, so '%@' is not joined: join "
                            "more files with #include \"%@.qz\"",
                            std::string(name), std::string(name));
        } else {
            out += line;
        }
        linked = linked || link;
        out += '\n';
        return false;
    });
    out.pop_back();  // the split gave one line more than the text has line feeds
    return out;
}

std::optional<std::string> corpusLinkCompanion(std::string_view text) {
    std::optional<std::string> companion;
    forEachLine(text, [&](std::string_view line) {
        const auto trimmed = QZTrimBlanksAndTabs(line);
        if (!isLinkLine(trimmed)) return false;
        const auto name = QZTrimBlanksAndTabs(trimmed.substr(trimmed.find(':') + 1));
        if (name.empty()) return false;
        companion = std::string(name);
        return true;
    });
    return companion;
}

bool corpusCompanionNameIsSafe(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string stripFunctionPrototypes(std::string_view text, const std::set<std::string, std::less<>>& names) {
    std::string out;
    out.reserve(text.size());
    const std::vector<int64_t> depths = lineStartDepths(text);
    size_t lineIndex = 0;
    bool first = true;
    forEachLine(text, [&](std::string_view line) {
        const bool topLevel = depths[lineIndex++] == 0;
        if (!first) out += '\n';
        first = false;
        const std::string_view trimmed = QZTrimBlanksAndTabs(line);
        // An empty line in its place keeps every later line at its number.
        if (topLevel && beginsWithPrototype(trimmed) && names.count(declaredFunctionName(trimmed))) return false;
        out += line;
        return false;
    });
    return out;
}

std::set<std::string, std::less<>> topLevelFunctionNames(std::string_view text) {
    std::set<std::string, std::less<>> names;
    const std::vector<int64_t> depths = lineStartDepths(text);
    size_t lineIndex = 0;
    forEachLine(text, [&](std::string_view line) {
        if (depths[lineIndex++] != 0) return false;
        const std::string_view name = declaredFunctionName(QZTrimBlanksAndTabs(line));
        if (!name.empty()) names.emplace(name);
        return false;
    });
    return names;
}

bool endsInsideBraces(std::string_view text) { return lineStartDepths(text).back() > 0; }
