// QZIROperand: one operand of an instruction. Only the fields of the operand's kind are set; the
// others stay zero or absent. Uses name values by id (not by object), so a value can be named
// before the instruction that defines it exists; block operands see their block weakly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ir/IRType.h"

class QZIRBlock;

enum class QZIROperandKind : uint8_t { Use = 0, ImmI = 1, ImmF = 2, Sym = 3, Block = 4, ConstAgg = 5 };

struct QZIROperand {
    QZIROperandKind kind = QZIROperandKind::Use;
    uint32_t valueId = 0;
    std::optional<QZIRType> type;  // immediates only
    int64_t intValue = 0;
    uint64_t floatRawBytes = 0;  // IEEE-754 binary64 bits, for F32 and F64 alike
    // A float literal's value on the reference backend, where it differs from floatRawBytes (the
    // target's value): the IEEE value nearest the literal's text, as binary64 bits.
    std::optional<uint64_t> ieeeRawBytes;
    uint64_t symbolId = 0;
    std::weak_ptr<QZIRBlock> blockRef;
    uint64_t constantId = 0;

    static QZIROperand useWithValueId(uint32_t valueId);
    static QZIROperand immIWithType(QZIRType type, int64_t value);
    static QZIROperand immFWithType(QZIRType type, uint64_t rawBytes);
    static QZIROperand symWithSymbolId(uint64_t symbolId);
    static QZIROperand blockWithRef(const std::shared_ptr<QZIRBlock>& block);
    static QZIROperand constAggWithConstantId(uint64_t constantId);

    bool isUse() const { return kind == QZIROperandKind::Use; }
    std::shared_ptr<QZIRBlock> block() const { return blockRef.lock(); }

    // Debug text, not part of the IR text format.
    std::string description() const;
};
