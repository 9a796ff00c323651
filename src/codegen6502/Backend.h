// QZ6502Backend: IR module -> 6502 assembly text for the qza assembler.
//
// A class of class operations only; every call builds its text afresh, and the per-function
// state travels in a QZ6502FnCtx. The work is split by file:
//   ModuleAssembly.cpp   the entry, header lines, function order, banked and unbanked layouts
//   ModuleData.cpp       spill slots, globals, strings, vtables, equates after the code
//   MainRegionParts.cpp  the main region's parts, and globals too large for any of its ranges
//   Operands.cpp         type widths, value homes, stack-depth correction, byte load/store,
//                        block labels and the phi copies of one edge
//   Liveness.cpp         block liveness of the values that get frame slots
//   BlockCopies.cpp      aggregates copied from place to place without a frame temporary
//   FrameSlots.cpp       hardware-stack slots by interference and first fit
//   Placement.cpp        pinned values: zero page, spill slots, software stack
//   LocalScopes.cpp      shared software-stack bytes and saves by the scopes of locals
//   DirectLocals.cpp     loads and stores of a local kept in memory, at its home
//   CallerSaves.cpp      zero-page bytes saved around calls
//   FunctionEmission.cpp prologue, budget, parameter copies, blocks
//   CallGraph.cpp        who can call whom; the functions on cycles of calls
//   HardwareStackUse.cpp the deepest chain of frames, and a recursion's cost a level
//   BankPacking.cpp      code-size estimate and next-fit packing of functions into code banks
//   InlineAsm.cpp        inline-assembly texts and their placeholders
//   Select*.cpp          instruction selection, one family per file
//   AsmFormat.cpp        the formatting of the generated lines
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "codegen6502/CallGraph.h"
#include "codegen6502/FnCtx.h"
#include "frontend/SourceLocation.h"
#include "ir/IRModule.h"

class QZDiagnosticEngine;
class QZMemoryModel;

// One spill slot of the data section: its label (with the leading underscore) and byte size.
using QZ6502SpillDecl = std::pair<std::string, uint64_t>;

// The result of code-bank packing: function name -> bank (0 main memory, 1..bankCount a code
// bank), the bank window's size and the code bank register used in the bank headers.
struct QZ6502BankPacking {
    QZ6502BankMap bankMap;
    uint64_t bankCount = 0;
    uint64_t windowSize = 0;
    uint16_t codeBankReg = 0;
};

class QZ6502Backend {
public:
    // ---- module assembly ----
    // The whole assembly text, or none after an error (reported when an engine is given).
    static std::optional<std::string> assemblyFromModule(const QZIRModule& module, const QZMemoryModel& memoryModel,
                                                         QZDiagnosticEngine* diagnostics);
    // The first "main" with blocks, else the first function with blocks, else none.
    static QZIRFunctionPtr entryFunctionOf(const QZIRModule& module);
    // With marksParts, each global (and the spill slots, the strings, the tables) opens with a
    // ".part" line, as the main region's functions do.
    static void emitModuleDataInto(std::string& out, const QZIRModule& module,
                                   const std::vector<QZ6502SpillDecl>& spillDecls, const QZ6502BankMap* bankMap,
                                   const QZ6502DefinedNames& definedNames, bool marksParts = false);
    // Where a refusal points: the declaration of the function being emitted, else (a function
    // read from IR text, or work on the whole module) the generator's pseudo-location.
    static QZSourceLocation synthLoc();
    static QZSourceLocation locationOf(const QZIRSourcePoint& point);
    // NO after reporting the first class allocation whose instance is larger than the field
    // bytes of a heap object block.
    static bool classInstancesFitTheirBlocks(const QZIRModule& module, QZDiagnosticEngine* diagnostics);
    // The most bytes one datum (a global, or a local kept in a static slot) can take in the main
    // region: its first range begins with the runtime and `main`, so where there are several it is
    // the largest of the others (no bound when the model declares none).
    static uint64_t roomForOneDatum(const QZMemoryModel& memoryModel);
    // Where that room is and why, "the range $D800-$FFF9; the runtime and 'main' fill the start of
    // $2400-$5FFF" ("" when the model declares none).
    static std::string roomForOneDatumText(const QZMemoryModel& memoryModel);
    // The change that makes a datum of `width` bytes too large for the main region fit: made with
    // new, on the heap, in parts no larger than one heap request when it is larger.
    static std::string heapRemedy(const std::string& name, uint64_t width, bool inMain);
    // NO after reporting, at its declaration, the first data global larger than one datum can
    // take in the model's main region.
    static bool globalsFitTheMainRegion(const QZIRModule& module, const QZMemoryModel& memoryModel,
                                        QZDiagnosticEngine* diagnostics);
    // The ".part" line put before a function or a data global of the main region, naming it for
    // qza's account of what fills the region.
    static std::string partLineForFunction(const QZIRFunction& fn);
    static std::string partLineForLocal(const QZIRFunction& fn, const QZIRPinnedLocal& local);
    static std::string partLineForGlobal(const QZIRSymbol& global);

