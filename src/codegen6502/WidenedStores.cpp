// Floats widened to a double only to be stored. A float given to a variadic call travels as a
// double (as C passes it): the lowering widens it right before the store into its argument slot.
// Widened on its own, the double would be copied into a home of its own and then from there
// through the slot's pointer: 8 bytes twice for each argument. On the 6502 a double's image is
// a float's continued by zeros, so the store writes the float's five bytes and three zeros itself,
// through one shared routine (__qzc_store_fp_as_dp, support/6502/asm/lib/store-float-as-double.asm,
// which the runtime carries only for a program that calls it), and the double gets no home. This
// takes a byte less at each argument than storing the float alone.
#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"
#include "codegen6502/Liveness.h"

using namespace qz6502;

namespace {

constexpr uint64_t kFloatBytes = 5;
constexpr uint64_t kDoubleBytes = 8;

// The widening's float, when the store right after it is its one use and writes its 8 bytes
// through an address the store builds (not a local's home, which is written directly).
const QZIROperand* widenedBy(const QZIRInsn& widening, const QZIRInsn& store, size_t uses, const std::set<uint32_t>& pinned,
                             const QZ6502FnCtx& ctx) {
    if (!widening.is(QZIROpcode::FpExt) || !store.is(QZIROpcode::Store) || !widening.result()) return nullptr;
    const uint32_t widened = widening.result()->valueId();
    const auto& ops = store.operands();
    const QZIROperand& single = widening.operands()[0];
    if (uses != 1 || pinned.count(widened) || ops.size() < 3 || !ops[0].isUse() || !ops[1].isUse() ||
        ops[1].valueId != widened || !single.isUse())
        return nullptr;
    if (QZ6502Backend::byteWidthOfValue(single.valueId, ctx) != kFloatBytes) return nullptr;
    if (QZ6502Backend::directLocalOf(ops[0], ctx) ||
        QZ6502Backend::bytesThroughAddress(ops[0], kDoubleBytes, ctx) != kDoubleBytes)
        return nullptr;
    return &single;
}

}  // namespace

void QZ6502Backend::findWidenedStores(QZ6502FnCtx& ctx, const std::set<uint32_t>& pinned) {
    const std::map<uint32_t, size_t> uses = operandUseCounts(*ctx.fn);
    for (const auto& block : ctx.fn->blocks()) {
        const QZIRInsn* previous = nullptr;
        QZ6502ForEachInsn(*block, [&](const QZIRInsn& insn) {
            if (previous && previous->result()) {
                const auto count = uses.find(previous->result()->valueId());
                if (count != uses.end())
                    if (const QZIROperand* single = widenedBy(*previous, insn, count->second, pinned, ctx))
                        ctx.widenedFloats[previous->result()->valueId()] = *single;
            }
            previous = &insn;
        });
    }
}

const QZIROperand* QZ6502Backend::widenedFloatOf(const QZIROperand& stored, const QZ6502FnCtx& ctx) {
    return stored.isUse() ? ctx.widenedFloats.lookup(stored.valueId) : nullptr;
}

void QZ6502Backend::emitWidenedStore(const QZIROperand& address, const QZIROperand& single, QZ6502FnCtx& ctx) {
    for (uint64_t b = 0; b < kFloatBytes; ++b) {
        loadOperandByte(single, b, ctx);
        line(ctx, "    STA $%02lX\n", kStaging + b);
    }
    // The routine reads the address from the zero-page pair X names: the address's own home, or
    // the copy pointer when it lives elsewhere.
    uint64_t pointer = kSourcePointer;
    if (const uint64_t* home = ctx.zpBase.lookup(address.valueId)) {
        pointer = *home;
    } else {
        for (uint64_t b = 0; b < 2; ++b) {
            loadOperandByte(address, b, ctx);
            line(ctx, "    STA $%02lX\n", kSourcePointer + b);
        }
    }
    line(ctx, "    LDX #$%02lX\n", pointer);
    line(ctx, "    JSR __qzc_store_fp_as_dp\n");
}
