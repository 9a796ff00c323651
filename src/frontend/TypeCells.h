// QZTypeCells: where the syntax-tree nodes carved from one arena keep their resolved types.
//
// A node holds its resolved type as one pointer to a cell holding the QZTypePtr, rather than the
// 16-byte shared pointer itself: most nodes are never typed, and the typed ones share a few
// types. The cells of an arena's nodes sit in a table kept with the arena (an arena attachment):
// one cell per distinct type object, holding its type until the arena goes, after the last node
// carved from it. A cell therefore stays where it is while any node points to it, and so does a
// reference to the type read through it.
//
// Thread rule: the nodes of a tree get their types on the one thread that analyses the tree;
// nothing else reads or writes an arena's table while that runs, so the table takes no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "common/Arena.h"
#include "frontend/Type.h"

class QZTypeCells final : public QZArena::Attachment {
public:
    QZTypeCells() : index_(std::make_unique<Entry[]>(kFirstIndexSize)), mask_(kFirstIndexSize - 1) {}

    // The cells of the arena `carved` was carved from, made with the arena's first typed node.
    static QZTypeCells& ofArenaHolding(const void* carved) {
        QZArena& arena = QZArena::holding(carved);
        // The arena's only attachment is its type cells.
        auto* cells = static_cast<QZTypeCells*>(arena.attachment());
        return cells ? *cells : attachTo(arena);
    }

    // The cell holding `type` (never null), made on the first asking. Takes `type` over only
    // when it makes the cell.
    QZTypePtr* cellFor(QZTypePtr&& type) {
        const QZType* key = type.get();
        for (size_t slot = slotOf(key);; slot = (slot + 1) & mask_) {
            const Entry& entry = index_[slot];
            if (entry.type == key) return entry.cell;
            if (!entry.type) return add(slot, std::move(type));
        }
    }

    // How many distinct types the table holds.
    size_t size() const { return cells_.size(); }

private:
    struct Entry {
        const QZType* type = nullptr;
        QZTypePtr* cell = nullptr;
    };

    static QZTypeCells& attachTo(QZArena& arena);
    // Makes the cell of `type`, whose place in the index is the free `slot`.
    QZTypePtr* add(size_t slot, QZTypePtr&& type);
    void place(Entry entry);
    size_t slotOf(const QZType* type) const {
        // The high bits of the product depend on every bit of the address.
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(type) * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }

    // Every type's cell by the type's address: open addressing, never more than half full.
    static constexpr size_t kFirstIndexSize = 512;
    std::unique_ptr<Entry[]> index_;
    size_t mask_;
    // The cells; a deque keeps them where they are as it grows.
    std::deque<QZTypePtr> cells_;
};
