/*
 * Pins the basics of a corpus sweep result: the text for each outcome code, the prefix cut from a
 * fixture name, and the state a result holds before any verdict is settled into it.
 */
#include <gtest/gtest.h>

#include "programs/corpus_sweep/CorpusResult.h"

TEST(CorpusOutcome, NamesEveryCodeAndQuestionMarkOutsideTheTable) {
    // 11 and -1 sit just outside the named codes 0 to 10, so a lookup that checks one end alone
    // fails here.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "pass"},    {1, "preproc"}, {2, "parse"},          {3, "sema"},    {4, "lower"},
        {5, "verify"},  {6, "codegen"}, {7, "assemble_link"},  {8, "runtime"}, {9, "timeout"},
        {10, "no_functions"}, {11, "?"}, {-1, "?"},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(outcomeName(code), name) << code;
}

TEST(CorpusOutcome, PrefixIsTheTextBeforeTheFirstUnderscore) {
    EXPECT_EQ(corpusPrefixForName("parse_basic"), "parse");
    EXPECT_EQ(corpusPrefixForName("class_a_b"), "class");
    EXPECT_EQ(corpusPrefixForName("plain"), "plain");
    // An underscore in first place gives an empty prefix, not the whole name.
    EXPECT_EQ(corpusPrefixForName("_x"), "");
}

TEST(CorpusOutcome, NewResultStartsPassingWithNothingSet) {
    QZCorpusResult result;
    EXPECT_EQ(result.outcome, QZCorpusOutcome::Pass);
    EXPECT_EQ(result.arm64Outcome, QZCorpusOutcome::Pass);
    EXPECT_EQ(result.qz6502Outcome, QZCorpusOutcome::Pass);
    EXPECT_FALSE(result.message || result.arm64Message || result.qz6502Message);
    EXPECT_FALSE(result.oracled);
}
