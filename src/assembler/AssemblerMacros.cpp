// Macros and includes: ".macro" collection, ".include" insertion and macro-call expansion.
#include <algorithm>
#include <filesystem>

#include "assembler/Assembler.h"
#include "common/HugePages.h"
#include "assembler/TextScan.h"
#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"

using namespace qa_text;

namespace {

std::string_view codeOf(std::string_view line) { return trim(withoutComment(line)); }

// One spelling per file, so that "a.asm" and "./a.asm" are known to be the same file.
std::string canonicalPath(const std::string& path) {
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

// The number of lines the text splits into; memchr finds the line feeds faster than a byte loop.
size_t lineCount(std::string_view text) {
    size_t count = 1;
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) ++count;
    return count;
}

}  // namespace

std::vector<std::string> QAAssembler::preprocessSource(const std::string& source, const std::string& filename) {
    // The main file counts as being included when it is a file at all.
    includeStack_.clear();
    if (QZIsRegularFile(filename)) includeStack_.push_back(canonicalPath(filename));
    auto lines = preprocessAtDepth(source, filename, 0);
    includeStack_.clear();
    return lines;
}

std::vector<std::string> QAAssembler::preprocessAtDepth(const std::string& source, const std::string& filename,
                                                        int depth) {
    // Step 1: definitions and includes.
    std::vector<std::string> collected;
    collected.reserve(lineCount(source));
    QZAdviseHugePages(collected.data(), collected.capacity() * sizeof(std::string));
    QAMacro* open = nullptr;
    for (size_t start = 0, end = 0; start <= source.size(); start = end + 1) {
        end = source.find('\n', start);
        if (end == std::string::npos) end = source.size();
        const std::string_view raw = std::string_view(source).substr(start, end - start);
        // Only a line whose code begins with "." can be a directive, and the code is empty
        // exactly when the first character after the indentation starts a comment; most lines
        // are decided without stripping their comment.
        size_t first = 0;
        while (first < raw.size() && isBlank(raw[first])) ++first;
        const bool dotted = first < raw.size() && raw[first] == '.';
        const std::string_view code = dotted ? codeOf(raw) : std::string_view();
        const bool codeEmpty = first == raw.size() || raw[first] == ';';
        const bool startsMacro = dotted && startsWithIgnoringCase(code, ".macro ");
        if (open) {
            const bool indented = first > 0;
            if (!startsMacro && (codeEmpty || indented)) {
                open->bodyLines.emplace_back(raw);
                continue;
            }
            open = nullptr;
        }
        if (!dotted) {
            collected.emplace_back(raw);
            continue;
        }
        if (startsMacro) {
            const std::string_view spec = trimLine(code.substr(7));
            size_t nameEnd = 0;
            while (nameEnd < spec.size() && !isBlank(spec[nameEnd]) && spec[nameEnd] != '\n' && spec[nameEnd] != '\r')
                ++nameEnd;
            QAMacro macro;
            macro.macroName = std::string(spec.substr(0, nameEnd));
            if (nameEnd < spec.size()) {
                for (auto& item : parseDataList(trim(spec.substr(nameEnd)))) macro.paramNames.push_back(item);
            }
            auto& slot = macros_[macro.macroName];
            slot = std::move(macro);
            open = &slot;
            continue;
        }
        if (startsWithIgnoringCase(code, ".include ")) {
            std::string_view name = trimLine(code.substr(9));
            if (name.size() >= 2 && ((name.front() == '"' && name.back() == '"') ||
                                     (name.front() == '<' && name.back() == '>')))
                name = name.substr(1, name.size() - 2);
            const std::string includeName(name);
            if (depth >= maxIncludeDepth) {
                // A file that includes itself, directly or through others, would never end.
                mutableErrors_.push_back(QZFormat(
                    "include nesting deeper than %d levels at '%@' (does the file include itself?)",
                    maxIncludeDepth, includeName));
                continue;
            }
            auto found = findIncludeFile(includeName, filename);
            if (!found) {
                mutableErrors_.push_back(QZFormat("Cannot find include file '%@'", includeName));
                continue;
            }
            const std::string key = canonicalPath(found->first);
            if (std::find(includeStack_.begin(), includeStack_.end(), key) != includeStack_.end()) {
                mutableErrors_.push_back(QZFormat("include of '%@' inside itself (the file is already being included)",
                                                  includeName));
                continue;
            }
            includeStack_.push_back(key);
            auto nested = preprocessAtDepth(found->second, includeName, depth + 1);
            includeStack_.pop_back();
            for (auto& line : nested) collected.push_back(std::move(line));
            continue;
        }
        collected.emplace_back(raw);
    }

    // Step 2: macro calls (each line looked at once).
    if (macros_.empty()) return collected;
    std::vector<std::string> result;
    result.reserve(collected.size());
    for (auto& line : collected) {
        const std::string_view s = codeOf(line);
        std::string_view rest = s;
        size_t labelEnd = std::string::npos;
        if (const size_t colon = s.find(':'); colon != std::string::npos && colon < 20 &&
                                              isValidIdentifier(trim(s.substr(0, colon)))) {
            labelEnd = colon;
            rest = trim(s.substr(colon + 1));
        }
        const auto words = splitBlanks(rest);
        if (!words.empty() && !macros_.empty()) {
            const std::string name(words[0]);
            if (macros_.count(name)) {
                if (labelEnd != std::string::npos) result.emplace_back(s.substr(0, labelEnd + 1));
                const size_t nameAt = static_cast<size_t>(words[0].data() - rest.data());
                const std::string arguments(trim(rest.substr(nameAt + words[0].size())));
                for (auto& expanded : expandMacro(name, arguments)) result.push_back(std::move(expanded));
                continue;
            }
        }
        result.push_back(std::move(line));
    }
    return result;
}

