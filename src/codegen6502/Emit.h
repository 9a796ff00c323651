// Small helpers shared by the emitters of the 6502 code generator: formatted lines into the
// function's text, errors at the construct refused or the declaration of the function being emitted,
// and the widths of operands.
#pragma once

#include <cstdint>
#include <string>

#include "codegen6502/AsmFormat.h"
#include "codegen6502/Backend.h"
#include "common/Format.h"
#include "frontend/DiagnosticEngine.h"

namespace qz6502 {

// Fixed zero page of the generated code.
constexpr uint8_t kStaging = 0xB0;      // runtime-routine operands and results, staged results
constexpr uint8_t kScratch = 0xBF;      // scratch byte of inline sequences
constexpr uint8_t kResultByte3 = 0x89;  // byte 3 of a result returned in registers
constexpr uint8_t kSoftSP = 0x8A;       // software stack pointer (2 bytes)
constexpr uint8_t kSoftFP = 0x8C;       // software frame pointer (2 bytes)
constexpr uint8_t kAddressArg = 0x85;   // address argument of runtime routines, call target (2 bytes)
constexpr uint8_t kSourcePointer = 0x87;  // source pointer of the block copy (2 bytes)
constexpr uint8_t kRefCountScratch = 0x93;
constexpr uint16_t kDefaultCodeBankReg = 0x82;  // stands in when the layout names no register

// A function's frame slots and parameter bytes together stay within this many bytes.
constexpr uint64_t kFrameBudget = 119;

template <class... Args>
inline void line(QZ6502FnCtx& ctx, std::string_view format, const Args&... args) {
    appendAsmFormat(*ctx.out, format, {AsmFormatArg(args)...});
}

// An instruction that may run other compiled code before it returns: a call of any kind, or a
// release, which runs the class's dealloc when it frees the object. Such code may reuse the zero
// page and, calling back, the function's static spill slots.
inline bool mayRunOtherCode(const QZIRInsn& insn) {
    return insn.is(QZIROpcode::Call) || insn.is(QZIROpcode::CallIndirect) || insn.is(QZIROpcode::CallCloaked) ||
           insn.is(QZIROpcode::CallBanked) || insn.is(QZIROpcode::CallBankedIndirect) ||
           insn.is(QZIROpcode::VTblDispatch) || insn.is(QZIROpcode::Release) || insn.is(QZIROpcode::Autorelease);
}

inline void reportError(QZDiagnosticEngine* diagnostics, const std::string& text) {
    if (diagnostics) diagnostics->emitError(text, QZ6502Backend::synthLoc());
}

// A refusal of what was written at `at` (an instruction's or a local's source point), which
// stands at the declaration of the function being emitted when the lowering recorded no point.
inline void reportErrorAt(const QZIRSourcePoint& at, QZDiagnosticEngine* diagnostics, const std::string& text) {
    if (diagnostics)
        diagnostics->emitError(text, at.isKnown() ? QZ6502Backend::locationOf(at) : QZ6502Backend::synthLoc());
}

// A refusal about a function met outside its emission (a check of the whole module), at `at`
// when known, else at the function's declaration.
inline void reportErrorIn(const QZIRFunction& fn, const QZIRSourcePoint& at, QZDiagnosticEngine* diagnostics,
                          const std::string& text) {
    if (diagnostics) diagnostics->emitError(text, QZ6502Backend::locationOf(at.isKnown() ? at : fn.declaration()));
}

// A function, method or class datum by the name its writer gave it: a method is lowered as
// "Class$method".
inline std::string writtenQzName(std::string name) {
    for (char& c : name)
        if (c == '$') c = '.';
    return name;
}

// A local by the name its writer gave it: a second declaration of a name in one function is
// lowered as "name.2", "name.3" and so on.
inline std::string writtenLocalName(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size()) return name;
    for (size_t i = dot + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return name;
    return name.substr(0, dot);
}

// Refuses an instruction that has no selection.
inline bool refuseOpcode(QZDiagnosticEngine* diagnostics, uint16_t opcode) {
    reportError(diagnostics, QZFormat("qz6502: opcode %d not yet supported", static_cast<int>(opcode)));
    return false;
}

// Byte b of a 64-bit two's-complement immediate; the shift count wraps at 64.
inline uint8_t immediateByte(int64_t value, uint64_t byteIndex) {
    return static_cast<uint8_t>(value >> ((8 * byteIndex) % 64));
}

// The width of the value that a Use operand names, or none for other operands and unknown ids.
inline std::optional<uint64_t> usedValueWidth(const QZIROperand& operand, const QZ6502FnCtx& ctx) {
    if (!operand.isUse() || !ctx.fn->borrowedValueForId(operand.valueId)) return std::nullopt;
    return QZ6502Backend::byteWidthOfValue(operand.valueId, ctx);
}

// Leaves $00 or $FF in A by the sign bit of a zero-page byte, under a numbered local label.
inline void signFillFromZeroPage(uint64_t address, QZ6502FnCtx& ctx) {
    const uint64_t n = ctx.takeLabel();
    line(ctx, "    LDA #$00\n");
    line(ctx, "    BIT $%02lX\n", address);
    line(ctx, "    BPL .Lse%lu_done\n", n);
    line(ctx, "    LDA #$FF\n");
    line(ctx, ".Lse%lu_done:\n", n);
}

// Appends the label of a block of a function (what blockLabelForFn returns) without building it
// apart first.
void appendBlockLabel(std::string& out, const QZIRFunction& fn, const QZIRBlock& block);

// "    JMP <label of the block>"
inline void jumpToBlock(const QZIRBlock& block, QZ6502FnCtx& ctx) {
    ctx.out->append("    JMP ");
    appendBlockLabel(*ctx.out, *ctx.fn, block);
    ctx.out->append("\n");
}

inline const QZIRValue* usedValue(const QZIROperand& operand, const QZ6502FnCtx& ctx) {
    return operand.isUse() ? ctx.fn->borrowedValueForId(operand.valueId) : nullptr;
}

}  // namespace qz6502
