// QZNodeArena: the memory that one parser's syntax-tree nodes are carved from.
//
// A program has several nodes per source line, and taking each from the general heap (and
// handing each back) costs more than building it. The parser instead makes its nodes with
// std::allocate_shared and a QZNodeAllocator: nodes are carved one after the other from large
// chunks, freeing one only counts it, and the chunks go back all at once when the last node is
// freed and the parser is gone. Callers still see plain shared_ptrs, whoever holds a node and
// for however long.
//
// The allocator holds nothing, so a node's shared_ptr control block carries no copy of it. A
// node finds its arena instead through the slab it sits in: chunks are cut into slabs of a
// fixed, aligned size, and each slab starts with a pointer to the arena. The arena counts one
// reference for its owner and one for every node not yet freed.
//
// Carving happens on the parser's thread only, inside a Carving scope; nodes may be freed from
// any thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "common/AssertionFailure.h"
#include "common/HugePages.h"

class QZNodeArena {
public:
    // Slabs are this size and aligned to it; no node comes near it in size.
    static constexpr size_t kSlab = size_t{64} << 10;

    // A new arena with one reference, the caller's.
    static QZNodeArena* create() { return new QZNodeArena; }
    QZNodeArena(const QZNodeArena&) = delete;
    QZNodeArena& operator=(const QZNodeArena&) = delete;

    void retain() { references_.fetch_add(1, std::memory_order_relaxed); }
    void release() {
        if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    // Makes `arena` the one this thread's node allocators carve from, for the scope's life.
    class Carving {
    public:
        explicit Carving(QZNodeArena* arena) : previous_(current()) { current() = arena; }
        ~Carving() { current() = previous_; }
        Carving(const Carving&) = delete;
        Carving& operator=(const Carving&) = delete;

    private:
        QZNodeArena* previous_;
    };

    // Memory for one node of the current carving scope's arena; counts a reference.
    static void* allocateInCurrent(size_t bytes, size_t alignment) {
        QZNodeArena* arena = current();
        QZ_REQUIRE_MSG(arena != nullptr, "a node allocator was used outside a carving scope");
        return arena->allocate(bytes, alignment);
    }

    // Gives back a node's memory: the slab it sits in names its arena.
    static void deallocate(void* memory) {
        const auto slab = reinterpret_cast<uintptr_t>(memory) & ~(uintptr_t{kSlab} - 1);
        reinterpret_cast<const SlabHeader*>(slab)->arena->release();
    }

private:
    struct alignas(std::max_align_t) SlabHeader {
        QZNodeArena* arena;
    };

    QZNodeArena() = default;
    ~QZNodeArena() {
        for (const Chunk& chunk : chunks_) ::operator delete(chunk.start, chunk.alignment);
    }

    static QZNodeArena*& current() {
        thread_local QZNodeArena* tCurrent = nullptr;
        return tCurrent;
    }

    void* allocate(size_t bytes, size_t alignment) {
        QZ_REQUIRE_MSG(bytes + alignment <= kSlab - sizeof(SlabHeader), "node too large for a slab");
        size_t skip = (alignment - reinterpret_cast<uintptr_t>(next_) % alignment) % alignment;
        if (skip + bytes > left_) {
            startSlab();
            skip = (alignment - reinterpret_cast<uintptr_t>(next_) % alignment) % alignment;
        }
        std::byte* result = next_ + skip;
        next_ = result + bytes;
        left_ -= skip + bytes;
        retain();
        return result;
    }

    // Moves to the next slab of the current chunk, or to a new chunk.
    void startSlab() {
        if (nextSlab_ == chunkEnd_) startChunk();
        new (nextSlab_) SlabHeader{this};
        next_ = nextSlab_ + sizeof(SlabHeader);
        left_ = kSlab - sizeof(SlabHeader);
        nextSlab_ += kSlab;
    }

    void startChunk() {
        // Chunks grow with the tree, so a small program takes little and a large one few
        // chunks. The large ones are whole huge pages: the tree is written once, front to back,
        // and a fault per 4 KB page would cost more than building the nodes on it.
        const size_t size = kSlab << std::min<size_t>(chunks_.size(), kDoublings);
        const std::align_val_t alignment{size >= kHugePage ? kHugePage : kSlab};
        auto* start = static_cast<std::byte*>(::operator new(size, alignment));
        chunks_.push_back(Chunk{start, alignment});
        QZAdviseHugePages(start, size);
        nextSlab_ = start;
        chunkEnd_ = start + size;
    }

    struct Chunk {
        void* start;
        std::align_val_t alignment;
    };
    static constexpr size_t kDoublings = 6;  // up to 4 MB
    static constexpr size_t kHugePage = size_t{2} << 20;

    std::atomic<uint64_t> references_{1};
    std::vector<Chunk> chunks_;
    std::byte* next_ = nullptr;  // in the current slab
    size_t left_ = 0;            // in the current slab
    std::byte* nextSlab_ = nullptr;
    std::byte* chunkEnd_ = nullptr;
};

// A standard allocator that carves from the current QZNodeArena (see QZNodeArena::Carving). It
// holds no state: every copy is interchangeable with every other.
template <class T>
class QZNodeAllocator {
public:
    using value_type = T;

    QZNodeAllocator() = default;
    template <class U>
    QZNodeAllocator(const QZNodeAllocator<U>&) {}

    T* allocate(size_t n) {
        return static_cast<T*>(QZNodeArena::allocateInCurrent(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* memory, size_t) { QZNodeArena::deallocate(memory); }

    template <class U>
    bool operator==(const QZNodeAllocator<U>&) const {
        return true;
    }
};
