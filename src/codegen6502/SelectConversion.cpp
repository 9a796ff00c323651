// Selection of extensions, truncations, casts, float conversions and compares. Integer
// conversions and the widening of a float to a double are inline byte copies; every other
// conversion that involves a float calls a runtime routine through the staging bytes at $B0; integer compares are inline branch sequences that
// leave 0 or 1 in a one-byte result, float compares test the answer of a compare routine.
#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"

using namespace qz6502;

namespace {

// The width of operand 0 as the integer selections read it: its value's width, or one byte for
// an immediate or an unknown value.
uint64_t sourceWidth(const QZIROperand& operand, const QZ6502FnCtx& ctx) {
    return usedValueWidth(operand, ctx).value_or(1);
}

void copyBytes(const QZIRInsn& insn, uint64_t count, QZ6502FnCtx& ctx) {
    for (uint64_t b = 0; b < count; ++b) {
        QZ6502Backend::loadOperandByte(insn.operands()[0], b, ctx);
        QZ6502Backend::storeAToValueId(insn.result()->valueId(), b, ctx);
    }
}

bool selectSExt(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    const auto& operand = insn.operands()[0];
    const uint32_t result = insn.result()->valueId();
    const uint64_t srcW = sourceWidth(operand, ctx);
    const uint64_t dstW = QZ6502Backend::byteWidthForType(insn.result()->type());
    copyBytes(insn, srcW, ctx);
    if (srcW >= dstW) return true;
    if (!operand.isUse()) {
        const bool negative = (immediateByte(operand.intValue, 0) & 0x80) != 0;
        line(ctx, "    LDA #$%02X\n", negative ? 0xFF : 0x00);
    } else {
        const int64_t zeroPage = QZ6502Backend::slotForValueId(operand.valueId, ctx);
        if (QZ6502Backend::valueOnSPFrame(operand.valueId, ctx) || zeroPage < 0) {
            // BIT has no stack-relative form: the top byte goes through the scratch byte.
            QZ6502Backend::loadOperandByte(operand, srcW - 1, ctx);
            line(ctx, "    STA $%02X\n", kScratch);
            signFillFromZeroPage(kScratch, ctx);
        } else {
            signFillFromZeroPage(static_cast<uint64_t>(zeroPage) + srcW - 1, ctx);
        }
    }
    for (uint64_t b = srcW; b < dstW; ++b) QZ6502Backend::storeAToValueId(result, b, ctx);
    return true;
}

// Whether operand 0 is a value of a signed integer type narrower than the result.
bool signedNarrowerThanResult(const QZIRInsn& insn, const QZ6502FnCtx& ctx) {
    const auto& operand = insn.operands()[0];
    if (!operand.isUse()) return false;
    const auto value = ctx.fn->borrowedValueForId(operand.valueId);
    return value && QZIRTypeKindIsSigned(value->type().kindNumber()) &&
           sourceWidth(operand, ctx) < QZ6502Backend::byteWidthForType(insn.result()->type());
}

void zeroExtend(const QZIRInsn& insn, uint64_t srcW, QZ6502FnCtx& ctx) {
    const uint64_t dstW = QZ6502Backend::byteWidthForType(insn.result()->type());
    for (uint64_t b = 0; b < dstW; ++b) {
        if (b < srcW)
            QZ6502Backend::loadOperandByte(insn.operands()[0], b, ctx);
        else
            line(ctx, "    LDA #$00\n");
        QZ6502Backend::storeAToValueId(insn.result()->valueId(), b, ctx);
    }
}

// A truncation copies the low bytes; a widening bit cast fills the bytes above with zeros, so
// an integer 0 widened to a pointer is the null pointer, bank byte included.
bool selectTruncOrBitcast(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    const auto& operand = insn.operands()[0];
    const uint64_t dstW = QZ6502Backend::byteWidthForType(insn.result()->type());
    uint64_t srcW = dstW;
    if (auto width = usedValueWidth(operand, ctx))
        srcW = *width;
    else if (operand.kind == QZIROperandKind::ImmI && operand.type)
        srcW = QZ6502Backend::byteWidthForType(*operand.type);
    for (uint64_t b = 0; b < dstW; ++b) {
        if (b < srcW)
            QZ6502Backend::loadOperandByte(operand, b, ctx);
        else
            line(ctx, "    LDA #$00\n");
        QZ6502Backend::storeAToValueId(insn.result()->valueId(), b, ctx);
    }
    return true;
}

// The conversion routines answer with 32 bits, 0 for a value beyond them. A narrower result
// is 0 as well where those 32 bits do not fit it (the bytes above it are not the extension of
// its top byte), so that every integer type gets 0 for a value it cannot hold.
void zeroUnlessNarrowResultFits(uint64_t width, bool isSigned, QZ6502FnCtx& ctx) {
    if (width >= 4) return;
    const uint64_t n = ctx.takeLabel();
    if (isSigned) {
        signFillFromZeroPage(kStaging + width - 1, ctx);
        line(ctx, "    STA $%02X\n", kScratch);
    }
    for (uint64_t b = width; b < 4; ++b) {
        line(ctx, "    LDA $%02lX\n", kStaging + b);
        if (isSigned) line(ctx, "    CMP $%02X\n", kScratch);
        line(ctx, "    BNE .Lfit%lu_zero\n", n);
    }
    line(ctx, "    JMP .Lfit%lu_done\n", n);
    line(ctx, ".Lfit%lu_zero:\n", n);
    line(ctx, "    LDA #$00\n");
    for (uint64_t b = 0; b < width; ++b) line(ctx, "    STA $%02lX\n", kStaging + b);
    line(ctx, ".Lfit%lu_done:\n", n);
}

bool selectFloatConversion(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    const auto& operand = insn.operands()[0];
    uint64_t srcW = usedValueWidth(operand, ctx).value_or(0);
    if (!operand.isUse() && operand.type) srcW = QZ6502Backend::byteWidthForType(*operand.type);
    const uint64_t dstW = QZ6502Backend::byteWidthForType(insn.result()->type());
    for (uint64_t b = 0; b < srcW; ++b) {
        QZ6502Backend::loadOperandByte(operand, b, ctx);
        line(ctx, "    STA $%02X\n", kStaging + b);
    }
    switch (static_cast<QZIROpcode>(insn.opcode())) {
        case QZIROpcode::FpToSI:
            // A double is converted as it is: narrowed to a float first it would lose the low
            // digits of a large integer.
            line(ctx, "    JSR _%@\n", srcW == 8 ? "dpToI32" : "fpToI32");
            zeroUnlessNarrowResultFits(dstW, true, ctx);
            break;
        case QZIROpcode::FpToUI:
            // Its own routine: the signed one stops at 2^31 - 1, and a double keeps every digit
            // a u32 can hold.
            line(ctx, "    JSR _%@\n", srcW == 8 ? "dpToU32" : "fpToU32");
            zeroUnlessNarrowResultFits(dstW, false, ctx);
            break;
        case QZIROpcode::SIToFp:
        case QZIROpcode::UIToFp:
            line(ctx, "    JSR _%@%@%@\n", insn.is(QZIROpcode::SIToFp) ? "i" : "u",
                 srcW == 1 ? "8" : srcW == 2 ? "16" : "32", dstW == 5 ? "ToFp" : "ToDp");
            break;
        default:
            line(ctx, "    JSR _%@\n", "dpToFp");
            break;
    }
    for (uint64_t b = 0; b < dstW; ++b) {
        line(ctx, "    LDA $%02X\n", kStaging + b);
        QZ6502Backend::storeAToValueId(insn.result()->valueId(), b, ctx);
    }
    return true;
}

// Byte i of the first operand compared with byte i of the second: its home or its immediate
// byte. The second operand is named before the load, which may copy it to the scratch byte.
void compareByte(const QZIROperand& lhs, const QZIROperand& rhs, uint64_t i, QZ6502FnCtx& ctx) {
    auto rhsText = rhs.isUse() ? QZ6502Backend::readyOperandForValueId(rhs.valueId, i, ctx) : std::nullopt;
    QZ6502Backend::loadOperandByte(lhs, i, ctx);
    if (rhsText)
        line(ctx, "    CMP %@\n", *rhsText);
    else if (rhs.kind == QZIROperandKind::ImmI)
        line(ctx, "    CMP #$%02X\n", immediateByte(rhs.intValue, i));
}

// Most significant byte first; a signed compare flips the sign bits of the top bytes so that an
// unsigned compare orders them.
bool selectICmp(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics) {
    const auto& lhs = insn.operands()[0];
    const auto& rhs = insn.operands()[1];
    const uint64_t w = sourceWidth(lhs, ctx);
    uint8_t predicate = insn.predicate();
    bool isSigned = false;
    if (predicate >= 2 && predicate <= 5) {
        predicate = static_cast<uint8_t>(predicate + 4);
        isSigned = true;
    }
    const uint64_t n = ctx.takeLabel();
    for (uint64_t i = w; i-- > 0;) {
        if (isSigned && i == w - 1 && rhs.isUse()) {
            QZ6502Backend::loadOperandByte(rhs, i, ctx);
            line(ctx, "    EOR #$80\n");
            line(ctx, "    STA $%02X\n", kScratch);
            QZ6502Backend::loadOperandByte(lhs, i, ctx);
            line(ctx, "    EOR #$80\n");
            line(ctx, "    CMP $%02X\n", kScratch);
        } else if (isSigned && i == w - 1 && rhs.kind == QZIROperandKind::ImmI) {
            QZ6502Backend::loadOperandByte(lhs, i, ctx);
            line(ctx, "    EOR #$80\n");
            line(ctx, "    CMP #$%02X\n", immediateByte(rhs.intValue, i) ^ 0x80);
        } else if (!(isSigned && i == w - 1)) {
            compareByte(lhs, rhs, i, ctx);
        }
        if (i > 0) line(ctx, "    BNE .Licmp%lu_done\n", n);
    }
    line(ctx, ".Licmp%lu_done:\n", n);
    const uint64_t m = ctx.takeLabel();
    static const char* const setBranches[] = {"BEQ", "BNE", "", "", "", "", "BCC", "", "", "BCS"};
    switch (predicate) {
        case 0:
        case 1:
        case 6:
        case 9:
            line(ctx, "    %@ .Licmp%lu_set\n", setBranches[predicate], m);
            line(ctx, "    LDA #$00\n");
            line(ctx, "    BRA .Licmp%lu_store\n", m);
            line(ctx, ".Licmp%lu_set:\n", m);
            line(ctx, "    LDA #$01\n");
            line(ctx, ".Licmp%lu_store:\n", m);
            break;
        case 7:
        case 8:
            line(ctx, "    BCC .Licmp%lu_flip\n", m);
            line(ctx, "    BEQ .Licmp%lu_flip\n", m);
            line(ctx, "    LDA #%@\n", predicate == 7 ? "$01" : "$00");
            line(ctx, "    BRA .Licmp%lu_store\n", m);
            line(ctx, ".Licmp%lu_flip:\n", m);
            line(ctx, "    LDA #%@\n", predicate == 7 ? "$00" : "$01");
            line(ctx, ".Licmp%lu_store:\n", m);
            break;
        default:
            reportError(diagnostics, QZFormat("qz6502: ICmp predicate %u not yet supported",
                                              static_cast<unsigned>(insn.predicate())));
            return false;
    }
    QZ6502Backend::storeAToValueId(insn.result()->valueId(), 0, ctx);
    return true;
}

// The compare routine answers $FF (less), $00 (equal), $01 (greater) or $02 (unordered: a NaN
// operand). Every predicate but "not equal" must be false for unordered, so "less or equal" and
// "greater or equal" test for their two answers rather than for "not the opposite":
// A - 1 is negative only for $FF and $00, and A is below $02 only for $00 and $01.
bool selectFCmp(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    const uint64_t w = usedValueWidth(insn.operands()[0], ctx).value_or(0);
    for (int side = 0; side < 2; ++side) {
        for (uint64_t b = 0; b < w; ++b) {
            QZ6502Backend::loadOperandByte(insn.operands()[side], b, ctx);
            line(ctx, "    STA $%02X\n", kStaging + side * w + b);
        }
    }
    line(ctx, "    JSR _%@Cmp\n", w == 5 ? "fp" : "dp");
    struct Test {
        uint8_t answer;
        const char* branch;
    };
    static const Test tests[] = {{0x00, "BEQ"}, {0x00, "BNE"}, {0xFF, "BEQ"},
                                 {0x01, "BEQ"}, {0x01, "BMI"}, {0x02, "BCC"}};
    const Test test = insn.predicate() < 6 ? tests[insn.predicate()] : Test{0x00, "BEQ"};
    const uint64_t n = ctx.takeLabel();
    line(ctx, "    CMP #$%02X\n", test.answer);
    line(ctx, "    %@ .Lfcmp%lu_t\n", test.branch, n);
    line(ctx, "    LDA #0\n");
    line(ctx, "    JMP .Lfcmp%lu_d\n", n);
    line(ctx, ".Lfcmp%lu_t:\n", n);
    line(ctx, "    LDA #1\n");
    line(ctx, ".Lfcmp%lu_d:\n", n);
    QZ6502Backend::storeAToValueId(insn.result()->valueId(), 0, ctx);
    return true;
}

}  // namespace

