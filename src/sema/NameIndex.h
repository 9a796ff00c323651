// QZNameIndex: finds positions in a list of names that its owner keeps, by hash.
//
// An open-addressed table of positions, each with its name's hash, at most half full: a search
// walks one short run of slots and compares a name only where the hashes agree. The index holds
// no names; the owner hands in how to read the name at a position.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

class QZNameIndex {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    static uint32_t hashOf(std::string_view name) {
        return static_cast<uint32_t>(std::hash<std::string_view>{}(name));
    }

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Forgets every position; keeps the room.
    void clear();
    // Room for this many positions without growing.
    void reserve(size_t count);

    // The position whose name, as nameAt(position) reads it, is `name`; kNone when none is.
    // `hash` is hashOf(name).
    template <class NameAt>
    uint32_t find(std::string_view name, uint32_t hash, NameAt&& nameAt) const {
        if (slots_.empty()) return kNone;
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.position == kNone) return kNone;
            if (slot.hash == hash && nameAt(slot.position) == name) return slot.position;
        }
    }
    // Adds a position under its name's hash; the name must not be held already.
    void insert(uint32_t position, uint32_t hash);
    // Every position p held becomes newPosition[p].
    void renumber(const std::vector<uint32_t>& newPosition);

private:
    struct Slot {
        uint32_t hash;
        uint32_t position;
    };
    static constexpr size_t kFewestSlots = 16;
    void resize(size_t slotCount);
    void place(Slot slot);

    std::vector<Slot> slots_;
    size_t count_ = 0;
};
