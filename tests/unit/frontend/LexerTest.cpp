/*
 * Feeds short source texts to the lexer and compares the tokens and diagnostics that come back
 * with tables written out by hand. Most tests go through lexText, which returns both lists
 * together; those that need the diagnostic engine itself, or a second call on the same lexer,
 * build the two objects directly. The token list ends with an end-of-file token, which the tables
 * mostly leave out, so the loops either expect one token more or drop the last one. Kinds given as
 * plain numbers are values of the token kind enumeration, so they must follow it when it is
 * renumbered.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "LexerTestSupport.h"

namespace {

using K = QZTokenKind;

// One input that lexes to a single token (plus end of file).
struct SingleCase {
    std::string input;
    K kind;
    // What the token's value() returns, which is not always the source spelling: a string loses
    // its quotes, and a character literal becomes its number in decimal, so 'x' is expected as
    // "120".
    std::string text;
};

TEST(Lexer, EveryProducedKindFromItsText) {
    std::vector<SingleCase> cases = {
        {"42", K::IntegerLiteral, "42"},       {"1.5", K::FloatLiteral, "1.5"},
        {"'x'", K::CharLiteral, "120"},        {"\"s\"", K::StringLiteral, "s"},
        {"name_1", K::Identifier, "name_1"},   {"_x", K::Identifier, "_x"},
        {"If", K::Identifier, "If"},           {"#", K::Identifier, "#"},
        {"'", K::Identifier, "'"},             {"..", K::DotDot, ".."},
        {">>>", K::ShiftRightLogical, ">>>"},  {"&&", K::AndAnd, "&&"},
        {"||", K::OrOr, "||"},                 {"!", K::Bang, "!"},
        {"==", K::EqualEqual, "=="},           {"!=", K::NotEqual, "!="},
        {"<", K::Less, "<"},                   {">", K::Greater, ">"},
        {"<=", K::LessEqual, "<="},            {">=", K::GreaterEqual, ">="},
        {"=", K::Assign, "="},                 {"&", K::Ampersand, "&"},
        {"|", K::Pipe, "|"},                   {"^", K::Caret, "^"},
        {"~", K::Tilde, "~"},                  {"(", K::LParen, "("},
        {")", K::RParen, ")"},                 {"{", K::LBrace, "{"},
        {"}", K::RBrace, "}"},                 {"[", K::LBracket, "["},
        {"]", K::RBracket, "]"},               {";", K::Semicolon, ";"},
        {",", K::Comma, ","},                  {":", K::Colon, ":"},
        {"?", K::Question, "?"},               {"%", K::Percent, "%"},
    };
    // Every keyword lexes to the kind whose display name is the word.
    const char* keywords[] = {
        "asm", "auto", "bool", "break", "case", "class", "continue", "default", "delete",
        "double", "else", "enum", "false", "float", "for", "global", "i16", "i32", "i8", "if",
        "in", "inline", "new", "pointer", "protocol", "register", "release", "retain", "return",
        "sizeof", "static", "string", "struct", "switch", "true", "typedef", "u16", "u32", "u8",
        "use", "void", "volatile", "while"};
    // Pins the length of the word list, because the total checked after the loop is built on the
    // same 43.
    ASSERT_EQ(43u, std::size(keywords));
    for (const char* word : keywords) {
        // Searches the kind numbers 0 to 106 for the one whose display name is the word, so the
        // expected kind comes from the name table and not from a second list kept by hand. A
        // keyword kind numbered above 106 would not be found until this bound is raised.
        for (int64_t n = 0; n <= 106; ++n)
            if (QZTokenTypeName(static_cast<K>(n)) == word && n != 37)
                cases.push_back({word, static_cast<K>(n), word});
    }
    // 36 rows are written out above and each keyword must add one. A word whose display name
    // matches no kind would add no row and so go untested without notice; here it leaves the sum
    // short of 79 and stops the test.
    ASSERT_EQ(36u + 43u, cases.size());

    for (const auto& c : cases) {
        const auto result = lexText(c.input);
        // One token and the end of file. A text that falls apart into two tokens gives three here,
        // and the assertion stops the test before the checks on index 0 can mislead.
        ASSERT_EQ(2u, result.tokens.size()) << c.input;
        EXPECT_EQ(c.kind, result.tokens[0].type()) << c.input;
        EXPECT_EQ(c.text, result.tokens[0].value()) << c.input;
        EXPECT_TRUE(result.diagnostics.empty()) << c.input;
    }
}

struct SequenceCase {
    std::string input;
    std::vector<int64_t> kinds;  // without the end of file
    // The value of each token, in step with kinds. It shows where the text was cut, which the
    // kinds alone would leave open.
    std::vector<std::string> texts;
};

TEST(Lexer, LongestMatchAndSplits) {
    // Matching is greedy from the left: "(((" becomes "((" and then "(", and ">>>=" becomes ">>>"
    // and "=" because no single token covers all four characters. A number takes a point only when
    // a digit follows it, so "1..5" keeps ".." whole and "1.e5" yields 1, "." and the name e5. An
    // exponent needs the fraction before it, which is why "1e5" is the number 1 and the name e5.
    const SequenceCase cases[] = {
        {">>>=", {54, 64}, {">>>", "="}},
        {"((a))", {86, 37, 87}, {"((", "a", "))"}},
        {"(((", {86, 82}, {"((", "("}},
        {"a%10", {37, 42, 0}, {"a", "%", "10"}},
        {"=%10", {64, 0}, {"=", "%10"}},
        {"a % 10", {37, 42, 0}, {"a", "%", "10"}},
        {"a%2", {37, 42, 0}, {"a", "%", "2"}},
        {"'ab'", {37, 37, 37}, {"'", "ab", "'"}},
        {"1..5", {0, 104, 0}, {"1", "..", "5"}},
        {"1.e5", {0, 81, 37}, {"1", ".", "e5"}},
        {"1e5", {0, 37}, {"1", "e5"}},
        {"0x10", {0, 37}, {"0", "x10"}},
        {"-1", {39, 0}, {"-", "1"}},
        {"x->y", {37, 80, 37}, {"x", "->", "y"}},
        {"a<:=b:>c", {37, 75, 37, 50, 37}, {"a", "<:=", "b", ":>", "c"}},
        {"#$10", {37, 0}, {"#", "$10"}},
        {"x/**/y//z", {37, 37}, {"x", "y"}},
        {"x /* never closed", {37}, {"x"}},
        {"a\x0c" "b", {37, 37}, {"a", "b"}},  // form feed: reported, then skipped
    };
    for (const auto& c : cases) {
        // Diagnostics are left unchecked in this test, since the form feed row is expected to
        // cause one.
        auto tokens = lexText(c.input).tokens;
        ASSERT_EQ(K::EndOfFile, tokens.back().type());
        // The end of file is dropped only after the check above has shown that it is the last
        // token, so that the remaining tokens line up with the table.
        tokens.pop_back();
        EXPECT_EQ(c.kinds, kindsOf(tokens)) << c.input;
        std::vector<std::string> texts;
        for (const auto& t : tokens) texts.push_back(t.value());
        EXPECT_EQ(c.texts, texts) << c.input;
    }
}

