// Structs passed by value. A struct argument travels as the 3-byte address of its bytes (a
// pointer with its bank byte), and the callee copies the bytes into its own home as it starts.
// Pushed byte by byte, a struct would take its whole size of the 256-byte hardware stack at every
// level of calls, count twice against the callee's 119-byte frame budget (its pushed bytes and
// its home) and, past about 100 bytes, not be reachable by stack-relative addressing at all.
//
// The address is the struct's own place when the caller reads it from memory that nothing
// writes before the callee has copied it: the load reaches the call with no store between (a
// copied load), and its place is not in the caller's zero page, which every callee reuses for
// its own values (an address of a zero-page value never leaves its function, so only an address
// the caller made itself can point there). Otherwise (a struct in the caller's zero page or
// frame, a call's result, a struct built field by field) the caller copies the bytes to the
// argument room, one area of main memory as large as the most any call copies there, and
// passes its address.
#include <algorithm>
#include <map>
#include <vector>

#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"

using namespace qz6502;

namespace {

constexpr uint64_t kStructAddressBytes = 3;  // address and bank byte, as every pointer
constexpr const char* kStructArgumentRoom = "__qz_struct_arguments";

bool isStructArgument(const QZIROperand& argument, const QZ6502FnCtx& ctx) {
    if (argument.kind == QZIROperandKind::ConstAgg) return true;
    if (!argument.isUse()) return false;
    const QZIRValue* value = ctx.fn->borrowedValueForId(argument.valueId);
    return value && value->type().is(QZIRTypeKind::Agg);
}

// Copies a struct whose place the callee cannot read into the argument room at offset.
void copyIntoRoom(const QZIROperand& argument, uint64_t width, uint64_t offset, QZ6502FnCtx& ctx) {
    if (const QZ6502CopiedLoad* copied = QZ6502Backend::copiedLoadOf(argument, ctx)) {
        QZ6502Backend::copyLoadToLabel(*copied, asmFormat("%@+%lu", kStructArgumentRoom, offset), ctx);
        return;
    }
    for (uint64_t b = 0; b < width; ++b) {
        QZ6502Backend::loadOperandByte(argument, b, ctx);
        line(ctx, "    STA %@+%lu\n", kStructArgumentRoom, offset + b);
    }
}

// The 3-byte address of a place in main memory, which is seen in every bank.
void pushMainMemoryAddress(const std::string& place, QZ6502FnCtx& ctx) {
    line(ctx, "    LDA #$00\n");
    QZ6502Backend::emitPHA(ctx);
    line(ctx, "    LDA #>(%@)\n", place);
    QZ6502Backend::emitPHA(ctx);
    line(ctx, "    LDA #<(%@)\n", place);
    QZ6502Backend::emitPHA(ctx);
}

uint64_t structWidth(const QZIROperand& argument, const QZ6502FnCtx& ctx) {
    if (argument.isUse()) return QZ6502Backend::byteWidthOfValue(argument.valueId, ctx);
    return argument.type ? QZ6502Backend::byteWidthForType(*argument.type) : 0;
}

}  // namespace

uint64_t QZ6502Backend::parameterBytes(const QZIRType& type) {
    return type.is(QZIRTypeKind::Agg) ? kStructAddressBytes : byteWidthForType(type);
}

// Addresses derived, inside this function, from the address of one of its zero-page values:
// through fields, elements, pointer arithmetic and phis, repeated until nothing new is found.
void QZ6502Backend::findAddressesIntoZeroPage(QZ6502FnCtx& ctx) {
    auto& found = ctx.addressesIntoZeroPage;
    found.clear();
    if (ctx.zpBase.size() == 0) return;
    auto visit = [&](const QZIRInsn& insn, bool& grew) {
        if (!insn.result() || !insn.result()->type().is(QZIRTypeKind::Ptr) || found.count(insn.result()->valueId()))
            return;
        if (insn.is(QZIROpcode::Load) || insn.is(QZIROpcode::LoadVolatile) || mayRunOtherCode(insn)) return;
        for (const auto& operand : insn.operands()) {
            if (!operand.isUse()) continue;
            const bool fromZeroPage = insn.is(QZIROpcode::AddrOf) ? ctx.zpBase.count(operand.valueId) != 0
                                                                   : found.count(operand.valueId) != 0;
            if (fromZeroPage) {
                found.insert(insn.result()->valueId());
                grew = true;
                return;
            }
        }
    };
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& block : ctx.fn->blocks()) {
            for (const auto& phi : block->phiNodes()) visit(*phi, grew);
            for (const auto& insn : block->instructions()) visit(*insn, grew);
        }
    }
}

