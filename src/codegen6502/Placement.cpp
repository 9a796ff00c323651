// Pinned values: frame-resident locals, values whose address is taken and values that inline
// assembly names. Each gets one fixed home, tried in this order: a block of zero page, a static
// spill slot (leaf functions only, since a static slot does not survive recursion), a slot in
// the software-stack frame (when the layout declares a stack region). A value that fits none of
// them makes the function untranslatable.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"
#include "codegen6502/InlineAsm.h"
#include "target/MemoryModel.h"

using namespace qz6502;

namespace {

// Zero-page bytes that the generated code and the runtime use for themselves, whatever ranges
// the memory model grants to variables: the pointers of indirect calls and block routines and
// result byte 3 ($85-$89), the software stack and frame pointers ($8A-$8D), the scratch byte of
// the reference-counting calls ($93) and the runtime staging area ($B0-$BF).
bool isReservedZeroPage(uint64_t address) {
    return (address >= 0x85 && address <= 0x8D) || address == 0x93 || (address >= 0xB0 && address <= 0xBF);
}

// The last reserved byte inside [first, first + width), if any.
std::optional<uint64_t> lastReservedIn(uint64_t first, uint64_t width) {
    for (uint64_t address = first + width; address-- > first;)
        if (isReservedZeroPage(address)) return address;
    return std::nullopt;
}

// The walk shared by both allocators: from the cursor (range index, next byte) to the first block
// of `width` free bytes that lies inside one range and holds no reserved byte. Ranges and bytes
// passed over are never gone back to. On success the cursor is left at the block's first byte.
bool walkToFreeBlock(uint64_t width, const std::vector<QZ6502ZpRange>& ranges, uint64_t& index, uint64_t& cursor) {
    while (index < ranges.size()) {
        if (cursor + width - 1 <= ranges[index].last) {
            auto reserved = lastReservedIn(cursor, width);
            if (!reserved) return true;
            cursor = *reserved + 1;
            continue;
        }
        if (++index < ranges.size()) cursor = ranges[index].first;
    }
    return false;
}

}  // namespace

int64_t QZ6502Backend::tryAllocateZPWidth(uint64_t width, QZ6502FnCtx& ctx) {
    uint64_t index = ctx.zpRangeIndex;
    uint64_t cursor = ctx.nextZp;
    if (!walkToFreeBlock(width, ctx.zpRanges, index, cursor)) return -1;
    ctx.zpRangeIndex = index;
    ctx.nextZp = cursor + width;
    return static_cast<int64_t>(cursor);
}

uint64_t QZ6502Backend::allocateSlotsForValue(const QZIRValue& value, QZ6502FnCtx& ctx) {
    const uint64_t width = byteWidthForType(value.type());
    if (width == 0) return 0;
    if (!walkToFreeBlock(width, ctx.zpRanges, ctx.zpRangeIndex, ctx.nextZp)) {
        ctx.zpOverflow = true;
        return ctx.nextZp;
    }
    const uint64_t address = ctx.nextZp;
    ctx.nextZp += width;
    ctx.zpBase[value.valueId()] = address;
    return address;
}

// A static spill slot is safe only while the function cannot be entered again before it
// returns, so any call makes a non-leaf: cloaked and banked calls reach ordinary functions,
// which may call back.
bool QZ6502Backend::functionIsLeaf(const QZIRFunction& fn) {
    for (const auto& block : fn.blocks()) {
        for (const auto& insn : block->instructions())
            if (mayRunOtherCode(*insn)) return false;
        if (block->terminator() && mayRunOtherCode(*block->terminator())) return false;
    }
    return true;
}

std::set<uint32_t> QZ6502Backend::pinnedSetForFunction(const QZIRFunction& fn, const QZIRModule& module) {
    std::set<uint32_t> pinned;
    for (const auto& local : fn.frameInfo().pinnedLocals) pinned.insert(local->valueId());
    for (const auto& block : fn.blocks()) {
        for (const auto& insn : block->instructions()) {
            if (insn->is(QZIROpcode::AddrOf)) {
                for (const auto& operand : insn->operands())
                    if (operand.isUse()) pinned.insert(operand.valueId);
            } else if (insn->is(QZIROpcode::Asm)) {
                for (const auto& operand : insn->operands()) {
                    if (operand.kind != QZIROperandKind::ConstAgg) continue;
                    auto text = QZ6502AsmTextOfConstant(module, operand.constantId);
                    if (!text) continue;
                    for (const auto& placeholder : QZ6502FindPlaceholders(*text, "QZLOCAL", false))
                        if (placeholder.first <= UINT32_MAX) pinned.insert(static_cast<uint32_t>(placeholder.first));
                }
            }
        }
    }
    return pinned;
}

