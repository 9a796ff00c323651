// What the code generator refuses in an inline-assembly block before writing it, at the block's
// qz line: a pointer read as (p),Y or (p,X) that has no zero-page home, and a JSR or JMP to a
// qz function placed in another code bank, which the instruction would reach unselected; and the
// pointer whose heap bank the block needs selected.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ir/IRSourcePoint.h"

struct QZ6502FnCtx;
class QZDiagnosticEngine;

// Whether every local placeholder of the text read as an indirect pointer has a zero-page home.
bool QZ6502InlineAsmPointersAreInZeroPage(const std::string& text, const QZ6502FnCtx& ctx,
                                           const QZIRSourcePoint& at, QZDiagnosticEngine* diagnostics);

// The first pointer with a bank byte (3 bytes, on a banked model) that the text reads through as
// (p),Y or (p,X): the block runs with that pointer's bank in the data window, as a load or store
// through it in qz code would. (The analysis refuses a block reading through two such pointers.)
std::optional<uint32_t> QZ6502InlineAsmDataBankPointer(const std::string& text, const QZ6502FnCtx& ctx);

// Whether no JSR or JMP of the text names a function placed in another code bank.
bool QZ6502InlineAsmCallsStayInBank(const std::string& text, const QZ6502FnCtx& ctx, const QZIRSourcePoint& at,
                                    QZDiagnosticEngine* diagnostics);
