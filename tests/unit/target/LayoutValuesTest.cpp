/*
 * Tests the qzlayout readers for single values directly on strings, without files or sections. The
 * range reader is compared with a PCRE2 pattern over random text, and the other readers are
 * checked against fixed examples. Each reader returns a status beside its value, and the tests
 * keep two failures apart: Unreadable for text that is not in the expected form, and TooWide for a
 * number that is well formed but outside the field.
 */
#include <random>

// Has to stand before the include: the PCRE2 header uses it to map the generic names such as
// pcre2_compile to the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <gtest/gtest.h>

#include "target/LayoutValues.h"

namespace {

// The range syntax as a regular expression; the reader's hand-written scan must find exactly its
// first match.
class RangePattern {
public:
    RangePattern() {
        int error = 0;
        PCRE2_SIZE offset = 0;
        const char* pattern = "\\$([0-9A-Fa-f]+)\\s*-\\s*\\$([0-9A-Fa-f]+)";
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0, &error, &offset,
                              nullptr);
        // Created from the pattern so that it has room for the whole match and both groups. It is
        // reused by each call of firstMatch(), which overwrites the offsets of the call before.
        data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    }
    ~RangePattern() {
        pcre2_match_data_free(data_);
        pcre2_code_free(code_);
    }

    // The two captured numbers of the first match (capped above $FFFF), or nothing.
    std::optional<std::pair<uint64_t, uint64_t>> firstMatch(const std::string& text) {
        int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data_, nullptr);
        // PCRE2 reports no match as a negative code, just like its errors, so both become an empty
        // result.
        if (rc < 0) return std::nullopt;
        // The vector belongs to data_ and holds start and end offsets in pairs: group n lies from
        // entry 2n up to, but not including, entry 2n+1. Pair 0 is the whole match.
        PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_);
        auto group = [&](int n) {
            uint64_t value = 0;
            for (size_t i = ovector[2 * n]; i < ovector[2 * n + 1]; ++i) {
                value = value * 16 + std::stoul(std::string(1, text[i]), nullptr, 16);
                // Stops at the first value above $FFFF, since the caller only needs to know that
                // the limit was passed. This also keeps long digit runs from overflowing.
                if (value > 0xFFFF) return uint64_t{0x10000};
            }
            return value;
        };
        return std::make_pair(group(1), group(2));
    }

private:
    pcre2_code* code_ = nullptr;
    pcre2_match_data* data_ = nullptr;
};

TEST(LayoutValues, RangeScanFindsTheRegularExpressionsFirstMatch) {
    RangePattern pattern;
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    // '$' and '-' are repeated to make valid ranges more frequent among random texts. The
    // whitespace includes \v, which \s also matches, while G and x are there to break off digit
    // runs.
    const std::string alphabet = "$$$--  \t\r\n\v0129AFafGx,";
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        size_t length = random() % 16;
        for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        auto expected = pattern.firstMatch(text);
        qzlayout::Read<QZAddressRange> found = qzlayout::parseRange(text);
        // The pattern decides which status is due: no match must be Unreadable, and a match with
        // either number above $FFFF must be TooWide, even if a later range in the text would fit.
        if (!expected) {
            EXPECT_EQ(found.status, qzlayout::ReadStatus::Unreadable) << '"' << text << '"';
        } else if (expected->first > 0xFFFF || expected->second > 0xFFFF) {
            EXPECT_EQ(found.status, qzlayout::ReadStatus::TooWide) << '"' << text << '"';
        } else {
            ASSERT_TRUE(found.ok()) << '"' << text << '"';
            EXPECT_EQ(found.value, (QZAddressRange{uint16_t(expected->first), uint16_t(expected->second)}))
                << '"' << text << '"';
        }
    }
}

