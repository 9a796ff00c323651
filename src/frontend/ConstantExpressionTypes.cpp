// The tree is typed with its own stack, from the inside out as the analysis types it, so an
// expression nested thousands of levels deep is typed without exhausting the native stack.
#include "frontend/ConstantExpressionTypes.h"

#include <vector>

#include "frontend/ExprNodes.h"
#include "frontend/IntegerComparisons.h"
#include "frontend/IntegerOperationTypes.h"

namespace {

// Relies on QZBinaryOp listing the comparisons together, from Eq to Ge; an operator inserted
// between them would be typed as a comparison.
bool comparesTwo(QZBinaryOp op) { return op >= QZBinaryOp::Eq && op <= QZBinaryOp::Ge; }

bool isPointerType(const QZTypePtr& type) { return type && type->kind() == QZTypeKind::Pointer; }

bool isIntegerType(const QZTypePtr& type) { return type && type->isInteger(); }

// The operands a node computes from, typed before it; a sizeof's operand is not computed.
std::vector<QZASTNode*> operandsOf(QZASTNode& node) {
    // A child may be null here, and the constructor skips it. Kinds that fall to the default count
    // as leaves, so nothing below them gets an entry.
    switch (node.nodeKind()) {
        case QZNodeKind::UnaryExpr: return {static_cast<QZUnaryExprNode&>(node).operand().get()};
        case QZNodeKind::CastExpr: return {static_cast<QZCastExprNode&>(node).operand().get()};
        case QZNodeKind::BinaryExpr: {
            auto& binary = static_cast<QZBinaryExprNode&>(node);
            return {binary.left().get(), binary.right().get()};
        }
        case QZNodeKind::TernaryExpr: {
            auto& ternary = static_cast<QZTernaryExprNode&>(node);
            return {ternary.condition().get(), ternary.thenExpr().get(), ternary.elseExpr().get()};
        }
        default: return {};
    }
}

// A node the analysis typed, taken as it typed it with all below it; a cast has its type from
// its birth, and is typed here as any other node.
bool analysed(const QZASTNode& node) { return node.resolvedType() && node.nodeKind() != QZNodeKind::CastExpr; }

}  // namespace

// Walks through a chain of casts to the first node that is not one: for `(u8)(u16)x` the answer is
// whether x has a resolved type. A cast without an operand counts as not analysed.
bool QZTypedByTheAnalysis(const QZASTNode& node) {
    const QZASTNode* at = &node;
    while (at->nodeKind() == QZNodeKind::CastExpr) {
        const QZNodePtr& operand = static_cast<const QZCastExprNode*>(at)->operand();
        if (!operand) return false;
        at = operand.get();
    }
    return analysed(*at);
}

// Each node is stacked twice: popped with false it stacks itself again with true and then its
// operands, and popped with true it is typed. For `a + b` the order is a, b, then the sum, so
// type() finds the operands' entries ready.
QZConstantExpressionTypes::QZConstantExpressionTypes(const QZNodePtr& root, const QZFoldNameLookup& names) {
    if (!root) return;
    std::vector<std::pair<QZASTNode*, bool>> stack{{root.get(), false}};
    while (!stack.empty()) {
        auto [node, expanded] = stack.back();
        stack.pop_back();
        if (expanded) {
            type(*node, names);
            continue;
        }
        stack.push_back({node, true});
        // Nothing below an analysed node is visited; its second pop reaches type(), which returns
        // at once.
        if (analysed(*node)) continue;
        // Operands from the first, as the analysis visits them.
        const std::vector<QZASTNode*> operands = operandsOf(*node);
        // Pushed last to first, because the stack hands back the latest push first. The order
        // shows in pastWidestType_, which is filled as nodes are typed.
        for (auto operand = operands.rbegin(); operand != operands.rend(); ++operand) {
            if (*operand) stack.push_back({*operand, false});
        }
    }
}

