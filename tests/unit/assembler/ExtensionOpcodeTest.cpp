// The qz CPU's extension instructions: stack-relative modes, PSH/PLL, ADD SP, PHX/PHY/PLX/PLY
// and BRA, with their range errors.
#include <gtest/gtest.h>

#include "AssemblerTestSupport.h"

namespace {

// Table-driven checks that run short source texts through assemble() and compare either the bytes
// or the error text. Each encoding row pairs a source with its full output, and one parameterised
// test body runs once per row. The range rows go through a second body that requires assembly to
// fail and looks for fragments in the first error. A final plain test pins one complete message,
// so wording that the fragment checks would let through is still caught there.
struct EncodingCase {
    const char* source;
    // The complete output, opcode first and operand after it. Vector equality compares lengths
    // too, so a missing or surplus byte fails the row.
    std::vector<uint8_t> expected;
};

class ExtensionEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(ExtensionEncoding, ProducesExactlyTheExpectedBytes) {
    const auto& c = GetParam();
    const auto outcome = assemble(c.source);
    // ASSERT leaves the test here when assembly failed, so the byte comparison below runs only on
    // a result that exists. The source is streamed because a row has no name of its own.
    ASSERT_TRUE(outcome.segments.has_value()) << c.source << outcome.firstError();
    EXPECT_EQ(outcome.firstBytes(), c.expected) << c.source;
}

// Operands are one byte, signed for offsets and ADD SP: -12 becomes 256 - 12 = $F4, and the rows
// +127 and -128 sit on the two limits. PSH and PLL counts are unsigned, so #255 is valid. BRA
// counts from the address after its two bytes: in the forward row that is $2002 and tgt is $2006,
// giving 4; in the backward row it is $2003 and start is $2000, giving -3 or $FD. With N = 12 the
// offset N + 7 is 19, or $13, which shows that a bracketed expression after the sign is not taken
// for the indirect mode.
INSTANTIATE_TEST_SUITE_P(
    QzCpu, ExtensionEncoding,
    ::testing::Values(
        EncodingCase{".org $2000\nLDA +5,SP\n", bytes({0xB2, 0x05})},
        EncodingCase{".org $2000\nLDA -1,SP\n", bytes({0xB2, 0xFF})},
        EncodingCase{".org $2000\nLDA +127,SP\n", bytes({0xB2, 0x7F})},
        EncodingCase{".org $2000\nLDA -128,SP\n", bytes({0xB2, 0x80})},
        EncodingCase{".org $2000\nSTA +5,SP\n", bytes({0x92, 0x05})},
        EncodingCase{".org $2000\nLDX +3,SP\n", bytes({0x42, 0x03})},
        EncodingCase{".org $2000\nSTX +4,SP\n", bytes({0x02, 0x04})},
        EncodingCase{".org $2000\nLDY +5,SP\n", bytes({0x52, 0x05})},
        EncodingCase{".org $2000\nSTY +6,SP\n", bytes({0x12, 0x06})},
        EncodingCase{".org $2000\nADC +7,SP\n", bytes({0x72, 0x07})},
        EncodingCase{".org $2000\nSBC +8,SP\n", bytes({0xF2, 0x08})},
        EncodingCase{".org $2000\nCMP +9,SP\n", bytes({0xD2, 0x09})},
        EncodingCase{".org $2000\nADD SP, #12\n", bytes({0x22, 0x0C})},
        EncodingCase{".org $2000\nADD SP, #-12\n", bytes({0x22, 0xF4})},
        EncodingCase{".org $2000\nPSH #12\n", bytes({0x32, 0x0C})},
        EncodingCase{".org $2000\nPLL #12\n", bytes({0x62, 0x0C})},
        EncodingCase{".org $2000\nPSH #255\n", bytes({0x32, 0xFF})},
        EncodingCase{".org $2000\nPHX\n", bytes({0x44})},
        EncodingCase{".org $2000\nPHY\n", bytes({0x54})},
        EncodingCase{".org $2000\nPLX\n", bytes({0x64})},
        EncodingCase{".org $2000\nPLY\n", bytes({0x74})},
        EncodingCase{".org $2000\nBRA tgt\nNOP\nNOP\nNOP\nNOP\ntgt: NOP\n", bytes({0x80, 0x04, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA})},
        EncodingCase{".org $2000\nstart: NOP\nBRA start\n", bytes({0xEA, 0x80, 0xFD})},
        EncodingCase{".org $2000\nLDA (+5,SP),Y\n", bytes({0x03, 0x05})},
        EncodingCase{".org $2000\nSTA (+5,SP),Y\n", bytes({0x13, 0x05})},
        EncodingCase{".org $2000\nLDA (-1,SP),Y\n", bytes({0x03, 0xFF})},
        EncodingCase{".org $2000\nLDA +5,SP,X\n", bytes({0x23, 0x05})},
        EncodingCase{".org $2000\nSTA +5,SP,X\n", bytes({0x33, 0x05})},
        EncodingCase{".org $2000\nLDA -1,SP,X\n", bytes({0x23, 0xFF})},
        EncodingCase{"N = 12\n.org $2000\nLDA (+(N + 7),SP),Y\n", bytes({0x03, 0x13})},
        EncodingCase{"N = 12\n.org $2000\nLDA +(N + 7),SP\n", bytes({0xB2, 0x13})},
        EncodingCase{".org $2000\nmy_func:\n  PSH #4\n  LDA #$42\n  STA +6,SP\n  LDA +6,SP\n  PLL #4\n  RTS\n",
                     bytes({0x32, 0x04, 0xA9, 0x42, 0x92, 0x06, 0xB2, 0x06, 0x62, 0x04, 0x60})},
        // Lower case is the same instruction.
        EncodingCase{".org $2000\nlda +5,sp\nadd sp, #1\nphx\n", bytes({0xB2, 0x05, 0x22, 0x01, 0x44})}));

struct RangeCase {
    const char* source;
    // A fragment looked for in addition to "out of range". It tells which check refused the
    // operand, so a row cannot pass on some other range error.
    const char* firstErrorMustContain;
};

class ExtensionRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ExtensionRange, FirstErrorReportsOutOfRange) {
    const auto& c = GetParam();
    const auto outcome = assemble(c.source);
    EXPECT_FALSE(outcome.segments.has_value());
    // Guards the errors[0] reads below, which would be undefined on an empty vector. The check
    // before it is an EXPECT, so the test still gets here when assembly unexpectedly succeeds.
    ASSERT_FALSE(outcome.errors.empty()) << c.source;
    EXPECT_NE(outcome.errors[0].find("out of range"), std::string::npos) << outcome.firstError();
    EXPECT_NE(outcome.errors[0].find(c.firstErrorMustContain), std::string::npos) << outcome.firstError();
}

