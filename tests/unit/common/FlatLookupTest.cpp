// The flat look-up table: growth keeps every entry, a clear forgets them all at once,
// colliding keys are still told apart, and a look-up of a missing key ends.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/FlatLookup.h"

namespace {

// Every key in one slot chain, so that probing alone tells them apart.
struct CollidingHash {
    size_t operator()(int) const { return 7; }
};

TEST(FlatLookup, FindsEveryEntryAcrossGrowth) {
    // Aligned addresses, as blocks have: their standard hash differs only in high bits.
    std::vector<long double> objects(1000);
    QZFlatLookup<const long double*, size_t> table;
    EXPECT_EQ(nullptr, table.find(&objects[0]));
    for (size_t i = 0; i < objects.size(); ++i) EXPECT_TRUE(table.tryEmplace(&objects[i], i).second);
    EXPECT_EQ(objects.size(), table.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        const size_t* found = table.find(&objects[i]);
        ASSERT_NE(nullptr, found) << i;
        EXPECT_EQ(i, *found);
    }
    long double outside = 0;
    EXPECT_EQ(nullptr, table.find(&outside));
}

TEST(FlatLookup, ReservedRoomKeepsEntriesAndTakesMore) {
    QZFlatLookup<int, int> table;
    table.assign(1, 10);
    table.reserve(500);
    for (int key = 2; key <= 500; ++key) table.assign(key, key * 10);
    table.reserve(10);  // less than it holds: nothing changes
    EXPECT_EQ(500u, table.size());
    for (int key = 1; key <= 500; ++key) {
        ASSERT_NE(nullptr, table.find(key)) << key;
        EXPECT_EQ(key * 10, *table.find(key));
    }
}

TEST(FlatLookup, KeepsTheFirstValueUnlessAssigned) {
    QZFlatLookup<std::string_view, uint64_t> table;
    const std::string name = "pair0";
    auto [first, added] = table.tryEmplace(name, 3);
    EXPECT_TRUE(added);
    EXPECT_EQ(3u, *first);
    // Equal text at another address is the same key.
    const std::string copy = name;
    auto [again, addedAgain] = table.tryEmplace(copy, 9);
    EXPECT_FALSE(addedAgain);
    EXPECT_EQ(3u, *again);
    table.assign(copy, 5);
    ASSERT_NE(table.find("pair0"), nullptr);
    EXPECT_EQ(5u, *table.find("pair0"));
    table.assign("keep0", 6);
    ASSERT_NE(table.find("keep0"), nullptr);
    EXPECT_EQ(6u, *table.find("keep0"));
    EXPECT_EQ(2u, table.size());
}

TEST(FlatLookup, ClearForgetsEveryEntryAndTheTableServesAgain) {
    QZFlatLookup<int, int> table;
    for (int round = 0; round < 3; ++round) {
        // Each round holds other keys; none of an earlier round may show through.
        for (int key = 0; key < 100; ++key) table.assign(round * 1000 + key, key + round);
        for (int key = 0; key < 100; ++key) {
            ASSERT_NE(nullptr, table.find(round * 1000 + key));
            EXPECT_EQ(key + round, *table.find(round * 1000 + key));
            if (round > 0) {
                EXPECT_EQ(nullptr, table.find((round - 1) * 1000 + key));
            }
        }
        EXPECT_EQ(100u, table.size());
        table.clear();
        EXPECT_TRUE(table.empty());
        EXPECT_EQ(nullptr, table.find(round * 1000));
    }
}

TEST(FlatLookup, TellsCollidingKeysApart) {
    QZFlatLookup<int, int, CollidingHash> table;
    for (int key = 0; key < 40; ++key) table.assign(key, -key);
    for (int key = 0; key < 40; ++key) {
        ASSERT_NE(nullptr, table.find(key));
        EXPECT_EQ(-key, *table.find(key));
    }
    EXPECT_EQ(nullptr, table.find(40));
    // Cleared between growths: the chain of the old generation must not hide new keys.
    table.clear();
    table.assign(41, 1);
    EXPECT_EQ(nullptr, table.find(0));
    EXPECT_EQ(1, *table.find(41));
}

}  // namespace
