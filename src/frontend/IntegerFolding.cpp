// The integer folder evaluates with its own stack, so an expression nested thousands of levels
// deep folds (or fails to) without exhausting the native stack; each node is visited once.
#include "frontend/IntegerFolding.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "frontend/ConstantExpressionTypes.h"
#include "frontend/DeclNodes.h"
#include "frontend/ExprNodes.h"
#include "frontend/FloatEncoding.h"
#include "frontend/FloatFolding.h"
#include "frontend/IntegerComparisons.h"
#include "frontend/PointerType.h"

namespace {

// One step of the integer folder: a node whose operands are folded once `expanded` is set; with
// `settles`, a conditional whose chosen branch has been folded and now stands as the conditional.
struct FoldFrame {
    const QZASTNode* node;
    bool expanded;
    bool settles = false;
};

// A folded value: the number, the integer type it is a value of where known (the analysis's type
// in a typed tree; in one not yet typed the type the analysis will give it, which
// ConstantExpressionTypes gives), and whether it is a written number or an operator over written
// numbers alone, which a comparison with a value of the other sign takes by its own rule. `held`
// is the value as the run time holds it, wrapped to its type at each step: in a typed tree the
// number itself; in one not yet typed the number stays what the arithmetic means (an array's size
// `Run * 100` is 500), while a comparison or a truth test sees `held` (244), as the same test
// does in a body.
struct Folded {
    int64_t value;
    QZTypePtr type;
    bool written;
    int64_t held;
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
    // Values are held as their types hold them, so a negative one is of a signed type, whose
    // right shift keeps the sign; an unsigned value is never negative here.
    case QZBinaryOp::Shr: *out = left >> (r & 63); return true;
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
    if (node.nodeKind() == QZNodeKind::CastExpr || node.nodeKind() == QZNodeKind::BinaryExpr) return true;
    if (node.nodeKind() == QZNodeKind::UnaryExpr) {
        auto op = static_cast<const QZUnaryExprNode&>(node).op();
        return op == QZUnaryOp::Negate || op == QZUnaryOp::Complement || op == QZUnaryOp::LogicalNot;
    }
    return false;
}

bool isRotate(QZBinaryOp op) { return op == QZBinaryOp::RotateLeft || op == QZBinaryOp::RotateRight; }

// A rotate turns the bits within the width of its type, the count taken modulo that width, so it
// folds only where the analysis has typed it.
bool foldRotate(const QZBinaryExprNode& node, int64_t left, int64_t right, int64_t* out) {
    const QZTypePtr& type = node.resolvedType();
    const uint64_t width = type && type->isInteger() ? type->byteWidth() : 0;
    if (width == 0 || width > 4) return false;
    const uint64_t bits = 8 * width;
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    const uint64_t value = static_cast<uint64_t>(left) & mask;
    uint64_t count = static_cast<uint64_t>(right) % bits;
    if (node.op() == QZBinaryOp::RotateRight) count = (bits - count) % bits;
    *out = static_cast<int64_t>(count == 0 ? value : ((value << count) | (value >> (bits - count))) & mask);
    return true;
}

// sizeof of a type whose width the syntax tree knows: a scalar, a pointer, a struct or an array
// of them, as the backend lays it out. A class's instance layout is the lowering's, so it does
// not fold here.
std::optional<int64_t> sizeofValue(const QZSizeofExprNode& node, const QZTargetWidths& widths,
                                   const QZFoldTypeLookup& typesOfNames) {
    QZTypePtr type = node.hasTypeOperand() ? node.typeOperand()
                     : node.exprOperand() ? node.exprOperand()->resolvedType()
                                          : nullptr;
    // Before the analysis, a name's type is the one its declaration gives it, where known.
    if (!type && typesOfNames) {
        if (auto name = QZNodeCast<QZIdentifierNode>(node.exprOperand())) type = typesOfNames(name->identName());
    }
    if (!type || type->kind() == QZTypeKind::Class || type->isAuto()) return std::nullopt;
    const uint64_t width = widths.sizeOf(*type);
    if (width == 0) return std::nullopt;
    return static_cast<int64_t>(width);
}

// The bytes of the number a pointer made of an integer holds: all of the pointer's, as the
// backend lays it out (the 6502's three, bank and address; arm64's eight).
uint64_t pointerNumberBytes(const QZType& pointer, const QZTargetWidths& widths) {
    return widths.pointerBytes().value_or(pointer.byteWidth());
}

// A number made a pointer: its value (signed by its own type already: -1 of an i8 is -1, 255 of
// a u8 is 255) extended by its sign to the pointer's whole width, as C makes it and as code
// makes it at run time. (u8@)-1 is $FFFFFF on the 6502 and all ones on arm64.
int64_t pointerNumber(uint64_t value, const QZType& pointer, const QZTargetWidths& widths) {
    const uint64_t bits = 8 * pointerNumberBytes(pointer, widths);
    return static_cast<int64_t>(bits >= 64 ? value : value & ((uint64_t{1} << bits) - 1));
}

// A u32 made a pointer wider than itself is extended from its bit 31, as an i32 is: on arm64 a
// program's objects lie below 2 GB, so a u32 that held an address gives it back, and one that
// held a sentinel (`(u32)(K@)-1`) gives back the all ones it was, as code does at run time. On the
// 6502 the pointer keeps the u32's low three bytes either way.
int64_t numberMadePointer(int64_t value, const QZTypePtr& source, const QZTypePtr& target, const QZTargetWidths& widths) {
    if (!source || !target || target->kind() != QZTypeKind::Pointer || !source->isInteger() || source->isSigned() ||
        source->byteWidth() != 4 || pointerNumberBytes(*target, widths) <= 4)
        return value;
    return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

// The value as the cast's target type holds it: cut to its width, then sign-extended when the
// type is signed; a bool is whether the value differs from zero; a pointer is the number it
// holds across its whole width (see pointerNumber).
int64_t castFolded(int64_t value, const QZTypePtr& target, const QZTargetWidths& widths = {}) {
    if (!target) return value;
    if (target->kind() == QZTypeKind::Bool) return value != 0 ? 1 : 0;
    if (target->kind() == QZTypeKind::Pointer) return pointerNumber(static_cast<uint64_t>(value), *target, widths);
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

// The type an arithmetic or bit operator's operands are converted to before it computes, where
// the analysis typed it: the operator's own type. None for shifts (computed in their left
// operand's type, which it already holds), comparisons (see comparedOperands) and untyped trees.
QZTypePtr operandsConvertedTo(const QZBinaryExprNode& node) {
    if (node.op() > QZBinaryOp::BitXor) return nullptr;
    const QZTypePtr& type = node.resolvedType();
    return type && type->isInteger() ? type : nullptr;
}

// A comparison's operands as it compares them. Each is held as the value of its type, so they
// compare by their values, as a comparison means, except where a signed and an unsigned operand
// are compared by their bits (a negative written number's pattern, a u32 beside a signed value):
// then both are cut to the type that rule names, as the run time compares them.
void comparedOperands(QZBinaryOp op, Folded& left, Folded& right) {
    const auto writtenValue = [](const Folded& operand) {
        return operand.written ? std::optional<int64_t>(operand.value) : std::nullopt;
    };
    if (QZTypePtr cut = QZComparisonCutType(op, left.type, writtenValue(left), right.type, writtenValue(right))) {
        left.held = castFolded(left.held, cut);
        right.held = castFolded(right.held, cut);
    }
}

// A value as an integer type holds it, or as it is where the type is none.
int64_t heldIn(int64_t value, const QZTypePtr& type) {
    return type && (type->isInteger() || type->kind() == QZTypeKind::Bool) ? castFolded(value, type) : value;
}

// The pointer type of an operand: the analysis's type, or before the analysis the type a cast
// to a pointer names.
const QZType* pointerTypeOf(const QZNodePtr& node) {
    if (!node) return nullptr;
    QZTypePtr type = node->resolvedType();
    if (!type && node->nodeKind() == QZNodeKind::CastExpr) type = static_cast<const QZCastExprNode&>(*node).castType();
    return type && type->kind() == QZTypeKind::Pointer ? type.get() : nullptr;
}

// The bytes one element of the pointer steps over, as the backend lays the element out: an
// untyped pointer steps by bytes; an object's size is the lowering's, so it does not fold.
std::optional<int64_t> elementStep(const QZType& pointer, const QZTargetWidths& widths) {
    // The plain `pointer` type is a pointer kind without a pointee: it steps by bytes.
    const auto* typed = dynamic_cast<const QZPointerType*>(&pointer);
    const QZTypePtr element = typed ? typed->pointeeType() : nullptr;
    if (element && (element->kind() == QZTypeKind::Class || element->isAuto())) return std::nullopt;
    const uint64_t measured = element ? widths.sizeOf(*element) : 0;
    return static_cast<int64_t>(measured == 0 ? 1 : measured);
}

// p - q of two pointers counts the elements between them, as the run time does: the distance of
// their numbers taken as an i32, over the element's size, cut toward zero.
std::optional<int64_t> foldPointerDistance(const QZType& earlier, int64_t later, int64_t before,
                                           const QZTargetWidths& widths) {
    const std::optional<int64_t> size = elementStep(earlier, widths);
    if (!size) return std::nullopt;
    const int64_t bytes = castFolded(static_cast<int64_t>(static_cast<uint64_t>(later) - static_cast<uint64_t>(before)),
                                     QZType::i32Type());
    return bytes / *size;
}

// p + n (or p - n) moves the pointer by n elements, as an element address does at run time: on
// the 6502 (the front end's own widths) within the 16-bit address, its bank byte kept; on a
// backend with wider pointers across the whole number.
std::optional<int64_t> foldPointerMove(const QZType& pointer, int64_t number, int64_t index, bool back,
                                       const QZTargetWidths& widths) {
    const std::optional<int64_t> size = elementStep(pointer, widths);
    if (!size) return std::nullopt;
    const uint64_t offset = static_cast<uint64_t>(index) * static_cast<uint64_t>(*size);
    const uint64_t moved = back ? static_cast<uint64_t>(number) - offset : static_cast<uint64_t>(number) + offset;
    if (widths.pointerBytes()) return pointerNumber(moved, pointer, widths);
    return static_cast<int64_t>((static_cast<uint64_t>(number) & ~uint64_t{0xFFFF}) | (moved & 0xFFFF));
}

bool isFloatValued(const QZNodePtr& node) { return QZFloatTypeOf(node) != nullptr; }

bool isComparison(QZBinaryOp op) { return op >= QZBinaryOp::Eq && op <= QZBinaryOp::Ge; }

// Whether the operand of this operator stands as a truth.
bool takesTruths(const QZASTNode& node) {
    if (node.nodeKind() == QZNodeKind::BinaryExpr) {
        const QZBinaryOp op = static_cast<const QZBinaryExprNode&>(node).op();
        return op == QZBinaryOp::LogicalAnd || op == QZBinaryOp::LogicalOr;
    }
    return node.nodeKind() == QZNodeKind::UnaryExpr &&
           static_cast<const QZUnaryExprNode&>(node).op() == QZUnaryOp::LogicalNot;
}

// The truth of a written float (or a negated one) where no float folder is at hand: whether it
// differs from zero in the 6502's image and in IEEE's alike.
std::optional<bool> writtenFloatTruth(const QZNodePtr& node) {
    const QZASTNode* at = node.get();
    while (at && at->nodeKind() == QZNodeKind::UnaryExpr &&
           static_cast<const QZUnaryExprNode*>(at)->op() == QZUnaryOp::Negate) {
        at = static_cast<const QZUnaryExprNode*>(at)->operand().get();
    }
    if (!at || at->nodeKind() != QZNodeKind::LiteralFloat) return std::nullopt;
    const auto& literal = static_cast<const QZLiteralFloatNode&>(*at);
    const auto& image = literal.floatData();
    if (image.size() < QZFloatEncoding::kFloatSize) return std::nullopt;
    const double target = image.size() == QZFloatEncoding::kDoubleSize ? QZFloatEncoding::decodeDoubleData(image)
                                                                        : QZFloatEncoding::decodeData(image);
    const double ieee = literal.ieeeValue().value_or(target);
    if ((target != 0) != (ieee != 0)) return std::nullopt;
    return target != 0;
}

bool castsToInteger(const QZCastExprNode& cast) {
    const QZTypePtr& target = cast.castType();
    return !target || target->isInteger() || target->kind() == QZTypeKind::Bool ||
           target->kind() == QZTypeKind::Pointer;
}

}  // namespace

QZIntegerFold QZFoldIntegerConstant(const QZNodePtr& node, int64_t* value, const QZFoldNameLookup& names,
                                    const QZFoldFloats& floats, const QZTargetWidths& widths,
                                    const QZFoldTypeLookup& typesOfNames) {
    if (!node || !value) return QZIntegerFold::NotConstant;
    const QZFoldFloatTruth truthOf = floats.truths ? floats.truths : QZFoldFloatTruth(writtenFloatTruth);
    // The types of a tree not yet typed are the ones the analysis will give it.
    std::optional<QZConstantExpressionTypes> untyped;
    QZResolvedIntegerTypes resolved;
    const QZIntegerTypes* types = &resolved;
    const bool typed = QZTypedByTheAnalysis(*node);
    if (!typed) types = &untyped.emplace(node, names);
    const auto typeOf = [types](const QZASTNode& n) { return types->typeOf(n); };
    const auto isWritten = [types](const QZASTNode& n) { return types->writtenValueOf(n).has_value(); };
    std::vector<FoldFrame> frames{{node.get(), false}};
    std::vector<Folded> results;
    // A value the node gives by itself, of the node's own type.
    const auto pushValue = [&results, &typeOf](const QZASTNode& n, int64_t number, bool written) {
        results.push_back({number, typeOf(n), written, number});
    };
    const auto pushTruth = [&results](bool truth) {
        results.push_back({truth ? 1 : 0, QZType::boolType(), false, truth ? 1 : 0});
    };
    while (!frames.empty()) {
        FoldFrame frame = frames.back();
        frames.pop_back();
        const QZASTNode& n = *frame.node;
        if (frame.settles) {
            // The conditional's value is its branch's converted to the conditional's type, as the
            // run time converts it: `c ? -3 : Big` of a u32 member 4294967295 is an i32 -1, which a
            // shift or a division after it takes as -1. In a tree not yet typed the number stays
            // what the branch means, as an operator's does there. No written number.
            Folded& chosen = results.back();
            chosen.type = typeOf(n);
            chosen.held = heldIn(chosen.held, chosen.type);
            if (typed) chosen.value = heldIn(chosen.value, chosen.type);
            chosen.written = false;
            continue;
        }
        // A written number, or an operator over written numbers alone, is the number its typing
        // gives, cut to 32 bits past them as in a body.
        if (!frame.expanded) {
            if (std::optional<int64_t> written = types->writtenValueOf(n)) {
                pushValue(n, *written, true);
                continue;
            }
        }
        switch (n.nodeKind()) {
        case QZNodeKind::LiteralInt: pushValue(n, static_cast<const QZLiteralIntNode&>(n).intValue(), true); continue;
        case QZNodeKind::LiteralChar:
            pushValue(n, static_cast<const QZLiteralCharNode&>(n).charValue() & 0xFF, true);
            continue;
        case QZNodeKind::LiteralBool:
            pushValue(n, static_cast<const QZLiteralBoolNode&>(n).boolValue() ? 1 : 0, false);
            continue;
        case QZNodeKind::SizeofExpr: {
            std::optional<int64_t> width = sizeofValue(static_cast<const QZSizeofExprNode&>(n), widths, typesOfNames);
            if (!width) return QZIntegerFold::NotConstant;
            pushValue(n, *width, false);
            continue;
        }
        case QZNodeKind::TernaryExpr: {
            // A conditional of constants is the branch its condition picks; only that branch need fold.
            // The condition folds first; the branch it picks then stands where the conditional was.
            const auto& ternary = static_cast<const QZTernaryExprNode&>(n);
            if (!frame.expanded) {
                if (!ternary.condition()) return QZIntegerFold::NotConstant;
                frames.push_back({frame.node, true});
                if (isFloatValued(ternary.condition())) {
                    std::optional<bool> truth = truthOf(ternary.condition());
                    if (!truth) return QZIntegerFold::NotConstant;
                    pushTruth(*truth);
                    continue;
                }
                frames.push_back({ternary.condition().get(), false});
                continue;
            }
            const bool condition = results.back().held != 0;
            results.pop_back();
            const QZNodePtr& branch = condition ? ternary.thenExpr() : ternary.elseExpr();
            if (!branch) return QZIntegerFold::NotConstant;
            frames.push_back({frame.node, true, true});
            frames.push_back({branch.get(), false});
            continue;
        }
        case QZNodeKind::Identifier: {
            // An enum member is its value, of its enum's type; any other name is no constant.
            std::optional<QZNamedConstant> constant =
                names ? names(static_cast<const QZIdentifierNode&>(n).identName()) : std::nullopt;
            if (!constant) return QZIntegerFold::NotConstant;
            results.push_back({constant->value, typeOf(n), false, constant->value});
            continue;
        }
        default: break;
        }
        if (n.nodeKind() == QZNodeKind::CastExpr && !frame.expanded) {
            const auto& cast = static_cast<const QZCastExprNode&>(n);
            if (isFloatValued(cast.operand())) {
                std::optional<int64_t> converted = floats.casts ? floats.casts(cast) : std::nullopt;
                if (!converted) return QZIntegerFold::NotConstant;
                pushValue(n, *converted, false);
                continue;
            }
        }
        if (n.nodeKind() == QZNodeKind::BinaryExpr && !frame.expanded) {
            // A comparison with a float operand compares floats, which the float folder does.
            const auto& binary = static_cast<const QZBinaryExprNode&>(n);
            if (isComparison(binary.op()) && (isFloatValued(binary.left()) || isFloatValued(binary.right()))) {
                std::optional<bool> holds = floats.comparisons ? floats.comparisons(binary) : std::nullopt;
                if (!holds) return QZIntegerFold::NotConstant;
                pushTruth(*holds);
                continue;
            }
        }
        if (!foldsAsOperator(n)) return QZIntegerFold::NotConstant;
        if (n.nodeKind() == QZNodeKind::CastExpr && !castsToInteger(static_cast<const QZCastExprNode&>(n))) return QZIntegerFold::NotConstant;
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
                if (!operand) continue;
                if (takesTruths(n) && isFloatValued(operand)) {
                    // A float as a truth is whether it differs from zero, which its own folder says.
                    // Its result stands before the other operand's only for a float right
                    // operand, which `&&` and `||` of constants may take either way round.
                    std::optional<bool> truth = truthOf(operand);
                    if (!truth) return QZIntegerFold::NotConstant;
                    pushTruth(*truth);
                    continue;
                }
                frames.push_back({operand.get(), false});
            }
            if (!operands[0] || (n.nodeKind() == QZNodeKind::BinaryExpr && !operands[1])) return QZIntegerFold::NotConstant;
            continue;
        }
        if (n.nodeKind() == QZNodeKind::CastExpr) {
            const QZTypePtr& target = static_cast<const QZCastExprNode&>(n).castType();
            const Folded& operand = results.back();
            results.back() = {castFolded(numberMadePointer(operand.value, operand.type, target, widths), target, widths),
                              typeOf(n), false,
                              castFolded(numberMadePointer(operand.held, operand.type, target, widths), target, widths)};
            continue;
        }
        if (n.nodeKind() == QZNodeKind::UnaryExpr) {
            Folded& operand = results.back();
            const QZUnaryOp op = static_cast<const QZUnaryExprNode&>(n).op();
            const auto apply = [op](int64_t of) {
                const auto u = static_cast<uint64_t>(of);
                if (op == QZUnaryOp::Negate) return static_cast<int64_t>(0 - u);
                if (op == QZUnaryOp::Complement) return static_cast<int64_t>(~u);
                return int64_t{of == 0 ? 1 : 0};
            };
            // A truth is tested as the run time holds the value.
            const int64_t number = op == QZUnaryOp::LogicalNot ? apply(operand.held) : apply(operand.value);
            const QZTypePtr type = typeOf(n);
            operand = {wrappedToType(number, n), type, isWritten(n), heldIn(apply(operand.held), type)};
            continue;
        }
        Folded right = results.back();
        results.pop_back();
        Folded left = results.back();
        const auto& binary = static_cast<const QZBinaryExprNode&>(n);
        QZBinaryOp op = binary.op();
        const QZType* earlier = op == QZBinaryOp::Sub ? pointerTypeOf(binary.right()) : nullptr;
        if (earlier && pointerTypeOf(binary.left())) {
            const std::optional<int64_t> count = foldPointerDistance(*earlier, left.value, right.value, widths);
            if (!count) return QZIntegerFold::NotConstant;
            results.back() = {*count, typeOf(n), false, *count};
            continue;
        }
        // A pointer moved by a number: p + n, p - n or n + p.
        const QZType* leftPointer = pointerTypeOf(binary.left());
        const QZType* rightPointer = op == QZBinaryOp::Add && !leftPointer ? pointerTypeOf(binary.right()) : nullptr;
        if ((op == QZBinaryOp::Add || op == QZBinaryOp::Sub) && (leftPointer || rightPointer)) {
            const std::optional<int64_t> address =
                leftPointer ? foldPointerMove(*leftPointer, left.value, right.value, op == QZBinaryOp::Sub, widths)
                            : foldPointerMove(*rightPointer, right.value, left.value, false, widths);
            if (!address) return QZIntegerFold::NotConstant;
            results.back() = {*address, typeOf(n), false, *address};
            continue;
        }
        // Pointers are ordered as unsigned numbers: arm64's (u8@)-1 is all ones, above every
        // other address and above the null pointer 0, so where either side is a pointer the sign
        // bit of both is turned over to order them as int64s.
        if (isComparison(op) && (leftPointer || pointerTypeOf(binary.right()))) {
            for (Folded* operand : {&left, &right}) {
                operand->value = static_cast<int64_t>(static_cast<uint64_t>(operand->value) ^ (uint64_t{1} << 63));
                operand->held = static_cast<int64_t>(static_cast<uint64_t>(operand->held) ^ (uint64_t{1} << 63));
            }
        }
        const QZTypePtr type = typeOf(n);
        if (QZTypePtr common = operandsConvertedTo(binary)) {
            left.value = castFolded(left.value, common);
            right.value = castFolded(right.value, common);
        }
        int64_t number = 0;
        if (isRotate(op)) {
            if (!foldRotate(binary, left.value, right.value, &number)) return QZIntegerFold::NotConstant;
        } else if (!foldBinary(op, left.value, right.value, &number)) {
            return right.value == 0 && (op == QZBinaryOp::Div || op == QZBinaryOp::Mod) ? QZIntegerFold::DivisionByZero
                                                                                       : QZIntegerFold::NotConstant;
        }
        // The run time's value: operands converted to the type the operator computes in, or cut as
        // a comparison of the two signs is made; a comparison and a logical operator give it alone.
        if (isComparison(op)) comparedOperands(op, left, right);
        else if (op <= QZBinaryOp::BitXor && type && type->isInteger()) {
            left.held = castFolded(left.held, type);
            right.held = castFolded(right.held, type);
        }
        int64_t held = number;
        if (!isRotate(op) && !foldBinary(op, left.held, right.held, &held)) held = number;
        if (op >= QZBinaryOp::LogicalAnd) number = held;
        results.back() = {wrappedToType(number, n), type, isWritten(n), heldIn(held, type)};
    }
    if (results.size() != 1) return QZIntegerFold::NotConstant;
    *value = results.back().value;
    return QZIntegerFold::Folded;
}
