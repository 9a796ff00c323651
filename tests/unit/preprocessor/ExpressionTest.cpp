// The #if expression evaluator: values, precedence, "defined", and its error messages.
#include <gtest/gtest.h>

#include "PreprocessorTestSupport.h"

namespace {

// Most tests here go through one helper that builds a fresh preprocessor run, calls the evaluator
// directly and returns the value together with the diagnostics as text, so no macro or error
// carries over from one table row to the next. The tables check both halves: rows of valid input
// demand an empty list, rows of bad input an exact one. The last two tests bypass the helper, one
// to check text preparation steps separately, the other to send a whole #if block through a normal
// run.
struct Evaluation {
    int64_t value;
    std::vector<std::string> diagnostics;
};

Evaluation evaluate(const std::string& expression, const PPMacros& macros = {}) {
    PPRun r(macros);
    int64_t value = r.pp.evaluateIfExpression(
        expression, QZSourceLocation::locationWithFilename("test.qz", 3, 1));
    return {value, r.diagnostics()};
}

}  // namespace

TEST(PreprocessorExpression, Values) {
    struct Case {
        const char* expression;
        int64_t value;
    };
    // Some rows pin choices that differ from C: "010" is decimal ten, and a bare "0x" is 0 without
    // complaint. In "2 << 1 + 1" the sum binds tighter, giving 2 << 2 = 8. Shifting by 64 leaves 1
    // unchanged, and overflow wraps to INT64_MIN.
    const Case cases[] = {
        {"0x10 == 16", 1}, {"$10 == 16", 1}, {"$ff == 255", 1}, {"010 == 10", 1},
        {"0XFF", 255}, {"0x", 0},
        {"1 + 2 * 3 == 7", 1}, {"(1 + 2) * 3 == 9", 1}, {"2 << 1 + 1 == 8", 1},
        {"-1 < 0", 1}, {"-8 >> 1 == -4", 1}, {"1 << 64", 1}, {"1 << 63", INT64_MIN},
        {"7 / 2 == 3", 1}, {"-7 / 2 == -3", 1}, {"-7 % 2 == -1", 1},
        {"- - 1", 1}, {"!0", 1}, {"!5", 0}, {"~0", -1}, {"+4", 4},
        {"6 & 3", 2}, {"6 | 3", 7}, {"6 ^ 3", 5}, {"2 && 3", 1}, {"0 || 0", 0}, {"0 || 7", 1},
        {"1 < 2 == 1", 1}, {"3 >= 3", 1}, {"3 <= 2", 0}, {"2 > 1", 1}, {"1 != 1", 0},
        // Each relation with equal operands, where an operator swapped for its strict or
        // non-strict neighbour answers the other way.
        {"3 <= 3", 1}, {"3 < 3", 0}, {"3 >= 3", 1}, {"3 > 3", 0}, {"3 == 3", 1}, {"3 != 3", 0},
        {"-2 <= -2", 1}, {"-2 < -2", 0}, {"-2 >= -2", 1}, {"-2 > -2", 0},
        {"9223372036854775807 + 1", INT64_MIN},
        {"-9223372036854775807 - 1", INT64_MIN},
        {"(-9223372036854775807 - 1) / -1", INT64_MIN},
        {"(-9223372036854775807 - 1) % -1", 0},
        {"UNDEFINED_NAME", 0}, {"UNDEFINED_NAME + 4", 4},
        // qz's binary numbers where an operand stands; after one '%' is the remainder.
        {"%101 == 5", 1}, {"%1_0000_0000 == 256", 1}, {"-%11", -3}, {"7 %%11", 7 % 3}, {"10 % 4", 2},
        {"(%1) + %10", 3}, {"$F_F == 255", 1},
    };
    for (const Case& c : cases) {
        Evaluation e = evaluate(c.expression);
        EXPECT_EQ(e.value, c.value) << c.expression;
        // Needed beside the value, since 0 is also what several failing expressions return.
        EXPECT_TRUE(e.diagnostics.empty()) << c.expression;
    }
}

TEST(PreprocessorExpression, DefinedAndMacros) {
    struct Case {
        const char* expression;
        int64_t value;
    };
    // X has an empty body, so "defined" must test for the name, not its value. The last two names
    // contain the word "defined" and must still expand as ordinary macros.
    PPMacros macros = {
        {"X", ""}, {"TWO", "2"}, {"SUM", "TWO + TWO"}, {"definedness", "5"}, {"xdefined", "6"}};
    const Case cases[] = {
        {"defined(X)", 1}, {"defined X", 1}, {"defined ( X )", 1}, {"defined(Y)", 0},
        {"defined(X) || defined(Y)", 1}, {"defined(X) && defined(Y)", 0},
        {"SUM * 2", 6},  // expansion is textual: 2 + 2 * 2
        {"definedness", 5}, {"xdefined", 6}, {"TWO == 2", 1},
    };
    for (const Case& c : cases) {
        Evaluation e = evaluate(c.expression, macros);
        EXPECT_EQ(e.value, c.value) << c.expression;
        EXPECT_TRUE(e.diagnostics.empty()) << c.expression;
    }
}

