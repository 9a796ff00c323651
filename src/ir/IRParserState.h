// QZIRParserState: everything one reading of an IR text changes, and the operand reader that the
// line handlers share. Internal to the reader.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ir/IRParser.h"

// An operand naming something not known yet: a symbol declared further down, or a value defined
// further down in the same function. Resolved by patching the instruction's operand in place.
struct QZIRPendingRef {
    QZIRInsnPtr insn;  // null when the line was dropped after its operands were read
    size_t operandIndex = 0;
    std::string name;
    uint64_t lineNumber = 0;
    uint64_t messageSlot = 0;  // where its message stands if the name never gets defined
    bool resolved = false;
    bool inPhi = false;  // a phi's value, which may come from further down
};

// A value name read before its definition, and the message slot it would fill.
struct QZIRPendingValue {
    size_t operandIndex = 0;
    std::string name;
    uint64_t messageSlot = 0;
    bool inPhi = false;
};

// Operands read for one instruction, with the names still to be resolved among them.
struct QZIROperandList {
    std::vector<QZIROperand> operands;
    std::vector<std::pair<size_t, std::string>> pendingSymbols;
    std::vector<QZIRPendingValue> pendingValues;
};

class QZIRParserState {
public:
    uint64_t lineNumber = 0;
    QZIRModulePtr module;
    QZIRFunctionPtr currentFunction;
    QZIRBlockPtr currentBlock;
    std::unordered_map<std::string, QZIRValuePtr> valuesByName;
    std::unordered_map<std::string, QZIRBlockPtr> blocksByName;
    // The blocks of the current function that have had their label line.
    std::unordered_set<std::string> blocksLabelled;
    // Where each block named before its label was first named (line, message slot): a name
    // that never gets its label is an error there.
    std::unordered_map<std::string, std::pair<uint64_t, uint64_t>> blocksNamedEarly;
    // Set while a phi's pairs are read: only they may use a value defined further down (the
    // value a loop's back edge brings).
    bool readingPhi = false;
    std::vector<QZIRPendingRef> pendingSymRefs;

    // Forward value uses of the current function, and where each name's uses wait.
    std::vector<QZIRPendingRef> pendingValueRefs;
    std::unordered_map<std::string, std::vector<size_t>> pendingValuesByName;

    // Lookup aids that keep reading linear: first symbol index per name, the blocks already in
    // some function's block list (kept for the whole reading, so that a function line read
    // again costs nothing per block it already has), the functions already in the module.
    std::unordered_map<std::string, uint64_t> symbolIndexByName;
    std::unordered_set<const QZIRBlock*> blocksInFunction;
    // Every function read, held so that none of those blocks is freed (a function read before
    // the module line belongs to no module) and its address given to a new block.
    std::vector<QZIRFunctionPtr> functionsRead;
    bool entryBlockNamed = false;
    int typeDepth = 0;
    static constexpr int kMaxTypeDepth = 256;
    std::unordered_set<const QZIRFunction*> functionsInModule;
    // Names that had a function line: a second one is refused.
    std::unordered_set<std::string> functionsDefined;

    void error(std::string message) { errors_.push_back({nextMessageSlot_++, std::move(message)}); }
    // A message for a place taken earlier with reserveMessageSlot.
    void errorAt(uint64_t slot, std::string message) { errors_.push_back({slot, std::move(message)}); }
    // A place in the message order, taken when a forward use is read: should the name never be
    // defined, its message stands where it would have been recorded had the use been an error
    // at once, among the other messages of its line.
    uint64_t reserveMessageSlot() { return nextMessageSlot_++; }
    // Messages in the order their causes were read.
    std::vector<std::string> messages() const;

    uint64_t addSymbol(const QZIRSymbolPtr& symbol);
    std::optional<uint64_t> symbolIndex(const std::string& name) const;

    // Enters a value under its name and hands it to the uses that were waiting for the name.
    void defineValue(const std::string& name, const QZIRValuePtr& value);
    // Whether the name is already a value of the current function; records "duplicate value"
    // when it is.
    bool refuseSecondValue(const std::string& name);
    void addPendingValues(const QZIRInsnPtr& insn, const QZIROperandList& list);
    // Reports the forward uses that never found their definition and leaves the function.
    void finishFunction();
    void beginFunction(const QZIRFunctionPtr& function);

    // Reads one operand and appends it to the list; false when none was read.
    bool parseOperandAt(uint64_t& pos, const std::vector<QZIRTok>& tokens, QZIROperandList& list);

private:
    std::vector<std::pair<uint64_t, std::string>> errors_;  // (slot, message)
    uint64_t nextMessageSlot_ = 0;
};
