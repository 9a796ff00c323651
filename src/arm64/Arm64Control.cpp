// Control flow, calls and reference counting: branches with their phi copies, the return with the
// function's epilogue, direct, indirect and virtual calls, inline retain and release on the 8-bit
// count in the byte below each object, and the weak-reference calls into the runtime.
#include "arm64/Arm64Handlers.h"
#include "common/Format.h"

using B = QZArm64Backend;
using namespace qzarm64;

namespace {

std::vector<QZIROperand> operandsBetween(const QZIRInsn& insn, size_t first) {
    const auto& ops = insn.operands();
    if (ops.size() < first + 1) return {};
    return std::vector<QZIROperand>(ops.begin() + static_cast<std::ptrdiff_t>(first), ops.end() - 1);
}

void emitBranch(const QZIRInsn& insn, const QZIRBlock& block, QZArm64FnCtx& ctx) {
    auto target = insn.operands()[0].kind == QZIROperandKind::Block ? insn.operands()[0].block() : nullptr;
    if (!target) return;
    B::emitPhiCopiesFrom(block, *target, ctx);
    ctx.line(QZFormat("    b %@", B::blockLabelForFn(*ctx.fn(), *target)));
}

// The condition is read first; each edge then makes its own phi copies, so neither edge's copies
// can change the condition or run on the other edge.
void emitCondBranch(const QZIRInsn& insn, const QZIRBlock& block, QZArm64FnCtx& ctx) {
    const auto& ops = insn.operands();
    auto onTrue = ops[1].kind == QZIROperandKind::Block ? ops[1].block() : nullptr;
    auto onFalse = ops[2].kind == QZIROperandKind::Block ? ops[2].block() : nullptr;
    if (!onTrue || !onFalse) return;
    const auto& fn = *ctx.fn();
    B::materialiseOperand(ops[0], "w16", ctx);
    if (!B::edgeHasPhiCopies(block, *onTrue)) {
        ctx.line(QZFormat("    cbnz w16, %@", B::blockLabelForFn(fn, *onTrue)));
    } else {
        const std::string falseEdge = QZFormat(".L%@_false_edge_%lu", B::localLabelStem(ctx), ctx.nextEdgeLabel());
        ctx.line(QZFormat("    cbz w16, %@", falseEdge));
        B::emitPhiCopiesFrom(block, *onTrue, ctx);
        ctx.line(QZFormat("    b %@", B::blockLabelForFn(fn, *onTrue)));
        ctx.line(falseEdge + ":");
    }
    B::emitPhiCopiesFrom(block, *onFalse, ctx);
    ctx.line(QZFormat("    b %@", B::blockLabelForFn(fn, *onFalse)));
}

void emitReturn(const QZIRInsn& insn, QZArm64FnCtx& ctx) {
    const auto& ops = insn.operands();
    if (ops.size() > 1) {
        const auto& value = ops[0];
        auto type = B::operandType(value, ctx);
        // An immediate returned from a float function arrives in that function's float format.
        const auto& returnType = ctx.fn()->returnType();
        if (!value.isUse() && QZIRTypeKindIsFloating(returnType.kindNumber())) type = returnType;
        const bool floating = type && QZIRTypeKindIsFloating(type->kindNumber());
        if (value.isUse() && type && type->is(QZIRTypeKind::Agg)) {
            ctx.line(QZFormat("    add x16, sp, #%lu", B::slotOffsetForValue(value.valueId, ctx)));
            ctx.line("    ldr x0, [x16]");
            if (B::arm64FieldWidth(type) > 8) ctx.line("    ldr x1, [x16, #8]");
        } else if (floating) {
            B::loadFloatOperand(value, B::fregName(0, type), *type, ctx);
        } else if (value.isUse()) {
            B::materialiseOperand(value, B::regName(0, type), ctx);
        } else {
            B::materialiseOperand(value, "w0", ctx);
        }
    }
    const uint64_t frame = ctx.frameSize();
    if (frame > 504) {
        ctx.line("    ldp x29, x30, [sp]");
        B::emitSpAdjust(static_cast<int64_t>(frame), ctx);
    } else {
        ctx.line(QZFormat("    ldp x29, x30, [sp], #%lu", frame));
    }
    ctx.line("    ret");
}

void emitDirectCall(const QZIRInsn& insn, QZArm64FnCtx& ctx) {
    const auto& callee = insn.operands()[0];
    if (callee.kind != QZIROperandKind::Sym) return;
    auto symbol = ctx.module()->symbolForId(callee.symbolId);
    if (!symbol) return;
    const uint64_t area = passArguments(operandsBetween(insn, 1), 0, ctx);
    ctx.line(QZFormat("    bl _%@", symbol->name));
    finishCall(insn, area, ctx);
}

// The callee is loaded last: placing the arguments may use x16 as a scratch register.
void emitIndirectCall(const QZIRInsn& insn, QZArm64FnCtx& ctx) {
    const uint64_t area = passArguments(operandsBetween(insn, 1), 0, ctx);
    B::materialiseOperand(insn.operands()[0], "x16", ctx);
    ctx.line("    blr x16");
    finishCall(insn, area, ctx);
}

void emitVirtualCall(const QZIRInsn& insn, QZArm64FnCtx& ctx) {
    const auto& slot = insn.operands()[1];
    if (slot.kind != QZIROperandKind::ImmI) return;
    B::materialiseOperand(insn.operands()[0], "x0", ctx);
    const uint64_t area = passArguments(operandsBetween(insn, 2), 1, ctx);
    ctx.line("    ldr x16, [x0]");
    ctx.line(QZFormat("    ldr x16, [x16, #%lld]", slot.intValue * 8));
    ctx.line("    blr x16");
    finishCall(insn, area, ctx);
}

// The count byte below the object; null pointers, pointers into `_atari_mem` and counts of 255
// are left alone.
void emitRetain(const QZIRInsn& insn, QZArm64FnCtx& ctx) {
    B::materialiseOperand(insn.operands()[0], "x16", ctx);
    const uint64_t number = ctx.labelCounter();
    ctx.setLabelCounter(number + 1);
    const std::string done = QZFormat(".L%@_retain_done_%lu", B::localLabelStem(ctx), number);
    ctx.line(QZFormat("    cbz x16, %@", done));
    ctx.line("    adrp x18, _atari_mem@PAGE");
    ctx.line("    add x18, x18, _atari_mem@PAGEOFF");
    ctx.line("    sub x18, x16, x18");
    ctx.line("    cmp x18, #0x10000");
    ctx.line(QZFormat("    b.lo %@", done));
    ctx.line("    ldurb w17, [x16, #-1]");
    ctx.line("    cmp w17, #255");
    ctx.line(QZFormat("    b.eq %@", done));
    ctx.line("    add w17, w17, #1");
    ctx.line("    sturb w17, [x16, #-1]");
    ctx.line(done + ":");
}

void emitRelease(const QZIRInsn& insn, QZArm64FnCtx& ctx) {
    B::materialiseOperand(insn.operands()[0], "x0", ctx);
    const uint64_t number = ctx.labelCounter();
    ctx.setLabelCounter(number + 1);
    const std::string done = QZFormat(".L%@_release_done_%lu", B::localLabelStem(ctx), number);
    ctx.line(QZFormat("    cbz x0, %@", done));
    ctx.line("    adrp x18, _atari_mem@PAGE");
    ctx.line("    add x18, x18, _atari_mem@PAGEOFF");
    ctx.line("    sub x18, x0, x18");
    ctx.line("    cmp x18, #0x10000");
    ctx.line(QZFormat("    b.lo %@", done));
    ctx.line("    ldurb w17, [x0, #-1]");
    ctx.line("    cmp w17, #255");
    ctx.line(QZFormat("    b.eq %@", done));
    ctx.line("    subs w17, w17, #1");
    ctx.line("    sturb w17, [x0, #-1]");
    ctx.line(QZFormat("    b.ne %@", done));
    ctx.line("    bl __qzc_dealloc");
    ctx.line(done + ":");
}

}  // namespace