struct IntegerCase {
    std::string input;
    std::string text;
    // The 64-bit pattern read as a signed number: 18446744073709551615 is 2^64 - 1, all bits set,
    // and so appears as -1.
    int64_t value;
};

TEST(Lexer, IntegerForms) {
    // The text keeps the $ or % prefix and the case of the digits but drops underscores, so
    // "$ff_ff" becomes "$ffff". A number too large for 64 bits stays at all ones instead of
    // wrapping: 2^64 gives -1 and not 0, in decimal and in hex alike, and its text still holds all
    // the digits. The last row, three quotes in a row, is the quote character itself, 39.
    const IntegerCase cases[] = {
        {"0", "0", 0},
        {"1_000_000", "1000000", 1000000},
        {"18446744073709551615", "18446744073709551615", -1},
        {"18446744073709551616", "18446744073709551616", -1},  // 2^64: all ones
        {"99999999999999999999999", "99999999999999999999999", -1},
        {"$FF", "$FF", 255},
        {"$ff_ff", "$ffff", 65535},
        {"$_1", "$1", 1},
        {"$FFFFFFFFFFFFFFFF", "$FFFFFFFFFFFFFFFF", -1},
        {"$10000000000000000", "$10000000000000000", -1},
        {"%1010", "%1010", 10},
        {"%1_0", "%10", 2},
        {"%0", "%0", 0},
        {"'A'", "65", 65},
        {"'\\n'", "10", 10},
        {"'\\r'", "13", 13},
        {"'\\t'", "9", 9},
        {"'\\0'", "0", 0},
        {"'\\\\'", "92", 92},
        {"'\\''", "39", 39},
        {"'\\\"'", "34", 34},
        {"'\\a'", "7", 7},
        {"'\\b'", "8", 8},
        {"'\\f'", "12", 12},
        {"'\\v'", "11", 11},
        {"'\\e'", "27", 27},
        {"'\\x41'", "65", 65},
        {"'\\xfF'", "255", 255},
        {"'\\x7'", "7", 7},
        {"'''", "39", 39},
    };
    for (const auto& c : cases) {
        const auto result = lexText(c.input);
        ASSERT_EQ(2u, result.tokens.size()) << c.input;
        const auto& token = result.tokens[0];
        EXPECT_TRUE(token.type() == K::IntegerLiteral || token.type() == K::CharLiteral);
        EXPECT_EQ(c.text, token.value()) << c.input;
        EXPECT_EQ(c.value, token.intValue()) << c.input;
        // Holds for the oversized numbers too: they are held at all ones without a diagnostic.
        EXPECT_TRUE(result.diagnostics.empty()) << c.input;
    }
}

