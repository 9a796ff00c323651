// The instruction handlers behind QZArm64Backend::emitInsn, one family per file. Internal to the
// arm64 backend.
#pragma once

#include <array>

#include "arm64/Arm64Backend.h"

namespace qzarm64 {

// Pointers, memory tokens and doubles take all 8 bytes of their slot.
inline bool isWideScalar(const std::optional<QZIRType>& type) {
    return type && (type->is(QZIRTypeKind::Ptr) || type->is(QZIRTypeKind::Mem) || type->is(QZIRTypeKind::F64));
}

// One instruction's lines; the block is the one that holds the instruction (branches make its
// edges' phi copies).
using Handler = void (*)(const QZIRInsn&, const QZIRBlock&, QZArm64FnCtx&);

// What emitInsn does per opcode: the handler, and the operands and result it needs. An
// instruction that lacks them gets no lines at all; an opcode without handler becomes the
// comment "    // unsupported opcode %d".
class HandlerTable {
public:
    struct Row {
        Handler emit = nullptr;
        uint8_t minOperands = 0;
        bool needsResult = false;
    };

    void set(QZIROpcode opcode, uint8_t minOperands, bool needsResult, Handler emit) {
        rows_[QZIROpcodeNumber(opcode)] = {emit, minOperands, needsResult};
    }
    // The row of the opcode; a row without handler for numbers outside the opcode set.
    const Row& row(uint16_t opcode) const {
        static const Row none;
        return opcode < rows_.size() ? rows_[opcode] : none;
    }

private:
    std::array<Row, QZIROpcodeCount> rows_{};
};

// Each family of handlers enters its opcodes.
void addScalarHandlers(HandlerTable& table);   // Arm64Scalar.cpp
void addMemoryHandlers(HandlerTable& table);   // Arm64Memory.cpp
void addControlHandlers(HandlerTable& table);  // Arm64Control.cpp

// The calling convention, shared by calls and the function entry (Arm64Calls.cpp).

// Passes the arguments: integer, pointer and aggregate arguments in x0 to x7 from firstIntReg on
// (an aggregate in as many consecutive registers as it has 8-byte units), float arguments in
// s0 to s7 / d0 to d7, and every argument that finds no register in an 8-byte-aligned slot of
// an outgoing area below sp, in argument order. Returns the size of that area (0 when none); sp
// stays lowered by it until finishCall.
uint64_t passArguments(const std::vector<QZIROperand>& args, int firstIntReg, QZArm64FnCtx& ctx);
// Puts the address of the call's result slot into x8 when the result comes back through memory.
void passResultAddress(const QZIRInsn& insn, QZArm64FnCtx& ctx);
// Raises sp again after the call and stores the call's result from x0/x1, w0, s0 or d0.
void finishCall(const QZIRInsn& insn, uint64_t outgoingArea, QZArm64FnCtx& ctx);
// Stores the incoming parameters into their slots (the function entry).
void receiveParameters(QZArm64FnCtx& ctx);
// Moves an aggregate result between its slot and the registers it travels in: x0 and x1 up to
// 16 bytes, and like an argument, one x register per 8-byte unit up to x7, beyond that (larger
// ones travel through memory, see returnsThroughMemory).
// `toRegisters` loads them (the return), otherwise they are stored (after the call).
void moveAggregateResult(uint32_t valueId, uint64_t size, bool toRegisters, QZArm64FnCtx& ctx);

}  // namespace qzarm64
