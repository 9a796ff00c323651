// The calling convention, written once for both ends of a call: the caller's argument passing
// (direct, indirect and virtual calls) and the callee's reception of its parameters.
//
// Integer, pointer and aggregate arguments take x0 to x7 in order (w registers for 32-bit and
// narrower values, an aggregate as many consecutive x registers as it has 8-byte units); float
// arguments take s0 to s7 or d0 to d7. An argument that finds no register goes, as on the
// platform, into the caller's outgoing area at the bottom of its stack: in argument order, each
// in a slot of its size rounded up to 8 bytes. The callee finds that area just above its frame.
//
// Results come back in w0/x0, s0/d0, or for an aggregate in x0 and up to x7 (one register per
// 8-byte unit); an aggregate of more than 64 bytes is written by the callee straight into the
// caller's result slot, whose address the caller passes in x8 as the platform does.
#include "arm64/Arm64Handlers.h"
#include "common/Format.h"

using B = QZArm64Backend;

namespace {

struct Place {
    enum class Kind { IntRegister, FloatRegister, Stack } kind = Kind::Stack;
    int reg = 0;               // first register number
    uint64_t stackOffset = 0;  // from the bottom of the outgoing area
};

struct Assignment {
    std::vector<Place> places;
    uint64_t stackBytes = 0;  // unrounded end of the last stack slot
};

bool isFloating(const std::optional<QZIRType>& type) {
    return type && QZIRTypeKindIsFloating(type->kindNumber());
}

bool isAggregate(const std::optional<QZIRType>& type) { return type && type->is(QZIRTypeKind::Agg); }

uint64_t stackSlotSize(const std::optional<QZIRType>& type) {
    if (!isAggregate(type)) return 8;
    const uint64_t size = (B::arm64FieldWidth(type) + 7) / 8 * 8;
    return size < 8 ? 8 : size;
}

Assignment assign(const std::vector<std::optional<QZIRType>>& types, int firstIntReg) {
    Assignment result;
    int nextInt = firstIntReg, nextFloat = 0;
    for (const auto& type : types) {
        Place place;
        if (isFloating(type)) {
            if (nextFloat < 8) place = {Place::Kind::FloatRegister, nextFloat++, 0};
        } else if (isAggregate(type)) {
            const int needed = static_cast<int>(B::gpRegsForAgg(*type));
            if (nextInt + needed <= 8) {
                place = {Place::Kind::IntRegister, nextInt, 0};
                nextInt += needed;
            }
        } else if (nextInt < 8) {
            place = {Place::Kind::IntRegister, nextInt++, 0};
        }
        if (place.kind == Place::Kind::Stack) {
            place.stackOffset = result.stackBytes;
            result.stackBytes += stackSlotSize(type);
        }
        result.places.push_back(place);
    }
    return result;
}

uint64_t roundTo16(uint64_t n) { return (n + 15) / 16 * 16; }

// The register that carries a scalar stack argument or parameter through memory.
std::string stackScratch(const std::optional<QZIRType>& type) {
    return qzarm64::isWideScalar(type) ? "x16" : "w16";
}

}  // namespace

uint64_t qzarm64::passArguments(const std::vector<QZIROperand>& args, int firstIntReg, QZArm64FnCtx& ctx) {
    std::vector<std::optional<QZIRType>> types;
    for (const auto& arg : args) types.push_back(B::operandType(arg, ctx));
    const auto assignment = assign(types, firstIntReg);
    const uint64_t area = roundTo16(assignment.stackBytes);
    if (area) {
        B::emitSpAdjust(-static_cast<int64_t>(area), ctx);
        ctx.setSpBias(ctx.spBias() + area);
    }
    for (size_t i = 0; i < args.size(); ++i) {
        const auto& arg = args[i];
        const auto& type = types[i];
        const auto& place = assignment.places[i];
        switch (place.kind) {
        case Place::Kind::FloatRegister: B::loadFloatOperand(arg, B::fregName(place.reg, type), *type, ctx); break;
        case Place::Kind::IntRegister:
            if (isAggregate(type) && arg.isUse()) {
                for (uint64_t k = 0; k < B::gpRegsForAgg(*type); ++k)
                    B::loadValue(arg.valueId, 8 * k, QZFormat("x%d", place.reg + static_cast<int>(k)), ctx);
            } else {
                B::materialiseOperand(arg, arg.isUse() ? B::regName(place.reg, type) : QZFormat("w%d", place.reg), ctx);
            }
            break;
        case Place::Kind::Stack:
            if (isAggregate(type)) {
                if (arg.isUse())
                    B::copyBytes("sp", B::slotOffsetForValue(arg.valueId, ctx), "sp", place.stackOffset,
                                 B::arm64FieldWidth(type), ctx);
            } else {
                const std::string reg = stackScratch(type);
                B::materialiseOperandAs(arg, reg, type, ctx);
                ctx.line(QZFormat("    str %@, %@", reg, B::memOperand("sp", place.stackOffset, ctx)));
            }
            break;
        }
    }
    return area;
}

