// Block-level liveness of SSA values for frame slot assignment. A block's instruction list is its
// phis, its ordinary instructions and its terminator. A phi is copied at the end of each
// predecessor, so its incoming value is a use at the end of the predecessor it arrives from (live
// out of that block only, whatever it is, also the result of another phi of the same block), and
// its result is defined on entry to its own block.
//
// Only the values a caller tracks take part (the liveness of one value never depends on another):
// they are numbered densely, and every set is a bit set over those numbers, so a function costs a
// few words per block rather than a tree node per value.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ir/IRFunction.h"

// Dense numbers 0..n-1 for value ids, in the order they were added.
class QZ6502DenseIds {
public:
    static constexpr uint32_t kAbsent = UINT32_MAX;

    // The id's number; an id added twice keeps its first number.
    uint32_t add(uint32_t id);
    uint32_t indexOf(uint32_t id) const {
        if (id < byId_.size() && byId_[id] != kAbsent) return byId_[id];
        if (sparse_.empty()) return kAbsent;
        auto found = sparse_.find(id);
        return found == sparse_.end() ? kAbsent : found->second;
    }
    bool contains(uint32_t id) const { return indexOf(id) != kAbsent; }
    uint32_t idAt(uint32_t index) const { return ids_[index]; }
    uint32_t size() const { return static_cast<uint32_t>(ids_.size()); }
    // Forgets every id and keeps the storage.
    void clear();

private:
    // Ids are handed out counting up from 0, so a table indexed by id is the usual case; an id far
    // beyond the others (hand-made or read IR) goes to the map instead of growing the table.
    std::vector<uint32_t> byId_;
    std::unordered_map<uint32_t, uint32_t> sparse_;
    std::vector<uint32_t> ids_;
};

// Rows of bit sets over dense numbers below a fixed bound, kept in one array: a row per block.
class QZ6502BitRows {
public:
    // Empties the rows and sizes them afresh, keeping the storage.
    void reset(size_t rows, uint32_t bound) {
        wordsPerRow_ = (bound + 63) / 64;
        words_.assign(rows * wordsPerRow_, 0);
    }

    bool test(size_t row, uint32_t n) const { return (words_[row * wordsPerRow_ + n / 64] >> (n % 64)) & 1; }
    void set(size_t row, uint32_t n) { words_[row * wordsPerRow_ + n / 64] |= uint64_t{1} << (n % 64); }
    uint64_t* row(size_t r) { return words_.data() + r * wordsPerRow_; }
    const uint64_t* row(size_t r) const { return words_.data() + r * wordsPerRow_; }
    size_t wordsPerRow() const { return wordsPerRow_; }

    // Calls visit(n) for every member of a row, ascending.
    template <class F>
    void forEach(size_t r, F&& visit) const {
        const uint64_t* words = row(r);
        for (size_t w = 0; w < wordsPerRow_; ++w)
            for (uint64_t bits = words[w]; bits != 0; bits &= bits - 1)
                visit(static_cast<uint32_t>(w * 64 + static_cast<unsigned>(__builtin_ctzll(bits))));
    }

private:
    size_t wordsPerRow_ = 0;
    std::vector<uint64_t> words_;
};

// One object serves function after function, so its storage is allocated once.
class QZ6502Liveness {
public:
    void compute(const QZIRFunction& fn, const QZ6502DenseIds& tracked);
    // Row b: the tracked values live on exit from block b (the function's block order).
    const QZ6502BitRows& liveOut() const { return liveOut_; }

private:
    std::vector<std::pair<const QZIRBlock*, size_t>> positions_;
    // Successors of block b: successorList_[successorStart_[b] .. successorStart_[b + 1]).
    std::vector<size_t> successorStart_, successorList_;
    // phiUse_ row b: the incoming values that the phis of b's successors read on the edges from b.
    QZ6502BitRows use_, def_, phiUse_, liveIn_, liveOut_;
};

// The operand a phi takes on the edge from block `from`: the first pair naming that block, or none
// (also for an instruction that is not a phi with a result).
const QZIROperand* QZ6502PhiIncoming(const QZIRInsn& phi, const QZIRBlock& from);

// Calls visit for every instruction of the block in order: phis, ordinary instructions,
// terminator.
template <class F>
void QZ6502ForEachInsn(const QZIRBlock& block, F&& visit) {
    for (const auto& phi : block.phiNodes()) visit(*phi);
    for (const auto& insn : block.instructions()) visit(*insn);
    if (block.terminator()) visit(*block.terminator());
}
