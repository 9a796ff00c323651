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
    // Operands are held as the values of their types, so a signed comparison of the two is right
    // for both signed and unsigned operands.
    case QZBinaryOp::LogicalAnd: *out = left != 0 && right != 0; return true;
    case QZBinaryOp::LogicalOr: *out = left != 0 || right != 0; return true;
    case QZBinaryOp::Eq: *out = left == right; return true;
    case QZBinaryOp::Ne: *out = left != right; return true;
    case QZBinaryOp::Lt: *out = left < right; return true;
    case QZBinaryOp::Gt: *out = left > right; return true;
    case QZBinaryOp::Le: *out = left <= right; return true;
    case QZBinaryOp::Ge: *out = left >= right; return true;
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
        const auto op = static_cast<const QZBinaryExprNode&>(node).op();
        return op != QZBinaryOp::RotateLeft && op != QZBinaryOp::RotateRight;
    }
    return false;
}

}  // namespace

std::vector<uint8_t> QZIRLowering::packLE(uint64_t value, uint64_t width) {
    std::vector<uint8_t> bytes(width, 0);
    for (uint64_t i = 0; i < width && i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

namespace {

// The value as the cast's target type holds it: cut to its width, then sign-extended when the
// type is signed; a bool is whether the value differs from zero.
int64_t castFolded(int64_t value, const QZTypePtr& target) {
    if (!target) return value;
    if (target->kind() == QZTypeKind::Bool) return value != 0 ? 1 : 0;
    uint64_t width = target->byteWidth();
    if (width == 0 || width >= 8) return value;
    uint64_t bits = 8 * width;
    uint64_t cut = static_cast<uint64_t>(value) & ((uint64_t{1} << bits) - 1);
    if (target->isSigned() && (cut >> (bits - 1)) != 0) cut |= ~((uint64_t{1} << bits) - 1);
    return static_cast<int64_t>(cut);
}

// An operator's result wraps to the integer type the analysis gave it, as the same arithmetic
// does at run time in a function.
int64_t wrappedToType(int64_t value, const QZASTNode& node) {
    const QZTypePtr& type = node.resolvedType();
    return type && type->isInteger() ? castFolded(value, type) : value;
}

bool castsToInteger(const QZCastExprNode& cast) {
    const QZTypePtr& target = cast.castType();
    return !target || target->isInteger() || target->kind() == QZTypeKind::Bool ||
           target->kind() == QZTypeKind::Pointer;
}

}  // namespace

bool QZIRLowering::tryFoldInitialiserInt(const QZNodePtr& node, int64_t* value, const FoldConstants* constants,
                                         FoldFailure* failure) {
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
        case QZNodeKind::Identifier: {
            // An enum member is its value; any other name is no constant.
            const auto& name = static_cast<const QZIdentifierNode&>(n).identName();
            if (!constants) return false;
            auto constant = constants->find(name);
            if (constant == constants->end()) return false;
            results.push_back(constant->second);
            continue;
        }
        default: break;
        }
        if (!foldsAsOperator(n)) return false;
        if (n.nodeKind() == QZNodeKind::CastExpr && !castsToInteger(static_cast<const QZCastExprNode&>(n))) return false;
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
        if (n.nodeKind() == QZNodeKind::CastExpr) {
            results.back() = castFolded(results.back(), static_cast<const QZCastExprNode&>(n).castType());
            continue;
        }
        if (n.nodeKind() == QZNodeKind::UnaryExpr) {
            int64_t operand = results.back();
            auto u = static_cast<uint64_t>(operand);
            switch (static_cast<const QZUnaryExprNode&>(n).op()) {
            case QZUnaryOp::Negate: results.back() = static_cast<int64_t>(0 - u); break;
            case QZUnaryOp::Complement: results.back() = static_cast<int64_t>(~u); break;
            default: results.back() = operand == 0 ? 1 : 0; break;
            }
            results.back() = wrappedToType(results.back(), n);
            continue;
        }
        int64_t right = results.back();
        results.pop_back();
        int64_t left = results.back();
        QZBinaryOp op = static_cast<const QZBinaryExprNode&>(n).op();
        if (!foldBinary(op, left, right, &results.back())) {
            if (failure && right == 0 && (op == QZBinaryOp::Div || op == QZBinaryOp::Mod)) {
                *failure = FoldFailure::DivisionByZero;
            }
            return false;
        }
        results.back() = wrappedToType(results.back(), n);
    }
    if (results.size() != 1) return false;
    *value = results.back();
    return true;
}

std::optional<std::vector<uint8_t>> QZIRLowering::tryFoldInitialiser(const QZNodePtr& node, const QZTypePtr& type,
                                                                    FoldFailure* failure) const {
    if (!node || !type) return std::nullopt;
    auto list = QZNodeCast<QZBlockNode>(node);
    if (list && (type->kind() == QZTypeKind::Array || type->kind() == QZTypeKind::Struct))
        return tryFoldAggregateList(*list, type, failure);
    if (type->kind() == QZTypeKind::Float || type->kind() == QZTypeKind::Double) {
        double number = 0;
        if (!tryFoldInitialiserFloat(node, &number, failure)) return std::nullopt;
        return packLE(std::bit_cast<uint64_t>(number), 8);
    }
    uint64_t width = type->byteWidth();
    if (width == 0) return std::nullopt;
    int64_t value = 0;
    if (!tryFoldInitialiserInt(node, &value, &enumMemberValues, failure)) return std::nullopt;
    return packLE(static_cast<uint64_t>(value), width);
}

