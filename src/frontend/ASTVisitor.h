// QZASTVisitor: the visitor protocol over the syntax tree.
//
// Every operation is optional. A visitor says which ones it provides through
// `providesOperation`, and a node calls its operation only when the visitor provides it. That
// answer matters beyond skipping calls: a cast node whose visitor has no cast operation visits
// its operand instead, so a visitor without `visitCastExpr` sees through casts.
//
// `acceptVisitor` never descends into children; the visitor decides what to walk and in which
// order. Parameters, enum members and protocol declarations dispatch nothing.
#pragma once

#include <cstdint>

class QZASTNode;
class QZProgramNode;
class QZFunctionDeclNode;
class QZMethodDeclNode;
class QZVariableDeclNode;
class QZStructDeclNode;
class QZTypedefNode;
class QZEnumDeclNode;
class QZClassDeclNode;
class QZUseDeclNode;
class QZBlockNode;
class QZIfNode;
class QZWhileNode;
class QZForCStyleNode;
class QZForInNode;
class QZReturnNode;
class QZBreakNode;
class QZContinueNode;
class QZSwitchNode;
class QZAsmBlockNode;
class QZExpressionStatementNode;
class QZTupleAssignNode;
class QZDeleteNode;
class QZBinaryExprNode;
class QZUnaryExprNode;
class QZPostfixExprNode;
class QZAssignExprNode;
class QZCallExprNode;
class QZMethodCallExprNode;
class QZSubscriptExprNode;
class QZSliceExprNode;
class QZRangeExprNode;
class QZMemberAccessNode;
class QZTernaryExprNode;
class QZIdentifierNode;
class QZLiteralIntNode;
class QZLiteralFloatNode;
class QZLiteralStringNode;
class QZLiteralCharNode;
class QZLiteralBoolNode;
class QZNewExprNode;
class QZSizeofExprNode;
class QZCastExprNode;

// The operations in protocol order (0 to 40); UseDecl (41) stands outside the protocol proper
// but is asked for the same way.
enum class QZVisitOp : int64_t {
    Program = 0,
    FunctionDecl = 1,
    MethodDecl = 2,
    VariableDecl = 3,
    StructDecl = 4,
    TypedefDecl = 5,
    EnumDecl = 6,
    ClassDecl = 7,
    Block = 8,
    If = 9,
    While = 10,
    ForCStyle = 11,
    ForIn = 12,
    Return = 13,
    Break = 14,
    Continue = 15,
    Switch = 16,
    AsmBlock = 17,
    ExprStatement = 18,
    TupleAssign = 19,
    Delete = 20,
    BinaryExpr = 21,
    UnaryExpr = 22,
    PostfixExpr = 23,
    AssignExpr = 24,
    CallExpr = 25,
    MethodCallExpr = 26,
    SubscriptExpr = 27,
    SliceExpr = 28,
    RangeExpr = 29,
    MemberAccess = 30,
    TernaryExpr = 31,
    Identifier = 32,
    LiteralInt = 33,
    LiteralFloat = 34,
    LiteralString = 35,
    LiteralChar = 36,
    LiteralBool = 37,
    NewExpr = 38,
    SizeofExpr = 39,
    CastExpr = 40,
    UseDecl = 41,
};

// Number of protocol operations (UseDecl excluded).
inline constexpr int64_t QZVisitProtocolOperationCount = 41;

class QZASTVisitor {
public:
    virtual ~QZASTVisitor() = default;

    // Whether this visitor provides the operation; nothing is provided unless a subclass says so.
    virtual bool providesOperation(QZVisitOp op) const { return false; }

    virtual void visitProgram(QZProgramNode&) {}
    virtual void visitFunctionDecl(QZFunctionDeclNode&) {}
    virtual void visitMethodDecl(QZMethodDeclNode&) {}
    virtual void visitVariableDecl(QZVariableDeclNode&) {}
    virtual void visitStructDecl(QZStructDeclNode&) {}
    virtual void visitTypedefDecl(QZTypedefNode&) {}
    virtual void visitEnumDecl(QZEnumDeclNode&) {}
    virtual void visitClassDecl(QZClassDeclNode&) {}
    virtual void visitBlock(QZBlockNode&) {}
    virtual void visitIf(QZIfNode&) {}
    virtual void visitWhile(QZWhileNode&) {}
    virtual void visitForCStyle(QZForCStyleNode&) {}
    virtual void visitForIn(QZForInNode&) {}
    virtual void visitReturn(QZReturnNode&) {}
    virtual void visitBreak(QZBreakNode&) {}
    virtual void visitContinue(QZContinueNode&) {}
    virtual void visitSwitch(QZSwitchNode&) {}
    virtual void visitAsmBlock(QZAsmBlockNode&) {}
    virtual void visitExprStatement(QZExpressionStatementNode&) {}
    virtual void visitTupleAssign(QZTupleAssignNode&) {}
    virtual void visitDelete(QZDeleteNode&) {}
    virtual void visitBinaryExpr(QZBinaryExprNode&) {}
    virtual void visitUnaryExpr(QZUnaryExprNode&) {}
    virtual void visitPostfixExpr(QZPostfixExprNode&) {}
    virtual void visitAssignExpr(QZAssignExprNode&) {}
    virtual void visitCallExpr(QZCallExprNode&) {}
    virtual void visitMethodCallExpr(QZMethodCallExprNode&) {}
    virtual void visitSubscriptExpr(QZSubscriptExprNode&) {}
    virtual void visitSliceExpr(QZSliceExprNode&) {}
    virtual void visitRangeExpr(QZRangeExprNode&) {}
    virtual void visitMemberAccess(QZMemberAccessNode&) {}
    virtual void visitTernaryExpr(QZTernaryExprNode&) {}
    virtual void visitIdentifier(QZIdentifierNode&) {}
    virtual void visitLiteralInt(QZLiteralIntNode&) {}
    virtual void visitLiteralFloat(QZLiteralFloatNode&) {}
    virtual void visitLiteralString(QZLiteralStringNode&) {}
    virtual void visitLiteralChar(QZLiteralCharNode&) {}
    virtual void visitLiteralBool(QZLiteralBoolNode&) {}
    virtual void visitNewExpr(QZNewExprNode&) {}
    virtual void visitSizeofExpr(QZSizeofExprNode&) {}
    virtual void visitCastExpr(QZCastExprNode&) {}
    virtual void visitUseDecl(QZUseDeclNode&) {}
};
