// Overload scoring: a candidate's score is the worst conversion rank among its arguments (plus
// 10 for a variadic candidate), so the candidate whose weakest argument fits best wins. Equal
// scores are settled by the type the enclosing construct expects of the call's value, then by
// a float result, or stay ambiguous.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "frontend/ASTNode.h"
#include "sema/ConversionRanks.h"

// The score of one candidate for already analysed arguments; QZRankImpossible when the count
// does not fit or some argument does not convert.
int64_t QZScoreCandidate(const std::vector<QZTypePtr>& paramTypes, bool isVarArgs,
                         const QZNodeList& arguments, const QZClassRelations& classes);

// The argument types as the messages show them: display names joined by ", ", "?" for an
// argument without a type.
std::string QZDescribeArgTypes(const QZNodeList& arguments);

// Settles a tie among equally scored candidates: the first whose first return type has the
// expected type's name, else the first returning float; -1 when the tie stands. A list of one
// answers 0, an empty list -1.
int64_t QZTiebreakIndex(const std::vector<QZTypePtr>& firstReturnTypes, const QZTypePtr& expectedType);

// How the checkers walk the candidates: lowest score with a list of ties (settled by the
// tie-break), lowest score with a tie flag (no tie-break), or the first lowest score.
enum class QZOverloadChoiceRule { TieList, TieFlag, FirstLowest };

struct QZOverloadChoice {
    int64_t best = -1;          // index of the chosen candidate, -1 when none
    bool ambiguous = false;     // a tie that the rule could not settle
    bool anyScored = false;     // some candidate took the arguments
};

// Chooses among candidates given their scores (QZRankImpossible for those that do not fit) and
// their first return types (null when a candidate returns nothing).
QZOverloadChoice QZChooseOverload(const std::vector<int64_t>& scores,
                                  const std::vector<QZTypePtr>& firstReturnTypes,
                                  QZOverloadChoiceRule rule, const QZTypePtr& expectedType);
