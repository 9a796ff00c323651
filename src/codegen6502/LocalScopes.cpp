// What the scopes of a function's frame-resident locals allow: the lowering marks, for each local,
// the stretch of the function's instructions from its declaration to the end of its block (by
// value ids). Outside that stretch the local holds nothing any read may see, since each entry
// to the declaration sets it afresh. So
// - locals whose stretches never overlap (arrays in the two arms of an if, in blocks one after
//   the other) share the bytes of the software-stack frame, as the values of the hardware-stack
//   frame share theirs;
// - a local of a recursive function whose stretch holds no call (a merge sort's work array
//   declared after its two recursive calls) needs one copy only, in a static slot: no other
//   call of the function can start while it is in scope, and what the others left there is dead;
// - a local in zero page is saved around the calls inside its stretch only.
// A local whose address leaves the function's own loads and stores keeps the whole function as
// its stretch: a pointer to it may be read anywhere.
#include <algorithm>
#include <vector>

#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"
#include "codegen6502/Liveness.h"

using namespace qz6502;

namespace {

// Where an instruction stands in the lowering's order: the id of its result or memory result.
std::optional<uint32_t> positionOf(const QZIRInsn& insn) {
    if (insn.result()) return insn.result()->valueId();
    if (insn.memoryResult()) return insn.memoryResult()->valueId();
    return std::nullopt;
}

// An instruction during which other code of the program may run: a call, a release that may run
// a dealloc, or inline assembly, which may JSR anywhere.
bool mayCallOut(const QZIRInsn& insn) { return mayRunOtherCode(insn) || insn.is(QZIROpcode::Asm); }

}  // namespace

void QZ6502Backend::noteLocalScopes(QZ6502FnCtx& ctx, const std::set<uint32_t>& escaping) {
    ctx.localScopes.clear();
    for (const auto& local : ctx.fn->frameInfo().pinnedLocals)
        if (local->scope() && !local->escapesViaPointer() && !escaping.count(local->valueId()))
            ctx.localScopes[local->valueId()] = *local->scope();
}

std::optional<QZIRLocalScope> QZ6502Backend::scopeOfValue(uint32_t id, const QZ6502FnCtx& ctx) {
    auto found = ctx.localScopes.find(id);
    if (found == ctx.localScopes.end()) return std::nullopt;
    return found->second;
}

bool QZ6502Backend::scopeHoldsCall(const QZIRFunction& fn, const QZIRLocalScope& scope) {
    for (const auto& block : fn.blocks()) {
        bool holds = false;
        QZ6502ForEachInsn(*block, [&](const QZIRInsn& insn) {
            if (holds || !mayCallOut(insn)) return;
            const auto at = positionOf(insn);
            holds = !at || scope.contains(*at);  // a call with no position may stand anywhere
        });
        if (holds) return true;
    }
    return false;
}

bool QZ6502Backend::callOutsideScopeOf(uint32_t id, const QZIRInsn& call, const QZ6502FnCtx& ctx) {
    const auto scope = scopeOfValue(id, ctx);
    const auto at = positionOf(call);
    return scope && at && !scope->contains(*at);
}

// First fit in the order the values were placed: each value takes the lowest offset whose bytes
// no value of an overlapping stretch holds. A value without a stretch overlaps every other.
void QZ6502Backend::layOutSoftStackFrame(QZ6502FnCtx& ctx) {
    struct Placed {
        uint32_t id;
        uint64_t width;
        std::optional<QZIRLocalScope> scope;
        uint64_t offset;
    };
    std::vector<std::pair<uint64_t, uint32_t>> order;
    ctx.frameOffsets.forEach([&](uint32_t id, uint64_t offset) { order.emplace_back(offset, id); });
    std::sort(order.begin(), order.end());
    std::vector<Placed> placed;
    uint64_t size = 0;
    for (const auto& [old, id] : order) {
        Placed entry{id, byteWidthOfValue(id, ctx), scopeOfValue(id, ctx), 0};
        std::vector<std::pair<uint64_t, uint64_t>> taken;
        for (const Placed& other : placed) {
            const bool apart = entry.scope && other.scope && !entry.scope->overlaps(*other.scope);
            if (!apart) taken.emplace_back(other.offset, other.offset + other.width);
        }
        std::sort(taken.begin(), taken.end());
        for (const auto& [first, last] : taken)
            if (entry.offset < last && first < entry.offset + entry.width) entry.offset = last;
        ctx.frameOffsets[id] = entry.offset;
        size = std::max(size, entry.offset + entry.width);
        placed.push_back(entry);
    }
    ctx.frameLocalsSize = size;
    ctx.usesSoftStack = size > 0;
}
