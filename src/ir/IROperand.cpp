/*
 * Makes operands of each kind and prints them for debugging. A factory starts from a default
 * operand, sets the kind and fills only the fields that kind uses, so code must look at the kind
 * before it reads a payload.
 */
#include "ir/IROperand.h"

#include "common/Format.h"

QZIROperand QZIROperand::useWithValueId(uint32_t valueId) {
    QZIROperand op;
    op.kind = QZIROperandKind::Use;
    op.valueId = valueId;
    return op;
}

QZIROperand QZIROperand::immIWithType(QZIRType type, int64_t value) {
    QZIROperand op;
    op.kind = QZIROperandKind::ImmI;
    op.type = std::move(type);
    op.intValue = value;
    return op;
}

QZIROperand QZIROperand::immFWithType(QZIRType type, uint64_t rawBytes) {
    QZIROperand op;
    op.kind = QZIROperandKind::ImmF;
    op.type = std::move(type);
    // The bits are stored as given, whatever the type: no conversion to F32 happens here.
    op.floatRawBytes = rawBytes;
    return op;
}

QZIROperand QZIROperand::symWithSymbolId(uint64_t symbolId) {
    QZIROperand op;
    op.kind = QZIROperandKind::Sym;
    op.symbolId = symbolId;
    return op;
}

QZIROperand QZIROperand::blockWithRef(const std::shared_ptr<QZIRBlock>& block) {
    QZIROperand op;
    op.kind = QZIROperandKind::Block;
    op.blockRef = block;
    return op;
}

QZIROperand QZIROperand::constAggWithConstantId(uint64_t constantId) {
    QZIROperand op;
    op.kind = QZIROperandKind::ConstAgg;
    op.constantId = constantId;
    return op;
}

std::string QZIROperand::description() const {
    switch (kind) {
    case QZIROperandKind::Use: return QZFormat("%%%u", valueId);
    case QZIROperandKind::ImmI: return QZFormat("#%lld", intValue);
    // Raw bits rather than a decimal value: 1.0 prints as #float(3ff0000000000000).
    case QZIROperandKind::ImmF: return QZFormat("#float(%016llx)", floatRawBytes);
    case QZIROperandKind::Sym: return QZFormat("@sym(%lu)", symbolId);
    case QZIROperandKind::Block:
        // A block that has been destroyed locks to null and prints as 0x0.
        return QZFormat("block(0x%llx)", reinterpret_cast<uintptr_t>(blockRef.lock().get()));
    case QZIROperandKind::ConstAgg: return QZFormat("@cpool(%lu)", constantId);
    }
    return "";
}
