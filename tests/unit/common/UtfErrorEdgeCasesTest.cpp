// Malformed text and misuse at the edges of the common helpers.
#include <gtest/gtest.h>

#include "common/Error.h"
#include "common/Utf.h"

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Each input goes to UTF-16 and back, so the expected text shows how many replacements the decoder
// made and that it resumed at the next good character.
TEST(Utf, MalformedInputBecomesReplacementCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\xC3", "a" + kReplacement},                     // sequence cut off at the end
        {"\xC3(", kReplacement + "("},                     // lead byte without continuation
        {"\x80x", kReplacement + "x"},                     // stray continuation byte
        {"\xED\xA0\x80", kReplacement},                    // encoded surrogate (not UTF-8)
    };
    for (const auto& [input, expected] : cases) {
        const std::string roundTrip = QZUtf16ToUtf8(QZUtf8ToUtf16(input));
        EXPECT_EQ(expected, roundTrip) << input;
        // The length is counted from the bytes without converting, so it must agree with the
        // converter on malformed input too: "a" and a cut-off sequence make two units either way.
        EXPECT_EQ(QZUtf16Length(input), QZUtf8ToUtf16(input).size()) << input;
    }
    EXPECT_EQ(kReplacement, QZUtf16ToUtf8(std::u16string(1, char16_t(0xD800))));
    EXPECT_EQ(kReplacement + "a", QZUtf16ToUtf8(std::u16string{char16_t(0xDC00), u'a'}));
    // A proper pair joins into one character: 0x10000 + (0x3D << 10) + 0x200 is 0x1F600, written
    // as four bytes.
    EXPECT_EQ("\xF0\x9F\x98\x80", QZUtf16ToUtf8(std::u16string{char16_t(0xD83D), char16_t(0xDE00)}));
}

TEST(Utf, SequenceLengthFromLeadByte) {
    EXPECT_EQ(1u, QZUtf8SequenceLength('a'));
    EXPECT_EQ(2u, QZUtf8SequenceLength(0xC3));
    EXPECT_EQ(3u, QZUtf8SequenceLength(0xE2));
    EXPECT_EQ(4u, QZUtf8SequenceLength(0xF0));
    // Bytes that cannot start a sequence count as one long, so a scan stepping by this length
    // still moves forward.
    EXPECT_EQ(1u, QZUtf8SequenceLength(0x80));
    EXPECT_EQ(1u, QZUtf8SequenceLength(0xFF));
}

TEST(Result, WrongSideAccessIsAnAssertionFailure) {
    QZResult<int> good(5);
    QZResult<int> bad(QZError{"QZTest", 2, "broken"});
    EXPECT_TRUE(good.ok());
    EXPECT_EQ(5, *good);
    EXPECT_THROW(good.error(), QZAssertionFailure);
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ("broken", bad.error().message);
    EXPECT_THROW(bad.value(), QZAssertionFailure);
}

}  // namespace
