// The written bounds of a range loop and of a slice, checked as an index is: a bound the loop
// variable's type cannot reach would end the loop at the end of the type (`for (u8 i in 0..300)`
// makes 256 passes), and a slice end past its array reads past it. Both are refused at the line;
// an end held in a variable wider than the loop variable is warned of, as `j < 300` is. Slice
// ends written in the wrong order are refused too.
#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "sema/ErrorStandIn.h"
#include "sema/IntegerRanges.h"
#include "sema/SemanticAnalyzer.h"
#include "frontend/SpelledExpressions.h"
#include "sema/TypeCasts.h"

using qzranges::IntegerRange;
using qzranges::rangeOf;

void QZSemanticAnalyzer::checkRangeLoopBounds(const QZForCStyleNode& node) {
    auto variable = QZNodeCast<QZVariableDeclNode>(node.loopInit());
    auto test = QZNodeCast<QZBinaryExprNode>(node.condition());
    if (!variable || !test || !test->right()) return;
    const QZTypePtr& type = variable->declaredType();
    const std::optional<IntegerRange> holds = rangeOf(type);
    if (!holds || QZIsErrorStandIn(type)) return;
    const bool ascending = node.rangeStep() > 0;
    const bool inclusive = test->op() == QZBinaryOp::Le || test->op() == QZBinaryOp::Ge;
    const std::string& name = variable->varName();
    const std::string held = QZFormat("%@ (%ld to %ld)", type->displayName(), holds->min, holds->max);
    const std::optional<int64_t> start = foldedConstantOf(variable->initialiser());
    if (start && !holds->holds(*start)) {
        diagnostics_.emitError(QZFormat("The range starts at %ld, which '%@', a %@, cannot hold: declare '%@' of a "
                                        "wider type",
                                        *start, name, held, name),
                               variable->initialiser()->location());
        return;
    }
    const QZNodePtr& end = test->right();
    if (const std::optional<int64_t> last = foldedConstantOf(end)) {
        // The last value the loop gives its variable; none where it makes no pass. A step lands
        // on its multiples from the start (`0..260 step 10` ends at 250).
        int64_t reached = inclusive ? *last : ascending ? *last - 1 : *last + 1;
        if (start && (ascending ? reached < *start : reached > *start)) return;
        const int64_t step = node.rangeStep() < 0 ? -node.rangeStep() : node.rangeStep();
        if (start && step > 1) {
            reached = ascending ? *start + (reached - *start) / step * step : *start - (*start - reached) / step * step;
        }
        if (holds->holds(reached)) return;
        diagnostics_.emitError(QZFormat("The range ends at %ld, so '%@' would reach %ld, which a %@ cannot hold: "
                                        "declare '%@' of a wider type",
                                        *last, name, reached, held, name),
                               end->location());
        return;
    }
    const QZTypePtr& endType = end->resolvedType();
    const std::optional<IntegerRange> endHolds = rangeOf(endType);
    if (!endHolds || QZIsErrorStandIn(endType) || holds->holds(*endHolds)) return;
    const std::optional<std::string> text = QZSpelled(end);
    const int64_t stop = ascending ? holds->max : holds->min;
    diagnostics_.emitWarning(QZFormat("The range's end '%@' is a %@, but '%@' is a %@: an end %s %ld stops the loop "
                                      "at %ld; declare '%@' as %@",
                                      text.value_or("end"), endType->displayName(), name, held,
                                      ascending ? "past" : "below", stop, stop, name, endType->displayName()),
                             end->location());
}

void QZSemanticAnalyzer::checkSliceBounds(const QZSliceExprNode& node) {
    // Written ends in the wrong order hold no element: a loop over them would never run, as a
    // range written so never does.
    const std::optional<int64_t> first = node.startExpr() ? foldedConstantOf(node.startExpr()) : std::nullopt;
    const std::optional<int64_t> last = node.endExpr() ? foldedConstantOf(node.endExpr()) : std::nullopt;
    if (first && last && (node.inclusive() ? *first > *last : *first >= *last)) {
        diagnostics_.emitError(QZFormat("the slice [%ld%@%ld] holds no element (its start must be %@ its end): "
                                        "the loop body would never run",
                                        *first, node.inclusive() ? "..." : "..", *last,
                                        node.inclusive() ? "at most" : "below"),
                               node.startExpr()->location());
        return;
    }
    auto array = QZTypeAs<QZArrayType>(node.base() ? node.base()->resolvedType() : nullptr);
    if (!array || array->elementCount() == 0) return;
    const uint64_t count = array->elementCount();
    // The end mark of an exclusive slice may stand just past the last element, as `&a[N]` does.
    const std::pair<const QZNodePtr*, bool> bounds[] = {{&node.startExpr(), false}, {&node.endExpr(), !node.inclusive()}};
    for (const auto& [bound, endMark] : bounds) {
        if (!*bound) continue;
        const std::optional<int64_t> value = foldedConstantOf(*bound);
        const uint64_t limit = endMark ? count : count - 1;
        if (!value || (*value >= 0 && static_cast<uint64_t>(*value) <= limit)) continue;
        diagnostics_.emitError(endMark ? QZFormat("Slice end %ld is past the array of %lu elements (the end "
                                                  "of a '..' slice is %lu at most)",
                                                  *value, count, limit)
                                       : QZFormat("Slice bound %ld is outside the array of %lu elements (0 to %lu)",
                                                  *value, count, limit),
                               (*bound)->location());
    }
}
