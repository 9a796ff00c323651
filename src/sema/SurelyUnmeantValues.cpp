// Forms a C programmer writes whose value is surely not the one meant, each said at its line with
// what to write: an unsigned difference compared with 0 (`x1 - x0 < 0` is never true), a
// comparison inside a mask (`x & 1 == 0` is `x & (1 == 0)`), a number standing alone beside
// `||` (`x == 1 || 2`), a chain of comparisons (`0 < x < 10`), two strings ordered by their
// addresses, a sum that wraps before it is halved (`u8 avg = (a + b) / 2;`), a byte array filled
// by a string with no room for its terminating 0, and a for-in variable narrower than the
// elements it takes.
#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/PointerType.h"
#include "sema/ErrorStandIn.h"
#include "sema/IntegerRanges.h"
#include "frontend/OperatorWords.h"
#include "sema/SemanticAnalyzer.h"
#include "frontend/SpelledExpressions.h"
#include "sema/TruthValues.h"
#include "sema/TypeCasts.h"

namespace {

using qzranges::IntegerRange;
using qzranges::mirrored;
using qzranges::rangeOf;
using qzranges::writtenConstantValue;

// A comparison the program did not put in parentheses of its own.
const QZBinaryExprNode* bareComparison(const QZNodePtr& node) {
    auto binary = QZNodeCast<QZBinaryExprNode>(node);
    return binary && QZIsComparison(binary->op()) && !binary->writtenInParentheses() ? binary.get() : nullptr;
}

std::string spelledOr(const QZNodePtr& node, const char* otherwise) {
    const std::optional<std::string> text = QZSpelled(node);
    return text ? *text : std::string(otherwise);
}

// "a u8", "an i16".
std::string withArticle(const QZTypePtr& type) {
    const std::string& name = type->displayName();
    return (name.starts_with("i") ? "an " : "a ") + name;
}

// The integer type twice as wide, of the same sign, that a narrow sum is computed in to keep it.
QZTypePtr widerOf(const QZTypePtr& type) {
    const bool isSigned = type->isSigned();
    switch (type->byteWidth()) {
        case 1: return isSigned ? QZType::i16Type() : QZType::u16Type();
        case 2: return isSigned ? QZType::i32Type() : QZType::u32Type();
        default: return nullptr;
    }
}

// A `+`, `-`, `*` or `<<` of values that are not written numbers, in the narrow type.
bool canWrap(const QZNodePtr& node, const QZTypePtr& narrow) {
    auto binary = QZNodeCast<QZBinaryExprNode>(node);
    if (!binary || binary->writtenConstant() || !binary->resolvedType() ||
        binary->resolvedType()->byteWidth() != narrow->byteWidth() || !rangeOf(binary->resolvedType())) {
        return false;
    }
    switch (binary->op()) {
        case QZBinaryOp::Add:
        case QZBinaryOp::Mul:
        case QZBinaryOp::Shl: return true;
        default: return false;
    }
}

}  // namespace

