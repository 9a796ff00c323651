// Frame slot assignment: every value that is not pinned gets bytes in the function's frame on
// the hardware stack. Values share bytes when they never need to exist at the same time: block
// liveness gives the overlapping lifetimes, a few extra edges keep apart what the byte-by-byte
// code would otherwise clobber, and first-fit placement in a fixed order gives the offsets.
//
// "All members of the live set interfere" after every step is kept in linear time: when the set
// only grows by one value at a time, that value meets exactly the members already there.
#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "codegen6502/Backend.h"
#include "codegen6502/Emit.h"
#include "codegen6502/Liveness.h"

using qz6502::kFrameBudget;

namespace {

// The frame is the n bytes the prologue takes below the return address: +1,SP is its first byte.
constexpr uint64_t kFirstSlot = 1;
// Above the frame lie the 2-byte return address and then the caller's argument bytes.
constexpr uint64_t kReturnAddressBytes = 2;

// The values live at one point of a backward walk, by dense number: a member list and the same
// members as bits.
class LiveSet {
public:
    // Empties the set for numbers below bound.
    void reset(uint32_t bound) {
        position_.assign(bound, kOut);
        bits_.assign((bound + 63) / 64, 0);
        members_.clear();
        bytes_ = 0;
    }

    bool contains(uint32_t x) const { return position_[x] != kOut; }
    void add(uint32_t x, uint64_t width) {
        if (contains(x)) return;
        position_[x] = static_cast<uint32_t>(members_.size());
        members_.push_back(x);
        bits_[x / 64] |= uint64_t{1} << (x % 64);
        bytes_ += width;
    }
    void remove(uint32_t x, uint64_t width) {
        if (!contains(x)) return;
        bytes_ -= width;
        const uint32_t last = members_.back();
        members_[position_[x]] = last;
        position_[last] = position_[x];
        members_.pop_back();
        position_[x] = kOut;
        bits_[x / 64] &= ~(uint64_t{1} << (x % 64));
    }
    void clear() {
        for (uint32_t x : members_) position_[x] = kOut;
        members_.clear();
        std::fill(bits_.begin(), bits_.end(), 0);
        bytes_ = 0;
    }
    const std::vector<uint32_t>& members() const { return members_; }
    // The bytes the members take together: the frame holds at least this many.
    uint64_t bytes() const { return bytes_; }
    const uint64_t* bits() const { return bits_.data(); }

private:
    static constexpr uint32_t kOut = UINT32_MAX;
    std::vector<uint32_t> position_;
    std::vector<uint32_t> members_;
    std::vector<uint64_t> bits_;
    uint64_t bytes_ = 0;
};

// Interference between tracked values by dense number. Up to kMatrixLimit values it is a bit
// matrix: a pair recorded again costs nothing and every neighbour is met once; a value that meets
// a whole live set takes it in a word at a time, into its own row only, and finish() makes the
// matrix symmetric. Beyond that a
// matrix would outgrow the function, so the pairs are gathered as one list and then turned into
// neighbour lists. There a pair may be recorded more than once (the first-fit placement does not
// mind); whenever the list has doubled it is compacted, so it stays within twice the distinct
// pairs.
class Interference {
public:
    explicit Interference(const QZ6502DenseIds& tracked) : tracked_(tracked) {}

    // Whether the graph is the bit matrix, whose cost stays bounded however many values are
    // alive at once.
    bool isMatrix() const { return useMatrix_; }

    // Empties the graph for the values tracked now.
    void reset() {
        useMatrix_ = tracked_.size() <= kMatrixLimit;
        if (useMatrix_) matrix_.reset(tracked_.size(), tracked_.size());
        pairs_.clear();
        compactedSize_ = 0;
    }

    void edge(uint32_t a, uint32_t b) {
        const uint32_t x = tracked_.indexOf(a), y = tracked_.indexOf(b);
        if (x != QZ6502DenseIds::kAbsent && y != QZ6502DenseIds::kAbsent) edgeBetween(x, y);
    }
    void edgeBetween(uint32_t x, uint32_t y) {
        if (x == y) return;
        if (useMatrix_) {
            matrix_.set(x, y);
            matrix_.set(y, x);
            return;
        }
        pairs_.push_back(x < y ? std::make_pair(x, y) : std::make_pair(y, x));
        if (pairs_.size() >= 2 * compactedSize_ + kCompactionSlack) compact();
    }

