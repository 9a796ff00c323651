// Statement nodes: blocks, control flow, switch with its two plain records (QZCaseLabel,
// QZSwitchCase), inline assembly, expression statements, tuple assignment and the
// delete/retain/release statement.
#pragma once

#include <optional>

#include "frontend/ASTNode.h"

class QZVariableDeclNode;

// The reference operation of a QZDeleteNode.
enum class QZRefOp : int64_t { Delete = 0, Retain = 1, Release = 2 };

class QZBlockNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::Block;
    ~QZBlockNode() { releaseChildren(statements_); }
    QZBlockNode(QZNodeList statements, QZSourceLocation location);

    const QZNodeList& statements() const { return statements_; }
    // The block only groups what one statement produced (several declarations, or a declaration
    // with its constructor call): it opens no scope.
    bool isDeclList() const { return isDeclList_; }
    void setIsDeclList(bool v) { isDeclList_ = v; }
    // A list without commas in which ` %bits` after an element that is no written number began
    // an element of its own (`{n %10}`): why the list holds more elements than the writer may
    // count, for a refusal of too many; empty otherwise.
    const std::string& binaryElementReason() const { return binaryElementReason_; }
    void setBinaryElementReason(std::string reason) { binaryElementReason_ = std::move(reason); }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    bool isDeclList_ = false;
    QZNodeList statements_;
    std::string binaryElementReason_;
};

class QZIfNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::If;
    ~QZIfNode() { releaseChildren(condition_, thenBlock_, elseBlock_); }
    QZIfNode(QZNodePtr condition, QZNodePtr thenBlock, QZNodePtr elseBlock,
             QZSourceLocation location);

    const QZNodePtr& condition() const { return condition_; }
    const QZNodePtr& thenBlock() const { return thenBlock_; }
    const QZNodePtr& elseBlock() const { return elseBlock_; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    QZNodePtr condition_, thenBlock_, elseBlock_;
};

class QZWhileNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::While;
    ~QZWhileNode() { releaseChildren(condition_, body_); }
    QZWhileNode(QZNodePtr condition, QZNodePtr body, QZSourceLocation location);

    const QZNodePtr& condition() const { return condition_; }
    const QZNodePtr& body() const { return body_; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    QZNodePtr condition_, body_;
};

class QZForCStyleNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::ForCStyle;
    ~QZForCStyleNode() { releaseChildren(loopInit_, condition_, increment_, body_); }
    QZForCStyleNode(QZNodePtr loopInit, QZNodePtr condition, QZNodePtr increment, QZNodePtr body,
                    QZSourceLocation location);

    // A QZVariableDeclNode, an expression, or null.
    const QZNodePtr& loopInit() const { return loopInit_; }
    const QZNodePtr& condition() const { return condition_; }
    const QZNodePtr& increment() const { return increment_; }
    const QZNodePtr& body() const { return body_; }
    bool forceUnroll() const { return forceUnroll_; }
    void setForceUnroll(bool v) { forceUnroll_ = v; }
    // A loop rewritten from a for-in over a range steps its variable by this much (negative
    // when it counts down); 0 for a loop written with three clauses.
    int64_t rangeStep() const { return rangeStep_; }
    void setRangeStep(int64_t step) { rangeStep_ = step; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    bool forceUnroll_ = false;
    int64_t rangeStep_ = 0;
    QZNodePtr loopInit_, condition_, increment_, body_;
};

class QZForInNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::ForIn;
    ~QZForInNode() { releaseChildren(loopVar_, collection_, body_); }
    QZForInNode(QZNodeRef<QZVariableDeclNode> loopVar, QZNodePtr collection, QZNodePtr body,
                QZSourceLocation location);

    const QZNodeRef<QZVariableDeclNode>& loopVar() const { return loopVar_; }
    const QZNodePtr& collection() const { return collection_; }
    const QZNodePtr& body() const { return body_; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    QZNodeRef<QZVariableDeclNode> loopVar_;
    QZNodePtr collection_, body_;
};

class QZReturnNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::Return;
    ~QZReturnNode() { releaseChildren(values_); }
    QZReturnNode(QZNodeList values, QZSourceLocation location);

    const QZNodeList& values() const { return values_; }
    void setValues(QZNodeList values) { values_ = std::move(values); }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    QZNodeList values_;
};

class QZBreakNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::Break;
    explicit QZBreakNode(QZSourceLocation location);
    void acceptVisitor(QZASTVisitor& visitor);
};

class QZContinueNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::Continue;
    explicit QZContinueNode(QZSourceLocation location);
    void acceptVisitor(QZASTVisitor& visitor);
};

class QZDeleteNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::Delete;
    ~QZDeleteNode() { releaseChildren(operand_); }
    QZDeleteNode(QZNodePtr operand, QZSourceLocation location);
    QZDeleteNode(QZNodePtr operand, QZRefOp op, QZSourceLocation location);

    const QZNodePtr& operand() const { return operand_; }
    QZRefOp op() const { return static_cast<QZRefOp>(op_); }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    uint8_t op_;
    QZNodePtr operand_;
};

// One label of a switch arm: a single value, or a range that may omit one of its bounds.
class QZCaseLabel {
public:
    static QZCaseLabel withSingleValue(QZNodePtr value, QZSourceLocation location);
    static QZCaseLabel withRange(QZNodePtr lo, QZNodePtr hi, QZSourceLocation location);

