#include "programs/corpus_sweep/InlineAsmLines.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <regex>

#include "codegen6502/InlineAsm.h"
#include "common/Format.h"

namespace {

// The code generator writes each line of a block after this much indentation of its own.
constexpr size_t kGeneratorIndent = 4;

std::string_view trimmedStart(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::optional<uint64_t> number(std::string_view digits) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return value;
}

// The code generator marks each '.' label a block defines as the block's own (".top~a1"); the
// user wrote ".top", so the qz-line message drops the mark.
std::string withoutBlockMarks(std::string_view message) {
    static const std::regex blockMark("([A-Za-z0-9_])" + std::string(QZ6502InlineAsmLabelMark) + "[0-9]+");
    return std::regex_replace(std::string(message), blockMark, "$1");
}

// qza looks a '.' label up under the global label above it, a name the user never wrote
// ("_main__bb_entry.top"): the qz-line message names the label as written and says where it
// belongs, also when the block defines it under a label of its own.
std::string asWritten(std::string_view message, const QZInlineAsmLineMap& lines, uint64_t combinedLine) {
    static const std::regex dotLabel(R"(^undefined symbol '[A-Za-z_][A-Za-z0-9_$~]*(\.[A-Za-z_][A-Za-z0-9_]*)'$)");
    const std::string text = withoutBlockMarks(message);
    std::smatch match;
    if (!std::regex_match(text, match, dotLabel)) return text;
    const std::string label = match[1].str();
    if (const std::string* owner = lines.plainLabelOwning(combinedLine, label))
        return QZFormat("undefined symbol '%@': this block defines '%@' below its label '%@:', to which it belongs "
                        "(a '.' label belongs to the last label without '.' above it); define '%@' above '%@:', or "
                        "give it a name without '.'",
                        label, label, *owner, label, *owner);
    return QZFormat("undefined symbol '%@': this block defines no '%@' (a '.' label belongs to the block that "
                    "defines it)",
                    label, label);
}

// The label a block's line defines as written, its block mark dropped; empty when it has none.
std::string labelOfBlockLine(std::string_view text) {
    size_t end = 0;
    if (end < text.size() && (text[end] == '.' || text[end] == '>')) ++end;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' ||
                                 text[end] == '$' || text[end] == '~'))
        ++end;
    if (end == 0 || end >= text.size() || text[end] != ':') return "";
    return withoutBlockMarks(text.substr(0, end));
}

// "FILE:LINE:COL" read from its end, so that a file name may hold colons.
std::optional<QZInlineAsmSourceLine> sourcePoint(std::string_view text) {
    const size_t columnColon = text.rfind(':');
    if (columnColon == std::string_view::npos || columnColon == 0) return std::nullopt;
    const size_t lineColon = text.rfind(':', columnColon - 1);
    if (lineColon == std::string_view::npos || lineColon == 0) return std::nullopt;
    const auto line = number(text.substr(lineColon + 1, columnColon - lineColon - 1));
    const auto column = number(text.substr(columnColon + 1));
    if (!line || !column) return std::nullopt;
    return QZInlineAsmSourceLine{std::string(text.substr(0, lineColon)), *line, *column};
}

// The severity, combined-file line and message of "qza: error: PATH:LINE: message" (or
// "qza: warning: ...") when PATH is the combined file.
struct AssemblerMessage {
    std::string_view severity;
    uint64_t line = 0;
    std::string_view text;
};

std::optional<AssemblerMessage> assemblerMessageAt(std::string_view line, std::string_view combinedPath) {
    for (std::string_view severity : {"error", "warning"}) {
        const std::string head = QZFormat("qza: %@: %@:", severity, combinedPath);
        if (!line.starts_with(head)) continue;
        const std::string_view rest = line.substr(head.size());
        const size_t colon = rest.find(": ");
        if (colon == std::string_view::npos) return std::nullopt;
        const auto at = number(rest.substr(0, colon));
        if (!at) return std::nullopt;
        return AssemblerMessage{severity, *at, rest.substr(colon + 2)};
    }
    return std::nullopt;
}

// "qza: error: FILE:LINE (included at PATH:N): message" when PATH is the combined file: a line
// of a file an asm block includes, N the block's .include line.
struct IncludedMessage {
    std::string_view severity;
    std::string_view where;  // FILE:LINE
    uint64_t includeLine = 0;
    std::string_view text;
};

std::optional<IncludedMessage> includedMessageAt(std::string_view line, std::string_view combinedPath) {
    for (std::string_view severity : {"error", "warning"}) {
        const std::string head = QZFormat("qza: %@: ", severity);
        if (!line.starts_with(head)) continue;
        const std::string marker = QZFormat(" (included at %@:", combinedPath);
        const size_t at = line.find(marker);
        if (at == std::string_view::npos) return std::nullopt;
        const std::string_view rest = line.substr(at + marker.size());
        const size_t close = rest.find("): ");
        if (close == std::string_view::npos) return std::nullopt;
        const auto includeLine = number(rest.substr(0, close));
        if (!includeLine) return std::nullopt;
        return IncludedMessage{severity, line.substr(head.size(), at - head.size()), *includeLine,
                               rest.substr(close + 3)};
    }
    return std::nullopt;
}

}  // namespace

