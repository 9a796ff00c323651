// Compile-time folding of initialisers into little-endian bytes: globals never become code, and
// byte-list entries are constant exactly when they fold here.
//
// The integer folder evaluates with its own stack, so an initialiser nested thousands of levels
// deep folds (or fails to) without exhausting the native stack; each node is visited once.
#include <bit>
#include <limits>

#include "frontend/FloatEncoding.h"
#include "lowering/IRLowering.h"

namespace {

// One step of the integer folder: a node whose operands are folded once `expanded` is set.
struct FoldFrame {
    const QZASTNode* node;
    bool expanded;
};

bool foldBinary(QZBinaryOp op, int64_t left, int64_t right, int64_t* out) {
    auto l = static_cast<uint64_t>(left);
    auto r = static_cast<uint64_t>(right);
    switch (op) {
    case QZBinaryOp::Add: *out = static_cast<int64_t>(l + r); return true;
    case QZBinaryOp::Sub: *out = static_cast<int64_t>(l - r); return true;
    case QZBinaryOp::Mul: *out = static_cast<int64_t>(l * r); return true;
    case QZBinaryOp::Div:
    case QZBinaryOp::Mod:
        if (right == 0) return false;
        if (left == std::numeric_limits<int64_t>::min() && right == -1) {
            *out = op == QZBinaryOp::Div ? left : 0;  // wraps to itself, leaves nothing over
            return true;
        }
        *out = op == QZBinaryOp::Div ? left / right : left % right;
        return true;
    case QZBinaryOp::BitAnd: *out = static_cast<int64_t>(l & r); return true;
    case QZBinaryOp::BitOr: *out = static_cast<int64_t>(l | r); return true;
    case QZBinaryOp::BitXor: *out = static_cast<int64_t>(l ^ r); return true;
    case QZBinaryOp::Shl: *out = static_cast<int64_t>(l << (r & 63)); return true;
    case QZBinaryOp::Shr: *out = static_cast<int64_t>(l >> (r & 63)); return true;  // logical
    default: return false;
    }
}

bool foldsAsOperator(const QZASTNode& node) {
    if (node.nodeKind() == QZNodeKind::CastExpr) return true;
    if (node.nodeKind() == QZNodeKind::UnaryExpr) {
        auto op = static_cast<const QZUnaryExprNode&>(node).op();
        return op == QZUnaryOp::Negate || op == QZUnaryOp::Complement || op == QZUnaryOp::LogicalNot;
    }
    if (node.nodeKind() == QZNodeKind::BinaryExpr) {
        return static_cast<int64_t>(static_cast<const QZBinaryExprNode&>(node).op()) <= 9;
    }
    return false;
}

}  // namespace

std::vector<uint8_t> QZIRLowering::packLE(uint64_t value, uint64_t width) {
    std::vector<uint8_t> bytes(width, 0);
    for (uint64_t i = 0; i < width && i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

bool QZIRLowering::tryFoldInitialiserInt(const QZNodePtr& node, int64_t* value) {
    if (!node || !value) return false;
    std::vector<FoldFrame> frames{{node.get(), false}};
    std::vector<int64_t> results;
    while (!frames.empty()) {
        FoldFrame frame = frames.back();
        frames.pop_back();
        const QZASTNode& n = *frame.node;
        switch (n.nodeKind()) {
        case QZNodeKind::LiteralInt: results.push_back(static_cast<const QZLiteralIntNode&>(n).intValue()); continue;
        case QZNodeKind::LiteralChar:
            results.push_back(static_cast<const QZLiteralCharNode&>(n).charValue() & 0xFF);
            continue;
        case QZNodeKind::LiteralBool: results.push_back(static_cast<const QZLiteralBoolNode&>(n).boolValue() ? 1 : 0); continue;
        default: break;
        }
        if (!foldsAsOperator(n)) return false;
        if (!frame.expanded) {
            // Operands are folded first; the operator is applied when it comes off the stack again.
            frames.push_back({frame.node, true});
            QZNodePtr operands[2];
            if (n.nodeKind() == QZNodeKind::CastExpr) operands[0] = static_cast<const QZCastExprNode&>(n).operand();
            else if (n.nodeKind() == QZNodeKind::UnaryExpr) operands[0] = static_cast<const QZUnaryExprNode&>(n).operand();
            else {
                const auto& binary = static_cast<const QZBinaryExprNode&>(n);
                operands[0] = binary.right();  // popped after the left operand
                operands[1] = binary.left();
            }
            for (const auto& operand : operands) {
                if (operand) frames.push_back({operand.get(), false});
            }
            if (!operands[0] || (n.nodeKind() == QZNodeKind::BinaryExpr && !operands[1])) return false;
            continue;
        }
        if (n.nodeKind() == QZNodeKind::CastExpr) continue;  // the operand's value, unchanged
        if (n.nodeKind() == QZNodeKind::UnaryExpr) {
            int64_t operand = results.back();
            auto u = static_cast<uint64_t>(operand);
            switch (static_cast<const QZUnaryExprNode&>(n).op()) {
            case QZUnaryOp::Negate: results.back() = static_cast<int64_t>(0 - u); break;
            case QZUnaryOp::Complement: results.back() = static_cast<int64_t>(~u); break;
            default: results.back() = operand == 0 ? 1 : 0; break;
            }
            continue;
        }
        int64_t right = results.back();
        results.pop_back();
        int64_t left = results.back();
        if (!foldBinary(static_cast<const QZBinaryExprNode&>(n).op(), left, right, &results.back())) return false;
    }
    if (results.size() != 1) return false;
    *value = results.back();
    return true;
}

std::optional<std::vector<uint8_t>> QZIRLowering::tryFoldInitialiser(const QZNodePtr& node,
                                                                    const QZTypePtr& type) const {
    if (!node || !type) return std::nullopt;
    auto array = std::dynamic_pointer_cast<QZArrayType>(type);
    auto list = QZNodeCast<QZBlockNode>(node);
    if (type->kind() == QZTypeKind::Array && array && list) {
        uint64_t width = array->elementType() ? array->elementType()->byteWidth() : 0;
        if (width == 0) return std::nullopt;
        const auto& entries = list->statements();
        uint64_t count = array->elementCount() ? array->elementCount() : entries.size();
        std::vector<uint8_t> bytes(count * width, 0);
        for (uint64_t i = 0; i < count && i < entries.size(); ++i) {
            int64_t value = 0;
            if (!tryFoldInitialiserInt(entries[i], &value)) return std::nullopt;
            for (uint64_t j = 0; j < width; ++j) {
                bytes[i * width + j] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> ((8 * j) % 64));
            }
        }
        return bytes;
    }
    if (type->kind() == QZTypeKind::Float || type->kind() == QZTypeKind::Double) {
        auto literal = QZNodeCast<QZLiteralFloatNode>(node);
        if (!literal) return std::nullopt;
        const auto& image = literal->floatData();
        if (image.size() < QZFloatEncoding::kFloatSize) return std::nullopt;
        double number = image.size() == QZFloatEncoding::kDoubleSize ? QZFloatEncoding::decodeDoubleData(image)
                                                                     : QZFloatEncoding::decodeData(image);
        return packLE(std::bit_cast<uint64_t>(number), 8);
    }
    uint64_t width = type->byteWidth();
    if (width == 0) return std::nullopt;
    int64_t value = 0;
    if (!tryFoldInitialiserInt(node, &value)) return std::nullopt;
    return packLE(static_cast<uint64_t>(value), width);
}
