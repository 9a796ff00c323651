// Counted node references: a node lives exactly as long as some reference to it, through
// copies, moves, conversions between node classes, casts and resets, on any thread.
#include <gtest/gtest.h>

#include <thread>
#include <unordered_set>
#include <utility>

#include "frontend/DeclNodes.h"
#include "frontend/StmtNodes.h"

namespace {

QZNodeRef<QZClassDeclNode> makeClass(const char* name) {
    return QZMakeNode<QZClassDeclNode>(name, std::nullopt, std::vector<std::string>{}, QZVariableDeclList{},
                                       QZMethodDeclList{}, QZSourceLocation());
}

// Whether a node is gone, seen through a class that names it as its superclass: that link lets
// go without keeping the node alive.
class Watch {
public:
    explicit Watch(const QZNodeRef<QZClassDeclNode>& node) : watcher_(makeClass("Watcher")) {
        watcher_->setParentClass(node);
    }
    bool gone() const { return !watcher_->parentClass(); }

private:
    QZNodeRef<QZClassDeclNode> watcher_;
};

TEST(NodeRef, TheNodeGoesWithItsLastReferenceWhateverPathTheReferencesTook) {
    struct Case {
        const char* name;
        // Receives the only reference; leaves some references alive, then drops them all.
        void (*run)(QZNodeRef<QZClassDeclNode> made, const Watch& watch);
    };
    const Case cases[] = {
        {"copy, then both dropped",
         [](QZNodeRef<QZClassDeclNode> made, const Watch& watch) {
             QZNodeRef<QZClassDeclNode> copy = made;
             made.reset();
             EXPECT_FALSE(watch.gone());
             copy.reset();
         }},
        {"move leaves the source empty",
         [](QZNodeRef<QZClassDeclNode> made, const Watch& watch) {
             QZNodeRef<QZClassDeclNode> moved = std::move(made);
             EXPECT_FALSE(made);
             EXPECT_TRUE(moved);
             EXPECT_FALSE(watch.gone());
         }},
        {"to the base class and back by cast",
         [](QZNodeRef<QZClassDeclNode> made, const Watch& watch) {
             QZNodePtr base = made;
             QZNodePtr movedBase = std::move(made);
             EXPECT_EQ(base, movedBase);
             QZNodeRef<QZClassDeclNode> back = QZStaticNodeCast<QZClassDeclNode>(base);
             QZNodeRef<QZClassDeclNode> movedBack = QZStaticNodeCast<QZClassDeclNode>(std::move(movedBase));
             EXPECT_FALSE(movedBase);
             base.reset();
             back.reset();
             EXPECT_FALSE(watch.gone());
             EXPECT_EQ("Made", movedBack->className());
         }},
        {"assigned over itself and over another",
         [](QZNodeRef<QZClassDeclNode> made, const Watch& watch) {
             QZNodeRef<QZClassDeclNode>& self = made;
             made = self;
             EXPECT_FALSE(watch.gone());
             QZNodeRef<QZClassDeclNode> other = makeClass("Other");
             const Watch otherWatch(other);
             other = made;
             EXPECT_TRUE(otherWatch.gone());
             made = nullptr;
             EXPECT_FALSE(watch.gone());
         }},
        {"the last reference dropped on another thread",
         [](QZNodeRef<QZClassDeclNode> made, const Watch&) {
             std::thread other([moved = std::move(made)]() mutable { moved.reset(); });
             other.join();
         }},
        {"a node carved from an arena beside it",
         [](QZNodeRef<QZClassDeclNode> made, const Watch&) {
             QZArenaScope scope;
             QZNodeRef<QZClassDeclNode> carved = makeClass("Carved");
             const Watch carvedWatch(carved);
             carved.reset();
             EXPECT_TRUE(carvedWatch.gone());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZNodeRef<QZClassDeclNode> made = makeClass("Made");
        const Watch watch(made);
        c.run(std::move(made), watch);
        EXPECT_TRUE(watch.gone());
    }
}

TEST(NodeRef, ComparesAndHashesByNode) {
    QZNodeRef<QZClassDeclNode> a = makeClass("A");
    QZNodeRef<QZClassDeclNode> b = makeClass("B");
    QZNodePtr aBase = a;
    EXPECT_TRUE(a == aBase);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(QZNodePtr() == nullptr);
    EXPECT_FALSE(a == nullptr);
    EXPECT_TRUE((a < b) != (b < a));
    std::unordered_set<QZNodePtr> seen{aBase, a, b};
    EXPECT_EQ(2u, seen.size());
}

// Function and method declarations have a second base class; a reference to the node base must
// still reach, destroy and free the whole object, from the heap and from an arena.
TEST(NodeRef, NodesWithASecondBaseClassAreReachedAndFreedWhole) {
    auto make = [] {
        return QZMakeNode<QZFunctionDeclNode>("f", std::vector<QZTypePtr>{}, QZParamList{}, false, nullptr,
                                              QZSourceLocation("f.qz", 3, 4));
    };
    QZNodePtr fromHeap = make();
    QZNodePtr fromArena;
    {
        QZArenaScope scope;
        fromArena = make();
    }
    for (const QZNodePtr& node : {fromHeap, fromArena}) {
        auto function = QZNodeCast<QZFunctionDeclNode>(node);
        ASSERT_TRUE(function);
        EXPECT_EQ("f", function->funcName());
        EXPECT_EQ(3u, node->location().line());
        EXPECT_EQ(node, QZNodePtr(function));
    }
}

TEST(NodeRef, ParentClassLinkReadsNullOnceTheParentIsGoneAndCanBeMovedOrCleared) {
    auto base = makeClass("Base");
    auto other = makeClass("Other");
    auto child = makeClass("Child");
    auto sibling = makeClass("Sibling");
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
