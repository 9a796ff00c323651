// Selection of calls: the caller's half of the calling convention. Caller saves, the arguments
// pushed last to first (each from its most significant byte down; a struct as the address of its
// bytes, StructArguments.cpp), the call itself - a JSR, the
// bank trampoline for a callee in another code bank, or the indirect stub for a function pointer
// or a vtable entry - the result collected from the registers, $B0 upwards or the struct result
// room (StructResults.cpp), the arguments
// dropped in ADD SP steps of at most 127, and the saved bytes restored.
#include <algorithm>

#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"

using namespace qz6502;

namespace {

// Turns one call instruction into a fixed run of assembly lines. selectCall picks the direct or
// the indirect path, and both save the caller's bytes before the first push and restore them after
// the arguments are dropped. The byte count returned by the pushes is carried to dropArguments, so
// it must match what was pushed. The target's bank travels to the helpers in _qc_bank. A refusal
// can come after lines have been written, so false does not mean that ctx is unchanged.
constexpr uint64_t kLargestStackDrop = 127;  // ADD SP takes one signed byte

// Falls back to one byte for an unknown value, an untyped immediate or another operand kind. An
// immediate 5 typed u16 is therefore pushed as two bytes, an untyped one as a single byte.
uint64_t argumentWidth(const QZIROperand& operand, const QZ6502FnCtx& ctx) {
    if (operand.isUse()) {
        const QZIRValue* value = ctx.fn->borrowedValueForId(operand.valueId);
        return value ? QZ6502Backend::byteWidthForType(value->type()) : 1;
    }
    if (operand.kind == QZIROperandKind::ImmI && operand.type) return QZ6502Backend::byteWidthForType(*operand.type);
    return 1;
}

}  // namespace

uint64_t QZ6502Backend::pushPlainArgument(const QZIROperand& argument, QZ6502FnCtx& ctx) {
    const uint64_t w = argumentWidth(argument, ctx);
    // The test-then-decrement form lets an unsigned counter reach byte 0 and stop; a width of 0
    // pushes nothing. As the stack grows downwards, the bytes end up in memory least significant
    // first.
    for (uint64_t b = w; b-- > 0;) {
        loadOperandByte(argument, b, ctx);
        emitPHA(ctx);
    }
    return w;
}

