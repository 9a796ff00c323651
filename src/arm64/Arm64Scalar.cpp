// The scalar operations: constants, copies, integer and float arithmetic,
// rotates, width and float conversions, compares, Select and class downcasts.
//
// Integer work happens in w16 to w18 on the 32-bit canonical form of every narrow integer (I8 and
// I16 sign-extended, U8, U16 and Bool zero-extended); each result is brought back into the
// canonical form of its type before it is stored.
#include <bit>
#include <climits>

#include "arm64/Arm64Handlers.h"
#include "arm64/Arm64SinglePattern.h"
#include "common/Format.h"

using B = QZArm64Backend;
using qzarm64::isWideScalar;

namespace {

uint64_t byteWidthOf(const std::optional<QZIRType>& type) { return type ? type->byteWidth() : 4; }

bool isSignedNarrow(const std::optional<QZIRType>& type) {
    return type && (type->is(QZIRTypeKind::I8) || type->is(QZIRTypeKind::I16));
}

bool isUnsignedNarrow(const std::optional<QZIRType>& type) {
    return type && (type->is(QZIRTypeKind::U8) || type->is(QZIRTypeKind::U16) || type->is(QZIRTypeKind::Bool));
}

// Re-extends a canonical narrow value in reg from its type's width with the other signedness.
void reextend(const std::string& reg, const std::optional<QZIRType>& type, bool asSigned, QZArm64FnCtx& ctx) {
    const bool byte = byteWidthOf(type) == 1;
    const char* mnemonic = asSigned ? (byte ? "sxtb" : "sxth") : (byte ? "uxtb" : "uxth");
    ctx.line(QZFormat("    %@ %@, %@", mnemonic, reg, reg));
}

void emitConst(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const auto& type = insn.result()->type();
    const auto& op = insn.operands()[0];
    const uint32_t dest = insn.result()->valueId();
    const double value = op.kind == QZIROperandKind::ImmF ? std::bit_cast<double>(arm64FloatBits(op))
                                                          : static_cast<double>(op.intValue);
    if (type.is(QZIRTypeKind::F64)) {
        const uint64_t pattern = std::bit_cast<uint64_t>(value);
        B::materialiseImm64(pattern, "x16", ctx);
        B::storeReg("x16", dest, ctx);
    } else if (type.is(QZIRTypeKind::F32)) {
        B::materialiseImm32(arm64SinglePatternTowardZero(value), "w16", ctx);
        B::storeReg("w16", dest, ctx);
    } else if (isWideScalar(type)) {
        // A pointer constant fills its whole slot.
        B::materialiseOperand(op, "x16", ctx);
        B::storeReg("x16", dest, ctx);
    } else {
        B::materialiseOperand(op, "w16", ctx);
        B::canonicaliseReg("w16", type, ctx);
        B::storeReg("w16", dest, ctx);
    }
}

const char* integerMnemonic(QZIROpcode op) {
    switch (op) {
    case QZIROpcode::Add: return "add";
    case QZIROpcode::Sub: return "sub";
    case QZIROpcode::Mul: return "mul";
    case QZIROpcode::SDiv: return "sdiv";
    case QZIROpcode::UDiv: return "udiv";
    case QZIROpcode::And: return "and";
    case QZIROpcode::Or: return "orr";
    case QZIROpcode::Xor: return "eor";
    case QZIROpcode::Shl: return "lsl";
    case QZIROpcode::LShr: return "lsr";
    case QZIROpcode::AShr: return "asr";
    default: return nullptr;
    }
}

void emitIntegerBinary(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const auto op = static_cast<QZIROpcode>(insn.opcode());
    const auto& type = insn.result()->type();
    B::materialiseOperand(insn.operands()[0], "w16", ctx);
    B::materialiseOperand(insn.operands()[1], "w17", ctx);
    // The operation works in the result's width: an unsigned one sees each operand's bits at
    // that width zero-extended, a signed one (and an arithmetic shift's value) sign-extended. An
    // operand already in that form (same signedness, no wider than the result) is left alone.
    const bool unsignedOp = op == QZIROpcode::LShr || op == QZIROpcode::UDiv || op == QZIROpcode::URem;
    const bool signedOp = op == QZIROpcode::AShr || op == QZIROpcode::SDiv || op == QZIROpcode::SRem;
    if ((unsignedOp || signedOp) && (isSignedNarrow(type) || isUnsignedNarrow(type)) && !type.is(QZIRTypeKind::Bool)) {
        const bool shift = op == QZIROpcode::LShr || op == QZIROpcode::AShr;
        const std::pair<const QZIROperand*, const char*> operands[] = {{&insn.operands()[0], "w16"},
                                                                       {&insn.operands()[1], "w17"}};
        for (size_t k = 0; k < (shift ? 1u : 2u); ++k) {
            const auto operandType = B::operandType(*operands[k].first, ctx);
            const bool inForm = operandType && byteWidthOf(operandType) <= byteWidthOf(type) &&
                                (signedOp ? isSignedNarrow(operandType) : isUnsignedNarrow(operandType));
            if (!inForm) reextend(operands[k].second, type, signedOp, ctx);
        }
    }
    // The register shifts take their count modulo 32; a count of 32 or more (or a negative one)
    // shifts everything out, as the 6502 runtime's shifts do: an arithmetic shift leaves only
    // sign bits, the others 0. Counts from the type's width up to 31 already do so.
    if (op == QZIROpcode::AShr) {
        ctx.line("    mov w18, #31");
        ctx.line("    cmp w17, #31");
        ctx.line("    csel w17, w17, w18, ls");
    }
    if (op == QZIROpcode::SRem || op == QZIROpcode::URem) {
        ctx.line(QZFormat("    %@ w18, w16, w17", op == QZIROpcode::SRem ? "sdiv" : "udiv"));
        ctx.line("    msub w16, w18, w17, w16");
    } else {
        ctx.line(QZFormat("    %@ w16, w16, w17", integerMnemonic(op)));
    }
    if (op == QZIROpcode::Shl || op == QZIROpcode::LShr) {
        ctx.line("    cmp w17, #31");
        ctx.line("    csel w16, w16, wzr, ls");
    }
    B::canonicaliseReg("w16", type, ctx);
    B::storeReg("w16", insn.result()->valueId(), ctx);
}

// Rotates within the width of the result's type, the count taken modulo that width (the meaning
// the 6502 runtime's rotate routines give them). A narrow value is repeated across the 32-bit
// register first, so that one 32-bit rotate turns it within its own width; a left rotate is a
// right rotate by the negated count.
void emitRotate(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const bool left = insn.is(QZIROpcode::Rol);
    const auto& type = insn.result()->type();
    B::materialiseOperand(insn.operands()[0], "w16", ctx);
    B::materialiseOperand(insn.operands()[1], "w17", ctx);
    const uint64_t width = type.byteWidth();
    if (width == 1) {
        ctx.line("    uxtb w16, w16");
        ctx.line("    orr w16, w16, w16, lsl #8");
        ctx.line("    orr w16, w16, w16, lsl #16");
    } else if (width == 2) {
        ctx.line("    uxth w16, w16");
        ctx.line("    orr w16, w16, w16, lsl #16");
    }
    if (left) ctx.line("    neg w17, w17");
    ctx.line("    ror w16, w16, w17");
    B::canonicaliseReg("w16", type, ctx);
    B::storeReg("w16", insn.result()->valueId(), ctx);
}

void emitUnary(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const char* mnemonic = insn.is(QZIROpcode::Neg) ? "neg" : "mvn";
    B::materialiseOperand(insn.operands()[0], "w16", ctx);
    ctx.line(QZFormat("    %@ w16, w16", mnemonic));
    B::canonicaliseReg("w16", insn.result()->type(), ctx);
    B::storeReg("w16", insn.result()->valueId(), ctx);
}

void emitFloatBinary(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    static const char* const mnemonics[] = {"fadd", "fsub", "fmul", "fdiv"};
    const char* mnemonic = mnemonics[insn.opcode() - QZIROpcodeNumber(QZIROpcode::FAdd)];
    const auto& type = insn.result()->type();
    const std::string r0 = B::fregName(0, type), r1 = B::fregName(1, type);
    B::loadFloatOperand(insn.operands()[0], r0, type, ctx);
    B::loadFloatOperand(insn.operands()[1], r1, type, ctx);
    ctx.line(QZFormat("    %@ %@, %@, %@", mnemonic, r0, r0, r1));
    B::storeReg(r0, insn.result()->valueId(), ctx);
}

void emitFNeg(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const auto& type = insn.result()->type();
    const std::string r = B::fregName(0, type);
    B::loadFloatOperand(insn.operands()[0], r, type, ctx);
    ctx.line(QZFormat("    fneg %@, %@", r, r));
    B::storeReg(r, insn.result()->valueId(), ctx);
}

// SExt, ZExt, Trunc and Bitcast. A value is read with its slot's width and written with the
// result's; an extension starts from the operand's own width with the opcode's signedness.
void emitWidthChange(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const auto op = static_cast<QZIROpcode>(insn.opcode());
    const auto& type = insn.result()->type();
    const auto& operand = insn.operands()[0];
    const auto sourceType = B::operandType(operand, ctx);
    const bool wideSource = isWideScalar(sourceType) && operand.isUse();
    const bool wideResult = isWideScalar(type);
    B::materialiseOperand(operand, wideSource ? "x16" : "w16", ctx);
    if (op == QZIROpcode::SExt && isUnsignedNarrow(sourceType) && byteWidthOf(sourceType) < byteWidthOf(type) &&
        !sourceType->is(QZIRTypeKind::Bool))
        reextend("w16", sourceType, true, ctx);
    if (op == QZIROpcode::ZExt && isSignedNarrow(sourceType) && byteWidthOf(sourceType) < byteWidthOf(type))
        reextend("w16", sourceType, false, ctx);
    if (wideResult) {
        if (!wideSource && op == QZIROpcode::SExt) ctx.line("    sxtw x16, w16");
        B::storeReg("x16", insn.result()->valueId(), ctx);
        return;
    }
    B::canonicaliseReg("w16", type, ctx);
    B::storeReg("w16", insn.result()->valueId(), ctx);
}

void emitFloatToInt(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const bool isSigned = insn.is(QZIROpcode::FpToSI);
    const auto& type = insn.result()->type();
    const auto sourceType = B::operandType(insn.operands()[0], ctx).value_or(QZIRType::f64Type());
    const std::string r = B::fregName(0, sourceType);
    B::loadFloatOperand(insn.operands()[0], r, sourceType, ctx);
    ctx.line(QZFormat("    %@ x16, %@", isSigned ? "fcvtzs" : "fcvtzu", r));
    const uint64_t width = type.byteWidth();
    const char* test = isSigned ? (width == 1 ? "sxtb x17, w16" : width == 2 ? "sxth x17, w16" : "sxtw x17, w16")
                                : (width == 1 ? "uxtb w17, w16" : width == 2 ? "uxth w17, w16" : "mov w17, w16");
    ctx.line(QZFormat("    %@", test));
    ctx.line("    cmp x16, x17");
    ctx.line("    csel x16, x16, xzr, eq");
    B::canonicaliseReg("w16", type, ctx);
    B::storeReg("w16", insn.result()->valueId(), ctx);
}

void emitIntToFloat(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const bool isSigned = insn.is(QZIROpcode::SIToFp);
    const auto& type = insn.result()->type();
    const std::string r = B::fregName(0, type);
    B::materialiseOperand(insn.operands()[0], "w16", ctx);
    // The conversion reads the operand's bits with its own signedness: a narrow value of the
    // other signedness is first extended from its width the conversion's way.
    const auto sourceType = B::operandType(insn.operands()[0], ctx);
    if (isSigned ? isUnsignedNarrow(sourceType) && !sourceType->is(QZIRTypeKind::Bool) : isSignedNarrow(sourceType))
        reextend("w16", sourceType, isSigned, ctx);
    ctx.line(QZFormat("    %@ %@, w16", isSigned ? "scvtf" : "ucvtf", r));
    B::storeReg(r, insn.result()->valueId(), ctx);
}

void emitFloatResize(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const auto& type = insn.result()->type();
    const auto sourceType = B::operandType(insn.operands()[0], ctx).value_or(QZIRType::f32Type());
    const std::string source = B::fregName(0, sourceType), dest = B::fregName(1, type);
    B::loadFloatOperand(insn.operands()[0], source, sourceType, ctx);
    ctx.line(QZFormat("    fcvt %@, %@", dest, source));
    B::storeReg(dest, insn.result()->valueId(), ctx);
}

void emitICmp(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const auto& ops = insn.operands();
    const bool wide = B::irTypeNeedsXReg(B::operandType(ops[0], ctx)) || B::irTypeNeedsXReg(B::operandType(ops[1], ctx));
    const std::string a = wide ? "x16" : "w16", b = wide ? "x17" : "w17";
    // Beside a pointer, an integer value is read with its slot's 4 bytes, zero-extended.
    auto bring = [&](const QZIROperand& op, const std::string& reg) {
        const bool narrowUse = op.isUse() && !B::irTypeNeedsXReg(B::operandType(op, ctx));
        B::materialiseOperand(op, narrowUse ? "w" + reg.substr(1) : reg, ctx);
    };
    bring(ops[0], a);
    bring(ops[1], b);
    ctx.line(QZFormat("    cmp %@, %@", a, b));
    ctx.line(QZFormat("    cset w16, %@", B::condStringForICmpPredicate(insn.predicate())));
    B::storeReg("w16", insn.result()->valueId(), ctx);
}

std::string condStringForFCmpPredicate(uint8_t predicate) {
    static const char* const codes[] = {"eq", "ne", "mi", "gt", "ls", "ge"};
    return predicate < 6 ? codes[predicate] : "eq";
}

void emitFCmp(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const auto& ops = insn.operands();
    auto type = B::operandType(ops[0], ctx);
    if (!type || !QZIRTypeKindIsFloating(type->kindNumber())) type = B::operandType(ops[1], ctx);
    if (!type || !QZIRTypeKindIsFloating(type->kindNumber())) type = QZIRType::f64Type();
    const std::string r0 = B::fregName(0, type), r1 = B::fregName(1, type);
    B::loadFloatOperand(ops[0], r0, *type, ctx);
    B::loadFloatOperand(ops[1], r1, *type, ctx);
    ctx.line(QZFormat("    fcmp %@, %@", r0, r1));
    ctx.line(QZFormat("    cset w16, %@", condStringForFCmpPredicate(insn.predicate())));
    B::storeReg("w16", insn.result()->valueId(), ctx);
}

// Select keeps the full width of its values: 8 bytes for pointers and doubles, and an aggregate
// is copied from the slot the condition picks.
void emitSelect(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const auto& type = insn.result()->type();
    const auto& ops = insn.operands();
    const uint32_t dest = insn.result()->valueId();
    B::materialiseOperand(ops[0], "w16", ctx);
    ctx.line("    cmp w16, #0");
    if (type.is(QZIRTypeKind::Agg)) {
        if (!ops[1].isUse() || !ops[2].isUse()) return;
        B::emitAddOffset("x17", "sp", B::slotOffsetForValue(ops[1].valueId, ctx), ctx);
        B::emitAddOffset("x18", "sp", B::slotOffsetForValue(ops[2].valueId, ctx), ctx);
        ctx.line("    csel x16, x17, x18, ne");
        B::copyBytes("x16", 0, "sp", B::slotOffsetForValue(dest, ctx), B::arm64FieldWidth(type), ctx);
        return;
    }
    const bool wide = isWideScalar(type);
    const std::string t = wide ? "x17" : "w17", f = wide ? "x18" : "w18", r = wide ? "x16" : "w16";
    B::materialiseOperandAs(ops[1], t, type, ctx);
    B::materialiseOperandAs(ops[2], f, type, ctx);
    ctx.line(QZFormat("    csel %@, %@, %@, ne", r, t, f));
    if (!wide) B::canonicaliseReg(r, type, ctx);
    B::storeReg(r, dest, ctx);
}

void emitDowncast(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const bool failable = insn.is(QZIROpcode::ClassDowncastFailable);
    B::materialiseOperand(insn.operands()[0], "x16", ctx);
    if (insn.operands()[1].kind != QZIROperandKind::ImmI) return;
    const uint64_t number = ctx.labelCounter();
    ctx.setLabelCounter(number + 1);
    if (failable) {
        const std::string stem = B::localLabelStem(ctx);
        ctx.line(QZFormat("    cbz x16, .L%@_downcast_done_%lu", stem, number));
        ctx.line(QZFormat(".L%@_downcast_done_%lu:", stem, number));
    }
    B::storeReg("x16", insn.result()->valueId(), ctx);
}

// Copy moves a value into the result's slot unchanged, in its full width.
void emitCopy(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const auto& type = insn.result()->type();
    const auto& op = insn.operands()[0];
    const uint32_t dest = insn.result()->valueId();
    if (type.is(QZIRTypeKind::Agg)) {
        if (op.isUse())
            B::copyBytes("sp", B::slotOffsetForValue(op.valueId, ctx), "sp", B::slotOffsetForValue(dest, ctx),
                         B::arm64FieldWidth(type), ctx);
        else
            B::materialiseOperand(op, "x16", ctx);
        return;
    }
    const std::string reg = isWideScalar(type) ? "x16" : "w16";
    B::materialiseOperandAs(op, reg, type, ctx);
    if (reg == "w16") B::canonicaliseReg(reg, type, ctx);
    B::storeReg(reg, dest, ctx);
}

void emitAsmComment(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    uint64_t constantId = static_cast<uint64_t>(INT64_MAX);
    for (const auto& op : insn.operands()) {
        if (op.kind == QZIROperandKind::ConstAgg) {
            constantId = op.constantId;
            break;
        }
    }
    ctx.line(QZFormat("    // asm-block (no-op on arm64): cpool=%lu", constantId));
}

void emitNothing(const QZIRInsn&, const QZIRBlock&, QZArm64FnCtx&) {}

void emitNop(const QZIRInsn&, const QZIRBlock&, QZArm64FnCtx& ctx) { ctx.line("    nop"); }

}  // namespace

