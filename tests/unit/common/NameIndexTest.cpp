#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/NameIndex.h"

namespace {

// An owner's list with its index; `sameHash` files every name under one hash, so that every
// search must tell names apart by comparing them.
struct IndexedNames {
    std::vector<std::string> names;
    QZNameIndex index;
    bool sameHash = false;

    uint32_t hashOf(const std::string& name) const { return sameHash ? 7u : QZNameIndex::hashOf(name); }
    void add(const std::string& name) {
        index.insert(static_cast<uint32_t>(names.size()), hashOf(name));
        names.push_back(name);
    }
    // Adds the name unless it is held; the position it is held at either way.
    uint32_t findOrAdd(const std::string& name) {
        const auto fresh = static_cast<uint32_t>(names.size());
        const uint32_t at = index.findOrInsert(name, hashOf(name), fresh, [&](uint32_t position) {
            EXPECT_NE(position, fresh) << "the new position is read before its name is there";
            return std::string_view(names[position]);
        });
        if (at == fresh) names.push_back(name);
        return at;
    }
    uint32_t find(const std::string& name) const {
        return index.find(name, hashOf(name), [&](uint32_t position) { return std::string_view(names[position]); });
    }
};

}  // namespace

TEST(NameIndex, FindsEveryNameAcrossGrowthAndCollisions) {
    for (bool sameHash : {false, true}) {
        for (size_t count : {size_t{0}, size_t{1}, size_t{8}, size_t{9}, size_t{300}}) {
            SCOPED_TRACE(testing::Message() << "sameHash " << sameHash << ", count " << count);
            IndexedNames list;
            list.sameHash = sameHash;
            EXPECT_EQ(list.find("n0"), QZNameIndex::kNone) << "an empty index holds nothing";
            for (size_t i = 0; i < count; ++i) list.add("n" + std::to_string(i));
            EXPECT_EQ(list.index.size(), count);
            for (size_t i = 0; i < count; ++i) EXPECT_EQ(list.find("n" + std::to_string(i)), i);
            EXPECT_EQ(list.find("n"), QZNameIndex::kNone);
            EXPECT_EQ(list.find("n" + std::to_string(count)), QZNameIndex::kNone);
            EXPECT_EQ(list.find(""), QZNameIndex::kNone);
        }
    }
}

TEST(NameIndex, ReservedClearedAndRenumbered) {
    IndexedNames list;
    list.index.reserve(100);
    for (const char* name : {"c", "a", "b"}) list.add(name);
    EXPECT_EQ(list.find("a"), 1u);

    // The owner sorts its list and renumbers the index to match.
    list.index.renumber({2, 0, 1});
    list.names = {"a", "b", "c"};
    EXPECT_EQ(list.find("a"), 0u);
    EXPECT_EQ(list.find("b"), 1u);
    EXPECT_EQ(list.find("c"), 2u);

    list.index.clear();
    list.names.clear();
    EXPECT_TRUE(list.index.empty());
    EXPECT_EQ(list.find("a"), QZNameIndex::kNone);
    list.add("b");
    EXPECT_EQ(list.find("b"), 0u);
    EXPECT_EQ(list.find("c"), QZNameIndex::kNone);
}

TEST(NameIndex, FindOrInsertAddsOnlyWhatIsMissing) {
    for (bool sameHash : {false, true}) {
        SCOPED_TRACE(testing::Message() << "sameHash " << sameHash);
        IndexedNames list;
        list.sameHash = sameHash;
        // Each name twice: the second time finds the first, across the index's growths.
        for (size_t i = 0; i < 40; ++i) {
            const std::string name = "n" + std::to_string(i);
            EXPECT_EQ(list.findOrAdd(name), i);
            EXPECT_EQ(list.findOrAdd(name), i);
        }
        EXPECT_EQ(list.index.size(), 40u);
        EXPECT_EQ(list.names.size(), 40u);
        // Mixed with plain inserts, and after a clear.
        list.add("x");
        EXPECT_EQ(list.findOrAdd("x"), 40u);
        list.index.clear();
        list.names.clear();
        EXPECT_EQ(list.findOrAdd("x"), 0u);
        EXPECT_EQ(list.findOrAdd("n0"), 1u);
        EXPECT_EQ(list.find("x"), 0u);
        EXPECT_EQ(list.index.size(), 2u);
    }
}