// A character literal is the character's number while a string holds its UTF-8 bytes: one past
// 127 is warned of with both, one past 255 (no byte) refused, each at the literal.
TEST(Lexer, CharacterLiteralsPastAsciiAreSaidOrRefused) {
    struct Case {
        std::string input;
        // Still set when the literal is refused: it is then the low byte of the character's
        // number. For 8364, which is 0x20AC, that is 0xAC or 172; for 256 and for 128512 (0x1F600)
        // it is 0.
        int64_t value;
        std::string diagnostic;  // "error|warning column message"
    };
    const Case cases[] = {
        {"x '\xC3\xA9'", 233, "warning 3 '\xC3\xA9' is 233; strings hold its UTF-8 bytes 195 169"},
        {"'\xC3\xBF'", 255, "warning 1 '\xC3\xBF' is 255; strings hold its UTF-8 bytes 195 191"},
        {"'\xE2\x82\xAC'", 172,
         "error 1 '\xE2\x82\xAC' is 8364, past 255: a character literal is one byte; strings hold its UTF-8 bytes "
         "226 130 172"},
        {"'\xC4\x80'", 0, "error 1 '\xC4\x80' is 256, past 255: a character literal is one byte; strings hold its "
                           "UTF-8 bytes 196 128"},
        {"'\xF0\x9F\x98\x80'", 0,
         "error 1 '\xF0\x9F\x98\x80' is 128512, past 255: a character literal is one byte; strings hold its UTF-8 "
         "bytes 240 159 152 128"},
        // A byte written as a hex escape is what it says.
        {"'\\xE9'", 233, ""},
        {"'~'", 126, ""},
    };
    for (const Case& c : cases) {
        const auto result = lexText(c.input);
        // The literal is the last token before the end of file. Counting from the back lets the
        // first row put a name in front of it, which moves the literal to column 3 and shows that
        // the column reported is its own.
        const QZToken& literal = result.tokens[result.tokens.size() - 2];
        EXPECT_EQ(literal.type(), K::CharLiteral) << c.input;
        EXPECT_EQ(literal.intValue(), c.value) << c.input;
        std::string diagnostic;
        // All diagnostics are joined into one string, so a second, unexpected one makes the
        // comparison fail just as a missing one does, and an empty string in the table means there
        // must be none.
        for (const auto& d : result.diagnostics) {
            diagnostic += std::string(d.level() == QZDiagnosticLevel::Error ? "error " : "warning ") +
                          std::to_string(d.location().column()) + " " + d.message();
        }
        EXPECT_EQ(diagnostic, c.diagnostic) << c.input;
    }
}

struct FloatCase {
    std::string input;
    std::string text;
    // Five bytes for a float and eight for a double. In the ordinary rows the first byte is 0, the
    // second is the exponent as a signed byte, and the rest is the fraction after an implied
    // leading 1. So 5 is 1.25 * 2^2: exponent 2, then 0.25 * 256 = 0x40. The exponent byte 0x80 is
    // -128.
    QZFloatImage image;
    bool outOfRange = false;  // warned at: past 2^128 or below 2^-128, and not zero
};

