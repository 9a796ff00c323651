// Messages name the file and line where the text stands as written, through includes, macro
// bodies and long-branch rewrites, and the instruction as the user wrote it; lines that are
// nothing the assembler knows are errors there.
#include <gtest/gtest.h>

#include "AssemblerTestSupport.h"

namespace {

using Texts = std::vector<std::string>;

TEST(SourceLocations, PassTwoMessagesCountTheLinesAsWritten) {
    // The far branch becomes three lines before LDA (far), which still stands on line 5.
    auto outcome = assemble(".org $2000\nBNE far\n.space 200\nfar: NOP\nLDA (far)\n", "five.asm");
    EXPECT_EQ(outcome.errors, (Texts{"five.asm:5: invalid addressing mode for LDA"}));

    outcome = assemble(".org $2000\nLDA #256\n");
    EXPECT_EQ(outcome.errors, (Texts{"test.asm:2: immediate value out of range (256)"}));
}

TEST(SourceLocations, UndefinedNamesAreLocatedAndNamedAsWritten) {
    auto outcome = assemble(".org $2000\nNOP\nLDA zz\n");
    EXPECT_EQ(outcome.errors, (Texts{"test.asm:3: undefined symbol 'zz', using 0"}));

    // The far branch to nowhere was rewritten into a JMP; the messages still name the BNE on
    // line 2.
    outcome = assemble(".org $2000\nBNE nowhere\nNOP\n");
    EXPECT_EQ(outcome.errors, (Texts{"test.asm:2: undefined symbol 'nowhere', using 0"}));
    EXPECT_TRUE(outcome.warningContains(
        "test.asm:2: BNE nowhere resolves to $0000 — probable undefined symbol (compiler internal error?)"));

    // Pass 1's uses are located too.
    EXPECT_EQ(assemble("NOP\n.org nowhere\n").errors, (Texts{"test.asm:2: undefined symbol 'nowhere', using 0"}));
}

TEST(SourceLocations, MacroBodyLinesStandInTheirDefinition) {
    const auto outcome = assemble(".macro put v\n    LDA #v\n    STA $80\n.org $2000\nput 1\nput 300\n");
    EXPECT_EQ(outcome.errors, (Texts{"test.asm:2: immediate value out of range (300)"}));
}

class IncludedLocations : public ScratchFilesTest {};

TEST_F(IncludedLocations, EachMessageNamesItsOwnFile) {
    write("inc.asm", "x: NOP\nNOP\nNOP\n");
    // Line 8 of d.asm duplicates a label of line 3; the three included lines do not count.
    const std::string main = ".org $2000\n.include \"inc.asm\"\na: NOP\nNOP\nNOP\nNOP\nNOP\na: NOP\n";
    auto outcome = assemble(main, dir + "/d.asm");
    EXPECT_EQ(outcome.errors, (Texts{dir + "/d.asm:8: duplicate label 'a'"}));

    // An error inside the included file names it; one below the include names the main file.
    write("bad.asm", "NOP\nLDA #999\n");
    outcome = assemble(".org $2000\n.include \"bad.asm\"\nLDA #-200\n", dir + "/d.asm");
    EXPECT_EQ(outcome.errors, (Texts{dir + "/bad.asm:2: immediate value out of range (999)",
                                     dir + "/d.asm:3: immediate value out of range (-200)"}));

    outcome = assemble(".org $2000\nNOP\n.include \"absent.asm\"\n", dir + "/d.asm");
    EXPECT_EQ(outcome.errors, (Texts{dir + "/d.asm:3: Cannot find include file 'absent.asm'"}));
}

// Every line is a label, instruction, directive, assignment or macro call; anything else is an
// error at its line rather than a line that silently vanishes.
TEST(UnrecognisedLines, AreErrorsAtTheirLine) {
    const char* lines[] = {".text \"HELLO\"", ".db 1,2", "lda# 2", "LDAX #1", "loop NOP", "1abc: NOP",
                           "lbl: FOO bar", ".org", ".bytes 1"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const auto outcome = assemble(std::string(".org $2000\n") + line + " ; note\nNOP\n");
        EXPECT_FALSE(outcome.segments);
        EXPECT_EQ(outcome.errors,
                  (Texts{std::string("test.asm:2: not a label, instruction, directive, assignment or macro call: '") +
                         line + "'"}));
    }
    // A call inside a macro body is not expanded: said so at the body line.
    EXPECT_EQ(assemble(".macro inner\n    NOP\n.macro outer\n    inner\n.org $2000\nouter\n").errors,
              (Texts{"test.asm:4: macro 'inner' is called inside a macro body, where calls are not expanded"}));
}

TEST(UnrecognisedLines, ATabSeparatesADirectiveFromItsOperand) {
    const auto outcome = assemble(".org\t$3000\nLDA #1\n.byte\t7\n.word\t$1234\n.space\t1\n.string\t\"A\"\nRTS\n");
    ASSERT_TRUE(outcome.segments) << outcome.errors.at(0);
    ASSERT_EQ(outcome.segments->size(), 1u);
    EXPECT_EQ((*outcome.segments)[0].origin, 0x3000);
    EXPECT_EQ(outcome.firstBytes(), bytes({0xA9, 1, 7, 0x34, 0x12, 0, 'A', 0, 0x60}));
}

}  // namespace
