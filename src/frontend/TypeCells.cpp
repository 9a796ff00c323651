#include "frontend/TypeCells.h"

#include <utility>

QZTypeCells& QZTypeCells::attachTo(QZArena& arena) {
    auto made = std::make_unique<QZTypeCells>();
    QZTypeCells& cells = *made;
    arena.attach(std::move(made));
    return cells;
}

QZTypePtr* QZTypeCells::add(size_t slot, QZTypePtr&& type) {
    const QZType* key = type.get();
    QZTypePtr* cell = &cells_.emplace_back(std::move(type));
    if (cells_.size() * 2 <= mask_ + 1) {
        index_[slot] = Entry{key, cell};
        return cell;
    }
    // Twice the size: every entry finds its place anew.
    std::unique_ptr<Entry[]> old = std::exchange(index_, std::make_unique<Entry[]>((mask_ + 1) * 2));
    const size_t oldSize = mask_ + 1;
    mask_ = oldSize * 2 - 1;
    for (size_t n = 0; n < oldSize; ++n) {
        if (old[n].type) place(old[n]);
    }
    place(Entry{key, cell});
    return cell;
}

void QZTypeCells::place(Entry entry) {
    size_t slot = slotOf(entry.type);
    while (index_[slot].type) slot = (slot + 1) & mask_;
    index_[slot] = entry;
}
