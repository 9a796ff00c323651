// Includes: #include inserts a file every time, #import and #use at most once per compilation
// (keyed by the standardised found path). A double-quoted name is searched first in the
// including file's directory, then in the include paths; an angle-bracketed name only in the
// include paths. The included text is preprocessed by this same object, so it shares the macro
// table, the imported set and the conditional stack with the file that includes it.
#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "frontend/Preprocessor.h"
#include "frontend/PreprocessorText.h"

namespace {

// Tilde expanded, "." components, ".." components and redundant separators removed. Plain
// string work: symbolic links are not resolved.
std::string standardizePath(std::string_view path) {
    std::string expanded(path);
    if (!expanded.empty() && expanded[0] == '~' && (expanded.size() == 1 || expanded[1] == '/')) {
        std::string home = QZHomeDirectory();
        if (!home.empty()) expanded = home + expanded.substr(1);
    }
    bool absolute = !expanded.empty() && expanded[0] == '/';
    std::vector<std::string_view> parts;
    std::string_view rest = expanded;
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!absolute) parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    if (out.empty()) out = ".";
    return out;
}

}  // namespace

bool fileExistsCaseSensitive(const std::string& path) {
    std::string directory = QZPathDeletingLastComponent(path);
    std::string name = QZPathLastComponent(path);
    if (directory.empty() || name.empty()) return false;
    std::optional<std::vector<std::string>> entries = QZListDirectory(directory);
    if (!entries) return false;
    for (const std::string& entry : *entries) {
        if (entry == name) return true;
    }
    return false;
}

// A file included many times is looked up and read once per compilation: the file system is
// asked once per directory and once per file, not once per include.
bool QZPreprocessor::includeCandidateExists(const std::string& path) {
    std::string directory = QZPathDeletingLastComponent(path);
    std::string name = QZPathLastComponent(path);
    if (directory.empty() || name.empty()) return false;
    auto listed = directoryEntries_.find(directory);
    if (listed == directoryEntries_.end()) {
        std::optional<std::vector<std::string>> entries = QZListDirectory(directory);
        std::set<std::string> names;
        if (entries) names.insert(entries->begin(), entries->end());
        listed = directoryEntries_.emplace(directory, std::move(names)).first;
    }
    return listed->second.contains(name);
}

const std::string* QZPreprocessor::includedFileText(const std::string& path) {
    auto known = fileTexts_.find(path);
    if (known == fileTexts_.end()) {
        QZResult<std::string> text = QZReadFile(path);
        std::optional<std::string> readable;
        if (text && QZPreprocessorText::isValidUtf8(*text)) {
            readable = QZPreprocessorText::isPlainSource(*text) ? std::move(*text)
                                                                : QZPreprocessorText::plainSource(*text);
        }
        known = fileTexts_.emplace(path, std::move(readable)).first;
        if (diagnostics_ && known->second) diagnostics_->registerSource(*known->second, path);
    }
    return known->second ? &*known->second : nullptr;
}

