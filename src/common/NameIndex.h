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
    // `hash` is the name's hash by the one function the owner files all its names with:
    // hashOf, or its own where that suits its names better.
    template <class NameAt>
    uint32_t find(std::string_view name, uint32_t hash, NameAt&& nameAt) const {
        if (slots_.empty()) return kNone;
        return slots_[slotFor(name, hash, nameAt)].position;
    }
    // Adds a position under its name's hash; the name must not be held already.
    void insert(uint32_t position, uint32_t hash);
    // The position whose name is `name`, as find gives it; when none is, adds `position` under
    // `hash` and returns it. One walk of the slots where find and then insert would take two.
    // nameAt is never asked for `position` itself, so the owner may add the name after.
    template <class NameAt>
    uint32_t findOrInsert(std::string_view name, uint32_t hash, uint32_t position, NameAt&& nameAt) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        Slot& slot = slots_[slotFor(name, hash, nameAt)];
        if (slot.position != kNone) return slot.position;
        slot = {hash, position};
        ++count_;
        return position;
    }
    // Every position p held becomes newPosition[p].
    void renumber(const std::vector<uint32_t>& newPosition);

private:
    struct Slot {
        uint32_t hash;
        uint32_t position;
    };
    static constexpr size_t kFewestSlots = 16;
    // The slot that holds the name, or the empty slot where it would go; there are slots.
    template <class NameAt>
    size_t slotFor(std::string_view name, uint32_t hash, NameAt& nameAt) const {
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.position == kNone) return i;
            if (slot.hash == hash && nameAt(slot.position) == name) return i;
        }
    }
    // Doubles the slots (or makes the first ones).
    void grow();
    void resize(size_t slotCount);
    void place(Slot slot);

    std::vector<Slot> slots_;
    size_t count_ = 0;
};
