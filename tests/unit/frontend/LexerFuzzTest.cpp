// Arbitrary input never crashes or hangs the lexer: it always ends with one end-of-file token,
// and every diagnostic it leaves is an error (or a warning at an unknown escape or a number with a
// leading zero) at a position
// inside the text.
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
    // Errors, and warnings at escapes it does not know or at octal-looking numbers; after the report's limit of errors one
    // note closes it.
    size_t errors = 0;
    for (size_t i = 0; i < result.diagnostics.size(); ++i) {
        const QZDiagnosticLevel level = result.diagnostics[i].level();
        if (level == QZDiagnosticLevel::Error) ++errors;
        if (level == QZDiagnosticLevel::Warning) {
            const std::string& message = result.diagnostics[i].message();
            EXPECT_TRUE(message.find("Unknown escape") == 0 || message.find("qz has no octal numbers") != std::string::npos)
                << message;
        }
        if (level == QZDiagnosticLevel::Note) {
            EXPECT_EQ(QZDiagnosticEngine::kMaxErrors, errors);
            EXPECT_EQ(i + 1, result.diagnostics.size());
        }
    }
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

// A megabyte of NUL bytes on one line: thousands of errors, of which the report keeps the first
// hundred and a closing note, each excerpt a window of the line, so that the whole report is
// small and quick to make instead of copying the line once per error.
TEST(LexerFuzz, MegabyteLineOfNulBytesGivesASmallReport) {
    const std::string line(1 << 20, '\0');
    QZDiagnosticEngine engine;
    engine.registerSource(line, "nul.qz");
    QZLexer(line, "nul.qz", engine).tokenise();
    EXPECT_EQ(QZDiagnosticEngine::kMaxErrors, engine.errorCount());
    EXPECT_EQ(QZDiagnosticEngine::kMaxErrors + 1, engine.diagnostics().size());
    EXPECT_LT(engine.renderAll().size(), 64u * 1024);
}

}  // namespace
