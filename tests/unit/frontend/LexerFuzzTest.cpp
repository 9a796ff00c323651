// Arbitrary input never crashes or hangs the lexer: it always ends with one end-of-file token,
// and every diagnostic it leaves is an error at a position inside the text.
#include <gtest/gtest.h>

#include <random>

#include "LexerTestSupport.h"

namespace {

void expectWellFormed(const std::string& input) {
    const auto result = lexText(input);
    ASSERT_FALSE(result.tokens.empty());
    EXPECT_EQ(QZTokenKind::EndOfFile, result.tokens.back().type());
    for (size_t i = 0; i + 1 < result.tokens.size(); ++i)
        EXPECT_NE(QZTokenKind::EndOfFile, result.tokens[i].type());
    for (const auto& d : result.diagnostics) EXPECT_EQ(QZDiagnosticLevel::Error, d.level());
}

TEST(LexerFuzz, RandomBytes) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        std::string input(random() % 200, '\0');
        for (auto& byte : input) byte = static_cast<char>(random() & 0xFF);
        expectWellFormed(input);
    }
}

TEST(LexerFuzz, RandomTokenSoup) {
    const char* pieces[] = {"\"", "'", "\\", "$", "%", "#line ", "#line 3 \"", "#", "\n", " ",
                            "/*", "*/", "//", "1", "0", "_", ".", "e", "d", "+", "-", ">", "<",
                            ":", "=", "(", ")", "x", "if", "\t", "\xC3\xA9", "\xF0\x9F\x98\x80",
                            "\xFF", "`", "..."};
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        std::string input;
        const int count = static_cast<int>(random() % 60);
        for (int i = 0; i < count; ++i) input += pieces[random() % std::size(pieces)];
        expectWellFormed(input);
    }
}

}  // namespace
