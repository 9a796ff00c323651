// The IEEE single that stands for a target float constant on arm64.
//
// A float literal carries its own IEEE value, the single nearest its text, which narrows here
// exactly. Other constants hold a value computed for the target's float, which keeps 25
// significant bits where an IEEE single keeps 24. Narrowing toward zero keeps the arm64 value on
// the same side as the target's: rounding to nearest would carry a constant just below a power of
// two up to that power (2^32 - 128 to 2^32, which no u32 holds) and the largest target floats up
// to infinity.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "ir/IROperand.h"

// The binary64 bits of a float immediate on this backend: a literal's own IEEE value where it has
// one, else the target's value.
inline uint64_t arm64FloatBits(const QZIROperand& operand) {
    return operand.ieeeRawBytes.value_or(operand.floatRawBytes);
}

inline uint32_t arm64SinglePatternTowardZero(double value) {
    float single = static_cast<float>(value);
    if (std::fabs(static_cast<double>(single)) > std::fabs(value)) single = std::nextafter(single, 0.0f);
    return std::bit_cast<uint32_t>(single);
}
