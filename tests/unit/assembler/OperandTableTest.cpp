// Operands made of "$", "%" and decimal numbers, names and the operators < > + - * /, in every
// addressing mode, against a model of their own: how qza picks a form (only a number written
// alone, or a platform symbol, worth 0 to 255 picks zero page; any name of the text, any
// operator and any prefix take the absolute form) and what the operand is worth (+ and - weaker
// than * and /, all left-associative, / truncating toward zero, a leading < or > taking the low
// or high byte of everything after it). A value that does not fit its field, and text that is
// not wholly read, are errors at the operand's line.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AssemblerTestSupport.h"

namespace {

// One operand atom: its text and its value; `zeroPageAlone` for a number or platform symbol
// that, written alone and worth at most 255, picks a zero-page form.
struct Atom {
    const char* text;
    int64_t value;
    bool zeroPageAlone;
};

// The text defines zp = $10 and big = $1234 ahead of the code; RTCLOK is the built-in table's $12.
const Atom kAtoms[] = {
    {"$FF", 0xFF, true},   {"$0100", 0x100, false}, {"%101", 5, true},  {"12", 12, true},
    {"300", 300, false},   {"zp", 0x10, false},     {"big", 0x1234, false}, {"RTCLOK", 0x12, true},
    {"$10000", 0x10000, false},
};
const char kOperators[] = {'+', '-', '*', '/'};
constexpr const char* kPrelude = "zp = $10\nbig = $1234\n.org $2000\n";
constexpr int kOperandLine = 4;  // the line of the instruction after the prelude

// The operand's text and value: an atom, or atom op atom (op op atom), optionally behind < or >.
struct Expression {
    std::string text;
    int64_t value = 0;
    bool zeroPageAlone = false;
};

int64_t apply(char op, int64_t left, int64_t right) {
    switch (op) {
        case '+': return left + right;
        case '-': return left - right;
        case '*': return left * right;
        default: return right == 0 ? 0 : left / right;
    }
}

// a op1 b op2 c with * and / binding tighter than + and -, left to right otherwise.
int64_t valueOf(int64_t a, char op1, int64_t b, char op2, int64_t c) {
    const bool tight1 = op1 == '*' || op1 == '/';
    const bool tight2 = op2 == '*' || op2 == '/';
    if (tight2 && !tight1) return apply(op1, a, apply(op2, b, c));
    return apply(op2, apply(op1, a, b), c);
}

std::vector<Expression> expressions() {
    std::vector<Expression> all;
    for (const Atom& a : kAtoms) {
        all.push_back({a.text, a.value, a.zeroPageAlone && a.value <= 0xFF});
        for (char op : kOperators)
            for (const Atom& b : kAtoms) {
                if (op == '/' && b.value == 0) continue;
                all.push_back({std::string(a.text) + op + b.text, apply(op, a.value, b.value), false});
            }
    }
    // Three terms, to show precedence and associativity.
    for (char op1 : kOperators)
        for (char op2 : kOperators)
            all.push_back({std::string("$40") + op1 + "%10" + op2 + "3", valueOf(0x40, op1, 2, op2, 3), false});
    // A leading < or > takes a byte of everything after it.
    std::vector<Expression> prefixed;
    for (const Expression& e : all) {
        if (e.value < 0) continue;  // the byte of a negative value is not a case users write
        prefixed.push_back({"<" + e.text, e.value & 0xFF, false});
        prefixed.push_back({">" + e.text, (e.value >> 8) & 0xFF, false});
    }
    all.insert(all.end(), prefixed.begin(), prefixed.end());
    return all;
}

// One addressing mode: how an expression is written in it, the opcodes of its zero-page and
// absolute forms (one of them for modes without the pair), the operand's field and whether it
// may be below zero.
struct Mode {
    const char* name;
    const char* before;
    const char* after;
    int zeroPageOpcode;  // -1: the mode has no zero-page form
    int absoluteOpcode;  // -1: the mode has no absolute form
    int64_t lowest;
    int64_t highest;
};

const Mode kModes[] = {
    {"immediate", "LDA #", "", 0xA9, -1, -128, 0xFF},
    {"plain", "LDA ", "", 0xA5, 0xAD, 0, 0xFFFF},
    {"indexed by X", "LDA ", ",X", 0xB5, 0xBD, 0, 0xFFFF},
    {"indexed by Y", "LDX ", ",Y", 0xB6, 0xBE, 0, 0xFFFF},
    {"indirect", "JMP (", ")", -1, 0x6C, 0, 0xFFFF},
    {"indexed indirect", "LDA (", ",X)", 0xA1, -1, 0, 0xFF},
    {"indirect indexed", "LDA (", "),Y", 0xB1, -1, 0, 0xFF},
};

// The bytes the model expects, or nothing when the value does not fit the field.
std::optional<std::vector<uint8_t>> expectedBytes(const Mode& mode, const Expression& e) {
    if (e.value < mode.lowest || e.value > mode.highest) return std::nullopt;
    const auto low = static_cast<uint8_t>(e.value);
    const auto high = static_cast<uint8_t>(e.value >> 8);
    if (mode.absoluteOpcode < 0) return std::vector<uint8_t>{static_cast<uint8_t>(mode.zeroPageOpcode), low};
    if (mode.zeroPageOpcode >= 0 && e.zeroPageAlone)
        return std::vector<uint8_t>{static_cast<uint8_t>(mode.zeroPageOpcode), low};
    return std::vector<uint8_t>{static_cast<uint8_t>(mode.absoluteOpcode), low, high};
}

}  // namespace

