// A visitor providing every operation walks a parsed program that contains every node kind:
// each node's operation is called exactly once, and parameters, enum members and protocol
// declarations dispatch nothing.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ParseHelpers.h"

namespace {

// Walks a parsed tree through the visitor interface and records which nodes and node kinds were
// dispatched. Control goes round in a circle: walk hands a node to acceptVisitor, the matching
// visit method passes it to seen, seen counts it and calls descend, and descend calls walk on the
// children. Three kinds have no visit method, so walk descends into them itself. The test runs one
// visitor over a source built to contain the whole range of node kinds, then compares the recorded
// sets and counts with the node kind enumeration.
class WalkingVisitor : public QZASTVisitor {
public:
    // Keyed by address, so two nodes that look alike are counted apart and one node reached twice
    // shows 2. The pointers own nothing, so the tree has to outlive the visitor's results.
    std::map<QZASTNode*, int> callsPerNode;
    // Filled in seen, hence after dispatch, while kindsReached is filled before it. The two sets
    // should differ by just the kinds that have no operation.
    std::set<QZNodeKind> kindsSeen;
    std::set<QZNodeKind> kindsReached;  // every node the walk handed acceptVisitor

    bool providesOperation(QZVisitOp) const override { return true; }

    // Null is accepted so that descend can pass optional children, such as a missing else branch
    // or loop clause, without testing them.
    void walk(const QZNodePtr& node) {
        if (!node) return;
        kindsReached.insert(node->nodeKind());
        node->acceptVisitor(*this);
        // Other kinds are descended into by seen. If one of these three gained a visit method that
        // called seen, its contents would be walked twice and their counts would rise to 2. Of the
        // three, just ProtocolDecl has children listed in descend; the other two end in its
        // default case.
        if (node->nodeKind() == QZNodeKind::Param || node->nodeKind() == QZNodeKind::EnumMember ||
            node->nodeKind() == QZNodeKind::ProtocolDecl) {
            descend(*node);  // no operation was called for these; walk their contents anyway
        }
    }
    void walkAll(const QZNodeList& nodes) {
        for (const auto& n : nodes) walk(n);
    }
    // Accessors such as parameters() return vectors of a concrete node type, which do not convert
    // to QZNodeList as a whole; here the elements convert one by one in the call to walk.
    template <class T>
    void walkAll(const std::vector<QZNodeRef<T>>& nodes) {
        for (const auto& n : nodes) walk(n);
    }

    void seen(QZASTNode& node) {
        ++callsPerNode[&node];
        kindsSeen.insert(node.nodeKind());
        descend(node);
    }