void QZPreprocessor::handleInclude(std::string_view directiveText,
                                   const QZSourceLocation& location, std::string& output,
                                   bool onceOnly) {
    std::string_view rest = directiveText;
    if (rest.substr(0, 6) == "import") rest.remove_prefix(6);
    else if (rest.substr(0, 7) == "include") rest.remove_prefix(7);
    rest = QZPreprocessorText::trim(rest);

    bool angled = rest.size() >= 2 && rest.front() == '<' && rest.back() == '>';
    bool quoted = rest.size() >= 2 && rest.front() == '"' && rest.back() == '"';
    if (!angled && !quoted) {
        reportError("Malformed #include/#import directive", location);
        return;
    }
    std::string name(rest.substr(1, rest.size() - 2));

    std::vector<std::string> searchList;
    if (quoted) {
        // A main file named without a directory lives in the working directory.
        std::string directory = QZPathDeletingLastComponent(location.filename());
        searchList.push_back(directory.empty() ? "." : directory);
    }
    searchList.insert(searchList.end(), includePaths_.begin(), includePaths_.end());

    std::optional<std::string> found;
    for (const std::string& directory : searchList) {
        std::string candidate = directory.empty() ? name : QZPathJoin(directory, name);
        if (includeCandidateExists(candidate)) {
            found = candidate;
            break;
        }
    }
    if (!found) {
        std::string suffix;
        if (searchList.empty()) {
            suffix = " (no include directories configured — check QZC_HOME / -H / -I)";
        } else {
            suffix = " (searched: ";
            for (size_t i = 0; i < searchList.size(); ++i) {
                if (i > 0) suffix += ", ";
                suffix += QZFormat("'%@'", searchList[i]);
            }
            suffix += ")";
        }
        reportError(QZFormat("Cannot find include file '%@'%@", name, suffix), location);
        // `#include <stdio.h>`: C's headers are not here; qz's library comes in by class.
        if (name.ends_with(".h") && diagnostics_) {
            diagnostics_->emitNote("qz has no C headers: '#use Stdio' gives Stdio.printf, '#use Math' the float "
                                   "functions, and the line '//qzc-link: print_helpers' putStr, putLine and putU16",
                                   location);
        }
        return;
    }

    std::string key = standardizePath(*found);
    if (onceOnly) {
        if (importedFiles_.contains(key)) return;
        importedFiles_.insert(key);
    }

    // A file that includes itself (directly or through others) stops here. Once the limit is
    // reached, the remaining includes of the files being unwound are skipped too, so that a
    // file including itself twice cannot multiply the work at every level.
    if (includeLimitReached_) return;
    if (includeDepth_ >= kMaxIncludeDepth) {
        includeLimitReached_ = true;
        reportError(QZFormat("Include nesting deeper than %lu levels at '%@' (does a file include "
                             "itself?)",
                             kMaxIncludeDepth, *found),
                    location);
        return;
    }

    // Past the bound every later include of the compilation is skipped, after one error.
    if (outputLimitReached_) return;

    const std::string* text = includedFileText(*found);
    if (!text) {
        reportError(QZFormat("Cannot read include file '%@'", *found), location);
        return;
    }
    if (output.size() + text->size() > kMaxOutputLength) {
        outputLimitReached_ = true;
        reportError(QZFormat("Included text longer than %lu characters at '%@' (are files "
                             "included many times over?)",
                             kMaxOutputLength, *found),
                    location);
        return;
    }

    ++includeDepth_;
    preprocessInto(*text, *found, output);
    --includeDepth_;
    if (includeDepth_ == 0) includeLimitReached_ = false;
}

namespace {

// Whether preprocessed text holds anything for the parser: a line other than a blank one, a
// line marker or a line comment.
bool preprocessedTextHoldsCode(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = QZPreprocessorText::trim(text.substr(start, end - start));
        if (!line.empty() && !line.starts_with("#line") && !line.starts_with("//")) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

void QZPreprocessor::handleUse(std::string_view directiveText, const QZSourceLocation& location,
                               std::string& output) {
    std::string_view name = QZPreprocessorText::trim(directiveText.substr(3));
    if (name.size() >= 2 && ((name.front() == '"' && name.back() == '"') ||
                             (name.front() == '<' && name.back() == '>'))) {
        name = name.substr(1, name.size() - 2);
    }
    if (name.size() >= 3 && name.substr(name.size() - 3) == ".qz") name.remove_suffix(3);
    if (name.empty()) {
        reportError("#use requires a class name", location);
        return;
    }
    const size_t before = output.size();
    handleInclude(QZFormat("import \"%@.qz\"", name), location, output, true);
    const std::string key(name);
    if (output.size() > before) usedFileHoldsCode_[key] = preprocessedTextHoldsCode(std::string_view(output).substr(before));
    // A file of macros alone (Platform.qz names the target) has no class or function for the
    // analysis to find under its name: its macros are all it gives.
    const auto known = usedFileHoldsCode_.find(key);
    if (known != usedFileHoldsCode_.end() && !known->second) return;
    output += QZFormat("use %@;\n", name);
}

QZResult<std::string> QZPreprocessor::preprocessFile(const std::string& path) {
    QZResult<std::string> text = QZReadFile(path);
    if (!text) return text.error();
    if (!QZPreprocessorText::isValidUtf8(*text)) {
        return QZError{"QZPreprocessor", 1, QZFormat("The file '%@' is not valid UTF-8", path)};
    }
    return preprocessSource(*text, path);
}
