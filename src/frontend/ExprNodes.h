// Expression nodes, and the one place where the operator numbers are fixed. The parser maps
// tokens to these numbers; the analysis and the IR lowering read them. A compound assignment
// operator n (1 to 12) pairs with the binary operator n-1 ("+=" with "+").
#pragma once

#include <memory>
#include <optional>
#include <variant>

#include "frontend/ASTNode.h"
#include "frontend/NameBinding.h"
#include "frontend/SharedName.h"

class QZMethodDeclNode;

// A link from a use the analysis resolved (a property read or write) to the accessor method it
// calls. It does not own the method: a method whose body reaches itself through property syntax
// (directly, or through other accessors) would otherwise hold its own declaration, and with it
// the whole tree. Reads null once the method is gone.
class QZMethodLink {
public:
    QZMethodLink() = default;
    QZMethodLink(const QZNodeRef<QZMethodDeclNode>& method);

    QZNodeRef<QZMethodDeclNode> get() const;
    bool operator==(const QZMethodLink& other) const { return method_ == other.method_; }

private:
    QZMethodDeclNode* method_ = nullptr;
    std::weak_ptr<const void> alive_;
};

enum class QZBinaryOp : int64_t {
    Add = 0,
    Sub = 1,
    Mul = 2,
    Div = 3,
    Mod = 4,
    BitAnd = 5,
    BitOr = 6,
    BitXor = 7,
    Shl = 8,
    Shr = 9,
    RotateLeft = 10,
    RotateRight = 11,
    LogicalAnd = 12,
    LogicalOr = 13,
    Eq = 14,
    Ne = 15,
    Lt = 16,
    Gt = 17,
    Le = 18,
    Ge = 19,
};

enum class QZAssignOp : int64_t {
    Assign = 0,
    AddAssign = 1,
    SubAssign = 2,
    MulAssign = 3,
    DivAssign = 4,
    ModAssign = 5,
    AndAssign = 6,
    OrAssign = 7,
    XorAssign = 8,
    ShlAssign = 9,
    ShrAssign = 10,
    RotateLeftAssign = 11,
    RotateRightAssign = 12,
};

// The binary operator a compound assignment applies; QZ_REQUIRE fails for plain "=".
QZBinaryOp QZBinaryOpForCompoundAssign(QZAssignOp op);

// Values 8 and 9 are not used.
enum class QZUnaryOp : int64_t {
    Negate = 0,
    Complement = 1,
    LogicalNot = 2,
    AddressOf = 3,
    Deref = 4,
    PreIncrement = 5,
    PreDecrement = 6,
    Less = 7,
    TripleShift = 10,
};

enum class QZPostfixOp : int64_t { Increment = 0, Decrement = 1 };

class QZBinaryExprNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::BinaryExpr;
    ~QZBinaryExprNode() { releaseChildren(left_, right_); }
    QZBinaryExprNode(QZBinaryOp op, QZNodePtr left, QZNodePtr right, QZSourceLocation location);

    QZBinaryOp op() const { return static_cast<QZBinaryOp>(op_); }
    const QZNodePtr& left() const { return left_; }
    const QZNodePtr& right() const { return right_; }

    // Set by the analysis on an operator over written numbers (or over such operators): the
    // value it computes (0 or 1 for a comparison), held in the type the analysis gave the node.
    const std::optional<int64_t>& writtenConstant() const { return analysis_.get().writtenConstant; }
    void setWrittenConstant(int64_t value) { analysis_.put(&Analysis::writtenConstant, std::optional(value)); }

    // Set by the analysis on a comparison of a signed with an unsigned integer that the widened
    // type of its operands would not compare by value: the type it is made in, or its result
    // when a written constant lies beyond the other operand's type. Unset, the widened type.
    const QZTypePtr& comparedAs() const { return analysis_.get().comparedAs; }
    void setComparedAs(QZTypePtr type) { analysis_.put(&Analysis::comparedAs, std::move(type)); }
    const std::optional<bool>& fixedComparison() const { return analysis_.get().fixedComparison; }
    void setFixedComparison(bool result) { analysis_.put(&Analysis::fixedComparison, std::optional(result)); }

    // Whether the program wrote the operator in parentheses of its own, `(x & 1) == 0`: the
    // warnings on operators that bind otherwise than C programmers expect read it.
    bool writtenInParentheses() const { return parenthesised_; }
    void setWrittenInParentheses() { parenthesised_ = true; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    // What the analysis finds on few operators, apart so that every other operator stays small.
    struct Analysis {
        std::optional<int64_t> writtenConstant;
        QZTypePtr comparedAs;
        std::optional<bool> fixedComparison;
    };

    uint8_t op_;
    bool parenthesised_ = false;
    QZNodePtr left_, right_;
    QZRareFields<Analysis> analysis_;
};

class QZUnaryExprNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::UnaryExpr;
    ~QZUnaryExprNode() { releaseChildren(operand_); }
    QZUnaryExprNode(QZUnaryOp op, QZNodePtr operand, QZSourceLocation location);

    QZUnaryOp op() const { return static_cast<QZUnaryOp>(op_); }
    const QZNodePtr& operand() const { return operand_; }

    // Set by the analysis on a negation or complement of a written number (or of an operator
    // over written numbers): the value it computes, held in the type the analysis gave the node.
    const std::optional<int64_t>& writtenConstant() const { return analysis_.get().writtenConstant; }
    void setWrittenConstant(int64_t value) { analysis_.put(&Analysis::writtenConstant, std::optional(value)); }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    // What the analysis finds on few operators, apart so that every other operator stays small.
    struct Analysis {
        std::optional<int64_t> writtenConstant;
    };

    uint8_t op_;
    QZNodePtr operand_;
    QZRareFields<Analysis> analysis_;
};

class QZPostfixExprNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::PostfixExpr;
    ~QZPostfixExprNode() { releaseChildren(operand_); }
    QZPostfixExprNode(QZPostfixOp op, QZNodePtr operand, QZSourceLocation location);

    QZPostfixOp postfixOp() const { return static_cast<QZPostfixOp>(postfixOp_); }
    const QZNodePtr& operand() const { return operand_; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    uint8_t postfixOp_;
    QZNodePtr operand_;
};

class QZAssignExprNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::AssignExpr;
    ~QZAssignExprNode() { releaseChildren(lhs_, rhs_); }
    QZAssignExprNode(QZAssignOp op, QZNodePtr lhs, QZNodePtr rhs, QZSourceLocation location);

    QZAssignOp assignOp() const { return static_cast<QZAssignOp>(assignOp_); }
    const QZNodePtr& lhs() const { return lhs_; }
    // A QZBlockNode of element expressions when the right-hand side is a list initialiser.
    const QZNodePtr& rhs() const { return rhs_; }

    // Replaces the right-hand side; the operator stays.
    void replaceRhs(QZNodePtr rhs) { rhs_ = std::move(rhs); }
    // Turns a compound assignment into a plain one whose right-hand side the caller expanded.
    void collapseToPlainAssignWithRhs(QZNodePtr rhs) {
        assignOp_ = static_cast<uint8_t>(QZAssignOp::Assign);
        rhs_ = std::move(rhs);
    }

    // The property setter the assignment calls, when its target is a property.
    QZNodeRef<QZMethodDeclNode> resolvedSetterMethod() const { return setter_.get().method.get(); }
    void setResolvedSetterMethod(const QZNodeRef<QZMethodDeclNode>& m) {
        setter_.put(&Setter::method, QZMethodLink(m));
    }
    const std::optional<std::string>& resolvedSetterName() const { return setter_.get().name; }
    void setResolvedSetterName(std::optional<std::string> n) { setter_.put(&Setter::name, std::move(n)); }
    const std::optional<std::string>& resolvedSetterClass() const { return setter_.get().owner; }
    void setResolvedSetterClass(std::optional<std::string> c) {
        setter_.put(&Setter::owner, std::move(c));
    }

    // Set by the analysis on a compound assignment to a number: `x op e` over the assignment's
    // own place and value, typed as that operator written out is. `x op= e` stores its value into
    // x, converted as `x = x op e` converts it.
    const QZNodePtr& storedOperation() const { return operation_.get().node; }
    void setStoredOperation(QZNodePtr operation) { operation_.put(&Operation::node, std::move(operation)); }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    struct Setter {
        QZMethodLink method;
        std::optional<std::string> name, owner;
    };
    struct Operation {
        QZNodePtr node;
    };

    uint8_t assignOp_;
    QZNodePtr lhs_, rhs_;
    QZRareFields<Setter> setter_;  // few assignments call a setter
    QZRareFields<Operation> operation_;  // only compound assignments compute
};

class QZCallExprNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::CallExpr;
    ~QZCallExprNode() { releaseChildren(arguments_); }
    // The callee name of a call of an expression that is neither a name nor a member access.
    static constexpr const char* kIndirectCallee = "<indirect>";

    QZCallExprNode(QZSharedName calleeName, QZNodeList arguments, QZSourceLocation location);

    const std::string& calleeName() const { return calleeName_.str(); }
    const QZNodeList& arguments() const { return arguments_; }
    void setArguments(QZNodeList args) { arguments_ = std::move(args); }
    bool forceInline() const { return forceInline_; }
    void setForceInline(bool v) { forceInline_ = v; }
    const std::optional<std::string>& resolvedMangledName() const { return resolvedMangledName_; }
    void setResolvedMangledName(std::optional<std::string> n) { resolvedMangledName_ = std::move(n); }
    const QZTypePtr& vaArgStructType() const { return vaArgStructType_; }
    void setVaArgStructType(QZTypePtr t) { vaArgStructType_ = std::move(t); }
    bool isIndirectCall() const { return isIndirectCall_; }
    void setIsIndirectCall(bool v) { isIndirectCall_ = v; }
    // Of an indirect call: the function type the pointer points to, whose parameter types the
    // arguments are converted to.
    const QZTypePtr& calleeFunctionType() const { return calleeFunctionType_; }
    void setCalleeFunctionType(QZTypePtr t) { calleeFunctionType_ = std::move(t); }
    const std::optional<std::string>& resolvedClassName() const { return resolvedClassName_; }
    void setResolvedClassName(std::optional<std::string> n) { resolvedClassName_ = std::move(n); }
    // Of an indirect call: the variable that holds the function pointer.
    const QZNameBinding& calleeBinding() const { return calleeBinding_; }
    void setCalleeBinding(QZNameBinding binding) { calleeBinding_ = binding; }
    // Bound to a method of the enclosing class (or an ancestor), called on the current receiver;
    // a free function of the same name is not meant. The class is the one that declares the
    // chosen method: a subclass's method of the same name that does not take the arguments is
    // not the one called.
    bool bindsToOwnMethod() const { return !ownMethodClass().empty(); }
    const std::string& ownMethodClass() const { return ownMethod_.get().className; }
    void setOwnMethodClass(std::string className) { ownMethod_.put(&OwnMethod::className, std::move(className)); }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    bool forceInline_ = false;
    bool isIndirectCall_ = false;
    QZNameBinding calleeBinding_;
    // Few calls are bare calls of their class's own methods: the class is kept apart.
    struct OwnMethod {
        std::string className;
    };
    QZRareFields<OwnMethod> ownMethod_;
    QZSharedName calleeName_;
    QZNodeList arguments_;
    std::optional<std::string> resolvedMangledName_;
    QZTypePtr vaArgStructType_;
    QZTypePtr calleeFunctionType_;
    std::optional<std::string> resolvedClassName_;
};

class QZMethodCallExprNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::MethodCallExpr;
    ~QZMethodCallExprNode() { releaseChildren(receiver_, arguments_); }
    QZMethodCallExprNode(QZNodePtr receiver, QZSharedName methodName, QZNodeList arguments,
                         QZSourceLocation location);

    const QZNodePtr& receiver() const { return receiver_; }
    // The analysis names a class written through a typedef by the class's own name.
    void setReceiver(QZNodePtr receiver) { receiver_ = std::move(receiver); }
    const std::string& methodName() const { return methodName_.str(); }
    const QZNodeList& arguments() const { return arguments_; }
    void setArguments(QZNodeList args) { arguments_ = std::move(args); }
    bool forceInline() const { return forceInline_; }
    void setForceInline(bool v) { forceInline_ = v; }
    // The init call a stack instance's declaration (`Box b(3);`) makes: the one call of init
    // that a program writes on an object, made as the object starts.
    bool startsDeclaredInstance() const { return startsDeclaredInstance_; }
    void setStartsDeclaredInstance(bool v) { startsDeclaredInstance_ = v; }
    const std::optional<std::string>& resolvedMangledName() const { return resolvedMangledName_; }
    void setResolvedMangledName(std::optional<std::string> n) { resolvedMangledName_ = std::move(n); }
    const std::optional<std::string>& resolvedClassName() const { return resolvedClassName_; }
    void setResolvedClassName(std::optional<std::string> n) { resolvedClassName_ = std::move(n); }
    const std::optional<int64_t>& resolvedVirtualSlot() const { return resolvedVirtualSlot_; }
    void setResolvedVirtualSlot(std::optional<int64_t> s) { resolvedVirtualSlot_ = s; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    bool forceInline_ = false;
    bool startsDeclaredInstance_ = false;
    QZNodePtr receiver_;
    QZSharedName methodName_;
    QZNodeList arguments_;
    std::optional<std::string> resolvedMangledName_, resolvedClassName_;
    std::optional<int64_t> resolvedVirtualSlot_;
};

class QZSubscriptExprNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::SubscriptExpr;
    ~QZSubscriptExprNode() { releaseChildren(base_, index_); }
    QZSubscriptExprNode(QZNodePtr base, QZNodePtr index, QZSourceLocation location);

    const QZNodePtr& base() const { return base_; }
    const QZNodePtr& index() const { return index_; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    QZNodePtr base_, index_;
};

class QZSliceExprNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::SliceExpr;
    ~QZSliceExprNode() { releaseChildren(base_, startExpr_, endExpr_); }
    QZSliceExprNode(QZNodePtr base, QZNodePtr startExpr, QZNodePtr endExpr, bool inclusive,
                    QZSourceLocation location);

    const QZNodePtr& base() const { return base_; }
    const QZNodePtr& startExpr() const { return startExpr_; }
    const QZNodePtr& endExpr() const { return endExpr_; }
    // "..." (true) or ".." (false).
    bool inclusive() const { return inclusive_; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    bool inclusive_;
    QZNodePtr base_, startExpr_, endExpr_;
};

class QZRangeExprNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::RangeExpr;
    ~QZRangeExprNode() { releaseChildren(startExpr_, endExpr_); }
    QZRangeExprNode(QZNodePtr startExpr, QZNodePtr endExpr, bool inclusive,
                    QZSourceLocation location);

    const QZNodePtr& startExpr() const { return startExpr_; }
    const QZNodePtr& endExpr() const { return endExpr_; }
    bool inclusive() const { return inclusive_; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    bool inclusive_;
    QZNodePtr startExpr_, endExpr_;
};

class QZMemberAccessNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::MemberAccess;
    ~QZMemberAccessNode() { releaseChildren(base_); }
    QZMemberAccessNode(QZNodePtr base, QZSharedName memberName, bool isArrow,
                       QZSourceLocation location);

    const QZNodePtr& base() const { return base_; }
    const std::string& memberName() const { return memberName_.str(); }
    // The same name, shared rather than copied by nodes made from this one.
    const QZSharedName& sharedMemberName() const { return memberName_; }
    bool isArrow() const { return isArrow_; }
    QZNodeRef<QZMethodDeclNode> resolvedGetterMethod() const { return getterMethod_.get(); }
    void setResolvedGetterMethod(const QZNodeRef<QZMethodDeclNode>& m) { getterMethod_ = QZMethodLink(m); }
    const std::optional<std::string>& resolvedGetterClass() const { return getterClass_; }
    void setResolvedGetterClass(std::optional<std::string> c) { getterClass_ = std::move(c); }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    bool isArrow_;
    QZNodePtr base_;
    QZSharedName memberName_;
    QZMethodLink getterMethod_;
    std::optional<std::string> getterClass_;
};

class QZTernaryExprNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::TernaryExpr;
    ~QZTernaryExprNode() { releaseChildren(condition_, thenExpr_, elseExpr_); }
    QZTernaryExprNode(QZNodePtr condition, QZNodePtr thenExpr, QZNodePtr elseExpr,
                      QZSourceLocation location);

    const QZNodePtr& condition() const { return condition_; }
    const QZNodePtr& thenExpr() const { return thenExpr_; }
    const QZNodePtr& elseExpr() const { return elseExpr_; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    QZNodePtr condition_, thenExpr_, elseExpr_;
};

class QZCastExprNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::CastExpr;
    ~QZCastExprNode() { releaseChildren(operand_); }
    // The node's resolved type starts as the cast type.
    QZCastExprNode(QZTypePtr castType, QZNodePtr operand, QZSourceLocation location);

    const QZTypePtr& castType() const { return castType_; }
    const QZNodePtr& operand() const { return operand_; }
    bool isFailable() const { return isFailable_; }
    void setIsFailable(bool v) { isFailable_ = v; }
    const std::optional<std::string>& targetClassName() const { return targetClassName_; }
    void setTargetClassName(std::optional<std::string> n) { targetClassName_ = std::move(n); }

    // Visits the operand instead when the visitor has no cast operation.
    void acceptVisitor(QZASTVisitor& visitor);

private:
    bool isFailable_ = false;
    QZTypePtr castType_;
    QZNodePtr operand_;
    std::optional<std::string> targetClassName_;
};

class QZIdentifierNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::Identifier;
    QZIdentifierNode(QZSharedName name, QZSourceLocation location);

    const std::string& identName() const { return identName_.str(); }
    // The same name, shared rather than copied by nodes made from this one.
    const QZSharedName& sharedIdentName() const { return identName_; }
    // The declaration the analysis found for the name where it is written.
    QZNameBinding binding() const { return {bindingKind_, bindingDeclaration_}; }
    void setBinding(QZNameBinding binding) {
        bindingKind_ = binding.kind;
        bindingDeclaration_ = binding.declaration;
    }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    // The binding is kept in its two parts, so that its kind fills the space after the base's
    // fields: names are the most numerous nodes.
    QZNameKind bindingKind_ = QZNameKind::Unresolved;
    QZSharedName identName_;
    const QZASTNode* bindingDeclaration_ = nullptr;
};

class QZLiteralIntNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::LiteralInt;
    // A number the compiler makes, spelt in decimal.
    QZLiteralIntNode(int64_t value, QZSourceLocation location);
    // A written number: the node shares its token's record, which holds both the value and the
    // spelling (one pointer for the most numerous nodes after names).
    QZLiteralIntNode(const QZToken& token, QZSourceLocation location);

    int64_t intValue() const { return written_.intValue(); }

    // How the number was written: a `$` or `%` number may be a bit pattern, whose top bit a
    // signed type reads as its sign; a decimal one means its value. A decimal number past 64 bits
    // gives its digits (its value is the largest the lexer holds); any other, none.
    bool writtenAsBits() const;
    std::string digitsPast64Bits() const;

    void acceptVisitor(QZASTVisitor& visitor);

