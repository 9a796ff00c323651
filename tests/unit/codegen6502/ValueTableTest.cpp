// The table of value facts must behave as the ordered map it replaced: ids far beyond the others
// live aside and stay found however the vector grows, walks go by ascending id across both
// parts, and erase and clear leave nothing behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "codegen6502/ValueTable.h"

namespace {

template <class T>
std::vector<std::pair<uint32_t, T>> entriesOf(const QZ6502ValueTable<T>& table) {
    std::vector<std::pair<uint32_t, T>> entries;
    table.forEach([&](uint32_t id, const T& value) { entries.emplace_back(id, value); });
    return entries;
}

using Entries = std::vector<std::pair<uint32_t, uint64_t>>;

TEST(ValueTable, FarIdsStayFoundAndWalksGoByAscendingIdAcrossBothParts) {
    QZ6502ValueTable<uint64_t> table;
    constexpr uint32_t far = 100000;
    constexpr uint32_t veryFar = 4000000000u;
    // Room for ids up to the very far one is only made where such ids would go to the vector.
    table.reserve(4, size_t{veryFar} + 1);
    table[veryFar] = 1;
    table[3] = 2;
    table[far] = 3;
    table[0] = 4;
    EXPECT_EQ(table.size(), 4u);
    EXPECT_EQ(entriesOf(table), (Entries{{0, 4}, {3, 2}, {far, 3}, {veryFar, 1}}));

    // Ids counting up grow the vector past the far id, which keeps its entry.
    for (uint32_t id = 4; id <= far + 10; ++id)
        if (id != far) table[id] = id;
    EXPECT_EQ(table.at(far), 3u);
    table[far] += 10;
    EXPECT_EQ(table.at(far), 13u);
    EXPECT_EQ(table.size(), far + 10u);  // 0, 3 to far + 10 and the very far id
    const Entries walked = entriesOf(table);
    ASSERT_EQ(walked.size(), table.size());
    for (size_t k = 1; k < walked.size(); ++k) ASSERT_LT(walked[k - 1].first, walked[k].first) << k;
    EXPECT_EQ(walked[far - 2], (std::pair<uint32_t, uint64_t>{far, 13}));
    EXPECT_EQ(walked.back(), (std::pair<uint32_t, uint64_t>{veryFar, 1}));

    for (uint32_t absent : {1u, 2u, far + 11, veryFar - 1, UINT32_MAX}) {
        EXPECT_EQ(table.lookup(absent), nullptr) << absent;
        EXPECT_EQ(table.count(absent), 0u) << absent;
        EXPECT_THROW(table.at(absent), std::out_of_range) << absent;
    }
}

TEST(ValueTable, EraseAndClearLeaveNothingBehind) {
    QZ6502ValueTable<std::string> table;
    EXPECT_TRUE(table.empty());
    table[2] = "_spill_f_2";
    table[4000000000u] = "_spill_f_far";
    table.erase(2);
    table.erase(4000000000u);
    table.erase(7);  // absent: nothing happens
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.lookup(2), nullptr);
    EXPECT_EQ(table.lookup(4000000000u), nullptr);
    EXPECT_TRUE(entriesOf(table).empty());

    // A new entry starts value-initialised, also where an erased one was.
    EXPECT_EQ(table[2], "");
    table[2] = "again";
    table[9] = "nine";
    table[4000000000u] = "far";
    EXPECT_EQ(table.size(), 3u);
    table.clear();
    EXPECT_TRUE(table.empty());
    for (uint32_t gone : {2u, 9u, 4000000000u}) EXPECT_EQ(table.count(gone), 0u) << gone;
    QZ6502ValueTable<uint64_t> numbers;
    EXPECT_EQ(numbers[5], 0u);
    EXPECT_EQ(numbers.size(), 1u);
}

}  // namespace