namespace {

// Has to run after the pushes and before the drop, so that the recorded depth includes the
// arguments. A negative spDelta is clamped to 0, because the cast to unsigned would make it huge.
// The entry keeps the address of insn, not a copy.
void noteCallDepth(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    ctx.callDepths.push_back({&insn, static_cast<uint64_t>(std::max<int64_t>(ctx.spDelta, 0))});
}

// Splits the drop into steps: 300 bytes become 127, 127 and 46. With nothing pushed, nothing is
// emitted.
void dropArguments(uint64_t pushed, QZ6502FnCtx& ctx) {
    while (pushed > 0) {
        const uint64_t step = std::min(pushed, kLargestStackDrop);
        QZ6502Backend::emitAddSP(step, ctx);
        pushed -= step;
    }
}

// The order of the tests matters. Structs returned through the room must be caught before the
// general aggregate case, and floats and aggregates before the width check, which would otherwise
// refuse a five-byte float. What remains is at most four bytes wide and comes back in registers.
bool collectResult(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics) {
    if (!insn.result()) return true;
    const auto& type = insn.result()->type();
    const uint32_t result = insn.result()->valueId();
    const uint64_t w = QZ6502Backend::byteWidthForType(type);
    if (QZ6502Backend::structReturnedThroughRoom(type)) {
        QZ6502Backend::collectStructResultFromRoom(result, w, ctx);
        return true;
    }
    if (QZIRTypeKindIsFloating(type.kindNumber()) || type.is(QZIRTypeKind::Agg)) {
        for (uint64_t i = 0; i < w; ++i) {
            line(ctx, "    LDA $%02X\n", kStaging + i);
            QZ6502Backend::storeAToValueId(result, i, ctx);
        }
        return true;
    }
    if (w >= 5) {
        reportError(diagnostics, QZFormat("qz6502: returns wider than 32 bits not yet supported (%lu)", w));
        return false;
    }
    QZ6502Backend::storeRegisterResult(result, w, false, ctx);
    return true;
}

bool selectDirectCall(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics) {
    const auto& ops = insn.operands();
    if (ops.size() < 2 || ops[0].kind != QZIROperandKind::Sym) return true;
    auto callee = ctx.module->symbolForId(ops[0].symbolId);
    if (!callee) return true;
    QZ6502Backend::emitCallerSaveFor(insn, ctx);
    const uint64_t pushed = QZ6502Backend::pushArgumentList(insn, 1, ops.size() - 1, ctx);
    noteCallDepth(insn, ctx);
    const uint64_t bank = QZ6502Backend::bankForCalleeName(callee->name, ctx);
    const std::string label = ctx.labelOf(callee->name);
    // Bank 0 also stands for a name that is not in the map, and such a callee gets a plain JSR.
    // With current bank 2, a callee in bank 3 goes through _qcall, while one in bank 2 or 0 is
    // called directly.
    if (ctx.bankingActive && bank != 0 && bank != ctx.currentBank) {
        line(ctx, "    LDA #<%@\n", label);
        line(ctx, "    STA _qcall_vec\n");
        line(ctx, "    LDA #>%@\n", label);
        line(ctx, "    STA _qcall_vec+1\n");
        line(ctx, "    LDA #$%02lX\n", bank);
        line(ctx, "    STA _qc_bank\n");
        line(ctx, "    JSR _qcall\n");
    } else {
        line(ctx, "    JSR %@\n", label);
    }
    if (!collectResult(insn, ctx, diagnostics)) return false;
    dropArguments(pushed, ctx);
    QZ6502Backend::emitCallerRestoreFor(insn, ctx);
    return true;
}

// The receiver's width: its immediate type, else its value's type, else a 4-byte guess.
uint64_t receiverWidth(const QZIROperand& receiver, const QZ6502FnCtx& ctx) {
    uint64_t w = 0;
    if (receiver.type)
        w = QZ6502Backend::byteWidthForType(*receiver.type);
    else if (receiver.isUse())
        w = QZ6502Backend::byteWidthOfValue(receiver.valueId, ctx);
    return w == 0 ? 4 : w;
}

bool loadVtableTarget(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics) {
    const auto& receiver = insn.operands()[0];
    const int64_t slot = insn.operands()[1].intValue;
    if (!receiver.isUse()) return true;
    if (!QZ6502Backend::valueHasHome(receiver.valueId, ctx)) return true;
    // Each entry takes three bytes, and Y must also reach the last of them at slot * 3 + 2. Slot
    // 84 starts at 252 and ends at 254, which fits; slot 85 would start at 255 and run past the
    // byte.
    if (slot * 3 > 253) {
        reportError(diagnostics,
                    QZFormat("qz6502: vtable slot %lld exceeds the 85-method 8-bit index limit (slot*3 must fit a byte)",
                             static_cast<long long>(slot)));
        return false;
    }
    // The object is read in the data window, so its bank is selected first.
    if (QZ6502Backend::byteWidthOfValue(receiver.valueId, ctx) > 2) {
        QZ6502Backend::loadOperandByte(receiver, 2, ctx);
        line(ctx, "    STA __bank_data_reg\n");
    }
    const auto base = QZ6502Backend::pointerBaseForValueId(receiver.valueId, ctx);
    // The first two bytes of the object are the address of its vtable; they go to $85/$86 to serve
    // as the indirect pointer.
    line(ctx, "    LDY #$00\n");
    line(ctx, "    LDA %@,Y\n", *base);
    line(ctx, "    STA $85\n");
    line(ctx, "    INY\n");
    line(ctx, "    LDA %@,Y\n", *base);
    line(ctx, "    STA $86\n");
    // An entry holds the bank, then the low and the high byte of the address. Slot 2 reads them at
    // offsets 6, 7 and 8.
    line(ctx, "    LDY #$%02X\n", static_cast<uint64_t>(slot * 3));
    line(ctx, "    LDA ($85),Y\n");
    if (ctx.bankingActive) line(ctx, "    STA _qc_bank\n");
    line(ctx, "    INY\n");
    line(ctx, "    LDA ($85),Y\n");
    // The low byte waits on the stack because $85/$86 still point to the vtable until the high
    // byte has been read. Storing it at once would misdirect that last read.
    QZ6502Backend::emitPHA(ctx);
    line(ctx, "    INY\n");
    line(ctx, "    LDA ($85),Y\n");
    line(ctx, "    STA $86\n");
    QZ6502Backend::emitPLA(ctx);
    line(ctx, "    STA $85\n");
    return true;
}

void loadPointerTarget(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    const auto& target = insn.operands()[0];
    if (target.isUse() && QZ6502Backend::valueHasHome(target.valueId, ctx)) {
        for (uint64_t b = 0; b < 2; ++b) {
            QZ6502Backend::loadOperandByte(target, b, ctx);
            line(ctx, "    STA $%02X\n", kAddressArg + b);
        }
    }
    // _qc_bank is shared with banked and virtual calls, so it is cleared here; otherwise the stub
    // would find the bank of an earlier call.
    if (ctx.bankingActive) {
        line(ctx, "    LDA #$00\n");
        line(ctx, "    STA _qc_bank\n");
    }
}

bool selectIndirectCall(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics) {
    const auto& ops = insn.operands();
    if (ops.size() < 2) return true;
    const bool virtualCall = insn.is(QZIROpcode::VTblDispatch);
    QZ6502Backend::emitCallerSaveFor(insn, ctx);
    uint64_t pushed = 0;
    if (virtualCall) {
        if (ops.size() > 3) pushed = QZ6502Backend::pushArgumentList(insn, 2, ops.size() - 1, ctx);
        const uint64_t w = receiverWidth(ops[0], ctx);
        // The receiver is pushed after the explicit arguments, which leaves it nearest the top of
        // the stack, as the first argument. Its width is added to the count to be dropped.
        for (uint64_t b = w; b-- > 0;) {
            QZ6502Backend::loadOperandByte(ops[0], b, ctx);
            QZ6502Backend::emitPHA(ctx);
        }
        pushed += w;
        // The target is loaded only after the last push, so no argument code runs between setting
        // it up and the JSR.
        if (!loadVtableTarget(insn, ctx, diagnostics)) return false;
    } else {
        pushed = QZ6502Backend::pushArgumentList(insn, 1, ops.size() - 1, ctx);
        loadPointerTarget(insn, ctx);
    }
    noteCallDepth(insn, ctx);
    line(ctx, "    JSR %@\n", ctx.bankingActive ? "__qz_indcall" : "__qz_indjmp");
    dropArguments(pushed, ctx);
    if (!collectResult(insn, ctx, diagnostics)) return false;
    QZ6502Backend::emitCallerRestoreFor(insn, ctx);
    return true;
}

}  // namespace

// A missing map and a missing name both give 0, which selectDirectCall treats as needing no bank
// switch.
uint64_t QZ6502Backend::bankInMap(const QZ6502BankMap* bankMap, const std::string& name) {
    if (!bankMap) return 0;
    auto found = bankMap->find(name);
    return found == bankMap->end() ? 0 : found->second;
}

// Expects the symbol's own name, not the label that labelOf makes from it.
uint64_t QZ6502Backend::bankForCalleeName(const std::string& name, const QZ6502FnCtx& ctx) {
    return bankInMap(ctx.bankMap, name);
}

// Call, CallCloaked and CallBanked all take the direct path: the bank map, not the opcode, decides
// whether the trampoline is used.
bool QZ6502Backend::selectCall(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics) {
    if (insn.is(QZIROpcode::CallIndirect) || insn.is(QZIROpcode::VTblDispatch))
        return selectIndirectCall(insn, ctx, diagnostics);
    return selectDirectCall(insn, ctx, diagnostics);
}
