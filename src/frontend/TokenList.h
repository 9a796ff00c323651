// QZTokenList: the tokens of one text, kept in chunks of a fixed size, each its own allocation.
//
// A list that grows never copies what it already holds (a growing vector needs its old and its
// new array at once), and a reader done with the front of the list gives back every whole chunk
// before some index while it reads on: the parser drops the tokens of the declarations it has
// parsed, so that the tokens and the syntax tree are not both at their largest at once.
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

#include "frontend/Token.h"

class QZTokenList {
public:
    // 16K tokens of 16 bytes: 256 KB a chunk.
    static constexpr size_t kChunkShift = 14;
    static constexpr size_t kChunkTokens = size_t{1} << kChunkShift;

    QZTokenList() = default;
    // Takes over the tokens of a vector, in order.
    explicit QZTokenList(std::vector<QZToken> tokens);
    QZTokenList(const QZTokenList& other);
    QZTokenList(QZTokenList&& other) noexcept
        : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)),
          released_(std::exchange(other.released_, 0)) {
        other.chunks_.clear();
    }
    QZTokenList& operator=(const QZTokenList& other) {
        if (this != &other) *this = QZTokenList(other);
        return *this;
    }
    QZTokenList& operator=(QZTokenList&& other) noexcept {
        if (this != &other) {
            clear();
            chunks_ = std::move(other.chunks_);
            other.chunks_.clear();
            size_ = std::exchange(other.size_, 0);
            released_ = std::exchange(other.released_, 0);
        }
        return *this;
    }
    ~QZTokenList() { clear(); }

    // Counts the tokens given back too: the index the next token gets.
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    QZToken& operator[](size_t index) { return *slot(index); }
    const QZToken& operator[](size_t index) const { return *slot(index); }
    QZToken& back() { return *slot(size_ - 1); }
    const QZToken& back() const { return *slot(size_ - 1); }

    void push_back(QZToken token) { emplace_back(std::move(token)); }
    template <class... Args>
    QZToken& emplace_back(Args&&... args) {
        const size_t offset = size_ & kIndexMask;
        if (offset == 0) addChunk();
        QZToken* token = new (chunks_.back() + offset) QZToken(std::forward<Args>(args)...);
        ++size_;
        return *token;
    }

    // Gives back every whole chunk that lies before `index` (at most the size); the tokens from
    // the chunk holding `index` on stay.
    void releaseBefore(size_t index) {
        if ((index >> kChunkShift) > released_) releaseChunksBefore(index);
    }
    // The first index that can still be read.
    size_t firstKept() const { return released_ << kChunkShift; }

    // Moves every token into a vector, giving back each chunk once it is emptied; the list is
    // left empty. Only for a list nothing was released from.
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
    void addChunk();
    void releaseChunksBefore(size_t index);
    void freeChunk(size_t chunk);
    void clear();

    // One pointer per chunk, null once the chunk is given back (always a prefix).
    std::vector<QZToken*> chunks_;
    size_t size_ = 0;
    size_t released_ = 0;  // chunks given back
};
