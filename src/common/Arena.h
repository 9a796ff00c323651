// QZArena: memory that many small, shared objects of one program are carved from.
//
// A program has several syntax-tree nodes and IR objects per source line, and taking each from
// the general heap (and handing each back) costs more than building it. Such objects are made
// with std::allocate_shared and a QZArenaAllocator (IR objects) or QZMakeNode (syntax-tree
// nodes) instead: they are carved one after the other from large chunks, freeing one only
// counts it, and the chunks go back all at once when the last object is freed and the arena's
// owner is gone. Callers still hold plain counted references, whoever holds an object and for
// however long.
//
// An object finds its arena through the slab it sits in: chunks are cut into slabs of a fixed,
// aligned size, and each slab starts with a pointer to the arena. The arena counts one reference
// for its owner and one for every object not yet freed.
//
// Carving happens on the owner's thread only, inside a Carving scope; objects may be freed from
// any thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "common/AssertionFailure.h"

// Under AddressSanitizer the arena marks what no object may touch: memory not carved yet, a gap
// after every object, and every object given back. An overflow from one object into the next,
// or a use after the object was freed, is then reported as it would be for heap memory.
#if defined(__SANITIZE_ADDRESS__)
#define QZ_ARENA_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_ARENA_POISONING 1
#endif
#endif
#ifdef QZ_ARENA_POISONING
#include <sanitizer/asan_interface.h>
#endif

class QZArena {
public:
    // Slabs are this size and aligned to it; no object carved comes near it in size.
    static constexpr size_t kSlab = size_t{64} << 10;

    // A new arena with one reference, the caller's.
    static QZArena* create() { return new QZArena; }
    QZArena(const QZArena&) = delete;
    QZArena& operator=(const QZArena&) = delete;

