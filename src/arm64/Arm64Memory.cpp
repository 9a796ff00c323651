// Memory, addresses and aggregates: pointer conversions, loads and stores through the 64 KB
// sandbox, block copies and fills, addresses of symbols and values, aggregate values, field and
// element addresses.
//
// A pointer is either a 6502 address below 0x10000, which every access redirects into
// `_atari_mem`, or a host address used unchanged. Aggregates are packed without alignment in the
// arm64 sizes of their fields.
#include "arm64/Arm64Handlers.h"
#include "common/Format.h"

using B = QZArm64Backend;

namespace {

struct Access {
    const char* load;
    const char* store;
    std::string reg;
};

// How a scalar of the given byte width is moved between a register and memory.
Access accessFor(const std::optional<QZIRType>& type, uint64_t width) {
    const bool isSigned = type && QZIRTypeKindIsSigned(type->kindNumber());
    if ((type && type->is(QZIRTypeKind::Ptr)) || width >= 8) return {"ldr", "str", "x17"};
    if (width >= 4) return {"ldr", "str", "w17"};
    if (width == 2) return {isSigned ? "ldrsh" : "ldrh", "strh", "w17"};
    return {isSigned ? "ldrsb" : "ldrb", "strb", "w17"};
}

// The type a pointer operand points at, when the operand is a value use of a typed pointer.
std::optional<QZIRType> pointeeOf(const QZIROperand& operand, const QZArm64FnCtx& ctx) {
    if (!operand.isUse()) return std::nullopt;
    auto value = ctx.fn()->valueForId(operand.valueId);
    if (!value || !value->type().is(QZIRTypeKind::Ptr) || !value->type().pointeeType()) return std::nullopt;
    return *value->type().pointeeType();
}

void addressIntoX16(const QZIROperand& operand, QZArm64FnCtx& ctx) {
    B::materialiseOperand(operand, "x16", ctx);
    B::emitDerefSandboxBiasCtx(ctx);
}

// A number made a pointer is its value extended by its sign to the pointer's 64 bits, as C
// makes it and as a global's initialiser holds it: (u8@)-1 is all ones, a u8 255 is 0xFF. One up
// to 0xFFFF is a 6502 address, reached in the sandbox. A u32 above it held a host address (a
// function's, the heap's: PtrToInt keeps those whole) and is that address again, so that
// `(Fn@)(u32)&f` calls f on both backends. A u32 is extended from its bit 31 as an i32 is: this
// program and its data, stack and heap lie below 2 GB (the harness stops a heap that would grow
// past), so every address a u32 took from a pointer comes back whole, and a sentinel kept in one
// (`(u32)(K@)-1` is 0xFFFFFFFF) comes back as the all ones it was, as it does on the 6502.
void emitIntToPtr(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const auto& op = insn.operands()[0];
    const auto type = B::operandType(op, ctx);
    B::materialiseOperand(op, "w16", ctx);
    const bool isSigned = type ? QZIRTypeKindIsSigned(type->kindNumber()) : !op.isUse() && op.intValue < 0;
    const uint64_t width = type ? type->byteWidth() : 4;
    // Extended from the type's own width, whatever the bits above it in the register.
    if (isSigned || width == 4)
        ctx.line(width == 1 ? "    sxtb x16, w16" : width == 2 ? "    sxth x16, w16" : "    sxtw x16, w16");
    else if (width == 1)
        ctx.line("    uxtb w16, w16");
    else if (width == 2)
        ctx.line("    uxth w16, w16");
    B::storeReg("x16", insn.result()->valueId(), ctx);
}

void emitPtrToInt(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    B::materialiseOperand(insn.operands()[0], "x16", ctx);
    ctx.line("    adrp x17, _atari_mem@PAGE");
    ctx.line("    add x17, x17, _atari_mem@PAGEOFF");
    ctx.line("    sub x18, x16, x17");
    ctx.line("    cmp x18, #0x10000");
    ctx.line("    csel x16, x18, x16, lo");
    const auto& type = insn.result()->type();
    const std::string reg = B::regName(16, type);
    if (type.is(QZIRTypeKind::Bool)) {
        // A bool says whether the pointer is null: a host address with a zero low byte is true.
        ctx.line("    cmp x16, #0");
        ctx.line("    cset w16, ne");
    } else if (type.byteWidth() <= 2) {
        // An integer narrower than the address keeps its low bytes, as on the 6502: (u16)p is
        // the address's low 16 bits and never exceeds 65535, (i8)p its low byte read as signed.
        B::canonicaliseReg(reg, type, ctx);
    }
    B::storeReg(reg, insn.result()->valueId(), ctx);
}

void emitLoad(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    addressIntoX16(insn.operands()[0], ctx);
    const auto& type = insn.result()->type();
    const uint32_t dest = insn.result()->valueId();
    if (type.is(QZIRTypeKind::Agg)) {
        B::copyBytes("x16", 0, "sp", B::slotOffsetForValue(dest, ctx), B::arm64FieldWidth(type), ctx);
        return;
    }
    const auto access = accessFor(type, type.byteWidth());
    ctx.line(QZFormat("    %@ %@, [x16]", access.load, access.reg));
    B::storeReg(access.reg, dest, ctx);
}

void emitStore(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const auto& address = insn.operands()[0];
    const auto& value = insn.operands()[1];
    addressIntoX16(address, ctx);
    if (value.isUse()) {
        auto valueType = B::operandType(value, ctx);
        if (valueType && valueType->is(QZIRTypeKind::Agg)) {
            B::copyBytes("sp", B::slotOffsetForValue(value.valueId, ctx), "x16", 0, B::arm64FieldWidth(valueType),
                         ctx);
            return;
        }
        const auto access = accessFor(valueType, valueType ? valueType->byteWidth() : 4);
        B::loadValue(value.valueId, access.reg, ctx);
        ctx.line(QZFormat("    %@ %@, [x16]", access.store, access.reg));
        return;
    }
    // An immediate writes the width of the location it is stored to: the pointee's when the
    // address says, else the immediate's own type's.
    // A pointer location takes all 8 bytes.
    auto locationType = pointeeOf(address, ctx);
    if (!locationType || B::arm64FieldWidth(locationType) == 0 || locationType->is(QZIRTypeKind::Agg))
        locationType = value.type;
    const uint64_t width = B::arm64FieldWidth(locationType) ? B::arm64FieldWidth(locationType) : 4;
    const auto access = accessFor(locationType, width);
    B::materialiseOperandAs(value, access.reg, locationType, ctx);
    ctx.line(QZFormat("    %@ %@, [x16]", access.store, access.reg));
}

// Loads a byte count or fill byte: 4 bytes of an integer slot, zero-extended into the x register.
void integerArgument(const QZIROperand& operand, int number, QZArm64FnCtx& ctx) {
    const bool wide = B::irTypeNeedsXReg(B::operandType(operand, ctx)) && operand.isUse();
    B::materialiseOperand(operand, QZFormat(wide ? "x%d" : "w%d", number), ctx);
}

// Whether the module has a symbol or a function of the name.
bool moduleNames(const QZIRModule& module, const std::string& name) {
    if (module.symbolForName(name)) return true;
    for (const auto& function : module.functions())
        if (function->name() == name) return true;
    return false;
}

// MemCopy and MemSet work on rebased addresses, so a 6502 address reaches `_atari_mem`.
void emitMemCopyOrSet(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const bool isCopy = insn.is(QZIROpcode::MemCopy);
    const auto& ops = insn.operands();
    if (isCopy) {
        addressIntoX16(ops[1], ctx);
        ctx.line("    mov x1, x16");
    } else {
        B::materialiseOperand(ops[1], "w1", ctx);
    }
    addressIntoX16(ops[0], ctx);
    ctx.line("    mov x0, x16");
    integerArgument(ops[2], 2, ctx);
    const char* routine = isCopy ? "memcpy" : "memset";
    if (!moduleNames(*ctx.module(), routine)) {
        ctx.line(QZFormat("    bl _%@", routine));
        return;
    }
    // The program has a symbol of the C routine's name, which "_memcpy" would reach instead of
    // the C library's: the bytes are moved by a loop of its own (x2 bytes, none when zero).
    const uint64_t number = ctx.nextEdgeLabel();
    const std::string loop = QZFormat(".L%@_%@_loop_%lu", B::localLabelStem(ctx), routine, number);
    const std::string done = QZFormat(".L%@_%@_done_%lu", B::localLabelStem(ctx), routine, number);
    ctx.line(QZFormat("    cbz x2, %@", done));
    ctx.line(loop + ":");
    if (isCopy) ctx.line("    ldrb w9, [x1], #1");
    ctx.line(isCopy ? "    strb w9, [x0], #1" : "    strb w1, [x0], #1");
    ctx.line("    subs x2, x2, #1");
    ctx.line(QZFormat("    b.ne %@", loop));
    ctx.line(done + ":");
}

void emitAddrOf(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const auto& op = insn.operands()[0];
    const uint32_t dest = insn.result()->valueId();
    if (op.kind == QZIROperandKind::Sym) {
        auto symbol = ctx.module()->symbolForId(op.symbolId);
        if (!symbol) return;
        ctx.line(QZFormat("    adrp x16, _%@@PAGE", symbol->name));
        ctx.line(QZFormat("    add x16, x16, _%@@PAGEOFF", symbol->name));
        B::storeReg("x16", dest, ctx);
    } else if (op.isUse()) {
        B::emitAddOffset("x16", "sp", B::slotOffsetForValue(op.valueId, ctx), ctx);
        B::storeReg("x16", dest, ctx);
    } else {
        ctx.line(QZFormat("    // unsupported AddrOf operand kind %d", static_cast<int>(op.kind)));
    }
}

// AggBuild: each field value is stored at its packed offset; an aggregate field is copied whole.
void emitAggBuild(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const auto& type = insn.result()->type();
    if (!type.is(QZIRTypeKind::Agg) || !type.layout()) return;
    const auto& layout = *type.layout();
    const uint64_t base = B::slotOffsetForValue(insn.result()->valueId(), ctx);
    const auto& ops = insn.operands();
    for (size_t i = 0; i < ops.size(); ++i) {
        const uint64_t offset = B::arm64FieldOffset(layout, i);
        auto fieldType = B::operandType(ops[i], ctx);
        if (!fieldType && i < layout.fields().size()) fieldType = layout.fields()[i]->type();
        if (fieldType && fieldType->is(QZIRTypeKind::Agg) && ops[i].isUse()) {
            B::copyBytes("sp", B::slotOffsetForValue(ops[i].valueId, ctx), "sp", base + offset,
                         B::arm64FieldWidth(fieldType), ctx);
            continue;
        }
        const uint64_t width = fieldType ? B::arm64FieldWidth(fieldType) : 8;
        const auto access = accessFor(fieldType, width);
        B::materialiseOperandAs(ops[i], access.reg, fieldType, ctx);
        B::emitAddOffset("x16", "sp", base, ctx);
        ctx.line(QZFormat("    %@ %@, %@", access.store, access.reg, B::memOperand("x16", offset, ctx)));
    }
}

// AggExtract: a scalar field is loaded in its width and sign; an aggregate field is copied whole.
void emitAggExtract(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const auto& source = insn.operands()[0];
    if (!source.isUse()) return;
    auto sourceValue = ctx.fn()->valueForId(source.valueId);
    if (!sourceValue || !sourceValue->type().is(QZIRTypeKind::Agg) || !sourceValue->type().layout()) return;
    const auto& layout = *sourceValue->type().layout();
    const uint64_t fieldOffset = B::arm64FieldOffset(layout, static_cast<uint64_t>(insn.operands()[1].intValue));
    const uint64_t base = B::slotOffsetForValue(source.valueId, ctx);
    const auto& type = insn.result()->type();
    if (type.is(QZIRTypeKind::Agg)) {
        B::copyBytes("sp", base + fieldOffset, "sp", B::slotOffsetForValue(insn.result()->valueId(), ctx),
                     B::arm64FieldWidth(type), ctx);
        return;
    }
    const uint64_t width = B::arm64FieldWidth(type) ? B::arm64FieldWidth(type) : 8;
    const auto access = accessFor(type, width);
    B::emitAddOffset("x16", "sp", base, ctx);
    ctx.line(QZFormat("    %@ %@, %@", access.load, access.reg, B::memOperand("x16", fieldOffset, ctx)));
    B::storeReg(access.reg, insn.result()->valueId(), ctx);
}

void emitFieldAddr(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    B::materialiseOperand(insn.operands()[0], "x16", ctx);
    uint64_t offset = 0;
    auto pointee = pointeeOf(insn.operands()[0], ctx);
    if (pointee && pointee->is(QZIRTypeKind::Agg) && pointee->layout())
        offset = B::arm64FieldOffset(*pointee->layout(), static_cast<uint64_t>(insn.operands()[1].intValue));
    B::emitAddOffset("x16", "x16", offset, ctx);
    B::storeReg("x16", insn.result()->valueId(), ctx);
}

// ElementAddr: base plus index times the element's arm64 size; a signed index counts backwards.
void emitElementAddr(const QZIRInsn& insn, const QZIRBlock&, QZArm64FnCtx& ctx) {
    const auto& index = insn.operands()[1];
    B::materialiseOperand(insn.operands()[0], "x16", ctx);
    B::materialiseOperand(index, "w17", ctx);
    const auto indexType = B::operandType(index, ctx);
    const bool signedIndex = index.isUse() ? (indexType && QZIRTypeKindIsSigned(indexType->kindNumber()))
                                           : index.kind == QZIROperandKind::ImmI && index.intValue < 0;
    if (signedIndex) ctx.line("    sxtw x17, w17");
    uint64_t size = 1;
    if (auto pointee = pointeeOf(insn.operands()[0], ctx)) {
        if (pointee->is(QZIRTypeKind::Agg) && pointee->layout())
            size = B::arm64AggSize(*pointee->layout());
        else if (pointee->is(QZIRTypeKind::Ptr))
            size = 8;
        else
            size = pointee->byteWidth() ? pointee->byteWidth() : 1;
    }
    if (size == 1) {
        ctx.line("    add x16, x16, x17");
    } else if ((size & (size - 1)) == 0) {
        unsigned shift = 0;
        while ((1ull << shift) < size) ++shift;
        ctx.line(QZFormat("    add x16, x16, x17, lsl #%u", shift));
    } else {
        // A mov immediate holds 16 bits; larger element sizes are built in parts.
        if (size <= 0xFFFF)
            ctx.line(QZFormat("    mov x18, #%lu", size));
        else
            B::materialiseImm64(size, "x18", ctx);
        ctx.line("    madd x16, x17, x18, x16");
    }
    B::storeReg("x16", insn.result()->valueId(), ctx);
}

}  // namespace

void qzarm64::addMemoryHandlers(HandlerTable& table) {
    using O = QZIROpcode;
    table.set(O::IntToPtr, 1, true, emitIntToPtr);
    table.set(O::PtrToInt, 1, true, emitPtrToInt);
    // The volatile forms are emitted exactly as the plain ones.
    table.set(O::Load, 2, true, emitLoad);
    table.set(O::LoadVolatile, 2, true, emitLoad);
    table.set(O::Store, 3, false, emitStore);
    table.set(O::StoreVolatile, 3, false, emitStore);
    table.set(O::MemCopy, 4, false, emitMemCopyOrSet);
    table.set(O::MemSet, 4, false, emitMemCopyOrSet);
    table.set(O::AddrOf, 1, true, emitAddrOf);
    table.set(O::AggBuild, 0, true, emitAggBuild);
    table.set(O::AggExtract, 2, true, emitAggExtract);
    table.set(O::FieldAddr, 2, true, emitFieldAddr);
    table.set(O::ElementAddr, 2, true, emitElementAddr);
}
