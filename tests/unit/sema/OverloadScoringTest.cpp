// Candidate scores, the tie-break and the three ways of choosing among candidates.
#include <gtest/gtest.h>

#include "FakeClassRelations.h"
#include "TypeShorthands.h"
#include "frontend/ExprNodes.h"
#include "sema/OverloadScoring.h"

namespace {

// One location shared by the hand-built nodes; no test here compares positions.
QZSourceLocation argumentSite() { return QZSourceLocation("t.qz", 1, 1); }

// Builds an argument with its type already set, as no analysis runs here. A null type stands for
// an argument whose type is unknown.
QZNodePtr var(QZTypePtr type) {
    auto node = QZMakeNode<QZIdentifierNode>("v", argumentSite());
    node->setResolvedType(std::move(type));
    return node;
}

// A literal is built apart from a variable because the two can rank differently for the same
// types: u8 to i16 scores 2 for the literal 5 and 3 for a variable.
QZNodePtr lit(int64_t value, QZTypePtr type) {
    auto node = QZMakeNode<QZLiteralIntNode>(value, argumentSite());
    node->setResolvedType(std::move(type));
    return node;
}

// The worst argument decides, not the sum: two u8 variables for two i16 parameters score 3, not 6.
// A variadic candidate adds 10, so 3 becomes 13. X marks a candidate that cannot take the call.
TEST(OverloadScoring, ScoreIsTheWorstRankPlusTenForVariadics) {
    FakeClassRelations classes;
    auto u8 = QZType::u8Type(), i16 = QZType::i16Type();
    EXPECT_EQ(QZScoreCandidate({}, false, {}, classes), 0);
    EXPECT_EQ(QZScoreCandidate({}, false, {var(u8)}, classes), X);
    EXPECT_EQ(QZScoreCandidate({i16, i16}, false, {var(u8), var(u8)}, classes), 3);
    EXPECT_EQ(QZScoreCandidate({i16, i16}, false, {var(u8), var(i16)}, classes), 3);
    EXPECT_EQ(QZScoreCandidate({i16}, true, {var(u8)}, classes), 13);
    EXPECT_EQ(QZScoreCandidate({i16}, true, {}, classes), X);
    // The literal gives 2 for the fixed parameter and the variadic adds 10. The two further
    // arguments, one of them without a type, do not change the score.
    EXPECT_EQ(QZScoreCandidate({i16}, true, {lit(5, u8), var(QZType::doubleType()), var(nullptr)}, classes),
              12);
    EXPECT_EQ(QZScoreCandidate({u8}, true, {lit(5, u8)}, classes), 10);
    EXPECT_EQ(QZScoreCandidate({u8}, false, {var(QZType::u16Type())}, classes), X);
}

TEST(OverloadScoring, DescribeArgTypes) {
    EXPECT_EQ(QZDescribeArgTypes({lit(5, QZType::u8Type()), var(nullptr)}), "u8, ?");
    EXPECT_EQ(QZDescribeArgTypes({}), "");
}

// An index into the return types comes back, or -1 when nothing settles the tie. An expected type
// that matches no candidate falls through to float, double gets no such preference, and a single
// candidate wins by itself.
TEST(OverloadScoring, TiebreakPrefersTheExpectedTypeThenFloat) {
    auto i16 = QZType::i16Type(), i32 = QZType::i32Type(), u8 = QZType::u8Type();
    EXPECT_EQ(QZTiebreakIndex({i16, i32}, i32), 1);
    EXPECT_EQ(QZTiebreakIndex({i16, i32}, nullptr), -1);
    EXPECT_EQ(QZTiebreakIndex({u8, QZType::floatType()}, nullptr), 1);
    EXPECT_EQ(QZTiebreakIndex({u8, QZType::doubleType()}, nullptr), -1);
    EXPECT_EQ(QZTiebreakIndex({nullptr, QZType::floatType()}, QZType::boolType()), 1);
    EXPECT_EQ(QZTiebreakIndex({u8}, nullptr), 0);
    EXPECT_EQ(QZTiebreakIndex({}, nullptr), -1);
}

// `best` is an index into `scores`, not a score, and -1 when no candidate fits. An ambiguous
// result still carries the first of the tied indices.
struct ChoiceCase {
    const char* name;
    std::vector<int64_t> scores;
    std::vector<QZTypePtr> returns;
    QZOverloadChoiceRule rule;
    QZTypePtr expected;
    int64_t best;
    bool ambiguous;
};

// With scores 3 and 3 and returns i16 and float, TieFlag reports the tie without consulting the
// return types, while TieList would let float settle it. FirstLowest keeps the earlier candidate
// and reports no tie.
TEST(OverloadScoring, ChoosingAmongCandidates) {
    using R = QZOverloadChoiceRule;
    auto i16 = QZType::i16Type(), i32 = QZType::i32Type(), f = QZType::floatType();
    const std::vector<ChoiceCase> cases = {
        {"lower score wins", {2, 0}, {i16, i16}, R::TieList, nullptr, 1, false},
        {"tie settled by expected type", {3, 3}, {i16, i32}, R::TieList, i32, 1, false},
        {"tie stands", {3, 3}, {i16, i32}, R::TieList, nullptr, 0, true},
        {"tie settled by float", {1, 1, 1}, {i16, f, i32}, R::TieList, nullptr, 1, false},
        {"a later lower score clears a tie", {3, 3, 1}, {i16, i32, i16}, R::TieList, nullptr, 2, false},
        {"nothing scores", {X, X}, {i16, i32}, R::TieList, nullptr, -1, false},
        {"tie flag ignores the tie-break", {3, 3}, {i16, f}, R::TieFlag, nullptr, 0, true},
        {"tie flag cleared by a lower score", {3, 3, 2}, {i16, i16, i16}, R::TieFlag, nullptr, 2, false},
        {"first lowest keeps the earlier", {2, 2}, {i16, f}, R::FirstLowest, nullptr, 0, false},
    };
    // The expectations do not stop the loop, so the case name is what tells which row failed.
    for (const ChoiceCase& c : cases) {
        QZOverloadChoice choice = QZChooseOverload(c.scores, c.returns, c.rule, c.expected);
        EXPECT_EQ(choice.best, c.best) << c.name;
        EXPECT_EQ(choice.ambiguous, c.ambiguous) << c.name;
    }
}

}  // namespace
