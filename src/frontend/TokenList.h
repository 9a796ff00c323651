// QZTokenList: the tokens of one text, kept in chunks of a fixed size, each its own allocation.
//
// A list that grows never copies what it already holds (a growing vector needs its old and its
// new array at once), and a reader done with the front of the list gives back every whole chunk
// before some index while it reads on: the parser drops the tokens of the declarations it has
// parsed, so that the tokens and the syntax tree are not both at their largest at once.
//
// A list can instead keep its tokens in one vector, for callers that have or want one: a list
// made from a vector reads it in place, and one made to end as a vector hands it over whole.
// Such a list reads through the same chunk pointers, into the vector; it gives nothing back
// before it goes, and its tokens move when the vector outgrows its room.
//
// Indices stay those of the whole list after a release; reading a token given back is a logic
// error (its chunk is gone).
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "common/Arena.h"
#include "frontend/Token.h"

class QZTokenList {
public:
    // 64K tokens of 16 bytes: 1 MB a chunk, whole slabs of an arena (see QZArena), so that a
    // chunk given back can be handed to the tree's arena to carve nodes from.
    static constexpr size_t kChunkShift = 16;
    static constexpr size_t kChunkTokens = size_t{1} << kChunkShift;

    QZTokenList() = default;
    // Takes over a vector and reads its tokens where they are.
    explicit QZTokenList(std::vector<QZToken> tokens);
    // An empty list that keeps its tokens in one vector with room for `capacity`.
    static QZTokenList inOneVector(size_t capacity);

    QZTokenList(const QZTokenList& other);
    QZTokenList(QZTokenList&& other) noexcept { takeFrom(other); }
    QZTokenList& operator=(const QZTokenList& other) {
        if (this != &other) *this = QZTokenList(other);
        return *this;
    }
    QZTokenList& operator=(QZTokenList&& other) noexcept {
        if (this != &other) {
            clear();
            takeFrom(other);
        }
        return *this;
    }
    ~QZTokenList() { clear(); }

    // Counts the tokens given back too: the index the next token gets.
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    QZToken& operator[](size_t index) { return *slot(index); }
    const QZToken& operator[](size_t index) const { return *slot(index); }
    // Out of line: readers reach for it only past the end, off their hot path.
    QZToken& back();
    const QZToken& back() const;

    void push_back(QZToken token) { emplace_back(std::move(token)); }
    template <class... Args>
    QZToken& emplace_back(Args&&... args) {
        if (next_ == chunkEnd_) [[unlikely]]
            return emplaceAtChunkEnd(std::forward<Args>(args)...);
        QZToken* token = new (next_++) QZToken(std::forward<Args>(args)...);
        ++size_;
        return *token;
    }

    // Calls `visit` with every token from index `first` (one not given back) on, in order.
    template <class Visit>
    void forEachFrom(size_t first, Visit visit) const {
        for (size_t chunk = first >> kChunkShift; chunk < chunks_.size(); ++chunk) {
            const QZToken* const tokens = chunks_[chunk];
            const size_t end = tokensIn(chunk);
            for (size_t i = (chunk << kChunkShift) < first ? first & kIndexMask : 0; i < end; ++i)
                visit(tokens[i]);
        }
    }

    // Gives back every whole chunk that lies before `index` (at most the size); the tokens from
    // the chunk holding `index` on stay.
    // With an arena, each chunk's memory goes to it (see QZArena::adoptChunk) instead of the heap.
    void releaseBefore(size_t index, QZArena* reuser = nullptr) {
        if ((index >> kChunkShift) > released_) releaseChunksBefore(index, reuser);
    }
    // The first index that can still be read.
    size_t firstKept() const { return released_ << kChunkShift; }

    // Moves every token into a vector (the list's own, when it keeps one), giving back each
    // chunk once it is emptied; the list is left empty. Only for a list nothing was released
    // from.
    std::vector<QZToken> takeAll();

private:
    static constexpr size_t kIndexMask = kChunkTokens - 1;

    QZToken* slot(size_t index) const {
        assert(index < size_ && index >= firstKept());
        return chunks_[index >> kChunkShift] + (index & kIndexMask);
    }
    // The number of tokens in chunk `chunk`.
    size_t tokensIn(size_t chunk) const {
        return std::min(kChunkTokens, size_ - (chunk << kChunkShift));
    }
    // The way on when the chunk being filled is full (or when the tokens are in one vector).
    template <class... Args>
    QZToken& emplaceAtChunkEnd(Args&&... args) {
        if (oneVector_) {
            vector_.emplace_back(std::forward<Args>(args)...);
            if (++size_ > vectorCovered_) vectorGrew();
            return vector_.back();
        }
        addChunk();
        return emplace_back(std::forward<Args>(args)...);
    }
    void addChunk();
    // Points the chunks at the vector's array, which a growth may have moved, once the tokens
    // pass the chunks or the room they were pointed at.
    void vectorGrew();
    void releaseChunksBefore(size_t index, QZArena* reuser);
    void freeChunk(size_t chunk, QZArena* reuser = nullptr);
    void clear();
    void takeFrom(QZTokenList& other);

    // One pointer per chunk, null once the chunk is given back (always a prefix).
    std::vector<QZToken*> chunks_;
    size_t size_ = 0;
    size_t released_ = 0;  // chunks given back
    // Where the next token goes in the last chunk, and that chunk's end (both null in one
    // vector).
    QZToken* next_ = nullptr;
    QZToken* chunkEnd_ = nullptr;
    // The tokens, when the list keeps them in one vector.
    bool oneVector_ = false;
    std::vector<QZToken> vector_;
    size_t vectorCovered_ = 0;  // tokens the chunks reach, within the vector's room
};
