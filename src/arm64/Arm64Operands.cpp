// Value slots and operand access: the slot table and frame size, arm64 sizes of IR types, register
// names, slot loads and stores, canonical narrow integers, immediates and the sandbox rebasing.
// Every instruction sequence of the backend is built from these.
#include <bit>
#include <cstring>

#include "arm64/Arm64Backend.h"
#include "arm64/Arm64SinglePattern.h"
#include "common/Format.h"

namespace {

// "w16" -> "x16" and the reverse; other names stay.
std::string withPrefix(const std::string& reg, char prefix) {
    // Only the first letter is swapped, so "sp", "d0" and an empty name come back as they are.
    if (reg.empty() || (reg[0] != 'w' && reg[0] != 'x')) return reg;
    return std::string(1, prefix) + reg.substr(1);
}

// An absent type matches no kind, so callers need no null test of their own.
bool isKind(const std::optional<QZIRType>& type, QZIRTypeKind kind) { return type && type->is(kind); }

}  // namespace

// Value ids index the table directly, and each value owns its slot for the whole function. With a
// scalar, a 12-byte aggregate and a scalar the offsets are 16, 24 and 40, and the frame is 48
// bytes.
void QZArm64Backend::buildSlotTableForCtx(QZArm64FnCtx& ctx) {
    const auto& fn = *ctx.fn();
    auto& offsets = ctx.slotOffsets();
    offsets.assign(fn.nextValueId(), 0);
    uint64_t running = 16;
    for (uint32_t id = 0; id < fn.nextValueId(); ++id) {
        offsets[id] = running;
        uint64_t size = 8;
        if (auto value = fn.valueForId(id); value && value->type().is(QZIRTypeKind::Agg)) {
            size = (arm64FieldWidth(value->type()) + 7) / 8 * 8;
            // An aggregate of size zero still takes 8 bytes, so no two ids share an offset.
            if (size < 8) size = 8;
        }
        running += size;
    }
    // Cleared first, so that an earlier slot in ctx does not survive when the result is not
    // returned through memory.
    ctx.setResultAddressSlot(std::nullopt);
    if (returnsThroughMemory(fn.returnType())) {
        ctx.setResultAddressSlot(running);
        running += 8;
    }
    // AArch64 requires sp to be a multiple of 16 when it is the base of an access, so the end of
    // the slots is rounded up: 56 becomes 64.
    uint64_t frame = (running + 15) / 16 * 16;
    ctx.setFrameSize(frame < 16 ? 16 : frame);
}

uint64_t QZArm64Backend::slotOffsetForValue(uint32_t valueId, const QZArm64FnCtx& ctx) {
    const auto& offsets = ctx.slotOffsets();
    // An id outside the table gets the offset it would have if all slots before it were 8 bytes:
    // id 3 gives 40.
    uint64_t offset = valueId < offsets.size() ? offsets[valueId] : 8ull * valueId + 16;
    // The table holds offsets from the unbiased sp; the bias in ctx is added at each access, so
    // the table need not be rebuilt when it changes.
    return offset + ctx.spBias();
}

// F64 is not included: its register name comes from fregName, and callers that move its bits
// through a general register must pick the x form themselves.
bool QZArm64Backend::irTypeNeedsXReg(const std::optional<QZIRType>& type) {
    return isKind(type, QZIRTypeKind::Ptr) || isKind(type, QZIRTypeKind::Mem);
}

std::string QZArm64Backend::regName(int number, const std::optional<QZIRType>& type) {
    return QZFormat(irTypeNeedsXReg(type) ? "x%d" : "w%d", number);
}

std::string QZArm64Backend::fregName(int number, const std::optional<QZIRType>& type) {
    // Everything but F64, an absent type included, gets the single-precision name.
    return QZFormat("%@%d", isKind(type, QZIRTypeKind::F64) ? "d" : "s", number);
}

