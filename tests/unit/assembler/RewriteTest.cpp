// Far conditional branches rewritten to an inverted branch over a JMP, at the exact distances,
// and cross-bank calls rewritten to their staging entries.
#include <gtest/gtest.h>

#include "AssemblerTestSupport.h"

namespace {

// A branch at $2000 to $2000 + 2 + distance (forward), padded with .space.
std::string forwardBranch(int distance) {
    return ".org $2000\nBNE far\n.space " + std::to_string(distance) + "\nfar: NOP\n";
}

TEST(LongBranch, ForwardDistances) {
    auto outcome = assemble(forwardBranch(127));
    ASSERT_TRUE(outcome.segments);
    EXPECT_EQ(outcome.firstBytes()[0], 0xD0);
    EXPECT_EQ(outcome.firstBytes()[1], 0x7F);

    outcome = assemble(forwardBranch(128));
    ASSERT_TRUE(outcome.segments) << outcome.firstError();
    // BEQ over the JMP, JMP far; far moved by 3 bytes to $2000 + 5 + 128.
    const auto b = outcome.firstBytes();
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 5), bytes({0xF0, 0x03, 0x4C, 0x85, 0x20}));
}

TEST(LongBranch, BackwardDistances) {
    // back at $2002, branch at $2080: -128 stays; at $2081 (-129) it is rewritten.
    auto outcome = assemble(".org $2000\nNOP\nNOP\nback: .space 126\nBNE back\n");
    ASSERT_TRUE(outcome.segments);
    auto b = outcome.firstBytes();
    EXPECT_EQ(std::vector<uint8_t>(b.end() - 2, b.end()), bytes({0xD0, 0x80}));
    outcome = assemble(".org $2000\nNOP\nback: .space 127\nBNE back\n");
    ASSERT_TRUE(outcome.segments);
    b = outcome.firstBytes();
    EXPECT_EQ(std::vector<uint8_t>(b.end() - 5, b.end()), bytes({0xF0, 0x03, 0x4C, 0x01, 0x20}));
}

TEST(LongBranch, ReplacementLinesAndCounter) {
    QAAssembler assembler;
    assembleWith(assembler, ".org $2000\nBNE far\n.space 200\nfar: NOP\n");
    std::vector<std::string> lines = {".org $2000", "BNE far", ".space 200", "far: NOP"};
    assembler.pass1(lines, "t.s");
    EXPECT_EQ(assembler.rewriteLongBranches(lines), 1u);
    EXPECT_EQ(lines, (std::vector<std::string>{".org $2000", "    BEQ _qlb_1 ; longbr", "    JMP far", "_qlb_1:",
                                               ".space 200", "far: NOP"}));
}

TEST(LongBranch, BraBecomesJmpAndTwoLinesAreCounted) {
    QAAssembler assembler;
    std::vector<std::string> lines = {".org $2000", "BRA far", "BCC far", ".space 200", "far: NOP"};
    assembler.assembleSource("", "t.s");
    assembler.pass1(lines, "t.s");
    EXPECT_EQ(assembler.rewriteLongBranches(lines), 2u);
    EXPECT_EQ(lines, (std::vector<std::string>{".org $2000", "    JMP far", "    BCS _qlb_0 ; longbr", "    JMP far",
                                               "_qlb_0:", ".space 200", "far: NOP"}));
}

TEST(LongBranch, LabelAndOtherPiecesOfTheLineAreKept) {
    const auto outcome = assemble(".org $2000\nmain:\n.top: LDX #1 : BNE far : INX\n.space 200\nfar: JMP main.top\n");
    ASSERT_TRUE(outcome.segments) << outcome.firstError();
    const auto b = outcome.firstBytes();
    // LDX #1, BEQ +3, JMP far, INX ... then far: JMP main.top ($2000).
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8), bytes({0xA2, 0x01, 0xF0, 0x03, 0x4C, 0xD0, 0x20, 0xE8}));
    EXPECT_EQ(std::vector<uint8_t>(b.end() - 3, b.end()), bytes({0x4C, 0x00, 0x20}));
}

TEST(LongBranch, VerboseNotesLeadTheWarnings) {
    QAAssembler assembler;
    assembler.setVerbose(true);
    // The second iteration's rewrite pushes the second branch out of reach.
    std::string src = ".org $2000\nBNE tb\nBNE ta\n.space 124\ntb: NOP\n.space 10\nta: NOP\n";
    const auto outcome = assembleWith(assembler, src);
    ASSERT_TRUE(outcome.segments) << outcome.firstError();
    EXPECT_EQ(outcome.warnings, (std::vector<std::string>{"iteration 1: rewrote 1 long branch",
                                                          "iteration 2: rewrote 1 long branch"}));
    QAAssembler quiet;
    EXPECT_TRUE(assembleWith(quiet, src).warnings.empty());
}

// A chain of backward branches in which each rewrite pushes the next branch out of reach, so
// the chain needs one iteration per branch.
std::string cascade(int branches) {
    std::string src = ".org $2000\nL1: .space 127\n";
    for (int i = 1; i <= branches; ++i) {
        src += "L" + std::to_string(i + 1) + ": BNE L" + std::to_string(i) + "\n";
        if (i < branches) src += ".space 122\n";
    }
    return src;
}

