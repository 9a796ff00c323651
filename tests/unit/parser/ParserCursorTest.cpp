// The token cursor: look-ahead and advance at the end of input, and the splitting of "((" and
// "))" when a single parenthesis is wanted.
#include <gtest/gtest.h>

#include "frontend/Lexer.h"
#include "ParseHelpers.h"

namespace {

struct CursorFixture {
    explicit CursorFixture(const std::string& source)
        : tokens(QZLexer(source, "cursor.qz", diagnostics).tokenise()),
          parser(tokens, std::make_shared<QZTypeTable>(), diagnostics) {}

    QZDiagnosticEngine diagnostics;
    std::vector<QZToken> tokens;
    QZParser parser;
};

TEST(ParserCursor, EndOfInputIsStickyForAdvanceAndPeek) {
    CursorFixture f("a");
    EXPECT_EQ(QZTokenKind::EndOfFile, f.parser.peekToken(1).type());
    EXPECT_EQ(QZTokenKind::EndOfFile, f.parser.peekToken(1000).type());
    EXPECT_EQ(&f.parser.currentToken(), &f.parser.peekToken(0));
    EXPECT_EQ("a", f.parser.advance().value());
    EXPECT_EQ(1u, f.parser.pos());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(QZTokenKind::EndOfFile, f.parser.advance().type());
        EXPECT_EQ(1u, f.parser.pos());
    }
}

TEST(ParserCursor, ExpectAtEndReportsTheExpectedTextAndAnEmptyFoundText) {
    CursorFixture f("");
    EXPECT_EQ(nullptr, f.parser.expect(QZTokenKind::Semicolon));
    ASSERT_EQ(1u, f.diagnostics.diagnostics().size());
    EXPECT_EQ("Expected ';' but found ''", f.diagnostics.diagnostics()[0].message());
    EXPECT_EQ(0u, f.parser.pos());
}

TEST(ParserCursor, DoubledParenthesesSatisfySingleChecksButNotTheReverse) {
    CursorFixture open("((");
    EXPECT_TRUE(open.parser.check(QZTokenKind::LParen));
    EXPECT_TRUE(open.parser.check(QZTokenKind::DoubleLParen));
    CursorFixture single("( ");
    EXPECT_FALSE(single.parser.check(QZTokenKind::DoubleLParen));
    CursorFixture close("))");
    EXPECT_TRUE(close.parser.check(QZTokenKind::RParen));
    EXPECT_FALSE(close.parser.check(QZTokenKind::LParen));
    // A check for the doubled token itself never splits.
    EXPECT_TRUE(close.parser.match(QZTokenKind::DoubleRParen));
    EXPECT_EQ(QZTokenKind::EndOfFile, close.parser.currentToken().type());
}

TEST(ParserCursor, SplittingReplacesOnlyTheParsersOwnEntry) {
    CursorFixture f("x ((");
    f.parser.advance();
    const QZToken* taken = f.parser.expect(QZTokenKind::LParen);
    ASSERT_NE(nullptr, taken);
    // expect hands out the doubled token as it stood before the split.
    EXPECT_EQ(QZTokenKind::DoubleLParen, taken->type());
    EXPECT_EQ("((", taken->value());
    // The second half is now current, where the pair was, at its own column in the text.
    EXPECT_EQ(1u, f.parser.pos());
    EXPECT_EQ(QZTokenKind::LParen, f.parser.currentToken().type());
    EXPECT_EQ("(", f.parser.currentToken().value());
    EXPECT_EQ(4u, f.parser.currentToken().location().column());
    EXPECT_EQ(QZTokenKind::LParen, f.parser.tokens()[1].type());
    EXPECT_EQ(QZTokenKind::DoubleLParen, f.tokens[1].type());
    EXPECT_TRUE(f.parser.match(QZTokenKind::LParen));
    EXPECT_EQ(QZTokenKind::EndOfFile, f.parser.currentToken().type());
    EXPECT_TRUE(f.diagnostics.diagnostics().empty());
}

TEST(ParserCursor, DoubledParenthesesAroundAnArgumentMakeACall) {
    EXPECT_EQ("(call f a)", renderExpression("f((a))"));
    EXPECT_EQ("(call f (call g a))", renderExpression("f(g((a)))"));
}

}  // namespace