uint64_t QZArm64Backend::arm64FieldWidth(const std::optional<QZIRType>& type) {
    if (!type) return 0;
    switch (type->kind()) {
    case QZIRTypeKind::I8:
    case QZIRTypeKind::U8:
    case QZIRTypeKind::Bool: return 1;
    case QZIRTypeKind::I16:
    case QZIRTypeKind::U16: return 2;
    case QZIRTypeKind::I32:
    case QZIRTypeKind::U32:
    case QZIRTypeKind::F32: return 4;
    case QZIRTypeKind::F64:
    case QZIRTypeKind::Ptr: return 8;
    // Nested aggregates recurse through arm64AggSize and arm64FieldOffset back to this function;
    // one without a layout counts as 0 bytes.
    case QZIRTypeKind::Agg: return type->layout() ? arm64AggSize(*type->layout()) : 0;
    default: return 0;
    }
}

uint64_t QZArm64Backend::arm64AggSize(const QZIRLayout& layout) {
    return arm64FieldOffset(layout, layout.fields().size());
}

// Fields are packed without alignment padding: for I8, I32, Ptr the offsets are 0, 1 and 5. An
// index past the end yields the total, here 13, which is what arm64AggSize relies on.
uint64_t QZArm64Backend::arm64FieldOffset(const QZIRLayout& layout, uint64_t index) {
    uint64_t offset = 0;
    const auto& fields = layout.fields();
    for (uint64_t i = 0; i < index && i < fields.size(); ++i) offset += arm64FieldWidth(fields[i]->type());
    return offset;
}

// Rounds up to whole 8-byte registers: 13 bytes need 2.
uint64_t QZArm64Backend::gpRegsForAgg(const QZIRType& type) { return (arm64FieldWidth(type) + 7) / 8; }

std::string QZArm64Backend::blockLabelForFn(const QZIRFunction& function, const QZIRBlock& block) {
    return QZFormat("L%@_%@", function.name(), block.name().value_or("bb_?"));
}

// Extends the low byte or halfword of reg over its 32 bits, so 0x80 becomes 0xFFFFFF80 as I8 and
// stays 0x80 as U8. Other types emit nothing. The unsigned forms exist only for w registers, so
// reg must be a w name.
void QZArm64Backend::canonicaliseReg(const std::string& reg, const std::optional<QZIRType>& type,
                                     QZArm64FnCtx& ctx) {
    if (!type) return;
    const char* mnemonic = nullptr;
    switch (type->kind()) {
    case QZIRTypeKind::I8: mnemonic = "sxtb"; break;
    case QZIRTypeKind::U8:
    case QZIRTypeKind::Bool: mnemonic = "uxtb"; break;
    case QZIRTypeKind::I16: mnemonic = "sxth"; break;
    case QZIRTypeKind::U16: mnemonic = "uxth"; break;
    default: return;
    }
    ctx.line(QZFormat("    %@ %@, %@", mnemonic, reg, reg));
}

void QZArm64Backend::loadValue(uint32_t valueId, const std::string& reg, QZArm64FnCtx& ctx) {
    loadValue(valueId, 0, reg, ctx);
}

// The register name alone sets the access width: w and s read 4 bytes, x and d read 8. A far slot
// also overwrites x9.
void QZArm64Backend::loadValue(uint32_t valueId, uint64_t byteOffset, const std::string& reg, QZArm64FnCtx& ctx) {
    ctx.line(QZFormat("    ldr %@, %@", reg, memOperand("sp", slotOffsetForValue(valueId, ctx) + byteOffset, ctx)));
}

void QZArm64Backend::storeReg(const std::string& reg, uint32_t valueId, QZArm64FnCtx& ctx) {
    storeReg(reg, valueId, 0, ctx);
}

