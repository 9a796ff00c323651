// Pass 2: segments and .org, data directives, branch ranges, immediates, undefined names and
// the warnings that survive into the output.
#include <gtest/gtest.h>

#include "AssemblerTestSupport.h"

namespace {

std::vector<std::pair<uint16_t, size_t>> shape(const AssemblyOutcome& outcome) {
    std::vector<std::pair<uint16_t, size_t>> out;
    if (outcome.segments)
        for (const auto& s : *outcome.segments) out.emplace_back(s.origin, s.data.size());
    return out;
}

using Shape = std::vector<std::pair<uint16_t, size_t>>;

// An ".org" to where the bytes so far end continues their segment; any other opens a segment:
// a gap is never filled with zeros the text did not write, which the loader would write into
// memory.
TEST(Segments, OrgContinuesOrOpens) {
    EXPECT_EQ(shape(assemble("NOP\n")), (Shape{{0x0000, 1}}));
    EXPECT_EQ(shape(assemble(".org $2000\nJMP $1234\n.org $2003\nNOP\n")), (Shape{{0x2000, 4}}));
    EXPECT_EQ(shape(assemble(".org $2000\nRTS\n.org $2100\nNOP\n")), (Shape{{0x2000, 1}, {0x2100, 1}}));
    EXPECT_EQ(shape(assemble(".org $2000\nJMP $1234\n.org $2004\nNOP\n")), (Shape{{0x2000, 3}, {0x2004, 1}}));
    EXPECT_EQ(shape(assemble(".org $2000\nJMP $1234\n.org $2103\nNOP\n")), (Shape{{0x2000, 3}, {0x2103, 1}}));
    EXPECT_EQ(shape(assemble(".org $2000\nJMP $1234\n.org $2001\nNOP\n")), (Shape{{0x2000, 3}, {0x2001, 1}}));
    EXPECT_EQ(shape(assemble(".org $3000\n.org $3000\nNOP\n")), (Shape{{0x3000, 0}, {0x3000, 1}}));
    // A gap that ends a program adds nothing.
    EXPECT_EQ(shape(assemble(".org $2000\nJMP $1234\n.org $2010\n")), (Shape{{0x2000, 3}, {0x2010, 0}}));
    EXPECT_EQ(shape(assemble(".code_regions $2000-$20FF, $2100-$2FFF\n.org $20F0\nNOP\n.org $2100\nNOP\n")),
              (Shape{{0x20F0, 1}, {0x2100, 1}}));
    // Two addresses inside one of several declared regions: still two segments, no padding.
    EXPECT_EQ(shape(assemble(".code_regions $2000-$20FF, $2100-$2FFF\n.org $2000\nNOP\n.org $2010\nNOP\n")),
              (Shape{{0x2000, 1}, {0x2010, 1}}));
}

// The image writer files a segment as banked or main by its origin, so an ".org" into the bank
// window or out of it opens a segment even where the bytes before it end there.
TEST(Segments, OrgAcrossTheBankWindowEdgeOpensASegment) {
    const std::string regions = ".code_regions $2400-$5FFF, $D800-$FFF9\n";
    struct Case {
        const char* source;
        Shape expected;
        bool withRegions = true;
    };
    const Case cases[] = {
        {".org $5F80\nNOP\n.org $6000\nRTS\n", {{0x5F80, 1}, {0x6000, 1}}},
        {".org $5FFF\nNOP\n.org $6000\nRTS\n", {{0x5FFF, 1}, {0x6000, 1}}, false},
        {".org $9FFF\nNOP\n.org $A000\nRTS\n", {{0x9FFF, 1}, {0xA000, 1}}},
        // inside the window, and outside it, a segment goes on where its bytes end
        {".org $6000\nNOP\n.org $6001\nRTS\n", {{0x6000, 2}}},
        {".org $A000\nNOP\n.org $A001\nRTS\n", {{0xA000, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        QAAssembler assembler;
        assembler.setBankedMode(true);
        assembler.setBankWindowStart(0x6000);
        assembler.setBankWindowEnd(0x9FFF);
        EXPECT_EQ(shape(assembleWith(assembler, (c.withRegions ? regions : "") + c.source)), c.expected);
    }
    // Without a bank window nothing changes.
    EXPECT_EQ(shape(assemble(".org $5FFF\nNOP\n.org $6000\nRTS\n")), (Shape{{0x5FFF, 2}}));
}

// The window the banked writer files by is the one split too: its default ($4000-$7FFF) when
// banked output is on without a window, and each half of a split window, and region C.
TEST(Segments, OrgAcrossAnyPartOfTheBankedWindowOpensASegment) {
    QAAssembler defaults;
    defaults.setBankedMode(true);
    EXPECT_EQ(shape(assembleWith(defaults, ".org $3FFF\nNOP\n.org $4000\nRTS\n")), (Shape{{0x3FFF, 1}, {0x4000, 1}}));

    QAAssembler split;
    split.setBankedMode(true);
    split.setHasSplitBanking(true);
    split.setDataWindowStart(0x6000);
    split.setDataWindowEnd(0x6FFF);
    split.setRegCWindowStart(0x7000);
    split.setRegCWindowEnd(0x7FFF);
    split.setRegCBankRegLo(0x84);
    EXPECT_EQ(shape(assembleWith(split, ".org $5FFF\nNOP\n.org $6000\nRTS\n.org $6FFF\nNOP\n.org $7000\nRTS\n")),
              (Shape{{0x5FFF, 1}, {0x6000, 1}, {0x6FFF, 1}, {0x7000, 1}}));
    EXPECT_EQ(shape(assembleWith(split, ".org $6000\nNOP\n.org $6001\nRTS\n")), (Shape{{0x6000, 2}}));
}

TEST(Segments, CloakedAndBankSegments) {
    auto outcome = assemble(".cloaked_segment $A000 none\nNOP\n.cloaked_segment_end\nNOP\n.cloaked_segment $B000 3\n");
    ASSERT_TRUE(outcome.segments);
    const auto& s = *outcome.segments;
    ASSERT_EQ(s.size(), 3u);
    EXPECT_TRUE(s[0].isCloaked);
    EXPECT_EQ(s[0].cloakedBankIndex, -1);
    EXPECT_FALSE(s[1].isCloaked);
    EXPECT_EQ(s[1].origin, 0xA001);
    EXPECT_EQ(s[2].cloakedBankIndex, 3);
    EXPECT_EQ(s[2].origin, 0xB000);
}

TEST(DataDirectives, BytesWordsLongsStringsSpace) {
    const auto outcome = assemble(".org $2000\n.byte 1,$FF,-1\n.word $1234\n.long $11223344\n.string \"Hi\"\n.space 2\n");
    EXPECT_EQ(outcome.firstBytes(),
              bytes({1, 0xFF, 0xFF, 0x34, 0x12, 0x44, 0x33, 0x22, 0x11, 'H', 'i', 0, 0, 0}));
}

// A value that does not fit its byte, word or long is an error, as for immediates: keeping its
// low bytes would store another value without a word.
TEST(DataDirectives, ValuesMustFitTheirWidth) {
    EXPECT_EQ(assemble(".org $2000\n.byte -128, 255\n.word -32768, 65535\n.long -2147483648, $FFFFFFFF\n").firstBytes(),
              bytes({0x80, 0xFF, 0x00, 0x80, 0xFF, 0xFF, 0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}));
    const std::pair<const char*, const char*> cases[] = {
        {".byte 300", "test.asm:2: .byte value out of range (300)"},
        {".byte 1, -129", "test.asm:2: .byte value out of range (-129)"},
        {".byte 256", "test.asm:2: .byte value out of range (256)"},
        {".word 65536", "test.asm:2: .word value out of range (65536)"},
        {".word -32769", "test.asm:2: .word value out of range (-32769)"},
        {".long $100000000", "test.asm:2: .long value out of range (4294967296)"},
        {".long -2147483649", "test.asm:2: .long value out of range (-2147483649)"},
    };
    for (const auto& [line, error] : cases) {
        SCOPED_TRACE(line);
        const auto outcome = assemble(std::string(".org $2000\n") + line + "\n");
        EXPECT_FALSE(outcome.segments);
        EXPECT_EQ(outcome.errors, (std::vector<std::string>{error}));
    }
}

TEST(Branches, RangeAndWrap) {
    auto outcome = assemble(".org $FFF0\nBNE $0010\n");
    ASSERT_TRUE(outcome.segments) << outcome.firstError();
    EXPECT_EQ(outcome.firstBytes(), bytes({0xD0, 0x1E}));
    // BRA rewritten to JMP when far; a far branch that the rewrites cannot fix in time is
    // reported by pass 2 (here: a branch to itself is in range, so force one via an equate).
    QAAssembler assembler;
    std::vector<std::string> lines = {".org $2000", "BNE $2100"};
    assembler.assembleSource("", "t.s");
    assembler.pass1(lines, "t.s");
    assembler.pass2();
    ASSERT_EQ(assembler.errors().size(), 1u);
    EXPECT_EQ(assembler.errors()[0], "t.s:2: branch out of range (254) — BNE $2100 at $2000 → $2100");
}

// The edges of a branch's reach: +127 and -128 are encoded, +128 and -129 are not, both in pass 2
// and in the decision to rewrite a branch into a JMP.
TEST(Branches, EdgesOfTheReach) {
    struct Case {
        const char* target;
        long distance;
        bool reaches;
    };
    const Case cases[] = {{"$2081", 127, true}, {"$2082", 128, false}, {"$1F82", -128, true}, {"$1F81", -129, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        QAAssembler assembler;
        assembler.assembleSource("", "t.s");
        assembler.pass1({".org $2000", std::string("BCC ") + c.target}, "t.s");
        const auto segments = assembler.pass2();
        if (c.reaches) {
            EXPECT_TRUE(assembler.errors().empty()) << assembler.errors().at(0);
            EXPECT_EQ(segments.at(0).data, bytes({0x90, static_cast<int>(c.distance & 0xFF)}));
        } else {
            ASSERT_EQ(assembler.errors().size(), 1u);
            EXPECT_NE(assembler.errors()[0].find("branch out of range (" + std::to_string(c.distance) + ")"),
                      std::string::npos)
                << assembler.errors()[0];
        }
        // Assembled whole: a branch out of reach becomes BCS over a JMP.
        const auto outcome = assemble(std::string(".org $2000\nBCC ") + c.target + "\n");
        ASSERT_TRUE(outcome.segments) << outcome.firstError();
        const auto expected = c.reaches ? bytes({0x90, static_cast<int>(c.distance & 0xFF)})
                                        : bytes({0xB0, 0x03, 0x4C, c.distance > 0 ? 0x82 : 0x81,
                                                 c.distance > 0 ? 0x20 : 0x1F});
        EXPECT_EQ(outcome.firstBytes(), expected);
    }
}

TEST(Immediates, RangeIsChecked) {
    EXPECT_EQ(assemble(".org $2000\nLDA #-1\nLDA #255\nLDA #-128\n").firstBytes(),
              bytes({0xA9, 0xFF, 0xA9, 0xFF, 0xA9, 0x80}));
    auto outcome = assemble(".org $2000\nLDA #256\n");
    EXPECT_FALSE(outcome.segments);
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{"test.asm:2: immediate value out of range (256)"}));
    EXPECT_EQ(assemble(".org $2000\nLDA #-129\n").errors,
              (std::vector<std::string>{"test.asm:2: immediate value out of range (-129)"}));
    EXPECT_EQ(assemble(".org $2000\nPSH #256\n").errors,
              (std::vector<std::string>{"test.asm:2: PSH #256 — immediate out of range (0..255); a frame of more "
                                        "than 255 bytes takes several PSH, and as many PLL to free it"}));
    // Low/high byte selectors always fit.
    EXPECT_EQ(assemble("big = $12345\n.org $2000\nLDA #<big\nLDA #>big\n").firstBytes(),
              bytes({0xA9, 0x45, 0xA9, 0x23}));
}

TEST(Encoding, InvalidModeAppendsNothingButAdvances) {
    QAAssembler assembler;
    std::vector<std::string> lines = {".org $2000", "LDA (label)", "here: NOP", "label = 5"};
    assembler.assembleSource("", "t.s");
    assembler.pass1(lines, "t.s");
    const auto segments = assembler.pass2();
    EXPECT_EQ(assembler.errors(),
              (std::vector<std::string>{"t.s:2: invalid addressing mode for LDA: LDA has no (address) form; write "
                                        "(label,X) to use the address stored at label+X, or (label),Y to add Y to "
                                        "the address stored at label"}));
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].data, bytes({0xEA}));
    EXPECT_EQ(assembler.symbols().find("here"), std::optional<int64_t>(0x2003));
}

// Values that do not fit where they go are errors at their line, never cut to fit.
TEST(Encoding, ValuesWiderThanTheirFieldAreErrors) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {".org $2000\n  JMP $12345\n", "test.asm:2: address out of range (74565) — JMP $12345"},
        {".org $2000\n  LDA $1FFFF,X\n", "test.asm:2: address out of range (131071) — LDA $1FFFF,X"},
        {".org $123456\n  NOP\n", "test.asm:1: address out of range (1193046) — .org $123456"},
        {".cloaked_segment $10000 none\n  NOP\n", "test.asm:1: address out of range (65536) — .cloaked_segment $10000"},
        {".org $2000\n  lda #$1FFFFFFFFFFFFFFFF\n", "test.asm:2: number wider than 64 bits: '$1FFFFFFFFFFFFFFFF'"},
        {".org $2000\n  lda #%11111111111111111111111111111111111111111111111111111111111111111\n",
         "test.asm:2: number wider than 64 bits: '%111111111111111111111111111111111111111...'"},
        {".org $2000\n  .byte 18446744073709551616\n", "test.asm:2: number wider than 64 bits: '18446744073709551616'"},
        // Values are signed 64-bit: neither a number nor a result past them is cut to its low
        // 64 bits (which .byte would take as $FF and $00).
        {".org $2000\n  .byte 18446744073709551615\n",
         "test.asm:2: '18446744073709551615' is past what qza's signed 64-bit values hold"},
        {".org $2000\n  .byte $8000000000000000\n",
         "test.asm:2: '$8000000000000000' is past what qza's signed 64-bit values hold"},
        {".org $2000\n  .byte 4294967296*4294967296\n",
         "test.asm:2: '4294967296*4294967296' is past what qza's signed 64-bit values hold"},
        {".org $2000\n  .word 9223372036854775807+1-1\n",
         "test.asm:2: '9223372036854775807+1' is past what qza's signed 64-bit values hold"},
        {"BIG = 9223372036854775807\n.org $2000\n  .byte 0-BIG-2\n",
         "test.asm:3: '0-BIG-2' is past what qza's signed 64-bit values hold"},
        {"LOW = 0-9223372036854775807-1\n.org $2000\n  .byte -LOW\n",
         "test.asm:3: '-LOW' is past what qza's signed 64-bit values hold"},
        {"LOW = 0-9223372036854775807-1\n.org $2000\n  .byte LOW/(0-1)\n",
         "test.asm:3: 'LOW/(0-1)' is past what qza's signed 64-bit values hold"},
        // -2^63 is the least value qza holds, written with a '-' before its magnitude as well as
        // as a difference: a field too small for it says so once, as for any other value.
        {".org $2000\n  .long -9223372036854775808\n", "test.asm:2: .long value out of range (-9223372036854775808)"},
        {".org $2000\n  .word -$8000000000000000\n", "test.asm:2: .word value out of range (-9223372036854775808)"},
        {".org $2000\n  .byte --9223372036854775808\n",
         "test.asm:2: '--9223372036854775808' is past what qza's signed 64-bit values hold"},
        {".org $2000\n  .byte 0-9223372036854775808\n",
         "test.asm:2: '9223372036854775808' is past what qza's signed 64-bit values hold"},
        {".org $2000\n  .string \"HELLO\n", "test.asm:2: unterminated .string: \"HELLO"},
        {"N = 0\n.org $2000\n  LDA #10/N\n", "test.asm:3: division by zero in '10/N'"},
        {".org $2000\n  LDA #10/N\nN = 0\n", "test.asm:2: division by zero in '10/N'"},
        {"M = 0\nK = 7/M\n.org $2000\n  LDA #K\n", "test.asm:2: division by zero in '7/M'"},
        {"K = 7/M\nM = 0\n.org $2000\n  LDA #K\n", "test.asm:1: division by zero in '7/M'"},
    };
    for (const auto& c : cases) {
        const auto outcome = assemble(c.source);
        EXPECT_FALSE(outcome.segments) << c.source;
        EXPECT_EQ(outcome.errors, (std::vector<std::string>{c.error})) << c.source;
    }
    // A million-digit number is one error too, quoted by its first digits.
    const auto huge = assemble(".org $2000\n  LDA #" + std::string(1000000, '9') + "\n");
    EXPECT_EQ(huge.errors, (std::vector<std::string>{"test.asm:2: number wider than 64 bits: '" +
                                                      std::string(40, '9') + "...'"}));
    // The largest of each still fits, the byte at the top of memory too; 64-bit values are the
    // evaluator's own.
    const auto fits = assemble(".org $FFFC\n  JMP $FFFF\n  .byte 9223372036854775807-9223372036854775807\n");
    EXPECT_TRUE(fits.errors.empty()) << fits.firstError();
    const auto least = assemble("LOW = -9223372036854775808\n.org $2000\n  .byte <LOW, >(LOW+1), LOW/LOW\n");
    EXPECT_TRUE(least.errors.empty()) << least.firstError();
    EXPECT_EQ(least.firstBytes(), bytes({0x00, 0x00, 0x01}));
    // A divisor of 0 only until a name is known is no fault.
    const auto later = assemble("K = 8/M\nM = 2\n.org $2000\n  LDA #K\n");
    EXPECT_EQ(later.firstBytes(), bytes({0xA9, 0x04}));
}

