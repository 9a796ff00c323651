// Constants that an integer type cannot hold, said at the line that writes them: a value stored
// into a type too narrow for it keeps only its low bits, and a comparison of a variable with a
// constant beyond the variable's range has one result whatever the variable holds (the classic
// `for (u8 i = 0; i < 300; i++)` never ends). Narrowing one variable into another is the
// program's choice and is not warned of.
#include <utility>

#include "common/Format.h"
#include "sema/ErrorStandIn.h"
#include "sema/IntegerRanges.h"
#include "frontend/OperatorWords.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TruthValues.h"
#include "sema/TypeQueries.h"

namespace {

using qzranges::fixedResult;
using qzranges::IntegerRange;
using qzranges::mirrored;
using qzranges::rangeOf;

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

// Whether the value is made of decimal numbers alone, by arithmetic: such a value means a
// number. A `$` or `%` number, a character, a name, a cast or a bit operator may mean bits.
bool writtenInDecimalAlone(const QZNodePtr& node) {
    if (auto literal = QZNodeCast<QZLiteralIntNode>(node)) return !literal->writtenAsBits();
    if (auto unary = QZNodeCast<QZUnaryExprNode>(node)) {
        return unary->op() == QZUnaryOp::Negate && writtenInDecimalAlone(unary->operand());
    }
    if (auto binary = QZNodeCast<QZBinaryExprNode>(node)) {
        switch (binary->op()) {
            case QZBinaryOp::Add:
            case QZBinaryOp::Sub:
            case QZBinaryOp::Mul:
            case QZBinaryOp::Div:
            case QZBinaryOp::Mod: return writtenInDecimalAlone(binary->left()) && writtenInDecimalAlone(binary->right());
            default: return false;
        }
    }
    return false;
}

}  // namespace

// Folded as the program computes it, named constants and casts included, as an index is.
std::optional<int64_t> QZSemanticAnalyzer::foldedConstantOf(const QZNodePtr& node) {
    return node ? constantIndexOf(node) : std::nullopt;
}

void QZSemanticAnalyzer::warnConstantOutOfRange(const QZTypePtr& target, const QZNodePtr& value) {
    if (!target || !value || QZIsErrorStandIn(value->resolvedType())) return;
    // A number past 64 bits is read as the largest one, of which a type keeps its low bits.
    if (auto literal = QZNodeCast<QZLiteralIntNode>(value); literal && !literal->digitsPast64Bits().empty() &&
                                                            target->isInteger() && target->byteWidth() <= 8) {
        const uint64_t kept = target->byteWidth() >= 8 ? ~0ULL : (1ULL << (8 * target->byteWidth())) - 1;
        diagnostics_.emitWarning(QZFormat("constant %@ does not fit '%@': it is stored as %@",
                                          literal->digitsPast64Bits(), target->displayName(),
                                          target->isSigned() ? std::string("-1") : std::to_string(kept)),
                                 value->location());
        return;
    }
    const std::optional<IntegerRange> range = rangeOf(target);
    if (!range) return;
    const std::optional<int64_t> constant = foldedConstantOf(value);
    if (!constant) return;
    // A value of the target's width written either signed or unsigned (`u8 all = -1;`,
    // `i8 top = $FF;`) is the bit pattern its writer meant; a decimal number past a signed type's
    // top (`i8 y = 200;`, `i16 z = 16384 * 2;`) means its value, which the type cannot hold.
    const int64_t bits = static_cast<int64_t>(8 * target->byteWidth());
    const IntegerRange pattern{-(int64_t{1} << (bits - 1)), static_cast<int64_t>((uint64_t{1} << bits) - 1)};
    if (pattern.holds(*constant) && (range->holds(*constant) || *constant < 0 || !writtenInDecimalAlone(value))) {
        return;
    }
    // `u16 notHigh = ~HIGH_BIT;`: a complement takes the width of what receives it, so the bits
    // of an operand that fits are turned there, and the value stored is the one meant.
    if (auto complement = QZNodeCast<QZUnaryExprNode>(value); complement && complement->op() == QZUnaryOp::Complement) {
        const std::optional<int64_t> operand = foldedConstantOf(complement->operand());
        if (operand && pattern.holds(*operand)) return;
    }
    diagnostics_.emitWarning(QZFormat("constant %ld does not fit '%@': it is stored as %ld", *constant,
                                      target->displayName(), storedValue(target, *constant)),
                             value->location());
}

