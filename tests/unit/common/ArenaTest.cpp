// The arena that many small shared objects are carved from: objects keep their contents after
// the arena's scope is gone, whichever order and thread frees them; each object goes back to
// its own arena, whatever scope is open when it is freed; objects of mixed sizes and alignments
// never overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/Arena.h"
#include "common/AssertionFailure.h"

namespace {

// Objects of a few sizes and alignments, each filled with a pattern of its own so that two
// objects sharing memory show up.
struct Record {
    virtual ~Record() = default;
    virtual bool intact() const = 0;
};

template <size_t kBytes, size_t kAlignment = alignof(std::max_align_t)>
struct alignas(kAlignment) Filled : Record {
    explicit Filled(unsigned seed) : seed(seed) { std::memset(bytes, static_cast<int>(seed & 0xff), kBytes); }
    bool intact() const override {
        if (reinterpret_cast<uintptr_t>(this) % kAlignment != 0) return false;
        return std::all_of(bytes, bytes + kBytes, [&](unsigned char b) { return b == (seed & 0xff); });
    }
    unsigned seed;
    unsigned char bytes[kBytes];
};

template <class T>
std::shared_ptr<Record> make(unsigned seed) {
    return std::allocate_shared<T>(QZArenaAllocator<T>(), seed);
}

// Enough objects of mixed sizes to fill many slabs and several chunks.
std::vector<std::shared_ptr<Record>> makeRecords(int count) {
    std::vector<std::shared_ptr<Record>> records;
    for (int n = 0; n < count; ++n) {
        const auto seed = static_cast<unsigned>(n);
        switch (n % 4) {
            case 0: records.push_back(make<Filled<1>>(seed)); break;
            case 1: records.push_back(make<Filled<200>>(seed)); break;
            case 2: records.push_back(make<Filled<24, 64>>(seed)); break;
            default: records.push_back(make<Filled<7000>>(seed)); break;
        }
    }
    return records;
}

void expectIntact(const std::vector<std::shared_ptr<Record>>& records) {
    for (size_t n = 0; n < records.size(); ++n) EXPECT_TRUE(records[n]->intact()) << n;
}

// Frees the records in a scrambled order, half of them on another thread.
void freeScrambled(std::vector<std::shared_ptr<Record>> records) {
    std::shuffle(records.begin(), records.end(), std::mt19937(7));
    std::vector<std::shared_ptr<Record>> second(records.begin() + records.size() / 2, records.end());
    records.resize(records.size() / 2);
    std::thread other([moved = std::move(second)]() mutable { moved.clear(); });
    records.clear();
    other.join();
}

TEST(Arena, ObjectsOutliveTheScopeAndAreFreedInAnyOrderOnAnyThread) {
    std::vector<std::shared_ptr<Record>> records;
    {
        QZArenaScope scope;
        records = makeRecords(40000);
    }
    EXPECT_EQ(QZArena::current(), nullptr);
    expectIntact(records);
    freeScrambled(std::move(records));
}

TEST(Arena, CarvingNeedsAScope) {
    ASSERT_EQ(QZArena::current(), nullptr);
    EXPECT_THROW(make<Filled<1>>(1), QZAssertionFailure);
    QZArena::Carving none(nullptr);
    EXPECT_THROW(make<Filled<1>>(1), QZAssertionFailure);
}

// An object goes back to its own arena, not to whichever arena is current when it is freed.
TEST(Arena, ObjectsGoBackToTheirOwnArenaWhateverScopeIsOpen) {
    std::vector<std::shared_ptr<Record>> first, second;
    {
        QZArenaScope outer;
        first = makeRecords(3000);
        {
            QZArenaScope inner;
            second = makeRecords(3000);
            first.clear();  // the outer arena's objects go back to it while the inner one is current
        }
        expectIntact(second);
    }
    expectIntact(second);
    second.clear();
}

TEST(Arena, ScopesNestAndRestoreTheArenaBefore) {
    ASSERT_EQ(QZArena::current(), nullptr);
    {
        QZArenaScope outer;
        QZArena* outerArena = QZArena::current();
        ASSERT_NE(outerArena, nullptr);
        {
            QZArenaScope inner;
            EXPECT_NE(QZArena::current(), nullptr);
            EXPECT_NE(QZArena::current(), outerArena);
            {
                QZArena::Carving none(nullptr);
                EXPECT_EQ(QZArena::current(), nullptr);
            }
        }
        EXPECT_EQ(QZArena::current(), outerArena);
    }
    EXPECT_EQ(QZArena::current(), nullptr);
}

TEST(Arena, AnObjectTooLargeForASlabIsRefused) {
    QZArenaScope scope;
    EXPECT_THROW(make<Filled<QZArena::kSlab>>(1), QZAssertionFailure);
    EXPECT_TRUE(make<Filled<QZArena::kSlab / 2>>(1)->intact());
}

}  // namespace

