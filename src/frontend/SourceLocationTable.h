// qz::location::GrowingTable: an append-only table whose entries never move, numbered from 0.
// Entries live in blocks reached through a directory of fixed size, so a reader holding an
// entry's number reads it with no lock while another thread appends: appending never moves a
// block nor rewrites a directory slot once set. Appends are serialised by the caller (the
// location table appends under the lock that also guards its look-ups). Block b holds twice as
// many entries as block b - 1, so a directory of a few dozen slots reaches any number a process
// can hold, and a table that is never appended to costs just its directory.
//
// Blocks are allocated as raw storage and entries made in place, so a block costs memory only
// for the pages its entries reach.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace qz::location {

namespace detail {

template <class T>
T* newBlock(uint64_t size) {
    return static_cast<T*>(::operator new(sizeof(T) * size, std::align_val_t(alignof(T))));
}

// Destroys the first `made` entries of a block and frees it.
template <class T>
void freeBlock(T* entries, uint64_t made) {
    for (uint64_t at = 0; at < made; ++at) entries[at].~T();
    ::operator delete(entries, std::align_val_t(alignof(T)));
}

}  // namespace detail

template <class T, unsigned kFirstBlockBits>
class GrowingTable {
public:
    static constexpr unsigned kBlockCount = 64 - kFirstBlockBits;
    static constexpr uint64_t kFirstBlockSize = uint64_t{1} << kFirstBlockBits;
    static_assert(kFirstBlockBits < 32, "the directory reaches every 64-bit number");

    GrowingTable() = default;
    GrowingTable(const GrowingTable&) = delete;
    GrowingTable& operator=(const GrowingTable&) = delete;
    ~GrowingTable() {
        const uint64_t count = size();
        for (unsigned block = 0; block < kBlockCount; ++block) {
            T* entries = blocks_[block].load(std::memory_order_relaxed);
            if (!entries) break;
            detail::freeBlock(entries, std::min(blockSize(block), count - blockStart(block)));
        }
    }

    uint64_t size() const { return size_.load(std::memory_order_acquire); }

    // Makes an entry at the end and returns its number. Callers serialise their appends.
    template <class... Args>
    uint64_t append(Args&&... args) {
        const uint64_t index = size_.load(std::memory_order_relaxed);
        const unsigned block = blockOf(index);
        std::atomic<T*>& slot = blocks_[block];
        T* entries = slot.load(std::memory_order_relaxed);
        if (!entries) {
            entries = detail::newBlock<T>(blockSize(block));
            slot.store(entries, std::memory_order_release);
        }
        new (entries + (index - blockStart(block))) T(std::forward<Args>(args)...);
        size_.store(index + 1, std::memory_order_release);
        return index;
    }

    // Any number below size(), from any thread.
    const T& operator[](uint64_t index) const {
        const unsigned block = blockOf(index);
        return blocks_[block].load(std::memory_order_acquire)[index - blockStart(block)];
    }

private:
    // Block b starts at kFirstBlockSize * (2^b - 1).
    static unsigned blockOf(uint64_t index) {
        return static_cast<unsigned>(std::bit_width(index / kFirstBlockSize + 1)) - 1;
    }
    static uint64_t blockStart(unsigned block) {
        return kFirstBlockSize * ((uint64_t{1} << block) - 1);
    }
    static uint64_t blockSize(unsigned block) { return kFirstBlockSize << block; }

    std::atomic<T*> blocks_[kBlockCount]{};
    std::atomic<uint64_t> size_{0};
};

}  // namespace qz::location