const char* const kNoConditionalOrCharacter =
    "error 3:1 #if has no '?:' operator and no character constants: choose with #if / #elif / #else, and write a "
    "character as its number ('A' is 65)";

TEST(PreprocessorExpression, Errors) {
    struct Case {
        const char* expression;
        int64_t value;
        std::vector<std::string> diagnostics;
    };
    // The value after an error is pinned too. In "3 + = 3" the '=' is consumed and counts as 0, so
    // the result is 3 and the second 3 is left trailing. "1 || 1/0" reports the division because
    // the right side is evaluated even when the left decides. D gives '()' because "defined" is
    // resolved before macros expand: the late "defined" becomes 0 and X vanishes.
    const Case cases[] = {
        {"1 / 0", 0, {"error 3:1 division by zero in #if expression"}},
        {"5 % 0", 0, {"error 3:1 division by zero in #if expression"}},
        {"1 || 1/0", 1, {"error 3:1 division by zero in #if expression"}},
        {"1 2", 1, {"error 3:1 trailing tokens in #if expression: '2'"}},
        {"(1", 1, {"error 3:1 missing ')' in #if expression"}},
        {"3 = 3", 3, {"error 3:1 trailing tokens in #if expression: '= 3'"}},
        {"3 + = 3", 3,
         {"error 3:1 unexpected character '=' in #if expression",
          "error 3:1 trailing tokens in #if expression: '3'"}},
        {"", 0, {"error 3:1 unexpected end of #if expression"}},
        {"X", 0, {"error 3:1 unexpected end of #if expression"}},
        {"D", 0, {"error 3:1 trailing tokens in #if expression: '()'"}},
        // C's conditional operator and character constants: said to be no part of #if, once.
        {"'a'", 0, {kNoConditionalOrCharacter}},
        {"X ? 1 : 0", 0, {kNoConditionalOrCharacter}},
        {"(V ? 1 : 2) == 1", 0, {kNoConditionalOrCharacter}},
        {"C == 65", 0, {kNoConditionalOrCharacter}},  // through a macro
    };
    for (const Case& c : cases) {
        Evaluation e = evaluate(c.expression, PPMacros{{"X", ""}, {"D", "defined(X)"}, {"V", "1"}, {"C", "'A'"}});
        EXPECT_EQ(e.value, c.value) << c.expression;
        // Comparing whole lists makes an extra, repeated or reordered message fail the row.
        EXPECT_EQ(e.diagnostics, c.diagnostics) << c.expression;
    }
}

TEST(PreprocessorExpression, DeepNestingIsRefusedOnce) {
    std::string deep(100000, '(');
    deep += "1";
    Evaluation e = evaluate(deep);
    // An unclosed "(1" within the limit yields 1, so 0 shows that the expression was refused, not
    // merely left unclosed.
    EXPECT_EQ(e.value, 0);
    EXPECT_EQ(e.diagnostics,
              std::vector<std::string>{"error 3:1 #if expression nested deeper than 256 levels"});
    // Prefix operators nest without any parenthesis, so they must meet a limit as well, again with
    // a single error.
    Evaluation prefixes = evaluate(std::string(100000, '-') + "1");
    EXPECT_EQ(prefixes.diagnostics.size(), 1u);
}

TEST(PreprocessorExpression, PreparationSteps) {
    PPRun r(PPMacros{{"A", "1"}});
    // Only the whole word "defined" is replaced, with or without parentheses: A is known and gives
    // 1, B gives 0.
    EXPECT_EQ(r.pp.resolveDefinedIn("defined(A)+defined B+xdefined(A)"), "1+0+xdefined(A)");
    // Letters inside a token that starts with a digit or '$' stay, so 0x1F, $FF and 9z survive
    // while a and _b9 become 0.
    EXPECT_EQ(QZPreprocessor::substituteUndefinedIdentifiersIn("a + 0x1F - $FF * _b9 / 9z"),
              "0 + 0x1F - $FF * 0 / 9z");
}

// `#define MODE %101` then `#if MODE == 5`, as the code writes the number.
TEST(PreprocessorExpression, BinaryNumbersThroughAMacro) {
    PPRun r;
    r.run("#define MODE %101\n#if MODE == 5\nu8 five;\n#else\nu8 other;\n#endif\n");
    // The front() call runs only when the check fails, which means the list has an entry to show.
    EXPECT_TRUE(r.diagnostics().empty()) << r.diagnostics().front();
    EXPECT_NE(r.textLines().find("u8 five;"), std::string::npos) << r.textLines();
    // Checking that the other branch is absent rules out both branches passing through.
    EXPECT_EQ(r.textLines().find("u8 other;"), std::string::npos) << r.textLines();
}
