// Aggregates copied from place to place. A struct assignment, initialiser, argument or return
// reaches the IR as a load of the whole struct and one use of the loaded value; loaded into the
// frame, a struct needs a temporary of its own size on the hardware stack, so a 120-byte struct
// could not be copied at all. Where the loaded value's one use follows the load with no other
// store between (the user's memory operand is the load's memory result, or that of other loads
// after it), the bytes go straight from the source to the destination instead: a copy loop
// between two pointers, the address of the place for an argument (StructArguments.cpp), or the
// staging bytes for a return. The loaded address then stays live up to the user, and the value
// itself gets no frame slot.
//
// With banking, a pointer's third byte names the bank its place is seen in through the data
// window: a copy selects the source's bank to read each byte and the destination's to write it.
#include <map>

#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"
#include "codegen6502/Liveness.h"

using namespace qz6502;

namespace {

// Where a copy keeps the bank bytes of its two pointers while it runs: the result byte and the
// scratch byte, which hold nothing between instructions.
constexpr uint8_t kSourceBank = kResultByte3;
constexpr uint8_t kDestinationBank = kScratch;

bool isCallInstruction(const QZIRInsn& insn) {
    return insn.is(QZIROpcode::Call) || insn.is(QZIROpcode::CallCloaked) || insn.is(QZIROpcode::CallBanked) ||
           insn.is(QZIROpcode::CallIndirect) || insn.is(QZIROpcode::VTblDispatch);
}

// A pointer with a home the copy can read it from.
bool copyableAddress(const QZIROperand& pointer, const QZ6502FnCtx& ctx) {
    return pointer.isUse() && QZ6502Backend::byteWidthOfValue(pointer.valueId, ctx) >= 2;
}

// Bytes 0 and 1 of a pointer into two consecutive zero-page bytes.
void pointerInto(uint32_t pointer, uint8_t address, QZ6502FnCtx& ctx) {
    for (uint64_t b = 0; b < 2; ++b) {
        QZ6502Backend::loadOperandByte(QZIROperand::useWithValueId(pointer), b, ctx);
        line(ctx, "    STA $%02X\n", address + b);
    }
}

// The bank byte of a pointer into a zero-page byte; 0 for a two-byte pointer.
void bankInto(uint32_t pointer, uint8_t address, QZ6502FnCtx& ctx) {
    if (QZ6502Backend::byteWidthOfValue(pointer, ctx) > 2)
        QZ6502Backend::loadOperandByte(QZIROperand::useWithValueId(pointer), 2, ctx);
    else
        line(ctx, "    LDA #$00\n");
    line(ctx, "    STA $%02X\n", address);
}

void selectSourceBank(const QZ6502CopiedLoad& source, QZ6502FnCtx& ctx) {
    if (!ctx.bankingActive) return;
    bankInto(source.pointer, kSourceBank, ctx);
    line(ctx, "    STA __bank_data_reg\n");
}

// Whether the user takes the load's bytes as a whole; if so, notes the copy.
bool copiedBy(const QZIRInsn& user, const QZIRInsn& load, QZ6502FnCtx& ctx) {
    const auto& ops = user.operands();
    const uint32_t loaded = load.result()->valueId();
    const uint64_t width = QZ6502Backend::byteWidthForType(load.result()->type());
    for (size_t k = 0; k + 1 < ops.size(); ++k) {
        if (!ops[k].isUse() || ops[k].valueId != loaded || !QZ6502Backend::takesWholeValue(user, k)) continue;
        if (user.is(QZIROpcode::Store) &&
            (!copyableAddress(ops[0], ctx) || QZ6502Backend::bytesThroughAddress(ops[0], width, ctx) != width))
            return false;
        ctx.copiedLoads[loaded] = {load.operands()[0].valueId, width};
        ctx.copiedLoadsAt[&user].push_back(loaded);
        return true;
    }
    return false;
}

}  // namespace

bool QZ6502Backend::takesWholeValue(const QZIRInsn& user, size_t k) {
    const size_t count = user.operands().size();
    if (user.is(QZIROpcode::Store)) return k == 1;
    if (user.is(QZIROpcode::Return)) return k == 0 && count > 1;
    if (user.is(QZIROpcode::VTblDispatch)) return k >= 2 && k + 1 < count;
    if (isCallInstruction(user)) return k >= 1 && k + 1 < count;
    return false;
}

std::map<uint32_t, size_t> QZ6502Backend::operandUseCounts(const QZIRFunction& fn) {
    std::map<uint32_t, size_t> uses;
    for (const auto& block : fn.blocks())
        QZ6502ForEachInsn(*block, [&](const QZIRInsn& insn) {
            for (const auto& operand : insn.operands())
                if (operand.isUse()) ++uses[operand.valueId];
        });
    return uses;
}

