/*
 * Maps assembler errors back to qz places by way of the markers in the generated text. Both inputs
 * are split into lines, and an error's line number is followed upwards through the generated lines
 * to the nearest marker, which decides whether there is a place to report. Messages about '.'
 * labels are reworded before the note is added.
 */
#include "programs/corpus_sweep/InlineAsmErrorNote.h"

#include <regex>
#include <string_view>
#include <vector>

#include "common/Format.h"

namespace {

constexpr std::string_view kBlockStart = "; inline asm at ";
constexpr std::string_view kBlockEnd = "; end inline asm";

// Blank lines are kept, so index k is line k + 1. The views point into the caller's text, which
// must outlive them.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string_view trimmedStart(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

// The qz place of the marked block that holds line `number` (from 1), or "".
std::string blockPlace(const std::vector<std::string_view>& lines, size_t number) {
    for (size_t k = std::min(number, lines.size()); k-- > 0;) {
        const std::string_view code = trimmedStart(lines[k]);
        if (code.substr(0, kBlockEnd.size()) == kBlockEnd) return "";
        if (code.substr(0, kBlockStart.size()) == kBlockStart) return std::string(code.substr(kBlockStart.size()));
    }
    return "";
}

// qza looks a '.' label up under the global label above it, a name the user never wrote
// ("_main__bb_entry.top"): the message names the label as written and says where it belongs.
std::string asWritten(const std::string& message) {
    static const std::regex dotLabel(R"(^undefined symbol '[A-Za-z_][A-Za-z0-9_$]*(\.[A-Za-z_][A-Za-z0-9_]*)'$)");
    std::smatch match;
    if (!std::regex_match(message, match, dotLabel)) return message;
    return QZFormat("undefined symbol '%@': this block defines no '%@' (a '.' label belongs to the block that "
                    "defines it)",
                    match[1].str(), match[1].str());
}

}  // namespace

std::string inlineAsmErrorNotes(const std::string& assemblerErrors, const std::string& generatedText) {
    if (generatedText.find(kBlockStart) == std::string::npos) return "";
    static const std::regex error(R"(^qza: error: .*:(\d+): (.*)$)");
    const std::vector<std::string_view> lines = linesOf(generatedText);
    std::string notes;
    for (std::string_view reported : linesOf(assemblerErrors)) {
        // The match holds iterators into this copy, so it must live as long as they are read.
        const std::string text(reported);
        std::smatch match;
        if (!std::regex_match(text, match, error)) continue;
        const std::string place = blockPlace(lines, std::stoul(match[1].str()));
        if (!place.empty()) notes += QZFormat("%@: error: inline assembly: %@\n", place, asWritten(match[2].str()));
    }
    return notes;
}