// A w or s register writes just the low 4 bytes of the slot and leaves the upper 4 as they were,
// so such a value must not be read back through an x register.
void QZArm64Backend::storeReg(const std::string& reg, uint32_t valueId, uint64_t byteOffset, QZArm64FnCtx& ctx) {
    ctx.line(QZFormat("    str %@, %@", reg, memOperand("sp", slotOffsetForValue(valueId, ctx) + byteOffset, ctx)));
}

void QZArm64Backend::materialiseImm32(uint32_t value, const std::string& wreg, QZArm64FnCtx& ctx) {
    // The movz is needed even when the low half is 0, because it clears the rest of the register.
    // 0x12345 becomes movz #9029, then movk #1.
    ctx.line(QZFormat("    movz %@, #%u", wreg, value & 0xFFFFu));
    if (value >> 16) ctx.line(QZFormat("    movk %@, #%u, lsl #16", wreg, value >> 16));
}

void QZArm64Backend::materialiseImm64(uint64_t value, const std::string& xreg, QZArm64FnCtx& ctx) {
    ctx.line(QZFormat("    movz %@, #%u", xreg, static_cast<uint32_t>(value & 0xFFFF)));
    for (int shift = 16; shift <= 48; shift += 16) {
        uint32_t part = static_cast<uint32_t>((value >> shift) & 0xFFFF);
        // Zero parts are skipped, since movz has already cleared them: the double 1.0,
        // 0x3FF0000000000000, takes movz #0 and one movk #16368 at shift 48.
        if (part) ctx.line(QZFormat("    movk %@, #%u, lsl #%d", xreg, part, shift));
    }
}

// Takes an address in x16 and leaves the usable one there, overwriting x17, x18 and the flags;
// none of these may hold a live value across it.
void QZArm64Backend::emitDerefSandboxBiasCtx(QZArm64FnCtx& ctx) {
    ctx.line("    adrp x17, _atari_mem@PAGE");
    ctx.line("    add x17, x17, _atari_mem@PAGEOFF");
    ctx.line("    add x18, x16, x17");
    ctx.line("    cmp x16, #0x10000");
    // The unsigned test rebases addresses below 0x10000 onto _atari_mem and passes others through:
    // 0xFFFF is moved, 0x10000 is not. Selecting between both results avoids a branch and its
    // label.
    ctx.line("    csel x16, x18, x16, lo");
}

std::optional<QZIRType> QZArm64Backend::operandType(const QZIROperand& operand, const QZArm64FnCtx& ctx) {
    if (operand.isUse()) {
        // For a use, the type recorded with the value decides, not the operand's own field; an
        // unknown id yields no type.
        auto value = ctx.fn()->valueForId(operand.valueId);
        return value ? std::optional<QZIRType>(value->type()) : std::nullopt;
    }
    return operand.type;
}

void QZArm64Backend::materialiseOperand(const QZIROperand& operand, const std::string& reg, QZArm64FnCtx& ctx) {
    // A use passes no type because a slot load ignores it; an immediate's type selects its bit
    // pattern.
    materialiseOperandAs(operand, reg, operand.isUse() ? std::nullopt : operand.type, ctx);
}