void QZ6502Backend::findCopiedLoads(QZ6502FnCtx& ctx) {
    const QZIRFunction& fn = *ctx.fn;
    std::map<uint32_t, size_t> uses = operandUseCounts(fn);
    for (const auto& block : fn.blocks()) {
        // Memory result -> the aggregate loads waiting on it, until an instruction takes that
        // memory. Another load writes nothing, so the loads before it wait on its memory result:
        // a call with several struct arguments reads each from its place.
        std::map<uint32_t, std::vector<const QZIRInsn*>> waiting;
        QZ6502ForEachInsn(*block, [&](const QZIRInsn& insn) {
            const auto& ops = insn.operands();
            std::vector<const QZIRInsn*> passedOn;
            for (size_t m = 0; m < ops.size(); ++m) {
                if (!ops[m].isUse()) continue;
                auto found = waiting.find(ops[m].valueId);
                if (found == waiting.end()) continue;
                const std::vector<const QZIRInsn*> loads = std::move(found->second);
                waiting.erase(found);
                if (m + 1 != ops.size()) continue;  // the memory reaches no user as its memory operand
                for (const QZIRInsn* load : loads) {
                    if (!copiedBy(insn, *load, ctx) && insn.is(QZIROpcode::Load) && insn.memoryResult())
                        passedOn.push_back(load);
                }
            }
            if (!passedOn.empty()) {
                auto& next = waiting[insn.memoryResult()->valueId()];
                next.insert(next.end(), passedOn.begin(), passedOn.end());
            }
            if (!insn.is(QZIROpcode::Load) || !insn.result() || !insn.memoryResult()) return;
            if (!insn.result()->type().is(QZIRTypeKind::Agg) || ops.size() < 2) return;
            const uint64_t width = byteWidthForType(insn.result()->type());
            if (width == 0 || uses[insn.result()->valueId()] != 1 || !copyableAddress(ops[0], ctx) ||
                bytesThroughAddress(ops[0], width, ctx) != width)
                return;
            waiting[insn.memoryResult()->valueId()].push_back(&insn);
        });
    }
}

const QZ6502CopiedLoad* QZ6502Backend::copiedLoadOf(const QZIROperand& operand, const QZ6502FnCtx& ctx) {
    return operand.isUse() ? ctx.copiedLoads.lookup(operand.valueId) : nullptr;
}

void QZ6502Backend::emitBlockCopyTo(const QZIROperand& destination, const QZ6502CopiedLoad& source,
                                    QZ6502FnCtx& ctx) {
    pointerInto(destination.valueId, kAddressArg, ctx);
    pointerInto(source.pointer, kSourcePointer, ctx);
    if (ctx.bankingActive) {
        bankInto(source.pointer, kSourceBank, ctx);
        bankInto(destination.valueId, kDestinationBank, ctx);
    }
    emitCopyLoop(source.width, ctx);
}

void QZ6502Backend::copyLoadToLabel(const QZ6502CopiedLoad& source, const std::string& label, QZ6502FnCtx& ctx) {
    pointerInto(source.pointer, kSourcePointer, ctx);
    line(ctx, "    LDA #<(%@)\n    STA $%02X\n    LDA #>(%@)\n    STA $%02X\n", label, kAddressArg, label,
         kAddressArg + 1);
    if (ctx.bankingActive) {
        bankInto(source.pointer, kSourceBank, ctx);
        line(ctx, "    LDA #$00\n    STA $%02X\n", kDestinationBank);
    }
    emitCopyLoop(source.width, ctx);
}

void QZ6502Backend::copyLabelToPointer(const std::string& label, const QZIROperand& destination, uint64_t width,
                                       QZ6502FnCtx& ctx) {
    pointerInto(destination.valueId, kAddressArg, ctx);
    line(ctx, "    LDA #<(%@)\n    STA $%02X\n    LDA #>(%@)\n    STA $%02X\n", label, kSourcePointer, label,
         kSourcePointer + 1);
    if (ctx.bankingActive) {
        line(ctx, "    LDA #$00\n    STA $%02X\n", kSourceBank);
        bankInto(destination.valueId, kDestinationBank, ctx);
    }
    emitCopyLoop(width, ctx);
}

void QZ6502Backend::emitCopyLoop(uint64_t width, QZ6502FnCtx& ctx) {
    // Each byte is read in the source's bank and written in the destination's, which may differ.
    auto copyByte = [&] {
        if (ctx.bankingActive) line(ctx, "    LDA $%02X\n    STA __bank_data_reg\n", kSourceBank);
        line(ctx, "    LDA ($%02X),Y\n", kSourcePointer);
        if (ctx.bankingActive) {
            line(ctx, "    PHA\n    LDA $%02X\n    STA __bank_data_reg\n    PLA\n", kDestinationBank);
        }
        line(ctx, "    STA ($%02X),Y\n", kAddressArg);
    };
    const uint64_t pages = width >> 8, rest = width & 0xFF;
    line(ctx, "    LDY #$00\n");
    if (pages > 0) {
        // Whole pages first, with X counting them; the pointers step a page at a time.
        const uint64_t n = ctx.takeLabel();
        line(ctx, "    LDX #$%02X\n", pages);
        line(ctx, ".Lcopy_page_%lu:\n", n);
        copyByte();
        line(ctx, "    INY\n    BNE .Lcopy_page_%lu\n", n);
        line(ctx, "    INC $%02X\n    INC $%02X\n", kAddressArg + 1, kSourcePointer + 1);
        line(ctx, "    DEX\n    BNE .Lcopy_page_%lu\n", n);
    }
    if (rest > 0) {
        const uint64_t n = ctx.takeLabel();
        line(ctx, ".Lcopy_%lu:\n", n);
        copyByte();
        line(ctx, "    INY\n    CPY #$%02X\n    BNE .Lcopy_%lu\n", rest, n);
    }
}

void QZ6502Backend::stageCopiedLoad(const QZ6502CopiedLoad& source, QZ6502FnCtx& ctx) {
    pointerInto(source.pointer, kSourcePointer, ctx);
    selectSourceBank(source, ctx);
    for (uint64_t i = 0; i < source.width; ++i) {
        line(ctx, i == 0 ? "    LDY #$00\n" : "    INY\n");
        line(ctx, "    LDA ($%02X),Y\n", kSourcePointer);
        line(ctx, "    STA $%02X\n", kStaging + i);
    }
}
