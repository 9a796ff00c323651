// QZSpellingTable: the lexer's text records by spelling, so that every token of one spelling
// shares one record. It is looked up for every identifier and number, so it is a flat table
// with open addressing and a power-of-two size rather than a node-based map: a look-up costs a
// short hash, a mask and usually one comparison.
//
// The table only points at records; whoever fills it keeps the references and releases them
// (forEach visits each record once, in no particular order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "frontend/Token.h"

class QZSpellingTable {
public:
    // The record of that spelling, else null.
    const qz::token::TextRecord* find(std::string_view spelling) const {
        if (slots_.empty()) return nullptr;
        const uint64_t hash = hashOf(spelling);
        for (size_t i = hash & mask(); slots_[i].record; i = (i + 1) & mask()) {
            if (slots_[i].hash == hash && slots_[i].record->text == spelling) return slots_[i].record;
        }
        return nullptr;
    }

    // Adds a record under its own text, which no record in the table has yet.
    void insert(const qz::token::TextRecord* record) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        place(Slot{hashOf(record->text), record});
        ++count_;
    }

    template <class Visit>
    void forEach(Visit visit) const {
        for (const Slot& slot : slots_)
            if (slot.record) visit(slot.record);
    }

    size_t size() const { return count_; }

private:
    struct Slot {
        uint64_t hash = 0;
        const qz::token::TextRecord* record = nullptr;
    };

    // FNV-1a, with the bits mixed at the end so that the low bits the mask keeps depend on
    // every byte.
    static uint64_t hashOf(std::string_view text) {
        uint64_t hash = 0xcbf29ce484222325u;
        for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
        return hash ^ (hash >> 29);
    }

    size_t mask() const { return slots_.size() - 1; }

    void place(const Slot& slot) {
        size_t i = slot.hash & mask();
        while (slots_[i].record) i = (i + 1) & mask();
        slots_[i] = slot;
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        for (const Slot& slot : old)
            if (slot.record) place(slot);
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};
