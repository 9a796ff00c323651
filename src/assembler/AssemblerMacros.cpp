// Macros and includes: ".macro" collection, ".include" insertion and macro-call expansion.
#include <algorithm>
#include <iterator>
#include <filesystem>

#include "assembler/Assembler.h"
#include "assembler/InlineAsmMarkers.h"
#include "common/HugePages.h"
#include "assembler/TextScan.h"
#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"

using namespace qa_text;

namespace {

// "no argument", "1 argument (v)", "2 arguments (a, b)".
std::string parameterList(const std::vector<std::string>& names) {
    if (names.empty()) return "no argument";
    std::string joined;
    for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return QZFormat("%lu argument%s (%@)", static_cast<uint64_t>(names.size()), names.size() == 1 ? "" : "s", joined);
}

// The number (from 1) of the first empty item of a call's argument text, 0 when none is.
size_t emptyArgument(std::string_view arguments) {
    if (arguments.empty()) return 0;
    size_t number = 1;
    size_t start = 0;
    while (true) {
        const size_t comma = arguments.find(',', start);
        if (trim(arguments.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)).empty())
            return number;
        if (comma == std::string_view::npos) return 0;
        start = comma + 1;
        ++number;
    }
}

std::string_view codeOf(std::string_view line) { return trim(withoutComment(line)); }