bool QZ6502Backend::structPassedInPlace(const QZIROperand& argument, const QZ6502FnCtx& ctx) {
    const QZ6502CopiedLoad* copied = copiedLoadOf(argument, ctx);
    return copied && !ctx.addressesIntoZeroPage.count(copied->pointer);
}

uint64_t QZ6502Backend::pushArgumentList(const QZIRInsn& insn, size_t first, size_t last, QZ6502FnCtx& ctx) {
    // Structs the callee cannot read in place are copied to the argument room first, each at its
    // own offset: nothing runs between these copies and the callee's, so one room serves every call.
    std::map<size_t, uint64_t> inRoom;
    uint64_t roomUsed = 0;
    for (size_t k = first; k < last; ++k) {
        const auto& argument = insn.operands()[k];
        if (!isStructArgument(argument, ctx) || structPassedInPlace(argument, ctx) || structResultInRoom(argument, ctx))
            continue;
        const uint64_t width = structWidth(argument, ctx);
        if (width == 0) continue;  // an empty struct: the callee copies nothing from its address
        copyIntoRoom(argument, width, roomUsed, ctx);
        inRoom[k] = roomUsed;
        roomUsed += width;
    }
    ctx.structArgumentRoom = std::max(ctx.structArgumentRoom, roomUsed);

    uint64_t pushed = 0;
    for (size_t k = last; k-- > first;) {
        const auto& argument = insn.operands()[k];
        if (!isStructArgument(argument, ctx)) {
            pushed += pushPlainArgument(argument, ctx);
            continue;
        }
        if (structWidth(argument, ctx) == 0) {
            for (uint64_t b = 0; b < kStructAddressBytes; ++b) {
                line(ctx, "    LDA #$00\n");
                emitPHA(ctx);
            }
        } else if (auto at = inRoom.find(k); at != inRoom.end()) {
            pushMainMemoryAddress(asmFormat("%@+%lu", kStructArgumentRoom, at->second), ctx);
        } else if (structResultInRoom(argument, ctx)) {
            // A call's result, still in the result room: the callee copies it from there.
            pushMainMemoryAddress(structResultRoomLabel(), ctx);
        } else {
            const uint32_t pointer = copiedLoadOf(argument, ctx)->pointer;
            const uint64_t width = byteWidthOfValue(pointer, ctx);
            for (uint64_t b = kStructAddressBytes; b-- > 0;) {
                if (b < width)
                    loadOperandByte(QZIROperand::useWithValueId(pointer), b, ctx);
                else
                    line(ctx, "    LDA #$00\n");
                emitPHA(ctx);
            }
        }
        pushed += kStructAddressBytes;
    }
    return pushed;
}

void QZ6502Backend::declareStructArgumentRoom(uint64_t bytes, std::vector<QZ6502SpillDecl>& spillDecls) {
    declareSharedRoom(kStructArgumentRoom, bytes, spillDecls);
}

void QZ6502Backend::declareSharedRoom(const std::string& room, uint64_t bytes, std::vector<QZ6502SpillDecl>& spillDecls) {
    if (bytes == 0) return;
    for (auto& [label, size] : spillDecls)
        if (label == room) {
            size = std::max(size, bytes);
            return;
        }
    spillDecls.emplace_back(room, bytes);
}

// The callee's half: the struct's address lies at +argumentOffset,SP; its bytes go to the
// parameter's home, read in the bank the address names. A home in memory (zero page, a spill
// slot, the software-stack frame) takes them in a loop; a frame slot byte by byte.
void QZ6502Backend::copyStructParameter(uint32_t id, uint64_t width, uint64_t argumentOffset, QZ6502FnCtx& ctx) {
    for (uint64_t b = 0; b < 2; ++b) {
        line(ctx, "    LDA +%lu,SP\n", argumentOffset + b);
        line(ctx, "    STA $%02X\n", kSourcePointer + b);
    }
    if (ctx.bankingActive) {
        line(ctx, "    LDA +%lu,SP\n", argumentOffset + 2);
        line(ctx, "    STA $%02X\n", kResultByte3);
        line(ctx, "    LDA #$00\n    STA $%02X\n", kScratch);
    }
    if (ctx.spFrameBase.count(id)) {
        for (uint64_t b = 0; b < width; ++b) {
            if (ctx.bankingActive) line(ctx, "    LDA $%02X\n    STA __bank_data_reg\n", kResultByte3);
            line(ctx, "    LDY #$%02lX\n", b);
            line(ctx, "    LDA ($%02X),Y\n", kSourcePointer);
            storeAToValueId(id, b, ctx);
        }
        return;
    }
    if (!homeAddressInto(id, kAddressArg, ctx)) return;  // the parameter is never read
    emitCopyLoop(width, ctx);
}