    // ---- code banks ----
    // Packs the functions with blocks into code banks; none after reporting a function larger
    // than the bank window.
    static std::optional<QZ6502BankPacking> packCodeBanks(const QZIRModule& module, const QZMemoryModel& memoryModel,
                                                          QZDiagnosticEngine* diagnostics,
                                                          const QZ6502CallGraph* callGraph = nullptr);
    // The estimated machine-code bytes of assembly text, line by line.
    static uint64_t asmByteSize(const std::string& text);
    // The functions whose address some AddrOf takes.
    static std::set<std::string> mustStayUnbankedFunctionsIn(const QZIRModule& module);

    // ---- function emission ----
    static bool emitFunction(const QZIRFunction& fn, const QZIRModule& module, const QZMemoryModel& memoryModel,
                             std::vector<QZ6502SpillDecl>& spillDecls, bool bankingActive, uint64_t currentBank,
                             const QZ6502BankMap* bankMap, uint16_t codeBankReg, std::string& into,
                             QZDiagnosticEngine* diagnostics, const QZ6502DefinedNames* definedNames = nullptr,
                             const QZ6502CallGraph* callGraph = nullptr,
                             std::map<std::string, QZ6502FrameUse>* frameUses = nullptr);
    // Warns where a chain of calls from the entry needs more hardware stack than the page holds,
    // and notes at each function on a cycle of calls what one trip round the costliest cycle
    // through it takes (one level of the recursion).
    static void noteHardwareStackUse(const QZIRModule& module, const QZ6502CallGraph& callGraph,
                                     const std::map<std::string, QZ6502FrameUse>& frameUses,
                                     QZDiagnosticEngine* diagnostics);

