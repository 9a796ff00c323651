// The lexer's table of records by spelling: every spelling finds its own record however full
// the table got, and every record is visited once for release.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frontend/SpellingTable.h"

namespace {

using qz::token::TextRecord;

TEST(SpellingTable, FindsEverySpellingThroughGrowthAndVisitsEachOnce) {
    QZSpellingTable table;
    EXPECT_EQ(nullptr, table.find("x"));

    // Enough spellings to grow the table several times, including ones that share prefixes,
    // differ only in length, or are empty.
    std::vector<std::unique_ptr<TextRecord>> records;
    std::vector<std::string> spellings = {"", "a", "aa", "aaa", "ab", "ba"};
    for (int n = 0; n < 5000; ++n) spellings.push_back("g" + std::to_string(n));
    for (const std::string& spelling : spellings) {
        records.push_back(std::make_unique<TextRecord>(QZTokenKind::Identifier, spelling, 0));
        table.insert(records.back().get());
    }
    EXPECT_EQ(spellings.size(), table.size());

    for (size_t i = 0; i < spellings.size(); ++i) {
        EXPECT_EQ(records[i].get(), table.find(spellings[i])) << spellings[i];
    }
    for (const char* absent : {"g5000", "g", "aaaa", "b", "g01"}) EXPECT_EQ(nullptr, table.find(absent)) << absent;

    std::map<const TextRecord*, int> visits;
    table.forEach([&](const TextRecord* record) { ++visits[record]; });
    EXPECT_EQ(records.size(), visits.size());
    for (const auto& [record, count] : visits) EXPECT_EQ(1, count) << record->text;
}

}  // namespace