QZInlineAsmLineMap::QZInlineAsmLineMap(std::string_view combinedText) {
    std::optional<QZInlineAsmSourceLine> block;  // the block being read, at its next line
    uint64_t blockStart = 0;                       // its marker's line
    std::string plainLabel;                        // the last label without '.' it defined
    std::string function;                          // the function whose code is being read
    uint64_t number = 0;
    size_t start = 0;
    while (start < combinedText.size()) {
        size_t end = combinedText.find('\n', start);
        if (end == std::string_view::npos) end = combinedText.size();
        const std::string_view line = combinedText.substr(start, end - start);
        start = end + 1;
        ++number;
        const std::string_view text = trimmedStart(line);
        if (text.starts_with(QZ6502InlineAsmStartMarker)) {
            block = sourcePoint(text.substr(QZ6502InlineAsmStartMarker.size()));
            blockStart = number;
            plainLabel.clear();
            if (!function.empty()) functionOfBlock_.emplace(number, function);
            continue;
        }
        // A function's code starts at its label in column 1, "_name:", and its blocks'
        // labels are "_name__bb_...".
        if (!block && line.size() > 2 && line[0] == '_' && line.back() == ':' && !line.starts_with("_spill_")) {
            const std::string_view label = line.substr(1, line.size() - 2);
            function = std::string(label.substr(0, label.find("__")));
        }
        if (!block) continue;
        if (text == QZ6502InlineAsmEndMarker) {
            block.reset();
            continue;
        }
        if (!text.empty()) {
            const size_t indent = line.size() - text.size();
            block->column = indent > kGeneratorIndent ? indent - kGeneratorIndent + 1 : 1;
            lines_.emplace(number, *block);
            blockOfLine_.emplace(number, blockStart);
            const std::string label = labelOfBlockLine(text);
            if (!label.empty() && label[0] == '.' && !plainLabel.empty())
                ownedDotLabels_[blockStart].try_emplace(label, plainLabel);
            else if (!label.empty() && label[0] != '.')
                plainLabel = label[0] == '>' ? label.substr(1) : label;
        }
        ++block->line;
    }
}

const std::string* QZInlineAsmLineMap::plainLabelOwning(uint64_t combinedLine, std::string_view dotLabel) const {
    const auto block = blockOfLine_.find(combinedLine);
    if (block == blockOfLine_.end()) return nullptr;
    const auto labels = ownedDotLabels_.find(block->second);
    if (labels == ownedDotLabels_.end()) return nullptr;
    const auto owner = labels->second.find(dotLabel);
    return owner == labels->second.end() ? nullptr : &owner->second;
}

std::string QZInlineAsmLineMap::functionOf(uint64_t combinedLine) const {
    const auto block = blockOfLine_.find(combinedLine);
    if (block == blockOfLine_.end()) return "";
    const auto function = functionOfBlock_.find(block->second);
    return function == functionOfBlock_.end() ? "" : function->second;
}

const QZInlineAsmSourceLine* QZInlineAsmLineMap::sourceOf(uint64_t combinedLine) const {
    const auto found = lines_.find(combinedLine);
    return found == lines_.end() ? nullptr : &found->second;
}

std::string withInlineAsmSourceLines(std::string_view assemblerMessages, std::string_view combinedPath,
                                     const QZInlineAsmLineMap& lines, bool onlyThose) {
    std::string out;
    size_t start = 0;
    while (start < assemblerMessages.size()) {
        size_t end = assemblerMessages.find('\n', start);
        if (end == std::string_view::npos) end = assemblerMessages.size();
        const std::string_view line = assemblerMessages.substr(start, end - start);
        start = end + 1;
        const auto message = assemblerMessageAt(line, combinedPath);
        const QZInlineAsmSourceLine* source = message ? lines.sourceOf(message->line) : nullptr;
        // A message at a line of a file a block includes stands at the block's .include line too.
        if (const auto included = includedMessageAt(line, combinedPath))
            if (const QZInlineAsmSourceLine* block = lines.sourceOf(included->includeLine)) {
                const std::string function = lines.functionOf(included->includeLine);
                out += QZFormat("%@:%lu:%lu: %@: in inline assembly%@, in %@ (which the block includes): %@\n",
                                block->file, block->line, block->column, included->severity,
                                function.empty() ? std::string() : QZFormat(" of '%@'", function),
                                included->where, included->text);
                continue;
            }
        // A message at a line of a block stands at the qz line alone: qza's own line names the
        // combined file and labels the user never wrote.
        if (source)
            out += QZFormat("%@:%lu:%lu: %@: in inline assembly: %@\n", source->file, source->line,
                            source->column, message->severity, asWritten(message->text, lines, message->line));
        else if (!onlyThose) {
            out += line;
            out += '\n';
        }
    }
    return out;
}
