// The note that puts the largest part of qza's region-overflow list at its qz declaration.
#include <gtest/gtest.h>

#include "programs/corpus_sweep/RegionOverflowNote.h"

namespace {

// Both messages stop right after the list's header, so each test appends the entries it needs. The
// 25594 bytes are the two inclusive ranges added up: $5FFF-$2400+1 is 15360 and $FFF9-$D800+1 is
// 10234. The entries appended below do not add up to the 32112 of the header, and the note never
// quotes that total.
const std::string kOverflow =
    "qza: error: c.asm:436: program exceeds the declared .code_regions (last region ends at $FFF9, tried to emit "
    "past it at PC $D800). Reduce code size or add a larger region to the layout.\n"
    "qza: error: c.asm:436: what the code regions ($2400-$5FFF, $D800-$FFF9: 25594 bytes) are given, largest first "
    "(32112 bytes in all):\n";

TEST(RegionOverflowNote, NamesTheLargestPartAtItsDeclarationWithItsRemedy) {
    // The region's size and ranges here are those of the list header in kOverflow, so a change to
    // either text must be made in both.
    const std::string fits = "the program does not fit the 25594 bytes of the main region ($2400-$5FFF, "
                             "$D800-$FFF9) (qza's list above): ";
    // The first entry is the largest one. Its position moves to the front in the form of a
    // compiler error, and the kind of part (global, function, local, main) picks the remedy that
    // ends the note.
    EXPECT_EQ(regionOverflowNote(kOverflow + "   12000  global 'table' (dir/p.qz:3:1)\n"
                                             "    4821  the runtime\n"),
              "dir/p.qz:3:1: error: global 'table' takes 12000 bytes, the most of what the 6502's main region is "
              "given, and " + fits + "the program's data stays there with 'main' and the runtime: make 'table' "
              "smaller, or create it with new in main, on the heap, which has banks of its own\n");
    // The last line of the text, without its newline, is read as well.
    EXPECT_EQ(regionOverflowNote(kOverflow + "   20000  function 'Box.fill' (p.qz:7:5)"),
              "p.qz:7:5: error: function 'Box.fill' takes 20000 bytes, the most of what the 6502's main region is "
              "given, and " + fits + "'Box.fill' stays there because its address is taken (a function pointer "
              "or a table reaches it), and the functions it calls go into code banks: move its work into them\n");
    // A local kept in a static slot (main's, or a leaf's) is a part of its own, named as written.
    EXPECT_EQ(regionOverflowNote(kOverflow + "   10000  local 'samplesA' of function 'main' (p.qz:4:5)\n"
                                             "   10000  local 'samplesB' of function 'main' (p.qz:5:5)\n"),
              "p.qz:4:5: error: local 'samplesA' of function 'main' takes 10000 bytes, the most of what the 6502's "
              "main region is given, and " + fits + "'main' keeps it in a static slot, with the program's data, "
              "'main' and the runtime: make 'samplesA' a pointer created with new, on the heap, which has banks of "
              "its own\n");
    // 'main' is listed as a function like 'Box.fill', but its name selects another remedy: it
    // stays in the main region whether or not its address is taken.
    EXPECT_EQ(regionOverflowNote(kOverflow + "   23000  function 'main' (p.qz:5:1)\n    2000  the runtime\n"),
              "p.qz:5:1: error: function 'main' takes 23000 bytes, the most of what the 6502's main region is "
              "given, and " + fits + "the other functions go into code banks, and 'main' never does: move main's "
              "work into functions it calls\n");
}

TEST(RegionOverflowNote, NothingWithoutADeclaredLargestPart) {
    // In the first case the runtime is largest and has no source position; the smaller 'main' has
    // one but must not be blamed in its place. The others are a list header without entries, an
    // overflow without a list, and no text at all.
    const std::string cases[] = {
        kOverflow + "    9000  the runtime\n     300  function 'main' (p.qz:5:1)\n",
        kOverflow,
        "qza: error: c.asm:3: program exceeds the declared .code_regions (last region ends at $9BFF, tried to emit "
        "past it at PC $9BF0). Reduce code size or add a larger region to the layout.\n",
        "",
    };
    for (const auto& text : cases) EXPECT_EQ(regionOverflowNote(text), "") << text;
}

}  // namespace