bool QZ6502Backend::selectConversion(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics) {
    const auto op = static_cast<QZIROpcode>(insn.opcode());
    const bool binary = op == QZIROpcode::ClassDowncast || op == QZIROpcode::ClassDowncastFailable ||
                        op == QZIROpcode::ICmp || op == QZIROpcode::FCmp;
    if (!insn.result() || insn.operands().size() < (binary ? 2u : 1u)) return true;
    const uint64_t resultWidth = byteWidthForType(insn.result()->type());
    switch (op) {
        case QZIROpcode::SExt:
            return selectSExt(insn, ctx);
        case QZIROpcode::ZExt:
            zeroExtend(insn, sourceWidth(insn.operands()[0], ctx), ctx);
            return true;
        case QZIROpcode::IntToPtr:
            // A number made a pointer is its value extended by its sign to the pointer's three
            // bytes, bank byte included, as C makes it and as a global's initialiser holds it:
            // (u8@)-1 is $FFFFFF, a u8 255 made a pointer $0000FF.
            if (signedNarrowerThanResult(insn, ctx)) return selectSExt(insn, ctx);
            zeroExtend(insn, usedValueWidth(insn.operands()[0], ctx).value_or(resultWidth), ctx);
            return true;
        case QZIROpcode::Trunc:
        case QZIROpcode::Bitcast:
            return selectTruncOrBitcast(insn, ctx);
        case QZIROpcode::PtrToInt:
            // A pointer is 3 bytes: a wider integer holds its address and bank with zeros above,
            // so the same address gives the same number and the null pointer gives 0.
            zeroExtend(insn, usedValueWidth(insn.operands()[0], ctx).value_or(resultWidth), ctx);
            return true;
        case QZIROpcode::ClassDowncast:
        case QZIROpcode::ClassDowncastFailable:
            copyBytes(insn, resultWidth, ctx);
            return true;
        case QZIROpcode::ICmp:
            return selectICmp(insn, ctx, diagnostics);
        case QZIROpcode::FCmp:
            return selectFCmp(insn, ctx);
        case QZIROpcode::FpExt:
            if (ctx.widenedFloats.lookup(insn.result()->valueId())) return true;  // its store widens it
            // The double image is the float's (flags, exponent, fraction) with its fraction
            // continued by zeros: widening copies the five bytes, with no runtime call. A float
            // given to a variadic call is widened so (as C passes it), which keeps that cheap.
            zeroExtend(insn, byteWidthForType(QZIRType::f32Type()), ctx);
            return true;
        default:
            return selectFloatConversion(insn, ctx);
    }
}
