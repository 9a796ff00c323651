// QZIRPrinter: turns a module into the IR text format. The text is deterministic: values are
// renumbered densely per function (parameters, pinned locals, then results and memory results in
// block order), so two modules that differ only in how ids were handed out print alike. The
// printer never fails; an inconsistency prints a marker in place ("%?7", "bb_?", "Agg(?)", "?").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ir/IRModule.h"
#include "ir/IRPrintContext.h"

class QZIRPrinter {
public:
    static std::string stringFromModule(const QZIRModule& module);
    static std::string stringFromSymbol(const QZIRSymbol& symbol, const QZIRModule& module);
    static std::string stringFromAttributes(const QZIRAttributes* attributes);
    static std::string stringFromFunction(const QZIRFunction& function, const QZIRModule& module);
    static std::string stringFromFunctionSignatureLanguage(const QZIRFunction& function, const QZIRModule& module);
    static QZIRPrintContext buildContextForFunction(const QZIRFunction& function);
    static std::vector<std::string> predsForBlock(const QZIRBlock& block, const QZIRFunction& function);
    static std::string stringFromInsn(const QZIRInsn& insn, const QZIRModule& module, const QZIRPrintContext& context);
    static std::string stringFromOperand(const QZIROperand& operand, const QZIRModule& module,
                                         const QZIRPrintContext& context);
    static std::string stringFromType(const std::optional<QZIRType>& type, const QZIRModule& module);
    static std::string stringFromWindow(uint8_t window);
    static std::string stringFromCallConv(const std::optional<QZIRCallConv>& callConv);
    static std::string mnemonicForOpcode(uint16_t opcode) { return std::string(QZIROpcodeMnemonic(opcode)); }
};
