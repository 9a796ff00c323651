// The memory syntax-tree nodes are carved from: nodes keep their contents after the parser that
// made them is gone, whichever order and thread frees them, and a node finds its own arena
// through the slab it sits in, across many slabs and chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ParseHelpers.h"
#include "common/AssertionFailure.h"
#include "frontend/ExprNodes.h"
#include "common/Arena.h"

namespace {

// Nodes of a few sizes carved from one arena, enough to fill many slabs and several chunks.
std::vector<QZNodePtr> carveNodes(QZArena* arena, int count) {
    QZArena::Carving carving(arena);
    std::vector<QZNodePtr> nodes;
    for (int n = 0; n < count; ++n) {
        const QZSourceLocation at("arena.qz", static_cast<uint64_t>(n) + 1, 1);
        switch (n % 3) {
            case 0: nodes.push_back(QZMakeNode<QZLiteralIntNode>(n, at)); break;
            case 1:
                nodes.push_back(QZMakeNode<QZIdentifierNode>("name" + std::to_string(n), at));
                break;
            default:
                nodes.push_back(QZMakeNode<QZBinaryExprNode>(QZBinaryOp::Add, nodes[n - 1], nodes[n - 2], at));
        }
    }
    return nodes;
}

void expectIntact(const std::vector<QZNodePtr>& nodes) {
    for (size_t n = 0; n < nodes.size(); ++n) {
        ASSERT_TRUE(nodes[n]);
        EXPECT_EQ(n + 1, nodes[n]->location().line());
        if (auto literal = QZNodeCast<QZLiteralIntNode>(nodes[n])) {
            EXPECT_EQ(int64_t(n), literal->intValue());
        } else if (auto name = QZNodeCast<QZIdentifierNode>(nodes[n])) {
            EXPECT_EQ("name" + std::to_string(n), name->identName());
        } else if (auto sum = QZNodeCast<QZBinaryExprNode>(nodes[n])) {
            EXPECT_EQ(nodes[n - 1], sum->left());
        }
    }
}

TEST(NodeArena, NodesOutliveTheirArenaOwnerAndAreFreedInAnyOrderOnAnyThread) {
    QZArena* arena = QZArena::create();
    std::vector<QZNodePtr> nodes = carveNodes(arena, 60000);
    arena->release();  // the owner is gone; the nodes keep the arena
    expectIntact(nodes);

    std::shuffle(nodes.begin(), nodes.end(), std::mt19937(7));
    std::vector<QZNodePtr> second(nodes.begin() + nodes.size() / 2, nodes.end());
    nodes.resize(nodes.size() / 2);
    std::thread other([moved = std::move(second)]() mutable { moved.clear(); });
    nodes.clear();
    other.join();
}

TEST(NodeArena, ArenasOfSeveralParsersStayApart) {
    QZArena* first = QZArena::create();
    QZArena* second = QZArena::create();
    std::vector<QZNodePtr> a = carveNodes(first, 3000);
    std::vector<QZNodePtr> b = carveNodes(second, 3000);
    first->release();
    a.clear();  // frees the first arena; the second one's nodes are untouched
    expectIntact(b);
    second->release();
}

// Outside a carving scope a node comes from the general heap; trees may mix both kinds, and each
// node goes back where it came from.
TEST(NodeArena, NodesOutsideAScopeComeFromTheHeapAndMixWithCarvedOnes) {
    QZNodePtr heapLeaf = QZMakeNode<QZLiteralIntNode>(1, QZSourceLocation("heap.qz", 1, 1));
    QZArena* arena = QZArena::create();
    std::vector<QZNodePtr> carved = carveNodes(arena, 300);
    QZNodePtr mixed;
    {
        QZArena::Carving carving(arena);
        mixed = QZMakeNode<QZBinaryExprNode>(QZBinaryOp::Add, heapLeaf, carved[0], QZSourceLocation());
    }
    arena->release();
    carved.clear();
    QZNodePtr heapRoot = QZMakeNode<QZBinaryExprNode>(QZBinaryOp::Add, mixed, heapLeaf, QZSourceLocation());
    mixed.reset();
    heapLeaf.reset();
    auto sum = QZNodeCast<QZBinaryExprNode>(QZNodeCast<QZBinaryExprNode>(heapRoot)->left());
    ASSERT_TRUE(sum);
    EXPECT_EQ(1, QZNodeCast<QZLiteralIntNode>(sum->left())->intValue());
    EXPECT_EQ(0, QZNodeCast<QZLiteralIntNode>(sum->right())->intValue());
    EXPECT_EQ(1, QZNodeCast<QZLiteralIntNode>(QZNodeCast<QZBinaryExprNode>(heapRoot)->right())->intValue());
}

TEST(NodeArena, ParsedTreeOutlivesTheParser) {
    std::string source;
    for (int n = 0; n < 2000; ++n) {
        source += "u8 f" + std::to_string(n) + "(u8 a) { u8 t = a * " + std::to_string(n) + " + 1; return t; }\n";
    }
    const ParsedProgram parsed = parseSource(source);  // the parser is gone once this returns
    ASSERT_EQ(2000u, parsed.decls().size());
    for (int n = 0; n < 2000; ++n) {
        auto function = QZNodeCast<QZFunctionDeclNode>(parsed.decls()[n]);
        ASSERT_TRUE(function);
        EXPECT_EQ("f" + std::to_string(n), function->funcName());
        EXPECT_EQ(uint64_t(n) + 1, function->location().line());
        ASSERT_EQ(2u, function->body()->statements().size());
    }
}

}  // namespace
