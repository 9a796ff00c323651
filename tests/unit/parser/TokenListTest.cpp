// The chunked token list (growth across chunk borders, giving back the front, moving out whole)
// and the parser that gives back the tokens of parsed declarations while it reads on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/Lexer.h"
#include "frontend/TokenList.h"
#include "ParseHelpers.h"

namespace {

constexpr size_t kChunk = QZTokenList::kChunkTokens;

// Token i is a comma at line i + 1: cheap to make by the chunkful, since all share one record
// that is never counted.
QZToken numbered(size_t i) {
    static const QZSourceLocation file("list.qz", 1, 1);
    return QZToken(qz::token::fixedSpelling(QZTokenKind::Comma), file.movedTo(i + 1, 1));
}

size_t numberOf(const QZToken& token) { return token.location().line() - 1; }

QZTokenList numberedList(size_t count) {
    QZTokenList list;
    for (size_t i = 0; i < count; ++i) list.push_back(numbered(i));
    return list;
}

// Every token from `from` on is still the one pushed at its index.
void expectNumberedFrom(const QZTokenList& list, size_t from) {
    for (size_t i = from; i < list.size(); ++i) {
        ASSERT_EQ(i, numberOf(list[i])) << "index " << i;
    }
}

TEST(TokenList, AnEmptyListHasNothingToGiveBackOrMoveOut) {
    QZTokenList list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(0u, list.size());
    list.releaseBefore(0);
    list.releaseBefore(3 * kChunk);
    EXPECT_EQ(0u, list.firstKept());
    EXPECT_TRUE(list.takeAll().empty());
    // Still usable after all that.
    list.push_back(numbered(0));
    EXPECT_EQ(0u, numberOf(list.back()));
}

TEST(TokenList, GrowsAcrossChunkBordersKeepingEveryTokenInPlace) {
    for (size_t count : {size_t{1}, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk + 7}) {
        SCOPED_TRACE(count);
        QZTokenList list = numberedList(count);
        EXPECT_EQ(count, list.size());
        EXPECT_FALSE(list.empty());
        EXPECT_EQ(count - 1, numberOf(list.back()));
        expectNumberedFrom(list, 0);
    }
}

TEST(TokenList, ReferencesStayValidWhileTheListGrows) {
    QZTokenList list;
    const QZToken& first = list.emplace_back(numbered(0));
    const QZToken* firstAddress = &first;
    for (size_t i = 1; i < 2 * kChunk; ++i) list.push_back(numbered(i));
    EXPECT_EQ(firstAddress, &list[0]);
    EXPECT_EQ(0u, numberOf(list[0]));
}

TEST(TokenList, GivesBackOnlyTheWholeChunksBeforeTheIndex) {
    const size_t count = 3 * kChunk + 5;
    struct Case {
        size_t releaseBefore;
        size_t firstKept;
    };
    const Case cases[] = {
        {0, 0},
        {1, 0},
        {kChunk - 1, 0},
        {kChunk, kChunk},
        {kChunk + 1, kChunk},
        {3 * kChunk - 1, 2 * kChunk},
        {3 * kChunk, 3 * kChunk},
        {count - 1, 3 * kChunk},
        // The chunk holding the last token is never given back, not even past the end.
        {count, 3 * kChunk},
        {count + 10 * kChunk, 3 * kChunk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.releaseBefore);
        QZTokenList list = numberedList(count);
        list.releaseBefore(c.releaseBefore);
        EXPECT_EQ(c.firstKept, list.firstKept());
        EXPECT_EQ(count, list.size());
        EXPECT_EQ(count - 1, numberOf(list.back()));
        expectNumberedFrom(list, c.firstKept);
        // Growth after a release goes on at the old indices.
        list.push_back(numbered(count));
        EXPECT_EQ(count, numberOf(list[count]));
    }
}

TEST(TokenList, ReleasesOnlyMoveForward) {
    QZTokenList list = numberedList(3 * kChunk);
    list.releaseBefore(2 * kChunk + 3);
    list.releaseBefore(kChunk);
    EXPECT_EQ(2 * kChunk, list.firstKept());
    list.releaseBefore(2 * kChunk + 9);
    EXPECT_EQ(2 * kChunk, list.firstKept());
    expectNumberedFrom(list, 2 * kChunk);
}

TEST(TokenList, AFullListGivenBackWholeGrowsOnFromItsEnd) {
    QZTokenList list = numberedList(2 * kChunk);
    list.releaseBefore(2 * kChunk);
    EXPECT_EQ(2 * kChunk, list.firstKept());
    EXPECT_EQ(2 * kChunk, list.size());
    list.push_back(numbered(2 * kChunk));
    EXPECT_EQ(2 * kChunk, numberOf(list.back()));
    expectNumberedFrom(list, 2 * kChunk);
}

TEST(TokenList, CopiesAndMovesKeepTheIndicesOfAPartlyReleasedList) {
    QZTokenList list = numberedList(2 * kChunk + 3);
    list.releaseBefore(kChunk + 1);
    QZTokenList copy(list);
    EXPECT_EQ(kChunk, copy.firstKept());
    EXPECT_EQ(list.size(), copy.size());
    expectNumberedFrom(copy, kChunk);
    // The copy's tokens are its own.
    copy[kChunk] = numbered(0);
    EXPECT_EQ(kChunk, numberOf(list[kChunk]));

    QZTokenList moved(std::move(list));
    EXPECT_EQ(kChunk, moved.firstKept());
    expectNumberedFrom(moved, kChunk);
    EXPECT_TRUE(list.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
    copy = std::move(moved);
    EXPECT_EQ(kChunk, copy.firstKept());
    expectNumberedFrom(copy, kChunk);
}

TEST(TokenList, MovesOutWholeAsAVectorInOrder) {
    for (size_t count : {size_t{1}, kChunk, 2 * kChunk + 1}) {
        SCOPED_TRACE(count);
        QZTokenList list = numberedList(count);
        const std::vector<QZToken> tokens = list.takeAll();
        ASSERT_EQ(count, tokens.size());
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(i, numberOf(tokens[i]));
        EXPECT_TRUE(list.empty());
        // And back: a list made from a vector holds the same tokens.
        expectNumberedFrom(QZTokenList(tokens), 0);
    }
}

std::vector<QZToken> numberedVector(size_t count) {
    std::vector<QZToken> tokens;
    for (size_t i = 0; i < count; ++i) tokens.push_back(numbered(i));
    return tokens;
}

TEST(TokenList, AListMadeFromAVectorGrowsReleasesCopiesAndMovesOutLikeAnyOther) {
    for (size_t count : {kChunk - 1, kChunk, 2 * kChunk + 3}) {
        SCOPED_TRACE(count);
        std::vector<QZToken> tokens = numberedVector(count);
        const QZToken* const vectorArray = tokens.data();
        QZTokenList list(std::move(tokens));
        EXPECT_EQ(vectorArray, &list[0]);  // read in place
        for (size_t i = count; i < count + kChunk + 1; ++i) list.push_back(numbered(i));
        expectNumberedFrom(list, 0);
        const QZTokenList copy(list);
        expectNumberedFrom(copy, 0);
        const std::vector<QZToken> out = list.takeAll();
        ASSERT_EQ(count + kChunk + 1, out.size());
        for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(i, numberOf(out[i]));
        EXPECT_TRUE(list.empty());

        QZTokenList released(copy);
        released.releaseBefore(kChunk + 1);
        EXPECT_EQ(kChunk, released.firstKept());
        expectNumberedFrom(released, kChunk);
        QZTokenList moved(std::move(released));
        expectNumberedFrom(moved, kChunk);
    }
}

TEST(TokenList, AListInOneVectorHandsItOverWholeEvenAfterOutgrowingItsRoom) {
    for (size_t capacity : {size_t{0}, size_t{5}, kChunk, 3 * kChunk}) {
        SCOPED_TRACE(capacity);
        QZTokenList list = QZTokenList::inOneVector(capacity);
        EXPECT_TRUE(list.empty());
        const size_t count = 2 * kChunk + 9;
        for (size_t i = 0; i < count; ++i) {
            list.push_back(numbered(i));
            // Every chunk follows the vector wherever its growth moved it.
            ASSERT_EQ(i / 2, numberOf(list[i / 2]));
        }
        expectNumberedFrom(list, 0);
        const QZToken* const array = &list[0];
        const std::vector<QZToken> tokens = list.takeAll();
        EXPECT_EQ(array, tokens.data());
        ASSERT_EQ(count, tokens.size());
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(i, numberOf(tokens[i]));
        EXPECT_TRUE(list.empty());
    }
}

TEST(TokenList, BothLexerEntryPointsGiveTheSameTokens) {
    const std::string source = "class A { u8 x; }\n#line 40 \"other.qz\"\nvoid f(void) { g((1.5)); }\n";
    QZDiagnosticEngine vectorDiagnostics, listDiagnostics;
    QZLexer vectorLexer(source, "same.qz", vectorDiagnostics);
    QZLexer listLexer(source, "same.qz", listDiagnostics);
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        const std::vector<QZToken> vector = vectorLexer.tokenise();
        const QZTokenList list = listLexer.tokeniseList();
        ASSERT_EQ(vector.size(), list.size());
        for (size_t i = 0; i < vector.size(); ++i) {
            EXPECT_EQ(vector[i].description(), list[i].description());
            EXPECT_EQ(vector[i].floatData(), list[i].floatData());
        }
        // Each call after the first adds an end-of-file token.
        EXPECT_EQ(QZTokenKind::EndOfFile, list[list.size() - call].type());
    }
}

// A program of many small functions, far longer than a chunk, whose bodies split doubled
// parentheses; `padding` variables in front shift the functions against the chunk borders.
std::string longProgram(size_t padding, size_t functions) {
    // Declared last, used first: the forward-type scan must see it before anything is given back.
    std::string text = "Late first;\nu8 pad0";
    for (size_t i = 1; i <= padding; ++i) text += ", pad" + std::to_string(i);
    text += ";\n";
    for (size_t i = 0; i < functions; ++i)
        text += "void f" + std::to_string(i) + "(void) { g((" + std::to_string(i) + ")); }\n";
    return text + "class Late { u8 x; }\n";
}

TEST(TokenList, TheParserGivesBackParsedDeclarationsAndStillParsesEveryOne) {
    const size_t functions = kChunk / 12 + 50;  // twelve tokens each: past the first chunk border
    for (size_t padding = 0; padding < 12; ++padding) {
        SCOPED_TRACE(padding);
        QZDiagnosticEngine diagnostics;
        QZParser parser(QZLexer(longProgram(padding, functions), "long.qz", diagnostics).tokeniseList(),
                        std::make_shared<QZTypeTable>(), diagnostics);
        const auto program = parser.parse();
        ASSERT_FALSE(diagnostics.hasFatalError());
        EXPECT_GE(parser.tokens().firstKept(), kChunk);
        const QZNodeList& decls = program->declarations();
        // `Late first;`, each padding global, the functions and the class.
        const size_t globals = padding + 2;
        ASSERT_EQ(globals + functions + 1, decls.size());
        for (size_t i = 0; i < functions; ++i) {
            const auto fn = QZNodeCast<QZFunctionDeclNode>(decls[globals + i]);
            ASSERT_TRUE(fn && fn->body() && fn->body()->statements().size() == 1) << "function " << i;
            ASSERT_EQ("(call g " + std::to_string(i) + ")", render(fn->body()->statements()[0]));
        }
    }
}

TEST(TokenList, AnErrorAfterGivenBackTokensIsReportedWhereItIs) {
    const size_t functions = kChunk / 12 + 10;
    ParsedProgram parsed;
    parsed.diagnostics = std::make_shared<QZDiagnosticEngine>();
    parsed.typeTable = std::make_shared<QZTypeTable>();
    const std::string source = longProgram(0, functions) + "void broken(void) { g((1); }\n";
    QZParser parser(QZLexer(source, "long.qz", *parsed.diagnostics).tokeniseList(), parsed.typeTable,
                    *parsed.diagnostics);
    parsed.program = parser.parse();
    EXPECT_GE(parser.tokens().firstKept(), kChunk);
    EXPECT_EQ(std::to_string(functions + 4) + ":26: Expected ')' but found ';'", parsed.firstErrorLocated());
}

}  // namespace
