#include "frontend/TypeCells.h"

#include <memory>
#include <utility>

QZTypePtr* QZTypeCells::cellInArenaOf(const void* carved, QZTypePtr type) {
    QZArena& arena = QZArena::holding(carved);
    // The arena's only attachment is its type cells, made with its first typed node.
    auto* cells = static_cast<QZTypeCells*>(arena.attachment());
    if (!cells) {
        auto made = std::make_unique<QZTypeCells>();
        cells = made.get();
        arena.attach(std::move(made));
    }
    return cells->cellFor(std::move(type));
}

QZTypePtr* QZTypeCells::cellFor(QZTypePtr type) {
    const QZType* key = type.get();
    for (const Entry& recent : recent_) {
        if (recent.type == key) return recent.cell;
    }
    QZTypePtr* cell = find(key);
    if (!cell) cell = add(std::move(type));
    recent_[nextRecent_] = Entry{key, cell};
    nextRecent_ = (nextRecent_ + 1) % kRecent;
    return cell;
}

size_t QZTypeCells::slotOf(const QZType* type) const {
    // Fibonacci hashing: the high bits of the product spread addresses that differ in any bit.
    const uint64_t product = reinterpret_cast<uintptr_t>(type) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(product >> 32) & (index_.size() - 1);
}

QZTypePtr* QZTypeCells::find(const QZType* type) const {
    if (index_.empty()) return nullptr;
    for (size_t slot = slotOf(type);; slot = (slot + 1) & (index_.size() - 1)) {
        const Entry& entry = index_[slot];
        if (entry.type == type) return entry.cell;
        if (!entry.type) return nullptr;
    }
}

QZTypePtr* QZTypeCells::add(QZTypePtr type) {
    if ((cells_.size() + 1) * 2 > index_.size()) grow();
    const QZType* key = type.get();
    QZTypePtr* cell = &cells_.emplace_back(std::move(type));
    size_t slot = slotOf(key);
    while (index_[slot].type) slot = (slot + 1) & (index_.size() - 1);
    index_[slot] = Entry{key, cell};
    return cell;
}

void QZTypeCells::grow() {
    std::vector<Entry> old = std::exchange(index_, std::vector<Entry>(index_.empty() ? 64 : index_.size() * 2));
    for (const Entry& entry : old) {
        if (!entry.type) continue;
        size_t slot = slotOf(entry.type);
        while (index_[slot].type) slot = (slot + 1) & (index_.size() - 1);
        index_[slot] = entry;
    }
}
