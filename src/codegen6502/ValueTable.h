// QZ6502ValueTable: one fact about the values of one function (a home, a label) by value id.
// The generator asks it for every operand byte it writes, so a lookup is an index, not a tree
// walk: ids are handed out counting up from 0, and the entries sit in a vector indexed by id. An
// id far beyond the others (hand-made or read IR) goes to an ordered map instead of growing the
// vector. Walks visit the ids in ascending order, as a walk over a std::map would; unlike a map's,
// an entry may move when another is made, so no pointer to one is kept across operator[].
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

template <class T>
class QZ6502ValueTable {
public:
    // The entry of an id, made (value-initialised) when there is none.
    T& operator[](uint32_t id) {
        if (T* known = lookup(id)) return *known;
        if (id >= dense_.size()) {
            if (id > kDenseSlackPerEntry * (size() + 1) + kDenseSlack) return sparse_[id];
            dense_.resize(static_cast<size_t>(id) + 1);
        }
        ++denseCount_;
        return dense_[id].emplace();
    }

    // Makes room for `entries` more entries with ids below idBound, so that entries made in
    // ascending order do not move the vector again and again. Only room for ids that would go to
    // the vector is made.
    void reserve(size_t entries, size_t idBound) {
        dense_.reserve(std::min(idBound, kDenseSlackPerEntry * (size() + entries) + kDenseSlack));
    }

    // The entry of an id, or null.
    const T* lookup(uint32_t id) const {
        if (id < dense_.size() && dense_[id]) return &*dense_[id];
        if (sparse_.empty()) return nullptr;
        auto found = sparse_.find(id);
        return found == sparse_.end() ? nullptr : &found->second;
    }
    T* lookup(uint32_t id) { return const_cast<T*>(static_cast<const QZ6502ValueTable&>(*this).lookup(id)); }

    size_t count(uint32_t id) const { return lookup(id) ? 1 : 0; }
    const T& at(uint32_t id) const {
        if (const T* known = lookup(id)) return *known;
        throw std::out_of_range("QZ6502ValueTable::at: no entry for the value id");
    }

    void erase(uint32_t id) {
        if (id < dense_.size() && dense_[id]) {
            dense_[id].reset();
            --denseCount_;
        } else {
            sparse_.erase(id);
        }
    }
    void clear() {
        dense_.clear();
        sparse_.clear();
        denseCount_ = 0;
    }
    bool empty() const { return size() == 0; }
    size_t size() const { return denseCount_ + sparse_.size(); }

    // Calls visit(id, entry) for every entry, ids ascending.
    template <class F>
    void forEach(F&& visit) const {
        auto sparse = sparse_.begin();
        for (size_t id = 0; id < dense_.size(); ++id) {
            if (!dense_[id]) continue;
            for (; sparse != sparse_.end() && sparse->first < id; ++sparse) visit(sparse->first, sparse->second);
            visit(static_cast<uint32_t>(id), *dense_[id]);
        }
        for (; sparse != sparse_.end(); ++sparse) visit(sparse->first, sparse->second);
    }

private:
    // The vector stays within this many slots per entry (plus a little).
    static constexpr size_t kDenseSlackPerEntry = 8;
    static constexpr size_t kDenseSlack = 1024;

    std::vector<std::optional<T>> dense_;
    std::map<uint32_t, T> sparse_;
    size_t denseCount_ = 0;
};
