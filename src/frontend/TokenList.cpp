/*
 * Stores tokens in raw chunks of 65536 slots, or leaves them in one vector with the chunk pointers
 * aimed into its array, so that lookup by index is the same for both. Appends fill the last chunk
 * between `next_` and `chunkEnd_`; in vector mode both stay null, which sends each append down the
 * slow path to the vector. A release frees chunks from the front and advances `released_`, while
 * the indices of the remaining tokens stay as they were.
 */
#include "frontend/TokenList.h"

#include "common/AssertionFailure.h"
#include "common/HugePages.h"

namespace {

constexpr size_t kChunkBytes = QZTokenList::kChunkTokens * sizeof(QZToken);
static_assert(kChunkBytes % QZArena::kSlab == 0, "a chunk is whole arena slabs");

// Aligned as an arena's chunk, so that an arena can take a chunk over.
QZToken* newChunk() { return static_cast<QZToken*>(::operator new(kChunkBytes, QZArena::kChunkAlignment)); }
void deleteChunk(QZToken* chunk) { ::operator delete(chunk, QZArena::kChunkAlignment); }

}  // namespace

QZTokenList::QZTokenList(std::vector<QZToken> tokens) : oneVector_(true), vector_(std::move(tokens)) {
    vectorGrew();
}

QZTokenList QZTokenList::inOneVector(size_t capacity) {
    QZTokenList list;
    list.oneVector_ = true;
    list.vector_.reserve(capacity);
    // Pages never written to cost nothing; those written are on huge pages.
    QZAdviseHugePages(list.vector_.data(), list.vector_.capacity() * sizeof(QZToken));
    return list;
}

// The copy is kept in chunks even when `other` uses one vector, since `oneVector_` stays false.
// Chunks already released stay null; if none is left, `next_` and `chunkEnd_` are both null and
// the next append adds a chunk.
QZTokenList::QZTokenList(const QZTokenList& other)
    : chunks_(other.chunks_.size(), nullptr), size_(other.size_), released_(other.released_) {
    for (size_t chunk = released_; chunk < chunks_.size(); ++chunk) {
        chunks_[chunk] = newChunk();
        const size_t count = tokensIn(chunk);
        for (size_t i = 0; i < count; ++i) new (chunks_[chunk] + i) QZToken(other.chunks_[chunk][i]);
        next_ = chunks_[chunk] + count;
        chunkEnd_ = chunks_[chunk] + kChunkTokens;
    }
}

// This list must hold nothing, as in the move constructor or after clear(): its old chunk pointers
// are overwritten, not freed. `other` is left empty and in chunk mode.
void QZTokenList::takeFrom(QZTokenList& other) {
    chunks_ = std::exchange(other.chunks_, {});
    size_ = std::exchange(other.size_, 0);
    released_ = std::exchange(other.released_, 0);
    next_ = std::exchange(other.next_, nullptr);
    chunkEnd_ = std::exchange(other.chunkEnd_, nullptr);
    oneVector_ = std::exchange(other.oneVector_, false);
    vectorCovered_ = std::exchange(other.vectorCovered_, 0);
    // A vector's array stays where it is when the vector moves, and the chunks with it.
    vector_ = std::exchange(other.vector_, {});
}

QZToken& QZTokenList::back() { return *slot(size_ - 1); }
const QZToken& QZTokenList::back() const { return *slot(size_ - 1); }

void QZTokenList::addChunk() {
    chunks_.push_back(newChunk());
    next_ = chunks_.back();
    chunkEnd_ = next_ + kChunkTokens;
}

void QZTokenList::vectorGrew() {
    size_ = vector_.size();
    // Rounds up: 70000 tokens give (70000 + 65535) >> 16 = 2 chunks. Coverage is then the smaller
    // of 131072 and the capacity, so an append passing either limit comes back to aim the pointers
    // afresh.
    const size_t chunks = (size_ + kIndexMask) >> kChunkShift;
    chunks_.resize(chunks);
    for (size_t chunk = released_; chunk < chunks; ++chunk)
        chunks_[chunk] = vector_.data() + (chunk << kChunkShift);
    vectorCovered_ = std::min(chunks << kChunkShift, vector_.capacity());
}

void QZTokenList::releaseChunksBefore(size_t index, QZArena* reuser) {
    // The cap at `size_` keeps a partly filled last chunk: with index 200000 and size 150000,
    // 150000 >> 16 is 2, so chunks 0 and 1 go and reading starts at 131072.
    const size_t end = std::min(index, size_) >> kChunkShift;
    for (; released_ < end; ++released_) freeChunk(released_, reuser);
}

void QZTokenList::freeChunk(size_t chunk, QZArena* reuser) {
    QZToken* const tokens = chunks_[chunk];
    chunks_[chunk] = nullptr;
    if (oneVector_) return;  // the vector's tokens go with it
    const size_t count = tokensIn(chunk);
    for (size_t i = 0; i < count; ++i) tokens[i].~QZToken();
    if (reuser) {
        reuser->adoptChunk(tokens, kChunkBytes);
    } else {
        deleteChunk(tokens);
    }
}

void QZTokenList::clear() {
    // Must run before `size_` is zeroed, because freeChunk() derives from it how many tokens to
    // destroy.
    for (size_t chunk = released_; chunk < chunks_.size(); ++chunk) freeChunk(chunk);
    chunks_.clear();
    size_ = 0;
    released_ = 0;
    next_ = chunkEnd_ = nullptr;
    vector_.clear();
    vectorCovered_ = 0;
}

std::vector<QZToken> QZTokenList::takeAll() {
    QZ_REQUIRE_MSG(released_ == 0, "a token list with tokens given back cannot be moved whole");
    std::vector<QZToken> tokens;
    if (oneVector_) {
        tokens = std::exchange(vector_, {});
    } else {
        tokens.reserve(size_);
        for (size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
            QZToken* const chunkTokens = std::exchange(chunks_[chunk], nullptr);
            const size_t count = tokensIn(chunk);
            // Each token's reference goes with its two words, so the chunk's storage is only
            // freed.
            for (size_t i = 0; i < count; ++i)
                tokens.emplace_back(chunkTokens[i].text_, chunkTokens[i].location_);
            deleteChunk(chunkTokens);
        }
    }
    // The storage is already freed or has left with the vector, so the pointers are dropped first;
    // clear() would otherwise pass null chunks to freeChunk().
    chunks_.clear();
    clear();
    return tokens;
}