namespace {

// Memory handed over by another record of the run (the parser's spent tokens) is carved before
// the heap is asked for more, holds objects like any chunk, and goes with the arena.
TEST(Arena, AdoptedChunksAreCarvedFirstAndFreedWithTheArena) {
    QZArena* arena = QZArena::create();
    constexpr size_t kBytes = 4 * QZArena::kSlab;
    std::vector<std::byte*> adopted;
    for (int n = 0; n < 3; ++n) {
        adopted.push_back(static_cast<std::byte*>(::operator new(kBytes, QZArena::kChunkAlignment)));
        arena->adoptChunk(adopted.back(), kBytes);
    }
    std::vector<std::shared_ptr<Record>> records;
    {
        QZArena::Carving carving(arena);
        records = makeRecords(600);  // about 1.1 MB: the three chunks, then the heap's
    }
    arena->release();
    size_t inAdopted = 0;
    for (const auto& record : records) {
        const auto* at = reinterpret_cast<const std::byte*>(record.get());
        inAdopted += std::any_of(adopted.begin(), adopted.end(),
                                 [&](const std::byte* chunk) { return at >= chunk && at < chunk + kBytes; });
    }
    EXPECT_GT(inAdopted, 3 * kBytes / 8000);  // the adopted memory is nearly full
    EXPECT_LT(inAdopted, records.size());     // and the rest came from new chunks
    expectIntact(records);
    freeScrambled(std::move(records));  // the last one frees the arena, adopted chunks and all
}

TEST(Arena, OnlyWholeAlignedSlabsCanBeAdopted) {
    QZArena* arena = QZArena::create();
    auto* chunk = static_cast<std::byte*>(::operator new(2 * QZArena::kSlab, QZArena::kChunkAlignment));
    // A chunk taken by mistake would be the arena's; the test then must not adopt it again.
    bool refused = true;
    for (const auto& [start, bytes] : {std::pair{chunk, QZArena::kSlab + 64}, std::pair{chunk + 64, QZArena::kSlab}}) {
        try {
            arena->adoptChunk(start, bytes);
            refused = false;
        } catch (const QZAssertionFailure&) {
        }
    }
    ASSERT_TRUE(refused);
    arena->adoptChunk(chunk, 2 * QZArena::kSlab);
    arena->release();
}

// What the owner no longer needs goes at once; what was carved from stays with the objects.
TEST(Arena, DroppedSpareMemoryGoesAndCarvedMemoryStays) {
    QZArena* arena = QZArena::create();
    for (int n = 0; n < 3; ++n)
        arena->adoptChunk(::operator new(QZArena::kSlab, QZArena::kChunkAlignment), QZArena::kSlab);
    std::vector<std::shared_ptr<Record>> records;
    {
        QZArena::Carving carving(arena);
        records = makeRecords(8);  // within the last chunk adopted
    }
    arena->dropSpare();
    arena->dropSpare();
    {
        QZArena::Carving carving(arena);
        auto more = makeRecords(40);  // past it: from the heap, not from dropped memory
        records.insert(records.end(), more.begin(), more.end());
    }
    arena->release();
    expectIntact(records);
}

}  // namespace

namespace {

#ifdef QZ_ARENA_POISONING
// Under AddressSanitizer the arena's memory is marked as the heap's is: an object's own bytes
// are usable; the gap after it, memory not carved yet, adopted memory and an object given back
// are not, so an overflow into the next object or a use after freeing is reported.
TEST(Arena, SanitizerSeesGapsUncarvedAdoptedAndFreedMemory) {
    QZArena* arena = QZArena::create();
    auto* adopted = static_cast<std::byte*>(::operator new(QZArena::kSlab, QZArena::kChunkAlignment));
    arena->adoptChunk(adopted, QZArena::kSlab);
    EXPECT_TRUE(__asan_region_is_poisoned(adopted, QZArena::kSlab));
    {
        QZArena::Carving carving(arena);
        QZArenaAllocator<uint8_t> allocator;
        uint8_t* first = allocator.allocate(5);
        uint8_t* second = allocator.allocate(8);
        EXPECT_EQ(__asan_region_is_poisoned(first, 5), nullptr);
        EXPECT_TRUE(__asan_address_is_poisoned(first + 5));   // the gap after it
        EXPECT_TRUE(__asan_address_is_poisoned(second + 8));  // not carved yet
        EXPECT_DEATH(static_cast<volatile uint8_t*>(first)[5] = 1, "AddressSanitizer");
        allocator.deallocate(first, 5);
        EXPECT_TRUE(__asan_address_is_poisoned(first));
        EXPECT_DEATH(static_cast<volatile uint8_t*>(first)[0] = 1, "AddressSanitizer");
        EXPECT_EQ(__asan_region_is_poisoned(second, 8), nullptr);
        allocator.deallocate(second, 8);
    }
    arena->release();
}
#else
TEST(Arena, SanitizerSeesGapsUncarvedAdoptedAndFreedMemory) {
    GTEST_SKIP() << "memory is marked only in AddressSanitizer builds";
}
#endif

}  // namespace
