/*
 * Folds a float constant expression by walking its tree with host doubles, rounding results to
 * what either the 6502's images or IEEE's formats hold. value() does one format per call;
 * castToInteger(), truth() and comparison() call it for both and give a result only where the two
 * agree, otherwise noting the kind of difference through formatsDiffer. Integer subexpressions go
 * to QZFoldIntegerConstant, which gets these same folds through folds(), so the two folders call
 * each other on ever smaller parts of the tree. An empty optional means that nothing was folded.
 */
#include "frontend/FloatFolding.h"

#include <cmath>

#include "frontend/ExprNodes.h"
#include "frontend/FloatEncoding.h"

namespace {

// No type stands for an integer operand, so an integer beside a float computes in the float's
// type, and two integers give no type at all.
QZTypePtr widerFloatType(const QZTypePtr& a, const QZTypePtr& b) {
    if (!a) return b;
    if (!b) return a;
    return a->kind() == QZTypeKind::Double || b->kind() == QZTypeKind::Double ? QZType::doubleType()
                                                                            : QZType::floatType();
}

// Relies on the comparison operators standing together in QZBinaryOp, from Eq to Ge.
bool isOrderOrEquality(QZBinaryOp op) { return op >= QZBinaryOp::Eq && op <= QZBinaryOp::Ge; }

}  // namespace

// The default answers for No as well, with the words for a cast, so the text means something only
// once a fold has reported a difference.
const char* QZFloatFormatsDifferWords(QZFloatFormatsDiffer what) {
    switch (what) {
    case QZFloatFormatsDiffer::Truth:
        return "tests a float for zero that the 6502 float format and the arm64 IEEE format give differently";
    case QZFloatFormatsDiffer::Comparison:
        return "compares floats that the 6502 float format and the arm64 IEEE format give differently";
    default: return "casts a float to an integer that the 6502 float format and the arm64 IEEE format give differently";
    }
}

QZTypePtr QZFloatTypeOf(const QZNodePtr& node) {
    if (!node) return nullptr;
    // A resolved type settles the question: a typed integer node gives none, even with float
    // operands below it. The cases after this serve untyped trees.
    if (const QZTypePtr& type = node->resolvedType()) return type->isFloating() ? type : nullptr;
    switch (node->nodeKind()) {
    case QZNodeKind::LiteralFloat:
        return static_cast<const QZLiteralFloatNode&>(*node).floatData().size() == QZFloatEncoding::kDoubleSize
                   ? QZType::doubleType()
                   : QZType::floatType();
    case QZNodeKind::UnaryExpr: {
        const auto& unary = static_cast<const QZUnaryExprNode&>(*node);
        // Only a negation stays a float; the other unary operators, such as a logical not, give no
        // floating type.
        return unary.op() == QZUnaryOp::Negate ? QZFloatTypeOf(unary.operand()) : nullptr;
    }
    case QZNodeKind::CastExpr: {
        const QZTypePtr& target = static_cast<const QZCastExprNode&>(*node).castType();
        return target && target->isFloating() ? target : nullptr;
    }
    case QZNodeKind::TernaryExpr: {
        const auto& ternary = static_cast<const QZTernaryExprNode&>(*node);
        return widerFloatType(QZFloatTypeOf(ternary.thenExpr()), QZFloatTypeOf(ternary.elseExpr()));
    }
    case QZNodeKind::BinaryExpr: {
        const auto& binary = static_cast<const QZBinaryExprNode&>(*node);
        // Depends on the enum's order: an operator placed after Mod gives no float, so a
        // comparison of two floats counts as an integer value.
        if (binary.op() > QZBinaryOp::Mod) return nullptr;
        return widerFloatType(QZFloatTypeOf(binary.left()), QZFloatTypeOf(binary.right()));
    }
    default: return nullptr;
    }
}

// A missing type is treated as float. The formats part at 16777217 (2^24 + 1): the 6502 float has
// 24 fraction bits below its leading one and holds it exactly, while the IEEE single has 23 and
// rounds it to 16777216.
double QZFloatHeldBy(double number, const QZTypePtr& type, bool ieee) {
    const bool isDouble = type && type->kind() == QZTypeKind::Double;
    if (ieee) return isDouble ? number : static_cast<double>(static_cast<float>(number));
    // The 6502's images round to their nearest value, as its run-time routines do.
    return isDouble ? QZFloatEncoding::decodeDoubleData(QZFloatEncoding::encodeDoubleDouble(number))
                    : QZFloatEncoding::decodeData(QZFloatEncoding::encodeDouble(number));
}