// The messages name what the text got wrong, at the line that has it.
TEST(Encoding, MessagesNameWhatIsWrong) {
    const struct {
        const char* source;
        std::vector<std::string> errors;
    } cases[] = {
        // Every name takes the absolute form, which STY and STX lack when indexed.
        {"zp = $80\n.org $2000\n  STY zp,X\n  STX zp+1,Y\n  STY $1234,X\n",
         {"test.asm:3: STY has no absolute,X form; a name never selects zero page: write $80",
          "test.asm:4: STX has no absolute,Y form; a name never selects zero page: write $81",
          "test.asm:5: invalid addressing mode for STY: STY has no absolute,X form; only an address below $100 takes "
          ",X"}},
        {".org $2000\nmain:\n  BEQ .end\n.end:\n  RTS\n",
         {"test.asm:4: '.end' is the name of a directive and cannot be a label"}},
        {".macro m\n  .end:\n    RTS\n.org $2000\nmain:\n  m\n",
         {"test.asm:6: in macro 'm' (test.asm:2): '.end' is the name of a directive and cannot be a label"}},
        {"and = 5\n.org $2000\n  NOP\n", {"test.asm:1: 'and' is a mnemonic and cannot be assigned a value"}},
        {"x: LDA = 5\n.org $2000\n", {"test.asm:1: 'LDA' is a mnemonic and cannot be assigned a value"}},
        // Only a plain name is assigned: other text before an "=" is the line it reads as, never
        // an assignment to a name no line can write (which dropped the line without a word).
        {".org $2000\n  LDA #1=1\n  .byte 2=2\n  LDA LDA #1\n",
         {"test.asm:2: '=1' after '1': qza has no '=' operator (it knows + - * / and a leading < or >)",
          "test.asm:3: '=2' after '2': qza has no '=' operator (it knows + - * / and a leading < or >)",
          "test.asm:4: '#1' after 'LDA': text follows the operand (is an operator missing between them?)"}},
        {"my-var = 3\n.x = 4\n.org $2000\n",
         {"test.asm:1: 'my-var' is not a name to assign: a name is a letter or '_', then letters, digits, '_' and '$' "
          "(and qza has no '=' operator)",
          "test.asm:2: '.x' is not a name to assign: a name is a letter or '_', then letters, digits, '_' and '$' "
          "(and qza has no '=' operator)"}},
        // A macro named like a mnemonic would turn every such instruction into a call.
        {".macro LDA v\n  NOP\n.org $2000\n  LDA #1\n", {"test.asm:1: 'LDA' is a mnemonic and cannot be a macro's name"}},
        {".macro bit\n  NOP\n.org $2000\n  bit $10\n", {"test.asm:1: 'bit' is a mnemonic and cannot be a macro's name"}},
        {".org $2000\n  .byte ~1\n  LDA #1~2\n",
         {"test.asm:2: '~1': qza has no '~' operator (it knows + - * / and a leading < or >)",
          "test.asm:3: '~2' after '1': qza has no '~' operator (it knows + - * / and a leading < or >)"}},
    };
    for (const auto& c : cases) EXPECT_EQ(assemble(c.source).errors, c.errors) << c.source;
    // A zero-page name's form written as its address assembles.
    EXPECT_EQ(assemble(".org $2000\n  STY $80,X\n  STX $81,Y\n").firstBytes(), bytes({0x94, 0x80, 0x96, 0x81}));
}

