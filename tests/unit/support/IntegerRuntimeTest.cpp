// The integer runtime (support/6502/asm/int): multiply, divide, remainder, shifts and rotates
// of every width and signedness, staged and called as generated code does it, against the
// meaning of each operation computed here on the host.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RuntimeProgram.h"
#include "common/Format.h"

namespace {

struct Case {
    std::string routine;  // e.g. "_i16Div"
    int width;            // bytes of the operation
    uint32_t a;           // first operand (low `width` bytes are staged)
    uint32_t b;           // second operand; for shifts the count byte
    bool shift;           // the second operand is one count byte
};

uint32_t mask(int width) { return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

int64_t asSigned(uint32_t v, int width) {
    const uint32_t m = mask(width);
    v &= m;
    const uint32_t sign = 1u << (8 * width - 1);
    return (v & sign) ? int64_t(v) - int64_t(m) - 1 : int64_t(v);
}

// What each routine means: products modulo the width; quotients truncated toward zero, the
// remainder with the dividend's sign; x / 0 = 0 and x % 0 = x; shifts past the width give 0
// or the sign; rotates turn within the width, their count modulo the width.
uint32_t expected(const Case& c) {
    const int bits = 8 * c.width;
    const uint32_t m = mask(c.width);
    const uint32_t a = c.a & m, b = c.shift ? (c.b & 0xFF) : (c.b & m);
    const std::string op = c.routine.substr(c.routine.size() - 3);
    const bool isSigned = c.routine[1] == 'i';
    if (c.routine.ends_with("Mul")) return uint32_t(uint64_t(a) * b) & m;
    if (op == "Div" || op == "Mod") {
        if (b == 0) return op == "Div" ? 0 : a;
        if (isSigned) {
            const int64_t sa = asSigned(a, c.width), sb = asSigned(b, c.width);
            return uint32_t(op == "Div" ? sa / sb : sa % sb) & m;
        }
        return op == "Div" ? a / b : a % b;
    }
    if (c.routine.ends_with("AShr")) {
        const int64_t sa = asSigned(a, c.width);
        return uint32_t(sa >> (b >= uint32_t(bits) ? bits - 1 : b)) & m;
    }
    if (c.routine.ends_with("LShr")) return b >= uint32_t(bits) ? 0 : a >> b;
    if (c.routine.ends_with("Shl")) return b >= uint32_t(bits) ? 0 : uint32_t(uint64_t(a) << b) & m;
    const uint32_t r = b % bits;
    if (r == 0) return a;
    if (c.routine.ends_with("Rol")) return ((a << r) | (a >> (bits - r))) & m;
    return ((a >> r) | (a << (bits - r))) & m;  // Ror
}

// One program for all cases: each stages its operands at $B0, calls the routine and prints the
// result bytes from the most significant down, one case per line.
std::string programFor(const std::vector<Case>& cases) {
    std::string body = "_qz_main:\n";
    for (const Case& c : cases) {
        for (int k = 0; k < c.width; ++k)
            body += QZFormat("    LDA #$%02X\n    STA $%02X\n", (c.a >> (8 * k)) & 0xFF, 0xB0 + k);
        const int bBytes = c.shift ? 1 : c.width;
        for (int k = 0; k < bBytes; ++k)
            body += QZFormat("    LDA #$%02X\n    STA $%02X\n", (c.b >> (8 * k)) & 0xFF, 0xB0 + c.width + k);
        body += QZFormat("    JSR %s\n", c.routine);
        for (int k = c.width - 1; k >= 0; --k) body += QZFormat("    LDA $%02X\n    JSR qzt_hex\n", 0xB0 + k);
        body += "    JSR qzt_newline\n";
    }
    body += "    RTS\n";
    return corpusProgram("", body);
}

void runTable(const std::vector<Case>& cases) {
    RuntimeRun run = runBanked(programFor(cases));
    ASSERT_EQ(run.assemblerStatus, 0) << run.assemblerErrors;
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    for (size_t start = 0; start < run.out.size();) {
        size_t end = run.out.find('\n', start);
        if (end == std::string::npos) end = run.out.size();
        lines.push_back(run.out.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), cases.size()) << run.out;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string want = QZFormat(c.width == 1 ? "%02X" : c.width == 2 ? "%04X" : "%08X", expected(c));
        EXPECT_EQ(lines[i], want) << c.routine << " a=" << c.a << " b=" << c.b;
    }
}

std::vector<Case> arithmeticCases(const char* op) {
    // Operand pairs chosen for the edges: signs, zero divisors, the most negative value.
    const std::vector<std::pair<int64_t, int64_t>> pairs = {
        {-7, 2},  {7, -2},     {-7, -2},     {7, 2},   {0, 5},          {5, 0},     {-5, 0},
        {1, 1},   {-128, -1},  {-32768, -1}, {300, 300}, {-1, -1},      {100, 7},   {-100, 7},
        {255, 15}, {65535, 255}, {123456789, 1000}, {-123456789, 1000}, {0x7FFFFFFF, 3}, {-2147483647 - 1, -1},
        {0x12345678, 0x9ABC}, {250, 250}, {40000, 3}, {-40000, 3},
        // The most negative value as divisor: its magnitude only fits the unsigned reading.
        {5, -128}, {-128, -128}, {127, -128}, {5, -32768}, {-32768, -32768}, {32767, -32768},
        {5, -2147483647 - 1}, {-2147483647 - 1, -2147483647 - 1}, {0x7FFFFFFF, -2147483647 - 1},
        // Unsigned divisors with the top bit set, and dividends just below them.
        {-2, -1}, {-1, 0x80000001}, {0x7FFFFFFF, 0x80000000}, {-3, 0xFFFE}, {-1, 0x81},
    };
    std::vector<Case> cases;
    for (int width : {1, 2, 4})
        for (const char* sign : {"i", "u"})
            for (const auto& [a, b] : pairs)
                cases.push_back({QZFormat("_%s%d%s", sign, 8 * width, op), width, uint32_t(a), uint32_t(b), false});
    return cases;
}

TEST(IntegerRuntime, DivisionOfEveryWidthAndSignedness) { runTable(arithmeticCases("Div")); }

TEST(IntegerRuntime, RemainderOfEveryWidthAndSignedness) { runTable(arithmeticCases("Mod")); }

TEST(IntegerRuntime, MultiplicationKeepsTheLowBitsOfEveryWidth) { runTable(arithmeticCases("Mul")); }

TEST(IntegerRuntime, NamedExamples) {
    // i16 -7/2 = -3, -7%2 = -1, u16 300*300 = $5F90 (90000 truncated to 16 bits).
    runTable({{"_i16Div", 2, uint32_t(-7), 2, false},
              {"_i16Mod", 2, uint32_t(-7), 2, false},
              {"_u16Mul", 2, 300, 300, false}});
    EXPECT_EQ(expected({"_i16Div", 2, uint32_t(-7), 2, false}), 0xFFFDu);
    EXPECT_EQ(expected({"_i16Mod", 2, uint32_t(-7), 2, false}), 0xFFFFu);
    EXPECT_EQ(expected({"_u16Mul", 2, 300, 300, false}), 0x5F90u);
}

class ShiftsAndRotates : public ::testing::TestWithParam<int> {};

TEST_P(ShiftsAndRotates, EveryOperationAndCount) {
    const int width = GetParam();
    const std::vector<uint32_t> values = {0x00000001, 0x80000081, 0x12345678, 0xF0F0A5C3, 0xFFFFFFFF, 0x00008000};
    const std::vector<uint32_t> counts = {0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 200, 255};
    std::vector<Case> cases;
    for (const char* op : {"Shl", "LShr", "AShr", "Rol", "Ror"})
        for (uint32_t v : values)
            for (uint32_t n : counts) cases.push_back({QZFormat("_u%d%s", 8 * width, op), width, v, n, true});
    runTable(cases);
}

INSTANTIATE_TEST_SUITE_P(IntegerRuntime, ShiftsAndRotates, ::testing::Values(1, 2, 4));

TEST(IntegerRuntime, RotateTurnsWithinTheWidthItIsCalledWith) {
    // A u8 operand rotated as a u16 result: the bit leaving the top of the low byte moves into
    // the high byte instead of wrapping around the byte.
    runTable({{"_u16Rol", 2, 0x0081, 1, true},
              {"_u16Ror", 2, 0x0081, 1, true},
              {"_u8Rol", 1, 0x81, 9, true},
              {"_u32Ror", 4, 0x00000001, 33, true}});
}

}  // namespace