void QZArm64Backend::materialiseOperandAs(const QZIROperand& operand, const std::string& reg,
                                          const std::optional<QZIRType>& destType, QZArm64FnCtx& ctx) {
    const bool toSingle = isKind(destType, QZIRTypeKind::F32);
    const bool toDouble = isKind(destType, QZIRTypeKind::F64);
    switch (operand.kind) {
    case QZIROperandKind::Use: loadValue(operand.valueId, reg, ctx); return;
    case QZIROperandKind::ImmI: {
        // An integer in a float position arrives as that number in the float format.
        if (toSingle) return materialiseImm32(arm64SinglePatternTowardZero(static_cast<double>(operand.intValue)),
                                              withPrefix(reg, 'w'), ctx);
        if (toDouble)
            return materialiseImm64(std::bit_cast<uint64_t>(static_cast<double>(operand.intValue)),
                                    withPrefix(reg, 'x'), ctx);
        const int64_t v = operand.intValue;
        // These values fit one mov. Others go by their low 32 bits, so -1 becomes 0xFFFFFFFF,
        // built from two halves of 65535.
        if (v >= 0 && v <= 65535) {
            ctx.line(QZFormat("    mov %@, #%lld", reg, v));
            return;
        }
        return materialiseImm32(static_cast<uint32_t>(v), reg, ctx);
    }
    case QZIROperandKind::ImmF:
        // A float immediate keeps the pattern of the type it feeds: single precision for F32.
        if (toSingle)
            return materialiseImm32(arm64SinglePatternTowardZero(std::bit_cast<double>(arm64FloatBits(operand))),
                                    withPrefix(reg, 'w'), ctx);
        // Any destination but F32, an absent type included, receives the double pattern, so the
        // register is widened to x even if the caller named a w.
        return materialiseImm64(arm64FloatBits(operand), withPrefix(reg, 'x'), ctx);
    default: ctx.line(QZFormat("    // unsupported operand kind %d", static_cast<int>(operand.kind))); return;
    }
}

void QZArm64Backend::loadFloatOperand(const QZIROperand& operand, const std::string& freg, const QZIRType& type,
                                      QZArm64FnCtx& ctx) {
    // A use is loaded straight from its slot without conversion, so type must describe what the
    // slot holds.
    if (operand.isUse()) return loadValue(operand.valueId, freg, ctx);
    const bool single = !type.is(QZIRTypeKind::F64);
    // The general register must be as wide as freg, because fmov copies the bits unchanged between
    // equal widths. An immediate therefore overwrites w16 or x16.
    const std::string scratch = single ? "w16" : "x16";
    materialiseOperandAs(operand, scratch, single ? QZIRType::f32Type() : QZIRType::f64Type(), ctx);
    ctx.line(QZFormat("    fmov %@, %@", freg, scratch));
}

namespace {

// An access at an offset that is no multiple of its width has only the unscaled form, which
// reaches 255 bytes; farther away the address is formed first.
std::string copyOperand(const std::string& base, uint64_t offset, uint64_t width, QZArm64FnCtx& ctx) {
    // Offset 13 at width 8 stays direct, while 301 at width 4 goes through x9. Aligned offsets of
    // any size suit memOperand, since taking off multiples of 4096 keeps them aligned.
    if (offset % width == 0 || offset <= 255) return QZArm64Backend::memOperand(base, offset, ctx);
    QZArm64Backend::emitAddOffset("x9", base, offset, ctx);
    return "[x9, #0]";
}

}  // namespace

// Data passes through x17 and far addresses through x9, so neither may be a base. Source and
// destination can share x9 because each address is formed just before its own access.
void QZArm64Backend::copyBytes(const std::string& srcBase, uint64_t srcOffset, const std::string& dstBase,
                               uint64_t dstOffset, uint64_t size, QZArm64FnCtx& ctx) {
    uint64_t done = 0;
    for (; size - done >= 8; done += 8) {
        ctx.line(QZFormat("    ldr x17, %@", copyOperand(srcBase, srcOffset + done, 8, ctx)));
        ctx.line(QZFormat("    str x17, %@", copyOperand(dstBase, dstOffset + done, 8, ctx)));
    }
    struct Tail {
        uint64_t width;
        const char* load;
        const char* store;
    };
    static constexpr Tail tails[] = {{4, "ldr", "str"}, {2, "ldrh", "strh"}, {1, "ldrb", "strb"}};
    for (const auto& tail : tails) {
        // Fewer than 8 bytes remain, so each width is needed at most once and nothing past the end
        // is touched: 13 bytes go as 8, 4 and 1.
        if (size - done < tail.width) continue;
        ctx.line(QZFormat("    %@ w17, %@", tail.load, copyOperand(srcBase, srcOffset + done, tail.width, ctx)));
        ctx.line(QZFormat("    %@ w17, %@", tail.store, copyOperand(dstBase, dstOffset + done, tail.width, ctx)));
        done += tail.width;
    }
}