TEST(Encoding, UndefinedNameIsAnErrorAndNoOutput) {
    const auto outcome = assemble(".org $2000\nLDA undefinedname\n");
    EXPECT_FALSE(outcome.segments);
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{"test.asm:2: undefined symbol 'undefinedname'"}));
    EXPECT_TRUE(outcome.warnings.empty()) << outcome.warnings[0];  // the compiler's hint is for its own text
    // Names used in pass 1 that never get defined are errors too.
    EXPECT_TRUE(assemble(".org nowhere\nNOP\n").errorContains("undefined symbol 'nowhere'"));
    // Forward references that get defined stay silent.
    const auto ok = assemble(".org $2000\nLDA later\nlater: .byte 1\nLoop: JMP loop\nloop: NOP\n");
    EXPECT_TRUE(ok.segments);
    EXPECT_TRUE(ok.warnings.empty()) << ok.warnings[0];
}

TEST(Encoding, WarningsThatKeepTheOutput) {
    // In the compiler's text a pointer past the zero page is a warning about its own zero-page
    // use; in hand-written text it is an error (the pointer would be cut to its low byte).
    auto outcome = assemble("; Generated by QZ6502Backend\nptr = $1234\n.org $2000\nLDA (ptr),Y\nLDA #0\nLDA $0000\n");
    ASSERT_TRUE(outcome.segments);
    ASSERT_EQ(outcome.warnings.size(), 1u);
    EXPECT_EQ(outcome.warnings[0],
              "test.asm:4: LDA (ptr),Y — indirect-indexed addressing requires a zero-page operand (got $1234). The symbol "
              "resolves to main memory (data-section spill?); the runtime read will go through ZP $34 which holds "
              "unrelated bytes. Likely a codegen-side ZP-pressure issue; if this code path executes the program will "
              "misbehave.");
    // A defined name worth 0 (a label at $xx00 under "<") is no sign of an undefined one.
    for (const char* source : {"zero = 0\n.org $2000\nLDA zero\n", ".org $2000\nstart:\nLDA <start\nBNE start\n",
                               ".org $2000\nstart:\nLDA #<start\nJMP start-$2000\n"}) {
        outcome = assemble(source);
        EXPECT_TRUE(outcome.segments) << source;
        EXPECT_TRUE(outcome.warnings.empty()) << source << outcome.warnings[0];
    }
}

