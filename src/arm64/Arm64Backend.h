// QZArm64Backend: the reference backend. It turns an IR module into arm64 assembly text in the
// Apple assembler syntax; linked with a small C stub, the program runs natively against a 64 KB
// block `_atari_mem` that stands for the 6502 address space.
//
// The code keeps no IR value in a register from one instruction to the next: every value has a
// stack slot, every instruction loads its operands into the scratch registers x16 to x18 (or
// s0/s1, d0/d1), computes, and stores its result back. A pointer below 0x10000 is a 6502 address
// and is redirected into `_atari_mem` at every load and store.
//
// The operations are split by file: module and function text (Arm64Module.cpp), slots and operand
// access (Arm64Operands.cpp), phi copies (Arm64Edges.cpp), the opcode table behind emitInsn
// (Arm64Dispatch.cpp), scalar operations (Arm64Scalar.cpp), memory and aggregates
// (Arm64Memory.cpp), control flow and reference counting (Arm64Control.cpp), and the calling
// convention shared by calls and function entry (Arm64Calls.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "arm64/Arm64FnCtx.h"
#include "ir/IRModule.h"

class QZArm64Backend {
public:
    // The complete assembly text of the module. Never fails: an instruction it cannot translate
    // becomes the comment line "    // unsupported opcode %d".
    static std::string assemblyFromModule(const QZIRModulePtr& module);
    static void emitFunction(const QZIRFunctionPtr& function, const QZIRModulePtr& module, std::string& out);

    // Slots and frame.
    static void buildSlotTableForCtx(QZArm64FnCtx& ctx);
    static uint64_t slotOffsetForValue(uint32_t valueId, const QZArm64FnCtx& ctx);

    // Register names and arm64 sizes.
    static bool irTypeNeedsXReg(const std::optional<QZIRType>& type);
    static std::string regName(int number, const std::optional<QZIRType>& type);
    static std::string fregName(int number, const std::optional<QZIRType>& type);
    static uint64_t arm64FieldWidth(const std::optional<QZIRType>& type);
    static uint64_t arm64AggSize(const QZIRLayout& layout);
    static uint64_t arm64FieldOffset(const QZIRLayout& layout, uint64_t index);
    static uint64_t gpRegsForAgg(const QZIRType& type);
    static std::string blockLabelForFn(const QZIRFunction& function, const QZIRBlock& block);

    // Loads, stores, canonical forms and immediates.
    static void canonicaliseReg(const std::string& reg, const std::optional<QZIRType>& type, QZArm64FnCtx& ctx);
    static void loadValue(uint32_t valueId, const std::string& reg, QZArm64FnCtx& ctx);
    static void loadValue(uint32_t valueId, uint64_t byteOffset, const std::string& reg, QZArm64FnCtx& ctx);
    static void storeReg(const std::string& reg, uint32_t valueId, QZArm64FnCtx& ctx);
    static void storeReg(const std::string& reg, uint32_t valueId, uint64_t byteOffset, QZArm64FnCtx& ctx);
    static void materialiseImm32(uint32_t value, const std::string& wreg, QZArm64FnCtx& ctx);
    static void materialiseImm64(uint64_t value, const std::string& xreg, QZArm64FnCtx& ctx);
    static void emitDerefSandboxBiasCtx(QZArm64FnCtx& ctx);
    static void materialiseOperand(const QZIROperand& operand, const std::string& reg, QZArm64FnCtx& ctx);
    static void emitPhiCopiesFrom(const QZIRBlock& from, const QZIRBlock& to, QZArm64FnCtx& ctx);
    static void emitSpAdjust(int64_t byteCount, QZArm64FnCtx& ctx);
    static std::string condStringForICmpPredicate(uint8_t predicate);

    // One instruction of a block.
    static void emitInsn(const QZIRInsn& insn, const QZIRBlock& block, QZArm64FnCtx& ctx);

    // Helpers shared by the handlers.

    // The type of an operand: the used value's type, or the immediate's own type.
    static std::optional<QZIRType> operandType(const QZIROperand& operand, const QZArm64FnCtx& ctx);
    // Like materialiseOperand, but a float immediate arrives in the bit pattern of the given
    // destination type (single precision for F32) instead of always as a double.
    static void materialiseOperandAs(const QZIROperand& operand, const std::string& reg,
                                     const std::optional<QZIRType>& destType, QZArm64FnCtx& ctx);
    // Brings an operand of a float operation into a float register of the type: a value from its
    // slot, an immediate through x16 (or w16), converted when it is an integer.
    static void loadFloatOperand(const QZIROperand& operand, const std::string& freg, const QZIRType& type,
                                 QZArm64FnCtx& ctx);
    // Copies size bytes from [srcBase, #srcOffset] to [dstBase, #dstOffset] through x17/w17 in
    // 8-byte pieces and the 4-, 2- and 1-byte tail.
    static void copyBytes(const std::string& srcBase, uint64_t srcOffset, const std::string& dstBase,
                          uint64_t dstOffset, uint64_t size, QZArm64FnCtx& ctx);
    // The memory operand "[base, #offset]". An offset beyond the 12-bit immediate range is
    // reached through x9, set just before by an add line; so frames of any size stay addressable.
    static std::string memOperand(const std::string& base, uint64_t offset, QZArm64FnCtx& ctx);
    // "add dest, base, #offset" for any offset (two adds beyond the 12-bit range).
    static void emitAddOffset(const std::string& dest, const std::string& base, uint64_t offset, QZArm64FnCtx& ctx);
    // The arm64 size of a value's aggregate type, or nothing when the value is not an aggregate.
    static std::optional<uint64_t> aggregateSizeOfValue(uint32_t valueId, const QZArm64FnCtx& ctx);
    // Whether the edge from one block to another carries at least one phi copy.
    static bool edgeHasPhiCopies(const QZIRBlock& from, const QZIRBlock& to);
    // Whether a value of the type is returned through memory: an aggregate too large for the
    // eight result registers x0 to x7. The caller passes the address of its result slot in x8.
    static bool returnsThroughMemory(const std::optional<QZIRType>& type);
    // The function's name with every "$" made "_", for local labels.
    static std::string localLabelStem(const QZArm64FnCtx& ctx);
};
