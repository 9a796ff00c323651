// Operands made of "$", "%" and decimal numbers, names and the operators < > + - * /, in every
// addressing mode, against the model of OperandModel.h, through the assembler core (unit_qza runs
// the same rows through the qza program). A value that does not fit its field, and text that is
// not wholly read, are errors at the operand's line.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AssemblerTestSupport.h"
#include "OperandModel.h"

TEST(OperandTable, EveryExpressionInEveryModeAgreesWithTheModel) {
    const std::vector<operand_model::Expression> all = operand_model::expressions();
    size_t checked = 0;
    for (const operand_model::Mode& mode : operand_model::kModes) {
        for (const operand_model::Expression& e : all) {
            if (operand_model::unmodelled(mode, e)) continue;
            const std::string line = std::string(mode.before) + e.text + mode.after;
            const auto outcome = assemble(operand_model::kPrelude + ("  " + line + "\n"));
            const auto expected = operand_model::expectedBytes(mode, e);
            const std::string context = std::string(mode.name) + ": " + line + " (worth " + std::to_string(e.value) + ")";
            if (expected) {
                ASSERT_TRUE(outcome.errors.empty()) << context << "\n" << outcome.firstError();
                EXPECT_EQ(outcome.firstBytes(), *expected) << context;
            } else {
                EXPECT_FALSE(outcome.segments) << context;
                ASSERT_EQ(outcome.errors.size(), 1u) << context;
                const std::string where = "test.asm:" + std::to_string(operand_model::kOperandLine) + ": ";
                EXPECT_EQ(outcome.errors[0].rfind(where, 0), 0u)
                    << context << "\n" << outcome.firstError();
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000u);  // the table is walked, not skipped
}

// A branch takes its target as any expression; one out of reach becomes the opposite branch
// over a JMP, never a cut distance.
TEST(OperandTable, BranchTargetsAreExpressions) {
    const struct {
        const char* target;
        int64_t address;
    } cases[] = {
        {"$2000", 0x2000},      {"$1F00+$100", 0x2000},        {"%10000000000000+$7F", 0x207F},
        {"8192+16", 0x2010},    {"big-$1234+$2000", 0x2000},   {"$1000*2+$81", 0x2081},
        {"$1000*2+$82", 0x2082}, {"$2002-128", 0x2002 - 128},  {"$2002-129", 0x2002 - 129},
        // A parenthesised target is an expression, also for the JMP that stands in for a far one.
        {"($2010)", 0x2010},     {"($1000*3)", 0x3000},
    };
    for (const auto& c : cases) {
        const auto outcome = assemble(std::string(operand_model::kPrelude) + "  BNE " + c.target + "\n");
        const int64_t distance = c.address - (0x2000 + 2);
        if (distance >= -128 && distance <= 127) {
            ASSERT_TRUE(outcome.errors.empty()) << c.target << "\n" << outcome.firstError();
            EXPECT_EQ(outcome.firstBytes(), bytes({0xD0, static_cast<int>(distance & 0xFF)})) << c.target;
        } else {
            ASSERT_TRUE(outcome.errors.empty()) << c.target << "\n" << outcome.firstError();
            EXPECT_EQ(outcome.firstBytes(), bytes({0xF0, 0x03, 0x4C, static_cast<int>(c.address & 0xFF),
                                                   static_cast<int>(c.address >> 8)}))
                << c.target;
        }
    }
}

// Text after a number or a name that no expression reads is an error at its line naming what
// is left, never dropped; so is a number with no digits or a character literal.
TEST(OperandTable, TextThatIsNotWhollyReadIsAnError) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"LDA #$FF & $0F", "test.asm:4: '& $0F' after '$FF': qza has no '&' operator (it knows + - * / and a leading "
                           "< or >)"},
        {"LDA #$F0|$0F", "test.asm:4: '|$0F' after '$F0': qza has no '|' operator (it knows + - * / and a leading "
                         "< or >)"},
        {"LDA #1<<2", "test.asm:4: '<<2' after '1': qza has no '<<' operator (it knows + - * / and a leading < or >)"},
        {"LDA zp>>1", "test.asm:4: '>>1' after 'zp': qza has no '>>' operator (it knows + - * / and a leading < or >)"},
        {"LDA $1234,Q", "test.asm:4: ',Q' after '$1234': an operand is indexed only by ,X or ,Y"},
        {".byte %102", "test.asm:4: '2' after '%10': '2' is not a binary digit"},
        {"BNE $12G", "test.asm:4: 'G' after '$12': 'G' is not a hexadecimal digit"},
        {"LDA 12G", "test.asm:4: 'G' after '12': 'G' is not a decimal digit"},
        {"LDA #$", "test.asm:4: '$' has no hexadecimal digit after its '$'"},
        {".word %", "test.asm:4: '%' has no binary digit after its '%'"},
        {"LDA #'A'", "test.asm:4: qza has no character literals: write the character's code ($41 for 'A')"},
        {"LDX #\"A\"", "test.asm:4: qza has no character literals: write the character's code ($41 for \"A\")"},
        // Quoted text is one item of a list, commas and all, and belongs on a .string line.
        {".byte \"Hi, you\", 0", "test.asm:4: qza has no character literals: '\"Hi, you\"' is not an expression: text "
                                "goes on a .string line, which ends it with a 0 byte"},
        {".byte 1, ',', 2", "test.asm:4: qza has no character literals: write the character's code ($2C for ',')"},
        // A word after a blank follows the operand; it is not more digits of the number before it.
        {"LDA big zp", "test.asm:4: 'zp' after 'big': text follows the operand (is an operator missing between them?)"},
        {"LDA $12 34", "test.asm:4: '34' after '$12': text follows the operand (is an operator missing between them?)"},
        {"LDA $12 AB", "test.asm:4: 'AB' after '$12': text follows the operand (is an operator missing between them?)"},
        {"LDA #12 34", "test.asm:4: '34' after '12': text follows the operand (is an operator missing between them?)"},
        {".byte %10 1", "test.asm:4: '1' after '%10': text follows the operand (is an operator missing between them?)"},
        {"LDA 2+(3", "test.asm:4: '+(3' after '2' is not part of an expression"},
        {"LDA (2", "test.asm:4: '(2' is not an expression qza can read"},
    };
    for (const auto& c : cases) {
        const auto outcome = assemble(std::string(operand_model::kPrelude) + "  " + c.line + "\n");
        EXPECT_FALSE(outcome.segments) << c.line;
        EXPECT_EQ(outcome.errors, (std::vector<std::string>{c.error})) << c.line;
    }
}