    // ---- widths, homes and the stack-depth correction ----
    static uint64_t byteWidthForType(const QZIRType& type);
    // The addresses of the function's pointer fields that are narrower than a pointer value.
    static QZ6502ValueTable<uint64_t> narrowFieldAddressesIn(const QZIRFunction& fn);
    // The bytes a load or store through `address` moves of a value `width` bytes wide.
    static uint64_t bytesThroughAddress(const QZIROperand& address, uint64_t width, const QZ6502FnCtx& ctx);
    // The width of a value of the context's function, 0 when there is no such value.
    static uint64_t byteWidthOfValue(uint32_t valueId, const QZ6502FnCtx& ctx);
    static int64_t slotForValueId(uint32_t valueId, const QZ6502FnCtx& ctx);
    static bool valueOnSPFrame(uint32_t valueId, const QZ6502FnCtx& ctx);
    static std::optional<std::string> operandForValueId(uint32_t valueId, uint64_t byteIndex, const QZ6502FnCtx& ctx);
    // The same text appended to out; NO, with nothing written, when the value has neither home.
    static bool appendOperandForValueId(std::string& out, uint32_t valueId, uint64_t byteIndex,
                                        const QZ6502FnCtx& ctx);
    static std::optional<std::string> indirectBaseForValueId(uint32_t valueId, const QZ6502FnCtx& ctx);
    // Pinned values may also live in a spill slot (an absolute label) or in the software-stack
    // frame (reached through the frame pointer with Y, which such an access clobbers).
    static std::optional<std::string> spillOperandForValueId(uint32_t valueId, uint64_t byteIndex,
                                                             const QZ6502FnCtx& ctx);
    static bool appendSpillOperandForValueId(std::string& out, uint32_t valueId, uint64_t byteIndex,
                                             const QZ6502FnCtx& ctx);
    static bool valueOnSoftStack(uint32_t valueId, const QZ6502FnCtx& ctx);
    static bool valueHasHome(uint32_t valueId, const QZ6502FnCtx& ctx);
    // YES when loading or storing a byte of the operand changes Y.
    static bool accessClobbersY(const QZIROperand& operand, const QZ6502FnCtx& ctx);
    // The operand text naming byte b of a value for an instruction that reads memory (ADC, SBC,
    // CMP, AND...). A software-stack byte has no such text: it is first copied into the scratch
    // byte $BF, so this is called before the other operand is loaded into A.
    static std::optional<std::string> readyOperandForValueId(uint32_t valueId, uint64_t byteIndex,
                                                             QZ6502FnCtx& ctx);
    // The base text for indirect access through a pointer value: its own home when that allows
    // indirect addressing, else its address bytes are first copied to $87/$88 and that is used.
    static std::optional<std::string> pointerBaseForValueId(uint32_t valueId, QZ6502FnCtx& ctx);
    // Stores a result that arrived in A, X, Y and $89 into the bytes 0 to w - 1 of its value.
    // withTXA writes the TXA line even for a one-byte result.
    static void storeRegisterResult(uint32_t valueId, uint64_t width, bool withTXA, QZ6502FnCtx& ctx);
    static void emitPHA(QZ6502FnCtx& ctx);
    static void emitPLA(QZ6502FnCtx& ctx);
    static void emitAddSP(uint64_t n, QZ6502FnCtx& ctx);
    // The prologue's taking of the frame's bytes and the epilogue's giving them back.
    static void emitFrameAllocation(QZ6502FnCtx& ctx);
    static void emitFrameRelease(QZ6502FnCtx& ctx);

    // ---- operand bytes, block labels, phi copies ----
    static bool loadOperandByte(const QZIROperand& operand, uint64_t byteIndex, QZ6502FnCtx& ctx);
    static void storeAToValueId(uint32_t valueId, uint64_t byteIndex, QZ6502FnCtx& ctx);
    static std::string blockLabelForFn(const QZIRFunction& fn, const QZIRBlock& block);
    static void emitPhiCopiesFrom(const QZIRBlock& from, const QZIRBlock& to, QZ6502FnCtx& ctx);

    // ---- block copies of aggregates ----
    static void findCopiedLoads(QZ6502FnCtx& ctx);
    // How many operands of the function's instructions (terminators and phis too) use each value.
    static std::map<uint32_t, size_t> operandUseCounts(const QZIRFunction& fn);
    static const QZ6502CopiedLoad* copiedLoadOf(const QZIROperand& operand, const QZ6502FnCtx& ctx);
    static void emitBlockCopyTo(const QZIROperand& destination, const QZ6502CopiedLoad& source, QZ6502FnCtx& ctx);
    static void stageCopiedLoad(const QZ6502CopiedLoad& source, QZ6502FnCtx& ctx);
    // Copies width bytes from ($87) to ($85), switching between the banks held in $89 (source)
    // and $BF (destination) when banking is active.
    static void emitCopyLoop(uint64_t width, QZ6502FnCtx& ctx);

