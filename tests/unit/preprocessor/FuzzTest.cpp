// Hostile input: random bytes and random soups of directives, macros and literals. The only
// expectation is that the preprocessor comes back with an output and its bookkeeping intact,
// and that the lexer reads that output to its end-of-file token;
// whatever was wrong with the input is a diagnostic. Seeds are fixed so failures reproduce.
#include <random>

#include <gtest/gtest.h>

#include "PreprocessorTestSupport.h"
#include "frontend/Lexer.h"

namespace {

void expectSaneEnd(const PPRun& r, const std::string& input) {
    EXPECT_EQ(r.output.rfind("#line 1 \"test.qz\"\n", 0), 0u) << input;
    EXPECT_TRUE(r.pp.expandingMacros().empty()) << input;
    EXPECT_EQ(r.engine->hasFatalError(), r.engine->errorCount() > 0) << input;
    // The output, markers included, is something the lexer reads to its end.
    QZLexer lexer(r.output, "test.qz", *r.engine);
    std::vector<QZToken> tokens = lexer.tokenise();
    ASSERT_FALSE(tokens.empty()) << input;
    EXPECT_EQ(tokens.back().type(), QZTokenKind::EndOfFile) << input;
}

std::string soup(std::mt19937& rng) {
    static const char* const kPieces[] = {
        "#define A B B", "#define B A C", "#define C (A)", "#define F(x, ...) F(x) __VA_ARGS__ x",
        "#define G(a,b) a##b \"a\" 'b'", "#define", "#define H(", "#undef A", "#undef",
        "#if", "#if A", "#if defined(A) && (1/0)", "#if ((((1", "#if $ -- ~ !", "#ifdef B",
        "#ifndef C", "#elif", "#elif 0x", "#else", "#endif", "#endif x", "#warning", "#error",
        "#pragma p", "#include", "#include <none.qz>", "#import \"none.qz\"", "#use", "#use <>",
        "#use \"X.qz\"", "# ", "#line 9 \"x\"", "A B C", "F(1, 2, 3)", "F(F(F(", "G(,)", "H",
        "\"unterminated", "'", "/*", "*/", "//", "\\", "x \\", "\t", "\xe2\x80\x83", "\xff",
        ")", "(", ",", "defined", "__VA_ARGS__"};
    constexpr size_t kCount = sizeof kPieces / sizeof kPieces[0];
    std::string text;
    int lines = std::uniform_int_distribution<int>(0, 40)(rng);
    for (int i = 0; i < lines; ++i) {
        int parts = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int p = 0; p < parts; ++p) {
            if (p > 0) text += ' ';
            text += kPieces[std::uniform_int_distribution<size_t>(0, kCount - 1)(rng)];
        }
        text += std::uniform_int_distribution<int>(0, 9)(rng) == 0 ? "\r\n" : "\n";
    }
    return text;
}

}  // namespace

TEST(PreprocessorFuzz, RandomBytes) {
    std::mt19937 rng(20261214);
    for (int round = 0; round < 2000; ++round) {
        std::string input(std::uniform_int_distribution<size_t>(0, 300)(rng), '\0');
        for (char& c : input) c = char(std::uniform_int_distribution<int>(0, 255)(rng));
        PPRun r;
        r.run(input);
        expectSaneEnd(r, input);
    }
}

TEST(PreprocessorFuzz, DirectiveSoup) {
    std::mt19937 rng(42);
    for (int round = 0; round < 2000; ++round) {
        std::string input = soup(rng);
        PPRun r;
        r.run(input);
        expectSaneEnd(r, input);
        // The same object takes a second text after whatever the first one left behind.
        r.run(soup(rng));
        expectSaneEnd(r, input);
    }
}
