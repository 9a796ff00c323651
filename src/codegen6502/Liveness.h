// Block-level liveness of SSA value ids, shared by frame slot assignment and the caller-save
// sets. A block's instruction list is its phis, its ordinary instructions and its terminator; a
// phi's incoming values count as uses of the phi's own block, so each is live out of every
// predecessor of that block.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>

#include "ir/IRFunction.h"

struct QZ6502Liveness {
    std::unordered_map<const QZIRBlock*, std::set<uint32_t>> use, def, liveIn, liveOut;

    static QZ6502Liveness compute(const QZIRFunction& fn);
};

// Calls visit for every instruction of the block in order: phis, ordinary instructions,
// terminator.
void QZ6502ForEachInsn(const QZIRBlock& block, const std::function<void(const QZIRInsn&)>& visit);
