// Selection of constants, integer and float arithmetic, logic, shifts and rotates. Short
// integer operations are written inline, byte by byte through A with the carry running upwards;
// multiplication, division, shifts and all float arithmetic call runtime routines through the
// staging bytes at $B0 (first operand at $B0, second right after it, result from $B0).
//
// When the analysis types a unary operation or a shift wider than its operand (x << 8 on a u8
// typed u16), the operand is widened first - sign-extended when its type is signed, else
// zero-extended - so no byte beyond the operand's own home is read.
#include <cstring>

#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"
#include "frontend/FloatEncoding.h"

using namespace qz6502;

namespace {

std::string integerPrefix(uint64_t width, bool isSigned) {
    return asmFormat("%@%lu", isSigned ? "i" : "u", width * 8);
}

// How an operand narrower than its operation is widened.
struct Widening {
    uint64_t sourceWidth;  // bytes read from the operand itself
    bool isSigned;
};

Widening wideningOf(const QZIROperand& operand, uint64_t width, const QZ6502FnCtx& ctx) {
    auto value = usedValue(operand, ctx);
    if (!value) return {width, false};
    const uint64_t own = QZ6502Backend::byteWidthForType(value->type());
    if (own == 0 || own >= width) return {width, false};
    return {own, QZIRTypeKindIsSigned(value->type().kindNumber())};
}

// For a signed operand narrower than the operation: its extension byte into the scratch byte,
// written before the operation's own carry chain starts.
void prepareExtensionByte(const QZIROperand& operand, const Widening& widening, QZ6502FnCtx& ctx) {
    QZ6502Backend::loadOperandByte(operand, widening.sourceWidth - 1, ctx);
    line(ctx, "    STA $%02X\n", kScratch);
    signFillFromZeroPage(kScratch, ctx);
    line(ctx, "    STA $%02X\n", kScratch);
}

// Byte b of a possibly widened operand into A.
void loadWidenedByte(const QZIROperand& operand, uint64_t b, const Widening& widening, QZ6502FnCtx& ctx) {
    if (b < widening.sourceWidth)
        QZ6502Backend::loadOperandByte(operand, b, ctx);
    else if (widening.isSigned)
        line(ctx, "    LDA $%02X\n", kScratch);
    else
        line(ctx, "    LDA #$00\n");
}

bool selectConst(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    const auto& result = *insn.result();
    const auto& operand = insn.operands()[0];
    if (!QZIRTypeKindIsFloating(result.type().kindNumber())) {
        const uint64_t w = QZ6502Backend::byteWidthForType(result.type());
        for (uint64_t b = 0; b < w; ++b) {
            QZ6502Backend::loadOperandByte(operand, b, ctx);
            QZ6502Backend::storeAToValueId(result.valueId(), b, ctx);
        }
        return true;
    }
    double value;
    static_assert(sizeof(value) == sizeof(operand.floatRawBytes));
    std::memcpy(&value, &operand.floatRawBytes, sizeof(value));
    const QZFloatImage image = result.type().is(QZIRTypeKind::F64) ? QZFloatEncoding::encodeDoubleDouble(value)
                                                                   : QZFloatEncoding::encodeDouble(value);
    for (size_t i = 0; i < image.size(); ++i) {
        line(ctx, "    LDA #$%02X\n", image[i]);
        QZ6502Backend::storeAToValueId(result.valueId(), i, ctx);
    }
    return true;
}

bool selectCarryChain(const QZIRInsn& insn, bool isAdd, QZ6502FnCtx& ctx) {
    const auto& result = *insn.result();
    const auto& lhs = insn.operands()[0];
    const auto& rhs = insn.operands()[1];
    const char* mnemonic = isAdd ? "ADC" : "SBC";
    const uint64_t w = QZ6502Backend::byteWidthForType(result.type());
    line(ctx, isAdd ? "    CLC\n" : "    SEC\n");
    for (uint64_t b = 0; b < w; ++b) {
        // Named before the load: a software-stack byte is copied to the scratch byte first.
        auto rhsText = rhs.isUse() ? QZ6502Backend::readyOperandForValueId(rhs.valueId, b, ctx) : std::nullopt;
        QZ6502Backend::loadOperandByte(lhs, b, ctx);
        if (rhs.isUse()) {
            if (rhsText) line(ctx, "    %@ %@\n", mnemonic, *rhsText);
        } else if (rhs.kind == QZIROperandKind::ImmI) {
            line(ctx, "    %@ #$%02X\n", mnemonic, immediateByte(rhs.intValue, b));
        }
        QZ6502Backend::storeAToValueId(result.valueId(), b, ctx);
    }
    return true;
}

// Both operands staged, one routine call, the result read back from $B0.
void callBinaryRoutine(const QZIRInsn& insn, uint64_t w, const std::string& routine, QZ6502FnCtx& ctx) {
    for (uint64_t b = 0; b < w; ++b) {
        QZ6502Backend::loadOperandByte(insn.operands()[0], b, ctx);
        line(ctx, "    STA $%02X\n", kStaging + b);
    }
    for (uint64_t b = 0; b < w; ++b) {
        QZ6502Backend::loadOperandByte(insn.operands()[1], b, ctx);
        line(ctx, "    STA $%02X\n", kStaging + w + b);
    }
    line(ctx, "    JSR _%@\n", routine);
    for (uint64_t b = 0; b < w; ++b) {
        line(ctx, "    LDA $%02X\n", kStaging + b);
        QZ6502Backend::storeAToValueId(insn.result()->valueId(), b, ctx);
    }
}

bool selectMulDiv(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics) {
    const auto& type = insn.result()->type();
    const uint64_t w = QZ6502Backend::byteWidthForType(type);
    const char* word = insn.is(QZIROpcode::Mul) ? "Mul"
                       : (insn.is(QZIROpcode::SDiv) || insn.is(QZIROpcode::UDiv)) ? "Div"
                                                                                     : "Mod";
    if (w != 1 && w != 2 && w != 4) {
        reportError(diagnostics, QZFormat("qz6502: %@ at width %lu not yet supported", word, w));
        return false;
    }
    callBinaryRoutine(insn, w, integerPrefix(w, QZIRTypeKindIsSigned(type.kindNumber())) + word, ctx);
    return true;
}

bool selectNeg(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    const auto& operand = insn.operands()[0];
    const uint64_t w = QZ6502Backend::byteWidthForType(insn.result()->type());
    const Widening widening = wideningOf(operand, w, ctx);
    if (widening.isSigned) prepareExtensionByte(operand, widening, ctx);
    line(ctx, "    CLC\n");
    for (uint64_t b = 0; b < w; ++b) {
        loadWidenedByte(operand, b, widening, ctx);
        line(ctx, "    EOR #$FF\n");
        line(ctx, b == 0 ? "    ADC #$01\n" : "    ADC #$00\n");
        QZ6502Backend::storeAToValueId(insn.result()->valueId(), b, ctx);
    }
    return true;
}

bool selectNot(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    const auto& operand = insn.operands()[0];
    const uint64_t w = QZ6502Backend::byteWidthForType(insn.result()->type());
    const Widening widening = wideningOf(operand, w, ctx);
    if (widening.isSigned) prepareExtensionByte(operand, widening, ctx);
    for (uint64_t b = 0; b < w; ++b) {
        loadWidenedByte(operand, b, widening, ctx);
        line(ctx, "    EOR #$FF\n");
        QZ6502Backend::storeAToValueId(insn.result()->valueId(), b, ctx);
    }
    return true;
}

bool selectFloatArithmetic(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    const uint64_t w = QZ6502Backend::byteWidthForType(insn.result()->type());
    static const char* const words[] = {"Add", "Sub", "Mul", "Div"};
    const char* word = words[insn.opcode() - QZIROpcodeNumber(QZIROpcode::FAdd)];
    callBinaryRoutine(insn, w, std::string(w == 5 ? "fp" : "dp") + word, ctx);
    return true;
}

bool selectFNeg(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    const auto& operand = insn.operands()[0];
    const uint64_t w = usedValueWidth(operand, ctx).value_or(QZ6502Backend::byteWidthForType(insn.result()->type()));
    for (uint64_t b = 0; b < w; ++b) {
        QZ6502Backend::loadOperandByte(operand, b, ctx);
        if (b == 0) line(ctx, "    EOR #$01\n");  // the sign bit of the float image's flag byte
        QZ6502Backend::storeAToValueId(insn.result()->valueId(), b, ctx);
    }
    return true;
}

// AND, ORA and EOR have no stack-relative form: a stack-held second operand goes through X and
// the scratch byte.
bool selectLogic(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    static const char* const mnemonics[] = {"AND", "ORA", "EOR"};
    const char* mnemonic = mnemonics[insn.opcode() - QZIROpcodeNumber(QZIROpcode::And)];
    const auto& rhs = insn.operands()[1];
    const uint64_t w = QZ6502Backend::byteWidthForType(insn.result()->type());
    for (uint64_t b = 0; b < w; ++b) {
        const bool stackHeld = rhs.isUse() && QZ6502Backend::valueOnSPFrame(rhs.valueId, ctx);
        // Zero page and spill slots are named directly; a software-stack byte goes to $BF first.
        auto rhsText = rhs.isUse() && !stackHeld ? QZ6502Backend::readyOperandForValueId(rhs.valueId, b, ctx)
                                                 : std::nullopt;
        QZ6502Backend::loadOperandByte(insn.operands()[0], b, ctx);
        if (stackHeld) {
            line(ctx, "    LDX %@\n", *QZ6502Backend::operandForValueId(rhs.valueId, b, ctx));
            line(ctx, "    STX $%02X\n", kScratch);
            line(ctx, "    %@ $%02X\n", mnemonic, kScratch);
        } else if (rhsText) {
            line(ctx, "    %@ %@\n", mnemonic, *rhsText);
        } else if (rhs.kind == QZIROperandKind::ImmI) {
            line(ctx, "    %@ #$%02X\n", mnemonic, immediateByte(rhs.intValue, b));
        }
        QZ6502Backend::storeAToValueId(insn.result()->valueId(), b, ctx);
    }
    return true;
}

bool selectShift(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics) {
    static const char* const words[] = {"Shl", "LShr", "AShr", "Rol", "Ror"};
    const char* word = words[insn.opcode() - QZIROpcodeNumber(QZIROpcode::Shl)];
    const uint64_t w = QZ6502Backend::byteWidthForType(insn.result()->type());
    if (w != 1 && w != 2 && w != 4) {
        reportError(diagnostics, QZFormat("qz6502: %@ at width %lu not yet supported", word, w));
        return false;
    }
    const auto& value = insn.operands()[0];
    const Widening widening = wideningOf(value, w, ctx);
    for (uint64_t b = 0; b < widening.sourceWidth; ++b) {
        QZ6502Backend::loadOperandByte(value, b, ctx);
        line(ctx, "    STA $%02X\n", kStaging + b);
    }
    if (widening.sourceWidth < w) {
        if (widening.isSigned)
            signFillFromZeroPage(kStaging + widening.sourceWidth - 1, ctx);
        else
            line(ctx, "    LDA #$00\n");
        for (uint64_t b = widening.sourceWidth; b < w; ++b) line(ctx, "    STA $%02X\n", kStaging + b);
    }
    QZ6502Backend::loadOperandByte(insn.operands()[1], 0, ctx);
    line(ctx, "    STA $%02X\n", kStaging + w);
    line(ctx, "    JSR _u%lu%@\n", w * 8, word);
    for (uint64_t b = 0; b < w; ++b) {
        line(ctx, "    LDA $%02X\n", kStaging + b);
        QZ6502Backend::storeAToValueId(insn.result()->valueId(), b, ctx);
    }
    return true;
}

}  // namespace

