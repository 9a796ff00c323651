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
#include <vector>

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
    ~QZNodeArena() = default;

    void startBlock(size_t atLeast) {
        // Blocks grow with the tree, so a small program takes little and a large one few blocks.
        const size_t size = std::max(atLeast, std::min(kLargestBlock, kFirstBlock << std::min<size_t>(blocks_.size(), 6)));
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
        next_ = blocks_.back().get();
        left_ = size;
    }

    static constexpr size_t kFirstBlock = size_t{16} << 10;
    static constexpr size_t kLargestBlock = size_t{1} << 20;

    std::atomic<uint64_t> references_{1};
    std::vector<std::unique_ptr<std::byte[]>> blocks_;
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
