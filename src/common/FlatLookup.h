// QZFlatLookup: a table from small keys to small values for hot look-ups (the lowering's block
// positions and symbol ids by name, the syntax tree's type cells by type). Open addressing with linear probing over one array
// of power-of-two size, so an insertion makes no node and a look-up usually touches one slot.
//
// Entries are only added, never removed one by one; clear() empties the table at once by moving
// on to a new generation, keeping the array for the next function. A pointer handed out by find
// or tryEmplace holds until the next insertion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

template <class Key, class Value, class Hash = std::hash<Key>>
class QZFlatLookup {
public:
    Value* find(const Key& key) { return const_cast<Value*>(std::as_const(*this).find(key)); }
    const Value* find(const Key& key) const {
        if (slots_.empty()) return nullptr;
        for (size_t i = slotFor(key);; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (slot.generation != generation_) return nullptr;
            if (slot.key == key) return &slot.value;
        }
    }

    // The key's value; `value` is added when the key has none. True when it was added.
    std::pair<Value*, bool> tryEmplace(const Key& key, Value value) {
        if ((size_ + 1) * 4 > slots_.size() * 3) grow();
        size_t i = slotFor(key);
        for (; slots_[i].generation == generation_; i = (i + 1) & mask()) {
            if (slots_[i].key == key) return {&slots_[i].value, false};
        }
        slots_[i] = Slot{key, std::move(value), generation_};
        ++size_;
        return {&slots_[i].value, true};
    }

    // Sets the key's value, adding the key when it has none.
    void assign(const Key& key, Value value) {
        auto [slot, added] = tryEmplace(key, value);
        if (!added) *slot = std::move(value);
    }

    // Room for `count` entries without growing on the way.
    void reserve(size_t count) {
        while (count * 4 > slots_.size() * 3) grow();
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void clear() {
        size_ = 0;
        if (++generation_ != 0) return;
        // The generation counter wrapped: slots of a long-past generation would read as live.
        for (Slot& slot : slots_) slot.generation = 0;
        generation_ = 1;
    }

private:
    struct Slot {
        Key key{};
        Value value{};
        uint32_t generation = 0;  // live only when equal to the table's
    };

    size_t mask() const { return slots_.size() - 1; }

    // Fibonacci hashing spreads keys whose hashes differ only in high bits (aligned pointers,
    // whose standard hash is the address itself) over the low bits the mask keeps.
    size_t slotFor(const Key& key) const {
        uint64_t mixed = static_cast<uint64_t>(Hash{}(key)) * 0x9E3779B97F4A7C15u;
        return static_cast<size_t>(mixed >> 32) & mask();
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        uint32_t oldGeneration = generation_;
        slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        generation_ = 1;
        for (Slot& slot : old) {
            if (slot.generation != oldGeneration) continue;
            size_t i = slotFor(slot.key);
            while (slots_[i].generation == generation_) i = (i + 1) & mask();
            slots_[i] = Slot{std::move(slot.key), std::move(slot.value), generation_};
        }
    }

    std::vector<Slot> slots_;
    size_t size_ = 0;
    uint32_t generation_ = 1;
};
