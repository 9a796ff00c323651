// Counted node references: a node lives exactly as long as some reference to it, through
// copies, moves, conversions between node classes, casts and resets, on any thread.
#include <gtest/gtest.h>

#include <thread>
#include <unordered_set>
#include <utility>

#include "frontend/DeclNodes.h"
#include "frontend/StmtNodes.h"

namespace {

// A node that counts its own destruction.
class ProbeNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::Break;
    explicit ProbeNode(int& destroyed) : QZASTNode(kKind, QZSourceLocation()), destroyed_(destroyed) {}
    ~ProbeNode() override { ++destroyed_; }

private:
    int& destroyed_;
};

TEST(NodeRef, TheNodeGoesWithItsLastReferenceWhateverPathTheReferencesTook) {
    struct Case {
        const char* name;
        // Receives the only reference; leaves some references alive, then drops them all.
        void (*run)(QZNodeRef<ProbeNode> made, int& destroyed);
    };
    const Case cases[] = {
        {"copy, then both dropped",
         [](QZNodeRef<ProbeNode> made, int& destroyed) {
             QZNodeRef<ProbeNode> copy = made;
             made.reset();
             EXPECT_EQ(0, destroyed);
             copy.reset();
         }},
        {"move leaves the source empty",
         [](QZNodeRef<ProbeNode> made, int& destroyed) {
             QZNodeRef<ProbeNode> moved = std::move(made);
             EXPECT_FALSE(made);
             EXPECT_TRUE(moved);
             EXPECT_EQ(0, destroyed);
         }},
        {"to the base class and back by cast",
         [](QZNodeRef<ProbeNode> made, int& destroyed) {
             QZNodePtr base = made;
             QZNodePtr movedBase = std::move(made);
             EXPECT_EQ(base, movedBase);
             QZNodeRef<ProbeNode> back = QZStaticNodeCast<ProbeNode>(base);
             QZNodeRef<ProbeNode> movedBack = QZStaticNodeCast<ProbeNode>(std::move(movedBase));
             EXPECT_FALSE(movedBase);
             base.reset();
             back.reset();
             EXPECT_EQ(0, destroyed);
         }},
        {"assigned over itself and over another",
         [](QZNodeRef<ProbeNode> made, int& destroyed) {
             QZNodeRef<ProbeNode>& self = made;
             made = self;
             EXPECT_EQ(0, destroyed);
             int otherDestroyed = 0;
             QZNodeRef<ProbeNode> other = QZMakeNode<ProbeNode>(otherDestroyed);
             other = made;
             EXPECT_EQ(1, otherDestroyed);
             made = nullptr;
             EXPECT_EQ(0, destroyed);
         }},
        {"the last reference dropped on another thread",
         [](QZNodeRef<ProbeNode> made, int& destroyed) {
             std::thread other([moved = std::move(made)]() mutable { moved.reset(); });
             other.join();
         }},
        {"carved from an arena",
         [](QZNodeRef<ProbeNode> made, int& destroyed) {
             QZArenaScope scope;
             int carvedDestroyed = 0;
             QZNodeRef<ProbeNode> carved = QZMakeNode<ProbeNode>(carvedDestroyed);
             carved.reset();
             EXPECT_EQ(1, carvedDestroyed);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int destroyed = 0;
        c.run(QZMakeNode<ProbeNode>(destroyed), destroyed);
        EXPECT_EQ(1, destroyed);
    }
}

TEST(NodeRef, ComparesAndHashesByNode) {
    int destroyed = 0;
    QZNodeRef<ProbeNode> a = QZMakeNode<ProbeNode>(destroyed);
    QZNodeRef<ProbeNode> b = QZMakeNode<ProbeNode>(destroyed);
    QZNodePtr aBase = a;
    EXPECT_TRUE(a == aBase);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(QZNodePtr() == nullptr);
    EXPECT_FALSE(a == nullptr);
    EXPECT_TRUE((a < b) != (b < a));
    std::unordered_set<QZNodePtr> seen{aBase, a, b};
    EXPECT_EQ(2u, seen.size());
}

TEST(NodeRef, ParentClassLinkReadsNullOnceTheParentIsGoneAndCanBeMovedOrCleared) {
    auto make = [](const char* name) {
        return QZMakeNode<QZClassDeclNode>(name, std::nullopt, std::vector<std::string>{},
                                           QZVariableDeclList{}, QZMethodDeclList{}, QZSourceLocation());
    };
    auto base = make("Base");
    auto other = make("Other");
    auto child = make("Child");
    auto sibling = make("Sibling");
    child->setParentClass(base);
    sibling->setParentClass(base);
    EXPECT_EQ(base, sibling->parentClass());
    child->setParentClass(other);
    EXPECT_EQ(other, child->parentClass());
    child->setParentClass(nullptr);
    EXPECT_FALSE(child->parentClass());
    base.reset();
    EXPECT_FALSE(sibling->parentClass());
    child->setParentClass(other);
    other.reset();
    EXPECT_FALSE(child->parentClass());
}

}  // namespace