TEST(LongBranch, IterationsStopAfterTheEighth) {
    QAAssembler eight;
    eight.setVerbose(true);
    const auto done = assembleWith(eight, cascade(8));
    ASSERT_TRUE(done.segments) << done.firstError();
    EXPECT_EQ(done.warnings.size(), 8u);

    // The ninth branch would need a ninth round: pass 2 reports it.
    QAAssembler nine;
    nine.setVerbose(true);
    const auto cut = assembleWith(nine, cascade(9));
    EXPECT_FALSE(cut.segments);
    ASSERT_EQ(cut.errors.size(), 1u);
    EXPECT_NE(cut.errors[0].find("branch out of range (-129) — BNE L9"), std::string::npos) << cut.firstError();
    // The message says the rewriting stopped, and what to write instead.
    EXPECT_NE(cut.errors[0].find("; qza's rewriting of far branches stopped after 8 rounds with branches still out "
                                 "of reach: write this one as the opposite branch over a JMP (for BNE far: BEQ over "
                                 "/ JMP far / over:)"),
              std::string::npos)
        << cut.firstError();

    EXPECT_EQ(cut.warnings.size(), 8u);
    EXPECT_EQ(cut.warnings.back(), "iteration 8: rewrote 1 long branch");
}

TEST(LongBranch, UndefinedBranchTargetIsAnError) {
    const auto outcome = assemble(".org $2000\nBNE nowhere\n");
    EXPECT_FALSE(outcome.segments);
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{"test.asm:2: undefined symbol 'nowhere'"}));
}

TEST(CrossBank, CallsIntoAnotherBankGoThroughTheStagingEntry) {
    QAAssembler assembler;
    assembler.setBankWindowStart(0x4000);
    assembler.setBankWindowEnd(0x7FFF);
    std::vector<std::string> lines = {".bank A", "fn: RTS", "inner: JSR fn", ".org $2000",
                                      "JSR fn ; call",  "jsr fn", "JMP inner : JSR fn",
                                      "JSR fn ; note: calls bank A", "_fn: RTS", "_inner: RTS"};
    assembler.assembleSource("", "t.s");
    assembler.pass1(lines, "t.s");
    EXPECT_EQ(assembler.rewriteCrossBankCalls(lines), 4u);
    EXPECT_EQ(lines[2], "inner: JSR fn");     // same bank: left alone
    EXPECT_EQ(lines[4], " JSR _fn ; call");  // the comment stays as written
    // A ":" in the comment separates nothing: the call is rewritten, the comment kept.
    EXPECT_EQ(lines[7], " JSR _fn ; note: calls bank A");
    EXPECT_EQ(lines[5], "jsr fn");         // the text is matched as written: stays a direct call
    // The pieces of a compound line stay separate pieces.
    EXPECT_EQ(lines[6], " JMP _inner : JSR _fn");
}

// The rewritten call would name a label the text never wrote: the missing staging entry is
// named at the call.
TEST(CrossBank, CallWithoutAStagingEntryIsAnErrorAtTheCall) {
    QAAssembler assembler;
    assembler.setBankWindowStart(0x4000);
    assembler.setBankWindowEnd(0x7FFF);
    const auto outcome = assembleWith(assembler, ".org $2000\nmain:\n  JSR one\n  RTS\n.bank b1\none:\n  RTS\n");
    EXPECT_FALSE(outcome.segments);
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{
                                  "test.asm:3: JSR one calls into another bank: a cross-bank call needs a staging entry "
                                  "'_one'"}));
}

TEST(CrossBank, CommentWithAColonKeepsTheCall) {
    QAAssembler assembler;
    assembler.setBankWindowStart(0x4000);
    assembler.setBankWindowEnd(0x7FFF);
    const auto outcome = assembleWith(
        assembler, ".org $2000\nJSR fn ; note: calls bank A\n_fn: RTS\n.bank A\nfn: RTS\n");
    ASSERT_TRUE(outcome.segments) << outcome.firstError();
    EXPECT_EQ(outcome.firstBytes(), bytes({0x20, 0x03, 0x20, 0x60}));
}

TEST(CrossBank, CallWrittenInLowerCaseAssemblesDirect) {
    QAAssembler assembler;
    assembler.setBankWindowStart(0x4000);
    assembler.setBankWindowEnd(0x7FFF);
    // No staging entry is needed: the call is not rewritten.
    const auto outcome = assembleWith(assembler, ".org $2000\njsr fn\n.bank A\nfn: RTS\n");
    ASSERT_TRUE(outcome.segments) << outcome.firstError();
    EXPECT_EQ(outcome.firstBytes(), bytes({0x20, 0x00, 0x40}));
}

TEST(CrossBank, NothingWithoutBanks) {
    QAAssembler assembler;
    std::vector<std::string> lines = {".org $2000", "fn: RTS", "JSR fn"};
    assembler.assembleSource("", "t.s");
    assembler.pass1(lines, "t.s");
    EXPECT_EQ(assembler.rewriteCrossBankCalls(lines), 0u);
}

TEST(CrossBank, AssembledCallUsesTheStagingLabel) {
    QAAssembler assembler;
    assembler.setBankWindowStart(0x4000);
    assembler.setBankWindowEnd(0x7FFF);
    const auto outcome =
        assembleWith(assembler, ".org $2000\nJSR fn\n_fn: RTS\n.bank A\nfn: RTS\n");
    ASSERT_TRUE(outcome.segments) << outcome.firstError();
    EXPECT_EQ(outcome.firstBytes(), bytes({0x20, 0x03, 0x20, 0x60}));
}

}  // namespace
