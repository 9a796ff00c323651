// The inputs of the self-check program's lexer group, with the same expectations.
#include <gtest/gtest.h>

#include <cmath>

#include "LexerTestSupport.h"

namespace {

// The kinds are raw numbers, so the table also pins the numeric value of the token kinds it lists:
// renumbering the enumeration breaks this test even when the lexer still splits the text the same
// way.
struct KindCase {
    std::string input;
    std::vector<int64_t> kinds;  // expected kinds from index 0 on
};

TEST(LexerSelfCheck, KindsByPosition) {
    const KindCase cases[] = {
        {"if else while for return", {6, 7, 8, 9, 11}},
        {"i8 u8 i16 u16 i32 u32 bool float void", {26, 27, 28, 29, 30, 31, 32, 33, 34}},
        {"42", {0}},
        {"$FF", {0}},
        {"%1010", {0}},
        {"3.14", {1}},
        {"\"hello\"", {3}},
        {"'A'", {2}},
        {"+ - * / % << >> <: :> ++ -- @ -> .",
         {38, 39, 40, 41, 42, 47, 48, 49, 50, 77, 78, 79, 80, 81}},
        {"(( ))", {86, 87}},
        {"...", {94}},
        {"x // line comment\ny /* block */ z", {37, 37, 37}},
        {"+= -= *= /= %= &= |= ^= <<= >>= <:= :>=",
         {65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76}},
        {"true false", {4, 5}},
    };
    for (const auto& c : cases) {
        const auto tokens = lexText(c.input).tokens;
        // The extra token is the end of file, which the table leaves out: "42" lists one kind and
        // must give two tokens. A mismatch stops the test here, so the loop below cannot index
        // past the tokens.
        ASSERT_EQ(c.kinds.size() + 1, tokens.size()) << c.input;
        for (size_t i = 0; i < c.kinds.size(); ++i)
            EXPECT_EQ(c.kinds[i], static_cast<int64_t>(tokens[i].type()))
                << c.input << " index " << i << ": "
                << QZTokenTypeName(static_cast<QZTokenKind>(c.kinds[i])) << " vs "
                << QZTokenTypeName(tokens[i].type());
        EXPECT_EQ(QZTokenKind::EndOfFile, tokens.back().type());
    }
}

TEST(LexerSelfCheck, LiteralValues) {
    EXPECT_EQ(42, lexText("42").tokens[0].intValue());
    EXPECT_EQ(255, lexText("$FF").tokens[0].intValue());
    EXPECT_EQ(10, lexText("%1010").tokens[0].intValue());
    EXPECT_EQ(1000000, lexText("1_000_000").tokens[0].intValue());
    ASSERT_TRUE(lexText("3.14").tokens[0].floatData().has_value());
    // Without a d suffix the literal carries an image of five bytes.
    EXPECT_EQ(5u, lexText("3.14").tokens[0].floatData()->size());
    EXPECT_EQ("hello", lexText("\"hello\"").tokens[0].value());
    EXPECT_EQ(65, lexText("'A'").tokens[0].intValue());
    EXPECT_EQ(10, lexText("'\\n'").tokens[0].intValue());
}

TEST(LexerSelfCheck, FloatRoundTripOf314) {
    // Encoder and decoder are run back to back without the lexer, so a failure here points at the
    // encoding. The tolerance of 0.01 catches a wrong exponent or leading fraction byte, not a
    // rounding error in the last bits.
    const double back = QZFloatEncoding::decodeData(QZFloatEncoding::encodeDouble(3.14));
    EXPECT_LT(std::fabs(back - 3.14), 0.01);
}

}  // namespace
