// The heap reservation qza makes at start: only advice, so everything allocated afterwards must
// behave as in any heap, from small records to blocks bigger than the reservation's largest
// kept block, through growth, shrinking and freeing in mixed order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <vector>

#include "common/HugePageHeap.h"

#if defined(__GLIBC__)
#include <unistd.h>
#endif

namespace {

TEST(HugePageHeap, ExpectedBytesGrowWithTheInputUpToACap) {
    const size_t none = QZExpectedHeapBytes(0, 48);
    EXPECT_GT(none, 0u);
    EXPECT_EQ(QZExpectedHeapBytes(1 << 20, 48), none + (size_t{48} << 20));
    // A huge input does not ask for an unbounded reservation.
    EXPECT_EQ(QZExpectedHeapBytes(size_t{1} << 40, 48), QZExpectedHeapBytes(size_t{1} << 27, 48));
}

// Fills a block with a pattern of its own, so that blocks overlapping or moving without their
// content show up.
void fill(unsigned char* block, size_t size, unsigned seed) {
    for (size_t i = 0; i < size; i += 4093) block[i] = static_cast<unsigned char>(seed + i);
    if (size) block[size - 1] = static_cast<unsigned char>(seed * 7);
}

bool holds(const unsigned char* block, size_t size, unsigned seed) {
    for (size_t i = 0; i < size; i += 4093)
        if (block[i] != static_cast<unsigned char>(seed + i) && i != size - 1) return false;
    return !size || block[size - 1] == static_cast<unsigned char>(seed * 7);
}

#if defined(QZ_HEAP_RESERVATION_STEERS_MALLOC)
// Where the C library's own allocator runs, the reservation really grows the heap at once (an
// optimiser that drops the unused filler block would silently undo it). Left out under
// AddressSanitizer: its allocator serves malloc there, so the reservation is not made at all.
// A program reserves before it allocates much, so the check runs in a fresh process: in this
// one, blocks that earlier tests freed could take the filler instead of the heap's top.
void reserveAndExitWithWhetherTheHeapGrew() {
    const auto* before = static_cast<const char*>(sbrk(0));
    QZReserveHugePageHeap(size_t{24} << 20);
    const auto* after = static_cast<const char*>(sbrk(0));
    std::exit(after - before >= (std::ptrdiff_t{24} << 20) ? 0 : 1);
}

TEST(HugePageHeap, ReservationGrowsTheHeapAtOnce) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(reserveAndExitWithWhetherTheHeapGrew(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
#endif

TEST(HugePageHeap, AllocationAfterTheReservationKeepsEveryBlockApart) {
    QZReserveHugePageHeap(QZExpectedHeapBytes(1 << 20, 48));
    const size_t sizes[] = {1, 24, 100, 4096, 70000, size_t{3} << 20, size_t{40} << 20};
    struct Block {
        unsigned char* data;
        size_t size;
        unsigned seed;
    };
    std::vector<Block> blocks;
    unsigned seed = 1;
    for (int round = 0; round < 2; ++round)
        for (size_t size : sizes) {
            auto* data = static_cast<unsigned char*>(std::malloc(size));
            ASSERT_NE(data, nullptr);
            fill(data, size, seed);
            blocks.push_back({data, size, seed++});
        }
    // Every other block grows (perhaps moving), the rest are freed, then new blocks reuse the room.
    for (size_t i = 0; i < blocks.size(); ++i) {
        Block& block = blocks[i];
        ASSERT_TRUE(holds(block.data, block.size, block.seed)) << "block " << i;
        if (i % 2) {
            std::free(block.data);
            block = {nullptr, 0, 0};
            continue;
        }
        auto* grown = static_cast<unsigned char*>(std::realloc(block.data, block.size * 2 + 16));
        ASSERT_NE(grown, nullptr);
        ASSERT_TRUE(holds(grown, block.size, block.seed)) << "block " << i << " after growing";
        block.data = grown;
    }
    for (size_t size : sizes) {
        auto* data = static_cast<unsigned char*>(std::malloc(size));
        ASSERT_NE(data, nullptr);
        fill(data, size, seed);
        blocks.push_back({data, size, seed++});
    }
    for (const Block& block : blocks) {
        if (!block.data) continue;
        EXPECT_TRUE(holds(block.data, block.size, block.seed));
        std::free(block.data);
    }
}

}  // namespace
