// What reading an array element costs on the 6502, in cycles a round of a loop that sums one
// element a round. The index is scaled by the element's size with shifts and adds; a loop over
// a u16 array must not pay for a general multiply each round.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "CompileFor6502.h"
#include "RuntimeProgram.h"

namespace {

struct IndexingCase {
    const char* what;
    const char* declarations;  // the array `a` of 200 elements and what its elements need
    const char* sumType;
    const char* element;       // the element read, of `a` at `i`
    uint64_t budget;           // cycles a round, at most
};

// A loop of `rounds` rounds summing elements of a zero-filled array; the count is a global so that
// two programs differ in nothing but the initial value of that global.
std::string summingLoop(const IndexingCase& c, unsigned rounds) {
    return std::string("void _putc(u8 c);\n") + c.declarations + "\nu16 rounds = " + std::to_string(rounds) +
           ";\nvoid main(void) {\n    " + c.sumType + " s = 0;\n    for (u16 i = 0; i < rounds; i++) {\n        s += " +
           c.element + ";\n    }\n    _putc(48 + (u8)s);\n    _putc(10);\n}\n";
}

uint64_t cyclesOf(const std::string& source) {
    const Compiled compiled = compileFor6502(source);
    EXPECT_FALSE(compiled.assembly.empty()) << compiled.problem;
    if (compiled.assembly.empty()) return 0;
    const RuntimeRun run = runBankedCountingCycles(corpusProgram("", compiled.assembly));
    EXPECT_EQ(run.assemblerStatus, 0) << run.assemblerErrors;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "0\n");
    EXPECT_GT(run.cycles, 0u);
    return run.cycles;
}

TEST(IndexingCycles, AnElementReadCostsShiftsAndAddsNotAMultiply) {
    const IndexingCase cases[] = {
        {"u8", "u8 a[200];", "u8", "a[i]", 185},
        {"u16", "u16 a[200];", "u16", "a[i]", 220},
        {"u32", "u32 a[200];", "u32", "a[i]", 265},
        {"i32", "i32 a[200];", "i32", "a[i]", 265},
        {"struct of 3 bytes", "struct T3 { u8 x; u8 y; u8 z; }\nT3 a[200];", "u8", "a[i].y", 250},
        {"struct of 6 bytes", "struct T6 { u16 x; u16 y; u16 z; }\nT6 a[200];", "u16", "a[i].z", 280},
        {"row of 12 bytes", "typedef u8[12] Row;\nRow a[200];", "u8", "a[i][5]", 285},
    };
    constexpr unsigned kFew = 50, kMore = 150;
    for (const IndexingCase& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t few = cyclesOf(summingLoop(c, kFew));
        const uint64_t more = cyclesOf(summingLoop(c, kMore));
        ASSERT_GT(more, few);
        const uint64_t perRound = (more - few) / (kMore - kFew);
        std::printf("%-20s %5llu cycles a round\n", c.what, static_cast<unsigned long long>(perRound));
        EXPECT_LE(perRound, c.budget);
    }
}

}  // namespace
