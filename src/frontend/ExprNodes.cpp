/*
 * Builds the expression nodes of the syntax tree and routes visitors to them. Constructors take
 * over their operands and store them unchecked, and acceptVisitor() calls the one visitor method
 * that matches the node. Apart from a cast, no node here forwards a visitor to its children, so a
 * visitor that wants the whole tree must descend from its own visit methods. The integer literal
 * also answers questions about its written form, and QZMethodLink refers to a method declaration
 * without relying on it still existing.
 */
#include "frontend/ExprNodes.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "common/AssertionFailure.h"
#include "frontend/DeclNodes.h"

// Asks the visitor first, so a node kind it does not provide is skipped silently, together with
// everything below it. The macro expects a parameter called visitor and must be used inside a
// member function, as it passes *this.
#define QZ_DISPATCH(op, method)                                              \
    do {                                                                     \
        if (visitor.providesOperation(QZVisitOp::op)) visitor.method(*this); \
    } while (0)

// Relies on the two enums listing their operators in the same order, with each compound assignment
// one above its binary operator: value 3 maps to 2. Inserting or reordering an operator in one
// enum alone would silently yield the wrong operation. Plain assignment is ruled out first because
// it has no counterpart.
QZBinaryOp QZBinaryOpForCompoundAssign(QZAssignOp op) {
    QZ_REQUIRE_MSG(op != QZAssignOp::Assign, "a plain assignment has no binary operator");
    return static_cast<QZBinaryOp>(static_cast<int64_t>(op) - 1);
}

QZBinaryExprNode::QZBinaryExprNode(QZBinaryOp op, QZNodePtr left, QZNodePtr right,
                                   QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)),
      op_(static_cast<uint8_t>(op)),
      left_(std::move(left)),
      right_(std::move(right)) {}

void QZBinaryExprNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(BinaryExpr, visitBinaryExpr); }

QZUnaryExprNode::QZUnaryExprNode(QZUnaryOp op, QZNodePtr operand, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), op_(static_cast<uint8_t>(op)), operand_(std::move(operand)) {}

void QZUnaryExprNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(UnaryExpr, visitUnaryExpr); }

QZPostfixExprNode::QZPostfixExprNode(QZPostfixOp op, QZNodePtr operand, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), postfixOp_(static_cast<uint8_t>(op)), operand_(std::move(operand)) {}

void QZPostfixExprNode::acceptVisitor(QZASTVisitor& visitor) {
    QZ_DISPATCH(PostfixExpr, visitPostfixExpr);
}

// Plain and compound assignments share this node; for a compound one,
// QZBinaryOpForCompoundAssign() gives the operation to apply.
QZAssignExprNode::QZAssignExprNode(QZAssignOp op, QZNodePtr lhs, QZNodePtr rhs,
                                   QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)),
      assignOp_(static_cast<uint8_t>(op)),
      lhs_(std::move(lhs)),
      rhs_(std::move(rhs)) {}

void QZAssignExprNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(AssignExpr, visitAssignExpr); }

QZCallExprNode::QZCallExprNode(QZSharedName calleeName, QZNodeList arguments,
                               QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)),
      calleeName_(std::move(calleeName)),
      arguments_(std::move(arguments)) {}

void QZCallExprNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(CallExpr, visitCallExpr); }

QZMethodCallExprNode::QZMethodCallExprNode(QZNodePtr receiver, QZSharedName methodName,
                                           QZNodeList arguments, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)),
      receiver_(std::move(receiver)),
      methodName_(std::move(methodName)),
      arguments_(std::move(arguments)) {}

void QZMethodCallExprNode::acceptVisitor(QZASTVisitor& visitor) {
    QZ_DISPATCH(MethodCallExpr, visitMethodCallExpr);
}

QZSubscriptExprNode::QZSubscriptExprNode(QZNodePtr base, QZNodePtr index, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), base_(std::move(base)), index_(std::move(index)) {}

void QZSubscriptExprNode::acceptVisitor(QZASTVisitor& visitor) {
    QZ_DISPATCH(SubscriptExpr, visitSubscriptExpr);
}

// The inclusive flag is stored beside the bounds, not folded into the end expression, so code that
// uses the end bound has to consult the flag as well.
QZSliceExprNode::QZSliceExprNode(QZNodePtr base, QZNodePtr startExpr, QZNodePtr endExpr,
                                 bool inclusive, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)),
      inclusive_(inclusive),
      base_(std::move(base)),
      startExpr_(std::move(startExpr)),
      endExpr_(std::move(endExpr)) {}

void QZSliceExprNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(SliceExpr, visitSliceExpr); }

QZRangeExprNode::QZRangeExprNode(QZNodePtr startExpr, QZNodePtr endExpr, bool inclusive,
                                 QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)),
      inclusive_(inclusive),
      startExpr_(std::move(startExpr)),
      endExpr_(std::move(endExpr)) {}

void QZRangeExprNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(RangeExpr, visitRangeExpr); }

// Keeps a plain pointer and a watch on the node's life. For a null method the watch stays unset,
// and get() returns null because of the pointer.
QZMethodLink::QZMethodLink(const QZNodeRef<QZMethodDeclNode>& method) : method_(method.get()) {
    if (method) alive_ = method->lifeWatch();
}

QZNodeRef<QZMethodDeclNode> QZMethodLink::get() const {
    // The life check has to come before the pointer is wrapped; otherwise a reference could be
    // made to a node that has already been destroyed.
    return method_ && !alive_.expired() ? QZNodeRef<QZMethodDeclNode>(method_) : nullptr;
}