    // ---- floats widened to a double only to be stored ----
    static void findWidenedStores(QZ6502FnCtx& ctx, const std::set<uint32_t>& pinned);
    // The float a stored operand widens, when the store writes the double itself.
    static const QZIROperand* widenedFloatOf(const QZIROperand& stored, const QZ6502FnCtx& ctx);
    // Stores the float as a double at the address: its five bytes and three zeros, through one
    // shared routine. The data bank is selected already.
    static void emitWidenedStore(const QZIROperand& address, const QZIROperand& single, QZ6502FnCtx& ctx);

    // ---- structs passed by value (as the address of their bytes) ----
    static uint64_t parameterBytes(const QZIRType& type);
    static void findAddressesIntoZeroPage(QZ6502FnCtx& ctx);
    static bool structPassedInPlace(const QZIROperand& argument, const QZ6502FnCtx& ctx);
    // Pushes the arguments at operands [first, last) from the last to the first; returns the
    // bytes pushed.
    static uint64_t pushArgumentList(const QZIRInsn& insn, size_t first, size_t last, QZ6502FnCtx& ctx);
    static uint64_t pushPlainArgument(const QZIROperand& argument, QZ6502FnCtx& ctx);
    static void copyStructParameter(uint32_t id, uint64_t width, uint64_t argumentOffset, QZ6502FnCtx& ctx);
    static void declareStructArgumentRoom(uint64_t bytes, std::vector<QZ6502SpillDecl>& spillDecls);
    // Declares a shared area of main memory at least `bytes` large (none for 0).
    static void declareSharedRoom(const std::string& label, uint64_t bytes, std::vector<QZ6502SpillDecl>& spillDecls);
    // A copied load's bytes to the place a label names, in main memory.
    static void copyLoadToLabel(const QZ6502CopiedLoad& source, const std::string& label, QZ6502FnCtx& ctx);
    // The bytes at a label in main memory to the place a pointer operand names.
    static void copyLabelToPointer(const std::string& label, const QZIROperand& destination, uint64_t width,
                                   QZ6502FnCtx& ctx);
    // Whether operand k of the user takes a struct value as a whole: the value a store writes, a
    // pushed argument of a call, or a returned value.
    static bool takesWholeValue(const QZIRInsn& user, size_t k);
    // The address of a value's home in memory (zero page, a static slot, the software-stack
    // frame) into two zero-page bytes; NO for a value with no such home.
    static bool homeAddressInto(uint32_t id, uint8_t address, QZ6502FnCtx& ctx);

    // ---- structs wider than the staging bytes, returned through the result room ----
    static bool structReturnedThroughRoom(const QZIRType& type);
    static std::string structResultRoomLabel();
    // Notes the results their one user takes straight from the room; the other wide results go
    // to keptInMemory, to be given a home outside zero page and the hardware stack.
    static void findStructResultsInRoom(QZ6502FnCtx& ctx, std::set<uint32_t>& keptInMemory);
    static bool structResultInRoom(const QZIROperand& operand, const QZ6502FnCtx& ctx);
    static void collectStructResultFromRoom(uint32_t result, uint64_t width, QZ6502FnCtx& ctx);
    static void returnStructThroughRoom(const QZIROperand& returned, uint64_t width, QZ6502FnCtx& ctx);
    static void storeStructFromRoom(const QZIROperand& destination, uint64_t width, QZ6502FnCtx& ctx);

    // ---- frame slots ----
    static void computeFrameSlotsForCtx(QZ6502FnCtx& ctx, const std::set<uint32_t>& pinnedSet);

