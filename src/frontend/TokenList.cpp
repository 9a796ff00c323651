#include "frontend/TokenList.h"

#include "common/AssertionFailure.h"

namespace {

QZToken* newChunk() {
    return static_cast<QZToken*>(::operator new(QZTokenList::kChunkTokens * sizeof(QZToken)));
}

}  // namespace

QZTokenList::QZTokenList(std::vector<QZToken> tokens) {
    for (QZToken& token : tokens) emplace_back(std::move(token));
}

QZTokenList::QZTokenList(const QZTokenList& other)
    : chunks_(other.chunks_.size(), nullptr), size_(other.size_), released_(other.released_) {
    for (size_t chunk = released_; chunk < chunks_.size(); ++chunk) {
        chunks_[chunk] = newChunk();
        const size_t count = tokensIn(chunk);
        for (size_t i = 0; i < count; ++i) new (chunks_[chunk] + i) QZToken(other.chunks_[chunk][i]);
    }
}

void QZTokenList::addChunk() { chunks_.push_back(newChunk()); }

void QZTokenList::releaseChunksBefore(size_t index) {
    const size_t end = std::min(index, size_) >> kChunkShift;
    for (; released_ < end; ++released_) freeChunk(released_);
}

void QZTokenList::freeChunk(size_t chunk) {
    QZToken* const tokens = chunks_[chunk];
    const size_t count = tokensIn(chunk);
    for (size_t i = 0; i < count; ++i) tokens[i].~QZToken();
    ::operator delete(tokens);
    chunks_[chunk] = nullptr;
}

void QZTokenList::clear() {
    for (size_t chunk = released_; chunk < chunks_.size(); ++chunk) freeChunk(chunk);
    chunks_.clear();
    size_ = 0;
    released_ = 0;
}

std::vector<QZToken> QZTokenList::takeAll() {
    QZ_REQUIRE_MSG(released_ == 0, "a token list with tokens given back cannot be moved whole");
    std::vector<QZToken> tokens;
    tokens.reserve(size_);
    for (size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
        const size_t count = tokensIn(chunk);
        for (size_t i = 0; i < count; ++i) tokens.push_back(std::move(chunks_[chunk][i]));
        freeChunk(chunk);
    }
    chunks_.clear();
    size_ = 0;
    return tokens;
}
