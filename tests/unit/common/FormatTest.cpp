/*
 * Checks the printf-like formatter by comparing whole results, from plain conversions to widths,
 * and by making calls whose arguments do not fit the format, which must throw rather than give
 * partial text.
 */
#include <gtest/gtest.h>

#include "common/AssertionFailure.h"
#include "common/Format.h"

namespace {

struct FormatCase {
    std::string expected;
    std::string actual;
};

TEST(Format, ConversionsAsTheMessagesUseThem) {
    const FormatCase cases[] = {
        {"main.qz:3:14", QZFormat("%@:%lu:%lu", "main.qz", 3UL, 14UL)},
        {"$00FF $0a", QZFormat("$%04X $%02x", 255, 10)},
        {"-5 7", QZFormat("%ld %u", -5L, 7U)},
        {"3", QZFormat("%.0f", 2.6)},
        {"x=A", QZFormat("x=%c", 'A')},
        {"\xC3\xA9", QZFormat("%C", char16_t(0xE9))},
        {"100%", QZFormat("%d%%", 100)},
        {"ab   |", QZFormat("%-5s|", "ab")},
        {"   ab|", QZFormat("%5s|", "ab")},
        {"line 4: immediate value out of range (-300)",
         QZFormat("line %lu: immediate value out of range (%lld)", 4UL, -300LL)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, c.actual);
}

TEST(Format, InputTextIsNeverInterpreted) {
    // The argument's own conversions are copied as text. Scanned again, they would ask for two
    // arguments that the call does not pass.
    EXPECT_EQ("file '%s%d'", QZFormat("file '%s'", "%s%d"));
}

TEST(Format, MissingArgumentOrWrongKindIsAnAssertionFailure) {
    EXPECT_THROW(QZFormat("%s %s", "one"), QZAssertionFailure);
    EXPECT_THROW(QZFormat("%d", "text"), QZAssertionFailure);
    EXPECT_THROW(QZFormat("%s", 5), QZAssertionFailure);
}

}  // namespace