TEST(RegionC, ScenarioSourcesGiveOneSegmentPerOrg) {
    // The banked image writer places these segments in the code and region-C windows.
    QAAssembler assembler;
    assembler.setBankedMode(true);
    assembler.setHasSplitBanking(true);
    assembler.setCodeBankReg(0x82);
    assembler.setDataBankReg(0x83);
    assembler.setBankWindowStart(0x4000);
    assembler.setBankWindowEnd(0x7FFF);
    assembler.setDataWindowStart(0x6000);
    assembler.setDataWindowEnd(0x6FFF);
    assembler.setRegCWindowStart(0x7000);
    assembler.setRegCWindowEnd(0x7FFF);
    assembler.setRegCBankRegLo(0x84);
    assembler.setRegCBankRegHi(0x85);
    auto outcome = assembleWith(assembler, "    .org $4000\n    LDA #$01\n    .org $7000\n    LDA #$02\n", "test.s");
    EXPECT_EQ(shape(outcome), (Shape{{0x4000, 2}, {0x7000, 2}}));
    ASSERT_TRUE(outcome.segments) << outcome.firstError();
    ASSERT_GE(outcome.segments->size(), 2u);
    EXPECT_EQ((*outcome.segments)[1].data, bytes({0xA9, 0x02}));
    outcome = assembleWith(assembler, "    .org $4000\n    LDA #$10\n    .org $7000\n    LDA #$11\n    .org $7000\n    LDA #$12\n",
                           "test.s");
    EXPECT_EQ(shape(outcome), (Shape{{0x4000, 2}, {0x7000, 2}, {0x7000, 2}}));
    EXPECT_EQ(assembler.symbols().find("__bank_code_reg"), std::optional<int64_t>(0x82));
}

}  // namespace