// Whether a directive line says where code goes: one in a macro body moves the code of every
// call, which is seldom meant (most often the line was meant to end the body).
bool placesCode(std::string_view code) {
    for (std::string_view word : {".org", ".bank", ".cloaked_segment", ".code_regions"})
        if (startsWithIgnoringCase(code, word) && (code.size() == word.size() || isBlank(code[word.size()])))
            return true;
    return false;
}

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// One spelling per file, so that "a.asm" and "./a.asm" are known to be the same file.
std::string canonicalPath(const std::string& path) {
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

// The directory of the qz file a block's start marker names ("FILE:LINE:COLUMN"), "." when
// the file has no directory part.
std::string qzDirectoryOfMarker(std::string_view where) {
    for (int field = 0; field < 2; ++field) where = where.substr(0, std::min(where.size(), where.rfind(':')));
    const size_t slash = where.rfind('/');
    return slash == std::string_view::npos ? std::string(".") : std::string(where.substr(0, slash));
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
    sourceFiles_.assign(1, filename);
    lookupNames_.assign(1, filename);
    // Joined inputs: each is a file of its own for locations; includes are looked up as from
    // the first.
    for (size_t input = 1; input < inputFiles_.size(); ++input) {
        sourceFiles_.push_back(inputFiles_[input].first);
        lookupNames_.push_back(filename);
    }
    expandedLines_ = 0;
    expandedBytes_ = 0;
    macroExpansions_ = 0;
    macroDefinedAt_.clear();
    definitionLines_.clear();
    expansionStopped_ = false;
    blockIncludeLine_ = 0;
    std::vector<std::string> lines;
    lines.reserve(lineCount(source));
    auto positions = std::make_shared<std::vector<QASourcePosition>>();
    positions->reserve(lines.capacity());
    QZAdviseHugePages(lines.data(), lines.capacity() * sizeof(std::string));
    preprocessAtDepth(source, 0, 0, lines, *positions);
    linePositions_ = std::move(positions);
    includeStack_.clear();
    includedFiles_.clear();
    return lines;
}

const QAAssembler::IncludedFile* QAAssembler::findIncludeOnce(const std::string& name, uint32_t includingFile,
                                                               const std::string& firstDirectory) {
    // A file included many times (a fan-out of includes) is looked up and read once. The
    // directory of the including file is looked in first, then those that the name as the
    // including file was written from gives, and the include paths.
    const std::string& besides = sourceFiles_[includingFile];
    const std::string& relativeTo = lookupNames_[includingFile];
    std::string key = besides;
    key += '\0';
    key += relativeTo;
    key += '\0';
    key += name;
    key += '\0';
    key += firstDirectory;
    auto [it, inserted] = includedFiles_.try_emplace(std::move(key));
    if (inserted) {
        std::optional<std::pair<std::string, std::string>> found;
        if (!firstDirectory.empty()) found = findIncludeIn(name, firstDirectory);
        if (!found && besides != relativeTo) found = findIncludeIn(name, directoryOf(besides));
        if (!found) found = findIncludeFile(name, relativeTo);
        if (found) {
            it->second = std::make_unique<IncludedFile>();
            IncludedFile& file = *it->second;
            file.canonicalPath = canonicalPath(found->first);
            file.text = std::move(found->second);
            file.lineCount = lineCount(file.text);
            file.fileIndex = static_cast<uint32_t>(sourceFiles_.size());
            sourceFiles_.push_back(std::move(found->first));
            lookupNames_.push_back(name);
        }
    }
    return it->second.get();
}

bool QAAssembler::admitExpandedLines(size_t lines, size_t bytes, const char* what, const std::string& name,
                                     const QASourcePosition& where) {
    if (expansionStopped_) return false;
    expandedLines_ += lines;
    expandedBytes_ += bytes;
    if (expandedLines_ <= maxExpandedLines && expandedBytes_ <= maxExpandedBytes) return true;
    expansionStopped_ = true;
    mutableErrors_.push_back(QZFormat("%@: %s '%@' makes the expanded text too large (includes and macro calls may "
                                      "add at most %lu lines and %lu bytes)",
                                      locationText(where), what, name, static_cast<uint64_t>(maxExpandedLines),
                                      static_cast<uint64_t>(maxExpandedBytes)));
    return false;
}

void QAAssembler::preprocessAtDepth(const std::string& source, uint32_t fileIndex, int depth,
                                    std::vector<std::string>& collected, std::vector<QASourcePosition>& collectedPositions) {
    // Step 1: definitions and includes. The file's lines are appended where the including
    // file's lines stand, so that a deep nest of includes does not copy them level by level.
    const size_t begin = collected.size();
    const size_t firstDefinition = definitionLines_.size();
    QAMacro* open = nullptr;
    QAMacro refused;  // the body of a macro whose definition is refused
    QAMacro redefinition;  // a second definition of a macro, refused unless it is the first again
    QASourcePosition openedAt{}, firstDefinedAt{};
    // Inside an asm block of the compiler's text: the directory of the qz file that holds it
    // ("." for one in the working directory).
    std::optional<std::string> blockDirectory;
    // A second definition is known to be the same as the first only once its body has ended.
    auto closeMacro = [&] {
        if (open == &redefinition) {
            const QAMacro& first = macros_[redefinition.macroName];
            if (first.paramNames != redefinition.paramNames || first.bodyLines != redefinition.bodyLines)
                mutableErrors_.push_back(QZFormat("%@: duplicate definition of macro '%@' (first defined at %@): "
                                                  "every call would expand the last body; give one of them "
                                                  "another name",
                                                  locationText(openedAt), redefinition.macroName,
                                                  locationText(firstDefinedAt)));
        }
        open = nullptr;
    };
    uint32_t lineNumber = 0;
    for (size_t start = 0, end = 0; start <= source.size() && !expansionStopped_; start = end + 1) {
        end = source.find('\n', start);
        if (end == std::string::npos) end = source.size();
        // The line feed that ends the last line starts no line of its own.
        if (start == source.size() && (start == 0 || source[start - 1] == '\n')) break;
        std::string_view raw = std::string_view(source).substr(start, end - start);
        ++lineNumber;
        QASourcePosition here = fileIndex == 0 && depth == 0 && inputFiles_.size() > 1
                                    ? mainTextPosition(lineNumber)
                                    : QASourcePosition{fileIndex, lineNumber, nullptr};
        if (depth > 0) here.blockIncludeLine = blockIncludeLine_;
        // Files saved by other editors: a byte-order mark before a file's first line and a
        // carriage return before each line feed are no part of any line.
        if (here.line == 1 && raw.starts_with(kUtf8ByteOrderMark)) raw.remove_prefix(kUtf8ByteOrderMark.size());
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        // Only a line whose code begins with "." can be a directive, and the code is empty
        // exactly when the first character after the indentation starts a comment; most lines
        // are decided without stripping their comment.
        size_t first = 0;
        while (first < raw.size() && isBlank(raw[first])) ++first;
        const bool dotted = first < raw.size() && raw[first] == '.';
        const std::string_view code = dotted ? codeOf(raw) : std::string_view();
        const bool codeEmpty = first == raw.size() || raw[first] == ';';
        // The compiler's text marks each asm block with the qz file it was written in.
        if (codeEmpty && first < raw.size() && textIsGenerated_ && depth == 0) {
            const std::string_view comment = trim(raw.substr(first));
            if (comment.starts_with(QAInlineAsmStartMarker))
                blockDirectory = qzDirectoryOfMarker(comment.substr(QAInlineAsmStartMarker.size()));
            else if (comment == QAInlineAsmEndMarker)
                blockDirectory.reset();
        }
        const bool startsMacro = dotted && startsWithIgnoringCase(code, ".macro ");
        if (open) {
            const bool indented = first > 0;
            if (!startsMacro && (codeEmpty || indented)) {
                if (dotted && placesCode(code))
                    mutableWarnings_.push_back(QZFormat("%@: '%@' is indented, so it joins the body of macro '%@' "
                                                        "(%@) and moves the code of each call: write it in column 1 "
                                                        "to end the body",
                                                        locationText(here), code, open->macroName,
                                                        locationText(openedAt)));
                open->bodyLines.emplace_back(raw);
                open->bodyPositions.push_back(here);
                definitionLines_.emplace_back(collected.size(), raw);
                continue;
            }
            closeMacro();
        }
        if (!dotted) {
            collected.emplace_back(raw);
            collectedPositions.push_back(here);
            continue;
        }
        if (startsMacro) {
            definitionLines_.emplace_back(collected.size(), raw);
            const std::string_view spec = trimLine(code.substr(7));
            size_t nameEnd = 0;
            while (nameEnd < spec.size() && !isBlank(spec[nameEnd]) && spec[nameEnd] != '\n' && spec[nameEnd] != '\r')
                ++nameEnd;
            QAMacro macro;
            macro.macroName = std::string(spec.substr(0, nameEnd));
            if (nameEnd < spec.size()) {
                const std::string_view parameters = trim(spec.substr(nameEnd));
                for (auto& item : parseDataList(parameters)) macro.paramNames.push_back(item);
                // The empty item is dropped, so every call counts one argument fewer than the
                // commas of the definition suggest.
                if (const size_t empty = emptyArgument(parameters))
                    mutableWarnings_.push_back(QZFormat("%@: parameter %lu of macro '%@' is empty and is left out: "
                                                        "name it or remove its comma",
                                                        locationText(here), static_cast<uint64_t>(empty),
                                                        macro.macroName));
            }
            openedAt = here;
            // Each refused definition's body is still read, as a body, so that its lines are not
            // reported as the program's own.
            auto refuse = [&](std::string message) {
                mutableErrors_.push_back(std::move(message));
                refused = std::move(macro);
                open = &refused;
            };
            if (first > 0) {
                // Its body would run to the next line in column 1, swallowing every indented
                // line after it (in an asm block, the rest of the function's code).
                refuse(QZFormat("%@: '%@' is indented: a macro is defined by a .macro line in column 1, and an "
                                "indented one would take every indented line after it for its body",
                                locationText(here), code));
                continue;
            }
            if (cpu_->isValidMnemonic(macro.macroName)) {
                // Every line of that instruction would become a call, as "LDA = 5" would change
                // every LDA operand: refused the same way.
                refuse(QZFormat("%@: '%@' is a mnemonic and cannot be a macro's name", locationText(here),
                                macro.macroName));
                continue;
            }
            if (auto [definedAt, fresh] = macroDefinedAt_.try_emplace(macro.macroName, here); !fresh) {
                // Every call, also one above the second definition, would expand the last body.
                // A library included twice defines the same body again, which changes nothing.
                firstDefinedAt = definedAt->second;
                redefinition = std::move(macro);
                open = &redefinition;
                continue;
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
            // An include that fails ends the expansion (the assembly ends after it anyway):
            // in a fan-out of includes the same failure would repeat once per copy.
            if (depth >= maxIncludeDepth) {
                // A file that includes itself, directly or through others, would never end.
                mutableErrors_.push_back(QZFormat(
                    "%@: include nesting deeper than %d levels at '%@' (does the file include itself?)",
                    locationText(here), maxIncludeDepth, includeName));
                expansionStopped_ = true;
                break;
            }
            const IncludedFile* found = findIncludeOnce(includeName, fileIndex, blockDirectory.value_or(""));
            if (!found) {
                mutableErrors_.push_back(
                    QZFormat("%@: Cannot find include file '%@'", locationText(here), includeName));
                expansionStopped_ = true;
                break;
            }
            if (std::find(includeStack_.begin(), includeStack_.end(), found->canonicalPath) != includeStack_.end()) {
                mutableErrors_.push_back(QZFormat("%@: include of '%@' inside itself (the file is already being included)",
                                                  locationText(here), includeName));
                expansionStopped_ = true;
                break;
            }
            if (!admitExpandedLines(found->lineCount, found->text.size(), "include of", includeName, here))
                break;
            includeStack_.push_back(found->canonicalPath);
            const uint32_t outerBlockInclude = blockIncludeLine_;
            if (depth == 0 && blockDirectory) blockIncludeLine_ = here.line;
            preprocessAtDepth(found->text, found->fileIndex, depth + 1, collected, collectedPositions);
            blockIncludeLine_ = outerBlockInclude;
            includeStack_.pop_back();
            continue;
        }
        collected.emplace_back(raw);
        collectedPositions.push_back(here);
    }

    // A body ends with its file, so an included macro library may well end with one: the lines
    // after the .include are the including file's own. In the program itself a body that runs to
    // the end has most likely swallowed the code after it (no line in column 1 ended it).
    if (open && depth == 0 && openedAt.file == 0 && !expansionStopped_ && open != &refused)
        mutableWarnings_.push_back(QZFormat("%@: the body of macro '%@' runs to the end of the file: a macro body "
                                            "ends at the first line that starts in column 1",
                                            locationText(openedAt), open->macroName));
    if (open) closeMacro();

    // Step 2: macro calls (each line of this file's expansion looked at once).
    if (macros_.empty() || expansionStopped_) return;
    std::vector<std::string> result;
    std::vector<QASourcePosition> positions;
    result.reserve(collected.size() - begin);
    positions.reserve(collected.size() - begin);
    // Where each line of this file's expansion goes once the calls are expanded, so that the
    // macro definitions among them stay before the line they stood before.
    std::vector<size_t> movedTo(collected.size() - begin + 1, SIZE_MAX);
    // The macro a statement calls, if any, with where its label's ":" stands (npos when it has none)
    // and the text after the label.
    struct Call {
        const QAMacro* macro = nullptr;
        const std::string* name = nullptr;
        size_t labelEnd = std::string::npos;
        std::string_view rest;
    };
    auto callIn = [&](std::string_view s) {
        Call call;
        call.rest = s;
        // The label is found as the line parser finds it, whatever its length: a call after a
        // long label is still a call.
        if (const size_t colon = findOutsideQuotes(s, ':');
            colon != std::string::npos && isValidIdentifier(trim(s.substr(0, colon)))) {
            call.labelEnd = colon;
            call.rest = trim(s.substr(colon + 1));
        }
        const auto words = splitBlanks(call.rest);
        if (words.empty()) return call;
        if (auto macro = macros_.find(std::string(words[0])); macro != macros_.end()) {
            call.macro = &macro->second;
            call.name = &macro->first;
        }
        return call;
    };
    // Expands the call in s at here; false when the expanded text has grown too large.
    auto expandCall = [&](std::string_view s, const Call& call, const QASourcePosition& here) {
        const std::string& name = *call.name;
        const QAMacro& macro = *call.macro;
        size_t bodyBytes = 0;
        for (const auto& body : macro.bodyLines) bodyBytes += body.size() + 1;
        if (!admitExpandedLines(macro.bodyLines.size(), bodyBytes, "call of macro", name, here)) return false;
        if (call.labelEnd != std::string::npos) {
            result.emplace_back(s.substr(0, call.labelEnd + 1));
            positions.push_back(here);
        }
        const std::string arguments(trim(call.rest.substr(name.size())));  // rest starts with the name
        // A missing argument would leave its parameter's name in the body, reported as
        // undefined at a body line; a surplus one would be dropped without a word.
        const size_t given =
            arguments.empty() ? 0 : static_cast<size_t>(std::count(arguments.begin(), arguments.end(), ',')) + 1;
        if (given != macro.paramNames.size()) {
            mutableErrors_.push_back(QZFormat("%@: macro '%@' takes %@, and this call gives %lu", locationText(here),
                                              name, parameterList(macro.paramNames), static_cast<uint64_t>(given)));
            return true;
        }
        if (const size_t empty = emptyArgument(arguments)) {
            mutableErrors_.push_back(QZFormat("%@: argument %lu of '%@' is empty: write a value there or remove its "
                                              "comma",
                                              locationText(here), static_cast<uint64_t>(empty), call.rest));
            return true;
        }
        for (auto& expanded : expandMacro(name, arguments)) result.push_back(std::move(expanded));
        for (QASourcePosition body : macro.bodyPositions) {
            body.macroName = &name;
            body.callFile = here.file;
            body.callLine = here.line;
            positions.push_back(body);
        }
        return true;
    };
    for (size_t index = begin; index < collected.size() && !expansionStopped_; ++index) {
        movedTo[index - begin] = begin + result.size();
        std::string& line = collected[index];
        const QASourcePosition& here = collectedPositions[index];
        const std::string_view s = codeOf(line);
        // Statements joined with " : " are looked at one by one, so that a call among them
        // expands rather than taking the rest of the line as its arguments. The other pieces
        // become lines of their own, each with the line's comment (which may carry a marker).
        if (s.find(" : ") != std::string_view::npos) {
            const auto pieces = splitCompoundLine(s);
            if (pieces.size() > 1 &&
                std::any_of(pieces.begin(), pieces.end(), [&](const std::string& p) { return callIn(p).macro; })) {
                const std::string_view comment = std::string_view(line).substr(withoutComment(line).size());
                bool admitted = true;
                for (const std::string& piece : pieces) {
                    if (const Call call = callIn(piece); call.macro) {
                        if (!(admitted = expandCall(piece, call, here))) break;
                    } else {
                        result.push_back(comment.empty() ? piece : piece + " " + std::string(comment));
                        positions.push_back(here);
                    }
                }
                if (!admitted) break;
                continue;
            }
        }
        if (const Call call = callIn(s); call.macro) {
            if (!expandCall(s, call, here)) break;
            continue;
        }
        result.push_back(std::move(line));
        positions.push_back(here);
    }
    for (size_t k = firstDefinition; k < definitionLines_.size(); ++k) {
        size_t& before = definitionLines_[k].first;
        if (before >= begin) before = std::min(movedTo[before - begin], begin + result.size());
    }
    collected.resize(begin);
    collectedPositions.resize(begin);
    std::move(result.begin(), result.end(), std::back_inserter(collected));
    collectedPositions.insert(collectedPositions.end(), positions.begin(), positions.end());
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
    const ParameterIndex parameters(macro.paramNames, bound);
    for (const auto& body : macro.bodyLines) out.push_back(substituteParameters(body, parameters, arguments));
    // Two calls under one global label would otherwise define the same "." label twice, and a
    // branch of the first call would find the second call's label: each expansion's own "."
    // labels get a mark of that expansion.
    const std::set<std::string, std::less<>> locals = localLabelsDefined(out);
    if (!locals.empty()) {
        const std::string mark = QZFormat("%c%lu", kExpansionMark, static_cast<uint64_t>(++macroExpansions_));
        for (auto& line : out) line = markLocalLabels(line, locals, mark);
    }
    return out;
}

std::set<std::string, std::less<>> QAAssembler::localLabelsDefined(const std::vector<std::string>& lines) {
    // A set: a body of thousands of "." labels is looked up once per label and per use.
    std::set<std::string, std::less<>> names;
    for (const auto& line : lines) {
        // Each piece of a compound line ("NOP : .x: RTS") may define a label, as pass 1 reads it.
        for (const std::string& piece : splitCompoundLine(codeOf(line))) {
            const std::string_view code = piece;
            if (code.size() < 2 || code[0] != '.') continue;
            size_t end = 1;
            while (end < code.size() && isIdentChar(code[end])) ++end;
            if (end == 1) continue;
            size_t colon = end;
            while (colon < code.size() && isBlank(code[colon])) ++colon;
            if (colon == code.size() || code[colon] != ':') continue;
            std::string name(code.substr(0, end));
            // A directive's name stays as written, so that it is refused as a label.
            if (isDirectiveName(name)) continue;
            names.insert(std::move(name));
        }
    }
    return names;
}

std::string QAAssembler::markLocalLabels(const std::string& line, const std::set<std::string, std::less<>>& locals,
                                         const std::string& mark) {
    if (line.find('.') == std::string::npos) return line;
    std::string out;
    out.reserve(line.size() + mark.size());
    size_t i = 0;
    char quote = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"') {
            quote = c;
        } else if (c == ';') {
            break;  // the comment is kept as written
        } else if (c == '.' && (i == 0 || !isIdentChar(line[i - 1]))) {
            size_t end = i + 1;
            while (end < line.size() && isIdentChar(line[end])) ++end;
            const std::string_view name(line.data() + i, end - i);
            if (locals.contains(name)) {
                out.append(name);
                out += mark;
                i = end;
                continue;
            }
        }
        out += c;
        ++i;
    }
    out.append(line, i, std::string::npos);
    return out;
}

