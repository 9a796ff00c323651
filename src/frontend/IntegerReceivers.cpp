// The rule walks with its own stacks, so an expression nested thousands of levels deep is
// received without exhausting the native stack; each node is looked at a bounded number of
// times per receiver.
#include "frontend/IntegerReceivers.h"

#include <unordered_map>
#include <vector>

#include "frontend/ExprNodes.h"
#include "frontend/IntegerOperationTypes.h"

namespace {

// Operators whose result keeps the bits a narrow shift among their operands would lose.
bool passesToShifts(QZBinaryOp op) {
    return op == QZBinaryOp::Add || op == QZBinaryOp::Sub || op == QZBinaryOp::Mul || op == QZBinaryOp::Div ||
           op == QZBinaryOp::Mod;
}

bool passesToBothOperands(QZBinaryOp op) { return op == QZBinaryOp::BitAnd || op == QZBinaryOp::BitOr || op == QZBinaryOp::BitXor; }

// A plain integer type (an enum counts as its integer); a truth, a float or a pointer is none.
bool isReceivingType(const QZTypePtr& type) { return type && type->isInteger() && type->kind() != QZTypeKind::Bool; }

const QZUnaryExprNode* asUnary(const QZASTNode& node, QZUnaryOp op) {
    if (node.nodeKind() != QZNodeKind::UnaryExpr) return nullptr;
    const auto& unary = static_cast<const QZUnaryExprNode&>(node);
    return unary.op() == op ? &unary : nullptr;
}

// What the rule asks of a node: whether it is a written number shifted by a variable, or an
// operator holding one whose result keeps its bits (a sum, difference, product, quotient,
// remainder, bit operator, negation, complement or right shift of it); and whether a wider
// receiver changes it (such a value, a complement of a value that is no written number, or a bit
// operator or conditional holding one).
struct Traits {
    bool holdsVariableShift = false;
    bool widens = false;
};

using TraitTable = std::unordered_map<const QZASTNode*, Traits>;

// A node's traits; one the rule does not look into has none.
Traits traitsOf(const TraitTable& table, const QZASTNode* node) {
    auto found = node ? table.find(node) : table.end();
    return found == table.end() ? Traits{} : found->second;
}

// The operands whose traits a node's own depend on.
std::vector<const QZASTNode*> partsLookedInto(const QZASTNode& node, const QZIntegerTypes& types) {
    if (node.nodeKind() == QZNodeKind::TernaryExpr) {
        const auto& ternary = static_cast<const QZTernaryExprNode&>(node);
        return {ternary.thenExpr().get(), ternary.elseExpr().get()};
    }
    if (types.writtenValueOf(node)) return {};
    if (const QZUnaryExprNode* unary = asUnary(node, QZUnaryOp::Complement)) return {unary->operand().get()};
    if (const QZUnaryExprNode* unary = asUnary(node, QZUnaryOp::Negate)) return {unary->operand().get()};
    if (node.nodeKind() != QZNodeKind::BinaryExpr) return {};
    const auto& binary = static_cast<const QZBinaryExprNode&>(node);
    if (binary.op() == QZBinaryOp::Shr) return {binary.left().get()};
    if (!passesToShifts(binary.op()) && !passesToBothOperands(binary.op())) return {};
    return {binary.left().get(), binary.right().get()};
}

Traits traitsFrom(const QZASTNode& node, const QZIntegerTypes& types, const TraitTable& table) {
    const auto of = [&table](const QZASTNode* part) { return traitsOf(table, part); };
    if (node.nodeKind() == QZNodeKind::TernaryExpr) {
        const auto& ternary = static_cast<const QZTernaryExprNode&>(node);
        return {false, of(ternary.thenExpr().get()).widens || of(ternary.elseExpr().get()).widens};
    }
    if (types.writtenValueOf(node)) return {};
    // `~(1 << n)` holds the shift's bits as a sum does: `~(1 << n) >> 8` and `~(1 << n) + 1` keep them.
    if (const QZUnaryExprNode* complement = asUnary(node, QZUnaryOp::Complement))
        return {of(complement->operand().get()).holdsVariableShift, true};
    if (const QZUnaryExprNode* negation = asUnary(node, QZUnaryOp::Negate)) {
        const bool shift = of(negation->operand().get()).holdsVariableShift;
        return {shift, shift};
    }
    if (node.nodeKind() != QZNodeKind::BinaryExpr) return {};
    const auto& binary = static_cast<const QZBinaryExprNode&>(node);
    if (binary.op() == QZBinaryOp::Shl) {
        const bool shift = binary.left() && binary.right() && types.writtenValueOf(*binary.left()) &&
                           !types.writtenValueOf(*binary.right());
        return {shift, shift};
    }
    const Traits left = of(binary.left().get());
    // `(1 << n) >> 8` keeps the bits the left shift put past the narrow type.
    if (binary.op() == QZBinaryOp::Shr) return {left.holdsVariableShift, left.holdsVariableShift};
    const Traits right = of(binary.right().get());
    const bool shift = left.holdsVariableShift || right.holdsVariableShift;
    if (passesToShifts(binary.op())) return {shift, shift};
    if (passesToBothOperands(binary.op())) return {shift, left.widens || right.widens};
    return {};
}

// The traits of every node under `root` that the rule looks into, from the inside out.
TraitTable traitsUnder(const QZASTNode& root, const QZIntegerTypes& types) {
    TraitTable table;
    std::vector<std::pair<const QZASTNode*, bool>> stack{{&root, false}};
    while (!stack.empty()) {
        auto [node, expanded] = stack.back();
        stack.pop_back();
        if (expanded) {
            table[node] = traitsFrom(*node, types, table);
            continue;
        }
        stack.push_back({node, true});
        for (const QZASTNode* part : partsLookedInto(*node, types)) {
            if (part) stack.push_back({part, false});
        }
    }
    return table;
}

// A shift, quotient or remainder widened by its receiver into a type narrower than 32 bits keeps
// its own sign: `1 << n` received as an i16 is the u16 32768 for n = 15, the number its writer
// means, a right shift of it brings in zeros (`(1 << n) >> 8` is 128, not -128) and `(1 << n) / 4`
// is 8192. Received as an i32 it is the i32, as C's int arithmetic has it.
QZTypePtr receivedType(const QZASTNode& node, const QZTypePtr& target, const QZIntegerTypes& types) {
    if (node.nodeKind() != QZNodeKind::BinaryExpr || target->byteWidth() >= 4) return target;
    const QZBinaryOp op = static_cast<const QZBinaryExprNode&>(node).op();
    const QZTypePtr type = types.typeOf(node);
    const bool keepsSign = op == QZBinaryOp::Shl || op == QZBinaryOp::Shr || op == QZBinaryOp::Div || op == QZBinaryOp::Mod;
    return keepsSign && type ? QZSameWidthWithSign(target, type->isSigned()) : target;
}

// A negation or a right shift is as wide as what it negates or shifts, or wider (`-(1 << n)` of a
// u8 shift is an i16): where that is narrower than the receiver, the receiver passes through it
// to the value below even where the node itself is as wide as the receiver.
QZASTNode* passedThroughTo(const QZASTNode& node) {
    if (const QZUnaryExprNode* negation = asUnary(node, QZUnaryOp::Negate)) return negation->operand().get();
    if (node.nodeKind() == QZNodeKind::BinaryExpr && static_cast<const QZBinaryExprNode&>(node).op() == QZBinaryOp::Shr)
        return static_cast<const QZBinaryExprNode&>(node).left().get();
    return nullptr;
}

}  // namespace