    // x meets every member of the live set but itself.
    void meetAll(uint32_t x, const LiveSet& live) {
        if (!useMatrix_) {
            for (uint32_t other : live.members()) edgeBetween(x, other);
            return;
        }
        uint64_t* row = matrix_.row(x);
        const uint64_t* members = live.bits();
        for (size_t w = 0; w < matrix_.wordsPerRow(); ++w) row[w] |= members[w];
        row[x / 64] &= ~(uint64_t{1} << (x % 64));
    }

    // Builds the neighbour lists; no edge may be added afterwards.
    void finish() {
        if (useMatrix_) {
            for (uint32_t x = 0; x < tracked_.size(); ++x) matrix_.forEach(x, [&](uint32_t y) { matrix_.set(y, x); });
            return;
        }
        start_.assign(tracked_.size() + 1, 0);
        for (const auto& [x, y] : pairs_) {
            ++start_[x + 1];
            ++start_[y + 1];
        }
        for (size_t n = 0; n < tracked_.size(); ++n) start_[n + 1] += start_[n];
        fill_.assign(start_.begin(), start_.end() - 1);
        neighbours_.resize(2 * pairs_.size());
        for (const auto& [x, y] : pairs_) {
            neighbours_[fill_[x]++] = y;
            neighbours_[fill_[y]++] = x;
        }
    }
    template <class F>
    void forEachNeighbour(uint32_t x, F&& visit) const {
        if (useMatrix_) {
            matrix_.forEach(x, visit);
            return;
        }
        for (size_t k = start_[x]; k < start_[x + 1]; ++k) visit(neighbours_[k]);
    }

private:
    // 2048 values take a matrix of half a megabyte.
    static constexpr uint32_t kMatrixLimit = 2048;
    static constexpr size_t kCompactionSlack = 4096;

    void compact() {
        std::sort(pairs_.begin(), pairs_.end());
        pairs_.erase(std::unique(pairs_.begin(), pairs_.end()), pairs_.end());
        compactedSize_ = pairs_.size();
    }

    const QZ6502DenseIds& tracked_;
    bool useMatrix_ = true;
    QZ6502BitRows matrix_;
    std::vector<std::pair<uint32_t, uint32_t>> pairs_;
    size_t compactedSize_ = 0;
    std::vector<size_t> start_, fill_;
    std::vector<uint32_t> neighbours_;
};

// Pairs of values of one width that may lie on the same bytes though an instruction writes one
// while it reads the other (a result and its operand, a phi and the value it takes on an edge):
// never on parts of each other, only wholly or apart. Equal homes save a frame slot and make the
// copy between them write nothing new.
class Coincidences {
public:
    void reset(uint32_t bound) {
        start_.assign(bound + 1, 0);
        pairs_.clear();
        finished_ = false;
    }
    void add(uint32_t x, uint32_t y) {
        if (x != y) pairs_.emplace_back(x, y);
    }
    bool empty() const { return pairs_.empty(); }
    template <class F>
    void forEachPartner(uint32_t x, F&& visit) {
        if (!finished_) finish();
        for (size_t k = start_[x]; k < start_[x + 1]; ++k) visit(partners_[k]);
    }

private:
    void finish() {
        for (const auto& [x, y] : pairs_) ++start_[x + 1], ++start_[y + 1];
        for (size_t n = 1; n < start_.size(); ++n) start_[n] += start_[n - 1];
        fill_.assign(start_.begin(), start_.end() - 1);
        partners_.resize(2 * pairs_.size());
        for (const auto& [x, y] : pairs_) partners_[fill_[x]++] = y, partners_[fill_[y]++] = x;
        finished_ = true;
    }

