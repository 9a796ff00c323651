/*
 * Checks that a tree walk meets the same nodes in the same order when it runs inside another
 * walk's visit or after one that stopped early. An undisturbed walk of a function body gives the
 * reference list, and the later walks are compared with it. Nodes are compared by address, so the
 * body must stay alive throughout.
 */
#include <gtest/gtest.h>

#include <vector>

#include "AnalyzeSource.h"
#include "sema/NodeChildren.h"

namespace {

bool everyKind(QZNodeKind) { return true; }

// Returning false from the visit lets the walk go on; true would stop it.
std::vector<const QZASTNode*> walkOrder(const QZNodePtr& root) {
    std::vector<const QZASTNode*> order;
    QZWalkTree(root, everyKind, [&](const QZASTNode& node) {
        order.push_back(&node);
        return false;
    });
    return order;
}

}  // namespace

// The walks reuse one work list: a walk started inside another's visit, or after one that
// stopped early, must still meet every node in the same order.
TEST(WalkTree, NestedAndStoppedWalksLeaveLaterWalksWhole) {
    QZAnalyzedSource a = analyzeSource(
        "void f(u8 a) { u8 x = a + 1; while (x < 3) { x = x + (a * 2); } if (a == 0) { x = 1; } }");
    ASSERT_TRUE(a.analyzer);
    const QZNodePtr body = a.functionsNamed("f").front()->body();
    const std::vector<const QZASTNode*> whole = walkOrder(body);
    ASSERT_GT(whole.size(), 15u);
    EXPECT_EQ(whole.front(), body.get());

    std::vector<const QZASTNode*> outer;
    size_t nestedWalks = 0;
    QZWalkTree(body, everyKind, [&](const QZASTNode& node) {
        outer.push_back(&node);
        if (node.nodeKind() == QZNodeKind::Block) {
            EXPECT_EQ(walkOrder(body), whole);
            ++nestedWalks;
        }
        return false;
    });
    EXPECT_EQ(outer, whole);
    // Three blocks: the function body, the while body and the if body.
    EXPECT_EQ(nestedWalks, 3u);

    size_t seen = 0;
    EXPECT_TRUE(QZWalkTree(body, everyKind, [&](const QZASTNode& node) {
        ++seen;
        return node.nodeKind() == QZNodeKind::BinaryExpr;
    }));
    // The stop must leave nodes unvisited, or the walk after it would prove nothing.
    EXPECT_LT(seen, whole.size());
    EXPECT_EQ(walkOrder(body), whole);
}
