// The symbol table on its own: lookups that must hold however many names it grows to (the slot
// array is rebuilt as it fills), values replaced in place, the case-insensitive fallback's
// first-defined rule, and copies that go their own way.
#include <gtest/gtest.h>

#include <string>

#include "assembler/SymbolTable.h"

namespace {

// Names like a long program's: many that differ only in their last characters.
std::string labelName(int i) { return "l" + std::to_string(i); }

TEST(SymbolTable, EveryNameFoundAfterManyGrowths) {
    QASymbolTable table;
    constexpr int kCount = 50000;
    for (int i = 0; i < kCount; ++i) table.set(labelName(i), i * 3);
    ASSERT_EQ(table.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        const auto value = table.find(labelName(i));
        ASSERT_TRUE(value.has_value()) << labelName(i);
        EXPECT_EQ(*value, i * 3);
    }
    // Names that are not there, including ones that share a first character and a prefix.
    for (const char* absent : {"l", "l50000", "l-1", "L1", "l1 ", "m1", "", "1"})
        EXPECT_FALSE(table.find(absent).has_value()) << absent;
    // Definition order is kept.
    EXPECT_EQ(table.entries().front().name, "l0");
    EXPECT_EQ(table.entries().back().name, labelName(kCount - 1));
}

TEST(SymbolTable, SettingAgainReplacesTheValueInPlace) {
    QASymbolTable table;
    table.set("a", 1);
    table.set("b", 2);
    table.set("a", 10);
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.find("a"), std::optional<int64_t>(10));
    EXPECT_EQ(table.entries()[0].name, "a");
    EXPECT_EQ(table.entries()[0].value, 10);
    // The empty name and names longer than a short string are names like any other.
    const std::string longName(100, 'x');
    table.set(longName, 5);
    table.set("", 6);
    EXPECT_EQ(table.find(longName), std::optional<int64_t>(5));
    EXPECT_EQ(table.find(""), std::optional<int64_t>(6));
    EXPECT_FALSE(table.find(std::string(99, 'x')).has_value());
}

TEST(SymbolTable, CaseInsensitiveLookupPrefersTheFirstDefined) {
    QASymbolTable table;
    EXPECT_FALSE(table.find("x").has_value());
    EXPECT_FALSE(table.findIgnoringCase("x").has_value());
    table.set("Loop", 1);
    table.set("LOOP", 2);
    EXPECT_EQ(*table.findIgnoringCase("loop"), 1);
    // Names set after the index was built join it; an earlier spelling still wins.
    table.set("loop", 3);
    table.set("Done", 4);
    EXPECT_EQ(*table.findIgnoringCase("LoOp"), 1);
    EXPECT_EQ(*table.findIgnoringCase("DONE"), 4);
    EXPECT_FALSE(table.findIgnoringCase("none").has_value());
}

TEST(SymbolTable, CopiesAreIndependent) {
    QASymbolTable original;
    for (int i = 0; i < 100; ++i) original.set(labelName(i), i);
    EXPECT_TRUE(original.findIgnoringCase("L5").has_value());  // builds the lower-case index
    QASymbolTable copy = original;
    copy.set("l5", 500);
    for (int i = 100; i < 1000; ++i) copy.set(labelName(i), i);
    EXPECT_EQ(original.find("l5"), std::optional<int64_t>(5));
    EXPECT_FALSE(original.find("l999").has_value());
    EXPECT_EQ(copy.find("l5"), std::optional<int64_t>(500));
    EXPECT_EQ(copy.find("l999"), std::optional<int64_t>(999));
    EXPECT_EQ(*copy.findIgnoringCase("L999"), 999);
    original = copy;
    EXPECT_EQ(original.find("l999"), std::optional<int64_t>(999));
}

}  // namespace
