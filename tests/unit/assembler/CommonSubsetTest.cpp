// Small programs in the subset every 6502 assembler shares (labels, .org, .byte, .word,
// expressions with < and >), with their hand-checked bytes.
#include <gtest/gtest.h>

#include "AssemblerTestSupport.h"

namespace {

// Runs a table of small sources through assemble(), a fresh assembler for each, and compares the
// one segment that results with an origin and bytes worked out by hand. Each Program is one
// parameter of the CommonSubset suite, so a failing source is reported as a test of its own, with
// its name in the message. A new case needs only another entry in the list, provided its code lies
// in one unbroken block.
struct Program {
    const char* name;
    const char* source;
    uint16_t origin;
    std::vector<uint8_t> expected;
};

class CommonSubset : public ::testing::TestWithParam<Program> {};

TEST_P(CommonSubset, AssemblesToTheSameBytes) {
    const auto& p = GetParam();
    const auto outcome = assemble(p.source);
    // This has to stop the test on failure, because the lines below dereference the segments.
    ASSERT_TRUE(outcome.segments) << p.name << ": " << outcome.firstError();
    ASSERT_EQ(outcome.segments->size(), 1u) << p.name;
    EXPECT_EQ((*outcome.segments)[0].origin, p.origin) << p.name;
    EXPECT_EQ((*outcome.segments)[0].data, p.expected) << p.name;
}

// Branch bytes count from the address after the branch: in clear_loop that is $060A and loop is
// $0604, so the offset is -6, or $FA. In jump_table the six bytes of words and three single bytes
// put one at $1009 and two at $100A, which gives the low byte first in each word. 10-4-3 is 3
// because subtraction runs from the left, and $FF/16 drops its remainder to give 15. The last
// program's second .org names the address already reached, so no second segment starts.
INSTANTIATE_TEST_SUITE_P(
    Programs, CommonSubset,
    ::testing::Values(
        Program{"clear_loop",
                "        .org $0600\n"
                "start:  LDX #$00\n"
                "        LDA #$00\n"
                "loop:   STA $0200,X\n"
                "        INX\n"
                "        BNE loop\n"
                "        RTS\n",
                0x0600, bytes({0xA2, 0x00, 0xA9, 0x00, 0x9D, 0x00, 0x02, 0xE8, 0xD0, 0xFA, 0x60})},
        Program{"pointer_setup",
                "        .org $C000\n"
                "        LDA #<msg\n"
                "        STA $FB\n"
                "        LDA #>msg\n"
                "        STA $FC\n"
                "        LDY #0\n"
                "next:   LDA ($FB),Y\n"
                "        BEQ done\n"
                "        INY\n"
                "        JMP next\n"
                "done:   RTS\n"
                "msg:    .byte $48, $49, 0\n",
                0xC000,
                bytes({0xA9, 0x13, 0x85, 0xFB, 0xA9, 0xC0, 0x85, 0xFC, 0xA0, 0x00, 0xB1, 0xFB, 0xF0, 0x04, 0xC8, 0x4C,
                       0x0A, 0xC0, 0x60, 0x48, 0x49, 0x00})},
        Program{"jump_table",
                "        .org $1000\n"
                "table:  .word one, two, table+8\n"
                "        .byte <two, >two, two-one\n"
                "one:    RTS\n"
                "two:    JMP (table)\n",
                0x1000, bytes({0x09, 0x10, 0x0A, 0x10, 0x08, 0x10, 0x0A, 0x10, 0x01, 0x60, 0x6C, 0x00, 0x10})},
        Program{"zero_page_and_indexing",
                "        .org $0800\n"
                "        LDA $10\n"
                "        STA $10,X\n"
                "        LDX $20,Y\n"
                "        LDA $1000,Y\n"
                "        STA ($30,X)\n"
                "        ADC #%1010\n"
                "        ASL\n"
                "        ROR A\n"
                "        CPX #10\n",
                0x0800,
                bytes({0xA5, 0x10, 0x95, 0x10, 0xB6, 0x20, 0xB9, 0x00, 0x10, 0x81, 0x30, 0x69, 0x0A, 0x0A, 0x6A, 0xE0,
                       0x0A})},
        Program{"backward_and_forward_branches",
                "        .org $2000\n"
                "top:    DEY\n"
                "        BPL fwd\n"
                "        BMI top\n"
                "fwd:    BCS top\n"
                "        .byte 2*3+1, (2+3)*4, 10-4-3, $FF/16\n",
                0x2000, bytes({0x88, 0x10, 0x02, 0x30, 0xFB, 0xB0, 0xF9, 0x07, 0x14, 0x03, 0x0F})},
        Program{"org_where_the_bytes_end",
                "        .org $3000\n"
                "        .byte 1\n"
                "        .org $3001\n"
                "        .word $BEEF\n",
                0x3000, bytes({0x01, 0xEF, 0xBE})}));

}  // namespace
