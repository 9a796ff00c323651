// Control flow, calls and reference counting: branches with their phi copies, the return with the
// function's epilogue, direct, indirect and virtual calls, inline retain and release on the 8-bit
// count in the four bytes below each object, and the weak-reference calls into the runtime.
#include "arm64/Arm64Handlers.h"
#include "common/Format.h"

using B = QZArm64Backend;
using qzarm64::finishCall;
using qzarm64::passArguments;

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
    // A pointer condition is tested in all its 8 bytes.
    const std::string condition = qzarm64::isWideScalar(B::operandType(ops[0], ctx)) && ops[0].isUse() ? "x16" : "w16";
    B::materialiseOperand(ops[0], condition, ctx);
    if (!B::edgeHasPhiCopies(block, *onTrue)) {
        ctx.line(QZFormat("    cbnz %@, %@", condition, B::blockLabelForFn(fn, *onTrue)));
    } else {
        const std::string falseEdge = QZFormat(".L%@_false_edge_%lu", B::localLabelStem(ctx), ctx.nextEdgeLabel());
        ctx.line(QZFormat("    cbz %@, %@", condition, falseEdge));
        B::emitPhiCopiesFrom(block, *onTrue, ctx);
        ctx.line(QZFormat("    b %@", B::blockLabelForFn(fn, *onTrue)));
        ctx.line(falseEdge + ":");
    }
    B::emitPhiCopiesFrom(block, *onFalse, ctx);
    ctx.line(QZFormat("    b %@", B::blockLabelForFn(fn, *onFalse)));
}

