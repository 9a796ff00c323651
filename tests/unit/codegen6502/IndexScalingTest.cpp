// The sequences that multiply an element index by the element's size.
#include <gtest/gtest.h>

#include <vector>

#include "codegen6502/IndexScaling.h"

namespace {

using Step = QZ6502ScaleStep;
constexpr Step S = Step::Shift, B = Step::ShiftByte, A = Step::Add, M = Step::Subtract;

// Every size whose plan is a sequence computes index * size in 16 bits, for indexes at both ends
// of the byte and of the word, and a negative one.
TEST(IndexScaling, EverySequenceComputesTheProductModulo65536) {
    const uint16_t indexes[] = {0, 1, 2, 255, 256, 257, 1000, 0x7FFF, 0x8000, 0xFFFF, static_cast<uint16_t>(-3)};
    unsigned sequences = 0;
    for (uint32_t size = 2; size <= 0xFFFF; ++size) {
        const QZ6502IndexScaling plan = planIndexScaling(size);
        if (plan.multiply) continue;
        ++sequences;
        for (uint16_t index : indexes)
            ASSERT_EQ(applyIndexScaling(plan.steps, index), static_cast<uint16_t>(index * size))
                << "size " << size << " index " << index;
    }
    EXPECT_GT(sequences, 1000u);  // the multiply stays the exception
}

TEST(IndexScaling, EachSizeTakesItsCheapestSequence) {
    struct Case {
        uint32_t size;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {2, {S}},
        {4, {S, S}},
        {8, {S, S, S}},
        {256, {B}},
        {1024, {B, S, S}},
        {32768, {B, S, S, S, S, S, S, S}},
        {3, {S, A}},           // binary: a shift and an add beat 4 - 1
        {5, {S, S, A}},
        {6, {S, A, S}},        // a struct of three u16
        {7, {S, S, S, M}},     // 8 - 1
        {12, {S, A, S, S}},    // a row of 12 bytes
        {255, {B, M}},         // 256 - 1
        {0xFFFF, {B, B, M}},   // 65536 - 1: the index negated
    };
    for (const Case& c : cases) {
        const QZ6502IndexScaling plan = planIndexScaling(c.size);
        EXPECT_FALSE(plan.multiply) << c.size;
        EXPECT_EQ(plan.steps, c.steps) << c.size;
    }
    EXPECT_TRUE(planIndexScaling(1).steps.empty());
    EXPECT_FALSE(planIndexScaling(2).readsIndexAgain());
    EXPECT_TRUE(planIndexScaling(3).readsIndexAgain());
}

// A size needing four adds or subtracts would put more code at every access than the multiply's
// call, which is taken instead.
TEST(IndexScaling, ALongSequenceGivesWayToTheMultiply) {
    EXPECT_TRUE(planIndexScaling(171).multiply);     // 10101011
    EXPECT_TRUE(planIndexScaling(0x5555).multiply);
    EXPECT_FALSE(planIndexScaling(43).multiply);     // 101011: three adds
    for (uint32_t size = 2; size < 64; ++size) EXPECT_FALSE(planIndexScaling(size).multiply) << size;
}

}  // namespace
