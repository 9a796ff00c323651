// The integer type an operator over typed operands computes in, as the analysis types it, for
// the constant folder over a tree not yet typed (an array size, an enum member while parsing):
// a comparison there sees an operator's result as the run time holds it, so `(Low | High) == -1`
// of a u8 enum's $0F and $F0 tests the bits $FF, as it does in a body.
//
// An operand's type is its integer type (an enum counts as its integer type, a truth as the
// number 0 or 1); `written` holds the value of an operand that is a written number, whose type
// is then the one its value takes.
#pragma once

#include <cstdint>
#include <optional>

#include "frontend/ExprNodes.h"
#include "frontend/Type.h"

// An arithmetic or bit operator (`+` to `^`): the widened type of its operands; a signed beside an
// unsigned one the narrowest signed type holding both (i16 for 8 bits, i32 beyond), except a
// negative written mask beside an unsigned operand as wide, which keeps the unsigned type; a truth
// beside a number the number's type (a written one the signed type holding it); two truths an i8,
// or a truth for `&`, `|`, `^`. An enum's result is its integer.
QZTypePtr QZArithmeticResultType(QZBinaryOp op, const QZTypePtr& left, const std::optional<int64_t>& leftWritten,
                                 const QZTypePtr& right, const std::optional<int64_t>& rightWritten);

// A shift: the widened type of its operands (a truth shifted is a u8), widened further by a left
// shift whose written count `literalCount` reaches the left operand's width, so the bits are kept.
QZTypePtr QZShiftResultType(QZBinaryOp op, const QZTypePtr& left, const QZTypePtr& right,
                            const std::optional<int64_t>& literalCount);

// A negation or complement of a value that is no written number: a complement keeps the type, a
// negated unsigned value is the signed type holding it (an i32 for a u32), a truth an i8.
QZTypePtr QZNegatedOrComplementedType(QZUnaryOp op, const QZTypePtr& operand);

// A conditional's two arms: one enum for two members of it, a truth for two truths, else the type
// an arithmetic operator over the two gives (members of enums counting as their integers).
QZTypePtr QZConditionalResultType(const QZTypePtr& a, const std::optional<int64_t>& aWritten, const QZTypePtr& b,
                                  const std::optional<int64_t>& bWritten);