    // The casts are unchecked and rely on nodeKind matching the concrete class. A child that is
    // not listed here is not walked, and neither is anything below it.
    void descend(QZASTNode& node) {
        switch (node.nodeKind()) {
            case QZNodeKind::Program: walkAll(static_cast<QZProgramNode&>(node).declarations()); break;
            case QZNodeKind::FunctionDecl: {
                auto& n = static_cast<QZFunctionDeclNode&>(node);
                walkAll(n.parameters());
                walk(n.body());
                break;
            }
            case QZNodeKind::MethodDecl: {
                auto& n = static_cast<QZMethodDeclNode&>(node);
                walkAll(n.parameters());
                walk(n.body());
                break;
            }
            case QZNodeKind::VariableDecl: walk(static_cast<QZVariableDeclNode&>(node).initialiser()); break;
            case QZNodeKind::StructDecl: walkAll(static_cast<QZStructDeclNode&>(node).fields()); break;
            case QZNodeKind::EnumDecl: walkAll(static_cast<QZEnumDeclNode&>(node).members()); break;
            case QZNodeKind::ClassDecl: {
                auto& n = static_cast<QZClassDeclNode&>(node);
                walkAll(n.ivars());
                walkAll(n.methods());
                break;
            }
            case QZNodeKind::ProtocolDecl: walkAll(static_cast<QZProtocolDeclNode&>(node).methods()); break;
            case QZNodeKind::Block: walkAll(static_cast<QZBlockNode&>(node).statements()); break;
            case QZNodeKind::If: {
                auto& n = static_cast<QZIfNode&>(node);
                walk(n.condition()); walk(n.thenBlock()); walk(n.elseBlock());
                break;
            }
            case QZNodeKind::While: {
                auto& n = static_cast<QZWhileNode&>(node);
                walk(n.condition()); walk(n.body());
                break;
            }
            case QZNodeKind::ForCStyle: {
                auto& n = static_cast<QZForCStyleNode&>(node);
                // A clause left out of the header is null and is skipped by walk.
                walk(n.loopInit()); walk(n.condition()); walk(n.increment()); walk(n.body());
                break;
            }
            case QZNodeKind::ForIn: {
                auto& n = static_cast<QZForInNode&>(node);
                walk(n.loopVar()); walk(n.collection()); walk(n.body());
                break;
            }
            case QZNodeKind::Return: walkAll(static_cast<QZReturnNode&>(node).values()); break;
            case QZNodeKind::Switch: {
                auto& n = static_cast<QZSwitchNode&>(node);
                walk(n.subject());
                // Arms and labels are plain values, not nodes, so they are not dispatched; the
                // switch reaches through them to the expressions and statements inside. A bound
                // missing from an open range is null and skipped.
                for (const auto& arm : n.cases()) {
                    for (const auto& label : arm.labels()) {
                        walk(label.singleValue()); walk(label.rangeLo()); walk(label.rangeHi());
                    }
                    walkAll(arm.body());
                }
                break;
            }
            case QZNodeKind::ExpressionStatement: walk(static_cast<QZExpressionStatementNode&>(node).expression()); break;
            case QZNodeKind::TupleAssign: {
                auto& n = static_cast<QZTupleAssignNode&>(node);
                walkAll(n.targets()); walk(n.sourceExpr());
                break;
            }
            case QZNodeKind::Delete: walk(static_cast<QZDeleteNode&>(node).operand()); break;
            case QZNodeKind::BinaryExpr: {
                auto& n = static_cast<QZBinaryExprNode&>(node);
                walk(n.left()); walk(n.right());
                break;
            }
            case QZNodeKind::UnaryExpr: walk(static_cast<QZUnaryExprNode&>(node).operand()); break;
            case QZNodeKind::PostfixExpr: walk(static_cast<QZPostfixExprNode&>(node).operand()); break;
            case QZNodeKind::AssignExpr: {
                auto& n = static_cast<QZAssignExprNode&>(node);
                walk(n.lhs()); walk(n.rhs());
                break;
            }
            case QZNodeKind::CallExpr: walkAll(static_cast<QZCallExprNode&>(node).arguments()); break;
            case QZNodeKind::MethodCallExpr: {
                auto& n = static_cast<QZMethodCallExprNode&>(node);
                walk(n.receiver()); walkAll(n.arguments());
                break;
            }
            case QZNodeKind::SubscriptExpr: {
                auto& n = static_cast<QZSubscriptExprNode&>(node);
                walk(n.base()); walk(n.index());
                break;
            }
            case QZNodeKind::SliceExpr: {
                auto& n = static_cast<QZSliceExprNode&>(node);
                walk(n.base()); walk(n.startExpr()); walk(n.endExpr());
                break;
            }
            case QZNodeKind::RangeExpr: {
                auto& n = static_cast<QZRangeExprNode&>(node);
                walk(n.startExpr()); walk(n.endExpr());
                break;
            }
            case QZNodeKind::MemberAccess: walk(static_cast<QZMemberAccessNode&>(node).base()); break;
            case QZNodeKind::TernaryExpr: {
                auto& n = static_cast<QZTernaryExprNode&>(node);
                walk(n.condition()); walk(n.thenExpr()); walk(n.elseExpr());
                break;
            }
            case QZNodeKind::CastExpr: walk(static_cast<QZCastExprNode&>(node).operand()); break;
            case QZNodeKind::NewExpr: {
                auto& n = static_cast<QZNewExprNode&>(node);
                // `new C[2](1)` has both parts: 2 is the count and 1 the constructor argument.
                walk(n.countExpr()); walkAll(n.arguments());
                break;
            }
            case QZNodeKind::SizeofExpr: walk(static_cast<QZSizeofExprNode&>(node).exprOperand()); break;
            // Literals, identifiers, break, continue, asm blocks, typedefs and use declarations
            // end here, with nothing further to walk. A new kind with children would also land
            // here without complaint, and its children would stay unvisited.
            default: break;
        }
    }

