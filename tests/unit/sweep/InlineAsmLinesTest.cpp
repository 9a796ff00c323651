// qza's messages at lines of a program's inline assembly, repeated at the qz lines they came from.
#include <gtest/gtest.h>

#include "programs/corpus_sweep/InlineAsmLines.h"

namespace {

// A combined file as the code generator writes it: a block whose keyword stands at p.qz:7:5,
// with text on its own line (column 11), a line below, a blank line and a line after it; then a
// second block from another file.
const char* const kCombined =
    "_main:\n"                                 // 1
    "    ; inline asm from dir/p.qz:7:5\n"     // 2
    "              LDA #1\n"                   // 3: p.qz line 7, column 11
    "            STA $D5F0\n"                  // 4: line 8, column 9
    "\n"                                       // 5: line 9, blank
    "            LDQ #1\n"                     // 6: line 10
    "    ; end of inline asm\n"                // 7
    "    RTS\n"                                // 8
    "    ; inline asm from lib:x.qz:20:3\n"    // 9
    "\n"                                       // 10: line 20, the `asm {` line
    "        BNE nowhere\n"                    // 11: line 21, column 5
    "    ; end of inline asm\n";               // 12

TEST(InlineAsmLines, MapsEachBlockLineToWhereItWasWritten) {
    const QZInlineAsmLineMap map(kCombined);
    struct Case {
        uint64_t combinedLine;
        QZInlineAsmSourceLine expected;
    };
    const Case cases[] = {
        {3, {"dir/p.qz", 7, 11}},  // text on the block's own line
        {4, {"dir/p.qz", 8, 9}},
        {6, {"dir/p.qz", 10, 9}},  // after a blank line
        {11, {"lib:x.qz", 21, 5}},  // a file name holding a colon
    };
    for (const auto& c : cases) {
        const QZInlineAsmSourceLine* found = map.sourceOf(c.combinedLine);
        ASSERT_NE(found, nullptr) << c.combinedLine;
        EXPECT_EQ(*found, c.expected) << c.combinedLine;
    }
    // Outside every block, the markers themselves and blank lines stand for no qz line.
    for (uint64_t line : {1, 2, 5, 7, 8, 9, 10, 12, 13})
        EXPECT_EQ(map.sourceOf(line), nullptr) << line;
}

TEST(InlineAsmLines, PutsQzaMessagesAtTheQzLineAndKeepsTheRest) {
    const QZInlineAsmLineMap map(kCombined);
    const std::string messages =
        "qza: warning: c.asm:11: label 'x' odd\n"
        "qza: error: c.asm:6: not a label, instruction, directive, assignment or macro call: 'LDQ #1'\n"
        "qza: error: c.asm:8: outside any block\n"
        "qza: error: other.asm:6: another file's line 6\n"
        "qza: error: c.asm:11: undefined symbol 'nowhere'";
    EXPECT_EQ(withInlineAsmSourceLines(messages, "c.asm", map),
              "lib:x.qz:21:5: warning: in inline assembly: label 'x' odd\n"
              "dir/p.qz:10:9: error: in inline assembly: not a label, instruction, directive, assignment or macro "
              "call: 'LDQ #1'\n"
              "qza: error: c.asm:8: outside any block\n"
              "qza: error: other.asm:6: another file's line 6\n"
              "lib:x.qz:21:5: error: in inline assembly: undefined symbol 'nowhere'\n");
    EXPECT_EQ(withInlineAsmSourceLines(messages, "c.asm", map, true),
              "lib:x.qz:21:5: warning: in inline assembly: label 'x' odd\n"
              "dir/p.qz:10:9: error: in inline assembly: not a label, instruction, directive, assignment or macro "
              "call: 'LDQ #1'\n"
              "lib:x.qz:21:5: error: in inline assembly: undefined symbol 'nowhere'\n");
    EXPECT_EQ(withInlineAsmSourceLines(messages, "c.asm", QZInlineAsmLineMap("    RTS\n"), true), "");
}

// qza names a '.' label the block never defined under the global label above it, which the user
// never wrote; the qz-line message names it as written.
TEST(InlineAsmLines, AnUndefinedDotLabelIsNamedAsWritten) {
    const QZInlineAsmLineMap map(kCombined);
    EXPECT_EQ(withInlineAsmSourceLines("qza: error: c.asm:11: undefined symbol '_main__bb_entry.top'", "c.asm", map,
                                       true),
              "lib:x.qz:21:5: error: in inline assembly: undefined symbol '.top': this block defines no '.top' (a "
              "'.' label belongs to the block that defines it)\n");
}

// A '.' label the block defines below a label of its own without '.' belongs to that label: a
// branch above the label does not find it, and the message says where it belongs.
TEST(InlineAsmLines, ADotLabelBelowAPlainLabelBelongsToIt) {
    const QZInlineAsmLineMap map(
        "_main:\n"
        "    ; inline asm from p.qz:3:5\n"  // 2
        "\n"                                // 3: line 3
        "        BNE .over~a1\n"            // 4: line 4
        "    lp: DEX\n"                      // 5: line 5
        "    .over~a1: NOP\n"               // 6: line 6
        "    ; end of inline asm\n");
    EXPECT_EQ(withInlineAsmSourceLines("qza: error: c.asm:4: undefined symbol '_main__bb_entry.over~a1'", "c.asm", map,
                                       true),
              "p.qz:4:5: error: in inline assembly: undefined symbol '.over': this block defines '.over' below its "
              "label 'lp:', to which it belongs (a '.' label belongs to the last label without '.' above it); define "
              "'.over' above 'lp:', or give it a name without '.'\n");
}

// A message at a line of a file a block includes stands at the block's .include line, naming
// the function and the included file's line.
TEST(InlineAsmLines, AMessageInAnIncludedFileStandsAtTheBlock) {
    const QZInlineAsmLineMap map(
        "_beep:\n"
        "_beep__bb_entry:\n"
        "    ; inline asm from p.qz:3:5\n"            // 3
        "        .include \"tone.inc\"\n"          // 4: line 3, column 5
        "    ; end of inline asm\n");
    EXPECT_EQ(withInlineAsmSourceLines("qza: error: tone.inc:2 (included at c.asm:4): undefined symbol 'pich'\n"
                                       "qza: error: tone.inc:2 (included at other.asm:4): kept as it is",
                                       "c.asm", map),
              "p.qz:3:5: error: in inline assembly of 'beep', in tone.inc:2 (which the block includes): undefined "
              "symbol 'pich'\n"
              "qza: error: tone.inc:2 (included at other.asm:4): kept as it is\n");
}

// A '.' label the block defines carries the block's mark in the combined file; the qz-line
// message shows the line as the user wrote it.
TEST(InlineAsmLines, ABlocksOwnDotLabelIsNamedAsWritten) {
    const QZInlineAsmLineMap map(kCombined);
    EXPECT_EQ(withInlineAsmSourceLines("qza: error: c.asm:11: not a label, instruction, directive, assignment or "
                                       "macro call: 'BNQ .top~a12'",
                                       "c.asm", map, true),
              "lib:x.qz:21:5: error: in inline assembly: not a label, instruction, directive, assignment or macro "
              "call: 'BNQ .top'\n");
}

}  // namespace