TEST(Lexer, FloatLiteralsCarryTheirImages) {
    // A nonzero first byte marks the special results: 0x10 zero, 0x20 infinity, 0x04 overflow and
    // 0x02 underflow. A d or D suffix selects the eight-byte image and is dropped from the text,
    // and it makes a float even of a number without a point, such as "5d". "0.0" and "1.0e-999"
    // share one image, yet only the second is out of range, because its digits are not zero.
    const FloatCase cases[] = {
        {"3.14", "3.14", {0, 1, 0x91, 0xEB, 0x85}},
        {"3.14d", "3.14", {0, 1, 0x91, 0xEB, 0x85, 0x1E, 0xB8, 0x52}},
        {"3.14D", "3.14", {0, 1, 0x91, 0xEB, 0x85, 0x1E, 0xB8, 0x52}},
        {"5d", "5", {0, 2, 0x40, 0, 0, 0, 0, 0}},
        {"1_0.5", "10.5", {0, 3, 0x50, 0, 0}},
        {"1.5e2", "1.5e2", {0, 7, 0x2C, 0, 0}},
        {"1.5E+2", "1.5E+2", {0, 7, 0x2C, 0, 0}},
        {"2.0e-1", "2.0e-1", QZFloatEncoding::encodeDouble(0.2)},
        {"1.5e", "1.5e", {0, 0, 0x80, 0, 0}},  // incomplete exponent: the valid prefix
        {"0.0", "0.0", {0x10, 0, 0, 0, 0}},
        {"4.0e38", "4.0e38", {0x04, 0, 0, 0, 0}, true},          // beyond 2^128: overflow
        {"1.0e999", "1.0e999", {0x20, 0, 0, 0, 0}, true},        // beyond the host range: infinity
        {"1.0e-40", "1.0e-40", {0x02, 0, 0, 0, 0}, true},        // below 2^-128: underflow
        {"1.0e-999", "1.0e-999", {0x10, 0, 0, 0, 0}, true},      // the host reads zero
        {"1.0e-310", "1.0e-310", {0x02, 0, 0, 0, 0}, true},      // a subnormal host double
        {"5.0e-324d", "5.0e-324", {0x02, 0, 0, 0, 0, 0, 0, 0}, true},
        {"1.7976931348623157e308d", "1.7976931348623157e308", {0x04, 0, 0, 0, 0, 0, 0, 0}, true},
        {"0.0000000000001e-999d", "0.0000000000001e-999", {0x10, 0, 0, 0, 0, 0, 0, 0}, true},
        // The edges of the range: 2^-128 itself and the largest float, (2 - 2^-24) * 2^127.
        {"2.9387358770557188e-39", "2.9387358770557188e-39", {0, 0x80, 0, 0, 0}},
        {"3.4028235677973366e38", "3.4028235677973366e38", {0, 0x7F, 0xFF, 0xFF, 0xFF}},
        // The image nearest the text, not the one nearest the nearest host double: both texts
        // read as the double 1 + 2.5 * 2^-48, halfway between two images, but the first lies
        // above that point and the second below it.
        {"1.000000000000008882d", "1.000000000000008882", {0, 0, 0, 0, 0, 0, 0, 3}},
        {"1.000000000000008881d", "1.000000000000008881", {0, 0, 0, 0, 0, 0, 0, 2}},
    };
    for (const auto& c : cases) {
        const auto result = lexText(c.input);
        ASSERT_EQ(2u, result.tokens.size()) << c.input;
        const auto& token = result.tokens[0];
        EXPECT_EQ(K::FloatLiteral, token.type()) << c.input;
        EXPECT_EQ(c.text, token.value()) << c.input;
        // The image is optional and is dereferenced below, so a token without one has to stop the
        // test here.
        ASSERT_TRUE(token.floatData().has_value()) << c.input;
        EXPECT_EQ(c.image, *token.floatData()) << c.input;
        EXPECT_EQ(0, token.intValue());
        // Counts diagnostics without looking at their wording; the next test checks level, message
        // and column for one such literal.
        EXPECT_EQ(c.outOfRange ? 1u : 0u, result.diagnostics.size()) << c.input;
    }
}

TEST(Lexer, FloatLiteralOutsideTheRangeIsWarnedAt) {
    // The d suffix changes the message to speak of a double literal, but the number is quoted
    // without it. Column 5 is where the literal starts, after "x = ".
    const auto result = lexText("x = 4.0e38d;");
    ASSERT_EQ(1u, result.diagnostics.size());
    EXPECT_EQ(result.diagnostics[0].level(), QZDiagnosticLevel::Warning);
    EXPECT_EQ(result.diagnostics[0].message(),
              "double literal 4.0e38 is outside the range of the 6502's floats and doubles (2^-128 up to 2^128): "
              "it becomes infinity there");
    EXPECT_EQ(result.diagnostics[0].location().column(), 5u);
}

struct EscapeCase {
    std::string input;
    // The string's content after its escapes are read. Values with a 0 byte inside are built with
    // an explicit length, since construction from a plain C string would stop at that byte.
    std::string value;
    std::string warning{};  // the one warning's message, or empty for none
};

