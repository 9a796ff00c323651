// The one typing of integer operations: the type each operator computes in, from its operands'
// types, for the analysis (which types a body and a global's initialiser with it) and for the
// constant folder over a tree not yet typed (an array size, an enum member while parsing, typed
// with it by ConstantExpressionTypes.h). A comparison there sees an operator's result as the run
// time holds it, so the two must type it alike: `(Low | High) == -1` of a u8 enum's $0F and $F0
// tests the bits $FF, as it does in a body.
//
// An operand's type is its integer type (an enum counts as its integer type, a truth as the
// number 0 or 1); `written` holds the value of an operand that is a written number (or an
// operator over written numbers alone), whose type is then the one its value takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frontend/ExprNodes.h"
#include "frontend/Type.h"

// An arithmetic or bit operator (`+` to `^`): the widened type of its operands; a signed beside an
// unsigned one the narrowest signed type holding both (i16 for 8 bits, i32 beyond), except a
// negative written mask beside an unsigned operand as wide, which keeps the unsigned type; a truth
// beside a number the number's type (a written one the signed type holding it); two truths an i8,
// or a truth for `&`, `|`, `^`. An enum's result is its integer. None for an operand that is no
// integer. `noTypeHoldsBoth` is set where a signed and an unsigned operand, neither written, have
// no type holding both (a u32 beside a signed value), so the result is an i32 that may read the
// unsigned one as negative.
QZTypePtr QZArithmeticResultType(QZBinaryOp op, const QZTypePtr& left, const std::optional<int64_t>& leftWritten,
                                 const QZTypePtr& right, const std::optional<int64_t>& rightWritten,
                                 bool* noTypeHoldsBoth = nullptr);

// A shift or rotate: the type of the value shifted (a truth shifted is a u8, an enum's member
// its integer), whatever the count's type: `x >> c` of a u8 200 by an i8 0 is the u8 200, and
// `y << k` of a u8 by a u16 9 is the u8 0. A left shift whose written count
// reaches the value's width takes a type wide enough for the bits (`x << 8` of a u8 is a u16).
// A count is written where it is a literal. None for an operand that is no integer.
QZTypePtr QZShiftResultType(QZBinaryOp op, const QZTypePtr& left, const QZTypePtr& right, const QZNodePtr& count);

// A negation or complement of a value that is no written number: a complement keeps the type, a
// negated unsigned value is the signed type holding it (an i32 for a u32), a truth an i8.
QZTypePtr QZNegatedOrComplementedType(QZUnaryOp op, const QZTypePtr& operand);

// A conditional's two arms: one enum for two members of it, a truth for two truths, else the type
// an arithmetic operator over the two gives, a member of an enum counting as a value of its
// integer (`c ? High : -1` of a u8 enum's $F0 is an i16 that holds 240 and -1, as the same
// conditional of a u8 variable is). None for an arm that is no integer.
QZTypePtr QZConditionalResultType(const QZTypePtr& a, const std::optional<int64_t>& aWritten, const QZTypePtr& b,
                                  const std::optional<int64_t>& bWritten);

// The type a comparison's integer operands are converted to where it is not their widened type:
// a number's own type beside a truth, or the narrowest signed type holding a signed and an
// unsigned operand (neither written) that their widened type cannot both hold. None where they
// compare in their widened type, or where one is no integer.
QZTypePtr QZComparisonTypeApartFromWidened(QZBinaryOp op, const QZTypePtr& left,
                                           const std::optional<int64_t>& leftWritten, const QZTypePtr& right,
                                           const std::optional<int64_t>& rightWritten);

// The type a comparison's integer operands are converted to: the one above, else their widened
// type. None where one is no integer.
QZTypePtr QZComparisonOperandsType(QZBinaryOp op, const QZTypePtr& left, const std::optional<int64_t>& leftWritten,
                                   const QZTypePtr& right, const std::optional<int64_t>& rightWritten);

// The integer type as wide as `type` with the sign asked for.
QZTypePtr QZSameWidthWithSign(const QZTypePtr& type, bool isSigned);

// An operator over written numbers alone computes the number it means, typed by its value (a
// comparison is a truth); past 32 bits only the low 32 are kept (sign-extended for an i32), as
// in the widest type, in an array's size and an enum member as in a body. `meant` is the number
// before the cut, which a warning says where it differs from `kept`.
struct QZWrittenResult {
    int64_t kept;
    int64_t meant;
    QZTypePtr type;
};

// `a op b` of written numbers; none where it has no value (a division by 0, a rotate, `&&`, `||`).
std::optional<QZWrittenResult> QZWrittenBinaryResult(QZBinaryOp op, int64_t a, int64_t b);

// `-a` or `~a` of a written number. A complement means bits: `~$FFFFFFFF` is the 0 its writer
// wants, which is what it means too.
QZWrittenResult QZWrittenUnaryResult(QZUnaryOp op, int64_t a);

// The warning at an operator over written numbers whose value no integer type holds.
std::string QZWrittenNumberPastWidestTypeWarning(const QZNodePtr& node, const QZWrittenResult& result);
