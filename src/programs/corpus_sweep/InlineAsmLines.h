// qza reports a mistake in a qz program's inline assembly at a line of the combined assembly
// file, which the user never wrote. The 6502 code generator writes each block between comments
// that name the block's qz file, line and column, one assembly line per source line and each
// indented to its source column; these functions find the qz line of a combined-file line from
// them and put qza's errors and warnings there, in the form of the compiler's own diagnostics.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// Where a line of an inline-assembly block was written.
struct QZInlineAsmSourceLine {
    std::string file;
    uint64_t line = 0;
    uint64_t column = 0;
    bool operator==(const QZInlineAsmSourceLine&) const = default;
};

// The source lines of the inline-assembly lines of a combined assembly text, by its line number
// (from 1); lines outside every block have none.
class QZInlineAsmLineMap {
public:
    explicit QZInlineAsmLineMap(std::string_view combinedText);
    const QZInlineAsmSourceLine* sourceOf(uint64_t combinedLine) const;
    // The label without '.' above which the block holding the combined line defines the '.'
    // label (as written, ".top"), or null: such a label belongs to that label, not to the block.
    const std::string* plainLabelOwning(uint64_t combinedLine, std::string_view dotLabel) const;
    // The qz function whose code holds the block of the combined line, as its label names it;
    // empty when unknown.
    std::string functionOf(uint64_t combinedLine) const;

private:
    std::map<uint64_t, QZInlineAsmSourceLine> lines_;
    // Each block line's block (its first line), and for each block its '.' labels defined under
    // a label of its own without '.', with that label.
    std::map<uint64_t, uint64_t> blockOfLine_;
    std::map<uint64_t, std::map<std::string, std::string, std::less<>>> ownedDotLabels_;
    // Each block's function label, by the block's first line.
    std::map<uint64_t, std::string> functionOfBlock_;
};

// qza's messages with each error or warning at a line of `combinedPath` that came from an
// inline-assembly block put at the block's qz line instead ("FILE:LINE:COL: error: ...").
// With onlyThose, only such messages are kept.
std::string withInlineAsmSourceLines(std::string_view assemblerMessages, std::string_view combinedPath,
                                     const QZInlineAsmLineMap& lines, bool onlyThose = false);