TEST(LayoutValues, Numbers) {
    struct Case { const char* text; unsigned bits; qzlayout::ReadStatus status; uint16_t value; };
    // A sign is accepted in front of a decimal number, and -0 reads as 0. A negative number counts
    // as TooWide, not Unreadable, because its form is valid. The same number can fit or not
    // depending on bits: $100 fits 16 bits but not 8.
    const Case cases[] = {
        {"$2000", 16, qzlayout::ReadStatus::Ok, 0x2000},   {"8192", 16, qzlayout::ReadStatus::Ok, 0x2000},
        {"+5", 16, qzlayout::ReadStatus::Ok, 5},           {"-0", 16, qzlayout::ReadStatus::Ok, 0},
        {" $ff ", 16, qzlayout::ReadStatus::Ok, 0xFF},     {"$000000000FFFF", 16, qzlayout::ReadStatus::Ok, 0xFFFF},
        {"65535", 16, qzlayout::ReadStatus::Ok, 0xFFFF},   {"$FF", 8, qzlayout::ReadStatus::Ok, 0xFF},
        {"$", 16, qzlayout::ReadStatus::Unreadable, 0},    {"", 16, qzlayout::ReadStatus::Unreadable, 0},
        {"-", 16, qzlayout::ReadStatus::Unreadable, 0},    {"$12G", 16, qzlayout::ReadStatus::Unreadable, 0},
        {"0x10", 16, qzlayout::ReadStatus::Unreadable, 0}, {"1 2", 16, qzlayout::ReadStatus::Unreadable, 0},
        {"$10000", 16, qzlayout::ReadStatus::TooWide, 0},  {"65536", 16, qzlayout::ReadStatus::TooWide, 0},
        {"99999999999999999999999", 16, qzlayout::ReadStatus::TooWide, 0},
        {"$FFFFFFFFFFFFFFFFFFFFFFFF", 16, qzlayout::ReadStatus::TooWide, 0},
        {"-1", 16, qzlayout::ReadStatus::TooWide, 0},      {"$100", 8, qzlayout::ReadStatus::TooWide, 0},
        {"256", 8, qzlayout::ReadStatus::TooWide, 0},
    };
    for (const Case& c : cases) {
        auto read = qzlayout::parseHexOrDecimal(c.text, c.bits);
        EXPECT_EQ(read.status, c.status) << c.text;
        // The value means something only when the status is Ok; the zeros in the other rows are
        // fillers.
        if (c.status == qzlayout::ReadStatus::Ok) {
            EXPECT_EQ(read.value, c.value) << c.text;
        }
    }
}

TEST(LayoutValues, LongNumbers) {
    EXPECT_EQ(qzlayout::parseLongLongAddr("$500000").value, 0x500000u);
    EXPECT_EQ(qzlayout::parseLongLongAddr("18446744073709551615").value, UINT64_MAX);
    EXPECT_EQ(qzlayout::parseLongLongAddr("$FFFFFFFFFFFFFFFF").value, UINT64_MAX);
    // This reader is stricter than parseHexOrDecimal: it takes no sign, and overflow is Unreadable
    // instead of TooWide. The first two entries are both 2^64, one above the largest value that
    // passes.
    for (const char* bad : {"18446744073709551616", "$10000000000000000", "", "$", "-1", "+1", "1 MB"}) {
        EXPECT_EQ(qzlayout::parseLongLongAddr(bad).status, qzlayout::ReadStatus::Unreadable) << bad;
    }
}

TEST(LayoutValues, RegistersAndBanks) {
    EXPECT_EQ(qzlayout::parseRegisterSpec("$D301:$0C").value, (QZBankRegister{0xD301, 0x0C}));
    EXPECT_EQ(qzlayout::parseRegisterSpec(" $82 ").value, (QZBankRegister{0x82, 0xFF}));
    EXPECT_EQ(qzlayout::parseRegisterSpec("$82:").status, qzlayout::ReadStatus::Unreadable);
    // Junk and empty items are skipped without spoiling the list. $82 has no mask and gets $FF,
    // while $83 keeps its own.
    EXPECT_EQ(qzlayout::parseRegisterSpecList("$82, junk, , $83:$01").value,
              (QZRegisterList{{0x82, 0xFF}, {0x83, 0x01}}));

    auto range = qzlayout::parseBankSpec("2-4");
    EXPECT_TRUE(range.ok() && range.value.isRange && range.value.first == 2 && range.value.last == 4);
    // For a single bank, last repeats the number, so code can walk from first to last without
    // looking at isRange. $10 is hexadecimal, hence 16.
    auto single = qzlayout::parseBankSpec("$10");
    EXPECT_TRUE(single.ok() && !single.value.isRange && single.value.last == 16);
    // Banks take no sign, so -3 is Unreadable here where parseHexOrDecimal would call a negative
    // number TooWide.
    EXPECT_EQ(qzlayout::parseBankSpec("-3").status, qzlayout::ReadStatus::Unreadable);
    EXPECT_EQ(qzlayout::parseBankSpec("2-x").status, qzlayout::ReadStatus::Unreadable);
    EXPECT_EQ(qzlayout::parseBankSpec("2-65536").status, qzlayout::ReadStatus::TooWide);
}

}  // namespace
