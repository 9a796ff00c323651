// Frame slot assignment: every value that is not pinned gets bytes in the function's frame on
// the hardware stack. Values share bytes when they never need to exist at the same time: block
// liveness gives the overlapping lifetimes, a few extra edges keep apart what the byte-by-byte
// code would otherwise clobber, and first-fit placement in a fixed order gives the offsets.
//
// "All members of the live set interfere" after every step is kept in linear time: when the set
// only grows by one value at a time, that value meets exactly the members already there.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "codegen6502/Backend.h"
#include "codegen6502/Liveness.h"

namespace {

constexpr uint64_t kFirstSlot = 7;

class Interference {
public:
    explicit Interference(const std::unordered_map<uint32_t, uint64_t>& widths) : widths_(widths) {}

    bool tracked(uint32_t id) const { return widths_.count(id) != 0; }

    void edge(uint32_t a, uint32_t b) {
        if (a == b || !tracked(a) || !tracked(b)) return;
        edges_[a].insert(b);
        edges_[b].insert(a);
    }

    // Adds a tracked id to a live set, making it meet every member already there.
    void join(std::vector<uint32_t>& live, std::unordered_set<uint32_t>& members, uint32_t id) {
        if (!tracked(id) || members.count(id)) return;
        for (uint32_t other : live) edge(id, other);
        live.push_back(id);
        members.insert(id);
    }

    const std::unordered_set<uint32_t>& neighbours(uint32_t id) { return edges_[id]; }

private:
    const std::unordered_map<uint32_t, uint64_t>& widths_;
    std::unordered_map<uint32_t, std::unordered_set<uint32_t>> edges_;
};

void removeFromLive(std::vector<uint32_t>& live, std::unordered_set<uint32_t>& members, uint32_t id) {
    if (!members.erase(id)) return;
    live.erase(std::find(live.begin(), live.end(), id));
}

}  // namespace

void QZ6502Backend::computeFrameSlotsForCtx(QZ6502FnCtx& ctx, const std::set<uint32_t>& pinnedSet) {
    const QZIRFunction& fn = *ctx.fn;
    std::unordered_map<uint32_t, uint64_t> widths;
    std::vector<uint32_t> order;
    auto track = [&](const QZIRValuePtr& value) {
        if (!value || widths.count(value->valueId()) || pinnedSet.count(value->valueId())) return;
        uint64_t w = byteWidthForType(value->type());
        if (w == 0) return;
        widths[value->valueId()] = w;
        order.push_back(value->valueId());
    };
    const uint32_t paramCount = static_cast<uint32_t>(fn.paramTypes().size());
    for (uint32_t id = 0; id < paramCount; ++id) track(fn.valueForId(id));
    for (const auto& block : fn.blocks()) {
        for (const auto& phi : block->phiNodes()) track(phi->result());
        for (const auto& insn : block->instructions()) {
            track(insn->result());
            track(insn->memoryResult());
        }
        if (const auto& term = block->terminator()) {
            track(term->result());
            track(term->memoryResult());
        }
    }
    ctx.spFrameSize = 0;
    if (order.empty()) return;

    const QZ6502Liveness liveness = QZ6502Liveness::compute(fn);
    Interference graph(widths);

    // Overlapping lifetimes, walking each block backwards from its live-out set.
    for (const auto& block : fn.blocks()) {
        std::vector<uint32_t> live;
        std::unordered_set<uint32_t> members;
        for (uint32_t id : liveness.liveOut.at(block.get())) graph.join(live, members, id);
        std::vector<const QZIRInsn*> backwards;
        if (block->terminator()) backwards.push_back(block->terminator().get());
        for (auto it = block->instructions().rbegin(); it != block->instructions().rend(); ++it)
            backwards.push_back(it->get());
        for (auto it = block->phiNodes().rbegin(); it != block->phiNodes().rend(); ++it) backwards.push_back(it->get());
        for (const QZIRInsn* insn : backwards) {
            if (insn->result())
                for (uint32_t other : live) graph.edge(insn->result()->valueId(), other);
            if (insn->result()) removeFromLive(live, members, insn->result()->valueId());
            if (insn->memoryResult()) removeFromLive(live, members, insn->memoryResult()->valueId());
            for (const auto& operand : insn->operands())
                if (operand.isUse()) graph.join(live, members, operand.valueId);
        }
    }

    // Parameters all interfere, used or not.
    for (uint32_t a = 0; a < paramCount; ++a)
        for (uint32_t b = a + 1; b < paramCount; ++b) graph.edge(a, b);

    // A phi's result must not share bytes with anything live at the end of a predecessor, nor
    // with what the predecessor's terminator reads.
    for (const auto& block : fn.blocks()) {
        const auto& term = block->terminator();
        if (!term) continue;
        std::set<uint32_t> live = liveness.liveOut.at(block.get());
        for (const auto& operand : term->operands())
            if (operand.isUse()) live.insert(operand.valueId);
        for (const auto& operand : term->operands()) {
            if (operand.kind != QZIROperandKind::Block) continue;
            auto target = operand.block();
            if (!target) continue;
            for (const auto& phi : target->phiNodes()) {
                if (!phi->result()) continue;
                for (uint32_t id : live) graph.edge(phi->result()->valueId(), id);
            }
        }
    }

    for (const auto& block : fn.blocks()) {
        QZ6502ForEachInsn(*block, [&](const QZIRInsn& insn) {
            // A load reads its pointer byte by byte while it writes its result.
            if ((insn.is(QZIROpcode::Load) || insn.is(QZIROpcode::LoadVolatile)) && insn.result() &&
                !insn.operands().empty() && insn.operands()[0].isUse())
                graph.edge(insn.result()->valueId(), insn.operands()[0].valueId);
            // A wide result is written byte by byte while its wide operands are still read; an
            // aggregate is built field by field, so every field's value is read after earlier
            // fields were written, whatever its width.
            if (!insn.result() || !graph.tracked(insn.result()->valueId())) return;
            const uint32_t result = insn.result()->valueId();
            if (widths.at(result) < 2) return;
            const bool fieldByField = insn.is(QZIROpcode::AggBuild);
            for (const auto& operand : insn.operands()) {
                if (!operand.isUse() || !graph.tracked(operand.valueId)) continue;
                if (fieldByField || widths.at(operand.valueId) >= 2) graph.edge(result, operand.valueId);
            }
        });
    }

    uint64_t maxEnd = kFirstSlot;
    for (uint32_t id : order) {
        const uint64_t w = widths.at(id);
        std::vector<std::pair<uint64_t, uint64_t>> taken;
        for (uint32_t other : graph.neighbours(id)) {
            auto placed = ctx.spFrameBase.find(other);
            if (placed != ctx.spFrameBase.end()) taken.push_back({placed->second, placed->second + widths.at(other)});
        }
        std::sort(taken.begin(), taken.end());
        uint64_t candidate = kFirstSlot;
        for (const auto& [start, end] : taken)
            if (candidate < end && start < candidate + w) candidate = end;
        ctx.spFrameBase[id] = candidate;
        maxEnd = std::max(maxEnd, candidate + w);
    }
    ctx.spFrameSize = maxEnd - kFirstSlot;
}
