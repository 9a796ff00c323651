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

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "common/Arena.h"
#include "frontend/Type.h"

class QZTypeCells final : public QZArena::Attachment {
public:
    // The cell holding `type` (never null) among the cells of the arena `carved` sits in.
    static QZTypePtr* cellInArenaOf(const void* carved, QZTypePtr type);

    // The cell holding `type` (never null), made on the first asking.
    QZTypePtr* cellFor(QZTypePtr type);

    // How many distinct types the table holds.
    size_t size() const { return cells_.size(); }

private:
    struct Entry {
        const QZType* type = nullptr;
        QZTypePtr* cell = nullptr;
    };

    QZTypePtr* find(const QZType* type) const;
    QZTypePtr* add(QZTypePtr type);
    void grow();
    size_t slotOf(const QZType* type) const;

    // The last few types asked for: a node's type is mostly one of a handful (u8, u16, bool) or
    // that of a variable of the function being analysed.
    static constexpr size_t kRecent = 8;
    std::array<Entry, kRecent> recent_{};
    size_t nextRecent_ = 0;

    // Every type's cell by the type's address: open addressing, at most half full.
    std::vector<Entry> index_;
    // The cells; a deque keeps them where they are as it grows.
    std::deque<QZTypePtr> cells_;
};
