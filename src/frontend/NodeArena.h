// QZNodeArena: the memory that one parser's syntax-tree nodes are carved from.
//
// A program has several nodes per source line, and taking each from the general heap (and
// handing each back) costs more than building it. The parser instead makes its nodes with
// std::allocate_shared and a QZNodeAllocator: nodes are carved one after the other from large
// blocks, freeing one does nothing, and the blocks go back all at once when the arena is no
// longer referenced. Every allocator copy (the parser's, and the one inside every node's
// shared_ptr control block) holds a reference, so the blocks outlive every node carved from
// them, whoever holds the node and for however long. Callers still see plain shared_ptrs.
//
// Carving happens on the parser's thread only; references may be dropped from any thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "common/HugePages.h"

class QZNodeArena {
public:
    // A new arena with one reference, the caller's.
    static QZNodeArena* create() { return new QZNodeArena; }
    QZNodeArena(const QZNodeArena&) = delete;
    QZNodeArena& operator=(const QZNodeArena&) = delete;

    void retain() { references_.fetch_add(1, std::memory_order_relaxed); }
    void release() {
        if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    void* allocate(size_t bytes, size_t alignment) {
        size_t skip = (alignment - reinterpret_cast<uintptr_t>(next_) % alignment) % alignment;
        if (skip + bytes > left_) {
            startBlock(bytes + alignment);
            skip = (alignment - reinterpret_cast<uintptr_t>(next_) % alignment) % alignment;
        }
        std::byte* result = next_ + skip;
        next_ = result + bytes;
        left_ -= skip + bytes;
        return result;
    }

private:
    QZNodeArena() = default;
    ~QZNodeArena() {
        for (const Block& block : blocks_) ::operator delete(block.start, block.alignment);
    }

    void startBlock(size_t atLeast) {
        // Blocks grow with the tree, so a small program takes little and a large one few
        // blocks. The large ones are whole huge pages: the tree is written once, front to back,
        // and a fault per 4 KB page would cost more than building the nodes on it.
        size_t size = std::max(atLeast, kFirstBlock << std::min<size_t>(blocks_.size(), kDoublings));
        std::align_val_t alignment{alignof(std::max_align_t)};
        if (size >= kHugePage) {
            size = (size + kHugePage - 1) / kHugePage * kHugePage;
            alignment = std::align_val_t{kHugePage};
        }
        next_ = static_cast<std::byte*>(::operator new(size, alignment));
        blocks_.push_back(Block{next_, alignment});
        QZAdviseHugePages(next_, size);
        left_ = size;
    }

    struct Block {
        void* start;
        std::align_val_t alignment;
    };
    static constexpr size_t kFirstBlock = size_t{16} << 10;
    static constexpr size_t kDoublings = 8;  // up to 4 MB
    static constexpr size_t kHugePage = size_t{2} << 20;

    std::atomic<uint64_t> references_{1};
    std::vector<Block> blocks_;
    std::byte* next_ = nullptr;
    size_t left_ = 0;
};

// A standard allocator over a QZNodeArena; each copy holds a reference to the arena.
template <class T>
class QZNodeAllocator {
public:
    using value_type = T;

    explicit QZNodeAllocator(QZNodeArena* arena) : arena_(arena) { arena_->retain(); }
    // An allocator over an arena of its own.
    static QZNodeAllocator fresh() {
        QZNodeArena* arena = QZNodeArena::create();
        QZNodeAllocator allocator(arena);
        arena->release();
        return allocator;
    }
    QZNodeAllocator(const QZNodeAllocator& other) : arena_(other.arena_) { arena_->retain(); }
    template <class U>
    QZNodeAllocator(const QZNodeAllocator<U>& other) : arena_(other.arena()) {
        arena_->retain();
    }
    QZNodeAllocator& operator=(const QZNodeAllocator& other) {
        other.arena_->retain();
        arena_->release();
        arena_ = other.arena_;
        return *this;
    }
    ~QZNodeAllocator() { arena_->release(); }

    T* allocate(size_t n) { return static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T))); }
    // The memory goes back with the arena.
    void deallocate(T*, size_t) {}

    QZNodeArena* arena() const { return arena_; }
    template <class U>
    bool operator==(const QZNodeAllocator<U>& other) const {
        return arena_ == other.arena();
    }

private:
    QZNodeArena* arena_;
};
