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
#include "common/FlatLookup.h"
#include "frontend/Type.h"

class QZTypeCells final : public QZArena::Attachment {
public:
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
        auto [cell, added] = index_.tryEmplace(type.get(), nullptr);
        if (added) *cell = &cells_.emplace_back(std::move(type));
        return *cell;
    }

    // How many distinct types the table holds.
    size_t size() const { return cells_.size(); }

private:
    static QZTypeCells& attachTo(QZArena& arena);

    // Every type's cell by the type's address.
    QZFlatLookup<const QZType*, QZTypePtr*> index_;
    // The cells; a deque keeps them where they are as it grows.
    std::deque<QZTypePtr> cells_;
};
