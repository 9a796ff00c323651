// Selection of loads and stores through pointers, block copy and fill, taking addresses,
// building and taking apart aggregates, and field and element addresses. Everything moves byte
// by byte through A; indirect access uses Y from 0 upwards on the pointer's home. With code
// banking, a load or store through a 3-byte pointer first selects the pointer's bank in the data
// window.
//
// A byte kept in the software-stack frame is reached with Y as well, so wherever such an access
// falls between two indexed accesses, Y is set again instead of counted on.
#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"
#include "codegen6502/IndexScaling.h"

using namespace qz6502;

namespace {

constexpr uint32_t kLargestElement = 65536;

// Writes the pointer's bank byte to the data bank register when banking is on.
void selectDataBank(const QZIROperand& pointer, QZ6502FnCtx& ctx) {
    if (!ctx.bankingActive) return;
    auto value = usedValue(pointer, ctx);
    if (!value || !value->type().is(QZIRTypeKind::Ptr)) return;
    QZ6502Backend::loadOperandByte(pointer, 2, ctx);
    line(ctx, "    STA __bank_data_reg\n");
}

// Y for the i-th indexed byte: counted on from the previous byte while nothing changed it.
void indexY(uint64_t i, bool& yHolds, QZ6502FnCtx& ctx) {
    if (i > 0 && yHolds)
        line(ctx, "    INY\n");
    else
        line(ctx, "    LDY #$%02X\n", i);
    yHolds = true;
}

bool selectLoad(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    const auto& ops = insn.operands();
    if (ops.size() < 2 || !insn.result() || !ops[0].isUse()) return true;
    if (ctx.copiedLoads.count(insn.result()->valueId())) return true;  // its user copies the bytes
    if (const uint32_t* local = QZ6502Backend::directLocalOf(ops[0], ctx)) {
        QZ6502Backend::loadLocalDirectly(*local, insn, ctx);
        return true;
    }
    if (!QZ6502Backend::valueHasHome(ops[0].valueId, ctx)) return true;
    selectDataBank(ops[0], ctx);
    const auto base = QZ6502Backend::pointerBaseForValueId(ops[0].valueId, ctx);
    const uint32_t result = insn.result()->valueId();
    const bool storeClobbersY = QZ6502Backend::valueOnSoftStack(result, ctx);
    bool yHolds = false;
    const uint64_t width = QZ6502Backend::byteWidthForType(insn.result()->type());
    const uint64_t read = QZ6502Backend::bytesThroughAddress(ops[0], width, ctx);
    for (uint64_t i = 0; i < read; ++i) {
        indexY(i, yHolds, ctx);
        line(ctx, "    LDA %@,Y\n", *base);
        QZ6502Backend::storeAToValueId(result, i, ctx);
        if (storeClobbersY) yHolds = false;
    }
    for (uint64_t i = read; i < width; ++i) {
        line(ctx, "    LDA #$00\n");
        QZ6502Backend::storeAToValueId(result, i, ctx);
    }
    return true;
}

bool selectStore(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    const auto& ops = insn.operands();
    if (ops.size() >= 3) {
        if (const uint32_t* local = QZ6502Backend::directLocalOf(ops[0], ctx)) {
            QZ6502Backend::storeLocalDirectly(*local, ops[1], ctx);
            return true;
        }
    }
    if (ops.size() < 3 || !ops[0].isUse() || !QZ6502Backend::valueHasHome(ops[0].valueId, ctx)) return true;
    if (const QZ6502CopiedLoad* copied = QZ6502Backend::copiedLoadOf(ops[1], ctx)) {
        QZ6502Backend::emitBlockCopyTo(ops[0], *copied, ctx);
        return true;
    }
    if (QZ6502Backend::structResultInRoom(ops[1], ctx)) {
        QZ6502Backend::storeStructFromRoom(ops[0], QZ6502Backend::byteWidthOfValue(ops[1].valueId, ctx), ctx);
        return true;
    }
    selectDataBank(ops[0], ctx);
    if (const QZIROperand* single = QZ6502Backend::widenedFloatOf(ops[1], ctx)) {
        QZ6502Backend::emitWidenedStore(ops[0], *single, ctx);
        return true;
    }
    const auto base = QZ6502Backend::pointerBaseForValueId(ops[0].valueId, ctx);
    const QZIROperand& stored = ops[1];
    uint64_t w = 1;
    if (stored.isUse())
        w = QZ6502Backend::byteWidthOfValue(stored.valueId, ctx);
    else if (stored.kind == QZIROperandKind::ImmI && stored.type)
        w = QZ6502Backend::byteWidthForType(*stored.type);
    w = QZ6502Backend::bytesThroughAddress(ops[0], w, ctx);
    const bool loadClobbersY = QZ6502Backend::accessClobbersY(stored, ctx);
    bool yHolds = false;
    for (uint64_t i = 0; i < w; ++i) {
        QZ6502Backend::loadOperandByte(stored, i, ctx);
        if (loadClobbersY) yHolds = false;
        indexY(i, yHolds, ctx);
        line(ctx, "    STA %@,Y\n", *base);
    }
    return true;
}

// Bytes 0 and 1 of an operand into two consecutive zero-page bytes.
void pointerTo(const QZIROperand& pointer, uint8_t address, QZ6502FnCtx& ctx) {
    for (uint64_t b = 0; b < 2; ++b) {
        QZ6502Backend::loadOperandByte(pointer, b, ctx);
        line(ctx, "    STA $%02X\n", address + b);
    }
}

bool countIsWideImmediate(const QZIROperand& count) {
    return count.kind == QZIROperandKind::ImmI && count.type && QZ6502Backend::byteWidthForType(*count.type) >= 2;
}

// The routines take the count in A (low) and X (high); X is 0 unless the count is an immediate
// whose type has a high byte.
bool selectMemCopy(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    const auto& ops = insn.operands();
    if (ops.size() < 4) return true;
    pointerTo(ops[0], kAddressArg, ctx);
    pointerTo(ops[1], kSourcePointer, ctx);
    QZ6502Backend::loadOperandByte(ops[2], 0, ctx);
    if (countIsWideImmediate(ops[2])) {
        line(ctx, "    TAY\n");
        QZ6502Backend::loadOperandByte(ops[2], 1, ctx);
        line(ctx, "    TAX\n");
        line(ctx, "    TYA\n");
    } else {
        line(ctx, "    LDX #$00\n");
    }
    line(ctx, "    JSR __qzc_memcpy\n");
    return true;
}

bool selectMemSet(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    const auto& ops = insn.operands();
    if (ops.size() < 4) return true;
    pointerTo(ops[0], kAddressArg, ctx);
    QZ6502Backend::loadOperandByte(ops[1], 0, ctx);
    // The fill byte rides in Y; a count read from the software stack would change Y, so the
    // fill then waits in the scratch byte.
    const bool countClobbersY = QZ6502Backend::accessClobbersY(ops[2], ctx);
    line(ctx, countClobbersY ? "    STA $BF\n" : "    TAY\n");
    QZ6502Backend::loadOperandByte(ops[2], 0, ctx);
    if (countIsWideImmediate(ops[2])) {
        QZ6502Backend::emitPHA(ctx);
        QZ6502Backend::loadOperandByte(ops[2], 1, ctx);
        line(ctx, "    TAX\n");
        QZ6502Backend::emitPLA(ctx);
    } else {
        line(ctx, "    LDX #$00\n");
    }
    if (countClobbersY) line(ctx, "    LDY $BF\n");
    line(ctx, "    JSR __qzc_memset\n");
    return true;
}

// Bytes 2 and up of an address are 0: addresses taken here always name bank 0.
void fillAddressRest(uint32_t result, uint64_t width, QZ6502FnCtx& ctx) {
    for (uint64_t b = 2; b < width; ++b) {
        line(ctx, "    LDA #$00\n");
        QZ6502Backend::storeAToValueId(result, b, ctx);
    }
}

bool selectAddrOf(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics) {
    const auto& ops = insn.operands();
    if (ops.empty() || !insn.result()) return true;
    const uint32_t result = insn.result()->valueId();
    if (ctx.directLocals.lookup(result)) return true;  // its loads and stores reach the home itself
    const uint64_t width = QZ6502Backend::byteWidthForType(insn.result()->type());
    const QZIROperand& target = ops[0];
    if (target.kind == QZIROperandKind::Sym) {
        auto symbol = ctx.module->symbolForId(target.symbolId);
        if (!symbol) return true;
        const std::string label = ctx.labelOf(symbol->name);
        line(ctx, "    LDA #<%@\n", label);
        QZ6502Backend::storeAToValueId(result, 0, ctx);
        line(ctx, "    LDA #>%@\n", label);
        QZ6502Backend::storeAToValueId(result, 1, ctx);
        fillAddressRest(result, width, ctx);
        return true;
    }
    if (!target.isUse()) {
        reportError(diagnostics,
                    QZFormat("qz6502: AddrOf operand kind %d not supported", static_cast<int>(target.kind)));
        return false;
    }
    const uint32_t id = target.valueId;
    if (const uint64_t* soft = ctx.frameOffsets.lookup(id)) {
        const uint64_t offset = *soft + 2;  // past the saved frame pointer
        line(ctx, "    CLC\n");
        line(ctx, "    LDA $%02X\n", kSoftFP);
        line(ctx, "    ADC #$%02X\n", offset & 0xFF);
        QZ6502Backend::storeAToValueId(result, 0, ctx);
        line(ctx, "    LDA $%02X\n", kSoftFP + 1);
        line(ctx, "    ADC #$%02X\n", (offset >> 8) & 0xFF);
        QZ6502Backend::storeAToValueId(result, 1, ctx);
    } else if (const std::string* spill = ctx.spillLabels.lookup(id)) {
        line(ctx, "    LDA #<%@\n", *spill);
        QZ6502Backend::storeAToValueId(result, 0, ctx);
        line(ctx, "    LDA #>%@\n", *spill);
        QZ6502Backend::storeAToValueId(result, 1, ctx);
    } else if (const int64_t z = QZ6502Backend::slotForValueId(id, ctx); z >= 0) {
        line(ctx, "    LDA #$%02lX\n", static_cast<uint64_t>(z));
        QZ6502Backend::storeAToValueId(result, 0, ctx);
        line(ctx, "    LDA #$00\n");
        QZ6502Backend::storeAToValueId(result, 1, ctx);
    } else {
        return true;
    }
    fillAddressRest(result, width, ctx);
    return true;
}

const QZIRLayout* aggregateLayout(const QZIRType& type) {
    return type.is(QZIRTypeKind::Agg) ? type.layout().get() : nullptr;
}

bool selectAggBuild(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    if (!insn.result()) return true;
    const QZIRLayout* layout = aggregateLayout(insn.result()->type());
    if (!layout) return true;
    const auto& ops = insn.operands();
    for (size_t i = 0; i < layout->fields().size() && i < ops.size(); ++i) {
        if (!ops[i].isUse()) continue;
        const auto& field = *layout->fields()[i];
        for (uint64_t b = 0; b < QZ6502Backend::byteWidthForType(field.type()); ++b) {
            QZ6502Backend::loadOperandByte(ops[i], b, ctx);
            QZ6502Backend::storeAToValueId(insn.result()->valueId(), field.byteOffset() + b, ctx);
        }
    }
    return true;
}

bool selectAggExtract(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    const auto& ops = insn.operands();
    if (ops.size() < 2 || !insn.result()) return true;
    auto aggregate = usedValue(ops[0], ctx);
    const QZIRLayout* layout = aggregate ? aggregateLayout(aggregate->type()) : nullptr;
    if (!layout || ops[1].intValue < 0 || static_cast<uint64_t>(ops[1].intValue) >= layout->fields().size())
        return true;
    if (!QZ6502Backend::valueHasHome(ops[0].valueId, ctx)) return true;
    const auto& field = *layout->fields()[static_cast<size_t>(ops[1].intValue)];
    for (uint64_t i = 0; i < QZ6502Backend::byteWidthForType(field.type()); ++i) {
        QZ6502Backend::loadOperandByte(ops[0], field.byteOffset() + i, ctx);
        QZ6502Backend::storeAToValueId(insn.result()->valueId(), i, ctx);
    }
    return true;
}

// The base of an address computation: a value use whose two address bytes have a home.
bool hasAddressBase(const QZIRInsn& insn, const QZ6502FnCtx& ctx) {
    const auto& ops = insn.operands();
    return ops.size() >= 2 && insn.result() && ops[0].isUse() && QZ6502Backend::valueHasHome(ops[0].valueId, ctx) &&
           QZ6502Backend::byteWidthOfValue(ops[0].valueId, ctx) >= 2;
}

// The bank byte of a pointer base is carried over unchanged.
void copyBankByte(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    if (QZ6502Backend::byteWidthOfValue(insn.operands()[0].valueId, ctx) <= 2) return;
    QZ6502Backend::loadOperandByte(insn.operands()[0], 2, ctx);
    QZ6502Backend::storeAToValueId(insn.result()->valueId(), 2, ctx);
}

bool selectFieldAddr(const QZIRInsn& insn, QZ6502FnCtx& ctx) {
    if (!hasAddressBase(insn, ctx)) return true;
    const auto& base = insn.operands()[0];
    const uint32_t result = insn.result()->valueId();
    uint64_t offset = 0;
    const auto& baseType = ctx.fn->valueForId(base.valueId)->type();
    const int64_t index = insn.operands()[1].intValue;
    if (baseType.pointeeType()) {
        const QZIRLayout* layout = aggregateLayout(*baseType.pointeeType());
        if (layout && index >= 0 && static_cast<uint64_t>(index) < layout->fields().size())
            offset = layout->fields()[static_cast<size_t>(index)]->byteOffset();
    }
    line(ctx, "    CLC\n");
    for (uint64_t b = 0; b < 2; ++b) {
        QZ6502Backend::loadOperandByte(base, b, ctx);
        line(ctx, "    ADC #$%02X\n", (offset >> (8 * b)) & 0xFF);
        QZ6502Backend::storeAToValueId(result, b, ctx);
    }
    copyBankByte(insn, ctx);
    return true;
}

// The index's byte 1; an index narrower than two bytes is unsigned, so its high byte is 0.
void loadIndexHigh(const QZIROperand& index, uint64_t indexWidth, QZ6502FnCtx& ctx) {
    if (indexWidth < 2)
        line(ctx, "    LDA #$00\n");
    else
        QZ6502Backend::loadOperandByte(index, 1, ctx);
}

// The scaled index's low byte is in A and its high byte at $B1: base + that into the result.
// A base byte read from the software stack passes through A, so the low byte waits at $B0 then
// (where it may lie already).
void addScaledIndexToBase(const QZIROperand& base, bool lowAtStaging, uint32_t result, QZ6502FnCtx& ctx) {
    if (QZ6502Backend::valueOnSoftStack(base.valueId, ctx)) {
        if (!lowAtStaging) line(ctx, "    STA $%02X\n", kStaging);
        line(ctx, "    CLC\n");
        for (uint64_t b = 0; b < 2; ++b) {
            auto baseText = QZ6502Backend::readyOperandForValueId(base.valueId, b, ctx);
            line(ctx, "    LDA $%02X\n", kStaging + b);
            line(ctx, "    ADC %@\n", *baseText);
            QZ6502Backend::storeAToValueId(result, b, ctx);
        }
        return;
    }
    line(ctx, "    CLC\n");
    line(ctx, "    ADC %@\n", *QZ6502Backend::readyOperandForValueId(base.valueId, 0, ctx));
    QZ6502Backend::storeAToValueId(result, 0, ctx);
    line(ctx, "    LDA $%02X\n", kStaging + 1);
    line(ctx, "    ADC %@\n", *QZ6502Backend::readyOperandForValueId(base.valueId, 1, ctx));
    QZ6502Backend::storeAToValueId(result, 1, ctx);
}

// The index times the element's size by the plan's steps, the product's low byte kept in A and
// its high byte at $B1; the index stays at $B2/$B3 for the steps that add or subtract it. Whether
// the low byte is at $B0 too, as an add or subtract leaves it.
bool emitScaleSteps(const QZIROperand& index, uint64_t indexWidth, const QZ6502IndexScaling& plan,
                    QZ6502FnCtx& ctx) {
    const bool keepIndex = plan.readsIndexAgain();
    loadIndexHigh(index, indexWidth, ctx);
    line(ctx, "    STA $%02X\n", kStaging + 1);
    if (keepIndex) line(ctx, "    STA $%02X\n", kStaging + 3);
    QZ6502Backend::loadOperandByte(index, 0, ctx);
    if (keepIndex) line(ctx, "    STA $%02X\n", kStaging + 2);
    bool lowAtStaging = false;
    for (QZ6502ScaleStep step : plan.steps) {
        lowAtStaging = step == QZ6502ScaleStep::Add || step == QZ6502ScaleStep::Subtract;
        switch (step) {
            case QZ6502ScaleStep::Shift:
                line(ctx, "    ASL A\n    ROL $%02X\n", kStaging + 1);
                break;
            case QZ6502ScaleStep::ShiftByte:
                line(ctx, "    STA $%02X\n    LDA #$00\n", kStaging + 1);
                break;
            case QZ6502ScaleStep::Add:
            case QZ6502ScaleStep::Subtract: {
                const bool add = step == QZ6502ScaleStep::Add;
                const char* op = add ? "ADC" : "SBC";
                line(ctx, add ? "    CLC\n" : "    SEC\n");
                line(ctx, "    %s $%02X\n    STA $%02X\n", op, kStaging + 2, kStaging);
                line(ctx, "    LDA $%02X\n    %s $%02X\n    STA $%02X\n", kStaging + 1, op, kStaging + 3,
                     kStaging + 1);
                line(ctx, "    LDA $%02X\n", kStaging);
                break;
            }
        }
    }
    return lowAtStaging;
}

// The index times the element's size by the general 16-bit multiply, the product left at $B0/$B1.
void emitScaleMultiply(const QZIROperand& index, uint64_t indexWidth, uint64_t element, QZ6502FnCtx& ctx) {
    QZ6502Backend::loadOperandByte(index, 0, ctx);
    line(ctx, "    STA $%02X\n", kStaging);
    loadIndexHigh(index, indexWidth, ctx);
    line(ctx, "    STA $%02X\n", kStaging + 1);
    line(ctx, "    LDA #$%02X\n    STA $%02X\n", element & 0xFF, kStaging + 2);
    line(ctx, "    LDA #$%02X\n    STA $%02X\n", (element >> 8) & 0xFF, kStaging + 3);
    line(ctx, "    JSR _u16Mul\n");
    line(ctx, "    LDA $%02X\n", kStaging);
}

// base + a constant byte offset, as a field address adds its field's offset.
void addOffsetToBase(const QZIROperand& base, uint64_t offset, uint32_t result, QZ6502FnCtx& ctx) {
    line(ctx, "    CLC\n");
    for (uint64_t b = 0; b < 2; ++b) {
        QZ6502Backend::loadOperandByte(base, b, ctx);
        line(ctx, "    ADC #$%02X\n", (offset >> (8 * b)) & 0xFF);
        QZ6502Backend::storeAToValueId(result, b, ctx);
    }
}

// The element's address: base + index * size, in 16 bits (a negative index counts back). The
// size scales the index by shifts and adds rather than a multiply wherever that is cheaper.
bool selectElementAddr(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics) {
    if (!hasAddressBase(insn, ctx)) return true;
    const auto& base = insn.operands()[0];
    const auto& index = insn.operands()[1];
    const uint32_t result = insn.result()->valueId();
    const auto& baseType = ctx.fn->valueForId(base.valueId)->type();
    uint64_t element = baseType.pointeeType() ? QZ6502Backend::byteWidthForType(*baseType.pointeeType()) : 0;
    if (element == 0) element = 1;
    if (element >= kLargestElement) {
        reportError(diagnostics, QZFormat("qz6502: ElementAddr with sizeof(elem)=%u not yet supported",
                                          static_cast<unsigned>(element)));
        return false;
    }
    const uint64_t indexWidth = index.isUse() ? QZ6502Backend::byteWidthOfValue(index.valueId, ctx) : 1;
    if (index.kind == QZIROperandKind::ImmI) {
        addOffsetToBase(base, static_cast<uint64_t>(index.intValue) * element & 0xFFFF, result, ctx);
    } else if (element == 1) {
        line(ctx, "    CLC\n");
        for (uint64_t b = 0; b < 2; ++b) {
            auto baseText = QZ6502Backend::readyOperandForValueId(base.valueId, b, ctx);
            if (b == 0)
                QZ6502Backend::loadOperandByte(index, 0, ctx);
            else
                loadIndexHigh(index, indexWidth, ctx);
            line(ctx, "    ADC %@\n", *baseText);
            QZ6502Backend::storeAToValueId(result, b, ctx);
        }
    } else {
        const QZ6502IndexScaling plan = planIndexScaling(static_cast<uint32_t>(element));
        bool lowAtStaging = true;
        if (plan.multiply)
            emitScaleMultiply(index, indexWidth, element, ctx);
        else
            lowAtStaging = emitScaleSteps(index, indexWidth, plan, ctx);
        addScaledIndexToBase(base, lowAtStaging, result, ctx);
    }
    copyBankByte(insn, ctx);
    return true;
}

}  // namespace

bool QZ6502Backend::selectMemory(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics) {
    switch (static_cast<QZIROpcode>(insn.opcode())) {
        case QZIROpcode::Load:
        case QZIROpcode::LoadVolatile:
            return selectLoad(insn, ctx);
        case QZIROpcode::Store:
        case QZIROpcode::StoreVolatile:
            return selectStore(insn, ctx);
        case QZIROpcode::MemCopy:
            return selectMemCopy(insn, ctx);
        case QZIROpcode::MemSet:
            return selectMemSet(insn, ctx);
        case QZIROpcode::AddrOf:
            return selectAddrOf(insn, ctx, diagnostics);
        case QZIROpcode::AggBuild:
            return selectAggBuild(insn, ctx);
        case QZIROpcode::AggExtract:
            return selectAggExtract(insn, ctx);
        case QZIROpcode::FieldAddr:
            return selectFieldAddr(insn, ctx);
        default:
            return selectElementAddr(insn, ctx, diagnostics);
    }
}
