// Function emission: storage first (frame slots, pinned placement), the frame budget, then the
// text: label, frame allocation, parameter copies, the software-stack frame push, and every block
// with its instructions. The epilogue belongs to each Return.
//
// Frame layout seen from SP right after the prologue: value slots from +1, the return address,
// the caller's argument bytes from +(frame size + 3). The prologue takes exactly the frame's
// bytes (ADD SP with a negative count, none for an empty frame): the stack page is the program's,
// and every byte a level takes shortens the deepest recursion. Plain parameters are read where
// the caller pushed them. Stack-relative operands are signed bytes, so nothing the prologue
// touches may lie beyond +127.
#include <vector>

#include "codegen6502/Backend.h"
#include "codegen6502/CallGraph.h"
#include "codegen6502/Emit.h"
#include "target/MemoryModel.h"

using namespace qz6502;

namespace {

constexpr uint64_t kStackRelativeReach = 127;
constexpr uint64_t kArgumentBase = 3;  // past the frame: the return address, then the arguments

// The frame fits when its slots and parameters stay within the budget and the last parameter
// byte the prologue reads is still within reach of a stack-relative operand; each limit has its
// own message.
bool frameFits(const QZIRFunction& fn, uint64_t frameSize, bool sizeIsLowerBound, uint64_t paramBytes,
               QZDiagnosticEngine* diagnostics) {
    constexpr const char* remedy =
        "make some of its locals globals, pass fewer parameter bytes, or split the function into smaller functions";
    // The frame's size is the one the function would need; only a function of thousands of values
    // alive at once is refused before its frame is laid out, with the bytes it needs at least.
    if (sizeIsLowerBound) {
        reportError(diagnostics, QZFormat("qz6502: function '%@' SP frame of at least %lu + params %lu exceeds "
                                          "119-byte budget; %s",
                                          fn.name(), frameSize, paramBytes, remedy));
        return false;
    }
    if (frameSize + paramBytes > kFrameBudget) {
        reportError(diagnostics, QZFormat("qz6502: function '%@' SP frame %lu + params %lu = %lu exceeds 119-byte "
                                          "budget; %s",
                                          fn.name(), frameSize, paramBytes, frameSize + paramBytes, remedy));
        return false;
    }
    const uint64_t lastParameterByte = frameSize + kArgumentBase + paramBytes - 1;
    if (paramBytes > 0 && lastParameterByte > kStackRelativeReach) {
        reportError(diagnostics,
                    QZFormat("qz6502: function '%@' SP frame %lu + params %lu puts its last parameter byte at "
                             "+%lu,SP, beyond the +127 reach of stack-relative addressing; pass fewer parameter "
                             "bytes or keep fewer locals alive at once",
                             fn.name(), frameSize, paramBytes, lastParameterByte));
        return false;
    }
    return true;
}

// The [stack] region the software stack lives in: its first address and the address just past
// it (which may be $10000). The harness starts the stack pointer at the region's first address.
struct SoftStackRegion {
    uint64_t start;
    uint64_t limit;
    uint64_t size() const { return limit > start ? limit - start : 0; }
};

SoftStackRegion softStackRegionOf(const QZMemoryModel& memoryModel) {
    return {memoryModel.stackRangeStart(), uint64_t(memoryModel.stackRangeEnd()) + 1};
}

// The local of the frame that takes the most bytes.
const QZIRPinnedLocal* largestFrameLocal(const QZ6502FnCtx& ctx) {
    const QZIRPinnedLocal* largest = nullptr;
    uint64_t largestWidth = 0;
    for (const auto& local : ctx.fn->frameInfo().pinnedLocals) {
        if (!ctx.frameOffsets.lookup(local->valueId())) continue;
        const uint64_t width = QZ6502Backend::byteWidthForType(local->type());
        if (width > largestWidth) largest = local.get(), largestWidth = width;
    }
    return largest;
}

// The local of the software-stack frame that could not fit the region even alone (with the
// saved frame pointer), if there is one: the refusal then stands at its declaration.
const QZIRPinnedLocal* localTooLargeForRegion(const QZ6502FnCtx& ctx, uint64_t regionSize) {
    const QZIRPinnedLocal* largest = largestFrameLocal(ctx);
    return largest && QZ6502Backend::byteWidthForType(largest->type()) + 2 > regionSize ? largest : nullptr;
}

// A local kept in a static slot of main memory (by a function that calls nothing, or one never
// entered again while it runs whose software-stack frame cannot hold it) larger than one datum can
// take there, refused at its declaration.
void refuseStaticLocalTooLarge(const QZ6502FnCtx& ctx, const QZIRPinnedLocal& local, const QZMemoryModel& memoryModel,
                               QZDiagnosticEngine* diagnostics) {
    const std::string name = writtenLocalName(local.name());
    const std::string function = writtenQzName(ctx.fn->name());
    const uint64_t width = QZ6502Backend::byteWidthForType(local.type());
    reportErrorAt(local.declaration(), diagnostics,
                  QZFormat("qz6502: the local '%@' of function '%@' takes %lu bytes, more than the %lu one local "
                           "kept in a static slot can take in the 6502's main memory (%@): %@",
                           name, function, width, QZ6502Backend::roomForOneDatum(memoryModel),
                           QZ6502Backend::roomForOneDatumText(memoryModel),
                           QZ6502Backend::heapRemedy(name, width, false)));
}

// A local that no place can hold, refused at its declaration. A function never entered again
// while it runs keeps in static slots of main memory what its software-stack frame cannot hold;
// any other keeps one copy of the local per call in its frame, which holds the region less the
// saved frame pointer. A frame that holds only one level of a recursion is no remedy, so such a
// function is told to make the local a global.
void refuseLocalTooLarge(const QZ6502FnCtx& ctx, const QZIRPinnedLocal& local, const SoftStackRegion& region,
                         const QZMemoryModel& memoryModel, QZDiagnosticEngine* diagnostics) {
    if (ctx.knownNotReentrant) {
        refuseStaticLocalTooLarge(ctx, local, memoryModel, diagnostics);
        return;
    }
    const std::string name = writtenLocalName(local.name());
    const std::string function = writtenQzName(ctx.fn->name());
    const uint64_t width = QZ6502Backend::byteWidthForType(local.type());
    const uint64_t frameRoom = region.size() - 2;
    const char* why = ctx.reentrant ? "can be entered again while it runs (it calls itself or lies on a cycle of calls)"
                                    : "may be entered again while it runs (inline assembly's calls are not followed)";
    const std::string remedy = width <= QZ6502Backend::roomForOneDatum(memoryModel)
                                   ? QZFormat("make '%@' a global", name)
                                   : QZ6502Backend::heapRemedy(name, width, false);
    reportErrorAt(local.declaration(), diagnostics,
                  QZFormat("qz6502: the local '%@' of function '%@' takes %lu bytes, more than the %lu a "
                           "software-stack frame holds (the %lu-byte [stack] region $%04lX-$%04lX of the memory "
                           "layout, less the frame's own 2): '%@' %@, so each call keeps its own copy there; %@",
                           name, function, width, frameRoom, region.size(), region.start, region.limit - 1,
                           function, why, remedy));
}

// A frame that alone does not fit the region could never be pushed. Only a function that may be
// entered again while it runs (or one inline assembly might call) gets here, or one with a local
// larger than one datum can take in the main region: another keeps in static slots what the region
// cannot hold.
bool softStackFrameFits(const QZ6502FnCtx& ctx, const QZMemoryModel& memoryModel, QZDiagnosticEngine* diagnostics) {
    const SoftStackRegion region = softStackRegionOf(memoryModel);
    const uint64_t frame = ctx.frameLocalsSize + 2;
    if (frame <= region.size()) return true;
    if (const QZIRPinnedLocal* local = localTooLargeForRegion(ctx, region.size())) {
        refuseLocalTooLarge(ctx, *local, region, memoryModel, diagnostics);
        return false;
    }
    const std::string text = QZFormat("qz6502: function '%@' needs a software-stack frame of %lu bytes, larger than "
                                      "the %lu-byte [stack] region $%04lX-$%04lX of the memory layout",
                                      writtenQzName(ctx.fn->name()), frame, region.size(), region.start,
                                      region.limit - 1);
    // Said at the largest local, the first to move out.
    if (const QZIRPinnedLocal* largest = largestFrameLocal(ctx)) {
        const std::string name = writtenLocalName(largest->name());
        reportErrorAt(largest->declaration(), diagnostics,
                      QZFormat("%@: its largest local '%@' takes %lu bytes; make '%@' a global, or pass its largest "
                               "structs through pointers",
                               text, name, QZ6502Backend::byteWidthForType(largest->type()), name));
        return false;
    }
    reportError(diagnostics, text + ": make its largest locals globals, or pass its largest structs through pointers");
    return false;
}

// A local in a static slot is placed in the main region with the globals, so it is bound as one
// of them is.
bool staticSlotLocalsFit(const QZ6502FnCtx& ctx, const QZMemoryModel& memoryModel, QZDiagnosticEngine* diagnostics) {
    const uint64_t room = QZ6502Backend::roomForOneDatum(memoryModel);
    for (const auto& local : ctx.fn->frameInfo().pinnedLocals) {
        if (!ctx.spillLabels.count(local->valueId())) continue;
        if (QZ6502Backend::byteWidthForType(local->type()) <= room) continue;
        refuseStaticLocalTooLarge(ctx, *local, memoryModel, diagnostics);
        return false;
    }
    return true;
}

// Pushing and popping a software-stack frame costs each call about a hundred cycles, and the frame
// takes its bytes of the region while the function runs. That is worth a word where it adds up:
// in a function that may run many times (called in a loop, recursively, or by such a function),
// or for a frame that takes a large share of the region. A function that runs once, such as a
// `main` that passes the address of a local to a function, is told nothing.
constexpr uint64_t kSoftStackFrameWorthAWarning = 256;

bool softStackFrameWorthAWarning(const QZ6502FnCtx& ctx, const QZ6502CallGraph* callGraph) {
    return !callGraph || callGraph->runsRepeatedly(ctx.fn->name()) ||
           ctx.frameLocalsSize + 2 > kSoftStackFrameWorthAWarning;
}

// The check that the frame fits below the region's end, then the push. The frame fits when the
// stack pointer is at most the region's end + 1 - the frame size, a constant; past it the run
// stops through the runtime's __qz_soft_stack_overflow before a byte of the frame is written.
// It is reached by JSR, never to return, so that the return address names this function as the
// one whose frame did not fit (a JMP would leave its caller innermost on the hardware stack).
// The check costs 13 bytes and 13 cycles per push (14 when its branch crosses a page).
void emitSoftStackPush(QZ6502FnCtx& ctx, const SoftStackRegion& region) {
    const uint64_t frame = ctx.frameLocalsSize + 2;
    const uint64_t highestBase = region.limit - frame;
    const uint64_t n = ctx.takeLabel();
    line(ctx, "    ; --- software-stack frame push ---\n");
    // highest base - stack pointer borrows exactly when the frame would end past the region
    line(ctx, "    LDA #$%02X\n", highestBase & 0xFF);
    line(ctx, "    CMP $%02X\n", kSoftSP);
    line(ctx, "    LDA #$%02X\n", (highestBase >> 8) & 0xFF);
    line(ctx, "    SBC $%02X\n", kSoftSP + 1);
    line(ctx, "    BCS .Lssok_%lu\n", n);
    line(ctx, "    JSR __qz_soft_stack_overflow\n");
    line(ctx, ".Lssok_%lu:\n", n);
    line(ctx, "    LDY #$00\n");
    line(ctx, "    LDA $%02X\n", kSoftFP);
    line(ctx, "    STA ($%02X),Y\n", kSoftSP);
    line(ctx, "    INY\n");
    line(ctx, "    LDA $%02X\n", kSoftFP + 1);
    line(ctx, "    STA ($%02X),Y\n", kSoftSP);
    line(ctx, "    LDA $%02X\n", kSoftSP);
    line(ctx, "    STA $%02X\n", kSoftFP);
    line(ctx, "    LDA $%02X\n", kSoftSP + 1);
    line(ctx, "    STA $%02X\n", kSoftFP + 1);
    line(ctx, "    CLC\n");
    line(ctx, "    LDA $%02X\n", kSoftSP);
    line(ctx, "    ADC #$%02X\n", frame & 0xFF);
    line(ctx, "    STA $%02X\n", kSoftSP);
    line(ctx, "    LDA $%02X\n", kSoftSP + 1);
    line(ctx, "    ADC #$%02X\n", (frame >> 8) & 0xFF);
    line(ctx, "    STA $%02X\n", kSoftSP + 1);
}

// A parameter that lives in the software-stack frame is copied once that frame exists: byte k
// of the frame lies at the frame pointer + 2 + k. Offsets beyond Y's reach go through a pointer
// in $85/$86.
struct SoftStackParamByte {
    uint64_t argumentOffset;
    uint64_t frameByte;
};

void emitSoftStackParamCopies(const std::vector<SoftStackParamByte>& bytes, QZ6502FnCtx& ctx) {
    for (const auto& byte : bytes) {
        const uint64_t offset = byte.frameByte + 2;
        if (offset <= 0xFF) {
            line(ctx, "    LDY #$%02X\n", offset);
            line(ctx, "    LDA +%lu,SP\n", byte.argumentOffset);
            line(ctx, "    STA ($%02X),Y\n", kSoftFP);
            continue;
        }
        line(ctx, "    CLC\n");
        line(ctx, "    LDA $%02X\n", kSoftFP);
        line(ctx, "    ADC #$%02X\n", offset & 0xFF);
        line(ctx, "    STA $85\n");
        line(ctx, "    LDA $%02X\n", kSoftFP + 1);
        line(ctx, "    ADC #$%02X\n", (offset >> 8) & 0xFF);
        line(ctx, "    STA $86\n");
        line(ctx, "    LDY #$00\n");
        line(ctx, "    LDA +%lu,SP\n", byte.argumentOffset);
        line(ctx, "    STA ($85),Y\n");
    }
}

}  // namespace

