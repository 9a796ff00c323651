// The note that puts qza's errors in a program's inline assembly at the block's qz place.
#include <gtest/gtest.h>

#include "programs/corpus_sweep/InlineAsmErrorNote.h"

namespace {

// Lines 1-11 of a generated text: compiler code, two marked blocks, compiler code between and
// after them.
const std::string kGenerated =
    "_main:\n"                                       // 1
    "    LDA #1\n"                                   // 2
    "    ; inline asm at dir/p.qz:6:5\n"             // 3
    "    .top~a1 :\n"                                // 4
    "    LDA #$FF & 1\n"                             // 5
    "    ; end inline asm\n"                         // 6
    "    JSR helper\n"                               // 7
    "    ; inline asm at dir/p.qz:11:5\n"            // 8
    "    JMP _main__bb_entry.top\n"                  // 9
    "    ; end inline asm\n"                         // 10
    "    RTS\n";                                     // 11

TEST(InlineAsmErrorNote, AnErrorInsideABlockStandsAtTheBlock) {
    EXPECT_EQ(inlineAsmErrorNotes("qza: warning: c.asm:9: JMP resolves to $0000\n"
                                  "qza: error: c.asm:5: '& 1' after '$FF': qza has no '&' operator\n"
                                  "qza: error: c.asm:9: undefined symbol '_main__bb_entry.top'\n",
                                  kGenerated),
              "dir/p.qz:6:5: error: inline assembly: '& 1' after '$FF': qza has no '&' operator\n"
              "dir/p.qz:11:5: error: inline assembly: undefined symbol '.top': this block defines no '.top' (a '.' "
              "label belongs to the block that defines it)\n");
    // A name without '.' is told as qza tells it.
    EXPECT_EQ(inlineAsmErrorNotes("qza: error: c.asm:9: undefined symbol 'nosuch'", kGenerated),
              "dir/p.qz:11:5: error: inline assembly: undefined symbol 'nosuch'\n");
}

TEST(InlineAsmErrorNote, NothingForTheCompilersOwnLines) {
    const std::string cases[] = {
        "qza: error: c.asm:2: undefined symbol 'x'\n",   // before any block
        "qza: error: c.asm:7: undefined symbol 'helper'\n",  // between two blocks
        "qza: error: c.asm:11: something\n",             // after the last
        "qza: error: c.asm:400: past the end of the text\n",
        "qza: error: cannot write 'x.xex'\n",
        "",
    };
    for (const auto& errors : cases) EXPECT_EQ(inlineAsmErrorNotes(errors, kGenerated), "") << errors;
    EXPECT_EQ(inlineAsmErrorNotes("qza: error: c.asm:2: undefined symbol 'x'\n", "    ; inline asm\n    LDA x\n"), "");
}

}  // namespace
