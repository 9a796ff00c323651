// Folding float constant expressions (written floats, their signs, casts, conditionals and the
// arithmetic over them) as each backend computes them: the 6502's float and double images round
// otherwise than IEEE's formats do, so a value is folded in both, and an integer that depends on
// a float (a cast to an integer type, a truth, a comparison) folds only where the two agree. The
// integer folder takes these folds for its float operands, so that an array size, an enum member
// and a global's initialiser give one value for one expression.
#pragma once

#include <cstdint>
#include <optional>

#include "frontend/IntegerFolding.h"

class QZBinaryExprNode;

// The floating type a value computes in (float or double), or none for an integer value: the
// analysis's type where the tree is typed, read off the written floats where it is not.
QZTypePtr QZFloatTypeOf(const QZNodePtr& node);

// The value nearest `number` that a float or double holds on the 6502, or in IEEE's formats.
double QZFloatHeldBy(double number, const QZTypePtr& type, bool ieee);

// A float converted to an integer type as both backends' run-time conversions do: its fraction
// dropped (toward zero), and a value the type cannot hold (a negative one for an unsigned type
// among them) gives 0.
std::optional<int64_t> QZIntegerFromFloat(double number, const QZTypePtr& target);

// What a fold met whose result the 6502's formats and IEEE's give differently.
enum class QZFloatFormatsDiffer { No, Cast, Truth, Comparison };

// The words for what differs, to follow "the expression ..." in a refusal: "casts a float to an
// integer that the 6502 float format and the arm64 IEEE format give differently".
const char* QZFloatFormatsDifferWords(QZFloatFormatsDiffer what);

struct QZFloatFolder {
    QZFoldNameLookup names;
    QZTargetWidths widths;
    QZFoldTypeLookup typesOfNames;
    // Set when a fold fails because the formats give different results.
    QZFloatFormatsDiffer* formatsDiffer = nullptr;
    // Set when an integer operand divides by zero.
    bool* dividesByZero = nullptr;

    // The value in the 6502's formats, or with `ieee` in IEEE's; an integer operand converted.
    std::optional<double> value(const QZNodePtr& node, bool ieee) const;
    std::optional<int64_t> castToInteger(const QZCastExprNode& cast) const;
    // Whether a float standing as a truth differs from zero.
    std::optional<bool> truth(const QZNodePtr& node) const;
    // A comparison with a float operand, both operands held in the type compared in.
    std::optional<bool> comparison(const QZBinaryExprNode& node) const;
    // The three above, for the integer folder.
    QZFoldFloats folds() const;

private:
    void differ(QZFloatFormatsDiffer what) const {
        if (formatsDiffer) *formatsDiffer = what;
    }
};