std::vector<std::string> QAAssembler::expandMacro(const std::string& name, const std::string& argumentText) const {
    auto it = macros_.find(name);
    if (it == macros_.end()) return {};
    const QAMacro& macro = it->second;
    std::vector<std::string> arguments;
    if (!argumentText.empty()) {
        size_t start = 0;
        while (true) {
            const size_t comma = argumentText.find(',', start);
            const size_t end = comma == std::string::npos ? argumentText.size() : comma;
            arguments.emplace_back(trim(std::string_view(argumentText).substr(start, end - start)));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    const size_t bound = std::min(macro.paramNames.size(), arguments.size());
    std::vector<std::string> out;
    out.reserve(macro.bodyLines.size());
    for (const auto& body : macro.bodyLines) out.push_back(substituteParameters(body, macro.paramNames, arguments, bound));
    return out;
}

// Replaces every occurrence of a parameter that is not part of a longer name: an identifier
// character may not touch an identifier character at either end, so a parameter "a" leaves
// "lda" alone while "%1" or "$p" are replaced like any name. At each place the longest
// parameter wins ("%10" before "%1"); an argument's own text is never substituted again.
std::string QAAssembler::substituteParameters(std::string_view body, const std::vector<std::string>& names,
                                              const std::vector<std::string>& arguments, size_t bound) {
    std::string copy;
    copy.reserve(body.size());
    size_t i = 0;
    while (i < body.size()) {
        const bool joinsBefore = i > 0 && isIdentChar(body[i - 1]);
        size_t match = bound, matchLength = 0;
        for (size_t p = 0; p < bound; ++p) {
            const std::string& name = names[p];
            if (name.size() <= matchLength || body.compare(i, name.size(), name) != 0) continue;
            if (joinsBefore && isIdentChar(name.front())) continue;
            const size_t after = i + name.size();
            if (after < body.size() && isIdentChar(body[after]) && isIdentChar(name.back())) continue;
            match = p;
            matchLength = name.size();
        }
        if (match < bound) {
            copy += arguments[match];
            i += matchLength;
        } else if (isIdentChar(body[i])) {
            // The rest of a name is copied whole: no parameter starts inside it.
            const size_t start = i;
            while (i < body.size() && isIdentChar(body[i])) ++i;
            copy.append(body.substr(start, i - start));
        } else {
            copy += body[i++];
        }
    }
    return copy;
}

std::optional<std::string> QAAssembler::readIncludeFile(const std::string& name, const std::string& relativeTo) {
    if (auto found = findIncludeFile(name, relativeTo)) return std::move(found->second);
    mutableErrors_.push_back(QZFormat("Cannot find include file '%@'", name));
    return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> QAAssembler::findIncludeFile(const std::string& name,
                                                                                const std::string& relativeTo) const {
    std::vector<std::string> directories;
    const size_t slash = relativeTo.rfind('/');
    directories.push_back(slash == std::string::npos ? std::string() : relativeTo.substr(0, slash));
    for (const auto& path : includePaths_) directories.push_back(path);
    for (const auto& directory : directories) {
        std::string candidate = directory.empty() ? name : QZPathJoin(directory, name);
        if (!QZIsRegularFile(candidate)) continue;
        if (auto text = QZReadFile(candidate); text.ok()) return std::make_pair(std::move(candidate), std::move(*text));
    }
    return std::nullopt;
}