void qzarm64::addScalarHandlers(qzarm64::HandlerTable& table) {
    using O = QZIROpcode;
    table.set(O::Const, 1, true, emitConst);
    table.set(O::Copy, 1, true, emitCopy);
    for (auto op : {O::Add, O::Sub, O::Mul, O::SDiv, O::UDiv, O::SRem, O::URem, O::And, O::Or, O::Xor, O::Shl,
                    O::LShr, O::AShr})
        table.set(op, 2, true, emitIntegerBinary);
    table.set(O::Rol, 2, true, emitRotate);
    table.set(O::Ror, 2, true, emitRotate);
    table.set(O::Neg, 1, true, emitUnary);
    table.set(O::Not, 1, true, emitUnary);
    for (auto op : {O::FAdd, O::FSub, O::FMul, O::FDiv}) table.set(op, 2, true, emitFloatBinary);
    table.set(O::FNeg, 1, true, emitFNeg);
    for (auto op : {O::SExt, O::ZExt, O::Trunc, O::Bitcast}) table.set(op, 1, true, emitWidthChange);
    table.set(O::FpToSI, 1, true, emitFloatToInt);
    table.set(O::FpToUI, 1, true, emitFloatToInt);
    table.set(O::SIToFp, 1, true, emitIntToFloat);
    table.set(O::UIToFp, 1, true, emitIntToFloat);
    table.set(O::FpExt, 1, true, emitFloatResize);
    table.set(O::FpTrunc, 1, true, emitFloatResize);
    table.set(O::ICmp, 2, true, emitICmp);
    table.set(O::FCmp, 2, true, emitFCmp);
    table.set(O::Select, 3, true, emitSelect);
    table.set(O::ClassDowncast, 2, true, emitDowncast);
    table.set(O::ClassDowncastFailable, 2, true, emitDowncast);
    // Phis are realised by the copies on the edges into their block.
    table.set(O::Phi, 0, false, emitNothing);
    for (auto op : {O::BankSave, O::BankRestore, O::BankSelectFor}) table.set(op, 0, false, emitNop);
    table.set(O::Asm, 0, false, emitAsmComment);
}
