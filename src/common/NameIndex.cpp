/*
 * Each table size is 16 doubled some number of times, so masking a hash picks a slot, and growing
 * before the table passes half full leaves each probe an empty slot to stop at.
 */
#include "common/NameIndex.h"

void QZNameIndex::clear() {
    slots_.assign(slots_.size(), Slot{0, kNone});
    count_ = 0;
}

void QZNameIndex::reserve(size_t count) {
    size_t slotCount = kFewestSlots;
    while (slotCount < 2 * count) slotCount *= 2;
    if (slotCount > slots_.size()) resize(slotCount);
}

void QZNameIndex::insert(uint32_t position, uint32_t hash) {
    // Counts the new entry too: with 16 slots, the ninth insert doubles the table first.
    if (2 * (count_ + 1) > slots_.size()) grow();
    place({hash, position});
    ++count_;
}

void QZNameIndex::renumber(const std::vector<uint32_t>& newPosition) {
    for (Slot& slot : slots_) {
        // Hashes don't change, so entries stay in their slots.
        if (slot.position != kNone) slot.position = newPosition[slot.position];
    }
}

void QZNameIndex::grow() { resize(slots_.empty() ? kFewestSlots : 2 * slots_.size()); }

void QZNameIndex::resize(size_t slotCount) {
    std::vector<Slot> old(slotCount, Slot{0, kNone});
    old.swap(slots_);
    for (const Slot& slot : old) {
        if (slot.position != kNone) place(slot);
    }
}

void QZNameIndex::place(Slot slot) {
    const size_t mask = slots_.size() - 1;
    size_t i = slot.hash & mask;
    while (slots_[i].position != kNone) i = (i + 1) & mask;
    slots_[i] = slot;
}
