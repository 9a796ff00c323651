/*
 * Computes which tracked values are live at the block boundaries of a function. One pass over the
 * blocks gathers local reads, definitions, edges and phi inputs as bit rows, and a backward
 * iteration then combines them until they settle. Rows are indexed by block position and bits by
 * the caller's dense numbers, so the id set must stay unchanged while the results are read. Every
 * working table is reset at the start of a computation, which lets one object serve many
 * functions.
 */
#include "codegen6502/Liveness.h"

#include <algorithm>
#include <utility>

namespace {

// A table indexed by id stays within this many entries per tracked value (plus a little).
constexpr uint64_t kTableSlackPerId = 8;
constexpr uint64_t kTableSlack = 1024;

}  // namespace

const QZIROperand* QZ6502PhiIncoming(const QZIRInsn& phi, const QZIRBlock& from) {
    if (!phi.is(QZIROpcode::Phi) || !phi.result()) return nullptr;
    const auto& ops = phi.operands();
    // Operands come in pairs of block and value; the i + 1 bound keeps an unpaired last operand
    // from being read as a block without its value.
    for (size_t i = 0; i + 1 < ops.size(); i += 2)
        if (ops[i].kind == QZIROperandKind::Block && ops[i].block().get() == &from) return &ops[i + 1];
    return nullptr;
}

uint32_t QZ6502DenseIds::add(uint32_t id) {
    if (const uint32_t known = indexOf(id); known != kAbsent) return known;
    const auto index = static_cast<uint32_t>(ids_.size());
    ids_.push_back(id);
    if (id < byId_.size()) {
        byId_[id] = index;
    } else if (id <= kTableSlackPerId * ids_.size() + kTableSlack) {
        // The first id added may be up to 8 * 1 + 1024 = 1032 to land in the table; 1033 goes to
        // the map. If the table later grows past such an id, its slot holds kAbsent, so indexOf
        // still falls through to the map.
        byId_.resize(static_cast<size_t>(id) + 1, kAbsent);
        byId_[id] = index;
    } else {
        sparse_.emplace(id, index);
    }
    return index;
}

void QZ6502DenseIds::clear() {
    // Resetting only the slots of known ids costs time by their count, not by the table's length.
    // It has to happen before ids_ is emptied.
    for (uint32_t id : ids_)
        if (id < byId_.size()) byId_[id] = kAbsent;
    sparse_.clear();
    ids_.clear();
}

void QZ6502Liveness::compute(const QZIRFunction& fn, const QZ6502DenseIds& tracked) {
    const auto& blocks = fn.blocks();
    const size_t count = blocks.size();

    // Block positions by address, to find a terminator's targets among the function's blocks.
    positions_.clear();
    for (size_t b = 0; b < count; ++b) positions_.emplace_back(blocks[b].get(), b);
    std::sort(positions_.begin(), positions_.end());
    auto positionOf = [&](const QZIRBlock* block) -> size_t {
        // Pairing the address with 0 sorts at or before the block's own entry, so the search lands
        // on it; a block outside the function yields count.
        auto found = std::lower_bound(positions_.begin(), positions_.end(), std::make_pair(block, size_t{0}));
        return found != positions_.end() && found->first == block ? found->second : count;
    };

    successorStart_.assign(count + 1, 0);
    successorList_.clear();
    use_.reset(count, tracked.size());
    def_.reset(count, tracked.size());
    phiUse_.reset(count, tracked.size());
    auto define = [&](size_t b, const QZIRInsn& insn) {
        for (const auto* result : {&insn.result(), &insn.memoryResult()}) {
            if (!*result) continue;
            const uint32_t n = tracked.indexOf((*result)->valueId());
            if (n != QZ6502DenseIds::kAbsent) def_.set(b, n);
        }
    };
    for (size_t b = 0; b < count; ++b) {
        const QZIRBlock& block = *blocks[b];
        // Phi results are defined before any instruction is scanned, so reading one in its own
        // block does not make it live on entry.
        for (const auto& phi : block.phiNodes()) define(b, *phi);
        auto read = [&](const QZIRInsn& insn) {
            // An instruction reads its operands before it defines its results.
            for (const auto& operand : insn.operands()) {
                if (!operand.isUse()) continue;
                const uint32_t n = tracked.indexOf(operand.valueId);
                if (n != QZ6502DenseIds::kAbsent && !def_.test(b, n)) use_.set(b, n);
            }
            define(b, insn);
        };
        for (const auto& insn : block.instructions()) read(*insn);
        if (const auto& term = block.terminator()) {
            read(*term);
            for (const auto& operand : term->operands()) {
                if (operand.kind != QZIROperandKind::Block) continue;
                auto target = operand.block();
                const size_t position = target ? positionOf(target.get()) : count;
                if (position == count) continue;
                successorList_.push_back(position);
                for (const auto& phi : target->phiNodes()) {
                    const QZIROperand* incoming = QZ6502PhiIncoming(*phi, block);
                    if (!incoming || !incoming->isUse()) continue;
                    const uint32_t n = tracked.indexOf(incoming->valueId);
                    // This read is kept out of use_ because it happens at the end of the block: a
                    // value defined in b itself is then live out of b but not live into it.
                    if (n != QZ6502DenseIds::kAbsent) phiUse_.set(b, n);
                }
            }
        }
        successorStart_[b + 1] = successorList_.size();
    }

    // Round robin, last block first, until nothing changes.
    liveOut_.reset(count, tracked.size());
    liveIn_.reset(count, tracked.size());
    const size_t words = use_.wordsPerRow();
    for (bool changed = true; changed;) {
        changed = false;
        // Going backward lets a block see the fresh live-in rows of successors placed after it
        // within the same sweep; loops need further sweeps. Bits are only ever gained, so the
        // iteration ends.
        for (size_t b = count; b-- > 0;) {
            uint64_t* out = liveOut_.row(b);
            uint64_t* in = liveIn_.row(b);
            for (size_t w = 0; w < words; ++w) {
                uint64_t o = phiUse_.row(b)[w];
                for (size_t k = successorStart_[b]; k < successorStart_[b + 1]; ++k)
                    o |= liveIn_.row(successorList_[k])[w];
                // If value 3 is defined in block 0 and read in its successor block 1, block 1 has
                // bit 3 live in; block 0 gets it in o, and its definition masks it out of i.
                const uint64_t i = use_.row(b)[w] | (o & ~def_.row(b)[w]);
                if (o != out[w] || i != in[w]) changed = true;
                out[w] = o;
                in[w] = i;
            }
        }
    }
}