// The top of memory: $FFFF is the last address and $10000 is refused as $12345 is, in every
// form that holds an address; an operand with an operator is never cut to one byte.
TEST(OperandTable, EdgesOfTheAddressField) {
    const struct {
        const char* line;
        std::vector<uint8_t> bytes;  // empty: refused at line 4
    } cases[] = {
        {"LDA $FFFF", {0xAD, 0xFF, 0xFF}},
        {"LDA $10000", {}},
        {"LDA $12345", {}},
        {"LDA $10000,X", {}},
        {"JMP ($10000)", {}},
        {"LDA $FF+1", {0xAD, 0x00, 0x01}},
        {"LDA $80+$100,X", {0xBD, 0x80, 0x01}},
        {"STA $10+big,X", {0x9D, 0x44, 0x12}},
        {"LDA $80-$80", {0xAD, 0x00, 0x00}},
        {"LDA $80-$81", {}},
        {"LDA 0-1", {}},
        {"LDA $FFFF+1", {}},
    };
    for (const auto& c : cases) {
        const auto outcome = assemble(std::string(operand_model::kPrelude) + "  " + c.line + "\n");
        if (c.bytes.empty()) {
            EXPECT_FALSE(outcome.segments) << c.line;
            ASSERT_EQ(outcome.errors.size(), 1u) << c.line;
            EXPECT_EQ(outcome.errors[0].rfind("test.asm:4: address out of range", 0), 0u) << outcome.firstError();
        } else {
            ASSERT_TRUE(outcome.errors.empty()) << c.line << "\n" << outcome.firstError();
            EXPECT_EQ(outcome.firstBytes(), c.bytes) << c.line;
        }
    }
}