void QZSemanticAnalyzer::warnSurelyUnmeantOperator(const QZBinaryExprNode& node) {
    if (QZIsErrorStandIn(node.resolvedType()) || node.writtenConstant()) return;
    // What a macro's replacement writes serves every use of the macro: `#define ON 1` then
    // `if (ON || x)`.
    if (diagnostics_.standsInMacroReplacement(node.location())) return;
    warnUnsignedDifferenceSign(node);
    const QZBinaryOp op = node.op();
    if (op == QZBinaryOp::BitAnd || op == QZBinaryOp::BitOr || op == QZBinaryOp::BitXor) {
        // `x & 1 == 0` is `x & (1 == 0)`: the comparison binds first, as in C.
        const QZBinaryExprNode* rightTest = bareComparison(node.right());
        const QZBinaryExprNode* leftTest = bareComparison(node.left());
        if ((rightTest != nullptr) == (leftTest != nullptr)) return;
        const char* word = QZBinaryOpWord(op);
        const QZBinaryExprNode& test = rightTest ? *rightTest : *leftTest;
        const char* testWord = QZBinaryOpWord(test.op());
        const std::string other = spelledOr(rightTest ? node.left() : node.right(), "x");
        const std::string first = spelledOr(test.left(), "a"), second = spelledOr(test.right(), "b");
        const std::string written = rightTest ? QZFormat("%@ %@ %@ %@ %@", other, word, first, testWord, second)
                                              : QZFormat("%@ %@ %@ %@ %@", first, testWord, second, word, other);
        const std::string read = rightTest ? QZFormat("%@ %@ (%@ %@ %@)", other, word, first, testWord, second)
                                           : QZFormat("(%@ %@ %@) %@ %@", first, testWord, second, word, other);
        const std::string meant = rightTest ? QZFormat("(%@ %@ %@) %@ %@", other, word, first, testWord, second)
                                            : QZFormat("%@ %@ (%@ %@ %@)", first, testWord, second, word, other);
        diagnostics_.emitWarning(QZFormat("'%@' is read as '%@': '%@' binds tighter than '%@'; write '%@'", written,
                                          read, testWord, word, meant),
                                 node.location());
        return;
    }
    if (op == QZBinaryOp::LogicalOr || op == QZBinaryOp::LogicalAnd) {
        // `x == 1 || 2`: the 2 is a truth of its own, never compared with x.
        for (const auto& [number, test] : {std::pair{node.right(), node.left()}, std::pair{node.left(), node.right()}}) {
            auto literal = QZNodeCast<QZLiteralIntNode>(number);
            auto comparison = QZNodeCast<QZBinaryExprNode>(test);
            if (!literal || !comparison || comparison->op() != QZBinaryOp::Eq || literal->intValue() == 0) continue;
            const std::string compared = spelledOr(comparison->left(), "x");
            const std::string written = QZFormat("%@ %@ %@", spelledOr(node.left(), "a"), QZBinaryOpWord(op),
                                                 spelledOr(node.right(), "b"));
            const std::string alone = spelledOr(test, "x == 1");
            diagnostics_.emitWarning(
                QZFormat("'%@' is %@: %ld is a truth of its own, never compared with '%@'; write '%@ %@ %@ == %ld'",
                         written, op == QZBinaryOp::LogicalOr ? std::string("always true") : "'" + alone + "' alone",
                         literal->intValue(), compared, alone, QZBinaryOpWord(op), compared, literal->intValue()),
                node.location());
            return;
        }
        return;
    }
    if (QZIsOrdering(op)) {
        // `0 < x < 10` compares the truth of `0 < x`, 0 or 1, with 10.
        const QZBinaryExprNode* first = bareComparison(node.left());
        if (first && QZIsOrdering(first->op())) {
            const std::string low = spelledOr(first->left(), "a"), middle = spelledOr(first->right(), "x"),
                              high = spelledOr(node.right(), "b");
            diagnostics_.emitWarning(
                QZFormat("'%@ %@ %@ %@ %@' compares the truth of '%@ %@ %@', 0 or 1, with %@: write '%@ %@ %@ && %@ "
                         "%@ %@'",
                         low, QZBinaryOpWord(first->op()), middle, QZBinaryOpWord(op), high, low,
                         QZBinaryOpWord(first->op()), middle, high, low, QZBinaryOpWord(first->op()), middle, middle,
                         QZBinaryOpWord(op), high),
                node.location());
            return;
        }
        warnStringOrdering(node);
    }
}

// `x1 - x0 < 0` of unsigned values: the difference wraps past 0 to a large number, so it is
// never below 0, and the writer meant to compare the two values.
void QZSemanticAnalyzer::warnUnsignedDifferenceSign(const QZBinaryExprNode& node) {
    if (!QZIsComparison(node.op())) return;
    QZNodePtr difference = node.left(), zero = node.right();
    QZBinaryOp op = node.op();
    if (writtenConstantValue(difference) && !writtenConstantValue(zero)) {
        std::swap(difference, zero);
        op = mirrored(op);
    }
    const std::optional<int64_t> constant = writtenConstantValue(zero);
    auto subtraction = QZNodeCast<QZBinaryExprNode>(difference);
    if (!constant || *constant != 0 || !subtraction || subtraction->op() != QZBinaryOp::Sub ||
        subtraction->writtenConstant() || (op != QZBinaryOp::Lt && op != QZBinaryOp::Ge)) {
        return;
    }
    const QZTypePtr& type = subtraction->resolvedType();
    const std::optional<IntegerRange> range = rangeOf(type);
    if (!range || range->min < 0 || QZIsErrorStandIn(type)) return;
    const std::string left = spelledOr(subtraction->left(), "a"), right = spelledOr(subtraction->right(), "b");
    const char* word = QZBinaryOpWord(op);
    diagnostics_.emitWarning(QZFormat("'%@ - %@' is a %@, never below 0 (a difference past 0 wraps to a large "
                                      "number), so '%@ - %@ %@ 0' is always %@: write '%@ %@ %@'",
                                      left, right, type->displayName(), left, right, word,
                                      op == QZBinaryOp::Lt ? "false" : "true", left, word, right),
                             node.location());
}

