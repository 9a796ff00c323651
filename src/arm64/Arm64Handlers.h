// The instruction handlers behind QZArm64Backend::emitInsn, one family per file. Internal to the
// arm64 backend.
#pragma once

#include "arm64/Arm64Backend.h"

namespace qzarm64 {

// Whether the instruction has at least `count` operands and, when `needsResult`, a result: a
// handler writes nothing at all for an instruction that lacks them.
inline bool hasShape(const QZIRInsn& insn, size_t count, bool needsResult) {
    return insn.operands().size() >= count && (!needsResult || insn.result());
}

// Pointers, memory tokens and doubles take all 8 bytes of their slot.
inline bool isWideScalar(const std::optional<QZIRType>& type) {
    return type && (type->is(QZIRTypeKind::Ptr) || type->is(QZIRTypeKind::Mem) || type->is(QZIRTypeKind::F64));
}

// Scalar operations: constants, arithmetic, conversions, compares, Select, downcasts, rotates.
void emitScalarInsn(const QZIRInsn& insn, QZArm64FnCtx& ctx);
// Pointer conversions, loads, stores, block copies, addresses and aggregates.
void emitMemoryInsn(const QZIRInsn& insn, QZArm64FnCtx& ctx);
// Terminators, calls, reference counting and weak references.
void emitControlInsn(const QZIRInsn& insn, const QZIRBlock& block, QZArm64FnCtx& ctx);

// The calling convention, shared by calls and the function entry (Arm64Calls.cpp).

// Passes the arguments: integer, pointer and aggregate arguments in x0 to x7 from firstIntReg on
// (an aggregate in as many consecutive registers as it has 8-byte units), float arguments in
// s0 to s7 / d0 to d7, and every argument that finds no register in an 8-byte-aligned slot of
// an outgoing area below sp, in argument order. Returns the size of that area (0 when none); sp
// stays lowered by it until finishCall.
uint64_t passArguments(const std::vector<QZIROperand>& args, int firstIntReg, QZArm64FnCtx& ctx);
// Raises sp again after the call and stores the call's result from x0/x1, w0, s0 or d0.
void finishCall(const QZIRInsn& insn, uint64_t outgoingArea, QZArm64FnCtx& ctx);
// Stores the incoming parameters into their slots (the function entry).
void receiveParameters(QZArm64FnCtx& ctx);

}  // namespace qzarm64
