// Types of binary, unary and postfix expressions, by the one typing of integer operations the
// constant folder shares (IntegerOperationTypes.h). Arithmetic takes the widened operand type,
// a signed with an unsigned operand the signed type that holds both; a comparison, `&&` and `||`
// are bools, and a bool in arithmetic the number 0 or 1; a shift is of the value shifted, and a
// left shift by a constant at least the operand's width widens so the bits are kept; an
// expression of two integer literals takes the type of its constant value.
#include "common/Format.h"
#include "frontend/EnumType.h"
#include "frontend/IntegerOperationTypes.h"
#include "frontend/PointerType.h"
#include "sema/ErrorStandIn.h"
#include "sema/IntegerRanges.h"
#include "frontend/OperatorWords.h"
#include "sema/SemanticAnalyzer.h"
#include "frontend/SpelledExpressions.h"
#include "sema/TruthValues.h"
#include "sema/TypeCasts.h"

namespace {

using qzranges::writtenConstantValue;


}  // namespace

void QZSemanticAnalyzer::visitBinaryExpr(QZBinaryExprNode& node) {
    analyzeSpineChild(node, node.left());
    analyzeNode(node.right());
    typeOperation(node, QZBinaryOpWord(node.op()));
}

// The operands are analysed already: those of an operator the program writes, or the place and
// the value of a compound assignment, whose `x op e` is typed here as that operator written out
// is. `writtenOperator` is the operator as the program writes it, for the messages ("/=").
void QZSemanticAnalyzer::typeOperation(QZBinaryExprNode& node, const char* writtenOperator) {
    // `h == &emit` of an overloaded emit compares with the overload whose type h names.
    if (QZIsComparison(node.op()) && node.left() && node.right()) {
        chooseOverloadForPointer(node.left()->resolvedType(), node.right());
        chooseOverloadForPointer(node.right()->resolvedType(), node.left());
    }
    const QZTypePtr left = node.left() ? node.left()->resolvedType() : nullptr;
    const QZTypePtr right = node.right() ? node.right()->resolvedType() : nullptr;
    const QZBinaryOp op = node.op();
    QZTypePtr type;
    if (!left || !right) {
        type = left ? left : right ? right : QZType::u8Type();
    } else if (QZIsComparison(op)) {
        type = QZType::boolType();  // what its operands are compared in is chosen below
    } else if (op == QZBinaryOp::LogicalAnd || op == QZBinaryOp::LogicalOr) {
        type = QZType::boolType();  // a truth, whatever its operands are
    } else if (op <= QZBinaryOp::BitXor) {
        type = arithmeticOperationType(op, node.left(), node.right(), node.location());
    } else {
        type = QZShiftResultType(op, left, right, node.right());
        if (!type) type = QZType::widenType(left, right);
    }
    // A member or variable of an enum is of its enum, but arithmetic on it gives a number: the
    // enum's integer, so that `Hearts + 1` picks an integer overload and `auto` holds a number.
    if (auto enumType = QZTypeAs<QZEnumType>(type); enumType && !QZIsComparison(op) && enumType->underlyingType())
        type = enumType->underlyingType();
    if (QZTypePtr pointer = pointerArithmeticType(node.op(), left, right)) type = pointer;
    if (!checkRecordComparison(node) || !checkRecordOperands(node)) type = QZErrorStandInType();
    if (QZIsErrorStandIn(left) || QZIsErrorStandIn(right) || !checkOperands(node)) type = QZErrorStandInType();
    node.setResolvedType(type);
    foldBinaryExpr(node);
    // The operands are converted to what the operator computes in; a comparison's to what they
    // are compared in. How a comparison is made is then chosen on its operands as received, as
    // the constant folder makes it: `1 << n` received as an i16 is the u16 32768 for n = 15, and
    // `~x` of a u8 received as an i16 is negative.
    if (op <= QZBinaryOp::BitXor) {
        receiveInto(node.left(), node.resolvedType());
        receiveInto(node.right(), node.resolvedType());
    } else if (QZIsComparison(op) && left && right && !node.writtenConstant()) {
        const QZTypePtr compared = QZComparisonOperandsType(op, left, qzranges::writtenConstantValue(node.left()), right,
                                                            qzranges::writtenConstantValue(node.right()));
        receiveInto(node.left(), compared);
        receiveInto(node.right(), compared);
    }
    chooseComparisonType(node);
    warnComparisonFixedByType(node);
    // The divisor is judged as received: `1024 / (c ? 1 << Shift : 1)` computes the shift wide.
    if (op == QZBinaryOp::Div || op == QZBinaryOp::Mod)
        checkDivisionByZero(node.left(), writtenOperator, node.right(), node.resolvedType(), node.location());
    warnNarrowOperands(node);
    warnSurelyUnmeantOperator(node);
}

QZTypePtr QZSemanticAnalyzer::arithmeticOperationType(QZBinaryOp op, const QZNodePtr& leftNode,
                                                      const QZNodePtr& rightNode, const QZSourceLocation& location) {
    const QZTypePtr& left = leftNode->resolvedType();
    const QZTypePtr& right = rightNode->resolvedType();
    bool noTypeHoldsBoth = false;
    const QZTypePtr type = QZArithmeticResultType(op, left, writtenConstantValue(leftNode), right,
                                                  writtenConstantValue(rightNode), &noTypeHoldsBoth);
    if (noTypeHoldsBoth) warnComputedInI32(left, right, location);
    return type ? type : QZType::widenType(left, right);
}