TEST(OperandTable, EveryExpressionInEveryModeAgreesWithTheModel) {
    const std::vector<Expression> all = expressions();
    size_t checked = 0;
    for (const Mode& mode : kModes) {
        for (const Expression& e : all) {
            // (zp,X) and (zp),Y of a wider value draw a warning and keep the low byte: not modelled.
            if (mode.absoluteOpcode < 0 && mode.lowest == 0 && (e.value < 0 || e.value > 0xFF)) continue;
            const std::string line = std::string(mode.before) + e.text + mode.after;
            const auto outcome = assemble(kPrelude + ("  " + line + "\n"));
            const auto expected = expectedBytes(mode, e);
            const std::string context = std::string(mode.name) + ": " + line + " (worth " + std::to_string(e.value) + ")";
            if (expected) {
                ASSERT_TRUE(outcome.errors.empty()) << context << "\n" << outcome.errors[0];
                EXPECT_EQ(outcome.firstBytes(), *expected) << context;
            } else {
                EXPECT_FALSE(outcome.segments) << context;
                ASSERT_EQ(outcome.errors.size(), 1u) << context;
                EXPECT_EQ(outcome.errors[0].rfind("test.asm:" + std::to_string(kOperandLine) + ": ", 0), 0u)
                    << context << "\n" << outcome.errors[0];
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
        const auto outcome = assemble(std::string(kPrelude) + "  BNE " + c.target + "\n");
        const int64_t distance = c.address - (0x2000 + 2);
        if (distance >= -128 && distance <= 127) {
            ASSERT_TRUE(outcome.errors.empty()) << c.target << "\n" << outcome.errors[0];
            EXPECT_EQ(outcome.firstBytes(), bytes({0xD0, static_cast<int>(distance & 0xFF)})) << c.target;
        } else {
            ASSERT_TRUE(outcome.errors.empty()) << c.target << "\n" << outcome.errors[0];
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
        const auto outcome = assemble(std::string(kPrelude) + "  " + c.line + "\n");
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
        const auto outcome = assemble(std::string(kPrelude) + "  " + c.line + "\n");
        if (c.bytes.empty()) {
            EXPECT_FALSE(outcome.segments) << c.line;
            ASSERT_EQ(outcome.errors.size(), 1u) << c.line;
            EXPECT_EQ(outcome.errors[0].rfind("test.asm:4: address out of range", 0), 0u) << outcome.errors[0];
        } else {
            ASSERT_TRUE(outcome.errors.empty()) << c.line << "\n" << outcome.errors[0];
            EXPECT_EQ(outcome.firstBytes(), c.bytes) << c.line;
        }
    }
}