std::optional<int64_t> QZResolvedIntegerTypes::writtenValueOf(const QZASTNode& node) const {
    switch (node.nodeKind()) {
        case QZNodeKind::LiteralInt: return static_cast<const QZLiteralIntNode&>(node).intValue();
        // A character is the number of its code, so `'A' + 200` is the 265 that `65 + 200` is.
        case QZNodeKind::LiteralChar: return static_cast<const QZLiteralCharNode&>(node).charValue() & 0xFF;
        case QZNodeKind::BinaryExpr: return static_cast<const QZBinaryExprNode&>(node).writtenConstant();
        case QZNodeKind::UnaryExpr: return static_cast<const QZUnaryExprNode&>(node).writtenConstant();
        default: return std::nullopt;
    }
}

void QZReceiveInto(const QZNodePtr& value, const QZTypePtr& target, QZIntegerTypes& types) {
    if (!value || !isReceivingType(target)) return;
    // Only a narrower value can widen, or one a negation or right shift holds: most receivers stop
    // here, before any node below is looked at.
    const auto narrower = [&](const QZASTNode* node) {
        const QZTypePtr type = node ? types.typeOf(*node) : nullptr;
        return isReceivingType(type) && type->byteWidth() < target->byteWidth();
    };
    // A narrower value, or one a chain of negations and right shifts holds (`-(1 << n) >> 4`).
    const auto reached = [&](const QZASTNode* node) {
        for (; node; node = passedThroughTo(*node)) {
            if (narrower(node)) return true;
        }
        return false;
    };
    if (!reached(value.get())) return;
    const TraitTable traits = traitsUnder(*value, types);
    // Each node with the type it is received as: the target's width, and the sign of the shift,
    // quotient or remainder above it, if any.
    std::vector<std::pair<QZASTNode*, QZTypePtr>> pending{{value.get(), target}};
    while (!pending.empty()) {
        auto [node, receiver] = pending.back();
        pending.pop_back();
        if (!node || !traitsOf(traits, node).widens) continue;
        // A negation or right shift as wide as the receiver passes it on in its own type.
        if (!narrower(node)) {
            if (QZASTNode* below = passedThroughTo(*node)) pending.push_back({below, types.typeOf(*node)});
            continue;
        }
        const QZTypePtr received = receivedType(*node, receiver, types);
        types.retype(*node, received);
        if (node->nodeKind() == QZNodeKind::TernaryExpr) {
            auto& ternary = static_cast<QZTernaryExprNode&>(*node);
            pending.push_back({ternary.thenExpr().get(), received});
            pending.push_back({ternary.elseExpr().get(), received});
            continue;
        }
        // `~(1 << n)` is the complement of the wide shift, `~(u16)(1 << n)`, as `~(1 << 9)` is;
        // `i16 d = -(1 << n)` is -1024 for n = 10.
        if (node->nodeKind() == QZNodeKind::UnaryExpr) {
            pending.push_back({static_cast<QZUnaryExprNode&>(*node).operand().get(), received});
            continue;
        }
        if (node->nodeKind() != QZNodeKind::BinaryExpr) continue;
        auto& binary = static_cast<QZBinaryExprNode&>(*node);
        if (binary.op() == QZBinaryOp::Shr) {
            pending.push_back({binary.left().get(), received});
            continue;
        }
        for (QZASTNode* operand : {binary.left().get(), binary.right().get()}) {
            if (!operand) continue;
            // Through a bit operator to both operands; through a sum, product or quotient to the
            // shifts alone.
            if (passesToBothOperands(binary.op()) || (passesToShifts(binary.op()) && traitsOf(traits, operand).holdsVariableShift)) {
                pending.push_back({operand, received});
            }
        }
    }
}