void qzarm64::finishCall(const QZIRInsn& insn, uint64_t outgoingArea, QZArm64FnCtx& ctx) {
    if (outgoingArea) {
        ctx.setSpBias(ctx.spBias() - outgoingArea);
        B::emitSpAdjust(static_cast<int64_t>(outgoingArea), ctx);
    }
    if (!insn.result()) return;
    const auto& type = insn.result()->type();
    const uint32_t dest = insn.result()->valueId();
    if (B::returnsThroughMemory(type)) {
        return;  // the callee wrote it into the slot
    } else if (type.is(QZIRTypeKind::Agg)) {
        moveAggregateResult(dest, B::arm64FieldWidth(type), false, ctx);
    } else if (isFloating(type)) {
        B::storeReg(B::fregName(0, type), dest, ctx);
    } else {
        const std::string reg = B::regName(0, type);
        if (reg[0] == 'w') B::canonicaliseReg(reg, type, ctx);
        B::storeReg(reg, dest, ctx);
    }
}

void qzarm64::passResultAddress(const QZIRInsn& insn, QZArm64FnCtx& ctx) {
    if (!insn.result() || !B::returnsThroughMemory(insn.result()->type())) return;
    B::emitAddOffset("x8", "sp", B::slotOffsetForValue(insn.result()->valueId(), ctx), ctx);
}

void qzarm64::moveAggregateResult(uint32_t valueId, uint64_t size, bool toRegisters, QZArm64FnCtx& ctx) {
    B::emitAddOffset("x16", "sp", B::slotOffsetForValue(valueId, ctx), ctx);
    const char* mnemonic = toRegisters ? "ldr" : "str";
    const uint64_t registers = size == 0 ? 1 : (size + 7) / 8 < 8 ? (size + 7) / 8 : 8;
    for (uint64_t k = 0; k < registers; ++k) {
        if (k == 0)
            ctx.line(QZFormat("    %@ x0, [x16]", mnemonic));
        else
            ctx.line(QZFormat("    %@ x%lu, [x16, #%lu]", mnemonic, k, 8 * k));
    }
}

void qzarm64::receiveParameters(QZArm64FnCtx& ctx) {
    std::vector<std::optional<QZIRType>> types(ctx.fn()->paramTypes().begin(), ctx.fn()->paramTypes().end());
    if (!types.empty() && types.back()->is(QZIRTypeKind::Mem)) types.pop_back();
    const auto assignment = assign(types, 0);
    if (auto slot = ctx.resultAddressSlot()) ctx.line(QZFormat("    str x8, %@", B::memOperand("sp", *slot, ctx)));
    // The caller's outgoing area starts where the caller's sp stood: right above this frame.
    const uint64_t incoming = ctx.frameSize();
    for (uint32_t id = 0; id < types.size(); ++id) {
        const auto& type = types[id];
        const auto& place = assignment.places[id];
        switch (place.kind) {
        case Place::Kind::FloatRegister: B::storeReg(B::fregName(place.reg, type), id, ctx); break;
        case Place::Kind::IntRegister:
            if (isAggregate(type)) {
                for (uint64_t k = 0; k < B::gpRegsForAgg(*type); ++k)
                    B::storeReg(QZFormat("x%d", place.reg + static_cast<int>(k)), id, 8 * k, ctx);
            } else {
                const std::string reg = B::regName(place.reg, type);
                if (reg[0] == 'w') B::canonicaliseReg(reg, type, ctx);
                B::storeReg(reg, id, ctx);
            }
            break;
        case Place::Kind::Stack:
            if (isAggregate(type)) {
                B::copyBytes("sp", incoming + place.stackOffset, "sp", B::slotOffsetForValue(id, ctx),
                             B::arm64FieldWidth(type), ctx);
            } else {
                const std::string reg = stackScratch(type);
                ctx.line(QZFormat("    ldr %@, %@", reg, B::memOperand("sp", incoming + place.stackOffset, ctx)));
                if (reg[0] == 'w') B::canonicaliseReg(reg, type, ctx);
                B::storeReg(reg, id, ctx);
            }
            break;
        }
    }
}
