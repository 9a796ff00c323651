// The shared argument buffer of variadic calls.
//
// A variadic callee receives its extra arguments through one module-wide buffer of sixteen
// 8-byte slots: the caller stores each extra argument at the start of its slot (integers widened
// to 32 bits, a float to a double, as C passes them) and passes only the fixed ones; the callee
// walks the slots with its va_list cursor.
#include "common/Format.h"
#include "lowering/IRLowering.h"

namespace {

constexpr uint64_t kVarargSlotSize = 8;
constexpr uint64_t kVarargSlotCount = 16;

}  // namespace

uint64_t QZIRLowering::varargBufferSymbol() {
    if (auto id = symbolIdForName("__qzc_va_buf")) return *id;
    auto layout = QZIRLayout::initWithSize(kVarargSlotSize * kVarargSlotCount, 1, {});
    module->addLayout(layout);
    auto symbol = QZIRSymbol::dataGlobalWithName("__qzc_va_buf", QZIRType::aggWithLayout(layout), false, true, false);
    symbol->attributes = {{"banked", false}, {"cloaked", false}};
    return addSymbol(symbol);
}

QZIRValuePtr QZIRLowering::widenedToVarargSlot(const QZIRValuePtr& value) {
    const QZIRType& type = value->type();
    // A float travels as a double, as C passes it: "%lf" then reads its value, and va_arg of a
    // float narrows it back exactly.
    if (type.is(QZIRTypeKind::F32))
        return emitInsnOpcode(QZIROpcode::FpExt, QZIRType::f64Type(), {QZIROperand::useWithValueId(value->valueId())});
    // A "%ld" given an i16 reads four bytes of the slot: the two above the value must be its
    // sign (zero for unsigned values and bools), not what an earlier call left there.
    const bool isSigned = type.is(QZIRTypeKind::I8) || type.is(QZIRTypeKind::I16);
    const bool isUnsigned = type.is(QZIRTypeKind::U8) || type.is(QZIRTypeKind::U16) || type.is(QZIRTypeKind::Bool);
    if (!isSigned && !isUnsigned) return value;
    return emitInsnOpcode(isSigned ? QZIROpcode::SExt : QZIROpcode::ZExt,
                          isSigned ? QZIRType::i32Type() : QZIRType::u32Type(),
                          {QZIROperand::useWithValueId(value->valueId())});
}

std::optional<std::vector<QZIRValuePtr>> QZIRLowering::packVarargsFrom(const std::vector<QZIRValuePtr>& values,
                                                                       uint64_t fixedCount,
                                                                       const QZSourceLocation& location) {
    if (values.size() <= fixedCount) return values;
    uint64_t extras = values.size() - fixedCount;
    if (extras > kVarargSlotCount) {
        // A store past the buffer would overwrite whatever follows it in memory.
        if (diag) {
            diag->emitError(QZFormat("lowering: variadic call passes %lu extra arguments; the argument buffer "
                                     "holds %lu",
                                     extras, kVarargSlotCount),
                            location);
        }
        aborted = true;
        return std::nullopt;
    }
    uint64_t buffer = varargBufferSymbol();
    QZIRType bytePointer = QZIRType::ptrToType(QZIRType::u8Type(), 0);
    for (uint64_t i = fixedCount, offset = 0; i < values.size(); ++i, offset += kVarargSlotSize) {
        auto base = emitInsnOpcode(QZIROpcode::AddrOf, bytePointer, {QZIROperand::symWithSymbolId(buffer)});
        auto index = emitInsnOpcode(QZIROpcode::Const, QZIRType::u16Type(),
                                    {QZIROperand::immIWithType(QZIRType::u16Type(), static_cast<int64_t>(offset))});
        auto slot = emitInsnOpcode(QZIROpcode::ElementAddr, bytePointer,
                                   {QZIROperand::useWithValueId(base->valueId()),
                                    QZIROperand::useWithValueId(index->valueId())});
        emitStore(slot, widenedToVarargSlot(values[i]));
    }
    return std::vector<QZIRValuePtr>(values.begin(), values.begin() + static_cast<ptrdiff_t>(fixedCount));
}
