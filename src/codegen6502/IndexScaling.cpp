#include "codegen6502/IndexScaling.h"

#include <algorithm>

namespace {

// Cycles and bytes of each step as the element address emits it, the product's low byte in A and
// its high byte in zero page: ASL A / ROL zp; STA zp / LDA #0; CLC or SEC, then the 7 instructions
// of a two-byte add or subtract of the index's zero-page copy.
constexpr uint32_t kShiftCycles = 7, kShiftBytes = 3;
constexpr uint32_t kShiftByteCycles = 5, kShiftByteBytes = 4;
constexpr uint32_t kAddCycles = 20, kAddBytes = 13;
constexpr uint32_t kIndexCopyCycles = 6, kIndexCopyBytes = 4;

// The general multiply: its call and constant operand at the access, and its 16 rounds, which
// take about 28 cycles each and 19 more for each bit of the size that is set.
constexpr uint32_t kMultiplyBaseCycles = 16 * 28 + 40, kMultiplyBitCycles = 19, kMultiplyBytes = 11;

// Past this many bytes of code at every access, the sequence is not worth the cycles it saves
// (a size needs four adds or subtracts for it, as 171 does); the multiply's call takes 11.
constexpr uint32_t kLongestSequence = 64;

// Digits of the size, least significant first, each -1, 0 or 1.
using Digits = std::vector<int>;

Digits binaryDigits(uint32_t size) {
    Digits digits;
    for (; size; size >>= 1) digits.push_back(static_cast<int>(size & 1));
    return digits;
}

// The signed-digit form with no two adjacent digits set: fewest adds and subtracts, at the cost
// of a digit more at the top now and then (7 is 8 - 1).
Digits signedDigits(uint32_t size) {
    Digits digits;
    for (int64_t n = size; n != 0; n /= 2) {
        int digit = 0;
        if (n & 1) {
            digit = 2 - static_cast<int>(n & 3);  // 1 for ...01, -1 for ...11
            n -= digit;
        }
        digits.push_back(digit);
    }
    return digits;
}

// From the top digit (the index itself) down: a shift for each lower digit, then its add or
// subtract. Eight shifts in a row move the low byte up instead.
std::vector<QZ6502ScaleStep> stepsOf(const Digits& digits) {
    std::vector<QZ6502ScaleStep> steps;
    size_t shifts = 0;
    auto flushShifts = [&] {
        for (; shifts >= 8; shifts -= 8) steps.push_back(QZ6502ScaleStep::ShiftByte);
        steps.insert(steps.end(), shifts, QZ6502ScaleStep::Shift);
        shifts = 0;
    };
    for (size_t i = digits.size() - 1; i-- > 0;) {
        ++shifts;
        if (digits[i] == 0) continue;
        flushShifts();
        steps.push_back(digits[i] > 0 ? QZ6502ScaleStep::Add : QZ6502ScaleStep::Subtract);
    }
    flushShifts();
    return steps;
}

QZ6502IndexScaling costed(std::vector<QZ6502ScaleStep> steps) {
    QZ6502IndexScaling plan;
    plan.steps = std::move(steps);
    for (QZ6502ScaleStep step : plan.steps) {
        const bool shift = step == QZ6502ScaleStep::Shift, byte = step == QZ6502ScaleStep::ShiftByte;
        plan.cycles += shift ? kShiftCycles : byte ? kShiftByteCycles : kAddCycles;
        plan.bytes += shift ? kShiftBytes : byte ? kShiftByteBytes : kAddBytes;
    }
    if (plan.readsIndexAgain()) {
        plan.cycles += kIndexCopyCycles;
        plan.bytes += kIndexCopyBytes;
    }
    return plan;
}

}  // namespace

bool QZ6502IndexScaling::readsIndexAgain() const {
    return std::any_of(steps.begin(), steps.end(), [](QZ6502ScaleStep step) {
        return step == QZ6502ScaleStep::Add || step == QZ6502ScaleStep::Subtract;
    });
}

QZ6502IndexScaling planIndexScaling(uint32_t size) {
    size &= 0xFFFF;
    if (size <= 1) return {};
    QZ6502IndexScaling plain = costed(stepsOf(binaryDigits(size)));
    QZ6502IndexScaling plan = costed(stepsOf(signedDigits(size)));
    if (plain.cycles <= plan.cycles) plan = plain;
    const uint32_t setBits = static_cast<uint32_t>(__builtin_popcount(size));
    const uint32_t multiplyCycles = kMultiplyBaseCycles + kMultiplyBitCycles * setBits;
    if (plan.bytes > kLongestSequence || plan.cycles >= multiplyCycles) {
        QZ6502IndexScaling multiply;
        multiply.multiply = true;
        multiply.cycles = multiplyCycles;
        multiply.bytes = kMultiplyBytes;
        return multiply;
    }
    return plan;
}

uint16_t applyIndexScaling(const std::vector<QZ6502ScaleStep>& steps, uint16_t index) {
    uint16_t product = index;
    for (QZ6502ScaleStep step : steps) {
        switch (step) {
            case QZ6502ScaleStep::Shift: product = static_cast<uint16_t>(product << 1); break;
            case QZ6502ScaleStep::ShiftByte: product = static_cast<uint16_t>(product << 8); break;
            case QZ6502ScaleStep::Add: product = static_cast<uint16_t>(product + index); break;
            case QZ6502ScaleStep::Subtract: product = static_cast<uint16_t>(product - index); break;
        }
    }
    return product;
}