// The node's own type wins over an entry. Null means that the node was not reached, as below a
// sizeof, or that no rule here gave it a type.
QZTypePtr QZConstantExpressionTypes::typeOf(const QZASTNode& node) const {
    if (analysed(node)) return node.resolvedType();
    auto found = entries_.find(&node);
    return found == entries_.end() ? nullptr : found->second.type;
}

std::optional<int64_t> QZConstantExpressionTypes::writtenValueOf(const QZASTNode& node) const {
    if (analysed(node)) return QZResolvedIntegerTypes().writtenValueOf(node);
    auto found = entries_.find(&node);
    return found == entries_.end() ? std::nullopt : found->second.written;
}

// Changes the type alone and leaves the written value as it was. This is how QZReceiveInto, given
// *this, can widen a node that already has its entry.
void QZConstantExpressionTypes::retype(QZASTNode& node, const QZTypePtr& type) { entries_[&node].type = type; }

// Returns a copy, so a caller keeps the operand's type as it stood before any later retype().
QZConstantExpressionTypes::Entry QZConstantExpressionTypes::entryOf(const QZNodePtr& node) const {
    if (!node) return {};
    return {typeOf(*node), writtenValueOf(*node)};
}

void QZConstantExpressionTypes::type(QZASTNode& node, const QZFoldNameLookup& names) {
    if (analysed(node)) return;
    // Creates the entry even for a kind that sets nothing below, which then reads as a null type.
    // References into an unordered_map outlast later insertions, so this one stays usable while
    // other nodes are retyped.
    Entry& entry = entries_[&node];
    switch (node.nodeKind()) {
        case QZNodeKind::LiteralInt: {
            const int64_t value = static_cast<const QZLiteralIntNode&>(node).intValue();
            entry = {QZWrittenNumberType(value), value};
            return;
        }
        case QZNodeKind::LiteralChar:
            // The mask keeps the value within 0 to 255, the range of the u8 it is given: -1
            // becomes 255.
            entry = {QZType::u8Type(), static_cast<const QZLiteralCharNode&>(node).charValue() & 0xFF};
            return;
        case QZNodeKind::LiteralBool: entry.type = QZType::boolType(); return;
        case QZNodeKind::LiteralFloat:
            entry.type = static_cast<const QZLiteralFloatNode&>(node).floatData().size() == 8 ? QZType::doubleType()
                                                                                              : QZType::floatType();
            return;
        case QZNodeKind::SizeofExpr: entry.type = QZType::u16Type(); return;
        case QZNodeKind::Identifier: {
            // Only the constant's type is recorded, not its value as a written number, so
            // operators over a name go by type. An empty lookup or an unknown name leaves the type
            // null.
            std::optional<QZNamedConstant> constant =
                names ? names(static_cast<const QZIdentifierNode&>(node).identName()) : std::nullopt;
            if (constant) entry.type = constant->type;
            return;
        }
        case QZNodeKind::CastExpr: {
            const auto& cast = static_cast<const QZCastExprNode&>(node);
            // No written value is kept: in `(u8)5 + 1` the left side counts by its type, and the
            // sum is not folded as two written numbers.
            entry.type = cast.castType();
            // `(u16)~bit` is the complement of the widened bit, as `u16 m = ~bit` is.
            QZReceiveInto(cast.operand(), cast.castType(), *this);
            return;
        }
        case QZNodeKind::UnaryExpr: {
            const auto& unary = static_cast<const QZUnaryExprNode&>(node);
            const Entry operand = entryOf(unary.operand());
            if (unary.op() == QZUnaryOp::LogicalNot) {
                entry.type = QZType::boolType();
            } else if (unary.op() == QZUnaryOp::Negate || unary.op() == QZUnaryOp::Complement) {
                // A written operand gives a written result, so in `-5 + 3` the -5 can still be
                // combined with the 3 by value. Otherwise the operand needs an integer type, or
                // the node stays untyped.
                if (operand.written) {
                    typeWritten(node, QZWrittenUnaryResult(unary.op(), *operand.written));
                } else if (isIntegerType(operand.type)) {
                    entry.type = QZNegatedOrComplementedType(unary.op(), operand.type);
                }
            }
            return;
        }
        case QZNodeKind::BinaryExpr: typeBinary(static_cast<QZBinaryExprNode&>(node)); return;
        case QZNodeKind::TernaryExpr: {
            const auto& ternary = static_cast<const QZTernaryExprNode&>(node);
            // The result type depends on both branches, so they are typed first and receive the
            // common type afterwards. The condition has no part in it.
            const Entry a = entryOf(ternary.thenExpr()), b = entryOf(ternary.elseExpr());
            const QZTypePtr type = QZConditionalResultType(a.type, a.written, b.type, b.written);
            entries_[&node].type = type;
            QZReceiveInto(ternary.thenExpr(), type, *this);
            QZReceiveInto(ternary.elseExpr(), type, *this);
            return;
        }
        default: return;
    }
}