QZMemberAccessNode::QZMemberAccessNode(QZNodePtr base, QZSharedName memberName, bool isArrow,
                                       QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)),
      isArrow_(isArrow),
      base_(std::move(base)),
      memberName_(std::move(memberName)) {}

void QZMemberAccessNode::acceptVisitor(QZASTVisitor& visitor) {
    QZ_DISPATCH(MemberAccess, visitMemberAccess);
}

QZTernaryExprNode::QZTernaryExprNode(QZNodePtr condition, QZNodePtr thenExpr, QZNodePtr elseExpr,
                                     QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)),
      condition_(std::move(condition)),
      thenExpr_(std::move(thenExpr)),
      elseExpr_(std::move(elseExpr)) {}

void QZTernaryExprNode::acceptVisitor(QZASTVisitor& visitor) {
    QZ_DISPATCH(TernaryExpr, visitTernaryExpr);
}

// The type is copied into castType_ because the body still needs the parameter; moving it there
// would hand an emptied pointer to setResolvedType(). The resolved type is thus known from
// construction on.
QZCastExprNode::QZCastExprNode(QZTypePtr castType, QZNodePtr operand, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), castType_(castType), operand_(std::move(operand)) {
    setResolvedType(std::move(castType));
}

// A cast is transparent to visitors that do not provide for it: they are passed on to the operand,
// so whatever it contains is still reached. A null operand ends the walk.
void QZCastExprNode::acceptVisitor(QZASTVisitor& visitor) {
    if (visitor.providesOperation(QZVisitOp::CastExpr)) {
        visitor.visitCastExpr(*this);
    } else if (operand_) {
        operand_->acceptVisitor(visitor);
    }
}

QZIdentifierNode::QZIdentifierNode(QZSharedName name, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), identName_(std::move(name)) {}

void QZIdentifierNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(Identifier, visitIdentifier); }

QZLiteralIntNode::QZLiteralIntNode(int64_t value, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), written_(QZSharedName::number(value)) {}

QZLiteralIntNode::QZLiteralIntNode(const QZToken& token, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), written_(token) {}

// Only the first character of the written form decides: $1F and %101 count, while 31 and an empty
// text do not.
bool QZLiteralIntNode::writtenAsBits() const {
    const std::string& text = written_.str();
    return !text.empty() && (text.front() == '$' || text.front() == '%');
}

// Returns the literal as written when its decimal value exceeds 64 bits, and an empty string
// otherwise. 18446744073709551615 still fits; 0018446744073709551616 is returned with its leading
// zeros. Text that does not start with a digit, such as the $ and % forms, is not examined.
std::string QZLiteralIntNode::digitsPast64Bits() const {
    const std::string& text = written_.str();
    // The cast matters because std::isdigit is undefined for negative values other than EOF, which
    // a plain char can hold.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return {};
    // 2^64 - 1 has 20 digits: more digits (without leading zeros), or 20 that sort above it, are past.
    const size_t first = std::min(text.find_first_not_of('0'), text.size());
    // For a text of zeros alone, first equals the text's size and the view is empty; an unclamped
    // npos would make substr throw.
    const std::string_view digits = std::string_view(text).substr(first);
    // Comparing as strings matches comparing as numbers only because both sides have exactly 20
    // digits.
    if (digits.size() > 20 || (digits.size() == 20 && digits > "18446744073709551615")) return text;
    return {};
}

void QZLiteralIntNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(LiteralInt, visitLiteralInt); }

// The encoded bytes and the optional double are stored as given, with no check that they agree.
QZLiteralFloatNode::QZLiteralFloatNode(std::vector<uint8_t> floatData, QZSourceLocation location,
                                       std::optional<double> ieeeValue)
    : QZASTNode(kKind, std::move(location)), floatData_(std::move(floatData)), ieeeValue_(ieeeValue) {}

void QZLiteralFloatNode::acceptVisitor(QZASTVisitor& visitor) {
    QZ_DISPATCH(LiteralFloat, visitLiteralFloat);
}

QZLiteralStringNode::QZLiteralStringNode(std::string value, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), stringValue_(std::move(value)) {}

void QZLiteralStringNode::acceptVisitor(QZASTVisitor& visitor) {
    QZ_DISPATCH(LiteralString, visitLiteralString);
}

QZLiteralCharNode::QZLiteralCharNode(uint8_t value, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), charValue_(value) {}

void QZLiteralCharNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(LiteralChar, visitLiteralChar); }

QZLiteralBoolNode::QZLiteralBoolNode(bool value, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), boolValue_(value) {}

void QZLiteralBoolNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(LiteralBool, visitLiteralBool); }

// Delegates with a null count expression, so a null countExpr_ means the node was built without a
// count.
QZNewExprNode::QZNewExprNode(std::optional<std::string> className, QZNodeList arguments,
                             QZSourceLocation location)
    : QZNewExprNode(std::move(className), std::move(arguments), nullptr, std::move(location)) {}

QZNewExprNode::QZNewExprNode(std::optional<std::string> className, QZNodeList arguments,
                             QZNodePtr countExpr, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)),
      className_(std::move(className)),
      arguments_(std::move(arguments)),
      countExpr_(std::move(countExpr)) {}

void QZNewExprNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(NewExpr, visitNewExpr); }

QZSizeofExprNode::QZSizeofExprNode(Operand operand, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), operand_(std::move(operand)) {}

void QZSizeofExprNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(SizeofExpr, visitSizeofExpr); }
