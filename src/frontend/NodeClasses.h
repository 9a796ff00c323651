// Every node class with its kind, in kind order: what code that must reach a node's own class
// from its kind alone (destroying it, dispatching a visit) switches over.
#pragma once

#include "frontend/DeclNodes.h"
#include "frontend/ExprNodes.h"
#include "frontend/StmtNodes.h"

// X(kind, class)
#define QZ_NODE_CLASSES(X) \
    X(Program, QZProgramNode) \
    X(FunctionDecl, QZFunctionDeclNode) \
    X(MethodDecl, QZMethodDeclNode) \
    X(VariableDecl, QZVariableDeclNode) \
    X(StructDecl, QZStructDeclNode) \
    X(Typedef, QZTypedefNode) \
    X(EnumDecl, QZEnumDeclNode) \
    X(EnumMember, QZEnumMemberNode) \
    X(ClassDecl, QZClassDeclNode) \
    X(ProtocolDecl, QZProtocolDeclNode) \
    X(UseDecl, QZUseDeclNode) \
    X(Param, QZParamNode) \
    X(Block, QZBlockNode) \
    X(If, QZIfNode) \
    X(While, QZWhileNode) \
    X(ForCStyle, QZForCStyleNode) \
    X(ForIn, QZForInNode) \
    X(Return, QZReturnNode) \
    X(Break, QZBreakNode) \
    X(Continue, QZContinueNode) \
    X(Switch, QZSwitchNode) \
    X(AsmBlock, QZAsmBlockNode) \
    X(ExpressionStatement, QZExpressionStatementNode) \
    X(TupleAssign, QZTupleAssignNode) \
    X(Delete, QZDeleteNode) \
    X(BinaryExpr, QZBinaryExprNode) \
    X(UnaryExpr, QZUnaryExprNode) \
    X(PostfixExpr, QZPostfixExprNode) \
    X(AssignExpr, QZAssignExprNode) \
    X(CallExpr, QZCallExprNode) \
    X(MethodCallExpr, QZMethodCallExprNode) \
    X(SubscriptExpr, QZSubscriptExprNode) \
    X(SliceExpr, QZSliceExprNode) \
    X(RangeExpr, QZRangeExprNode) \
    X(MemberAccess, QZMemberAccessNode) \
    X(TernaryExpr, QZTernaryExprNode) \
    X(CastExpr, QZCastExprNode) \
    X(Identifier, QZIdentifierNode) \
    X(LiteralInt, QZLiteralIntNode) \
    X(LiteralFloat, QZLiteralFloatNode) \
    X(LiteralString, QZLiteralStringNode) \
    X(LiteralChar, QZLiteralCharNode) \
    X(LiteralBool, QZLiteralBoolNode) \
    X(NewExpr, QZNewExprNode) \
    X(SizeofExpr, QZSizeofExprNode)

#define QZ_NODE_CLASS_KIND_MATCHES(kind, cls) \
    static_assert(cls::kKind == QZNodeKind::kind, #cls " has another kind");
QZ_NODE_CLASSES(QZ_NODE_CLASS_KIND_MATCHES)
#undef QZ_NODE_CLASS_KIND_MATCHES

// Every kind has its class: one missing would be neither destroyed nor visited.
#define QZ_NODE_CLASS_COUNT_ONE(kind, cls) +1
static_assert(0 QZ_NODE_CLASSES(QZ_NODE_CLASS_COUNT_ONE) == QZNodeKindCount, "a node kind has no class");
#undef QZ_NODE_CLASS_COUNT_ONE
