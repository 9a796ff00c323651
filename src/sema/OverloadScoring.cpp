/*
 * Ranks each argument against its parameter, folds the ranks into one score per candidate, then
 * picks a candidate by index. No state is kept between calls: scores and first return types arrive
 * as parallel vectors, and the chosen position in them is the answer. Lower is better throughout,
 * and QZRankImpossible marks a misfit.
 */
#include "sema/OverloadScoring.h"

#include <algorithm>

#include "frontend/ExprNodes.h"
#include "frontend/PointerType.h"
#include "sema/BuiltinClone.h"
#include "sema/TypeQueries.h"

namespace {

bool reachesObject(const QZTypePtr& type) {
    QZTypePtr pointee = type_queries::pointeeOf(type);
    return pointee && pointee->kind() == QZTypeKind::Class;
}

int64_t argumentRank(const QZNodePtr& arg, const QZTypePtr& param, const QZClassRelations& classes) {
    // A conditional of objects goes to an object parameter as each of its arms would: it fits as
    // its worse arm does, not as the class its arms have in common, which a protocol both take
    // need not be.
    auto conditional = QZNodeCast<QZTernaryExprNode>(arg);
    // Arms are ranked by recursion, so a conditional nested in an arm is split the same way. With
    // an arm missing, or no object on either side, the whole expression is ranked by its own type.
    if (conditional && conditional->thenExpr() && conditional->elseExpr() && reachesObject(param) &&
        reachesObject(conditional->resolvedType())) {
        const int64_t a = argumentRank(conditional->thenExpr(), param, classes);
        const int64_t b = argumentRank(conditional->elseExpr(), param, classes);
        return a == QZRankImpossible || b == QZRankImpossible ? QZRankImpossible : std::max(a, b);
    }
    auto literal = QZNodeCast<QZLiteralIntNode>(arg);
    // The built-in clone is typed as its class but gives a new object: it ranks as a pointer
    // to that class, as any other object argument.
    QZTypePtr given = arg ? arg->resolvedType() : nullptr;
    if (QZIsBuiltinClone(arg)) given = QZPointerType::pointerToType(given);
    // The flag tells a written 0 from the 0 passed for an argument that is no literal.
    return QZConversionRank(given, param, literal != nullptr, literal ? literal->intValue() : 0, classes);
}

}  // namespace

int64_t QZScoreCandidate(const std::vector<QZTypePtr>& paramTypes, bool isVarArgs,
                         const QZNodeList& arguments, const QZClassRelations& classes) {
    const size_t n = paramTypes.size();
    // Arguments beyond the named parameters of a variadic candidate are accepted but never ranked,
    // since the loop stops at n.
    if (isVarArgs ? arguments.size() < n : arguments.size() != n) return QZRankImpossible;
    int64_t worst = 0;
    for (size_t i = 0; i < n; ++i) {
        const int64_t rank = argumentRank(arguments[i], paramTypes[i], classes);
        if (rank == QZRankImpossible) return QZRankImpossible;
        worst = std::max(worst, rank);
    }
    // Ranks 1 and 3 give 3, or 13 when variadic; a candidate without parameters starts from 0.
    return isVarArgs ? worst + QZVariadicPenalty : worst;
}

std::string QZDescribeArgTypes(const QZNodeList& arguments) {
    std::string text;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) text += ", ";
        const QZNodePtr& arg = arguments[i];
        text += arg && arg->resolvedType() ? arg->resolvedType()->displayName() : "?";
    }
    return text;
}

int64_t QZTiebreakIndex(const std::vector<QZTypePtr>& firstReturnTypes, const QZTypePtr& expectedType) {
    if (firstReturnTypes.size() < 2) return firstReturnTypes.empty() ? -1 : 0;
    if (expectedType) {
        for (size_t i = 0; i < firstReturnTypes.size(); ++i) {
            const QZTypePtr& r = firstReturnTypes[i];
            // Types are matched by displayed name, not by pointer identity; a null return type
            // matches nothing.
            if (r && r->displayName() == expectedType->displayName()) return static_cast<int64_t>(i);
        }
    }
    for (size_t i = 0; i < firstReturnTypes.size(); ++i) {
        const QZTypePtr& r = firstReturnTypes[i];
        if (r && r->kind() == QZTypeKind::Float) return static_cast<int64_t>(i);
    }
    return -1;
}

QZOverloadChoice QZChooseOverload(const std::vector<int64_t>& scores,
                                  const std::vector<QZTypePtr>& firstReturnTypes,
                                  QZOverloadChoiceRule rule, const QZTypePtr& expectedType) {
    QZOverloadChoice choice;
    int64_t bestScore = QZRankImpossible;
    std::vector<size_t> ties;
    for (size_t i = 0; i < scores.size(); ++i) {
        if (scores[i] == QZRankImpossible) continue;
        choice.anyScored = true;
        // Strictly lower, so the earliest of equals stays best. Scores 5, 5, 3 first tie, then the
        // 3 clears both the flag and the list.
        if (scores[i] < bestScore) {
            bestScore = scores[i];
            choice.best = static_cast<int64_t>(i);
            choice.ambiguous = false;
            ties.assign(1, i);
        } else if (scores[i] == bestScore) {
            ties.push_back(i);
            if (rule == QZOverloadChoiceRule::TieFlag) choice.ambiguous = true;
        }
    }
    if (rule == QZOverloadChoiceRule::TieList && ties.size() > 1) {
        std::vector<QZTypePtr> tiedReturns;
        // Under TieList, firstReturnTypes needs an entry for every tied index, as none is checked
        // here.
        for (size_t i : ties) tiedReturns.push_back(firstReturnTypes[i]);
        const int64_t settled = QZTiebreakIndex(tiedReturns, expectedType);
        if (settled >= 0) {
            // The tie-break answers with a position in ties, not a candidate: with ties {1, 4}, a
            // settled 1 means candidate 4.
            choice.best = static_cast<int64_t>(ties[static_cast<size_t>(settled)]);
        } else {
            // best still names the first tied candidate, so callers must read ambiguous as well.
            choice.ambiguous = true;
        }
    }
    return choice;
}