namespace {

// A use of an address that only reads or writes through it, or compares it.
bool onlyAccessesThrough(const QZIRInsn& insn, uint32_t addressId) {
    if (insn.is(QZIROpcode::Load) || insn.is(QZIROpcode::LoadVolatile) || insn.is(QZIROpcode::ICmp) ||
        insn.is(QZIROpcode::MemCopy) || insn.is(QZIROpcode::MemSet))
        return true;
    if (insn.is(QZIROpcode::Store) || insn.is(QZIROpcode::StoreVolatile)) {
        const auto& ops = insn.operands();
        return ops.size() < 2 || !ops[1].isUse() || ops[1].valueId != addressId;
    }
    return false;
}

}  // namespace

// The pinned values whose address leaves the function's own loads and stores: passed to a
// call, stored somewhere, returned or handed to assembly, directly or as an address derived
// from it (an element, a field, pointer arithmetic, a phi). A callee that writes through such
// an address must find the value there, and a zero-page home would not do: the caller saves
// and restores its zero page around every call, and the callee uses the same bytes for its own
// values. Linear in the function: every use is visited once per value it is derived from.
std::set<uint32_t> QZ6502Backend::pinnedValuesWhoseAddressEscapes(const QZIRFunction& fn,
                                                                  const std::set<uint32_t>& pinnedSet) {
    if (pinnedSet.empty()) return {};  // no address of a pinned value is ever taken
    std::map<uint32_t, std::vector<const QZIRInsn*>> users;
    std::vector<const QZIRInsn*> addressOfs;
    auto note = [&](const QZIRInsnPtr& insn) {
        if (!insn) return;
        for (const auto& operand : insn->operands())
            if (operand.isUse()) users[operand.valueId].push_back(insn.get());
        if (insn->is(QZIROpcode::AddrOf)) addressOfs.push_back(insn.get());
    };
    for (const auto& block : fn.blocks()) {
        for (const auto& phi : block->phiNodes()) note(phi);
        for (const auto& insn : block->instructions()) note(insn);
        note(block->terminator());
    }

    std::map<uint32_t, std::set<uint32_t>> derivedFrom;  // address value -> pinned values it points into
    std::vector<uint32_t> work;
    auto derive = [&](uint32_t address, const std::set<uint32_t>& origins) {
        auto& known = derivedFrom[address];
        const size_t before = known.size();
        known.insert(origins.begin(), origins.end());
        if (known.size() != before) work.push_back(address);
    };
    for (const QZIRInsn* insn : addressOfs) {
        if (!insn->result()) continue;
        for (const auto& operand : insn->operands())
            if (operand.isUse() && pinnedSet.count(operand.valueId))
                derive(insn->result()->valueId(), {operand.valueId});
    }
    std::set<uint32_t> escaping;
    while (!work.empty()) {
        const uint32_t address = work.back();
        work.pop_back();
        const std::set<uint32_t> origins = derivedFrom[address];
        auto found = users.find(address);
        if (found == users.end()) continue;
        for (const QZIRInsn* user : found->second) {
            if (onlyAccessesThrough(*user, address)) continue;
            if (!mayRunOtherCode(*user) && user->result())
                derive(user->result()->valueId(), origins);
            else
                escaping.insert(origins.begin(), origins.end());
        }
    }
    return escaping;
}

