// Selection of the terminators: the jump, the two-way branch (with the phi copies of both
// successors written before the test), the return with the whole epilogue and the function
// result convention, and the trap for unreachable code.
//
// Results: integers, Bool and pointers of 1 to 4 bytes come back in A, X, Y and $89; floats and
// aggregates of up to 16 bytes in $B0 upwards, wider aggregates in the struct result room
// (StructResults.cpp). Every result is staged or copied to the room before the frame is released.
#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"

using namespace qz6502;

namespace {

bool selectBranch(const QZIRInsn& insn, const QZIRBlock& block, QZ6502FnCtx& ctx) {
    if (insn.operands().empty() || insn.operands()[0].kind != QZIROperandKind::Block) return true;
    auto target = insn.operands()[0].block();
    if (!target) return true;
    QZ6502Backend::emitPhiCopiesFrom(block, *target, ctx);
    jumpToBlock(*target, ctx);
    return true;
}

// Both transfers are absolute jumps and the branch only skips the first, so no branch can be out
// of range however long the blocks are.
bool selectCondBranch(const QZIRInsn& insn, const QZIRBlock& block, QZ6502FnCtx& ctx) {
    if (insn.operands().size() < 3) return true;
    const auto& condition = insn.operands()[0];
    auto ifTrue = insn.operands()[1].block();
    auto ifFalse = insn.operands()[2].block();
    if (!ifTrue || !ifFalse) return true;
    QZ6502Backend::loadOperandByte(condition, 0, ctx);
    QZ6502Backend::emitPhiCopiesFrom(block, *ifTrue, ctx);
    QZ6502Backend::emitPhiCopiesFrom(block, *ifFalse, ctx);
    QZ6502Backend::loadOperandByte(condition, 0, ctx);
    const uint64_t n = ctx.takeLabel();
    line(ctx, "    BEQ .Lcbsk_%lu\n", n);
    jumpToBlock(*ifTrue, ctx);
    line(ctx, ".Lcbsk_%lu:\n", n);
    jumpToBlock(*ifFalse, ctx);
    return true;
}

void emitSoftStackPop(QZ6502FnCtx& ctx) {
    line(ctx, "    ; --- software-stack frame pop ---\n");
    line(ctx, "    LDY #$00\n");
    line(ctx, "    LDA ($%02X),Y\n", kSoftFP);
    QZ6502Backend::emitPHA(ctx);
    line(ctx, "    INY\n");
    line(ctx, "    LDA ($%02X),Y\n", kSoftFP);
    line(ctx, "    TAX\n");
    line(ctx, "    LDA $%02X\n", kSoftFP);
    line(ctx, "    STA $%02X\n", kSoftSP);
    line(ctx, "    LDA $%02X\n", kSoftFP + 1);
    line(ctx, "    STA $%02X\n", kSoftSP + 1);
    QZ6502Backend::emitPLA(ctx);
    line(ctx, "    STA $%02X\n", kSoftFP);
    line(ctx, "    STX $%02X\n", kSoftFP + 1);
}

bool selectReturn(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics) {
    const bool hasValue = insn.operands().size() > 1;
    const QZIROperand* returned = hasValue ? &insn.operands()[0] : nullptr;
    uint64_t w = 1;
    bool isFloat = false, isAgg = false;
    if (returned) {
        if (auto value = usedValue(*returned, ctx)) {
            w = QZ6502Backend::byteWidthForType(value->type());
            isFloat = QZIRTypeKindIsFloating(value->type().kindNumber());
            isAgg = value->type().is(QZIRTypeKind::Agg);
        } else if (returned->kind == QZIROperandKind::ImmI && returned->type) {
            w = QZ6502Backend::byteWidthForType(*returned->type);
        }
        if (!isFloat && !isAgg && w > 4) {
            reportError(diagnostics, QZFormat("qz6502: returns wider than 32 bits not yet supported (%lu)", w));
            return false;
        }
        if (isAgg && QZ6502Backend::structReturnedThroughRoom(usedValue(*returned, ctx)->type())) {
            QZ6502Backend::returnStructThroughRoom(*returned, w, ctx);
        } else if (const QZ6502CopiedLoad* copied = QZ6502Backend::copiedLoadOf(*returned, ctx)) {
            QZ6502Backend::stageCopiedLoad(*copied, ctx);
        } else if (returned->isUse()) {
            if (QZ6502Backend::valueHasHome(returned->valueId, ctx)) {
                for (uint64_t i = 0; i < w; ++i) {
                    QZ6502Backend::loadOperandByte(*returned, i, ctx);
                    line(ctx, "    STA $%02X\n", kStaging + i);
                }
            }
        }
    }
    QZ6502Backend::emitFrameRelease(ctx);
    if (ctx.usesSoftStack) emitSoftStackPop(ctx);
    if (returned && !isFloat && !isAgg) {
        if (returned->isUse()) {
            if (w >= 4) {
                line(ctx, "    LDA $%02X\n", kStaging + 3);
                line(ctx, "    STA $%02X\n", kResultByte3);
            }
            if (w >= 3) line(ctx, "    LDY $%02X\n", kStaging + 2);
            if (w >= 2) line(ctx, "    LDX $%02X\n", kStaging + 1);
            line(ctx, "    LDA $%02X\n", kStaging);
        } else if (returned->kind == QZIROperandKind::ImmI) {
            const int64_t v = returned->intValue;
            if (w >= 4) {
                line(ctx, "    LDA #$%02X\n", immediateByte(v, 3));
                line(ctx, "    STA $%02X\n", kResultByte3);
            }
            if (w >= 3) line(ctx, "    LDY #$%02X\n", immediateByte(v, 2));
            if (w >= 2) line(ctx, "    LDX #$%02X\n", immediateByte(v, 1));
            line(ctx, "    LDA #$%02X\n", immediateByte(v, 0));
        }
    }
    line(ctx, "    RTS\n");
    return true;
}

}  // namespace

bool QZ6502Backend::selectTerminator(const QZIRInsn& insn, const QZIRBlock& block, QZ6502FnCtx& ctx,
                                     QZDiagnosticEngine* diagnostics) {
    switch (static_cast<QZIROpcode>(insn.opcode())) {
        case QZIROpcode::Branch:
            return selectBranch(insn, block, ctx);
        case QZIROpcode::CondBranch:
            return selectCondBranch(insn, block, ctx);
        case QZIROpcode::Return:
            return selectReturn(insn, ctx, diagnostics);
        default:
            line(ctx, "    BRK\n");
            return true;
    }
}
