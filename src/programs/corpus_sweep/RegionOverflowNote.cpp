/*
 * Turns the assembler's size list into one compiler-style error line about its first row.
 * regionOverflowNote finds the list by its heading, splits the row below it into size, part and
 * source position, and reads the region's room from the heading's own line. remedyFor then chooses
 * advice from the wording of the part. Without a heading or a parsable row the result is an empty
 * string; an unknown room or part only makes the note less specific.
 */
#include "programs/corpus_sweep/RegionOverflowNote.h"

#include <regex>

#include "common/Format.h"

namespace {

constexpr std::string_view kListHeading = "are given, largest first";

// What makes the part smaller where it is: what stays in the main region is `main`, the functions
// whose address is taken, the runtime and the data; every other function goes into a code bank.
std::string remedyFor(const std::string& part) {
    // Static, so the patterns are compiled once, on the first call. Each must match the whole
    // part; a part worded differently falls through to the empty string.
    static const std::regex function(R"(^function '(.*)'$)"), global(R"(^global '(.*)'$)");
    std::smatch match;
    if (std::regex_match(part, match, function)) {
        if (match[1] == "main")
            return "the other functions go into code banks, and 'main' never does: move main's work into "
                   "functions it calls";
        return QZFormat("'%@' stays there because its address is taken (a function pointer or a table reaches it), "
                        "and the functions it calls go into code banks: move its work into them",
                        match[1].str());
    }
    // The message names the function before the local, so the groups are passed in reverse: "local
    // 'buf' of function 'draw'" gives match[1] = buf and match[2] = draw.
    static const std::regex local(R"(^local '(.*)' of function '(.*)'$)");
    if (std::regex_match(part, match, local))
        return QZFormat("'%@' keeps it in a static slot, with the program's data, 'main' and the runtime: make "
                        "'%@' a pointer created with new, on the heap, which has banks of its own",
                        match[2].str(), match[1].str());
    if (std::regex_match(part, match, global))
        return QZFormat("the program's data stays there with 'main' and the runtime: make '%@' smaller, or create "
                        "it with new in main, on the heap, which has banks of its own",
                        match[1].str());
    return "";
}

}  // namespace

std::string regionOverflowNote(const std::string& assemblerErrors) {
    const size_t heading = assemblerErrors.find(kListHeading);
    if (heading == std::string::npos) return "";
    const size_t lineStart = assemblerErrors.find('\n', heading);
    if (lineStart == std::string::npos) return "";
    // If the row ends the text without a newline, this is npos and the row runs to the end of the
    // text.
    const size_t lineEnd = assemblerErrors.find('\n', lineStart + 1);
    const std::string first = assemblerErrors.substr(lineStart + 1, lineEnd == std::string::npos
                                                                        ? std::string::npos
                                                                        : lineEnd - lineStart - 1);
    // "   12000  global 'table' (prog.qz:3:1)"
    static const std::regex entry(R"(^\s*(\d+)  (.*) \((.+):(\d+):(\d+)\)$)");
    std::smatch match;
    if (!std::regex_match(first, match, entry)) return "";
    // "what the code regions ($2400-$5FFF, $D800-$FFF9: 25594 bytes) are given"
    const size_t headingLine = assemblerErrors.rfind('\n', heading);
    const size_t headingStart = headingLine == std::string::npos ? 0 : headingLine + 1;
    const std::string headingText = assemblerErrors.substr(headingStart, lineStart - headingStart);
    // For the heading quoted above, room[1] holds both address ranges and room[2] holds 25594,
    // which is $3C00 + $27FA bytes.
    static const std::regex regions(R"(code regions \((.*): (\d+) bytes\) are given)");
    std::smatch room;
    const std::string fits = std::regex_search(headingText, room, regions)
                                 ? QZFormat("the %@ bytes of the main region (%@)", room[2].str(), room[1].str())
                                 : std::string("the main region");
    // An empty remedy also drops the ": " in front of it.
    const std::string remedy = remedyFor(match[2].str());
    return QZFormat("%@:%@:%@: error: %@ takes %@ bytes, the most of what the 6502's main region is given, and the "
                    "program does not fit %@ (qza's list above)%@%@\n",
                    match[3].str(), match[4].str(), match[5].str(), match[2].str(), match[1].str(), fits,
                    remedy.empty() ? "" : ": ", remedy);
}