// Tries the operands as two written numbers first, then goes by operator group. The groups are
// tested in order, and the later tests rely on the earlier ones having taken their operators out.
void QZConstantExpressionTypes::typeBinary(QZBinaryExprNode& node) {
    const QZBinaryOp op = node.op();
    const Entry left = entryOf(node.left()), right = entryOf(node.right());
    const auto typeOfOperand = [](const Entry& operand) {
        return operand.type ? operand.type : operand.written ? QZWrittenNumberType(*operand.written) : nullptr;
    };
    const QZTypePtr leftType = typeOfOperand(left), rightType = typeOfOperand(right);
    if (left.written && right.written) {
        // An empty result falls through to the rules by type below.
        if (std::optional<QZWrittenResult> result = QZWrittenBinaryResult(op, *left.written, *right.written)) {
            typeWritten(node, *result);
            return;
        }
    }
    QZTypePtr type;
    // The result is a bool, but the operands must be computed in a type common to both, known only
    // now that each side has its own.
    if (comparesTwo(op)) {
        type = QZType::boolType();
        const QZTypePtr compared = QZComparisonOperandsType(op, leftType, left.written, rightType, right.written);
        QZReceiveInto(node.left(), compared, *this);
        QZReceiveInto(node.right(), compared, *this);
    } else if (op == QZBinaryOp::LogicalAnd || op == QZBinaryOp::LogicalOr) {
        type = QZType::boolType();
    } else if (op <= QZBinaryOp::BitXor) {
        type = QZArithmeticResultType(op, leftType, left.written, rightType, right.written);
        // A pointer moved by an integer is still the pointer; the distance of two counts in an i32.
        if ((op == QZBinaryOp::Add || op == QZBinaryOp::Sub) && isPointerType(leftType) && isIntegerType(rightType)) {
            type = leftType;
        } else if (op == QZBinaryOp::Add && isIntegerType(leftType) && isPointerType(rightType)) {
            type = rightType;
        } else if (op == QZBinaryOp::Sub && isPointerType(leftType) && isPointerType(rightType)) {
            type = QZType::i32Type();
        }
        QZReceiveInto(node.left(), type, *this);
        QZReceiveInto(node.right(), type, *this);
    } else {
        // The shift's type is not handed on to its operands here; a wider receiver above may still
        // retype them.
        type = QZShiftResultType(op, leftType, rightType, node.right());
    }
    entries_[&node] = {type, std::nullopt};
}

// Records the value the result type holds, so operators above compute with it. For 65536 * 65536
// the meant value is 4294967296 and its low 32 bits are 0; the two differ, so the node is also
// listed in pastWidestType_.
void QZConstantExpressionTypes::typeWritten(QZASTNode& node, const QZWrittenResult& result) {
    entries_[&node] = {result.type, result.kept};
    if (result.kept != result.meant) pastWidestType_.push_back({QZNodePtr(&node), result});
}