private:
    QZSharedName written_;
};

class QZLiteralFloatNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::LiteralFloat;
    // The literal's encoded image as the lexer made it: 5 bytes for a float, 8 for a double;
    // ieeeValue is the IEEE value nearest the literal's text (a single for a float literal), which
    // the reference backend uses. Without it the image's value stands for both.
    QZLiteralFloatNode(std::vector<uint8_t> floatData, QZSourceLocation location,
                       std::optional<double> ieeeValue = std::nullopt);

    const std::vector<uint8_t>& floatData() const { return floatData_; }
    const std::optional<double>& ieeeValue() const { return ieeeValue_; }
    // The literal's digits as written (without "_" and "d"); empty for a literal the compiler made.
    const std::string& writtenText() const { return writtenText_; }
    void setWrittenText(std::string text) { writtenText_ = std::move(text); }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    std::vector<uint8_t> floatData_;
    std::optional<double> ieeeValue_;
    std::string writtenText_;
};

class QZLiteralStringNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::LiteralString;
    QZLiteralStringNode(std::string value, QZSourceLocation location);

    const std::string& stringValue() const { return stringValue_; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    std::string stringValue_;
};

class QZLiteralCharNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::LiteralChar;
    QZLiteralCharNode(uint8_t value, QZSourceLocation location);

    uint8_t charValue() const { return charValue_; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    uint8_t charValue_;
};

class QZLiteralBoolNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::LiteralBool;
    QZLiteralBoolNode(bool value, QZSourceLocation location);

    bool boolValue() const { return boolValue_; }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    bool boolValue_;
};

class QZNewExprNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::NewExpr;
    ~QZNewExprNode() { releaseChildren(countExpr_, arguments_); }
    QZNewExprNode(std::optional<std::string> className, QZNodeList arguments,
                  QZSourceLocation location);
    QZNewExprNode(std::optional<std::string> className, QZNodeList arguments, QZNodePtr countExpr,
                  QZSourceLocation location);

    // Absent when the parser found no name after "new".
    const std::optional<std::string>& className() const { return className_; }
    // The analysis names a class written through a typedef by the class's own name.
    void setClassName(std::string name) { className_ = std::move(name); }
    const QZNodeList& arguments() const { return arguments_; }
    // The bracketed element count of an array; null for a single object.
    const QZNodePtr& countExpr() const { return countExpr_; }
    const std::optional<std::string>& resolvedInitMangledName() const { return initMangledName_; }
    void setResolvedInitMangledName(std::optional<std::string> n) { initMangledName_ = std::move(n); }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    std::optional<std::string> className_;
    QZNodeList arguments_;
    QZNodePtr countExpr_;
    std::optional<std::string> initMangledName_;
};

class QZSizeofExprNode : public QZASTNode {
public:
    static constexpr QZNodeKind kKind = QZNodeKind::SizeofExpr;
    ~QZSizeofExprNode() {
        if (auto* expr = std::get_if<QZNodePtr>(&operand_)) releaseChildren(*expr);
    }
    using Operand = std::variant<QZTypePtr, QZNodePtr>;

    QZSizeofExprNode(Operand operand, QZSourceLocation location);

    // Either a type ("sizeof" of a type) or an expression node.
    const Operand& operand() const { return operand_; }
    bool hasTypeOperand() const { return operand_.index() == 0; }
    QZTypePtr typeOperand() const { return hasTypeOperand() ? std::get<0>(operand_) : nullptr; }
    QZNodePtr exprOperand() const { return hasTypeOperand() ? nullptr : std::get<1>(operand_); }

    void acceptVisitor(QZASTVisitor& visitor);

private:
    Operand operand_;
};
