// Structs returned by value that are wider than the staging bytes. A struct of up to 16 bytes
// comes back in $B0 upwards and is collected into its value's home like any result; a wider one
// would need as large a home, and an unpinned value's home is a hardware-stack frame slot. So
// the callee copies a wide result into the result room, one area of main memory as large as the
// widest such struct the program returns, before it releases its frame (its own home for the
// struct may be on the software stack, which the return pops), and the caller takes the bytes
// from there.
//
// Nothing but a call writes the room, so a caller whose one use of the result comes before any
// other call (a store into its place, a pushed argument, its own return) takes the bytes straight
// from the room: the store copies them to its place, the argument is the room's address (the
// callee copies its parameter as it starts), and a return leaves them where they are. Any other
// result is copied from the room into a home in memory right after the call: a static slot when
// the function cannot be entered again while it runs, else its software-stack frame.
#include <algorithm>
#include <map>

#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"
#include "codegen6502/Liveness.h"

using namespace qz6502;

namespace {

constexpr uint64_t kLargestStagedStruct = 16;  // the staging bytes $B0-$BF
constexpr const char* kStructResultRoom = "__qz_struct_result";

// A release runs other code too (a dealloc), but returns nothing.
bool callsOtherCode(const QZIRInsn& insn) {
    return mayRunOtherCode(insn) && !insn.is(QZIROpcode::Release) && !insn.is(QZIROpcode::Autorelease);
}

bool returnsThroughRoom(const QZIRInsn& insn) {
    return callsOtherCode(insn) && insn.result() && QZ6502Backend::structReturnedThroughRoom(insn.result()->type());
}

// Whether the user takes the call's result as a whole at operand k and can take it from the room.
bool takesFromRoom(const QZIRInsn& user, size_t k, uint64_t width, QZ6502FnCtx& ctx) {
    if (!QZ6502Backend::takesWholeValue(user, k)) return false;
    if (!user.is(QZIROpcode::Store)) return true;
    const QZIROperand& address = user.operands()[0];
    return address.isUse() && QZ6502Backend::byteWidthOfValue(address.valueId, ctx) >= 2 &&
           QZ6502Backend::bytesThroughAddress(address, width, ctx) == width;
}

void noteRoomWidth(uint64_t width, QZ6502FnCtx& ctx) {
    ctx.structResultRoom = std::max(ctx.structResultRoom, width);
}

// The address of a label in main memory into $85/$86 (destination) or $87/$88 (source).
void labelInto(const std::string& label, uint8_t address, QZ6502FnCtx& ctx) {
    line(ctx, "    LDA #<(%@)\n    STA $%02X\n    LDA #>(%@)\n    STA $%02X\n", label, address, label, address + 1);
}

// Both places of a copy lie in main memory, seen in every bank.
void bothBanksMain(QZ6502FnCtx& ctx) {
    if (ctx.bankingActive) line(ctx, "    LDA #$00\n    STA $%02X\n    STA $%02X\n", kResultByte3, kScratch);
}

}  // namespace

bool QZ6502Backend::structReturnedThroughRoom(const QZIRType& type) {
    return type.is(QZIRTypeKind::Agg) && byteWidthForType(type) > kLargestStagedStruct;
}

std::string QZ6502Backend::structResultRoomLabel() { return kStructResultRoom; }

