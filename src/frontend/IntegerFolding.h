// Folding an integer expression of the syntax tree to its value, as the program would compute
// it: literals, named constants, sizeof of a type of known width (as the backend the widths
// describe lays it out), casts (cut and sign-extended to their type) and the integer operators,
// each result wrapped to the integer type the analysis gave it (a rotate folds only once typed:
// it turns within its type's width).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "frontend/ASTNode.h"
#include "frontend/TargetWidths.h"

class QZBinaryExprNode;
class QZCastExprNode;

enum class QZIntegerFold { Folded, NotConstant, DivisionByZero };

// A constant a name stands for (an enum member): its value and, where the lookup knows it, its
// type (the member's enum), which a tree not yet typed has nowhere else.
struct QZNamedConstant {
    QZNamedConstant(int64_t number, QZTypePtr ofType = nullptr) : value(number), type(std::move(ofType)) {}
    int64_t value;
    QZTypePtr type;
};

// The constant a name stands for, or none.
using QZFoldNameLookup = std::function<std::optional<QZNamedConstant>(const std::string&)>;

// The type a name is declared with (a global variable, for its sizeof before the analysis has
// typed the tree), or none.
using QZFoldTypeLookup = std::function<QZTypePtr(const std::string&)>;

// The value of a cast of a floating-point operand to an integer type, from a folder that knows
// floats; none when it does not fold.
using QZFoldFloatCast = std::function<std::optional<int64_t>(const QZCastExprNode&)>;

// Whether a floating-point value standing as a truth (a condition, an operand of `&&`, `||` or
// `!`) differs from zero, from a folder that knows floats; none when it does not fold.
using QZFoldFloatTruth = std::function<std::optional<bool>(const QZNodePtr&)>;

// The result of a comparison with a float operand, from a folder that knows floats; none when it
// does not fold.
using QZFoldFloatComparison = std::function<std::optional<bool>(const QZBinaryExprNode&)>;

// What a folder that knows floats adds to the integer folder (FloatFolding.h gives one).
struct QZFoldFloats {
    QZFoldFloatCast casts;
    QZFoldFloatTruth truths;
    QZFoldFloatComparison comparisons;
};

// Folded over a tree the analysis has typed, each operator computes as the run time does: its
// operands converted to the type it computes in, its result wrapped to its own type. Over an
// untyped tree (an array size, an enum member while parsing) each value is the number it
// means, while a comparison or a truth test sees each operator's result as the run time holds
// it, in the type the analysis will give it (ConstantExpressionTypes.h). Either way a right shift of a negative value keeps its sign, and a comparison of a
// signed with an unsigned operand (a cast, an enum member, a written number) is made as the
// analysis has the run time make it (IntegerComparisons.h), so that one comparison has one
// result in an array size, an enum member, a global's initialiser and a body.
QZIntegerFold QZFoldIntegerConstant(const QZNodePtr& node, int64_t* value, const QZFoldNameLookup& names,
                                    const QZFoldFloats& floats = {}, const QZTargetWidths& widths = {},
                                    const QZFoldTypeLookup& typesOfNames = {});
