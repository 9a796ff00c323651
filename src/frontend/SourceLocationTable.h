// qz::location::StableTable: an append-only table whose entries never move, numbered from 0.
// Entries live in blocks reached through a directory of fixed size, so a reader holding an
// entry's number reads it with no lock while another thread appends: appending never moves a
// block nor rewrites a directory slot once set. Appends are serialised by the caller (the
// location table appends under the lock that also guards its look-ups).
//
// Blocks are allocated as raw storage and entries made in place, so a block costs memory only
// for the pages its entries reach.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace qz::location {

template <class T, uint32_t kBlockSize, uint32_t kBlockCount>
class StableTable {
public:
    static constexpr uint32_t kCapacity = kBlockSize * kBlockCount;
    static_assert(kBlockSize > 0 && kBlockCount > 0 && kCapacity / kBlockSize == kBlockCount,
                  "the capacity must fit an entry number");

    StableTable() = default;
    StableTable(const StableTable&) = delete;
    StableTable& operator=(const StableTable&) = delete;
    ~StableTable() {
        const uint32_t count = size();
        for (uint32_t block = 0; block < kBlockCount; ++block) {
            T* entries = blocks_[block].load(std::memory_order_relaxed);
            if (!entries) break;
            for (uint32_t at = 0; at < kBlockSize && block * kBlockSize + at < count; ++at)
                entries[at].~T();
            ::operator delete(entries, std::align_val_t(alignof(T)));
        }
    }

    uint32_t size() const { return size_.load(std::memory_order_acquire); }
    bool full() const { return size() == kCapacity; }

    // Makes an entry at the end and returns its number. Callers serialise their appends and
    // check full() first.
    template <class... Args>
    uint32_t append(Args&&... args) {
        const uint32_t index = size_.load(std::memory_order_relaxed);
        std::atomic<T*>& slot = blocks_[index / kBlockSize];
        T* entries = slot.load(std::memory_order_relaxed);
        if (!entries) {
            entries = static_cast<T*>(
                ::operator new(sizeof(T) * kBlockSize, std::align_val_t(alignof(T))));
            slot.store(entries, std::memory_order_release);
        }
        new (entries + index % kBlockSize) T(std::forward<Args>(args)...);
        size_.store(index + 1, std::memory_order_release);
        return index;
    }

    // Any number below size(), from any thread.
    const T& operator[](uint32_t index) const {
        return blocks_[index / kBlockSize].load(std::memory_order_acquire)[index % kBlockSize];
    }

private:
    std::atomic<T*> blocks_[kBlockCount]{};
    std::atomic<uint32_t> size_{0};
};

}  // namespace qz::location
