// Construction defaults of the syntax-tree nodes and the dispatch rule of acceptVisitor.
#include <gtest/gtest.h>

#include <set>

#include "frontend/DeclNodes.h"
#include "frontend/ExprNodes.h"
#include "frontend/StmtNodes.h"

namespace {

// One fixed location serves all nodes in these tests, so no expectation here can depend on where a
// node stands.
QZSourceLocation here() { return QZSourceLocation("t.qz", 1, 1); }

// Records every call; provides the operations it was built with.
class RecordingVisitor : public QZASTVisitor {
public:
    explicit RecordingVisitor(std::set<QZVisitOp> provided) : provided_(std::move(provided)) {}

    // An operation counts as provided only when its value is in the set, even though a visit
    // method is overridden below. This lets one class play a visitor with any choice of
    // operations.
    bool providesOperation(QZVisitOp op) const override { return provided_.count(op) != 0; }
    // Only these five overrides add to calls. A test that must notice a call for another node kind
    // needs an override here first, or the call leaves no trace.
    void visitIdentifier(QZIdentifierNode& n) override { calls.push_back("ident:" + n.identName()); }
    void visitCastExpr(QZCastExprNode&) override { calls.push_back("cast"); }
    void visitUseDecl(QZUseDeclNode& n) override { calls.push_back("use:" + n.className()); }
    void visitMethodDecl(QZMethodDeclNode&) override { calls.push_back("method"); }
    void visitFunctionDecl(QZFunctionDeclNode&) override { calls.push_back("function"); }