    void retain() { references_.fetch_add(1, std::memory_order_relaxed); }
    void release() {
        if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    // Makes `arena` the one this thread's allocators carve from, for the scope's life.
    class Carving {
    public:
        explicit Carving(QZArena* arena) : previous_(current()) { current() = arena; }
        ~Carving() { current() = previous_; }
        Carving(const Carving&) = delete;
        Carving& operator=(const Carving&) = delete;

    private:
        QZArena* previous_;
    };

    // The arena of this thread's innermost carving scope; null outside every scope.
    static QZArena*& current() {
        thread_local QZArena* tCurrent = nullptr;
        return tCurrent;
    }

    // Memory for one object; counts a reference. Only while a reference is held.
    void* allocate(size_t bytes, size_t alignment) {
        QZ_REQUIRE_MSG(bytes + alignment + kRedZone <= kSlab - sizeof(SlabHeader),
                       "object too large for an arena slab");
        // Objects start on the sanitizer's granule, so that the gap after each is exact.
        alignment = std::max(alignment, kGranule);
        size_t skip = (alignment - reinterpret_cast<uintptr_t>(next_) % alignment) % alignment;
        if (skip + bytes + kRedZone > left_) {
            startSlab();
            skip = (alignment - reinterpret_cast<uintptr_t>(next_) % alignment) % alignment;
        }
        std::byte* result = next_ + skip;
        next_ = result + bytes + kRedZone;
        left_ -= skip + bytes + kRedZone;
        unpoison(result, bytes);
        retain();
        return result;
    }

    // Takes over memory some other record of the run is done with, to carve from before asking
    // the heap for more: `start` comes from ::operator new(bytes, kChunkAlignment), `bytes` is a
    // whole number of slabs, and the arena frees it with the rest. Owner's thread only.
    static constexpr std::align_val_t kChunkAlignment{kSlab};
    void adoptChunk(void* start, size_t bytes) {
        QZ_REQUIRE_MSG(bytes % kSlab == 0 && reinterpret_cast<uintptr_t>(start) % kSlab == 0,
                       "an adopted chunk is whole, aligned slabs");
        poison(start, bytes);
        spare_.push_back(Chunk{static_cast<std::byte*>(start), bytes});
    }
    // Frees the adopted memory not carved from yet (the owner has nothing more to make).
    void dropSpare() {
        for (const Chunk& spare : spare_) freeChunk(spare.start, spare.bytes);
        spare_.clear();
    }

    // Gives back an object's memory (`bytes` long), whichever arena it came from.
    static void deallocate(void* memory, size_t bytes) {
        QZArena& arena = holding(memory);
        poison(memory, bytes);
        arena.release();
    }

    // The arena an object was carved from: its slab names it.
    static QZArena& holding(const void* memory) {
        const auto slab = reinterpret_cast<uintptr_t>(memory) & ~(uintptr_t{kSlab} - 1);
        return *reinterpret_cast<const SlabHeader*>(slab)->arena;
    }

    // Something a user keeps with the arena's objects: it lives until the arena goes, after the
    // last object carved from it. An arena holds one; whoever sets it reads it back by its class.
    class Attachment {
    public:
        virtual ~Attachment() = default;
    };
    Attachment* attachment() const { return attachment_.get(); }
    void attach(std::unique_ptr<Attachment> attachment) { attachment_ = std::move(attachment); }

private:
    struct alignas(std::max_align_t) SlabHeader {
        QZArena* arena;
    };

    QZArena() = default;
    ~QZArena() {
        // The attachment may still point into the memory.
        attachment_.reset();
        for (const Chunk& chunk : chunks_) freeChunk(chunk.start, chunk.bytes);
        dropSpare();
    }

#ifdef QZ_ARENA_POISONING
    static constexpr size_t kGranule = 8;
    static constexpr size_t kRedZone = 16;
    static void poison(const void* start, size_t bytes) { ASAN_POISON_MEMORY_REGION(start, bytes); }
    static void unpoison(const void* start, size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(start, bytes); }
#else
    static constexpr size_t kGranule = 1;
    static constexpr size_t kRedZone = 0;
    static void poison(const void*, size_t) {}
    static void unpoison(const void*, size_t) {}
#endif

    static void freeChunk(std::byte* start, size_t bytes) {
        unpoison(start, bytes);
        ::operator delete(start, kChunkAlignment);
    }

    // Moves to the next slab of the current chunk, or to a new chunk.
    void startSlab() {
        if (nextSlab_ == chunkEnd_) startChunk();
        unpoison(nextSlab_, sizeof(SlabHeader));
        new (nextSlab_) SlabHeader{this};
        next_ = nextSlab_ + sizeof(SlabHeader);
        left_ = kSlab - sizeof(SlabHeader);
        nextSlab_ += kSlab;
    }

    void startChunk() {
        if (!spare_.empty()) {
            nextSlab_ = spare_.back().start;
            chunkEnd_ = nextSlab_ + spare_.back().bytes;
            chunks_.push_back(spare_.back());
            spare_.pop_back();
            return;
        }
        // Chunks grow with the program, so a small one takes little and a large one few chunks;
        // never past 1 MB, the size of what the parser hands over (see adoptChunk), so that the
        // last chunk of a large tree leaves little unused. Aligned to a slab only: a larger
        // alignment makes the heap look for that much more and leave the front unused.
        const size_t size = kSlab << std::min<size_t>(chunks_.size(), kDoublings);
        auto* start = static_cast<std::byte*>(::operator new(size, kChunkAlignment));
        poison(start, size);
        chunks_.push_back(Chunk{start, size});
        nextSlab_ = start;
        chunkEnd_ = start + size;
    }

    // A run of whole slabs: one the arena carves from, or adopted memory not carved from yet.
    struct Chunk {
        std::byte* start;
        size_t bytes;
    };
    static constexpr size_t kDoublings = 4;  // up to 1 MB

    std::atomic<uint64_t> references_{1};
    std::unique_ptr<Attachment> attachment_;
    std::vector<Chunk> chunks_;  // carved from
    std::vector<Chunk> spare_;
    std::byte* next_ = nullptr;  // in the current slab
    size_t left_ = 0;            // in the current slab
    std::byte* nextSlab_ = nullptr;
    std::byte* chunkEnd_ = nullptr;
};

// A fresh arena, current for the scope's life; objects carved from it outlive the scope.
class QZArenaScope {
public:
    QZArenaScope() : arena_(QZArena::create()), carving_(arena_) {}
    ~QZArenaScope() { arena_->release(); }
    QZArenaScope(const QZArenaScope&) = delete;
    QZArenaScope& operator=(const QZArenaScope&) = delete;

private:
    QZArena* arena_;
    QZArena::Carving carving_;
};

// A standard allocator that carves from the current QZArena (see QZArena::Carving) and refuses
// to work outside a carving scope. It holds no state: every copy is interchangeable with every
// other, so a shared_ptr's control block carries no copy of it.
template <class T>
class QZArenaAllocator {
public:
    using value_type = T;

    QZArenaAllocator() = default;
    template <class U>
    QZArenaAllocator(const QZArenaAllocator<U>&) {}

    T* allocate(size_t n) {
        QZArena* arena = QZArena::current();
        QZ_REQUIRE_MSG(arena != nullptr, "an arena allocator was used outside a carving scope");
        return static_cast<T*>(arena->allocate(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* memory, size_t n) { QZArena::deallocate(memory, n * sizeof(T)); }

    template <class U>
    bool operator==(const QZArenaAllocator<U>&) const {
        return true;
    }
};
