// Cell escaping and trimming shared by the reports, the reason files and the fixture flags.
#include "programs/corpus_sweep/ReportText.h"

namespace {

// The escape of a control character that breaks a line or a field, or null.
const char* controlEscape(char c) {
    switch (c) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: return nullptr;
    }
}

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string QZMarkdownCell(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '|')
            out += "\\|";
        else if (const char* escape = controlEscape(c))
            out += escape;
        else
            out += c;
    }
    return out;
}

std::string QZTabSeparatedField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (const char* escape = controlEscape(c))
            out += escape;
        else
            out += c;
    }
    return out;
}

std::string QZTrimWhiteSpace(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isWhiteSpace(text[begin])) ++begin;
    while (end > begin && isWhiteSpace(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string_view QZTrimBlanksAndTabs(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}