TEST(Lexer, StringLiteralEscapes) {
    // The tail shared by the unknown-escape messages below. It begins with the quote that closes
    // the escape being named, so each row adds only the opening words and the escape.
    const std::string kept = "': the string keeps the backslash and the character (the escapes are \\n \\r \\t \\0 "
                             "\\a \\b \\e \\f \\v \\\\ \\' \\\" and \\xHH)";
    // A backslash before a line feed keeps both characters and lets the string run on to the next
    // line. A string still open at the end of the input is taken as it stands with no diagnostic,
    // whereas one cut off by a bare line feed is an error, as the test of malformed input shows.
    // The suggested hex escapes are the octal values converted: 033 is 3 * 8 + 3 = 27 or 0x1B, and
    // 012 is 10 or 0x0A.
    const EscapeCase cases[] = {
        {"\"\\\"\\'\\\\\\n\\r\\t\"", "\"'\\\n\r\t"},
        {"\"a\\0b\"", std::string("a\0b", 3)},
        {"\"\\a\\b\\f\\v\\e\"", "\a\b\f\v\x1b"},
        {"\"\\x1b[2J\"", "\x1b[2J"},
        {"\"\\x41BC\\x4\"", "ABC\x04"},  // two hex digits at most
        {"\"h\xC3\xA9\"", "h\xC3\xA9"},
        {"\"line\\\nnext\"", "line\\\nnext"},
        {"\"open at the end", "open at the end"},
        {"\"ends in \\", "ends in \\"},
        {"\"bad \xFF\xC3 byte\"", "bad \xEF\xBF\xBD\xEF\xBF\xBD byte"},  // U+FFFD each
        // An escape the lexer does not know is kept as written, and said so.
        {"\"a\\qb\"", "a\\qb", "Unknown escape '\\q" + kept},
        {"\"\\xg\"", "\\xg", "Unknown escape '\\x" + kept},
        {"\"\\\xC3\xA9\"", "\\\xC3\xA9", "Unknown escape '\\\xC3\xA9" + kept},
        // C's octal escape: "\0" stays the 0 byte qz reads, and the text it cuts short is said.
        {"\"\\033[31m\"", std::string("\0" "33[31m", 7),
         "qz has no octal escapes: in '\\033', '\\0' is a 0 byte, which ends the text, and '33' follows it; "
         "write '\\x1B' (or '\\e', the escape character)"},
        {"\"a\\012\"", std::string("a\0" "12", 4),
         "qz has no octal escapes: in '\\012', '\\0' is a 0 byte, which ends the text, and '12' follows it; "
         "write '\\x0A'"},
        {"\"\\09\"", std::string("\0" "9", 2)},  // 9 is no octal digit
    };
    for (const auto& c : cases) {
        const auto result = lexText(c.input);
        ASSERT_EQ(2u, result.tokens.size()) << c.input;
        EXPECT_EQ(K::StringLiteral, result.tokens[0].type());
        EXPECT_EQ(c.value, result.tokens[0].value()) << c.input;
        // An empty warning means that no diagnostic at all is allowed. The rows that go on from
        // here must have exactly one.
        if (c.warning.empty()) {
            EXPECT_TRUE(result.diagnostics.empty()) << c.input;
            continue;
        }
        ASSERT_EQ(1u, result.diagnostics.size()) << c.input;
        EXPECT_EQ(QZDiagnosticLevel::Warning, result.diagnostics[0].level());
        EXPECT_EQ(c.warning, result.diagnostics[0].message()) << c.input;
    }
}

TEST(Lexer, UnknownEscapeInACharacterIsTheCharacterAndWarned) {
    const auto result = lexText("x = '\\q';");
    // The tokens are x, =, the literal, ; and the end of file, so index 2 is the literal. Its
    // value 113 is the letter q: in a character the backslash is dropped, while a string keeps it.
    ASSERT_EQ(5u, result.tokens.size());
    EXPECT_EQ(113, result.tokens[2].intValue());
    ASSERT_EQ(1u, result.diagnostics.size());
    EXPECT_EQ(QZDiagnosticLevel::Warning, result.diagnostics[0].level());
    // Position 0 makes this a check of how the message begins; its remaining words are left open.
    EXPECT_EQ(0u, result.diagnostics[0].message().find("Unknown escape '\\q': the character stands for itself"));
    EXPECT_EQ(5u, result.diagnostics[0].location().column());
}

// '\033' is C's escape character: one error that says so and what qz writes, not a stray
// quote and a number.
TEST(Lexer, AnOctalEscapeInACharacterIsOneError) {
    const auto result = lexText("x = '\\033';");
    // Five tokens show that the whole of '\033' was consumed as one literal and that lexing went
    // on with the semicolon behind it.
    ASSERT_EQ(5u, result.tokens.size());
    EXPECT_EQ(K::CharLiteral, result.tokens[2].type());
    ASSERT_EQ(1u, result.diagnostics.size());
    EXPECT_EQ(QZDiagnosticLevel::Error, result.diagnostics[0].level());
    EXPECT_EQ("qz has no octal escapes: '\\033' is not one character; write '\\x1B' (or '\\e', the escape "
              "character)",
              result.diagnostics[0].message());
    EXPECT_EQ(5u, result.diagnostics[0].location().column());
}