// As the copied loads: a result waits on its call's memory result, passed on by loads (which
// write nothing), until an instruction takes that memory; if that instruction is its one use,
// the bytes stay in the room until then. Any call or release on the way ends the wait.
void QZ6502Backend::findStructResultsInRoom(QZ6502FnCtx& ctx, std::set<uint32_t>& keptInMemory) {
    const QZIRFunction& fn = *ctx.fn;
    std::map<uint32_t, size_t> uses = operandUseCounts(fn);
    for (const auto& block : fn.blocks()) {
        std::map<uint32_t, std::vector<uint32_t>> waiting;  // memory result -> results in the room
        QZ6502ForEachInsn(*block, [&](const QZIRInsn& insn) {
            const auto& ops = insn.operands();
            if (!ops.empty() && ops.back().isUse()) {
                if (auto found = waiting.find(ops.back().valueId); found != waiting.end()) {
                    const std::vector<uint32_t> results = std::move(found->second);
                    waiting.erase(found);
                    std::vector<uint32_t> passedOn;
                    for (const uint32_t result : results) {
                        const uint64_t width = byteWidthOfValue(result, ctx);
                        bool taken = false;
                        for (size_t k = 0; k + 1 < ops.size() && !taken; ++k)
                            taken = ops[k].isUse() && ops[k].valueId == result && takesFromRoom(insn, k, width, ctx);
                        if (taken)
                            ctx.structResultsInRoom.insert(result);
                        else if (insn.is(QZIROpcode::Load) && insn.memoryResult())
                            passedOn.push_back(result);
                    }
                    if (!passedOn.empty()) {
                        auto& next = waiting[insn.memoryResult()->valueId()];
                        next.insert(next.end(), passedOn.begin(), passedOn.end());
                    }
                }
            }
            // Code run from here may return a wide struct itself, over the bytes still waiting.
            if (mayRunOtherCode(insn)) waiting.clear();
            if (!returnsThroughRoom(insn)) return;
            noteRoomWidth(byteWidthForType(insn.result()->type()), ctx);
            const uint32_t result = insn.result()->valueId();
            if (uses[result] == 0)
                ctx.structResultsInRoom.insert(result);  // nothing reads it
            else if (uses[result] == 1 && insn.memoryResult())
                waiting[insn.memoryResult()->valueId()].push_back(result);
        });
    }
    for (const auto& block : fn.blocks())
        QZ6502ForEachInsn(*block, [&](const QZIRInsn& insn) {
            if (returnsThroughRoom(insn) && !ctx.structResultsInRoom.count(insn.result()->valueId()))
                keptInMemory.insert(insn.result()->valueId());
        });
}

bool QZ6502Backend::structResultInRoom(const QZIROperand& operand, const QZ6502FnCtx& ctx) {
    return operand.isUse() && ctx.structResultsInRoom.count(operand.valueId) != 0;
}

void QZ6502Backend::collectStructResultFromRoom(uint32_t result, uint64_t width, QZ6502FnCtx& ctx) {
    if (ctx.structResultsInRoom.count(result)) return;
    if (!homeAddressInto(result, kAddressArg, ctx)) return;
    labelInto(kStructResultRoom, kSourcePointer, ctx);
    bothBanksMain(ctx);
    emitCopyLoop(width, ctx);
}

void QZ6502Backend::returnStructThroughRoom(const QZIROperand& returned, uint64_t width, QZ6502FnCtx& ctx) {
    noteRoomWidth(width, ctx);
    if (structResultInRoom(returned, ctx)) return;  // a call's result, left in the room by its callee
    if (const QZ6502CopiedLoad* copied = copiedLoadOf(returned, ctx)) {
        copyLoadToLabel(*copied, kStructResultRoom, ctx);
        return;
    }
    if (returned.isUse() && homeAddressInto(returned.valueId, kSourcePointer, ctx)) {
        labelInto(kStructResultRoom, kAddressArg, ctx);
        bothBanksMain(ctx);
        emitCopyLoop(width, ctx);
        return;
    }
    for (uint64_t i = 0; i < width; ++i) {
        loadOperandByte(returned, i, ctx);
        line(ctx, "    STA %@+%lu\n", kStructResultRoom, i);
    }
}

void QZ6502Backend::storeStructFromRoom(const QZIROperand& destination, uint64_t width, QZ6502FnCtx& ctx) {
    copyLabelToPointer(kStructResultRoom, destination, width, ctx);
}

bool QZ6502Backend::homeAddressInto(uint32_t id, uint8_t address, QZ6502FnCtx& ctx) {
    if (const uint64_t* soft = ctx.frameOffsets.lookup(id)) {
        const uint64_t offset = *soft + 2;  // past the saved frame pointer
        line(ctx, "    CLC\n    LDA $%02X\n    ADC #$%02lX\n    STA $%02X\n", kSoftFP, offset & 0xFF, address);
        line(ctx, "    LDA $%02X\n    ADC #$%02lX\n    STA $%02X\n", kSoftFP + 1, (offset >> 8) & 0xFF, address + 1);
    } else if (const std::string* spill = ctx.spillLabels.lookup(id)) {
        line(ctx, "    LDA #<%@\n    STA $%02X\n    LDA #>%@\n    STA $%02X\n", *spill, address, *spill, address + 1);
    } else if (const uint64_t* zp = ctx.zpBase.lookup(id)) {
        line(ctx, "    LDA #$%02lX\n    STA $%02X\n    LDA #$00\n    STA $%02X\n", *zp, address, address + 1);
    } else {
        return false;
    }
    return true;
}
