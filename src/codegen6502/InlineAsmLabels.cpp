#include "codegen6502/InlineAsmLabels.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "codegen6502/InlineAsm.h"

namespace {

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }
bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

// A name without '.' starting at `at`: the end of it, or `at` when there is none.
size_t endOfPlainName(std::string_view text, size_t at) {
    if (at >= text.size() || !isNameStart(text[at])) return at;
    size_t end = at + 1;
    while (end < text.size() && isNameChar(text[end])) ++end;
    return end;
}

// ".name" starting at `at`: the end of its name, or `at` when there is none.
size_t endOfDotName(std::string_view text, size_t at) {
    if (at >= text.size() || text[at] != '.' || at + 1 >= text.size()) return at;
    const size_t end = endOfPlainName(text, at + 1);
    return end > at + 1 ? end : at;
}

}  // namespace

std::vector<std::string> QZ6502InlineAsmDefinedLabels(std::string_view text, QZ6502AsmLabelKind kind) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= text.size()) {
        size_t lineEnd = text.find('\n', start);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        const std::string_view line = text.substr(0, lineEnd);
        size_t at = start;
        while (at < lineEnd && isSpaceOrTab(text[at])) ++at;
        const size_t end = kind == QZ6502AsmLabelKind::Dotted ? endOfDotName(line, at) : endOfPlainName(line, at);
        size_t colon = end;
        while (colon < lineEnd && isSpaceOrTab(text[colon])) ++colon;
        if (end > at && colon < lineEnd && text[colon] == ':') {
            std::string name(text.substr(at, end - at));
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
        }
        start = lineEnd + 1;
    }
    return names;
}

std::string QZ6502ScopeInlineAsmLabels(const std::string& text, uint64_t block) {
    if (text.find('.') == std::string::npos) return text;
    const std::vector<std::string> labels = QZ6502InlineAsmDefinedLabels(text, QZ6502AsmLabelKind::Dotted);
    if (labels.empty()) return text;
    // "values.b" names the '.b' under "values": the block's own when the block defines "values".
    const std::vector<std::string> plainLabels = QZ6502InlineAsmDefinedLabels(text, QZ6502AsmLabelKind::Plain);
    auto qualifiesOwnLabel = [&](size_t dot) {
        size_t start = dot;
        while (start > 0 && isNameChar(text[start - 1])) --start;
        if (start > 0 && (text[start - 1] == '.' || text[start - 1] == '$' || text[start - 1] == '%')) return false;
        const std::string_view qualifier = std::string_view(text).substr(start, dot - start);
        return !qualifier.empty() && isNameStart(qualifier[0]) &&
               std::any_of(plainLabels.begin(), plainLabels.end(),
                           [&](const std::string& label) { return equalIgnoringCase(label, qualifier); });
    };
    const std::string mark = std::string(QZ6502InlineAsmLabelMark) + std::to_string(block);
    std::string out;
    out.reserve(text.size() + labels.size() * mark.size() * 2);
    char quote = 0;
    bool comment = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\n') {
            comment = false;
            quote = 0;
        } else if (!comment && quote) {
            if (c == quote) quote = 0;
        } else if (!comment && c == '\'' && i + 2 < text.size() && text[i + 2] == '\'') {
            out.append(text, i, 3);  // a character literal such as ';' holds no comment
            i += 3;
            continue;
        } else if (!comment && c == '"') {
            quote = c;
        } else if (!comment && c == ';') {
            comment = true;
        } else if (!comment && c == '.' && (i == 0 || !isNameChar(text[i - 1]) || qualifiesOwnLabel(i))) {
            // A name in another case is the block's label too, as qza reaches a label by it
            // (".loop" for ".Loop:"); the mark goes after the name as written, so that qza
            // still refuses one defined in two other cases.
            const size_t end = endOfDotName(text, i);
            const std::string_view written = std::string_view(text).substr(i, end - i);
            if (end > i && std::any_of(labels.begin(), labels.end(),
                                       [&](const std::string& label) { return equalIgnoringCase(label, written); })) {
                out.append(text, i, end - i);
                out += mark;
                i = end;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}