QZTypePtr QZSemanticAnalyzer::pointerArithmeticType(QZBinaryOp op, const QZTypePtr& left, const QZTypePtr& right) {
    if (op != QZBinaryOp::Add && op != QZBinaryOp::Sub) return nullptr;
    // An array in arithmetic stands for a pointer to its first element.
    auto decayed = [](const QZTypePtr& t) -> QZTypePtr {
        if (auto array = QZTypeAs<QZArrayType>(t)) return QZPointerType::pointerToType(array->elementType());
        return t;
    };
    const QZTypePtr l = decayed(left), r = decayed(right);
    auto isPointer = [](const QZTypePtr& t) { return t && t->kind() == QZTypeKind::Pointer; };
    auto isInteger = [](const QZTypePtr& t) { return t && t->isInteger(); };
    // A pointer moved by an integer is still the pointer, whatever the integer's sign or width.
    if (isPointer(l) && isInteger(right)) return l;
    if (op == QZBinaryOp::Add && isInteger(left) && isPointer(r)) return r;
    // The distance between two pointers counts elements, either way: a signed 32-bit number
    // holds it for every array a backend can hold (an arm64 one may pass 32 KB).
    if (op == QZBinaryOp::Sub && isPointer(l) && isPointer(r)) return QZType::i32Type();
    return nullptr;
}

// An operator over written numbers is typed by the value it computes; so is one over such
// operators, so `960 / 40 * 100` is the 2400 its writer means, not 24 * 100 cut to a u8. A
// comparison of written numbers compares what they mean: `-1 < 4294967295` is true, where a
// comparison in their widened type (i32) would see -1 on both sides.
void QZSemanticAnalyzer::foldBinaryExpr(QZBinaryExprNode& node) {
    std::optional<int64_t> left = writtenConstantValue(node.left());
    std::optional<int64_t> right = writtenConstantValue(node.right());
    if (!left || !right) return;
    if (std::optional<QZWrittenResult> result = QZWrittenBinaryResult(node.op(), *left, *right)) {
        node.setResolvedType(result->type);
        node.setWrittenConstant(result->kept);
        warnWrittenNumberPastWidestType(node, *result);
    }
}

// Written numbers compute in the type their value needs, up to 32 bits; a value past those keeps
// only its low bits, whatever place it is stored into (`1000 * 60 * 60 * 24 * 365` milliseconds
// in a year), so it is said where it is computed.
void QZSemanticAnalyzer::warnWrittenNumberPastWidestType(QZASTNode& node, const QZWrittenResult& result) {
    if (result.kept == result.meant) return;
    diagnostics_.emitWarning(QZWrittenNumberPastWidestTypeWarning(QZNodePtr(&node), result), node.location());
}

void QZSemanticAnalyzer::visitUnaryExpr(QZUnaryExprNode& node) {
    analyzeNode(node.operand());
    QZTypePtr t = node.operand() ? node.operand()->resolvedType() : nullptr;
    if (node.op() == QZUnaryOp::AddressOf) {
        checkAddressOperand(node);
    } else if (!checkSingleValue(node.operand()) || !checkRecordOperand(node)) {
        t = QZErrorStandInType();
    }
    switch (node.op()) {
        case QZUnaryOp::Negate:
        case QZUnaryOp::Complement:
            // A negated or complemented written number is the number it means, typed by its
            // value as a written number is: `~1` is an i8, so `flags & ~1` clears one bit of a
            // u16, not its high byte, and `-(0 - 200)` is the u8 200.
            if (std::optional<int64_t> written = writtenConstantValue(node.operand())) {
                const QZWrittenResult result = QZWrittenUnaryResult(node.op(), *written);
                node.setResolvedType(result.type);
                node.setWrittenConstant(result.kept);
                warnWrittenNumberPastWidestType(node, result);
            } else {
                node.setResolvedType(t ? QZNegatedOrComplementedType(node.op(), t) : QZType::i8Type());
            }
            break;
        case QZUnaryOp::LogicalNot: node.setResolvedType(QZType::boolType()); break;
        case QZUnaryOp::AddressOf:
            node.setResolvedType(t ? QZTypePtr(QZPointerType::pointerToType(t)) : QZType::pointerType());
            if (auto ident = QZNodeCast<QZIdentifierNode>(node.operand())) {
                QZSymbolPtr symbol = currentScope()->lookupSymbol(ident->identName());
                if (symbol && symbol->isFunction()) {
                    const std::string label = "_fn_" + symbol->mangledName().value_or(ident->identName());
                    addressTakenFunctions_.insert(label);
                    // An overload set's address is the overload its target chooses, judged there.
                    const QZScope::Entry* entry = currentScope()->lookupEntry(ident->identName());
                    if (!entry || !entry->isOverloadSet())
                        reportCallOfUndefinedPrototype(ident->identName(), label, node.location());
                }
            }
            break;
        case QZUnaryOp::Deref: {
            auto pointer = QZTypeAs<QZPointerType>(t);
            node.setResolvedType(pointer && pointer->pointeeType() ? pointer->pointeeType() : QZType::u8Type());
            break;
        }
        case QZUnaryOp::PreIncrement:
        case QZUnaryOp::PreDecrement:
            checkPlace(node.operand(), node.op() == QZUnaryOp::PreIncrement ? "'++'" : "'--'", node.location());
            node.setResolvedType(t ? t : QZType::u8Type());
            break;
        default: node.setResolvedType(t ? t : QZType::u8Type()); break;
    }
    if (QZIsErrorStandIn(t)) node.setResolvedType(t);
}

void QZSemanticAnalyzer::visitPostfixExpr(QZPostfixExprNode& node) {
    analyzeSpineChild(node, node.operand());
    const QZTypePtr t = node.operand() ? node.operand()->resolvedType() : nullptr;
    checkPlace(node.operand(), node.postfixOp() == QZPostfixOp::Increment ? "'++'" : "'--'", node.location());
    node.setResolvedType(t ? t : QZType::u8Type());
}