    std::vector<std::pair<uint32_t, uint32_t>> pairs_;
    std::vector<size_t> start_, fill_;
    std::vector<uint32_t> partners_;
    bool finished_ = false;
};

// The instructions whose selection reads byte k of each operand before it writes byte k of the
// result and never reads an operand byte after writing a later result byte (the carry chains and
// the bitwise operations, low byte first; a phi's copy on each edge), or reads every operand byte
// before it writes any (the routines that take both operands in the staging bytes).
bool writesEachByteAfterReadingIt(const QZIRInsn& insn) {
    switch (static_cast<QZIROpcode>(insn.opcode())) {
        case QZIROpcode::Phi:
        case QZIROpcode::Add:
        case QZIROpcode::Sub:
        case QZIROpcode::And:
        case QZIROpcode::Or:
        case QZIROpcode::Xor:
        case QZIROpcode::Mul:
        case QZIROpcode::SDiv:
        case QZIROpcode::UDiv:
        case QZIROpcode::SRem:
        case QZIROpcode::URem:
        case QZIROpcode::FAdd:
        case QZIROpcode::FSub:
        case QZIROpcode::FMul:
        case QZIROpcode::FDiv:
            return true;
        default:
            return false;
    }
}

// x joins the live set and meets every member already there.
void join(uint32_t x, uint64_t width, LiveSet& live, Interference& graph) {
    if (live.contains(x)) return;
    graph.meetAll(x, live);
    live.add(x, width);
}

// The working storage of slot assignment, kept from one function to the next so that a module
// of many small functions does not allocate it afresh for each. Everything is emptied before use.
struct Scratch {
    QZ6502DenseIds tracked;
    std::vector<uint64_t> widths;
    QZ6502Liveness liveness;
    Interference graph{tracked};
    LiveSet live;
    std::vector<uint32_t> edgeLive;
    std::vector<uint64_t> base;
    std::vector<std::pair<uint64_t, uint64_t>> taken;
    // By dense number: some call runs while the value is still to be read.
    std::vector<char> outlivesCall;
    // By dense number: the value lives in the zero-page pool, and its offset there.
    std::vector<char> inPool;
    std::vector<uint64_t> poolBase;
    Coincidences coincide;
    std::vector<uint64_t> partners;
};

// The most bytes of zero page, at most `most`, that one block of the function's ranges still
// holds (0 when none is free). Asks on a copy of the cursor, so nothing is taken.
uint64_t largestZeroPageBlock(uint64_t most, const QZ6502FnCtx& ctx) {
    auto fits = [&](uint64_t width) {
        QZ6502FnCtx probe;
        probe.zpRanges = ctx.zpRanges;
        probe.zpRangeIndex = ctx.zpRangeIndex;
        probe.nextZp = ctx.nextZp;
        return QZ6502Backend::tryAllocateZPWidth(width, probe) >= 0;
    };
    uint64_t low = 0, high = most;  // fits(low) holds; the answer lies in [low, high]
    while (low < high) {
        const uint64_t mid = low + (high - low + 1) / 2;
        if (fits(mid)) low = mid;
        else high = mid - 1;
    }
    return low;
}


Scratch& scratchOfThisThread() {
    static thread_local Scratch scratch;
    return scratch;
}

}  // namespace