std::optional<int64_t> QZIntegerFromFloat(double number, const QZTypePtr& target) {
    if (!target || !target->isInteger()) return std::nullopt;
    const unsigned bits = static_cast<unsigned>(target->byteWidth() * 8);
    if (bits == 0 || bits > 32) return std::nullopt;
    const double lowest = target->isSigned() ? -std::ldexp(1.0, bits - 1) : 0.0;
    const double highest = target->isSigned() ? std::ldexp(1.0, bits - 1) - 1 : std::ldexp(1.0, bits) - 1;
    // The fraction goes before the range test, so for a u8 255.9 becomes 255 and fits, -0.5
    // becomes zero and fits, and 256.0 gives 0 for being out of range.
    const double whole = std::trunc(number);
    if (std::isnan(whole) || whole < lowest || whole > highest) return 0;
    return static_cast<int64_t>(whole);
}

std::optional<double> QZFloatFolder::value(const QZNodePtr& node, bool ieee) const {
    if (!node) return std::nullopt;
    const QZTypePtr computedIn = QZFloatTypeOf(node);
    if (auto unary = QZNodeCast<QZUnaryExprNode>(node); unary && unary->op() == QZUnaryOp::Negate && computedIn) {
        std::optional<double> operand = value(unary->operand(), ieee);
        if (!operand) return std::nullopt;
        // Needs no rounding, since both formats keep the sign apart from the magnitude.
        return -*operand;
    }
    // Handles casts to a float type only. A cast to an integer type has no computedIn and falls
    // through to the integer folder, which comes back through castToInteger().
    if (auto cast = QZNodeCast<QZCastExprNode>(node); cast && computedIn) {
        std::optional<double> operand = value(cast->operand(), ieee);
        if (!operand) return std::nullopt;
        return QZFloatHeldBy(*operand, computedIn, ieee);
    }
    // A conditional of constants is the arm its condition picks, held in the conditional's type.
    if (auto ternary = QZNodeCast<QZTernaryExprNode>(node); ternary && computedIn) {
        const QZNodePtr& test = ternary->condition();
        std::optional<bool> condition;
        int64_t integer = 0;
        if (QZFloatTypeOf(test)) {
            // truth() demands that both formats agree, so the passes with and without ieee pick
            // the same arm.
            condition = truth(test);
        } else if (QZFoldIntegerConstant(test, &integer, names, folds(), widths, typesOfNames) == QZIntegerFold::Folded) {
            condition = integer != 0;
        }
        if (!condition) return std::nullopt;
        // Only the chosen arm is folded, so the other need not be constant, though its type still
        // counts: `1 ? 2 : 0.5` is 2 held as a float.
        std::optional<double> arm = value(*condition ? ternary->thenExpr() : ternary->elseExpr(), ieee);
        if (!arm) return std::nullopt;
        return QZFloatHeldBy(*arm, computedIn, ieee);
    }
    if (auto literal = QZNodeCast<QZLiteralFloatNode>(node)) {
        const auto& image = literal->floatData();
        // The decoders assert on an image shorter than their format, so a short one is turned away
        // here.
        if (image.size() < QZFloatEncoding::kFloatSize) return std::nullopt;
        // A literal without an IEEE value of its own takes the decoded image's value in both
        // formats.
        if (ieee && literal->ieeeValue()) return *literal->ieeeValue();
        return image.size() == QZFloatEncoding::kDoubleSize ? QZFloatEncoding::decodeDoubleData(image)
                                                            : QZFloatEncoding::decodeData(image);
    }
    // Float arithmetic as the program would compute it at run time: each operand converted to the
    // operator's type and each result rounded to it, in the format asked for.
    auto binary = QZNodeCast<QZBinaryExprNode>(node);
    if (binary && computedIn) {
        std::optional<double> left = value(binary->left(), ieee), right = value(binary->right(), ieee);
        if (!left || !right) return std::nullopt;
        // Operands are rounded before the operator runs, so an integer such as 16777217 beside an
        // IEEE float already enters the sum as 16777216.
        const double l = QZFloatHeldBy(*left, computedIn, ieee), r = QZFloatHeldBy(*right, computedIn, ieee);
        double number = 0;
        switch (binary->op()) {
        case QZBinaryOp::Add: number = l + r; break;
        case QZBinaryOp::Sub: number = l - r; break;
        case QZBinaryOp::Mul: number = l * r; break;
        case QZBinaryOp::Div: number = l / r; break;
        // The result takes the left operand's sign: -7.5 and 2 give -1.5.
        case QZBinaryOp::Mod: number = std::fmod(l, r); break;
        default: return std::nullopt;
        }
        return QZFloatHeldBy(number, computedIn, ieee);
    }
    if (computedIn) return std::nullopt;  // a float the folder does not compute (a call, a variable)
    int64_t integer = 0;
    // Passing folds() lets an integer expression with a float inside it, such as a cast or a
    // comparison, be folded here too.
    const QZIntegerFold folded = QZFoldIntegerConstant(node, &integer, names, folds(), widths, typesOfNames);
    if (folded == QZIntegerFold::DivisionByZero && dividesByZero) *dividesByZero = true;
    if (folded != QZIntegerFold::Folded) return std::nullopt;
    const QZTypePtr& type = node->resolvedType();
    // An unsigned 32-bit value converts as the unsigned number it is.
    if (type && !type->isSigned() && type->byteWidth() == 4) return static_cast<double>(static_cast<uint32_t>(integer));
    return static_cast<double>(integer);
}

