// Counted node references: a node lives exactly as long as some reference to it, through
// copies, moves, conversions between node classes, casts and resets, on any thread.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <thread>
#include <unordered_set>
#include <utility>

#include "frontend/DeclNodes.h"
#include "frontend/ExprNodes.h"
#include "frontend/StmtNodes.h"

namespace {

// Makes a class declaration with no superclass name, ivars or methods and returns the only counted
// reference to it, so a test controls exactly when it dies. Where it is allocated depends on the
// caller: inside an arena scope the node is carved, otherwise it comes from the heap.
QZNodeRef<QZClassDeclNode> makeClass(const char* name) {
    return QZMakeNode<QZClassDeclNode>(name, std::nullopt, std::vector<std::string>{}, QZVariableDeclList{},
                                       QZMethodDeclList{}, QZSourceLocation());
}

// Whether a node is gone, seen through a class that names it as its superclass: that link lets
// go without keeping the node alive.
class Watch {
public:
    // The watcher is a separate class node made just for this object. Only its parent link points
    // at the watched node, so a Watch adds nothing to the count and can still be asked after the
    // node has died.
    explicit Watch(const QZNodeRef<QZClassDeclNode>& node) : watcher_(makeClass("Watcher")) {
        watcher_->setParentClass(node);
    }
    // Relies on the parent link reading null as soon as the watched node is destroyed; asking
    // takes no lasting reference.
    bool gone() const { return !watcher_->parentClass(); }

private:
    QZNodeRef<QZClassDeclNode> watcher_;
};

// Each row of the table gets a fresh node and its sole reference. A row checks the node is still
// there while it holds a reference, and the loop at the end checks the node is gone once the row
// has returned.
TEST(NodeRef, TheNodeGoesWithItsLastReferenceWhateverPathTheReferencesTook) {
    struct Case {
        const char* name;
        // Receives the only reference; leaves some references alive, then drops them all.
        void (*run)(QZNodeRef<QZClassDeclNode> made, const Watch& watch);
    };
    // The lambdas capture nothing, which is what lets them convert to the plain function pointer
    // in Case.
    const Case cases[] = {
        {"copy, then both dropped",
         [](QZNodeRef<QZClassDeclNode> made, const Watch& watch) {
             // The count goes from one to two here. Dropping the original leaves one, so the node
             // must survive until the copy is reset too.
             QZNodeRef<QZClassDeclNode> copy = made;
             made.reset();
             EXPECT_FALSE(watch.gone());
             copy.reset();
         }},
        {"move leaves the source empty",
         [](QZNodeRef<QZClassDeclNode> made, const Watch& watch) {
             // The move hands the reference over without changing the count. Nothing is reset by
             // hand: the local goes out of scope at the end of the lambda and takes the node with
             // it.
             QZNodeRef<QZClassDeclNode> moved = std::move(made);
             EXPECT_FALSE(made);
             EXPECT_TRUE(moved);
             EXPECT_FALSE(watch.gone());
         }},
        {"to the base class and back by cast",
         [](QZNodeRef<QZClassDeclNode> made, const Watch& watch) {
             // Counting references through this case: base makes two, movedBase takes over the one
             // in made, back makes three, and movedBack takes over the one in movedBase. Resetting
             // base and back leaves one, so the node must still be readable through movedBack.
             QZNodePtr base = made;
             QZNodePtr movedBase = std::move(made);
             EXPECT_EQ(base, movedBase);
             QZNodeRef<QZClassDeclNode> back = QZStaticNodeCast<QZClassDeclNode>(base);
             QZNodeRef<QZClassDeclNode> movedBack = QZStaticNodeCast<QZClassDeclNode>(std::move(movedBase));
             // Casting from an rvalue has to take the reference out of its source; if it only
             // copied, the source would still be set here.
             EXPECT_FALSE(movedBase);
             base.reset();
             back.reset();
             EXPECT_FALSE(watch.gone());
             EXPECT_EQ("Made", movedBack->className());
         }},
        {"assigned over itself and over another",
         [](QZNodeRef<QZClassDeclNode> made, const Watch& watch) {
             // The alias turns the next assignment into a self-assignment while made holds the
             // only reference. An assignment that let go of the old node before taking the new one
             // would destroy the node it is about to keep.
             QZNodeRef<QZClassDeclNode>& self = made;
             made = self;
             EXPECT_FALSE(watch.gone());
             QZNodeRef<QZClassDeclNode> other = makeClass("Other");
             const Watch otherWatch(other);
             // Overwriting drops the only reference to the node called Other, so that one dies at
             // once, while the node in made now has two references. Clearing made then leaves it
             // held by other alone.
             other = made;
             EXPECT_TRUE(otherWatch.gone());
             made = nullptr;
             EXPECT_FALSE(watch.gone());
         }},
        {"the last reference dropped on another thread",
         [](QZNodeRef<QZClassDeclNode> made, const Watch&) {
             // The closure owns the only reference, and it is mutable because reset changes the
             // captured value. Joining before the lambda returns guarantees that the release has
             // finished when the loop checks the outer watch.
             std::thread other([moved = std::move(made)]() mutable { moved.reset(); });
             other.join();
         }},
        {"a node carved from an arena beside it",
         [](QZNodeRef<QZClassDeclNode> made, const Watch&) {
             // Declared first so that it is destroyed last, after the carved reference and its
             // watch. The node in made was created before this scope and still comes from the
             // heap, so both kinds are released in one case.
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
        // The parameter is gone by the end of this full expression, together with any locals of
        // the case, so the check on the next line sees the state after every reference was
        // dropped.
        c.run(std::move(made), watch);
        EXPECT_TRUE(watch.gone());
    }
}

TEST(NodeRef, ComparesAndHashesByNode) {
    QZNodeRef<QZClassDeclNode> a = makeClass("A");
    QZNodeRef<QZClassDeclNode> b = makeClass("B");
    QZNodePtr aBase = a;
    // References to different node classes compare by the node they point to, so the derived
    // reference and its base copy are equal.
    EXPECT_TRUE(a == aBase);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(QZNodePtr() == nullptr);
    EXPECT_FALSE(a == nullptr);
    // Which of the two nodes orders first depends on their addresses, so the test only requires
    // that exactly one direction holds.
    EXPECT_TRUE((a < b) != (b < a));
    // Three entries go in, but aBase and a refer to the same node and must hash and compare alike,
    // leaving two elements.
    std::unordered_set<QZNodePtr> seen{aBase, a, b};
    EXPECT_EQ(2u, seen.size());
}

// Function and method declarations have a second base class; a reference to the node base must
// still reach, destroy and free the whole object, from the heap and from an arena.
TEST(NodeRef, NodesWithASecondBaseClassAreReachedAndFreedWhole) {
    // The same construction runs once outside and once inside an arena scope, so the two nodes
    // differ only in where their memory came from.
    auto make = [] {
        return QZMakeNode<QZFunctionDeclNode>("f", std::vector<QZTypePtr>{}, QZParamList{}, false, nullptr,
                                              QZSourceLocation("f.qz", 3, 4));
    };
    QZNodePtr fromHeap = make();
    // Declared outside the scope so that the carved node outlives it; the checks below read the
    // node after the scope has ended.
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
        // The round trip from node base to function declaration and back must arrive at the same
        // node, even though the object has another base class beside the node base.
        EXPECT_EQ(node, QZNodePtr(function));
    }
}

TEST(NodeRef, ParentClassLinkReadsNullOnceTheParentIsGoneAndCanBeMovedOrCleared) {
    auto base = makeClass("Base");
    auto other = makeClass("Other");
    auto child = makeClass("Child");
    auto sibling = makeClass("Sibling");
    child->setParentClass(base);
    // Two children now link to the same parent. Moving one child's link away must leave the
    // other's in place, which the sibling checks further down depend on.
    sibling->setParentClass(base);
    EXPECT_EQ(base, sibling->parentClass());
    child->setParentClass(other);
    EXPECT_EQ(other, child->parentClass());
    child->setParentClass(nullptr);
    EXPECT_FALSE(child->parentClass());
    // This was the only counted reference to the parent. The child has already moved away, so the
    // sibling's link is the one that must turn null.
    base.reset();
    EXPECT_FALSE(sibling->parentClass());
    // A link that was cleared must work again when set anew, including reading null after this
    // second parent dies.
    child->setParentClass(other);
    other.reset();
    EXPECT_FALSE(child->parentClass());
}

// A node made to hold `inner` in one of its child places.
struct Holder {
    // Names the child place in failure messages.
    const char* place;
    // Takes its argument by value, and once it returns the new node should hold the only
    // reference. A wrapper that kept a copy elsewhere would keep the innermost node alive and fail
    // the watch check.
    std::function<QZNodePtr(QZNodePtr inner)> wrap;
};

QZNodeRef<QZBlockNode> blockOf(QZNodePtr inner) {
    return QZMakeNode<QZBlockNode>(QZNodeList{std::move(inner)}, QZSourceLocation());
}

// The initialiser may be null; the constructor argument holder uses that to put its child in the
// argument list alone.
QZNodeRef<QZVariableDeclNode> variableOf(QZNodePtr initialiser) {
    return QZMakeNode<QZVariableDeclNode>(QZSharedName("v"), nullptr, std::move(initialiser), QZSourceLocation());
}

// The child sits in the body block, so one call adds two nodes to the depth of a tree: the method
// and its block.
QZNodeRef<QZMethodDeclNode> methodOf(QZNodePtr inner) {
    return QZMakeNode<QZMethodDeclNode>("m", std::vector<QZTypePtr>{}, QZParamList{}, false, false,
                                        blockOf(std::move(inner)), QZSourceLocation());
}

// Builds a switch with a single arm that has one label and one statement, so the child under test
// can be the subject, part of the label or the statement while leaves fill the other places.
QZNodePtr switchOf(QZNodePtr subject, QZCaseLabel label, QZNodePtr statement) {
    std::vector<QZSwitchCase> arms;
    arms.emplace_back(std::vector<QZCaseLabel>{std::move(label)}, QZNodeList{std::move(statement)}, false,
                      QZSourceLocation());
    return QZMakeNode<QZSwitchNode>(std::move(subject), std::move(arms), QZSourceLocation());
}

// Every child place of every statement and declaration class.
std::vector<Holder> statementHolders() {
    // The holders outlive this function, so their lambdas capture this location and the helpers
    // below by copy; capturing by reference would leave them dangling.
    const QZSourceLocation at;
    // Makes a new node at each call, so trees never share leaves and each leaf has to be freed
    // along with its own parent.
    auto leaf = [] { return QZMakeNode<QZLiteralIntNode>(1, QZSourceLocation()); };
    auto label = [=] { return QZCaseLabel::withSingleValue(leaf(), at); };
    return {
        {"program", [=](QZNodePtr n) { return QZMakeNode<QZProgramNode>(QZNodeList{n}, at); }},
        {"block", [=](QZNodePtr n) { return blockOf(n); }},
        {"if condition", [=](QZNodePtr n) { return QZMakeNode<QZIfNode>(n, blockOf(leaf()), nullptr, at); }},
        {"if then", [=](QZNodePtr n) { return QZMakeNode<QZIfNode>(leaf(), n, nullptr, at); }},
        {"if else", [=](QZNodePtr n) { return QZMakeNode<QZIfNode>(leaf(), blockOf(leaf()), n, at); }},
        {"while condition", [=](QZNodePtr n) { return QZMakeNode<QZWhileNode>(n, blockOf(leaf()), at); }},
        {"while body", [=](QZNodePtr n) { return QZMakeNode<QZWhileNode>(leaf(), n, at); }},
        {"for init", [=](QZNodePtr n) { return QZMakeNode<QZForCStyleNode>(n, nullptr, nullptr, nullptr, at); }},
        {"for condition", [=](QZNodePtr n) { return QZMakeNode<QZForCStyleNode>(nullptr, n, nullptr, nullptr, at); }},
        {"for increment", [=](QZNodePtr n) { return QZMakeNode<QZForCStyleNode>(nullptr, nullptr, n, nullptr, at); }},
        {"for body", [=](QZNodePtr n) { return QZMakeNode<QZForCStyleNode>(nullptr, nullptr, nullptr, n, at); }},
        {"for-in variable", [=](QZNodePtr n) { return QZMakeNode<QZForInNode>(variableOf(n), leaf(), nullptr, at); }},
        {"for-in collection", [=](QZNodePtr n) { return QZMakeNode<QZForInNode>(nullptr, n, nullptr, at); }},
        {"for-in body", [=](QZNodePtr n) { return QZMakeNode<QZForInNode>(nullptr, leaf(), n, at); }},
        {"return", [=](QZNodePtr n) { return QZMakeNode<QZReturnNode>(QZNodeList{leaf(), n}, at); }},
        {"delete", [=](QZNodePtr n) { return QZMakeNode<QZDeleteNode>(n, at); }},
        {"switch subject", [=](QZNodePtr n) { return switchOf(n, label(), leaf()); }},
        {"case value", [=](QZNodePtr n) { return switchOf(leaf(), QZCaseLabel::withSingleValue(n, at), leaf()); }},
        {"case range", [=](QZNodePtr n) { return switchOf(leaf(), QZCaseLabel::withRange(leaf(), n, at), leaf()); }},
        {"case body", [=](QZNodePtr n) { return switchOf(leaf(), label(), n); }},
        {"expression statement", [=](QZNodePtr n) { return QZMakeNode<QZExpressionStatementNode>(n, at); }},
        {"tuple target", [=](QZNodePtr n) { return QZMakeNode<QZTupleAssignNode>(QZNodeList{n}, leaf(), at); }},
        {"tuple source", [=](QZNodePtr n) { return QZMakeNode<QZTupleAssignNode>(QZNodeList{leaf()}, n, at); }},
        {"function body",
         [=](QZNodePtr n) {
             QZParamList params{QZMakeNode<QZParamNode>(nullptr, QZSharedName("p"), at)};
             return QZMakeNode<QZFunctionDeclNode>("f", std::vector<QZTypePtr>{}, params, false, blockOf(n), at);
         }},
        {"method body", [=](QZNodePtr n) { return methodOf(n); }},
        {"variable initialiser", [=](QZNodePtr n) { return variableOf(n); }},
        {"constructor argument",
         [=](QZNodePtr n) {
             // The arguments are set after construction, and the initialiser stays null so that
             // the child hangs from the argument list only.
             auto variable = variableOf(nullptr);
             variable->setConstructorArgs(QZNodeList{n});
             return variable;
         }},
        {"struct field",
         [=](QZNodePtr n) { return QZMakeNode<QZStructDeclNode>("S", QZVariableDeclList{variableOf(n)}, at); }},
        {"typedef struct",
         [=](QZNodePtr n) {
             // Each level of this holder is three nodes deep: the typedef, its nameless struct and
             // the field whose initialiser is the child.
             auto fields = QZVariableDeclList{variableOf(n)};
             return QZMakeNode<QZTypedefNode>("T", nullptr, QZMakeNode<QZStructDeclNode>(std::nullopt, fields, at), at);
         }},
        {"class ivar",
         [=](QZNodePtr n) {
             return QZMakeNode<QZClassDeclNode>("C", std::nullopt, std::vector<std::string>{},
                                                QZVariableDeclList{variableOf(n)}, QZMethodDeclList{}, at);
         }},
        {"class method",
         [=](QZNodePtr n) {
             // Each level here is three nodes deep as well: class, method and body block.
             return QZMakeNode<QZClassDeclNode>("C", std::nullopt, std::vector<std::string>{}, QZVariableDeclList{},
                                                QZMethodDeclList{methodOf(n)}, at);
         }},
        {"protocol method",
         [=](QZNodePtr n) { return QZMakeNode<QZProtocolDeclNode>("P", QZMethodDeclList{methodOf(n)}, at); }},
    };
}

// Every child place of every expression class.
std::vector<Holder> expressionHolders() {
    const QZSourceLocation at;
    // Expression trees use identifiers as filler; as with the statements, each call gives a fresh
    // node.
    auto leaf = [] { return QZMakeNode<QZIdentifierNode>(QZSharedName("x"), QZSourceLocation()); };
    return {
        {"binary left", [=](QZNodePtr n) { return QZMakeNode<QZBinaryExprNode>(QZBinaryOp::Add, n, leaf(), at); }},
        {"binary right", [=](QZNodePtr n) { return QZMakeNode<QZBinaryExprNode>(QZBinaryOp::Sub, leaf(), n, at); }},
        {"unary", [=](QZNodePtr n) { return QZMakeNode<QZUnaryExprNode>(QZUnaryOp::Negate, n, at); }},
        {"postfix", [=](QZNodePtr n) { return QZMakeNode<QZPostfixExprNode>(QZPostfixOp::Increment, n, at); }},
        {"assign target", [=](QZNodePtr n) { return QZMakeNode<QZAssignExprNode>(QZAssignOp::Assign, n, leaf(), at); }},
        {"assign value", [=](QZNodePtr n) { return QZMakeNode<QZAssignExprNode>(QZAssignOp::Assign, leaf(), n, at); }},
        {"call argument", [=](QZNodePtr n) { return QZMakeNode<QZCallExprNode>(QZSharedName("g"), QZNodeList{leaf(), n}, at); }},
        {"method receiver",
         [=](QZNodePtr n) { return QZMakeNode<QZMethodCallExprNode>(n, QZSharedName("m"), QZNodeList{}, at); }},
        {"method argument",
         [=](QZNodePtr n) { return QZMakeNode<QZMethodCallExprNode>(leaf(), QZSharedName("m"), QZNodeList{n}, at); }},
        {"subscript base", [=](QZNodePtr n) { return QZMakeNode<QZSubscriptExprNode>(n, leaf(), at); }},
        {"subscript index", [=](QZNodePtr n) { return QZMakeNode<QZSubscriptExprNode>(leaf(), n, at); }},
        {"slice base", [=](QZNodePtr n) { return QZMakeNode<QZSliceExprNode>(n, nullptr, nullptr, false, at); }},
        {"slice start", [=](QZNodePtr n) { return QZMakeNode<QZSliceExprNode>(leaf(), n, nullptr, false, at); }},
        {"slice end", [=](QZNodePtr n) { return QZMakeNode<QZSliceExprNode>(leaf(), nullptr, n, true, at); }},
        {"range start", [=](QZNodePtr n) { return QZMakeNode<QZRangeExprNode>(n, leaf(), false, at); }},
        {"range end", [=](QZNodePtr n) { return QZMakeNode<QZRangeExprNode>(leaf(), n, true, at); }},
        {"member base", [=](QZNodePtr n) { return QZMakeNode<QZMemberAccessNode>(n, QZSharedName("b"), true, at); }},
        {"ternary condition", [=](QZNodePtr n) { return QZMakeNode<QZTernaryExprNode>(n, leaf(), leaf(), at); }},
        {"ternary then", [=](QZNodePtr n) { return QZMakeNode<QZTernaryExprNode>(leaf(), n, leaf(), at); }},
        {"ternary else", [=](QZNodePtr n) { return QZMakeNode<QZTernaryExprNode>(leaf(), leaf(), n, at); }},
        {"cast", [=](QZNodePtr n) { return QZMakeNode<QZCastExprNode>(nullptr, n, at); }},
        {"new argument", [=](QZNodePtr n) { return QZMakeNode<QZNewExprNode>("C", QZNodeList{n}, at); }},
        {"new count", [=](QZNodePtr n) { return QZMakeNode<QZNewExprNode>("C", QZNodeList{}, n, at); }},
        {"sizeof", [=](QZNodePtr n) { return QZMakeNode<QZSizeofExprNode>(QZSizeofExprNode::Operand(n), at); }},
    };
}

// Drops the last reference to a tree on a thread whose stack is far too small for a destructor
// call per level of the trees below, so that freeing by recursion fails loudly (a crash) there.
void dropOnASmallStack(QZNodePtr tree) {
    pthread_attr_t attributes;
    ASSERT_EQ(0, pthread_attr_init(&attributes));
    // 128 KiB is 131072 bytes. Spread over 5000 levels that is about 26 bytes a level, and over
    // 100 000 levels little more than one, far less than nested destructor calls would take.
    ASSERT_EQ(0, pthread_attr_setstacksize(&attributes, 128 * 1024));
    pthread_t thread;
    // A lambda without captures converts to the function pointer pthread_create expects. It
    // receives the address of the parameter tree, which stays valid because this function joins
    // the thread before returning.
    auto drop = [](void* held) -> void* {
        static_cast<QZNodePtr*>(held)->reset();
        return nullptr;
    };
    ASSERT_EQ(0, pthread_create(&thread, &attributes, drop, &tree));
    ASSERT_EQ(0, pthread_join(thread, nullptr));
    pthread_attr_destroy(&attributes);
}

// A tree `levels` deep around a watched class declaration, taking its holders in turn; freed
// once its last reference is dropped, and not before.
void expectFreedWhole(const std::vector<Holder>& holders, int levels, const std::string& name) {
    auto innermost = makeClass("Innermost");
    // The watch has to be set before the next line moves the reference away, since innermost is
    // empty after that.
    Watch watch(innermost);
    QZNodePtr tree = std::move(innermost);
    // Each step moves the tree built so far into a new outer node, so no reference to an inner
    // level is left behind. With one holder the index is always 0; with 32 holders, level 33 uses
    // holder 1.
    for (int level = 0; level < levels; ++level) tree = holders[level % holders.size()].wrap(std::move(tree));
    // Shows that the whole chain really holds the innermost node. Without this, a wrapper that
    // lost its child would also pass the check after the drop.
    EXPECT_FALSE(watch.gone()) << name;
    dropOnASmallStack(std::move(tree));
    EXPECT_TRUE(watch.gone()) << name;
}

// Dropping a tree frees it level by level in a loop, whichever child places its nodes use: a
// tree nested deep in one place, or 100 000 levels deep in statements and expressions in turn (a
// tool may build what the parser's nesting limit keeps out of source), is gone with its last
// reference, without a destructor call per level overflowing the stack.
TEST(NodeRef, TreesOfAnyDepthAreFreedWithoutRecursion) {
    const std::vector<Holder> statements = statementHolders();
    const std::vector<Holder> expressions = expressionHolders();
    for (const auto* holders : {&statements, &expressions}) {
        // Passing a single holder nests the same child place 5000 times, so a place that is still
        // freed by recursion is reported or crashes on its own rather than hidden among others.
        for (const Holder& holder : *holders) expectFreedWhole({holder}, 5000, holder.place);
    }
    std::vector<Holder> mixed;
    // The shorter list wraps around. With 32 statement and 24 expression holders the loop runs 32
    // times, reuses the first 8 expression holders and yields 64 entries, with statements at even
    // positions and expressions at odd ones.
    for (size_t i = 0; i < std::max(statements.size(), expressions.size()); ++i) {
        mixed.push_back(statements[i % statements.size()]);
        mixed.push_back(expressions[i % expressions.size()]);
    }
    expectFreedWhole(statements, 100000, "statements in turn");
    expectFreedWhole(mixed, 100000, "statements and expressions in turn");
}

}  // namespace