// Right after an operand '%' is the remainder (`n%10`); elsewhere it begins a binary number, and
// always inside an assembly block.
TEST(Lexer, PercentAfterAnOperandIsTheRemainder) {
    struct Case {
        const char* input;
        std::vector<K> kinds;
    };
    // What counts is the token before the percent sign. A name, a number, ")" or "]" ends an
    // operand, so a remainder follows; after "=", "%" or "return" an operand is still due, so the
    // digits are binary. The closing parenthesis of "(u8)" is the exception, because a type
    // keyword inside makes it a cast, while "(x)" with a plain name still counts as an operand.
    const Case cases[] = {
        {"n%10", {K::Identifier, K::Percent, K::IntegerLiteral}},
        {"7%10", {K::IntegerLiteral, K::Percent, K::IntegerLiteral}},
        {"(n)%1", {K::LParen, K::Identifier, K::RParen, K::Percent, K::IntegerLiteral}},
        {"a[1]%10", {K::Identifier, K::LBracket, K::IntegerLiteral, K::RBracket, K::Percent, K::IntegerLiteral}},
        {"= %10", {K::Assign, K::IntegerLiteral}},
        {"n % %10", {K::Identifier, K::Percent, K::IntegerLiteral}},
        {"return %1", {K::Return, K::IntegerLiteral}},
        // A cast of a written type is followed by an operand.
        {"(u8)%101", {K::LParen, K::U8, K::RParen, K::IntegerLiteral}},
        {"(x)%101", {K::LParen, K::Identifier, K::RParen, K::Percent, K::IntegerLiteral}},
    };
    for (const Case& c : cases) {
        const auto result = lexText(c.input);
        std::vector<K> kinds;
        // Stops one short to leave out the end of file. Adding 1 to i, instead of taking 1 from
        // the unsigned size, keeps the bound from wrapping around if the list were empty.
        for (size_t i = 0; i + 1 < result.tokens.size(); ++i) kinds.push_back(result.tokens[i].type());
        EXPECT_EQ(kinds, c.kinds) << c.input;
        EXPECT_TRUE(result.diagnostics.empty()) << c.input;
    }
    // The kinds above cannot tell how the digits were read, since both readings give an integer
    // literal. The values can: "%10" is 2 in binary, and the 10 after a remainder sign is ten.
    const auto binary = lexText("n % %10");
    EXPECT_EQ(2, binary.tokens[2].intValue());
    const auto decimal = lexText("n%10");
    EXPECT_EQ(10, decimal.tokens[2].intValue());
    // ORA is a name, and in ordinary code the percent sign after it would be a remainder with 101
    // behind it. Within the block the digits must be read as binary, which gives 5.
    const auto assembly = lexText("asm { ORA %101 }");
    bool sawBinary = false;
    for (const auto& token : assembly.tokens) sawBinary |= token.type() == K::IntegerLiteral && token.intValue() == 5;
    EXPECT_TRUE(sawBinary);
}

struct LocationCase {
    std::string input;
    // Each entry is name:line:column as the location's description() writes it, with lines and
    // columns counted from 1.
    std::vector<std::string> where;  // locations of all tokens, end of file included
};

TEST(Lexer, LocationsCountUtf16UnitsAndLineMarkersMoveThem) {
    const LocationCase cases[] = {
        {"", {"t.qz:1:1"}},
        {"a // trailing", {"t.qz:1:1", "t.qz:1:2"}},  // the end of input stands just past the last token
        {"\ta\n  bb c", {"t.qz:1:2", "t.qz:2:3", "t.qz:2:6", "t.qz:2:7"}},
        {"\"\xF0\x9F\x98\x80\" x", {"t.qz:1:1", "t.qz:1:6", "t.qz:1:7"}},
        {"#line 40 \"x.qz\"\nfoo", {"x.qz:40:1", "x.qz:40:4"}},
        {"a\n#line 7 \"y.qz\"\nb\nc", {"t.qz:1:1", "y.qz:7:1", "y.qz:8:1", "y.qz:8:2"}},
        {"a #line 9\nb", {"t.qz:1:1", "t.qz:9:1", "t.qz:9:2"}},
        {"x\n#line \"z.qz\"\ny", {"t.qz:1:1", "z.qz:2:1", "z.qz:2:2"}},
        {"#line  12   \"w.qz\"  \r\nq", {"w.qz:12:1", "w.qz:12:2"}},
        {"#line 3 \"\nq", {"t.qz:3:1", "t.qz:3:2"}},                 // a lone quote: no name
        {"#line 5 x.qz\nq", {"t.qz:5:1", "t.qz:5:2"}},               // unquoted: ignored
        {"#line 99999999999999999999999 \"h.qz\"\nq",
         {"h.qz:18446744073709551615:1", "h.qz:18446744073709551615:2"}},
        {"#line 4 \"e.qz\"", {"e.qz:4:1"}},
        {"'\n' x", {"t.qz:1:1", "t.qz:2:3", "t.qz:2:4"}},         // a line feed as a character
        {"\"a\\\nb\" c", {"t.qz:1:1", "t.qz:2:4", "t.qz:2:5"}},   // escaped line feed
        {"/* \xF0\x9F\x98\x80\n\xC3\xA9 */ x", {"t.qz:2:6", "t.qz:2:7"}},
        {"\"\xE2\x82\xAC\xF0\x9F\x98\x80\" #line 6 \"k.qz\"\n x", {"t.qz:1:1", "k.qz:6:2", "k.qz:6:3"}},
        // Past the largest line number the count stays there instead of wrapping to 0.
        {"#line 99999999999999999999999 \"h.qz\"\nq\nr",
         {"h.qz:18446744073709551615:1", "h.qz:18446744073709551615:1",
          "h.qz:18446744073709551615:2"}},
    };
    for (const auto& c : cases) {
        const auto result = lexText(c.input, "t.qz");
        std::vector<std::string> where;
        for (const auto& t : result.tokens) where.push_back(t.location().description());
        EXPECT_EQ(c.where, where) << c.input;
        EXPECT_TRUE(result.diagnostics.empty()) << c.input;
    }
}