namespace {
// Also serves as the mask for the low 12 bits, so it has to remain a power of two minus one.
constexpr uint64_t kLargestImmediate = 4095;
}

std::string QZArm64Backend::memOperand(const std::string& base, uint64_t offset, QZArm64FnCtx& ctx) {
    if (offset <= kLargestImmediate) return QZFormat("[%@, #%lu]", base, offset);
    // Offset 5000 puts base + 4096 in x9 and leaves 904 for the access. The returned text is valid
    // only until x9 is next written.
    emitAddOffset("x9", base, offset & ~kLargestImmediate, ctx);
    return QZFormat("[x9, #%lu]", offset & kLargestImmediate);
}

void QZArm64Backend::emitAddOffset(const std::string& dest, const std::string& base, uint64_t offset,
                                   QZArm64FnCtx& ctx) {
    if (offset <= kLargestImmediate) {
        ctx.line(QZFormat("    add %@, %@, #%lu", dest, base, offset));
        return;
    }
    // The upper part is added in units of 4096 and the rest onto dest, so dest may be the same
    // register as base. Exactly 4096 needs one instruction.
    ctx.line(QZFormat("    add %@, %@, #%lu, lsl #12", dest, base, offset >> 12));
    if (offset & kLargestImmediate) ctx.line(QZFormat("    add %@, %@, #%lu", dest, dest, offset & kLargestImmediate));
}

// No value means "not an aggregate", which differs from an aggregate of size 0.
std::optional<uint64_t> QZArm64Backend::aggregateSizeOfValue(uint32_t valueId, const QZArm64FnCtx& ctx) {
    auto value = ctx.fn()->valueForId(valueId);
    if (!value || !value->type().is(QZIRTypeKind::Agg)) return std::nullopt;
    return arm64FieldWidth(value->type());
}

bool QZArm64Backend::returnsThroughMemory(const std::optional<QZIRType>& type) {
    // 64 bytes still fit eight 8-byte registers; from 65 on, buildSlotTableForCtx reserves a slot
    // for the result's address.
    return type && type->is(QZIRTypeKind::Agg) && arm64FieldWidth(type) > 64;
}

std::string QZArm64Backend::localLabelStem(const QZArm64FnCtx& ctx) {
    std::string stem = ctx.fn()->name();
    for (char& c : stem)
        if (c == '$') c = '_';
    return stem;
}

// A negative count lowers sp. The bias in ctx is not changed here, so callers must keep it in step
// for slot offsets to stay right.
void QZArm64Backend::emitSpAdjust(int64_t byteCount, QZArm64FnCtx& ctx) {
    const char* mnemonic = byteCount < 0 ? "sub" : "add";
    // Negating in unsigned arithmetic avoids the overflow that the smallest int64_t would cause.
    const uint64_t magnitude = byteCount < 0 ? 0ull - static_cast<uint64_t>(byteCount) : static_cast<uint64_t>(byteCount);
    if (magnitude > 4095) {
        materialiseImm64(magnitude, "x9", ctx);
        ctx.line(QZFormat("    %@ sp, sp, x9", mnemonic));
    } else {
        ctx.line(QZFormat("    %@ sp, sp, #%lu", mnemonic, magnitude));
    }
}

// The predicate number is the index, so the order is fixed: 2 to 5 compare signed, 6 to 9
// unsigned. Numbers from 10 up read as "eq".
std::string QZArm64Backend::condStringForICmpPredicate(uint8_t predicate) {
    static const char* const codes[] = {"eq", "ne", "lt", "gt", "le", "ge", "lo", "hi", "ls", "hs"};
    return predicate < 10 ? codes[predicate] : "eq";
}