namespace {

// An array or struct of a function that can be entered again while it runs goes to the
// software stack: in zero page it would be pushed on the hardware stack around every call, so
// each level of a recursion would cost the hardware stack its size, and a larger array would
// recurse less deep than a smaller one that happened to go to the software stack.
bool keptOnSoftStack(const QZIRValue& value, const QZ6502FnCtx& ctx, const QZMemoryModel& memoryModel) {
    return ctx.reentrant && value.type().is(QZIRTypeKind::Agg) && memoryModel.stackRangeSet();
}

// An array or struct of a function that calls others but cannot be entered again while it runs
// needs one copy only: a static slot holds it where zero page would have, since in zero page it
// would be pushed on the hardware stack around every call the function makes. (One too large for
// zero page keeps going to the software stack, whose limits are measured and refused at the local.)
bool keptInStaticSlot(const QZIRValue& value, uint64_t width, bool isLeaf, const QZ6502FnCtx& ctx) {
    if (isLeaf || !ctx.knownNotReentrant || !value.type().is(QZIRTypeKind::Agg)) return false;
    QZ6502FnCtx probe;
    probe.zpRanges = ctx.zpRanges;
    probe.zpRangeIndex = ctx.zpRangeIndex;
    probe.nextZp = ctx.nextZp;
    return QZ6502Backend::tryAllocateZPWidth(width, probe) >= 0;
}

// A local of a function that can be entered again while it runs, whose scope holds no call: no
// other call of the function starts while it is in scope, and what an earlier call left in it is
// never read, so one static copy serves every level where the software stack would take one
// copy per level (and zero page would be pushed around the calls outside its scope). Only for
// what would not have gone to zero page: an array or struct, or one zero page has no room for.
bool keptOncePerRecursion(const QZIRValue& value, uint32_t id, bool isLeaf, const QZ6502FnCtx& ctx,
                          const QZMemoryModel& memoryModel) {
    if (isLeaf || !ctx.reentrant || !memoryModel.stackRangeSet()) return false;
    const auto scope = QZ6502Backend::scopeOfValue(id, ctx);
    if (!scope || QZ6502Backend::scopeHoldsCall(*ctx.fn, *scope)) return false;
    if (value.type().is(QZIRTypeKind::Agg)) return true;
    QZ6502FnCtx probe;
    probe.zpRanges = ctx.zpRanges;
    probe.zpRangeIndex = ctx.zpRangeIndex;
    probe.nextZp = ctx.nextZp;
    return QZ6502Backend::tryAllocateZPWidth(QZ6502Backend::byteWidthForType(value.type()), probe) < 0;
}

// A function inline assembly may call keeps its pinned values where the assembly's zero page is
// safe from them: a static slot in a leaf, else the software stack (when the layout has one).
bool keptOutOfZeroPage(bool isLeaf, const QZ6502FnCtx& ctx, const QZMemoryModel& memoryModel) {
    return ctx.runsUnderAssembly && (isLeaf || memoryModel.stackRangeSet());
}

void placeInStaticSlot(QZ6502FnCtx& ctx, uint32_t id, uint64_t width, std::vector<QZ6502SpillDecl>& spillDecls) {
    std::string label = asmFormat("_spill_%@_%lu", ctx.fn->name(), static_cast<uint64_t>(id));
    ctx.spillLabels[id] = label;
    spillDecls.emplace_back(label, width);
}

// The homes after zero page: a spill slot in a leaf, else the software-stack frame. NO when
// neither is possible.
bool placeOutsideZeroPage(QZ6502FnCtx& ctx, uint32_t id, uint64_t width, bool isLeaf,
                          const QZMemoryModel& memoryModel, std::vector<QZ6502SpillDecl>& spillDecls) {
    if (isLeaf) {
        placeInStaticSlot(ctx, id, width, spillDecls);
        return true;
    }
    if (memoryModel.stackRangeSet()) {
        ctx.usesSoftStack = true;
        ctx.frameOffsets[id] = ctx.frameLocalsSize;
        ctx.frameLocalsSize += width;
        return true;
    }
    return false;
}

// A function that cannot be entered again while it runs needs one copy of its locals only, so
// the locals its software-stack frame cannot hold (the frame, with the saved frame pointer, would
// be larger than the whole region) go to static slots instead, largest first, until the rest
// fits: a `main` with a 1 KB array runs as it would with the array global. One larger than the
// room one datum has in the main region stays, to be refused at its declaration. The locals left keep
// their order in the frame.
void moveWhatTheSoftStackCannotHoldToStaticSlots(QZ6502FnCtx& ctx, const QZMemoryModel& memoryModel,
                                                 std::vector<QZ6502SpillDecl>& spillDecls) {
    if (!ctx.usesSoftStack || !ctx.knownNotReentrant || !memoryModel.stackRangeSet()) return;
    const uint64_t regionSize = uint64_t(memoryModel.stackRangeEnd()) + 1 - memoryModel.stackRangeStart();
    if (ctx.frameLocalsSize + 2 <= regionSize) return;
    struct Local {
        uint32_t id;
        uint64_t width;
    };
    std::vector<Local> largestFirst;
    for (const auto& local : ctx.fn->frameInfo().pinnedLocals)
        if (ctx.frameOffsets.lookup(local->valueId()))
            largestFirst.push_back({local->valueId(), QZ6502Backend::byteWidthForType(local->type())});
    std::stable_sort(largestFirst.begin(), largestFirst.end(),
                     [](const Local& a, const Local& b) { return a.width > b.width; });
    const uint64_t mainRoom = QZ6502Backend::roomForOneDatum(memoryModel);
    for (const Local& local : largestFirst) {
        if (ctx.frameLocalsSize + 2 <= regionSize) break;
        if (local.width > mainRoom) continue;  // no static slot holds it either: refused at it
        ctx.frameOffsets.erase(local.id);
        placeInStaticSlot(ctx, local.id, local.width, spillDecls);
        // What stays on the software stack closes up in its old order.
        QZ6502Backend::layOutSoftStackFrame(ctx);
    }
}

}  // namespace