TEST(Lexer, TokensOfOneFileShareOneName) {
    std::string filename = "/home/developer/projects/starfield/src/main.qz";
    QZDiagnosticEngine engine;
    QZLexer lexer("a b\nc\n#line 9 \"/home/developer/projects/starfield/src/main.qz\"\nd\n"
                  "#line 20 \"/usr/share/qz/include/stdio.qzh\"\ne f\n#line 30\ng",
                  filename, engine);
    // Changing the caller's string between construction and tokenise() shows that the lexer does
    // not read the name through it later.
    filename = "changed after the lexer was made";
    const auto tokens = lexer.tokenise();
    ASSERT_EQ(8u, tokens.size());  // a b c d e f g and the end of file
    EXPECT_TRUE(engine.diagnostics().empty());

    // The first four: the lexer's own name, kept through a marker that repeats it.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ("/home/developer/projects/starfield/src/main.qz", tokens[i].location().filename());
        // Comparing addresses, not text, proves that the tokens refer to one stored string.
        // Separate strings with equal content would pass the line above and fail here.
        EXPECT_EQ(&tokens[0].location().filename(), &tokens[i].location().filename()) << i;
    }
    // The rest: the name of the marker that introduced them, kept through one without a name.
    for (size_t i = 4; i < tokens.size(); ++i) {
        EXPECT_EQ("/usr/share/qz/include/stdio.qzh", tokens[i].location().filename());
        EXPECT_EQ(&tokens[4].location().filename(), &tokens[i].location().filename()) << i;
    }
    EXPECT_EQ(30u, tokens[6].location().line());

    // A copy of a token shares its name too, and outlives the token it was copied from.
    std::vector<QZToken> copies(tokens.begin(), tokens.end());
    EXPECT_EQ(&tokens[5].location().filename(), &copies[5].location().filename());
    // The vector inside the lambda is destroyed when it returns, and the token copied from it has
    // to bring its file name along. The description below reads that name afterwards.
    const QZToken survivor = [&] {
        std::vector<QZToken> moved = std::move(copies);
        return moved[5];
    }();
    EXPECT_EQ("QZToken(identifier, 'f', /usr/share/qz/include/stdio.qzh:20:3)",
              survivor.description());
}

TEST(Lexer, LineWordWithoutSingleBlankIsNoMarker) {
    for (const std::string input : {"#line\t5 \"x.qz\"", "#lin", "#liner 5"}) {
        const auto tokens = lexText(input, "t.qz").tokens;
        ASSERT_GE(tokens.size(), 3u) << input;
        EXPECT_EQ(K::Identifier, tokens[0].type());
        EXPECT_EQ("#", tokens[0].value());
        EXPECT_EQ(K::Identifier, tokens[1].type());
        EXPECT_EQ("t.qz:1:2", tokens[1].location().description()) << input;
    }
}

struct ErrorCase {
    std::string input;
    std::vector<std::string> messages;  // "<line>:<column> <message>"
    std::vector<int64_t> kinds;         // tokens made, without the end of file
};

