/*
 * Builds the statement nodes of the syntax tree and hands each one to visitors. A constructor
 * takes its children by value and moves them into the node, passing the node's own kind and
 * location to the base class. acceptVisitor calls the one visitor method that matches the node and
 * does not go on to the children, so any walk down the tree has to come from elsewhere. The switch
 * node also gathers the nodes held by its arms when it is destroyed, because arms and labels are
 * plain records rather than nodes.
 */
#include "frontend/StmtNodes.h"

#include "frontend/DeclNodes.h"

// Asks the visitor first whether it provides the operation; if not, the visit does nothing. The
// macro relies on a parameter named `visitor` and on `this`, so it works only inside a member
// function such as acceptVisitor. The do/while makes it a single statement that ends with the
// caller's semicolon.
#define QZ_DISPATCH(op, method)                                              \
    do {                                                                     \
        if (visitor.providesOperation(QZVisitOp::op)) visitor.method(*this); \
    } while (0)

// The block counts as one that opens a scope until setIsDeclList(true) is called.
QZBlockNode::QZBlockNode(QZNodeList statements, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), statements_(std::move(statements)) {}

void QZBlockNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(Block, visitBlock); }

QZIfNode::QZIfNode(QZNodePtr condition, QZNodePtr thenBlock, QZNodePtr elseBlock,
                   QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)),
      condition_(std::move(condition)),
      thenBlock_(std::move(thenBlock)),
      elseBlock_(std::move(elseBlock)) {}

void QZIfNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(If, visitIf); }

QZWhileNode::QZWhileNode(QZNodePtr condition, QZNodePtr body, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), condition_(std::move(condition)), body_(std::move(body)) {}

void QZWhileNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(While, visitWhile); }

// The unroll flag and the range step keep their defaults, false and 0, until their setters are
// called.
QZForCStyleNode::QZForCStyleNode(QZNodePtr loopInit, QZNodePtr condition, QZNodePtr increment,
                                 QZNodePtr body, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)),
      loopInit_(std::move(loopInit)),
      condition_(std::move(condition)),
      increment_(std::move(increment)),
      body_(std::move(body)) {}

void QZForCStyleNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(ForCStyle, visitForCStyle); }

QZForInNode::QZForInNode(QZNodeRef<QZVariableDeclNode> loopVar, QZNodePtr collection,
                         QZNodePtr body, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)),
      loopVar_(std::move(loopVar)),
      collection_(std::move(collection)),
      body_(std::move(body)) {}

void QZForInNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(ForIn, visitForIn); }

QZReturnNode::QZReturnNode(QZNodeList values, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), values_(std::move(values)) {}

void QZReturnNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(Return, visitReturn); }

QZBreakNode::QZBreakNode(QZSourceLocation location) : QZASTNode(kKind, std::move(location)) {}

void QZBreakNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(Break, visitBreak); }

QZContinueNode::QZContinueNode(QZSourceLocation location) : QZASTNode(kKind, std::move(location)) {}

void QZContinueNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(Continue, visitContinue); }

QZDeleteNode::QZDeleteNode(QZNodePtr operand, QZSourceLocation location)
    : QZDeleteNode(std::move(operand), QZRefOp::Delete, std::move(location)) {}

// The operation is kept in one byte and op() casts it back, so values of QZRefOp have to stay
// within 0 to 255.
QZDeleteNode::QZDeleteNode(QZNodePtr operand, QZRefOp op, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), op_(static_cast<uint8_t>(op)), operand_(std::move(operand)) {}

void QZDeleteNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(Delete, visitDelete); }

QZCaseLabel QZCaseLabel::withSingleValue(QZNodePtr value, QZSourceLocation location) {
    return QZCaseLabel(false, std::move(value), nullptr, nullptr, std::move(location));
}

// Leaves the single value null, just as withSingleValue leaves both bounds null; isRange() tells
// which fields to read. An omitted bound is a null `lo` or `hi`.
QZCaseLabel QZCaseLabel::withRange(QZNodePtr lo, QZNodePtr hi, QZSourceLocation location) {
    return QZCaseLabel(true, nullptr, std::move(lo), std::move(hi), std::move(location));
}

QZSwitchNode::QZSwitchNode(QZNodePtr subject, std::vector<QZSwitchCase> cases,
                           QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), subject_(std::move(subject)), cases_(std::move(cases)) {}

// The arms have to be emptied into `held` first, so that releaseChildren receives their nodes
// together with the subject.
QZSwitchNode::~QZSwitchNode() {
    QZNodeList held;
    for (QZSwitchCase& arm : cases_) arm.handNodesTo(held);
    releaseChildren(subject_, held);
}

// Skips null label fields, since a label fills only some of its three. An arm with the labels 1
// and 3 to 5 and two statements adds 1 + 2 + 2 = 5 nodes. The arm is of no use afterwards, so this
// belongs in destruction only.
void QZSwitchCase::handNodesTo(QZNodeList& held) {
    for (QZCaseLabel& label : labels_) {
        for (QZNodePtr* value : {&label.singleValue_, &label.rangeLo_, &label.rangeHi_}) {
            if (*value) held.push_back(std::move(*value));
        }
    }
    for (QZNodePtr& statement : body_) held.push_back(std::move(statement));
    body_.clear();
}

void QZSwitchNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(Switch, visitSwitch); }

// Only the lines are set here; the clobber set starts at -1 (no list) and the local names stay
// absent until the analysis sets them.
QZAsmBlockNode::QZAsmBlockNode(std::vector<std::string> lines, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), lines_(std::move(lines)) {}

void QZAsmBlockNode::acceptVisitor(QZASTVisitor& visitor) { QZ_DISPATCH(AsmBlock, visitAsmBlock); }

QZExpressionStatementNode::QZExpressionStatementNode(QZNodePtr expression, QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), expression_(std::move(expression)) {}

void QZExpressionStatementNode::acceptVisitor(QZASTVisitor& visitor) {
    // The operation is named ExprStatement although the node's kind is ExpressionStatement; the
    // macro needs the QZVisitOp name.
    QZ_DISPATCH(ExprStatement, visitExprStatement);
}

QZTupleAssignNode::QZTupleAssignNode(QZNodeList targets, QZNodePtr sourceExpr,
                                     QZSourceLocation location)
    : QZASTNode(kKind, std::move(location)), targets_(std::move(targets)), sourceExpr_(std::move(sourceExpr)) {}

void QZTupleAssignNode::acceptVisitor(QZASTVisitor& visitor) {
    QZ_DISPATCH(TupleAssign, visitTupleAssign);
}
