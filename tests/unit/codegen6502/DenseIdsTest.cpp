// Dense numbering of value ids: ids far beyond the others live in a side map rather than the
// table indexed by id, and must keep their numbers however the table grows and across clear().
#include <gtest/gtest.h>

#include <cstdint>

#include "codegen6502/Liveness.h"

namespace {

constexpr uint32_t kAbsent = QZ6502DenseIds::kAbsent;

TEST(DenseIds, FarIdKeepsItsNumberWhenTheTableGrowsPastIt) {
    QZ6502DenseIds ids;
    EXPECT_EQ(ids.add(0), 0u);
    EXPECT_EQ(ids.add(1), 1u);
    // Far beyond three ids' worth of table: kept aside.
    constexpr uint32_t far = 100000;
    EXPECT_EQ(ids.add(far), 2u);
    EXPECT_EQ(ids.add(50), 3u);
    EXPECT_EQ(ids.add(far), 2u);
    for (uint32_t absent : {2u, 49u, 51u, far - 1, far + 1, kAbsent - 1, kAbsent})
        EXPECT_EQ(ids.indexOf(absent), kAbsent) << absent;

    // Ids counting up from 51 grow the table step by step until it covers the far id.
    uint32_t next = 4;
    for (uint32_t id = 51; id <= far + 100; ++id) {
        const uint32_t expected = id == far ? 2 : next++;
        ASSERT_EQ(ids.add(id), expected) << id;
    }
    EXPECT_EQ(ids.size(), 100053u);
    EXPECT_EQ(ids.indexOf(far), 2u);
    EXPECT_EQ(ids.idAt(2), far);
    EXPECT_EQ(ids.indexOf(0), 0u);
    EXPECT_EQ(ids.indexOf(50), 3u);
    EXPECT_EQ(ids.indexOf(51), 4u);
    EXPECT_EQ(ids.indexOf(far - 1), far - 48);
    EXPECT_EQ(ids.indexOf(far + 1), far - 47);
    EXPECT_EQ(ids.idAt(far - 47), far + 1);
    for (uint32_t absent : {2u, 49u, far + 101, 5000000u, kAbsent}) EXPECT_FALSE(ids.contains(absent)) << absent;

    // Cleared, the grown table serves a fresh numbering from 0.
    ids.clear();
    EXPECT_EQ(ids.size(), 0u);
    for (uint32_t gone : {0u, 1u, 50u, 51u, far - 1, far, far + 1, far + 100}) EXPECT_FALSE(ids.contains(gone)) << gone;
    EXPECT_EQ(ids.add(far), 0u);
    EXPECT_EQ(ids.add(7), 1u);
    EXPECT_EQ(ids.add(far), 0u);
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids.idAt(0), far);
    EXPECT_EQ(ids.idAt(1), 7u);
    for (uint32_t gone : {0u, 1u, 50u, far + 1}) EXPECT_FALSE(ids.contains(gone)) << gone;
}

TEST(DenseIds, ClearDropsFarIdsAndNearIdsAlike) {
    QZ6502DenseIds ids;
    constexpr uint32_t veryFar = 4000000000u;
    constexpr uint32_t far = 70000;
    EXPECT_EQ(ids.add(3), 0u);
    EXPECT_EQ(ids.add(veryFar), 1u);
    EXPECT_EQ(ids.add(far), 2u);
    EXPECT_EQ(ids.add(5), 3u);
    EXPECT_EQ(ids.indexOf(veryFar), 1u);
    EXPECT_EQ(ids.indexOf(far), 2u);

    ids.clear();
    EXPECT_EQ(ids.size(), 0u);
    for (uint32_t gone : {3u, 5u, far, veryFar}) EXPECT_EQ(ids.indexOf(gone), kAbsent) << gone;

    // The same ids come back under new numbers; the ones not added again stay absent.
    EXPECT_EQ(ids.add(5), 0u);
    EXPECT_EQ(ids.add(veryFar), 1u);
    EXPECT_EQ(ids.add(9), 2u);
    EXPECT_EQ(ids.indexOf(5), 0u);
    EXPECT_EQ(ids.indexOf(veryFar), 1u);
    EXPECT_EQ(ids.idAt(1), veryFar);
    EXPECT_EQ(ids.indexOf(9), 2u);
    for (uint32_t gone : {3u, far}) EXPECT_EQ(ids.indexOf(gone), kAbsent) << gone;
}

}  // namespace