std::optional<int64_t> QZFloatFolder::castToInteger(const QZCastExprNode& cast) const {
    const std::optional<double> target = value(cast.operand(), false), ieee = value(cast.operand(), true);
    if (!target || !ieee) return std::nullopt;
    const QZTypePtr& to = cast.castType();
    // A cast to bool is the float's truth.
    if (to && to->kind() == QZTypeKind::Bool) {
        // Tested as a truth rather than truncated: 0.5 is true, though its integer part is 0.
        std::optional<bool> isTrue = truth(cast.operand());
        if (!isTrue) return std::nullopt;
        return *isTrue ? 1 : 0;
    }
    const auto onTarget = QZIntegerFromFloat(*target, to), onReference = QZIntegerFromFloat(*ieee, to);
    // Two empty results compare equal, so a target that QZIntegerFromFloat refuses yields no value
    // without being reported as a format difference.
    if (onTarget != onReference) {
        differ(QZFloatFormatsDiffer::Cast);
        return std::nullopt;
    }
    return onTarget;
}

std::optional<bool> QZFloatFolder::truth(const QZNodePtr& node) const {
    const std::optional<double> target = value(node, false), ieee = value(node, true);
    if (!target || !ieee) return std::nullopt;
    // Compares only whether each value is zero, so two different non-zero values still fold to
    // true. A NaN counts as true, as it is unequal to 0.
    if ((*target != 0) != (*ieee != 0)) {
        differ(QZFloatFormatsDiffer::Truth);
        return std::nullopt;
    }
    return *target != 0;
}

std::optional<bool> QZFloatFolder::comparison(const QZBinaryExprNode& node) const {
    if (!isOrderOrEquality(node.op())) return std::nullopt;
    // The analysis's choice of type comes first; without a floating one, the wider of the
    // operands' float types is used, and a purely integer comparison is left unfolded.
    QZTypePtr comparedIn = node.comparedAs() && node.comparedAs()->isFloating()
                               ? node.comparedAs()
                               : widerFloatType(QZFloatTypeOf(node.left()), QZFloatTypeOf(node.right()));
    if (!comparedIn) return std::nullopt;
    // Index 0 holds the 6502's answer and index 1 IEEE's. `(float)16777217 == 16777216` is false
    // in the first and true in the second, so it is reported and not folded.
    std::optional<bool> results[2];
    for (int ieee = 0; ieee < 2; ++ieee) {
        const std::optional<double> left = value(node.left(), ieee), right = value(node.right(), ieee);
        if (!left || !right) return std::nullopt;
        const double l = QZFloatHeldBy(*left, comparedIn, ieee), r = QZFloatHeldBy(*right, comparedIn, ieee);
        switch (node.op()) {
        case QZBinaryOp::Eq: results[ieee] = l == r; break;
        case QZBinaryOp::Ne: results[ieee] = l != r; break;
        case QZBinaryOp::Lt: results[ieee] = l < r; break;
        case QZBinaryOp::Gt: results[ieee] = l > r; break;
        case QZBinaryOp::Le: results[ieee] = l <= r; break;
        default: results[ieee] = l >= r; break;
        }
    }
    if (results[0] != results[1]) {
        differ(QZFloatFormatsDiffer::Comparison);
        return std::nullopt;
    }
    return results[0];
}

QZFoldFloats QZFloatFolder::folds() const {
    QZFoldFloats out;
    // Each callback copies the folder and so may outlive it, but the copied formatsDiffer and
    // dividesByZero still point at the caller's variables, which must live as long as the
    // callbacks do.
    out.casts = [*this](const QZCastExprNode& cast) { return castToInteger(cast); };
    out.truths = [*this](const QZNodePtr& node) { return truth(node); };
    out.comparisons = [*this](const QZBinaryExprNode& node) { return comparison(node); };
    return out;
}
