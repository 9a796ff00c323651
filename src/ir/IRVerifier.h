// QZIRVerifier: checks a module against the eleven structural rules and reports every violation
// as one message that begins with its rule number ("§12.1" .. "§12.11"). It never stops early
// and never changes the module; messages come ordered by function, then rule, then position.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "ir/IRModule.h"

class QZIRVerifier {
public:
    // True exactly when no rule produced a message; the messages go to errors when given.
    static bool verifyModule(const QZIRModule& module, std::vector<std::string>* errors = nullptr);

    static void checkSingleDef(const QZIRFunction& fn, std::vector<std::string>& errors);
    static void checkOperandTypes(const QZIRFunction& fn, std::vector<std::string>& errors);
    static void checkTerminators(const QZIRFunction& fn, std::vector<std::string>& errors);
    static void checkPhiPreds(const QZIRFunction& fn, std::vector<std::string>& errors);
    static void checkMemorySingleUse(const QZIRFunction& fn, std::vector<std::string>& errors);
    static void checkMemoryReachesOps(const QZIRFunction& fn, std::vector<std::string>& errors);
    static void checkAddrOf(const QZIRFunction& fn, std::vector<std::string>& errors);
    static void checkSymbolRefs(const QZIRFunction& fn, const QZIRModule& module, std::vector<std::string>& errors);
    static void checkCallConv(const QZIRFunction& fn, const QZIRModule& module, std::vector<std::string>& errors);
    static void checkReachability(const QZIRFunction& fn, std::vector<std::string>& errors);
    static void checkFrame(const QZIRFunction& fn, std::vector<std::string>& errors);
    // §12.12: every use is dominated by its definition (a phi's by the end of its pair's block).
    static void checkDominance(const QZIRFunction& fn, std::vector<std::string>& errors);
    // §12.13: a Load reads through a pointer.
    static void checkLoadsThroughPointers(const QZIRFunction& fn, std::vector<std::string>& errors);
    // §12.14: a Return gives a value of the function's return type, or none for a void function.
    static void checkReturnTypes(const QZIRFunction& fn, const QZIRModule& module, std::vector<std::string>& errors);

    // Phis, then ordinary instructions, then the terminator when set.
    static std::vector<QZIRInsnPtr> allInsnsInBlock(const QZIRBlock& block);
    // Blocks named by the Block operands of the terminator, in operand order, each once.
    static std::vector<QZIRBlockPtr> successorsOfBlock(const QZIRBlock& block);
    static bool typesMatch(const QZIRType* a, const QZIRType* b);
    static std::string mnemonic(uint16_t opcode);
    static bool opcodeNeedsMemInput(uint16_t opcode);
};