// `b < a` of two strings orders where they lie in memory, not their text. Two pointers to bytes
// are ordered rightly to walk a buffer (`p < end`): a written string on one side, or two values
// declared `string`, say text was meant.
void QZSemanticAnalyzer::warnStringOrdering(const QZBinaryExprNode& node) {
    auto isString = [&](const QZNodePtr& side) {
        if (QZNodeIs<QZLiteralStringNode>(side)) return true;
        auto pointer = QZTypeAs<QZPointerType>(side ? side->resolvedType() : nullptr);
        return pointer && pointer->writtenAsString();
    };
    if (!isString(node.left()) || !isString(node.right())) return;
    diagnostics_.emitWarning(QZFormat("'%@' compares the addresses of two strings, never their text: use a loop over "
                                      "the bytes that stops at the first difference or at the 0 that ends them",
                                      QZBinaryOpWord(node.op())),
                             node.location());
}

// `u8 avg = (a + b) / 2;`: the sum wraps in u8 before the division brings it back into range, so
// 200 and 100 give 22 where 150 was meant.
void QZSemanticAnalyzer::warnWrapBeforeDivision(const QZNodePtr& value, const QZTypePtr& target) {
    auto division = QZNodeCast<QZBinaryExprNode>(value);
    if (!division || !target || (division->op() != QZBinaryOp::Div && division->op() != QZBinaryOp::Shr)) return;
    // A byte's sum passes its top at values a program meets every day (200 + 100); a wider sum
    // only near its type's end, where the writer chose the width.
    const QZTypePtr& type = division->resolvedType();
    if (!type || !rangeOf(type) || !rangeOf(target) || QZIsErrorStandIn(type) || type->byteWidth() != 1 ||
        target->byteWidth() > type->byteWidth())
        return;
    const std::optional<int64_t> divisor = writtenConstantValue(division->right());
    if (!divisor || *divisor < (division->op() == QZBinaryOp::Div ? 2 : 1) || !canWrap(division->left(), type)) return;
    const QZTypePtr wide = widerOf(type);
    if (!wide) return;
    const std::optional<std::string> operation = QZSpelled(division->left());
    const std::optional<std::string> fixed = QZSpelled(value, "(" + wide->displayName() + ")");
    if (!operation || !fixed) return;
    diagnostics_.emitWarning(QZFormat("'%@' is computed in %@ and wraps before the %@ brings it back: write "
                                      "'(%@)(%@)'",
                                      *operation, type->displayName(),
                                      division->op() == QZBinaryOp::Div ? "division" : "shift", target->displayName(),
                                      *fixed),
                             division->left()->location());
}

void QZSemanticAnalyzer::warnStringWithoutTerminator(const QZVariableDeclNode& var) {
    auto text = QZNodeCast<QZLiteralStringNode>(var.initialiser());
    auto array = QZTypeAs<QZArrayType>(var.declaredType());
    if (!text || !array || array->elementCount() == 0 || text->stringValue().size() != array->elementCount()) return;
    const QZTypePtr& element = array->elementType();
    if (!element || (element->kind() != QZTypeKind::U8 && element->kind() != QZTypeKind::I8)) return;
    const uint64_t count = array->elementCount();
    diagnostics_.emitWarning(QZFormat("the string fills the %lu bytes of '%@' and leaves no room for its "
                                      "terminating 0: '%%s' and putStr read on past its end; declare '%@ %@[%lu]'",
                                      static_cast<unsigned long>(count), var.varName(), element->displayName(),
                                      var.varName(), static_cast<unsigned long>(count + 1)),
                             text->location());
}

// `for (u8 t in values)` over i16 elements keeps the low byte of each: 358 becomes 102.
void QZSemanticAnalyzer::warnNarrowForInVariable(const QZVariableDeclNode& variable, const QZTypePtr& element,
                                                 const QZNodePtr& collection) {
    const QZTypePtr& declared = variable.declaredType();
    const std::optional<IntegerRange> held = rangeOf(declared), given = rangeOf(element);
    if (!held || !given || held->holds(*given) || QZIsErrorStandIn(element)) return;
    if (QZNodeIs<QZRangeExprNode>(collection) || QZNodeIs<QZSliceExprNode>(collection)) return;
    diagnostics_.emitWarning(QZFormat("'%@' is %@ and each element of '%@' %@: an element it cannot hold keeps only "
                                      "its low bits; declare '%@ %@'",
                                      variable.varName(), withArticle(declared), spelledOr(collection, "the array"),
                                      withArticle(element), element->displayName(), variable.varName()),
                             variable.location());
}