bool QZ6502Backend::placePinnedValues(QZ6502FnCtx& ctx, const std::set<uint32_t>& pinnedSet, bool isLeaf,
                                      const QZMemoryModel& memoryModel, std::vector<QZ6502SpillDecl>& spillDecls,
                                      QZDiagnosticEngine* diagnostics, const std::set<uint32_t>& keptInMemory) {
    const QZIRFunction& fn = *ctx.fn;
    // A leaf calls nothing that could write through an address it hands out.
    const std::set<uint32_t> escaping = isLeaf ? std::set<uint32_t>{} : pinnedValuesWhoseAddressEscapes(fn, pinnedSet);
    noteLocalScopes(ctx, escaping);
    for (const auto& local : fn.frameInfo().pinnedLocals) {
        auto value = fn.valueForId(local->valueId());
        if (!value) continue;
        const uint64_t width = byteWidthForType(value->type());
        if (width == 0) continue;
        // A local whose address escapes through a pointer must keep one address for good.
        const bool escapes = local->escapesViaPointer() || escaping.count(local->valueId());
        if (keptInStaticSlot(*value, width, isLeaf, ctx) ||
            keptOncePerRecursion(*value, local->valueId(), isLeaf, ctx, memoryModel)) {
            placeInStaticSlot(ctx, local->valueId(), width, spillDecls);
            continue;
        }
        const int64_t z = escapes || keptOnSoftStack(*value, ctx, memoryModel) || keptOutOfZeroPage(isLeaf, ctx, memoryModel)
                              ? -1
                              : tryAllocateZPWidth(width, ctx);
        if (z >= 0) {
            ctx.zpBase[local->valueId()] = static_cast<uint64_t>(z);
        } else if (!placeOutsideZeroPage(ctx, local->valueId(), width, isLeaf, memoryModel, spillDecls)) {
            reportErrorAt(local->declaration(), diagnostics,
                          QZFormat("qz6502: function '%@' needs a software-stack frame for a local kept in memory "
                                   "(%lu bytes) that doesn't fit ZP, but the layout declares no [stack] region: "
                                   "a function that calls others keeps such a local on the software stack; make "
                                   "the local a global, or declare a [stack] region in the layout",
                                   fn.name(), width));
            return false;
        }
    }

    std::vector<QZIRValuePtr> others;
    std::set<uint32_t> collected;
    auto collect = [&](const QZIRValuePtr& value) {
        if (!value || !pinnedSet.count(value->valueId())) return;
        const uint32_t id = value->valueId();
        if (ctx.zpBase.count(id) || ctx.spillLabels.count(id) || ctx.frameOffsets.count(id)) return;
        if (byteWidthForType(value->type()) == 0) return;
        if (collected.insert(id).second) others.push_back(value);
    };
    if (!pinnedSet.empty()) {
        for (uint32_t id = 0; id < fn.paramTypes().size(); ++id) collect(fn.valueForId(id));
        for (const auto& block : fn.blocks()) {
            for (const auto& phi : block->phiNodes()) collect(phi->result());
            for (const auto& insn : block->instructions()) collect(insn->result());
            if (block->terminator()) collect(block->terminator()->result());
        }
    }
    for (const auto& value : others) {
        const uint32_t id = value->valueId();
        const uint64_t width = byteWidthForType(value->type());
        // A wide struct result kept past other calls: in zero page it would be pushed on the
        // hardware stack around each of them. Only this function writes its home, so a static
        // slot serves unless the function can be entered again while it runs.
        const bool wideResult = keptInMemory.count(id) != 0;
        if (!wideResult && keptInStaticSlot(*value, width, isLeaf, ctx)) {
            placeInStaticSlot(ctx, id, width, spillDecls);
            continue;
        }
        const int64_t z = escaping.count(id) || wideResult || keptOnSoftStack(*value, ctx, memoryModel) ||
                                  keptOutOfZeroPage(isLeaf, ctx, memoryModel)
                              ? -1
                              : tryAllocateZPWidth(width, ctx);
        if (z >= 0) {
            ctx.zpBase[id] = static_cast<uint64_t>(z);
        } else if (!placeOutsideZeroPage(ctx, id, width, isLeaf || (wideResult && !ctx.reentrant), memoryModel,
                                         spillDecls)) {
            reportError(diagnostics, QZFormat("qz6502: function '%@' needs a software-stack frame for an "
                                              "address-taken value (%lu bytes) that doesn't fit ZP, but the layout "
                                              "declares no [stack] region: a function that calls others keeps "
                                              "such a value on the software stack; make the variable a global, "
                                              "or declare a [stack] region in the layout",
                                              fn.name(), width));
            return false;
        }
    }
    layOutSoftStackFrame(ctx);
    moveWhatTheSoftStackCannotHoldToStaticSlots(ctx, memoryModel, spillDecls);
    return true;
}
