// Where nodes keep their resolved types: a node carved from an arena points into the arena's
// table of type cells (one per distinct type), any other node owns its cell. Either way a node
// keeps its type alive, reads back exactly what it was given (null included), and a reference
// to its type stays valid while other nodes get theirs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Arena.h"
#include "frontend/ExprNodes.h"
#include "frontend/TypeCells.h"

namespace {

QZTypePtr namedType(const std::string& name) { return std::make_shared<QZType>(QZTypeKind::U8, name); }

// Nodes made either in an arena or on the general heap; the arena lives as long as its nodes.
class NodeMaker {
public:
    explicit NodeMaker(bool carved) : arena_(carved ? QZArena::create() : nullptr) {}
    ~NodeMaker() {
        if (arena_) arena_->release();
    }
    NodeMaker(const NodeMaker&) = delete;
    NodeMaker& operator=(const NodeMaker&) = delete;

    QZNodePtr make(int64_t value = 0) const {
        QZArena::Carving carving(arena_);
        return QZMakeNode<QZLiteralIntNode>(value, QZSourceLocation("cells.qz", 1, 1));
    }
    std::vector<QZNodePtr> make(size_t count) const {
        std::vector<QZNodePtr> nodes;
        for (size_t n = 0; n < count; ++n) nodes.push_back(make(int64_t(n)));
        return nodes;
    }

private:
    QZArena* arena_;
};

class NodeTypeCells : public testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(ArenaAndHeap, NodeTypeCells, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Carved" : "Heap"; });

TEST_P(NodeTypeCells, NodesReadBackWhatTheyWereGivenNullIncluded) {
    NodeMaker maker(GetParam());
    const QZTypePtr first = namedType("first");
    const QZTypePtr second = namedType("second");
    QZNodePtr node = maker.make();
    EXPECT_EQ(nullptr, node->resolvedType());
    node->setResolvedType(nullptr);  // nothing to nothing
    EXPECT_EQ(nullptr, node->resolvedType());

    // The same type again, another one, null and back.
    const QZTypePtr steps[] = {first, first, second, nullptr, nullptr, second, first, nullptr};
    for (const QZTypePtr& given : steps) {
        node->setResolvedType(given);
        EXPECT_EQ(given, node->resolvedType());
    }
}

TEST_P(NodeTypeCells, NodesKeepTheirTypesAliveAfterEveryOtherReferenceIsGone) {
    std::vector<QZNodePtr> nodes;
    std::weak_ptr<QZType> shared;
    std::weak_ptr<QZType> own;
    {
        NodeMaker maker(GetParam());
        nodes = maker.make(size_t{3});
        QZTypePtr sharedType = namedType("shared");
        shared = sharedType;
        nodes[0]->setResolvedType(sharedType);
        nodes[1]->setResolvedType(std::move(sharedType));
        QZTypePtr ownType = namedType("own");
        own = ownType;
        nodes[2]->setResolvedType(std::move(ownType));
    }  // the maker (the arena's owner) and every other reference are gone
    ASSERT_FALSE(shared.expired());
    ASSERT_FALSE(own.expired());
    EXPECT_EQ("shared", nodes[0]->resolvedType()->displayName());
    EXPECT_EQ("shared", nodes[1]->resolvedType()->displayName());
    EXPECT_EQ("own", nodes[2]->resolvedType()->displayName());

    nodes[0].reset();
    EXPECT_EQ("shared", nodes[1]->resolvedType()->displayName());
    nodes.clear();
    // With the last node the types go too (for carved nodes: with the arena).
    EXPECT_TRUE(shared.expired());
    EXPECT_TRUE(own.expired());
}

TEST_P(NodeTypeCells, AReferenceToATypeStaysValidWhileOtherNodesGetTypes) {
    NodeMaker maker(GetParam());
    std::vector<QZNodePtr> nodes = maker.make(size_t{5000});
    nodes[0]->setResolvedType(namedType("kept"));
    const QZTypePtr& kept = nodes[0]->resolvedType();
    const QZType* keptObject = kept.get();
    // Thousands of distinct types: a table of cells grows many times over.
    for (size_t n = 1; n < nodes.size(); ++n) nodes[n]->setResolvedType(namedType("t" + std::to_string(n)));
    EXPECT_EQ(keptObject, kept.get());
    EXPECT_EQ("kept", kept->displayName());
    for (size_t n = 1; n < nodes.size(); ++n) {
        ASSERT_EQ("t" + std::to_string(n), nodes[n]->resolvedType()->displayName());
    }
}

TEST_P(NodeTypeCells, ManyNodesOfAFewTypesAndManyOfTheirOwnStayApart) {
    NodeMaker maker(GetParam());
    std::vector<QZNodePtr> nodes = maker.make(size_t{3000});
    const std::vector<QZTypePtr> common = {QZType::u8Type(), QZType::u16Type(), QZType::boolType()};
    std::vector<QZTypePtr> expected;
    for (size_t n = 0; n < nodes.size(); ++n) {
        expected.push_back(n % 2 ? common[n % 3] : namedType("own" + std::to_string(n)));
        nodes[n]->setResolvedType(expected.back());
    }
    for (size_t n = 0; n < nodes.size(); ++n) ASSERT_EQ(expected[n], nodes[n]->resolvedType()) << n;
}

// Tests build some nodes on the stack, outside any count: such a node's type goes with it too.
TEST(NodeTypeCells, ANodeOnTheStackLetsItsTypeGoWithIt) {
    std::weak_ptr<QZType> watched;
    {
        QZLiteralIntNode node(1, QZSourceLocation());
        QZTypePtr type = namedType("stack");
        watched = type;
        node.setResolvedType(std::move(type));
        EXPECT_EQ("stack", node.resolvedType()->displayName());
    }
    EXPECT_TRUE(watched.expired());
}

// A node given its type by its own constructor (a cast) before it knows it was carved.
TEST(NodeTypeCells, ANodeTypedByItsConstructorSharesItsArenasCell) {
    QZArena* arena = QZArena::create();
    QZNodePtr cast;
    QZNodePtr plain;
    {
        QZArena::Carving carving(arena);
        cast = QZMakeNode<QZCastExprNode>(QZType::u16Type(), nullptr, QZSourceLocation());
        plain = QZMakeNode<QZLiteralIntNode>(int64_t{1}, QZSourceLocation());
    }
    arena->release();
    plain->setResolvedType(QZType::u16Type());
    EXPECT_EQ(QZType::u16Type(), cast->resolvedType());
    EXPECT_EQ(&plain->resolvedType(), &cast->resolvedType());

    QZNodePtr heapCast = QZMakeNode<QZCastExprNode>(QZType::u16Type(), nullptr, QZSourceLocation());
    EXPECT_EQ(QZType::u16Type(), heapCast->resolvedType());
}

TEST(TypeCellTable, OneCellPerTypeWhereverItStaysAsTheTableGrows) {
    QZTypeCells cells;
    std::vector<QZTypePtr> types;
    std::vector<QZTypePtr*> firstCells;
    for (int n = 0; n < 20000; ++n) {
        types.push_back(namedType(std::to_string(n)));
        QZTypePtr copy = types.back();
        firstCells.push_back(cells.cellFor(std::move(copy)));
        ASSERT_EQ(types.back(), *firstCells.back());
    }
    EXPECT_EQ(types.size(), cells.size());
    for (size_t n = 0; n < types.size(); ++n) {
        QZTypePtr again = types[n];
        ASSERT_EQ(firstCells[n], cells.cellFor(std::move(again))) << n;
        ASSERT_EQ(types[n], *firstCells[n]);
    }
    EXPECT_EQ(types.size(), cells.size());
}

}  // namespace