void qzarm64::emitControlInsn(const QZIRInsn& insn, const QZIRBlock& block, QZArm64FnCtx& ctx) {
    switch (static_cast<QZIROpcode>(insn.opcode())) {
    case QZIROpcode::Branch:
        if (hasShape(insn, 1, false)) emitBranch(insn, block, ctx);
        return;
    case QZIROpcode::CondBranch:
        if (hasShape(insn, 3, false)) emitCondBranch(insn, block, ctx);
        return;
    case QZIROpcode::Return: return emitReturn(insn, ctx);
    case QZIROpcode::Unreachable: ctx.line("    brk #0"); return;
    case QZIROpcode::Call:
    case QZIROpcode::CallCloaked:
    case QZIROpcode::CallBanked:
        if (hasShape(insn, 2, false)) emitDirectCall(insn, ctx);
        return;
    case QZIROpcode::CallIndirect:
        if (hasShape(insn, 2, false)) emitIndirectCall(insn, ctx);
        return;
    case QZIROpcode::VTblDispatch:
        if (hasShape(insn, 2, false)) emitVirtualCall(insn, ctx);
        return;
    case QZIROpcode::Retain:
        if (hasShape(insn, 2, false)) emitRetain(insn, ctx);
        return;
    case QZIROpcode::Release:
    case QZIROpcode::Autorelease:
        if (hasShape(insn, 2, false)) emitRelease(insn, ctx);
        return;
    case QZIROpcode::WeakRegister:
        if (!hasShape(insn, 3, false)) return;
        B::materialiseOperand(insn.operands()[0], "x0", ctx);
        B::materialiseOperand(insn.operands()[1], "x1", ctx);
        ctx.line("    bl __qzc_weak_register");
        return;
    case QZIROpcode::WeakUnregister:
        if (!hasShape(insn, 2, false)) return;
        B::materialiseOperand(insn.operands()[0], "x0", ctx);
        ctx.line("    bl __qzc_weak_unregister");
        return;
    case QZIROpcode::WeakLoad:
        if (!hasShape(insn, 2, true)) return;
        B::materialiseOperand(insn.operands()[0], "x0", ctx);
        ctx.line("    bl __qzc_weak_load");
        B::storeReg("x0", insn.result()->valueId(), ctx);
        return;
    default: return;
    }
}