QAAssembler::ParameterIndex::ParameterIndex(const std::vector<std::string>& names, size_t bound) {
    for (size_t p = 0; p < bound; ++p) {
        if (names[p].empty() || !firstByName.try_emplace(names[p], p).second) continue;
        lengthsLongestFirst.push_back(names[p].size());
    }
    std::sort(lengthsLongestFirst.begin(), lengthsLongestFirst.end(), std::greater<>());
    lengthsLongestFirst.erase(std::unique(lengthsLongestFirst.begin(), lengthsLongestFirst.end()),
                              lengthsLongestFirst.end());
}

// Replaces every occurrence of a parameter that is not part of a longer name: an identifier
// character may not touch an identifier character at either end, so a parameter "a" leaves
// "lda" alone while "%1" or "$p" are replaced like any name. At each place the longest
// parameter wins ("%10" before "%1"); an argument's own text is never substituted again.
std::string QAAssembler::substituteParameters(std::string_view body, const ParameterIndex& parameters,
                                              const std::vector<std::string>& arguments) {
    std::string copy;
    copy.reserve(body.size());
    size_t i = 0;
    while (i < body.size()) {
        const bool joinsBefore = i > 0 && isIdentChar(body[i - 1]);
        constexpr size_t kNone = SIZE_MAX;
        size_t match = kNone, matchLength = 0;
        for (const size_t length : parameters.lengthsLongestFirst) {
            if (length > body.size() - i) continue;
            const auto found = parameters.firstByName.find(body.substr(i, length));
            if (found == parameters.firstByName.end()) continue;
            const std::string_view name = found->first;
            if (joinsBefore && isIdentChar(name.front())) continue;
            const size_t after = i + length;
            if (after < body.size() && isIdentChar(body[after]) && isIdentChar(name.back())) continue;
            match = found->second;
            matchLength = length;
            break;
        }
        if (match != kNone) {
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

std::string QAAssembler::directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::optional<std::pair<std::string, std::string>> QAAssembler::findIncludeIn(const std::string& name,
                                                                              const std::string& directory) {
    std::string candidate = directory.empty() ? name : QZPathJoin(directory, name);
    if (!QZIsRegularFile(candidate)) return std::nullopt;
    if (auto text = QZReadFile(candidate); text.ok()) return std::make_pair(std::move(candidate), std::move(*text));
    return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> QAAssembler::findIncludeFile(const std::string& name,
                                                                                const std::string& relativeTo) const {
    if (auto found = findIncludeIn(name, directoryOf(relativeTo))) return found;
    for (const auto& path : includePaths_)
        if (auto found = findIncludeIn(name, path)) return found;
    return std::nullopt;
}
