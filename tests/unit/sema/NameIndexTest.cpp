/*
 * Checks a hash index that finds a name's position in a list kept by its owner. The index is given
 * hashes and positions, not names, so each search passes a callback that reads the name at a
 * position. List and index must therefore change in step, whether names are added, reordered or
 * cleared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sema/NameIndex.h"

namespace {

// An owner's list with its index; `sameHash` files every name under one hash, so that every
// search must tell names apart by comparing them.
struct IndexedNames {
    std::vector<std::string> names;
    QZNameIndex index;
    bool sameHash = false;

    // Insertion and search must use the same hash for a name, so sameHash has to be set before the
    // first add.
    uint32_t hashOf(const std::string& name) const { return sameHash ? 7u : QZNameIndex::hashOf(name); }
    void add(const std::string& name) {
        // The position is the list's size before the push, so the insert has to come first.
        index.insert(static_cast<uint32_t>(names.size()), hashOf(name));
        names.push_back(name);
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