// The indirect (+200,SP),Y form is expected to report a "stack adjustment", as ADD SP does, while
// plain +200,SP reports a "signed-8-bit offset". PSH #-1 covers the lower end of the unsigned
// range.
INSTANTIATE_TEST_SUITE_P(QzCpu, ExtensionRange,
                         ::testing::Values(RangeCase{".org $2000\nLDA (+200,SP),Y\n", "stack adjustment"},
                                           RangeCase{".org $2000\nLDA +200,SP\n", "signed-8-bit offset"},
                                           RangeCase{".org $2000\nLDA -200,SP\n", "signed-8-bit"},
                                           RangeCase{".org $2000\nADD SP, #200\n", "stack adjustment"},
                                           RangeCase{".org $2000\nPSH #300\n", "PSH #300"},
                                           RangeCase{".org $2000\nPLL #300\n", "PLL #300"},
                                           RangeCase{".org $2000\nPSH #-1\n", "(0..255)"}));

// Shares its suite name with the parameterised tests without clashing, since those are registered
// under the QzCpu prefix. The offset -129 is one below the lowest value the encoding table
// accepts.
TEST(ExtensionRange, StackErrorTextIsExact) {
    const auto outcome = assemble(".org $2000\nLDA -129,SP\n");
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_EQ(outcome.errors[0],
              "test.asm:2: LDA -129,SP — signed-8-bit offset out of range (-129); qz SP-relative addressing only "
              "reaches ±128 bytes");
}

}  // namespace