std::optional<std::vector<uint8_t>> QZIRLowering::tryFoldAggregateList(const QZBlockNode& list, const QZTypePtr& type,
                                                                      FoldFailure* failure) const {
    uint64_t total = type->byteWidth();
    auto array = std::dynamic_pointer_cast<QZArrayType>(type);
    if (array && array->elementCount() == 0 && array->elementType())
        total = list.statements().size() * array->elementType()->byteWidth();
    if (total == 0) return std::nullopt;
    std::vector<uint8_t> bytes(total, 0);
    // Entries still to place: an entry, the type it initialises and its offset. A stack of our
    // own, so structs nested however deep fold without recursion.
    struct Pending {
        const QZNodePtr* entry;
        const QZBlockNode* list;
        QZTypePtr type;
        uint64_t offset;
        bool inStruct;
    };
    std::vector<Pending> pending{{nullptr, &list, type, 0, false}};
    while (!pending.empty()) {
        Pending item = std::move(pending.back());
        pending.pop_back();
        const QZTypePtr& itemType = item.type;
        const QZBlockNode* inner = item.list ? item.list : QZNodeCast<QZBlockNode>(*item.entry).get();
        if (!itemType) return std::nullopt;
        if (itemType->kind() == QZTypeKind::Array || itemType->kind() == QZTypeKind::Struct) {
            if (!inner) return std::nullopt;  // a whole array or struct from a name or a call
            const auto& entries = inner->statements();
            if (auto elements = std::dynamic_pointer_cast<QZArrayType>(itemType)) {
                const uint64_t width = elements->elementType() ? elements->elementType()->byteWidth() : 0;
                if (width == 0) return std::nullopt;
                for (size_t i = 0; i < entries.size(); ++i)
                    pending.push_back({&entries[i], nullptr, elements->elementType(), item.offset + i * width,
                                       item.inStruct});
            } else if (auto structType = std::dynamic_pointer_cast<QZStructType>(itemType)) {
                const auto& fields = structType->fields();
                for (size_t i = 0; i < entries.size() && i < fields.size(); ++i)
                    pending.push_back({&entries[i], nullptr, fields[i]->fieldType(),
                                       item.offset + fields[i]->byteOffset(), true});
            } else {
                return std::nullopt;
            }
            continue;
        }
        // A float takes each backend's own image, which only a float global's whole bytes are
        // converted to, and a pointer inside a struct each backend's own width and place: such
        // an entry is refused in its own words.
        if (itemType->isFloating() || (item.inStruct && itemType->kind() == QZTypeKind::Pointer)) {
            if (failure) *failure = FoldFailure::FloatOrPointerInList;
            return std::nullopt;
        }
        int64_t value = 0;
        if (inner || !tryFoldInitialiserInt(*item.entry, &value, &enumMemberValues, failure)) return std::nullopt;
        const uint64_t width = itemType->byteWidth();
        for (uint64_t j = 0; j < width && item.offset + j < bytes.size(); ++j)
            bytes[item.offset + j] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> ((8 * j) % 64));
    }
    return bytes;
}

bool QZIRLowering::tryFoldInitialiserFloat(const QZNodePtr& node, double* value, FoldFailure* failure) const {
    // Signs and casts around a float literal; whatever else folds as an integer converts.
    bool negated = false;
    QZNodePtr inner = node;
    while (inner) {
        if (auto unary = QZNodeCast<QZUnaryExprNode>(inner); unary && unary->op() == QZUnaryOp::Negate) {
            negated = !negated;
            inner = unary->operand();
        } else if (auto cast = QZNodeCast<QZCastExprNode>(inner); cast && cast->castType() &&
                                                                  cast->castType()->isFloating()) {
            inner = cast->operand();
        } else {
            break;
        }
    }
    double number = 0;
    if (auto literal = QZNodeCast<QZLiteralFloatNode>(inner)) {
        const auto& image = literal->floatData();
        if (image.size() < QZFloatEncoding::kFloatSize) return false;
        number = image.size() == QZFloatEncoding::kDoubleSize ? QZFloatEncoding::decodeDoubleData(image)
                                                              : QZFloatEncoding::decodeData(image);
    } else {
        int64_t integer = 0;
        if (!tryFoldInitialiserInt(inner, &integer, &enumMemberValues, failure)) return false;
        const QZTypePtr& type = inner->resolvedType();
        // An unsigned 32-bit value converts as the unsigned number it is.
        number = type && !type->isSigned() && type->byteWidth() == 4
                     ? static_cast<double>(static_cast<uint32_t>(integer))
                     : static_cast<double>(integer);
    }
    *value = negated ? -number : number;
    return true;
}