// `x = x + 1000` into a u8 adds what the place keeps of 1000 (232), as `x += 1000` does: said as
// for `x = 1000`. Only where the other operand fits the place, so that the constant alone made the
// operator wider than the place; a wider operand narrowed into it is the program's choice.
void QZSemanticAnalyzer::warnConstantOperandOutOfRange(const QZTypePtr& target, const QZNodePtr& value) {
    auto binary = QZNodeCast<QZBinaryExprNode>(value);
    if (!binary || binary->writtenConstant() || !rangeOf(target)) return;
    const QZBinaryOp op = binary->op();
    if (op != QZBinaryOp::Add && op != QZBinaryOp::Sub && op != QZBinaryOp::Mul) return;
    const QZTypePtr& computed = binary->resolvedType();
    if (!rangeOf(computed) || computed->byteWidth() <= target->byteWidth()) return;
    for (const auto& [constant, other] : {std::pair(binary->left(), binary->right()),
                                          std::pair(binary->right(), binary->left())}) {
        if (!constant || !other || !foldedConstantOf(constant) || foldedConstantOf(other)) continue;
        const QZTypePtr& otherType = other->resolvedType();
        if (otherType && otherType->isInteger() && otherType->byteWidth() <= target->byteWidth())
            warnConstantOutOfRange(target, constant);
    }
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
    // An enum member compared is a value of its type, as a variable's is: `Left < run` says
    // nothing of run's range.
    if (!constant || foldedConstantOf(variable) || type_queries::holdsEnumValue(constantSide)) return;
    // A range loop's own test (`for (u8 i in 0...255)`) is made by the parser, every part of it at
    // the loop's `for`; the loop stops at the end of its variable's type whatever the test says.
    // A written comparison never stands where its operand does.
    if (node.left() && sameSourcePosition(node.location(), node.left()->location())) return;
    // A comparison a macro's replacement makes (`MAX(x, -1)`) serves every type it is used with;
    // that one use fixes its result says nothing about the macro.
    if (diagnostics_.standsInMacroReplacement(node.location())) return;
    const std::optional<std::string> name = operandName(variable);
    const QZTypePtr variableType = variable ? variable->resolvedType() : nullptr;
    const std::optional<IntegerRange> range = rangeOf(variableType);
    if (!name || !range || QZIsErrorStandIn(variableType)) return;
    // Said only where the comparison is made as it reads: by the values, fixed before it runs or
    // in a type that holds every value of the variable and the constant itself.
    const QZTypePtr constantType = constantSide->resolvedType();
    if (!constantType || !constantType->isInteger()) return;
    const QZTypePtr comparedType = node.comparedAs() ? node.comparedAs() : QZType::widenType(variableType, constantType);
    const std::optional<IntegerRange> compared = rangeOf(comparedType);
    const bool byValue = node.fixedComparison() || (compared && compared->holds(*range) && compared->holds(*constant));
    if (!byValue) return;
    const std::optional<bool> result = fixedResult(op, *range, *constant);
    if (!result) return;
    diagnostics_.emitWarning(QZFormat("'%@' is a %@, so '%@ %s %ld' is always %s", *name,
                                      variableType->displayName(), *name, QZBinaryOpWord(op), *constant,
                                      *result ? "true" : "false"),
                             node.location());
}

// `for (u8 i = 0; i < n; i++)` with a u16 `n` of 300: the counter wraps to 0 before it reaches the
// bound, so the loop never ends. Said where the bound's type holds values the counter's cannot,
// as a constant bound past the counter's type is.
void QZSemanticAnalyzer::warnNarrowLoopCounter(const QZForCStyleNode& loop) {
    auto condition = QZNodeCast<QZBinaryExprNode>(loop.condition());
    if (!condition || loop.rangeStep() != 0) return;
    QZNodePtr counter = condition->left(), bound = condition->right();
    QZBinaryOp op = condition->op();
    if (op == QZBinaryOp::Gt || op == QZBinaryOp::Ge) {
        std::swap(counter, bound);
        op = mirrored(op);
    }
    if (op != QZBinaryOp::Lt && op != QZBinaryOp::Le && op != QZBinaryOp::Ne) return;
    auto name = QZNodeCast<QZIdentifierNode>(counter);
    if (!name || !bound || foldedConstantOf(bound) || !countsUp(loop, name->identName())) return;
    const QZTypePtr counterType = counter->resolvedType(), boundType = bound->resolvedType();
    const std::optional<IntegerRange> counterRange = rangeOf(counterType), boundRange = rangeOf(boundType);
    if (!counterRange || !boundRange || boundRange->max <= counterRange->max) return;
    const std::optional<std::string> boundName = operandName(bound);
    const std::string bounded = boundName ? *boundName : std::string("the bound");
    const std::string test = boundName ? QZFormat("'%@ %s %@'", name->identName(), QZBinaryOpWord(op), *boundName)
                                       : std::string("the test");
    diagnostics_.emitWarning(
        QZFormat("'%@' is a %@ and %@ a %@: once %@ is %@ %ld, %@ stays true and the loop never ends; declare '%@' "
                 "as %@",
                 name->identName(), counterType->displayName(), boundName ? "'" + *boundName + "' is" : "its bound is",
                 boundType->displayName(), bounded, op == QZBinaryOp::Le ? "at least" : "past", counterRange->max,
                 test, name->identName(), boundType->displayName()),
        condition->location());
}

// Whether the loop's own step moves the counter upward: `i++`, `++i`, `i += k`.
bool QZSemanticAnalyzer::countsUp(const QZForCStyleNode& loop, const std::string& counter) {
    const QZNodePtr& step = loop.increment();
    auto names = [&](const QZNodePtr& node) {
        auto ident = QZNodeCast<QZIdentifierNode>(node);
        return ident && ident->identName() == counter;
    };
    if (auto postfix = QZNodeCast<QZPostfixExprNode>(step))
        return postfix->postfixOp() == QZPostfixOp::Increment && names(postfix->operand());
    if (auto prefix = QZNodeCast<QZUnaryExprNode>(step))
        return prefix->op() == QZUnaryOp::PreIncrement && names(prefix->operand());
    if (auto assign = QZNodeCast<QZAssignExprNode>(step))
        return assign->assignOp() == QZAssignOp::AddAssign && names(assign->lhs());
    return false;
}