bool QZ6502Backend::selectArithmetic(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics) {
    const auto op = static_cast<QZIROpcode>(insn.opcode());
    const bool unary = op == QZIROpcode::Const || op == QZIROpcode::Neg || op == QZIROpcode::FNeg ||
                       op == QZIROpcode::Not;
    if (!insn.result() || insn.operands().size() < (unary ? 1u : 2u)) return true;
    switch (op) {
        case QZIROpcode::Const:
            if (ctx.foldedConstants.lookup(insn.result()->valueId())) return true;  // stored as an immediate
            return selectConst(insn, ctx);
        case QZIROpcode::Add:
        case QZIROpcode::Sub:
            return selectCarryChain(insn, op == QZIROpcode::Add, ctx);
        case QZIROpcode::Mul:
        case QZIROpcode::SDiv:
        case QZIROpcode::UDiv:
        case QZIROpcode::SRem:
        case QZIROpcode::URem:
            return selectMulDiv(insn, ctx, diagnostics);
        case QZIROpcode::Neg:
            return selectNeg(insn, ctx);
        case QZIROpcode::FAdd:
        case QZIROpcode::FSub:
        case QZIROpcode::FMul:
        case QZIROpcode::FDiv:
            return selectFloatArithmetic(insn, ctx);
        case QZIROpcode::FNeg:
            return selectFNeg(insn, ctx);
        case QZIROpcode::And:
        case QZIROpcode::Or:
        case QZIROpcode::Xor:
            return selectLogic(insn, ctx);
        case QZIROpcode::Not:
            return selectNot(insn, ctx);
        default:
            return selectShift(insn, ctx, diagnostics);
    }
}
