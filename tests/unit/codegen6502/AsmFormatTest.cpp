// The generator's own line formatter must write exactly what the general formatter writes, for
// the conversions it handles itself and for those it hands on.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "codegen6502/AsmFormat.h"
#include "common/AssertionFailure.h"

using qz6502::appendAsmFormat;
using qz6502::asmFormat;

namespace {

// Both texts are held as strings, so every asmFormat call in a table has finished before the first
// comparison is made.
struct Case {
    std::string got;
    std::string expected;
};

// The argument's own type does not have to match the conversion: plain %d prints all 64 bits of
// the smallest int64_t, and %ld reads the largest uint64_t as -1. A sign counts towards the width
// and zeros go after it, so -42 under %05d is -0042, five characters.
TEST(AsmFormat, WritesTheConversionsOfTheGeneratedLines) {
    const std::string name = "pair12";
    const Case cases[] = {
        {asmFormat("    LDA #$%02X\n", uint8_t{0x0A}), "    LDA #$0A\n"},
        {asmFormat("$%02X", 0x1FF), "$1FF"},  // a width is a minimum
        {asmFormat("$%02lX", uint64_t{0xBF}), "$BF"},
        {asmFormat("$%04X-$%04lX", 0x80, uint64_t{0xBFFF}), "$0080-$BFFF"},
        {asmFormat("%x|%X", 0xABCD, 0xABCD), "abcd|ABCD"},
        {asmFormat("+%ld,SP", int64_t{-3}), "+-3,SP"},
        {asmFormat("%05d|%5d|%d", -42, -42, std::numeric_limits<int64_t>::min()),
         "-0042|  -42|-9223372036854775808"},
        {asmFormat("%lu", int64_t{-1}), "18446744073709551615"},  // a signed value read unsigned
        {asmFormat("%ld", std::numeric_limits<uint64_t>::max()), "-1"},
        {asmFormat("%u %lld %i", 7u, 0, 'A'), "7 0 65"},
        {asmFormat("%d%d", true, false), "10"},
        {asmFormat("_%@__%@:\n", name, std::string_view("bb_entry")), "_pair12__bb_entry:\n"},
        {asmFormat("%s|%@", static_cast<const char*>(nullptr), ""), "(null)|"},
        {asmFormat("100%% of %@", "it"), "100% of it"},
        {asmFormat("no conversions"), "no conversions"},
        {asmFormat("%@", "extra arguments are ignored", 1, 2), "extra arguments are ignored"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Flags, precision, octal, characters, floating point and a width taken from the arguments are
// covered here. With %*d the 4 is used up as the width and 7 is the value printed; 2.25 is exact
// in binary, so %.1f meets a true tie and rounds to the even digit, 2.2.
TEST(AsmFormat, ConversionsItDoesNotWriteComeOutAsTheGeneralFormatterWritesThem) {
    const Case cases[] = {
        {asmFormat("[%-6s]", "ab"), "[ab    ]"},
        {asmFormat("[%6s]", "ab"), "[    ab]"},
        {asmFormat("[%.2s]", "abcdef"), "[ab]"},
        {asmFormat("[%+d]", 5), "[+5]"},
        {asmFormat("[%o]", 8), "[10]"},
        {asmFormat("[%c]", 'z'), "[z]"},
        {asmFormat("[%.1f]", 2.25), "[2.2]"},
        {asmFormat("[%*d]", 4, 7), "[   7]"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

// The expected text comes from asmFormat, so this shows agreement between the two; the literal
// results are pinned by the tests above.
TEST(AsmFormat, NumberWritersWriteWhatTheirConversionsWrite) {
    // The smallest int64_t takes 20 characters with its sign, which fills the buffer exactly. The
    // writer's return value bounds the string, so no terminator needs room.
    auto decimal = [](int64_t value) {
        char text[20];
        return std::string(text, qz6502::writeSignedDecimal(text, value));
    };
    // 64 bits make at most 16 hex digits, so a minDigits above 16 would not fit this buffer.
    auto hex = [](uint64_t value, size_t minDigits) {
        char text[16];
        return std::string(text, qz6502::writeUpperHex(text, value, minDigits));
    };
    for (int64_t value : {int64_t{0}, int64_t{7}, int64_t{-3}, int64_t{127}, std::numeric_limits<int64_t>::min(),
                          std::numeric_limits<int64_t>::max()})
        EXPECT_EQ(decimal(value), asmFormat("%ld", value)) << value;
    for (uint64_t value : {uint64_t{0}, uint64_t{0xA}, uint64_t{0xBF}, uint64_t{0x1FF}, uint64_t{0xBFFF},
                           std::numeric_limits<uint64_t>::max()}) {
        // Zero must be padded to 00 here and 0000 below, while 0x1FF outgrows the first minimum
        // and is padded to 01FF by the second.
        EXPECT_EQ(hex(value, 2), asmFormat("%02lX", value)) << value;
        EXPECT_EQ(hex(value, 4), asmFormat("%04lX", value)) << value;
    }
}

TEST(AsmFormat, AppendsToWhatIsThereAndLeavesItAloneWhenTheFormatIsWrong) {
    std::string out = "kept ";
    appendAsmFormat(out, "$%02X %@\n", {0x5, "x"});
    EXPECT_EQ(out, "kept $05 x\n");
    // A half-written line is taken back before the general formatter reports the fault.
    const struct {
        const char* format;
    } faults[] = {{"LDA %@ %d"}, {"%d"}, {"ends in %"}, {"%@ %q"}, {"%5%"}};
    // Each format gets a single text argument. In "%@ %d" the text is already used when %d asks
    // for a number, whereas a lone "%d" is handed the text itself.
    for (const auto& fault : faults) {
        std::string text = "before";
        EXPECT_THROW(appendAsmFormat(text, fault.format, {"only text"}), QZAssertionFailure) << fault.format;
        EXPECT_EQ(text, "before") << fault.format;
    }
}

}  // namespace
