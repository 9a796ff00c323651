// How a comparison of a signed with an unsigned integer is made, for the analysis (which picks
// the type the run time compares in) and the constant folder (which folds it in an array size,
// an enum member, a global's initialiser or a body) alike, so that one comparison has one result
// wherever it stands.
//
// Such a comparison means what the two values are: -5 is below a u8 250, and a u8 250 is above
// -1 (`x > -1` holds for every u8). Two forms are made by the bits instead: equality with a
// negative written number tests the bit pattern its writer meant (`b == -1` for a u8 b of $FF),
// and a u32 beside a signed operand that is no written number has no type holding both, so the
// two are compared as i32s (which the analysis warns of).
#pragma once

#include <cstdint>
#include <optional>

#include "frontend/ExprNodes.h"
#include "frontend/Type.h"

// The type a written number takes from its value: the narrowest unsigned one that holds a
// number of 0 or more, the narrowest signed one for a negative number, up to 32 bits.
QZTypePtr QZWrittenNumberType(int64_t value);

// The type both operands are cut to before they are compared, or none where they are compared by
// their values. An operand's type is its integer type (an enum counts as its integer type), none
// for a number of no known type; `written` holds the value of an operand that is a written
// number (or an operator over written numbers alone), whose type may then be left out.
QZTypePtr QZComparisonCutType(QZBinaryOp op, const QZTypePtr& leftType, const std::optional<int64_t>& leftWritten,
                              const QZTypePtr& rightType, const std::optional<int64_t>& rightWritten);