void QZ6502Backend::computeFrameSlotsForCtx(QZ6502FnCtx& ctx, const std::set<uint32_t>& pinnedSet) {
    const QZIRFunction& fn = *ctx.fn;
    Scratch& scratch = scratchOfThisThread();
    // Tracked values in slot order, numbered by that order.
    QZ6502DenseIds& tracked = scratch.tracked;
    std::vector<uint64_t>& widths = scratch.widths;
    tracked.clear();
    widths.clear();
    auto track = [&](const QZIRValue* value) {
        if (!value || tracked.contains(value->valueId()) || pinnedSet.count(value->valueId())) return;
        if (ctx.copiedLoads.count(value->valueId())) return;  // its bytes go straight to its user
        if (ctx.directLocals.lookup(value->valueId())) return;  // an address never built
        if (ctx.foldedConstants.lookup(value->valueId())) return;  // written as an immediate
        if (ctx.structResultsInRoom.count(value->valueId())) return;  // its user takes it from the room
        if (ctx.widenedFloats.lookup(value->valueId())) return;  // its store writes the float's bytes
        uint64_t w = byteWidthForType(value->type());
        if (w == 0) return;
        tracked.add(value->valueId());
        widths.push_back(w);
    };
    const uint32_t paramCount = static_cast<uint32_t>(fn.paramTypes().size());
    // A plain parameter is read where the caller pushed it: an SSA value is never written again,
    // so a copy in the frame would only hold the same bytes twice. A struct parameter arrives as
    // an address and is copied into a home of its own.
    auto readInPlace = [&](uint32_t id) {
        const QZIRValue* value = fn.borrowedValueForId(id);
        return value && !pinnedSet.count(id) && !value->type().is(QZIRTypeKind::Agg) &&
               byteWidthForType(value->type()) != 0;
    };
    for (uint32_t id = 0; id < paramCount; ++id)
        if (!readInPlace(id)) track(fn.borrowedValueForId(id));
    auto placeParametersInPlace = [&] {
        uint64_t offset = kFirstSlot + ctx.spFrameSize + kReturnAddressBytes;
        for (uint32_t id = 0; id < paramCount; ++id) {
            if (readInPlace(id)) ctx.spFrameBase[id] = offset;
            offset += parameterBytes(fn.paramTypes()[id]);
        }
    };
    for (const auto& block : fn.blocks()) {
        for (const auto& phi : block->phiNodes()) track(phi->result().get());
        for (const auto& insn : block->instructions()) {
            track(insn->result().get());
            track(insn->memoryResult().get());
        }
        if (const auto& term = block->terminator()) {
            track(term->result().get());
            track(term->memoryResult().get());
        }
    }
    ctx.spFrameSize = 0;
    ctx.spFrameSizeIsLowerBound = false;
    if (tracked.size() == 0) {
        placeParametersInPlace();
        return;
    }
    scratch.liveness.compute(fn, tracked);
    std::vector<char>& outlivesCall = scratch.outlivesCall;
    outlivesCall.assign(tracked.size(), 0);
    const bool poolAllowed = ctx.callFreeZeroPage;
    const QZ6502BitRows& liveOut = scratch.liveness.liveOut();
    Interference& graph = scratch.graph;
    graph.reset();
    auto numberOf = [&](const QZIRValuePtr& value) {
        return value ? tracked.indexOf(value->valueId()) : QZ6502DenseIds::kAbsent;
    };

    // Overlapping lifetimes, walking each block backwards from its live-out set. The frame size
    // the budget check reports is the true one: the walk goes on past the budget, since a graph
    // of up to kMatrixLimit values costs little however many of them are alive at once. Beyond
    // that, values alive at once would cost their square in neighbour pairs, so the walk stops
    // once the live values certainly need more frame bytes than the budget: those some call is
    // already known to outlive (all of them where no value may go to zero page), or all but what
    // the whole zero page could hold. The frame size is then that lower bound, refused at once.
    const bool mayStopEarly = !graph.isMatrix();
    constexpr uint64_t kZeroPageBytes = 256;
    LiveSet& live = scratch.live;
    live.reset(tracked.size());
    uint64_t frameBytesLive = 0;  // of the live values that certainly take frame bytes
    auto takesFrameBytes = [&](uint32_t x) { return !poolAllowed || outlivesCall[x]; };
    auto enter = [&](uint32_t x) {
        if (live.contains(x)) return;
        join(x, widths[x], live, graph);
        if (takesFrameBytes(x)) frameBytesLive += widths[x];
    };
    auto leave = [&](uint32_t x) {
        if (!live.contains(x)) return;
        live.remove(x, widths[x]);
        if (takesFrameBytes(x)) frameBytesLive -= widths[x];
    };
    auto frameBytesAtLeast = [&] {
        return std::max(frameBytesLive, live.bytes() > kZeroPageBytes ? live.bytes() - kZeroPageBytes : 0);
    };
    auto pastBudget = [&] { return mayStopEarly && frameBytesAtLeast() > kFrameBudget; };
    for (size_t b = 0; b < fn.blocks().size(); ++b) {
        const QZIRBlock& block = *fn.blocks()[b];
        live.clear();
        frameBytesLive = 0;
        liveOut.forEach(b, [&](uint32_t x) {
            if (!pastBudget()) enter(x);
        });
        auto step = [&](const QZIRInsn& insn) {
            // What is live here is read after the call returns: all of it but the call's result.
            // An inline-assembly block may JSR to code that uses the shared zero page: what lives
            // across it is kept as across a call.
            if (qz6502::mayRunOtherCode(insn) || insn.is(QZIROpcode::Asm)) {
                const uint32_t result = numberOf(insn.result());
                for (uint32_t x : live.members()) {
                    if (x == result || outlivesCall[x]) continue;
                    outlivesCall[x] = 1;
                    if (poolAllowed) frameBytesLive += widths[x];
                }
            }
            if (const uint32_t result = numberOf(insn.result()); result != QZ6502DenseIds::kAbsent) {
                graph.meetAll(result, live);
                leave(result);
            }
            if (const uint32_t memory = numberOf(insn.memoryResult()); memory != QZ6502DenseIds::kAbsent)
                leave(memory);
            for (const auto& operand : insn.operands()) {
                if (pastBudget()) return;  // refused anyway: each join stays cheap
                if (!operand.isUse()) continue;
                if (const uint32_t used = tracked.indexOf(operand.valueId); used != QZ6502DenseIds::kAbsent)
                    enter(used);
            }
            // A load copied by this instruction reads its address here.
            if (auto copied = ctx.copiedLoadsAt.find(&insn); copied != ctx.copiedLoadsAt.end())
                for (uint32_t loaded : copied->second)
                    if (const uint32_t pointer = tracked.indexOf(ctx.copiedLoads.at(loaded).pointer);
                        pointer != QZ6502DenseIds::kAbsent)
                        enter(pointer);
        };
        auto overBudget = [&] {
            if (!pastBudget()) return false;
            ctx.spFrameSize = frameBytesAtLeast();
            ctx.spFrameSizeIsLowerBound = true;
            return true;
        };
        if (overBudget()) return;
        if (block.terminator()) step(*block.terminator());
        for (auto it = block.instructions().rbegin(); it != block.instructions().rend(); ++it) {
            if (overBudget()) return;
            step(**it);
        }
        // The phis are written together at the end of each predecessor and read nothing here:
        // every phi result meets everything live on entry and every other phi result, used or not.
        for (const auto& phi : block.phiNodes()) {
            if (overBudget()) return;
            if (const uint32_t result = numberOf(phi->result()); result != QZ6502DenseIds::kAbsent) enter(result);
        }
        if (overBudget()) return;
        for (const auto& phi : block.phiNodes())
            if (const uint32_t result = numberOf(phi->result()); result != QZ6502DenseIds::kAbsent) leave(result);
    }

    Coincidences& coincide = scratch.coincide;
    coincide.reset(tracked.size());

    // Parameters all interfere, used or not.
    for (uint32_t a = 0; a < paramCount; ++a)
        for (uint32_t b = a + 1; b < paramCount; ++b) graph.edge(a, b);

    // A phi's result must not share bytes with anything live at the end of a predecessor, nor
    // with what the predecessor's terminator reads.
    std::vector<uint32_t>& edgeLive = scratch.edgeLive;
    for (size_t b = 0; b < fn.blocks().size(); ++b) {
        const auto& term = fn.blocks()[b]->terminator();
        if (!term) continue;
        // What is live at the end of the block, with what the terminator reads.
        edgeLive.clear();
        liveOut.forEach(b, [&](uint32_t x) { edgeLive.push_back(x); });
        for (const auto& operand : term->operands())
            if (operand.isUse())
                if (const uint32_t used = tracked.indexOf(operand.valueId); used != QZ6502DenseIds::kAbsent)
                    edgeLive.push_back(used);
        // The copies of every successor are written before the branch, so the phi results of
        // one successor must not share bytes with those of another either. A phi may lie on the
        // very bytes of the value it takes on this edge, whose copy then writes what is there:
        // a value a loop carries round a call keeps one home.
        for (const auto& operand : term->operands()) {
            if (operand.kind != QZIROperandKind::Block) continue;
            auto target = operand.block();
            if (!target) continue;
            const size_t earlierPhis = edgeLive.size();
            for (const auto& phi : target->phiNodes()) {
                const uint32_t result = numberOf(phi->result());
                if (result == QZ6502DenseIds::kAbsent) continue;
                const QZIROperand* incoming = QZ6502PhiIncoming(*phi, *fn.blocks()[b]);
                const uint32_t own =
                    incoming && incoming->isUse() ? tracked.indexOf(incoming->valueId) : QZ6502DenseIds::kAbsent;
                const bool mayCoincide = own != QZ6502DenseIds::kAbsent && widths[own] == widths[result];
                if (mayCoincide) coincide.add(result, own);
                for (size_t k = 0; k < earlierPhis; ++k)
                    if (!mayCoincide || edgeLive[k] != own) graph.edgeBetween(result, edgeLive[k]);
            }
            for (const auto& phi : target->phiNodes())
                if (const uint32_t result = numberOf(phi->result()); result != QZ6502DenseIds::kAbsent)
                    edgeLive.push_back(result);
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
            // fields were written, whatever its width. Where each byte of the result is written
            // after the same byte of the operands is read, or only after every operand byte is
            // read, the result may lie on the very bytes of an operand as wide as itself.
            const uint32_t result = numberOf(insn.result());
            if (result == QZ6502DenseIds::kAbsent || widths[result] < 2) return;
            const bool fieldByField = insn.is(QZIROpcode::AggBuild);
            const bool inPlace = writesEachByteAfterReadingIt(insn);
            for (const auto& operand : insn.operands()) {
                if (!operand.isUse()) continue;
                const uint32_t used = tracked.indexOf(operand.valueId);
                if (used == QZ6502DenseIds::kAbsent) continue;
                if (inPlace && widths[used] == widths[result])
                    coincide.add(result, used);
                else if (fieldByField || widths[used] >= 2)
                    graph.edgeBetween(result, used);
            }
        });
    }

    graph.finish();

    // First fit in slot order, in one of two places. A value that some call outlives needs a
    // frame slot, one per level of a recursion; one that no call outlives can live in zero page
    // shared by every function, as the callee that overwrites it runs only where it is dead
    // (the pool, below). Values of one place only keep apart from each other.
    constexpr uint64_t kUnplaced = UINT64_MAX;
    std::vector<uint64_t>& base = scratch.base;
    std::vector<uint64_t>& poolBase = scratch.poolBase;
    std::vector<char>& inPool = scratch.inPool;
    std::vector<std::pair<uint64_t, uint64_t>>& taken = scratch.taken;
    std::vector<uint64_t>& partners = scratch.partners;
    const std::vector<char>& outlives = scratch.outlivesCall;
    inPool.assign(tracked.size(), 0);
    if (poolAllowed)
        for (uint32_t x = 0; x < tracked.size(); ++x) inPool[x] = !outlives[x];
    // With keepPool, the pool's values keep the offsets of poolBase, which a pass over more pool
    // values gave them: they stay apart from each other, and only the frame is laid out afresh.
    // With shareBytes, a value takes the bytes of one it may coincide with where they are free.
    auto firstFit = [&](bool keepPool, bool shareBytes) {
        base.assign(tracked.size(), kUnplaced);
        // A context that already holds slots keeps them in view, as neighbours already placed.
        ctx.spFrameBase.forEach([&](uint32_t id, uint64_t slot) {
            if (const uint32_t x = tracked.indexOf(id); x != QZ6502DenseIds::kAbsent) base[x] = slot;
        });
        uint64_t frameEnd = kFirstSlot, poolEnd = 0;
        for (uint32_t x = 0; x < tracked.size(); ++x) {
            const uint64_t w = widths[x];
            const bool pool = inPool[x];
            if (base[x] == kUnplaced && pool && keepPool) base[x] = poolBase[x];
            if (base[x] != kUnplaced) {
                (pool ? poolEnd : frameEnd) = std::max(pool ? poolEnd : frameEnd, base[x] + w);
                continue;
            }
            taken.clear();
            graph.forEachNeighbour(x, [&](uint32_t other) {
                if (base[other] != kUnplaced && inPool[other] == pool)
                    taken.push_back({base[other], base[other] + widths[other]});
            });
            // The bytes of a value it may coincide with, when they are free; else it keeps apart
            // from every such value, as a part of one may not lie on a part of the other.
            std::optional<uint64_t> shared;
            partners.clear();
            coincide.forEachPartner(x, [&](uint32_t other) {
                if (base[other] != kUnplaced && inPool[other] == pool) partners.push_back(base[other]);
            });
            for (uint64_t at : partners) {
                if (!shareBytes) break;
                auto clashes = [&](uint64_t first, uint64_t last) { return first < at + w && at < last; };
                bool free = true;
                for (const auto& [first, last] : taken) free = free && !clashes(first, last);
                for (uint64_t other : partners) free = free && (other == at || !clashes(other, other + w));
                if (free) {
                    shared = at;
                    break;
                }
            }
            if (shared) {
                base[x] = *shared;
                (pool ? poolEnd : frameEnd) = std::max(pool ? poolEnd : frameEnd, *shared + w);
                continue;
            }
            for (uint64_t at : partners) taken.push_back({at, at + w});
            std::sort(taken.begin(), taken.end());
            uint64_t candidate = pool ? 0 : kFirstSlot;
            for (const auto& [first, last] : taken)
                if (candidate < last && first < candidate + w) candidate = last;
            base[x] = candidate;
            (pool ? poolEnd : frameEnd) = std::max(pool ? poolEnd : frameEnd, candidate + w);
        }
        return std::make_pair(frameEnd, poolEnd);
    };

    size_t idBound = 0;
    for (uint32_t x = 0; x < tracked.size(); ++x) idBound = std::max(idBound, size_t{tracked.idAt(x)} + 1);
    ctx.spFrameBase.reserve(tracked.size(), idBound);
    // The pool first, then the frame. When zero page has less room than the pool needs, the pool's
    // values that lie within the room keep their offsets there, and those beyond it go to the frame.
    const std::vector<char> poolWanted = inPool;
    auto layOut = [&](bool shareBytes) {
        inPool = poolWanted;
        auto ends = firstFit(false, shareBytes);
        const uint64_t room = largestZeroPageBlock(ends.second, ctx);
        if (ends.second > room) {
            poolBase.assign(base.begin(), base.end());
            for (uint32_t x = 0; x < tracked.size(); ++x)
                if (inPool[x] && poolBase[x] + widths[x] > room) inPool[x] = 0;
            ends = firstFit(true, shareBytes);
        }
        return ends;
    };
    // Sharing bytes where it may saves slots and copies, but first fit can lose a byte by it where
    // the shared bytes split a gap: the frame is laid out both ways, and sharing is kept unless the
    // other way is smaller.
    auto [maxEnd, poolSize] = layOut(true);
    if (maxEnd > kFirstSlot && !coincide.empty()) {
        const std::vector<uint64_t> sharedBase = base;
        const std::vector<char> sharedInPool = inPool;
        const auto apart = layOut(false);
        if (apart < std::make_pair(maxEnd, poolSize)) {
            std::tie(maxEnd, poolSize) = apart;
        } else {
            base = sharedBase;
            inPool = sharedInPool;
        }
    }
    const int64_t poolAddress = poolSize > 0 ? tryAllocateZPWidth(poolSize, ctx) : 0;
    for (uint32_t x = 0; x < tracked.size(); ++x) {
        if (inPool[x]) {
            ctx.zpBase[tracked.idAt(x)] = static_cast<uint64_t>(poolAddress) + base[x];
            ctx.callFreeValues.insert(tracked.idAt(x));
        } else {
            ctx.spFrameBase[tracked.idAt(x)] = base[x];
        }
    }
    ctx.spFrameSize = maxEnd - kFirstSlot;
    placeParametersInPlace();
}
