// What the code generator refuses in an inline-assembly block before writing it, at the block's
// qz line: a pointer read as (p),Y or (p,X) that has no zero-page home, and a JSR or JMP to a
// qz function placed in another code bank, which the instruction would reach unselected.
#pragma once

#include <string>

#include "ir/IRSourcePoint.h"

struct QZ6502FnCtx;
class QZDiagnosticEngine;

// Whether every local placeholder of the text read as an indirect pointer has a zero-page home.
bool QZ6502InlineAsmPointersAreInZeroPage(const std::string& text, const QZ6502FnCtx& ctx,
                                           const QZIRSourcePoint& at, QZDiagnosticEngine* diagnostics);

// Whether no JSR or JMP of the text names a function placed in another code bank.
bool QZ6502InlineAsmCallsStayInBank(const std::string& text, const QZ6502FnCtx& ctx, const QZIRSourcePoint& at,
                                    QZDiagnosticEngine* diagnostics);