namespace {
// The function whose text is being made on this thread: its refusals and warnings name where
// it was declared.
thread_local const QZIRFunction* functionBeingEmitted = nullptr;

class EmittingFunction {
public:
    explicit EmittingFunction(const QZIRFunction& fn) : outer_(functionBeingEmitted) { functionBeingEmitted = &fn; }
    ~EmittingFunction() { functionBeingEmitted = outer_; }
    EmittingFunction(const EmittingFunction&) = delete;
    EmittingFunction& operator=(const EmittingFunction&) = delete;

private:
    const QZIRFunction* outer_;
};
}  // namespace

QZSourceLocation QZ6502Backend::locationOf(const QZIRSourcePoint& point) {
    if (!point.isKnown()) return QZSourceLocation("<qz6502-backend>", 0, 0);
    return QZSourceLocation(point.file, point.line, point.column);
}

QZSourceLocation QZ6502Backend::synthLoc() {
    return functionBeingEmitted ? locationOf(functionBeingEmitted->declaration()) : locationOf({});
}

bool QZ6502Backend::emitFunction(const QZIRFunction& fn, const QZIRModule& module, const QZMemoryModel& memoryModel,
                                 std::vector<QZ6502SpillDecl>& spillDecls, bool bankingActive, uint64_t currentBank,
                                 const QZ6502BankMap* bankMap, uint16_t codeBankReg, std::string& into,
                                 QZDiagnosticEngine* diagnostics, const QZ6502DefinedNames* definedNames,
                                 const QZ6502CallGraph* callGraph,
                                 std::map<std::string, QZ6502FrameUse>* frameUses) {
    const EmittingFunction emitting(fn);
    QZ6502FnCtx ctx;
    ctx.fn = &fn;
    ctx.module = &module;
    ctx.definedNames = definedNames;
    ctx.out = &into;
    ctx.bankingActive = bankingActive;
    ctx.currentBank = currentBank;
    ctx.bankMap = bankMap;
    ctx.codeBankReg = codeBankReg == 0 ? 0x82 : codeBankReg;
    ctx.narrowFieldAddresses = narrowFieldAddressesIn(fn);
    ctx.reentrant = callGraph && callGraph->isReentrant(fn.name());
    const bool callsAllSeen = callGraph && !callGraph->holdsInlineAssembly();
    ctx.knownNotReentrant = callsAllSeen && !ctx.reentrant;
    ctx.callFreeZeroPage = callGraph && !callGraph->reachedFromAssembly(fn.name());
    ctx.runsUnderAssembly = callGraph && callGraph->runsUnderAssembly(fn.name());
    std::vector<QZ6502ZpRange> ranges;
    if (memoryModel.zpVarsRanges())
        for (const auto& range : *memoryModel.zpVarsRanges()) ranges.push_back({range.start, range.end});
    ctx.useZpRanges(ranges);

    const bool isLeaf = functionIsLeaf(fn);
    const auto& params = fn.paramTypes();
    uint64_t argumentCount = params.size();
    if (!params.empty() && params.back().is(QZIRTypeKind::Mem)) --argumentCount;

    std::set<uint32_t> pinned = pinnedSetForFunction(fn, module);
    findCopiedLoads(ctx);
    std::set<uint32_t> wideResultsKept;
    findStructResultsInRoom(ctx, wideResultsKept);
    pinned.insert(wideResultsKept.begin(), wideResultsKept.end());
    // Pinned values take their zero page first; the values no call outlives take theirs after.
    if (!placePinnedValues(ctx, pinned, isLeaf, memoryModel, spillDecls, diagnostics, wideResultsKept)) return false;
    findDirectLocalAccesses(ctx);
    findWidenedStores(ctx, pinned);
    computeFrameSlotsForCtx(ctx, pinned);
    findAddressesIntoZeroPage(ctx);

    uint64_t paramBytes = 0;
    for (uint64_t k = 0; k < argumentCount; ++k) paramBytes += parameterBytes(params[k]);
    if (!frameFits(fn, ctx.spFrameSize, ctx.spFrameSizeIsLowerBound, paramBytes, diagnostics)) return false;
    if (ctx.usesSoftStack && !softStackFrameFits(ctx, memoryModel, diagnostics)) return false;
    if (!staticSlotLocalsFit(ctx, memoryModel, diagnostics)) return false;

    line(ctx, "%@:\n", ctx.labelOf(fn.name()));
    emitFrameAllocation(ctx);

    // Each parameter is copied to its home: a frame slot or zero page now, a spill slot by
    // label, a software-stack slot once that frame is pushed.
    std::vector<SoftStackParamByte> softStackBytes;
    std::vector<std::pair<uint32_t, uint64_t>> structParameters;  // id, where its address lies
    uint64_t cursor = ctx.spFrameSize + kArgumentBase;
    for (uint64_t k = 0; k < argumentCount; ++k) {
        const uint32_t id = static_cast<uint32_t>(k);
        if (params[k].is(QZIRTypeKind::Agg)) {
            structParameters.emplace_back(id, cursor);
            cursor += parameterBytes(params[k]);
            continue;
        }
        const uint64_t width = byteWidthForType(params[k]);
        const uint64_t* soft = ctx.frameOffsets.lookup(id);
        for (uint64_t b = 0; b < width; ++b) {
            if (soft) {
                softStackBytes.push_back({cursor + b, *soft + b});
            } else if (const uint64_t* slot = ctx.spFrameBase.lookup(id); slot && *slot == cursor) {
                break;  // read where the caller pushed it
            } else if (valueHasHome(id, ctx)) {
                line(ctx, "    LDA +%lu,SP\n", cursor + b);
                storeAToValueId(id, b, ctx);
            }
        }
        cursor += width;
    }

    if (ctx.usesSoftStack) {
        if (diagnostics && softStackFrameWorthAWarning(ctx, callGraph))
            diagnostics->emitWarning(QZFormat("qz6502: function '%@' uses a software stack (%lu bytes of locals kept in "
                                              "memory don't fit ZP, and it calls other functions): each call "
                                              "pushes and pops that frame in the [stack] region; a local that "
                                              "need not be one per call can be a global instead",
                                              fn.name(), ctx.frameLocalsSize),
                                     synthLoc());
        emitSoftStackPush(ctx, softStackRegionOf(memoryModel));
        emitSoftStackParamCopies(softStackBytes, ctx);
    }
    for (const auto& [id, at] : structParameters) copyStructParameter(id, byteWidthForType(params[id]), at, ctx);

    for (const auto& block : fn.blocks()) {
        appendBlockLabel(into, fn, *block);
        into.append(":\n");
        for (const auto& insn : block->instructions())
            if (!emitInsn(*insn, *block, ctx, diagnostics)) return false;
        if (block->terminator() && !emitInsn(*block->terminator(), *block, ctx, diagnostics)) return false;
    }
    // Pushes around calls and phi copies deepen the frame beyond what the budget saw.
    if (ctx.farthestStackOffset > static_cast<int64_t>(kStackRelativeReach)) {
        reportError(diagnostics, QZFormat("qz6502: function '%@' reaches +%ld,SP with %ld bytes pushed, beyond the "
                                          "+127 reach of stack-relative addressing (SP frame %lu); the arguments of "
                                          "one call and the caller's frame must fit in 127 bytes of hardware stack",
                                          fn.name(), ctx.farthestStackOffset, ctx.pushedAtFarthest, ctx.spFrameSize));
        return false;
    }
    into.append("\n");
    declareStructArgumentRoom(ctx.structArgumentRoom, spillDecls);
    declareSharedRoom(structResultRoomLabel(), ctx.structResultRoom, spillDecls);
    if (frameUses) (*frameUses)[fn.name()] = {ctx.spFrameSize, std::move(ctx.callDepths)};
    return true;
}
