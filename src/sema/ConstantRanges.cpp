// Constants that an integer type cannot hold, said at the line that writes them: a value stored
// into a type too narrow for it keeps only its low bits, and a comparison of a variable with a
// constant beyond the variable's range has one result whatever the variable holds (the classic
// `for (u8 i = 0; i < 300; i++)` never ends). Narrowing one variable into another is the
// program's choice and is not warned of.
#include "common/Format.h"
#include "sema/ErrorStandIn.h"
#include "sema/OperatorWords.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TruthValues.h"

namespace {

struct IntegerRange {
    int64_t min;
    int64_t max;
    bool holds(int64_t v) const { return v >= min && v <= max; }
    bool holds(const IntegerRange& other) const { return other.min >= min && other.max <= max; }
};

// The values of a plain integer type; nothing for enums, bools and everything else.
std::optional<IntegerRange> rangeOf(const QZTypePtr& type) {
    if (!type) return std::nullopt;
    switch (type->kind()) {
        case QZTypeKind::U8: return IntegerRange{0, 255};
        case QZTypeKind::I8: return IntegerRange{-128, 127};
        case QZTypeKind::U16: return IntegerRange{0, 65535};
        case QZTypeKind::I16: return IntegerRange{-32768, 32767};
        case QZTypeKind::U32: return IntegerRange{0, 4294967295LL};
        case QZTypeKind::I32: return IntegerRange{-2147483648LL, 2147483647LL};
        default: return std::nullopt;
    }
}

// The value a type of that width and signedness keeps of v.
int64_t storedValue(const QZTypePtr& type, int64_t v) {
    const uint64_t bits = 8 * type->byteWidth();
    const uint64_t mask = bits >= 64 ? ~0ULL : (1ULL << bits) - 1;
    const uint64_t low = static_cast<uint64_t>(v) & mask;
    if (type->isSigned() && bits < 64 && (low >> (bits - 1)) != 0) return static_cast<int64_t>(low | ~mask);
    return static_cast<int64_t>(low);
}

// How a message shows the variable side of a comparison: a name, or a field of a named value.
std::optional<std::string> operandName(const QZNodePtr& node) {
    if (auto ident = QZNodeCast<QZIdentifierNode>(node)) return ident->identName();
    if (auto member = QZNodeCast<QZMemberAccessNode>(node)) {
        auto base = QZNodeCast<QZIdentifierNode>(member->base());
        if (!base || member->resolvedGetterMethod()) return std::nullopt;
        return base->identName() + (member->isArrow() ? "->" : ".") + member->memberName();
    }
    return std::nullopt;
}

// The comparison `v op c` (the variable written first) over every value of v: true or false when
// all of them give one result.
std::optional<bool> fixedResult(QZBinaryOp op, const IntegerRange& v, int64_t c) {
    switch (op) {
        case QZBinaryOp::Lt: return c > v.max ? std::optional(true) : c <= v.min ? std::optional(false) : std::nullopt;
        case QZBinaryOp::Le: return c >= v.max ? std::optional(true) : c < v.min ? std::optional(false) : std::nullopt;
        case QZBinaryOp::Gt: return c < v.min ? std::optional(true) : c >= v.max ? std::optional(false) : std::nullopt;
        case QZBinaryOp::Ge: return c <= v.min ? std::optional(true) : c > v.max ? std::optional(false) : std::nullopt;
        case QZBinaryOp::Eq: return v.holds(c) ? std::nullopt : std::optional(false);
        case QZBinaryOp::Ne: return v.holds(c) ? std::nullopt : std::optional(true);
        default: return std::nullopt;
    }
}

// `c op v` read as `v op' c`.
QZBinaryOp mirrored(QZBinaryOp op) {
    switch (op) {
        case QZBinaryOp::Lt: return QZBinaryOp::Gt;
        case QZBinaryOp::Gt: return QZBinaryOp::Lt;
        case QZBinaryOp::Le: return QZBinaryOp::Ge;
        case QZBinaryOp::Ge: return QZBinaryOp::Le;
        default: return op;
    }
}

}  // namespace

// Folded as the program computes it, named constants and casts included, as an index is.
std::optional<int64_t> QZSemanticAnalyzer::foldedConstantOf(const QZNodePtr& node) {
    return node ? constantIndexOf(node) : std::nullopt;
}

void QZSemanticAnalyzer::warnConstantOutOfRange(const QZTypePtr& target, const QZNodePtr& value) {
    const std::optional<IntegerRange> range = rangeOf(target);
    if (!range || !value || QZIsErrorStandIn(value->resolvedType())) return;
    const std::optional<int64_t> constant = foldedConstantOf(value);
    if (!constant) return;
    // A value of the target's width written either signed or unsigned (`u8 all = -1;`,
    // `i8 top = $FF;`) is the bit pattern its writer meant.
    const int64_t bits = static_cast<int64_t>(8 * target->byteWidth());
    const IntegerRange pattern{-(int64_t{1} << (bits - 1)), static_cast<int64_t>((uint64_t{1} << bits) - 1)};
    if (pattern.holds(*constant)) return;
    diagnostics_.emitWarning(QZFormat("constant %ld does not fit '%@': it is stored as %ld", *constant,
                                      target->displayName(), storedValue(target, *constant)),
                             value->location());
}

void QZSemanticAnalyzer::warnComparisonFixedByType(const QZBinaryExprNode& node) {
    if (!QZIsComparison(node.op()) || QZIsErrorStandIn(node.resolvedType())) return;
    QZNodePtr variable = node.left(), constantSide = node.right();
    QZBinaryOp op = node.op();
    std::optional<int64_t> constant = foldedConstantOf(constantSide);
    if (!constant) {
        std::swap(variable, constantSide);
        op = mirrored(op);
        constant = foldedConstantOf(constantSide);
    }
    if (!constant || foldedConstantOf(variable)) return;
    // A range loop's own test (`for (u8 i in 0...255)`) is made by the parser, every part of it at
    // the loop's `for`; the loop stops at the end of its variable's type whatever the test says.
    // A written comparison never stands where its operand does.
    if (node.left() && sameSourcePosition(node.location(), node.left()->location())) return;
    const std::optional<std::string> name = operandName(variable);
    const QZTypePtr variableType = variable ? variable->resolvedType() : nullptr;
    const std::optional<IntegerRange> range = rangeOf(variableType);
    if (!name || !range || QZIsErrorStandIn(variableType)) return;
    // Said only where the comparison is made as it reads: in a type that holds every value of the
    // variable and the constant itself.
    const QZTypePtr constantType = constantSide->resolvedType();
    if (!constantType || !constantType->isInteger()) return;
    const std::optional<IntegerRange> compared = rangeOf(QZType::widenType(variableType, constantType));
    if (!compared || !compared->holds(*range) || !compared->holds(*constant)) return;
    const std::optional<bool> result = fixedResult(op, *range, *constant);
    if (!result) return;
    diagnostics_.emitWarning(QZFormat("'%@' is a %@, so '%@ %s %ld' is always %s", *name,
                                      variableType->displayName(), *name, QZBinaryOpWord(op), *constant,
                                      *result ? "true" : "false"),
                             node.location());
}