void emitReturn(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const auto& ops = insn.operands();
    if (ops.size() > 1) {
        const auto& value = ops[0];
        auto type = B::operandType(value, ctx);
        // An immediate returned from a float function arrives in that function's float format.
        const auto& returnType = ctx.fn()->returnType();
        if (!value.isUse() && QZIRTypeKindIsFloating(returnType.kindNumber())) type = returnType;
        const bool floating = type && QZIRTypeKindIsFloating(type->kindNumber());
        const auto resultAddress = ctx.resultAddressSlot();
        if (value.isUse() && type && type->is(QZIRTypeKind::Agg) && resultAddress) {
            // The caller's result slot, whose address came in x8.
            ctx.line(QZFormat("    ldr x8, %@", B::memOperand("sp", *resultAddress, ctx)));
            B::copyBytes("sp", B::slotOffsetForValue(value.valueId, ctx), "x8", 0, B::arm64FieldWidth(type), ctx);
        } else if (value.isUse() && type && type->is(QZIRTypeKind::Agg)) {
            qzarm64::moveAggregateResult(value.valueId, B::arm64FieldWidth(type), true, ctx);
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

void emitDirectCall(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const auto& callee = insn.operands()[0];
    if (callee.kind != QZIROperandKind::Sym) return;
    auto symbol = ctx.module()->symbolForId(callee.symbolId);
    if (!symbol) return;
    const uint64_t area = passArguments(operandsBetween(insn, 1), 0, ctx);
    qzarm64::passResultAddress(insn, ctx);
    ctx.line(QZFormat("    bl _%@", symbol->name));
    finishCall(insn, area, ctx);
}

// The callee is loaded last: placing the arguments may use x16 as a scratch register.
// A function pointer below 0x10000 is no function's address on arm64 (0, or a function's
// address cut to a 6502-sized integer: `(u16)&f`): the call stops the run with a message instead
// of jumping there.
void emitIndirectCall(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const uint64_t area = passArguments(operandsBetween(insn, 1), 0, ctx);
    qzarm64::passResultAddress(insn, ctx);
    B::materialiseOperand(insn.operands()[0], "x16", ctx);
    const uint64_t number = ctx.labelCounter();
    ctx.setLabelCounter(number + 1);
    const std::string callable = QZFormat(".L%@_callable_%lu", B::localLabelStem(ctx), number);
    ctx.line("    cmp x16, #0x10000");
    ctx.line(QZFormat("    b.hs %@", callable));
    ctx.line("    bl __qzc_call_through_no_function");
    ctx.line(callable + ":");
    ctx.line("    blr x16");
    finishCall(insn, area, ctx);
}

void emitVirtualCall(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const auto& slot = insn.operands()[1];
    if (slot.kind != QZIROperandKind::ImmI) return;
    B::materialiseOperand(insn.operands()[0], "x0", ctx);
    const uint64_t area = passArguments(operandsBetween(insn, 2), 1, ctx);
    qzarm64::passResultAddress(insn, ctx);
    ctx.line("    ldr x16, [x0]");
    ctx.line(QZFormat("    ldr x16, [x16, #%lld]", slot.intValue * 8));
    ctx.line("    blr x16");
    finishCall(insn, area, ctx);
}

// Changes the 32-bit count in the four bytes below the object in `reg` by one. What is no heap
// block is left alone, as the 6502 runtime leaves it alone. First, before anything below the
// address is read, any address outside the range the heap's blocks lie in (`_qzc$block_range`:
// the lowest block's address and the span up through the highest, which the harness keeps; empty
// before the first block): null, a 6502 address below 0x10000, a sentinel made of a number
// (`(K@)-1` is all ones), a global. Inside the range (where the C library may have put them
// too), the host address of an object inside `_atari_mem`, objects on the stack (a stack
// instance whose method hands self on: from sp up to the top the harness records in
// `_qzc$stack_top` before the program starts; left at 0, nothing counts as the stack), addresses
// whose block mark (the eight bytes 44 below the object, the address inverted) is missing (the
// inside of a block) and the count 0xFFFFFFFF (a dying object, counted apart while its own
// dealloc runs). A release that reaches 0 calls the runtime's dealloc routine with the object
// still in x0. The bytes below a stack instance are another local's, never a count.
void emitCountChange(const QZIRInsn& insn, bool retain, QZArm64FnCtx& ctx) {
    const std::string reg = retain ? "x16" : "x0";
    B::materialiseOperand(insn.operands()[0], reg, ctx);
    const uint64_t number = ctx.labelCounter();
    ctx.setLabelCounter(number + 1);
    const auto labelFor = [&](const char* part) {
        return QZFormat(".L%@_%@_%@_%lu", B::localLabelStem(ctx), retain ? "retain" : "release", part, number);
    };
    const std::string done = labelFor("done");
    ctx.line("    adrp x18, _qzc$block_range@PAGE");
    ctx.line("    add x18, x18, _qzc$block_range@PAGEOFF");
    ctx.line("    ldp x17, x18, [x18]");
    ctx.line(QZFormat("    sub x17, %@, x17", reg));
    ctx.line("    cmp x17, x18");
    ctx.line(QZFormat("    b.hs %@", done));
    ctx.line("    adrp x18, _atari_mem@PAGE");
    ctx.line("    add x18, x18, _atari_mem@PAGEOFF");
    ctx.line(QZFormat("    sub x18, %@, x18", reg));
    ctx.line("    cmp x18, #0x10000");
    ctx.line(QZFormat("    b.lo %@", done));
    const std::string counted = labelFor("counted");
    ctx.line("    adrp x18, _qzc$stack_top@PAGE");
    ctx.line("    add x18, x18, _qzc$stack_top@PAGEOFF");
    ctx.line("    ldr x18, [x18]");
    ctx.line(QZFormat("    cmp %@, x18", reg));
    ctx.line(QZFormat("    b.hs %@", counted));
    ctx.line("    mov x17, sp");
    ctx.line(QZFormat("    cmp %@, x17", reg));
    ctx.line(QZFormat("    b.hs %@", done));
    ctx.line(counted + ":");
    const std::string live = labelFor("live");
    ctx.line(QZFormat("    ldur x17, [%@, #-44]", reg));
    ctx.line("    mvn x17, x17");
    ctx.line(QZFormat("    cmp x17, %@", reg));
    ctx.line(QZFormat("    b.eq %@", live));
    // A freed block keeps its freed mark (the address inverted, its lowest bit flipped) 12 bytes
    // below it: counting it stops the run, as the 6502 runtime stops on a block not allocated.
    ctx.line(QZFormat("    ldur x17, [%@, #-12]", reg));
    ctx.line("    mvn x17, x17");
    ctx.line("    eor x17, x17, #1");
    ctx.line(QZFormat("    cmp x17, %@", reg));
    ctx.line(QZFormat("    b.ne %@", done));
    ctx.line("    bl __qzc_count_of_freed_block");
    ctx.line(live + ":");
    const std::string dying = labelFor("dying");
    ctx.line(QZFormat("    ldur w17, [%@, #-4]", reg));
    ctx.line("    cmn w17, #1");
    ctx.line(QZFormat("    b.eq %@", dying));
    if (retain) {
        ctx.line("    add w17, w17, #1");
        ctx.line("    stur w17, [x16, #-4]");
    } else {
        ctx.line("    subs w17, w17, #1");
        ctx.line("    stur w17, [x0, #-4]");
        ctx.line(QZFormat("    b.ne %@", done));
        ctx.line("    bl __qzc_dealloc");
    }
    ctx.line(QZFormat("    b %@", done));
    // The object whose dealloc runs counts in `_qzc$kept`: what that dealloc leaves retained
    // stops the run when it returns. Other dying objects are left alone.
    ctx.line(dying + ":");
    ctx.line("    adrp x18, _qzc$dying@PAGE");
    ctx.line("    add x18, x18, _qzc$dying@PAGEOFF");
    ctx.line("    ldr x17, [x18]");
    ctx.line(QZFormat("    cmp x17, %@", reg));
    ctx.line(QZFormat("    b.ne %@", done));
    ctx.line("    adrp x18, _qzc$kept@PAGE");
    ctx.line("    add x18, x18, _qzc$kept@PAGEOFF");
    ctx.line("    ldr x17, [x18]");
    ctx.line(retain ? "    add x17, x17, #1" : "    sub x17, x17, #1");
    ctx.line("    str x17, [x18]");
    ctx.line(done + ":");
}

void emitRetain(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) { emitCountChange(insn, true, ctx); }

// Autorelease releases at once.
void emitRelease(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) { emitCountChange(insn, false, ctx); }

void emitUnreachable(const QZIRInsn&, const QZIRBlock&, QZArm64FnCtx& ctx) { ctx.line("    brk #0"); }

// Weak references are runtime calls with the operands in x0 and x1. A register answers in x0
// what the place is to hold: 0 for an object whose dealloc runs.
void emitWeakRegister(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    B::materialiseOperand(insn.operands()[0], "x0", ctx);
    B::materialiseOperand(insn.operands()[1], "x1", ctx);
    ctx.line("    bl __qzc_weak_register");
    if (insn.result()) B::storeReg("x0", insn.result()->valueId(), ctx);
}

void emitWeakUnregister(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    B::materialiseOperand(insn.operands()[0], "x0", ctx);
    ctx.line("    bl __qzc_weak_unregister");
}

void emitWeakLoad(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    B::materialiseOperand(insn.operands()[0], "x0", ctx);
    ctx.line("    bl __qzc_weak_load");
    B::storeReg("x0", insn.result()->valueId(), ctx);
}

}  // namespace

void qzarm64::addControlHandlers(HandlerTable& table) {
    using O = QZIROpcode;
    table.set(O::Branch, 1, false, emitBranch);
    table.set(O::CondBranch, 3, false, emitCondBranch);
    table.set(O::Return, 0, false, emitReturn);
    table.set(O::Unreachable, 0, false, emitUnreachable);
    // The call convention of the instruction makes no difference here.
    for (auto op : {O::Call, O::CallCloaked, O::CallBanked}) table.set(op, 2, false, emitDirectCall);
    table.set(O::CallIndirect, 2, false, emitIndirectCall);
    table.set(O::VTblDispatch, 2, false, emitVirtualCall);
    table.set(O::Retain, 2, false, emitRetain);
    table.set(O::Release, 2, false, emitRelease);
    table.set(O::Autorelease, 2, false, emitRelease);
    table.set(O::WeakRegister, 3, false, emitWeakRegister);
    table.set(O::WeakUnregister, 2, false, emitWeakUnregister);
    table.set(O::WeakLoad, 2, true, emitWeakLoad);
}