TEST(Lexer, MalformedInputIsReportedAndSkipped) {
    // Lexing goes on after each error. An unterminated string is reported at its opening quote and
    // still yields a string token, and the next line is lexed as usual. A "$" without digits
    // yields no token, so the 0 in the "$_ 1" row is the kind of the number 1, and in "$g" the g
    // becomes a name. Bytes that are not valid UTF-8 are reported one by one as U+FFFD. The
    // explicit length 28 keeps the 0 byte inside the expected message.
    const ErrorCase cases[] = {
        {"\"abc\nx", {"1:1 Unterminated string literal"}, {3, 37}},
        {"  \"abc\n", {"1:3 Unterminated string literal"}, {3}},
        {"$_ 1", {"1:1 Expected hex digits after $"}, {0}},
        {"x $", {"1:3 Expected hex digits after $"}, {37}},
        {"$g", {"1:1 Expected hex digits after $"}, {37}},
        {"a`b", {"1:2 Unexpected character '`'"}, {37, 37}},
        {"\\", {"1:1 Unexpected character '\\'"}, {}},
        {"\xC3\xA9\xC3\xA9 x", {"1:1 Unexpected character '\xC3\xA9'",
                                "1:2 Unexpected character '\xC3\xA9'"}, {37}},
        {"\"\xF0\x9F\x98\x80\"\xC2\xA7", {"1:5 Unexpected character '\xC2\xA7'"}, {3}},
        {"a\n\x01", {"2:1 Unexpected character '\x01'"}, {37}},
        {std::string("a\0b", 3), {std::string("1:2 Unexpected character '\0'", 28)}, {37, 37}},
        // A character outside the basic plane is one character: one report, two columns.
        {"\xF0\x9F\x98\x80x`", {"1:1 Unexpected character '\xF0\x9F\x98\x80'",
                              "1:4 Unexpected character '`'"}, {37}},
        {"\xFF\xFE", {"1:1 Unexpected character '\xEF\xBF\xBD'",
                      "1:2 Unexpected character '\xEF\xBF\xBD'"}, {}},
    };
    for (const auto& c : cases) {
        QZDiagnosticEngine engine;
        QZLexer lexer(c.input, "t.qz", engine);
        auto tokens = lexer.tokenise();
        tokens.pop_back();
        EXPECT_EQ(c.kinds, kindsOf(tokens)) << c.input;
        std::vector<std::string> messages;
        for (const auto& d : engine.diagnostics()) {
            EXPECT_EQ(QZDiagnosticLevel::Error, d.level());
            messages.push_back(std::to_string(d.location().line()) + ":" +
                               std::to_string(d.location().column()) + " " + d.message());
        }
        EXPECT_EQ(c.messages, messages) << c.input;
        // Asked of the engine directly, which is why this test builds one: the errors above must
        // also count as fatal there.
        EXPECT_TRUE(engine.hasFatalError());
    }
}

// A string in an inline-assembly block is kept as qza reads it, to its next quote: a backslash
// inside it is warned of as stored, and one before a quote (a C habit, \") as ending the string.
TEST(Lexer, AsmBlockStringsWarnOfBackslashes) {
    const struct {
        const char* input;
        // The expected token value, which here includes both quotes, unlike an ordinary string's
        // value. In the second row it ends at the quote after the backslash; in the third, the ";"
        // and "}" inside the quotes end neither the string nor the block.
        const char* spelling;
        // A null pointer stands for no diagnostic.
        const char* warning;
    } cases[] = {
        {"asm { .string \"HI\\n\" }", "\"HI\\n\"",
         "'\\n' in an inline-assembly string is stored as written, the backslash and what follows it: qza reads no "
         "escapes; write the byte apart (.byte 10 for a line feed)"},
        {"asm { .string \"say \\\" }", "\"say \\\"",
         "'\\\"' ends this inline-assembly string: qza reads no escapes, so the backslash is stored and the quote "
         "closes the string; write .byte 34 for a quote in the text"},
        {"asm { .string \"A;B}\" }", "\"A;B}\"", nullptr},
    };
    for (const auto& c : cases) {
        QZDiagnosticEngine engine;
        QZLexer lexer(c.input, "t.qz", engine);
        std::vector<std::string> strings;
        for (const auto& token : lexer.tokenise())
            if (token.type() == K::StringLiteral) strings.push_back(token.value());
        // Comparing whole lists means that there must be exactly one string token in the block,
        // and below exactly one warning or none.
        EXPECT_EQ(strings, std::vector<std::string>{c.spelling}) << c.input;
        std::vector<std::string> warnings;
        for (const auto& d : engine.diagnostics()) warnings.push_back(d.message());
        EXPECT_EQ(warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{}) << c.input;
    }
}

TEST(Lexer, LaterTokeniseCallsAppendOneMoreEndOfFileEach) {
    QZDiagnosticEngine engine;
    QZLexer lexer("a `\n#line 7 \"m.qz\"\n1.5 b", "t.qz", engine);
    // The four tokens are a, 1.5, b and the end of file; the backtick gives one diagnostic and no
    // token.
    const auto first = lexer.tokenise();
    ASSERT_EQ(4u, first.size());
    EXPECT_EQ(1u, engine.diagnostics().size());
    for (size_t calls = 2; calls <= 3; ++calls) {
        const auto again = lexer.tokenise();
        // The lexer keeps its tokens between calls and returns the whole list each time, one end
        // of file longer: 4, then 5, then 6.
        ASSERT_EQ(first.size() + calls - 1, again.size());
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(first[i].description(), again[i].description());
            // Compared apart from the description, which shows kind, text and location but not the
            // float image.
            EXPECT_EQ(first[i].floatData(), again[i].floatData());
        }
        for (size_t i = first.size(); i < again.size(); ++i)
            EXPECT_EQ("QZToken(EOF, '', m.qz:7:6)", again[i].description());
        EXPECT_EQ(1u, engine.diagnostics().size());  // nothing reported twice
    }
}

}  // namespace
