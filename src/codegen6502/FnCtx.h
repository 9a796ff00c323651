// QZ6502FnCtx: everything the 6502 code generator learns about one function while translating
// it. Function emission creates it, fills the storage fields in stages (frame slots, pinned
// placement, caller-save sets) and hands it to every instruction selector.
//
// Storage is fixed before the first line of the function is written; afterwards only spDelta,
// labelCounter and the lazily computed callSaveSets change.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "codegen6502/ValueTable.h"
#include "ir/IRFunction.h"
#include "ir/IROperand.h"

class QZIRFunction;
class QZIRModule;
class QZIRInsn;
class QZ6502DefinedNames;

// An inclusive range of zero-page addresses granted to variables.
struct QZ6502ZpRange {
    uint64_t first = 0;
    uint64_t last = 0;
};

using QZ6502BankMap = std::map<std::string, uint64_t>;

// An aggregate load whose one use copies it on: the bytes go straight from the loaded place to
// where its user puts them, and the value itself gets no home (BlockCopies.cpp).
struct QZ6502CopiedLoad {
    uint32_t pointer = 0;  // the loaded address's value id
    uint64_t width = 0;
};

// A call as the hardware stack sees it: the bytes the caller has pushed on top of its frame
// (saved zero page and arguments) when its JSR runs.
struct QZ6502CallDepth {
    const QZIRInsn* insn = nullptr;
    uint64_t pushed = 0;
};

// What one function takes of the hardware stack: its frame's slots and each of its calls.
struct QZ6502FrameUse {
    uint64_t frame = 0;
    std::vector<QZ6502CallDepth> calls;
};

struct QZ6502FnCtx {
    bool zpOverflow = false;
    bool usesSoftStack = false;
    // The function can be entered again while it runs (recursive, or on a cycle of calls).
    bool reentrant = false;
    // The call graph was seen and the function is not on any cycle of calls: one copy of each of
    // its locals serves every call, and one that calls others may keep locals in static slots.
    bool knownNotReentrant = false;
    // Every call of the function is seen (no inline assembly reaches it), so a value that no call
    // outlives may live in zero page every function shares (FrameSlots.cpp); an inline-assembly
    // block of its own counts as a call, since the block may JSR to code that uses that zero page.
    bool callFreeZeroPage = false;
    // Inline assembly may JSR to the function (or to one that calls it) while the assembly's own
    // function keeps its named locals in zero page, and a JSR saves none of it: the function's
    // arrays and address-taken locals stay out of zero page so they cannot overwrite them.
    bool runsUnderAssembly = false;
    bool bankingActive = false;
    uint16_t codeBankReg = 0;
    const QZIRFunction* fn = nullptr;
    const QZIRModule* module = nullptr;
    std::string* out = nullptr;
    // The names the program defines, which decide its labels (null: every label is `_name`).
    const QZ6502DefinedNames* definedNames = nullptr;

    // Zero-page home of a pinned value, or of a value no call outlives: value id -> first address.
    QZ6502ValueTable<uint64_t> zpBase;
    // The values of zpBase that no call outlives: never saved around a call.
    std::set<uint32_t> callFreeValues;
    std::vector<QZ6502ZpRange> zpRanges;
    uint64_t zpRangeIndex = 0;
    uint64_t nextZp = 0;

    // Hardware-stack frame: bytes allocated by the prologue, and each slotted value's first byte
    // relative to SP right after the prologue.
    uint64_t spFrameSize = 0;
    // Slot assignment stopped early: spFrameSize is only what the frame needs at the least.
    bool spFrameSizeIsLowerBound = false;
    QZ6502ValueTable<uint64_t> spFrameBase;
    // Bytes pushed since the prologue and not yet removed; added to every stack-relative operand.
    int64_t spDelta = 0;
    // The largest stack-relative offset written so far, and the bytes pushed at that moment:
    // the assembler reaches no further than +127, however the frame fitted its budget.
    mutable int64_t farthestStackOffset = 0;
    mutable int64_t pushedAtFarthest = 0;

    // Addresses of pointer fields whose layout gives them fewer bytes than a pointer value has:
    // value id -> the field's bytes (FieldRooms.cpp).
    QZ6502ValueTable<uint64_t> narrowFieldAddresses;

    // Aggregate loads copied by their user, by the load's result, and for each user the loads it
    // copies: the loaded address stays live up to that user.
    QZ6502ValueTable<QZ6502CopiedLoad> copiedLoads;
    std::map<const QZIRInsn*, std::vector<uint32_t>> copiedLoadsAt;
    // Addresses of locals that only serve loads and stores made at the local's home, which
    // are never built: address value id -> the local's value id (DirectLocals.cpp).
    QZ6502ValueTable<uint32_t> directLocals;
    // Integer constants only ever stored to such a home: written there as immediates, never
    // given a home of their own (DirectLocals.cpp).
    QZ6502ValueTable<QZIROperand> foldedConstants;
    // Floats widened to a double only to be stored by the next instruction (a float given to a
    // variadic call): the widened value's id -> the float, which the store writes as a double
    // itself, so the double gets no home (WidenedStores.cpp).
    QZ6502ValueTable<QZIROperand> widenedFloats;
    // Addresses this function derives from its zero-page values (StructArguments.cpp).
    std::set<uint32_t> addressesIntoZeroPage;
    // The most bytes one call of this function copies to the struct argument room.
    uint64_t structArgumentRoom = 0;
    // Wide struct results whose one user takes them straight from the result room, and the
    // widest struct this function returns or collects through that room (StructResults.cpp).
    std::set<uint32_t> structResultsInRoom;
    uint64_t structResultRoom = 0;

    QZ6502ValueTable<std::string> spillLabels;
    QZ6502ValueTable<uint64_t> frameOffsets;
    // The scopes of the pinned locals that have one and whose address stays in the function
    // (LocalScopes.cpp); any other value is in scope all through the function.
    std::map<uint32_t, QZIRLocalScope> localScopes;
    uint64_t frameLocalsSize = 0;

    // Each call's depth, in the order the calls are emitted.
    std::vector<QZ6502CallDepth> callDepths;

    uint64_t labelCounter = 0;
    // Inline-assembly blocks emitted so far: each block's "." labels are its own.
    uint64_t inlineAsmBlocks = 0;
    uint64_t currentBank = 0;
    const QZ6502BankMap* bankMap = nullptr;
    // Zero-page bytes to save around each call, keyed by the call's identity; absent until the
    // first call asks for them.
    std::optional<std::map<const QZIRInsn*, std::vector<uint64_t>>> callSaveSets;

    QZ6502FnCtx() { useZpRanges({}); }

    // The given ranges, or the default ones when the list is empty; the cursor restarts.
    void useZpRanges(const std::vector<QZ6502ZpRange>& ranges);
    static std::vector<QZ6502ZpRange> defaultZpVarRanges() { return {{0xA0, 0xFF}}; }

    // Takes the next number for a function-local label.
    uint64_t takeLabel() { return labelCounter++; }

    // The assembler label of a program symbol.
    std::string labelOf(const std::string& name) const;
};
