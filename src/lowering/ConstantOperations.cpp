// An integer operation over constants alone is computed while the program is compiled: `(u32)60
// * 60 * 24` becomes the constant 86400 and `-Run` of an enum member its negative value, so no
// backend spends run time on them. The value is the one the run time would compute, the operands
// converted to the operator's type and the result wrapped to its own (the analysis's types, as
// a global's initialiser is folded). A shift by a count its operand's width cannot take, and a
// division by zero, are left to the run.
#include "frontend/IntegerFolding.h"
#include "lowering/IRLowering.h"

namespace {

bool isIntegerOrBool(const QZTypePtr& type) {
    return type && (type->isInteger() || type->kind() == QZTypeKind::Bool) && type->kind() != QZTypeKind::Pointer;
}

// A written shift count within the width of the value it shifts.
bool countWithinWidth(const QZBinaryExprNode& shift) {
    const QZTypePtr& shifted = shift.left() ? shift.left()->resolvedType() : nullptr;
    auto count = QZNodeCast<QZLiteralIntNode>(shift.right());
    return shifted && count && count->intValue() >= 0 &&
           static_cast<uint64_t>(count->intValue()) < 8 * shifted->byteWidth();
}

}  // namespace

// The operands whose constancy decides the node's, or none for a node that is decided alone:
// `leaf` then says whether it is a constant.
std::vector<const QZASTNode*> QZIRLowering::constantOperands(const QZASTNode& node, bool* leaf) const {
    *leaf = false;
    switch (node.nodeKind()) {
        case QZNodeKind::LiteralInt:
        case QZNodeKind::LiteralChar:
        case QZNodeKind::LiteralBool: *leaf = true; return {};
        case QZNodeKind::Identifier: {
            // Only a name the analysis bound to an enum member, never a variable of its spelling.
            const auto& ident = static_cast<const QZIdentifierNode&>(node);
            *leaf = ident.binding().kind == QZNameKind::NoVariable && ident.resolvedType() &&
                    ident.resolvedType()->kind() == QZTypeKind::Enum && enumMemberValues.count(ident.identName());
            return {};
        }
        case QZNodeKind::CastExpr: {
            const auto& cast = static_cast<const QZCastExprNode&>(node);
            if (!cast.operand() || !isIntegerOrBool(cast.castType()) || !isIntegerOrBool(cast.operand()->resolvedType()))
                return {};
            return {cast.operand().get()};
        }
        case QZNodeKind::UnaryExpr: {
            const auto& unary = static_cast<const QZUnaryExprNode&>(node);
            const QZUnaryOp op = unary.op();
            if (unary.writtenConstant()) {
                *leaf = true;
                return {};
            }
            if ((op != QZUnaryOp::Negate && op != QZUnaryOp::Complement && op != QZUnaryOp::LogicalNot) ||
                !unary.operand() || !isIntegerOrBool(unary.operand()->resolvedType()))
                return {};
            return {unary.operand().get()};
        }
        case QZNodeKind::BinaryExpr: {
            const auto& binary = static_cast<const QZBinaryExprNode&>(node);
            const QZBinaryOp op = binary.op();
            if (binary.writtenConstant()) {
                *leaf = true;
                return {};
            }
            const bool shift = op == QZBinaryOp::Shl || op == QZBinaryOp::Shr;
            const bool foldable = op <= QZBinaryOp::BitXor || (shift && countWithinWidth(binary)) ||
                                  op >= QZBinaryOp::Eq;
            if (!foldable || !binary.left() || !binary.right() || !isIntegerOrBool(binary.left()->resolvedType()) ||
                !isIntegerOrBool(binary.right()->resolvedType()))
                return {};
            return {binary.left().get(), binary.right().get()};
        }
        default: return {};
    }
}

// Walked with a work list of its own, so an expression nested thousands deep is answered without
// deep recursion; each node's answer is kept, so each is decided once.
bool QZIRLowering::isConstantTree(const QZASTNode& root) {
    std::vector<std::pair<const QZASTNode*, bool>> work{{&root, false}};
    while (!work.empty()) {
        auto [node, expanded] = work.back();
        if (constantTrees.count(node)) {
            work.pop_back();
            continue;
        }
        bool leaf = false;
        const std::vector<const QZASTNode*> operands = constantOperands(*node, &leaf);
        if (operands.empty()) {
            constantTrees[node] = leaf;
            work.pop_back();
            continue;
        }
        if (!expanded) {
            work.back().second = true;
            for (const QZASTNode* operand : operands)
                if (!constantTrees.count(operand)) work.push_back({operand, false});
            continue;
        }
        work.pop_back();
        bool all = true;
        for (const QZASTNode* operand : operands) all = all && constantTrees[operand];
        constantTrees[node] = all;
    }
    return constantTrees[&root];
}

QZIRValuePtr QZIRLowering::lowerConstantOperation(const QZASTNode& node) {
    const QZTypePtr& type = node.resolvedType();
    // An operator over written numbers alone is the value the analysis computed already.
    if (node.nodeKind() == QZNodeKind::BinaryExpr && static_cast<const QZBinaryExprNode&>(node).writtenConstant())
        return nullptr;
    if (node.nodeKind() == QZNodeKind::UnaryExpr && static_cast<const QZUnaryExprNode&>(node).writtenConstant())
        return nullptr;
    if (!isIntegerOrBool(type) || !isConstantTree(node)) return nullptr;
    int64_t value = 0;
    // The names the tree holds are enum members, checked above by their binding.
    const QZNodePtr root(const_cast<QZASTNode*>(&node));
    if (!tryFoldInitialiserInt(root, &value, &enumMemberValues)) return nullptr;
    auto irType = irTypeForASTTypeQuiet(type);
    if (!irType) return nullptr;
    return emitInsnOpcode(QZIROpcode::Const, *irType, {QZIROperand::immIWithType(*irType, value)});
}