    // ---- pinned values ----
    static int64_t tryAllocateZPWidth(uint64_t width, QZ6502FnCtx& ctx);
    static uint64_t allocateSlotsForValue(const QZIRValue& value, QZ6502FnCtx& ctx);
    static bool functionIsLeaf(const QZIRFunction& fn);
    static std::set<uint32_t> pinnedSetForFunction(const QZIRFunction& fn, const QZIRModule& module);
    static std::set<uint32_t> pinnedValuesWhoseAddressEscapes(const QZIRFunction& fn,
                                                              const std::set<uint32_t>& pinnedSet);
    // Gives every pinned value one home; NO after reporting a value that fits nowhere.
    // keptInMemory: values placed outside zero page whatever their size.
    static bool placePinnedValues(QZ6502FnCtx& ctx, const std::set<uint32_t>& pinnedSet, bool isLeaf,
                                  const QZMemoryModel& memoryModel, std::vector<QZ6502SpillDecl>& spillDecls,
                                  QZDiagnosticEngine* diagnostics, const std::set<uint32_t>& keptInMemory = {});

    // ---- loads and stores of a local at its home (DirectLocals.cpp) ----
    // Notes the addresses of locals that serve only loads and stores of the local's own bytes.
    static void findDirectLocalAccesses(QZ6502FnCtx& ctx);
    static void foldConstantsStoredDirectly(QZ6502FnCtx& ctx);
    // The local whose home an address operand names directly, or null.
    static const uint32_t* directLocalOf(const QZIROperand& address, const QZ6502FnCtx& ctx);
    static void loadLocalDirectly(uint32_t local, const QZIRInsn& load, QZ6502FnCtx& ctx);
    static void storeLocalDirectly(uint32_t local, const QZIROperand& stored, QZ6502FnCtx& ctx);

    // ---- scopes of frame-resident locals (LocalScopes.cpp) ----
    // Records the scope of each pinned local that has one and whose address does not escape.
    static void noteLocalScopes(QZ6502FnCtx& ctx, const std::set<uint32_t>& escaping);
    // The scope of a value, none for one in scope all through the function.
    static std::optional<QZIRLocalScope> scopeOfValue(uint32_t id, const QZ6502FnCtx& ctx);
    // Whether other code may run (a call, a release, inline assembly) within the scope.
    static bool scopeHoldsCall(const QZIRFunction& fn, const QZIRLocalScope& scope);
    // Whether the call lies outside the value's scope, so the value need not survive it.
    static bool callOutsideScopeOf(uint32_t id, const QZIRInsn& call, const QZ6502FnCtx& ctx);
    // Gives the values of the software-stack frame their offsets, sharing bytes between values
    // whose scopes never overlap, and sets the frame's size.
    static void layOutSoftStackFrame(QZ6502FnCtx& ctx);

    // ---- caller saves ----
    static void computeCallerSaveSetsForCtx(QZ6502FnCtx& ctx);
    static std::vector<uint64_t> zpBytesForLive(const std::set<uint32_t>& live, int64_t exceptVid,
                                                const QZ6502FnCtx& ctx);
    static std::vector<uint64_t> saveBytesForCall(const QZIRInsn& insn, QZ6502FnCtx& ctx);
    static void emitCallerSaveFor(const QZIRInsn& insn, QZ6502FnCtx& ctx);
    static void emitCallerRestoreFor(const QZIRInsn& insn, QZ6502FnCtx& ctx);

    // ---- instruction selection ----
    static bool emitInsn(const QZIRInsn& insn, const QZIRBlock& block, QZ6502FnCtx& ctx,
                         QZDiagnosticEngine* diagnostics);
    static uint64_t bankForCalleeName(const std::string& name, const QZ6502FnCtx& ctx);
    // The bank a map holds for a function name; 0 without a map or an entry.
    static uint64_t bankInMap(const QZ6502BankMap* bankMap, const std::string& name);

private:
    static bool selectArithmetic(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics);
    static bool selectConversion(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics);
    static bool selectTerminator(const QZIRInsn& insn, const QZIRBlock& block, QZ6502FnCtx& ctx,
                                 QZDiagnosticEngine* diagnostics);
    static bool selectCall(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics);
    static bool selectMemory(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics);
    static bool selectRuntime(const QZIRInsn& insn, QZ6502FnCtx& ctx, QZDiagnosticEngine* diagnostics);
};