    // The forwarding methods need no logic of their own, because seen takes the base type and
    // reads the kind from the node. Without its override a kind would be missing from kindsSeen
    // and its subtree would go unwalked.
    void visitProgram(QZProgramNode& n) override { seen(n); }
    void visitFunctionDecl(QZFunctionDeclNode& n) override { seen(n); }
    void visitMethodDecl(QZMethodDeclNode& n) override { seen(n); }
    void visitVariableDecl(QZVariableDeclNode& n) override { seen(n); }
    void visitStructDecl(QZStructDeclNode& n) override { seen(n); }
    void visitTypedefDecl(QZTypedefNode& n) override { seen(n); }
    void visitEnumDecl(QZEnumDeclNode& n) override { seen(n); }
    void visitClassDecl(QZClassDeclNode& n) override { seen(n); }
    void visitBlock(QZBlockNode& n) override { seen(n); }
    void visitIf(QZIfNode& n) override { seen(n); }
    void visitWhile(QZWhileNode& n) override { seen(n); }
    void visitForCStyle(QZForCStyleNode& n) override { seen(n); }
    void visitForIn(QZForInNode& n) override { seen(n); }
    void visitReturn(QZReturnNode& n) override { seen(n); }
    void visitBreak(QZBreakNode& n) override { seen(n); }
    void visitContinue(QZContinueNode& n) override { seen(n); }
    void visitSwitch(QZSwitchNode& n) override { seen(n); }
    void visitAsmBlock(QZAsmBlockNode& n) override { seen(n); }
    void visitExprStatement(QZExpressionStatementNode& n) override { seen(n); }
    void visitTupleAssign(QZTupleAssignNode& n) override { seen(n); }
    void visitDelete(QZDeleteNode& n) override { seen(n); }
    void visitBinaryExpr(QZBinaryExprNode& n) override { seen(n); }
    void visitUnaryExpr(QZUnaryExprNode& n) override { seen(n); }
    void visitPostfixExpr(QZPostfixExprNode& n) override { seen(n); }
    void visitAssignExpr(QZAssignExprNode& n) override { seen(n); }
    void visitCallExpr(QZCallExprNode& n) override { seen(n); }
    void visitMethodCallExpr(QZMethodCallExprNode& n) override { seen(n); }
    void visitSubscriptExpr(QZSubscriptExprNode& n) override { seen(n); }
    void visitSliceExpr(QZSliceExprNode& n) override { seen(n); }
    void visitRangeExpr(QZRangeExprNode& n) override { seen(n); }
    void visitMemberAccess(QZMemberAccessNode& n) override { seen(n); }
    void visitTernaryExpr(QZTernaryExprNode& n) override { seen(n); }
    void visitIdentifier(QZIdentifierNode& n) override { seen(n); }
    void visitLiteralInt(QZLiteralIntNode& n) override { seen(n); }
    void visitLiteralFloat(QZLiteralFloatNode& n) override { seen(n); }
    void visitLiteralString(QZLiteralStringNode& n) override { seen(n); }
    void visitLiteralChar(QZLiteralCharNode& n) override { seen(n); }
    void visitLiteralBool(QZLiteralBoolNode& n) override { seen(n); }
    void visitNewExpr(QZNewExprNode& n) override { seen(n); }
    void visitSizeofExpr(QZSizeofExprNode& n) override { seen(n); }
    void visitCastExpr(QZCastExprNode& n) override { seen(n); }
    void visitUseDecl(QZUseDeclNode& n) override { seen(n); }
};

// The source has to contain each node kind at least once, so a line that looks pointless may be
// the sole source of its kind. `(u8)x;` is the one cast, `arr[1..2];` supplies the slice where
// `arr[1];` gives a subscript, and `for (v in arr)` runs over a collection because a range there
// would be rewritten into a counted loop.
TEST(ParserVisitor, EveryNodeKindIsVisitedOncePerNode) {
    ParsedProgram p = parseSource(R"(
use Stdio;
typedef u16 Word;
struct S { u8 a; }
enum E = [A, B = -1];
protocol P { void p(void); }
class C { u8 iv; void m(u8 x) { } }
u8 g = 1;
void f(u8 x) {
  if (x) { } else { }
  while (x) { break; }
  for (u8 i = 0; i < 3; i++) { continue; }
  for (v in arr) { }
  switch (x) { case 1: x; case 2..3: x; }
  asm { NOP }
  (a, u8 b) = h();
  delete o;
  x = -x + y++;
  o.m(1);
  arr[1];
  arr[1..2];
  u8 r = 1..2;
  p->q;
  x ? 1 : 2;
  (u8)x;
  h(1.5, "s", 'c', true);
  new C[2](1);
  sizeof(u8);
  return;
}
)");
    ASSERT_FALSE(p.diagnostics->hasFatalError()) << p.firstErrorLocated();
    WalkingVisitor visitor;
    visitor.walk(p.program);

    // With kinds numbered from 0 to QZNodeKindCount - 1, the sizes match when none is missing. A
    // newly added kind therefore fails here until the source above contains it.
    EXPECT_EQ(static_cast<size_t>(QZNodeKindCount), visitor.kindsReached.size());
    std::set<QZNodeKind> dispatching;
    for (int64_t k = 0; k < QZNodeKindCount; ++k) dispatching.insert(static_cast<QZNodeKind>(k));
    dispatching.erase(QZNodeKind::Param);
    dispatching.erase(QZNodeKind::EnumMember);
    dispatching.erase(QZNodeKind::ProtocolDecl);
    // Equality works both ways: it catches a kind whose operation was not called and one of the
    // three erased kinds being dispatched after all.
    EXPECT_EQ(dispatching, visitor.kindsSeen);
    // An entry exists once seen has counted it, so a wrong value means 2 or more: the node was
    // dispatched twice or reached by two paths.
    for (const auto& [node, calls] : visitor.callsPerNode) {
        EXPECT_EQ(1, calls) << "node kind " << static_cast<int64_t>(node->nodeKind());
    }
}

}  // namespace
