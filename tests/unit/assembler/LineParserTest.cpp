// The line parser: labels, assignments, directives, instructions and comment stripping.
#include <gtest/gtest.h>

#include "AssemblerTestSupport.h"

namespace {

using T = QAParsedLineType;

// Feeds single source lines to the parser and checks the type, label, operand and byte size it
// gives back, without assembling them. The parse helper supplies the parsed line, and labelOf
// turns its label into an optional string that holds its own copy, so a missing label compares as
// unequal instead of being dereferenced. The comment tests also call stripComment directly to see
// the text before trimming. The last test goes through assemble() to show that the parsed size and
// text agree with the bytes produced.
std::optional<std::string> labelOf(const QAParsedLine& line) {
    return line.label() ? std::optional<std::string>(*line.label()) : std::nullopt;
}

// One static assembler serves all calls, so no expectation may depend on which lines were parsed
// before. The fixed 7 is the line number that the label test expects back in sourceLine.
QAParsedLine parse(const std::string& text) {
    static QAAssembler assembler;
    return assembler.parseLine(text, 7);
}

TEST(LineParser, LabelsAndTheirScopes) {
    auto line = parse("loop: NOP");
    EXPECT_EQ(labelOf(line), "loop");
    EXPECT_FALSE(line.labelIsLocal);
    EXPECT_EQ(line.type, T::Instruction);
    EXPECT_EQ(line.sourceLine, 7u);
    EXPECT_EQ(line.rawText, "loop: NOP");

    // Without a colon the first word is no label, and as it is no mnemonic either, the NOP after
    // it is not picked up.
    EXPECT_EQ(parse("loop NOP").type, T::Empty);
    EXPECT_FALSE(labelOf(parse("loop NOP")).has_value());
    line = parse(".loop:");
    EXPECT_EQ(line.type, T::Label);
    EXPECT_EQ(labelOf(line), ".loop");
    EXPECT_TRUE(line.labelIsLocal);
    // The ">" marks the label as local and is dropped from the name, whereas ".loop" above keeps
    // its dot.
    line = parse(">tmp:");
    EXPECT_EQ(labelOf(line), "tmp");
    EXPECT_TRUE(line.labelIsLocal);
    // A name starting with a digit is refused as a label, and the instruction after the colon is
    // then not recognised either.
    EXPECT_FALSE(labelOf(parse("1abc: NOP")).has_value());
    EXPECT_EQ(parse("1abc: NOP").type, T::Empty);
    line = parse("lbl: FOO bar");  // nothing recognised, label still defined
    EXPECT_EQ(line.type, T::Empty);
    EXPECT_EQ(labelOf(line), "lbl");
}

TEST(LineParser, Assignments) {
    auto line = parse("X = $10");
    EXPECT_EQ(line.type, T::Assignment);
    EXPECT_EQ(line.assignName(), "X");
    EXPECT_EQ(line.assignValue(), "$10");
    EXPECT_EQ(parse("X=5").type, T::Assignment);
    EXPECT_EQ(parse("=5").type, T::Empty);
    // A known mnemonic wins over the assignment form, so "= 5" is left as its operand and no
    // symbol named LDA is made.
    line = parse("LDA = 5");
    EXPECT_EQ(line.type, T::Instruction);
    EXPECT_EQ(line.operand, "= 5");
}

TEST(LineParser, DirectivesAndSizes) {
    EXPECT_EQ(parse(".ORG $2000").type, T::Org);
    EXPECT_EQ(parse(".Org $2000").operand, "$2000");
    // A tab separates a directive from its operand as a blank does.
    EXPECT_EQ(parse(".org\t$2000").type, T::Org);
    EXPECT_EQ(parse(".org\t$2000").operand, "$2000");
    EXPECT_EQ(parse(".byte\t7").byteSize, 1u);
    // A directive that lacks its required operand is reported as Empty, not as Org with an empty
    // operand.
    EXPECT_EQ(parse(".org").type, T::Empty);
    // The directive name must match as a whole word; a prefix is not enough.
    EXPECT_EQ(parse(".orgy $2000").type, T::Empty);
    EXPECT_EQ(parse(".byte 1,2,3").byteSize, 3u);
    // Sizes come from counting items, so undefined names are fine here: two words of 2 bytes make
    // 4.
    EXPECT_EQ(parse(".word a,b").byteSize, 4u);
    EXPECT_EQ(parse(".long 1").byteSize, 4u);
    // The size includes a terminating zero: two characters plus one is 3. The operand holds the
    // text without its quotes.
    EXPECT_EQ(parse(".string \"HI\"").byteSize, 3u);
    EXPECT_EQ(parse(".string \"HI\"").operand, "HI");
    EXPECT_EQ(parse(".string HI").byteSize, 3u);
    EXPECT_EQ(parse(".string \"\xC3\xA9\"").byteSize, 3u);  // é is two UTF-8 bytes
    // Here the size is the operand's value, not the number of items.
    EXPECT_EQ(parse(".space 300").byteSize, 300u);
    EXPECT_EQ(parse(".spill_point").type, T::SpillPoint);
    EXPECT_EQ(parse(".spill_point now").type, T::SpillPoint);
    // The shorter .cloaked_segment is a prefix of this name, so the two must be told apart by the
    // full word.
    EXPECT_EQ(parse(".cloaked_segment_end").type, T::CloakedSegmentEnd);
    EXPECT_EQ(parse(".cloaked_segment $A000 3").operand, "$A000 3");
    EXPECT_EQ(parse(".bank A").type, T::Bank);
    EXPECT_EQ(parse(".code_regions $2000-$9BFF").type, T::CodeRegions);
    EXPECT_EQ(parse(".shadow_ranges $D000-$D7FF").type, T::ShadowRanges);
    EXPECT_EQ(parse(".shadow_stage $0600").type, T::ShadowStage);
}

TEST(LineParser, CommentsAndQuotes) {
    auto line = parse("LDA #1 ; comment ; more");
    EXPECT_EQ(line.mnemonic, "LDA");
    EXPECT_EQ(line.operand, "#1");
    EXPECT_EQ(parse(".string \"a;b\"").operand, "a;b");
    // Quotes protect a ":" from being taken as a label and a ";" inside single quotes.
    line = parse(".string \"x: y\" ; note");
    EXPECT_FALSE(labelOf(line));
    EXPECT_EQ(line.type, T::String);
    EXPECT_EQ(line.operand, "x: y");
    // The blank before the comment stays, because stripComment only cuts and does not trim.
    EXPECT_EQ(QAAssembler::stripComment("LDA #';' ; c"), "LDA #';' ");
    // Only a character literal protects: an apostrophe elsewhere is text, and the comment after
    // it is still a comment.
    EXPECT_EQ(QAAssembler::stripComment(".string Don't ; note"), ".string Don't ");
    EXPECT_EQ(parse(".string Don't ; note").operand, "Don't");
    EXPECT_EQ(parse(".string \"it's;\" ; note").operand, "it's;");
    // Both literals survive, and the cut falls at the first ";" outside them, not at the last one.
    EXPECT_EQ(QAAssembler::stripComment("CMP #';' : LDA #'x' ; c ; d"), "CMP #';' : LDA #'x' ");
    EXPECT_EQ(QAAssembler::stripComment("no comment"), "no comment");
    // An "=" inside quotes must not turn the line into an assignment.
    line = parse(".string \"a=b\"");
    EXPECT_EQ(line.type, T::String);
    EXPECT_EQ(line.operand, "a=b");
}

TEST(LineParser, StringWithColonAssemblesWhole) {
    const auto outcome = assemble(".org $2000\n.string \"A:B\"\n.byte 1\n");
    // Three characters, the terminating zero and the following .byte give five bytes. Splitting
    // the string at its colon would change them.
    EXPECT_EQ(outcome.firstBytes(), bytes({'A', ':', 'B', 0, 1}));
}

}  // namespace