    // Entries stay in call order and are not cleared between dispatches, so a test that wants a
    // fresh record builds a new visitor.
    std::vector<std::string> calls;

private:
    std::set<QZVisitOp> provided_;
};

// Casts each number from 0 up to the count minus one to an operation, so the enum must stay
// contiguous from 0. UseDecl is added by hand because it lies outside that range; if it moved
// inside, the set built with false would hold it as well and the UseDecl test would fail.
std::set<QZVisitOp> allOperations(bool withUseDecl) {
    std::set<QZVisitOp> ops;
    for (int64_t i = 0; i < QZVisitProtocolOperationCount; ++i) ops.insert(static_cast<QZVisitOp>(i));
    if (withUseDecl) ops.insert(QZVisitOp::UseDecl);
    return ops;
}

// A cast whose operation is not provided passes the visitor on to its operand. The first "ident:x"
// comes through the cast, the second from the identifier itself.
TEST(AstDispatch, CastWithoutCastOperationVisitsItsOperand) {
    auto ident = QZMakeNode<QZIdentifierNode>("x", here());
    auto cast = QZMakeNode<QZCastExprNode>(nullptr, ident, here());
    RecordingVisitor onlyIdent({QZVisitOp::Identifier});
    cast->acceptVisitor(onlyIdent);
    ident->acceptVisitor(onlyIdent);
    EXPECT_EQ((std::vector<std::string>{"ident:x", "ident:x"}), onlyIdent.calls);

    // Once CastExpr is provided, the cast's own method is called and the operand is not dispatched
    // as well: one entry, although Identifier is provided too.
    RecordingVisitor withCast({QZVisitOp::Identifier, QZVisitOp::CastExpr});
    cast->acceptVisitor(withCast);
    EXPECT_EQ((std::vector<std::string>{"cast"}), withCast.calls);
}

TEST(AstDispatch, NodesWithoutOperationsDispatchNothing) {
    RecordingVisitor everything(allOperations(true));
    QZParamNode param(nullptr, "p", here());
    QZEnumMemberNode member("A", 0, here());
    // The method sits inside the protocol and has an operation this visitor provides. If the
    // protocol forwarded to its methods as a cast does to its operand, "method" would show up in
    // calls.
    auto method = QZMakeNode<QZMethodDeclNode>("m", std::vector<QZTypePtr>{}, QZParamList{},
                                                     false, false, nullptr, here());
    QZProtocolDeclNode protocol("P", {method}, here());
    param.acceptVisitor(everything);
    member.acceptVisitor(everything);
    protocol.acceptVisitor(everything);
    EXPECT_TRUE(everything.calls.empty());
}

// The same node meets two visitors that differ in UseDecl alone, so the different outcome can come
// from nothing but providesOperation.
TEST(AstDispatch, UseDeclCallsItsOperationOnlyWhenProvided) {
    QZUseDeclNode use("Stdio", here());
    RecordingVisitor protocolOnly(allOperations(false));
    use.acceptVisitor(protocolOnly);
    EXPECT_TRUE(protocolOnly.calls.empty());
    RecordingVisitor withUse(allOperations(true));
    use.acceptVisitor(withUse);
    EXPECT_EQ((std::vector<std::string>{"use:Stdio"}), withUse.calls);
}

// The visitor overrides visitFunctionDecl but provides nothing, which shows that the override
// alone does not lead to a call.
TEST(AstDispatch, UnprovidedOperationIsNotCalled) {
    QZFunctionDeclNode fn("f", {}, {}, false, nullptr, here());
    RecordingVisitor none({});
    fn.acceptVisitor(none);
    EXPECT_TRUE(none.calls.empty());
}

TEST(AstNodes, ConstructionDefaults) {
    QZFunctionDeclNode fn("main", {}, {}, false, nullptr, here());
    EXPECT_EQ("main", fn.mangledName().value_or(""));
    EXPECT_EQ("main", fn.symbolName());
    EXPECT_EQ(-1, fn.varargsSlot());
    EXPECT_EQ(nullptr, fn.resolvedType());
    // With the mangled name cleared, symbolName falls back to the plain name; a mangled name that
    // is set takes precedence, as "main_u8" shows next.
    fn.setMangledName(std::nullopt);
    EXPECT_EQ("main", fn.symbolName());
    fn.setMangledName(std::string("main_u8"));
    EXPECT_EQ("main_u8", fn.symbolName());

    QZBlockNode block({}, here());
    EXPECT_FALSE(block.isDeclList());
    QZForCStyleNode loop(nullptr, nullptr, nullptr, nullptr, here());
    EXPECT_FALSE(loop.forceUnroll());
    QZAsmBlockNode asmBlock({"NOP"}, here());
    EXPECT_EQ(-1, asmBlock.userClobbers());
    QZDeleteNode del(nullptr, here());
    EXPECT_EQ(QZRefOp::Delete, del.op());
    // A null lower bound still makes a range, here one with only the upper bound 3. Code must
    // therefore ask isRange() and not test rangeLo() for null.
    auto label = QZCaseLabel::withRange(nullptr, QZMakeNode<QZLiteralIntNode>(3, here()), here());
    EXPECT_TRUE(label.isRange());
    EXPECT_EQ(nullptr, label.rangeLo());
    EXPECT_EQ(nullptr, label.singleValue());

    QZClassDeclNode cls("C", std::nullopt, {}, {}, {}, here());
    EXPECT_FALSE(cls.vtableSlotSymbols().has_value());
    EXPECT_FALSE(cls.vtableMethodSlots().has_value());
    // An empty list is not the same as no list: after this call the optional has a value though it
    // holds no symbols. Readers must test has_value(), not emptiness.
    cls.setVtableSlotSymbols(std::vector<std::string>{});
    EXPECT_TRUE(cls.vtableSlotSymbols().has_value());

    // Only a cast knows its type before the analysis.
    QZCastExprNode cast(QZType::u16Type(), QZMakeNode<QZIdentifierNode>("x", here()), here());
    EXPECT_EQ(QZType::u16Type(), cast.resolvedType());
    EXPECT_FALSE(cast.isFailable());
    EXPECT_EQ(nullptr, QZIdentifierNode("x", here()).resolvedType());
}

TEST(AstNodes, ListsGivenToConstructorsAreCopies) {
    std::vector<std::string> protocols{"P"};
    QZClassDeclNode cls("C", std::nullopt, protocols, {}, {}, here());
    // Changes only the caller's vector. Were the node to refer to that vector, it would now report
    // 2 names instead of 1.
    protocols.push_back("Q");
    EXPECT_EQ(1u, cls.protocolNames().size());
}

TEST(AstNodes, ParentClassLinkDoesNotOwn) {
    auto child = QZMakeNode<QZClassDeclNode>("Child", std::string("Base"),
                                                   std::vector<std::string>{}, QZVariableDeclList{},
                                                   QZMethodDeclList{}, here());
    auto base = QZMakeNode<QZClassDeclNode>("Base", std::nullopt, std::vector<std::string>{},
                                                  QZVariableDeclList{}, QZMethodDeclList{}, here());
    child->setParentClass(base);
    EXPECT_EQ(base, child->parentClass());
    // Drops the only owning reference to the parent made here. The link must then read as null; if
    // the child owned its parent, parentClass() would still return it.
    base.reset();
    EXPECT_EQ(nullptr, child->parentClass());
}

TEST(AstNodes, CompoundAssignmentCollapse) {
    auto a = QZMakeNode<QZIdentifierNode>("a", here());
    auto b = QZMakeNode<QZIdentifierNode>("b", here());
    QZAssignExprNode assign(QZAssignOp::AddAssign, a, b, here());
    // Builds a + b from a += b, reusing the assignment's own operand nodes, so a is reachable both
    // as the left side and through the sum.
    auto sum = QZMakeNode<QZBinaryExprNode>(QZBinaryOpForCompoundAssign(assign.assignOp()), a, b,
                                                  here());
    EXPECT_EQ(QZBinaryOp::Add, sum->op());
    // Replacing the right side leaves the operator alone, so at this point the tree reads a += (a
    // + b). The collapse below changes operator and right side together and gives a = a + b.
    assign.replaceRhs(sum);
    EXPECT_EQ(QZAssignOp::AddAssign, assign.assignOp());
    assign.collapseToPlainAssignWithRhs(sum);
    EXPECT_EQ(QZAssignOp::Assign, assign.assignOp());
    EXPECT_EQ(a, assign.lhs());
    EXPECT_EQ(sum, assign.rhs());
    // A second operator pair, so that a mapping which answered Add for everything would not pass.
    EXPECT_EQ(QZBinaryOp::RotateRight, QZBinaryOpForCompoundAssign(QZAssignOp::RotateRightAssign));
}

}  // namespace
