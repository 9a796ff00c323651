#include "programs/corpus_sweep/RegionOverflowNote.h"

#include <regex>

#include "common/Format.h"

namespace {

constexpr std::string_view kListHeading = "are given, largest first";

}  // namespace

std::string regionOverflowNote(const std::string& assemblerErrors) {
    const size_t heading = assemblerErrors.find(kListHeading);
    if (heading == std::string::npos) return "";
    const size_t lineStart = assemblerErrors.find('\n', heading);
    if (lineStart == std::string::npos) return "";
    const size_t lineEnd = assemblerErrors.find('\n', lineStart + 1);
    const std::string first = assemblerErrors.substr(lineStart + 1, lineEnd == std::string::npos
                                                                        ? std::string::npos
                                                                        : lineEnd - lineStart - 1);
    // "   12000  global 'table' (prog.qz:3:1)"
    static const std::regex entry(R"(^\s*(\d+)  (.*) \((.+):(\d+):(\d+)\)$)");
    std::smatch match;
    if (!std::regex_match(first, match, entry)) return "";
    return QZFormat("%@:%@:%@: error: %@ takes %@ bytes, the most of what the 6502's main region is given, and the "
                    "program does not fit there (qza's list above)\n",
                    match[3].str(), match[4].str(), match[5].str(), match[2].str(), match[1].str());
}