    bool isRange() const { return isRange_; }
    const QZNodePtr& singleValue() const { return singleValue_; }
    const QZNodePtr& rangeLo() const { return rangeLo_; }
    const QZNodePtr& rangeHi() const { return rangeHi_; }
    const QZSourceLocation& location() const { return location_; }

private:
    friend class QZSwitchCase;

    QZCaseLabel(bool isRange, QZNodePtr single, QZNodePtr lo, QZNodePtr hi, QZSourceLocation loc)
        : isRange_(isRange),
          singleValue_(std::move(single)),
          rangeLo_(std::move(lo)),
          rangeHi_(std::move(hi)),
          location_(std::move(loc)) {}

    bool isRange_;
    QZNodePtr singleValue_, rangeLo_, rangeHi_;
    QZSourceLocation location_;
};

// One arm of a switch: its labels, its statements, whether it is the default arm.
class QZSwitchCase {
public:
    QZSwitchCase(std::vector<QZCaseLabel> labels, QZNodeList body, bool isDefault,
                 QZSourceLocation location)
        : labels_(std::move(labels)),
          body_(std::move(body)),
          isDefault_(isDefault),
          location_(std::move(location)) {}

    const std::vector<QZCaseLabel>& labels() const { return labels_; }
    const QZNodeList& body() const { return body_; }
    bool isDefault() const { return isDefault_; }
    const QZSourceLocation& location() const { return location_; }

private:
    friend class QZSwitchNode;

    // Moves every node of the arm (label values and statements) to the end of `held`.
    void handNodesTo(QZNodeList& held);

    std::vector<QZCaseLabel> labels_;
    QZNodeList body_;
    bool isDefault_;
    QZSourceLocation location_;
};

class QZSwitchNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::Switch;
    ~QZSwitchNode();
    QZSwitchNode(QZNodePtr subject, std::vector<QZSwitchCase> cases, QZSourceLocation location);

    const QZNodePtr& subject() const { return subject_; }
    const std::vector<QZSwitchCase>& cases() const { return cases_; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    QZNodePtr subject_;
    std::vector<QZSwitchCase> cases_;
};

class QZAsmBlockNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::AsmBlock;
    // Register bits of a clobber list.
    static constexpr int64_t kClobberA = 1, kClobberX = 2, kClobberY = 4;

    QZAsmBlockNode(std::vector<std::string> lines, QZSourceLocation location);

    const std::vector<std::string>& lines() const { return lines_; }
    // -1 when the block has no clobber list, else a set of kClobber bits.
    int64_t userClobbers() const { return userClobbers_; }
    void setUserClobbers(int64_t v) { userClobbers_ = v; }
    // Where each of lines() starts in the source (its first token's line and column), so that a
    // mistake the assembler finds in a line is reported where the user wrote it; empty for a
    // block made without positions.
    struct LineStart {
        uint64_t line = 0;
        uint64_t column = 0;
    };
    const std::vector<LineStart>& lineStarts() const { return lineStarts_; }
    void setLineStarts(std::vector<LineStart> starts) { lineStarts_ = std::move(starts); }
    // The names of the block's operands that mean a local or parameter where the block stands,
    // as the analysis found them (every other name is an instance variable, a global or a
    // label); none before the analysis.
    const std::optional<std::vector<std::string>>& localNames() const { return localNames_; }
    void setLocalNames(std::vector<std::string> names) { localNames_ = std::move(names); }
    // The key each of localNames binds to (index for index): the declaration the name means
    // there, which for a later declaration of a name in the function is not its spelling.
    const std::vector<std::string>& localKeys() const { return localKeys_; }
    void setLocalKeys(std::vector<std::string> keys) { localKeys_ = std::move(keys); }
    // The pointer with a bank byte (a heap, banked: or raw: pointer) that the block reads through
    // as (p),Y or (p,X), as the analysis found it: the block runs with its bank selected. Empty
    // when the block reads through none.
    const std::string& bankPointer() const { return bankPointer_; }
    void setBankPointer(std::string name) { bankPointer_ = std::move(name); }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    std::vector<std::string> lines_;
    std::vector<LineStart> lineStarts_;
    std::optional<std::vector<std::string>> localNames_;
    std::vector<std::string> localKeys_;
    std::string bankPointer_;
    int64_t userClobbers_ = -1;
};

class QZExpressionStatementNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::ExpressionStatement;
    ~QZExpressionStatementNode() { releaseChildren(expression_); }
    QZExpressionStatementNode(QZNodePtr expression, QZSourceLocation location);

    const QZNodePtr& expression() const { return expression_; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    QZNodePtr expression_;
};

class QZTupleAssignNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::TupleAssign;
    ~QZTupleAssignNode() { releaseChildren(targets_, sourceExpr_); }
    QZTupleAssignNode(QZNodeList targets, QZNodePtr sourceExpr, QZSourceLocation location);

    // Each target is a QZVariableDeclNode (a new variable) or a QZIdentifierNode.
    const QZNodeList& targets() const { return targets_; }
    const QZNodePtr& sourceExpr() const { return sourceExpr_; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    QZNodeList targets_;
    QZNodePtr sourceExpr_;
};
