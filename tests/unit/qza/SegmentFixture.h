// Segments for the writer tests: each keeps its bytes alive for the views the writers read.
#pragma once

#include <cstdint>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/ImageWriter.h"

class SegmentList {
public:
    QAImageSegment& add(uint16_t origin, QAImageBytes bytes) {
        storage_.push_back(std::move(bytes));
        segments_.push_back({origin, storage_.back()});
        return segments_.back();
    }
    QAImageSegment& add(uint16_t origin, size_t length, uint8_t fill) { return add(origin, QAImageBytes(length, fill)); }
    std::vector<QAImageSegment>& segments() { return segments_; }

private:
    std::deque<QAImageBytes> storage_;
    std::vector<QAImageSegment> segments_;
};

inline QAImageBytes concat(std::initializer_list<QAImageBytes> parts) {
    QAImageBytes all;
    for (const QAImageBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Index of the first occurrence of `pattern` in `data`, or -1.
inline long findBytes(const QAImageBytes& data, const QAImageBytes& pattern) {
    if (data.size() < pattern.size()) return -1;
    for (size_t i = 0; i + pattern.size() <= data.size(); ++i)
        if (std::equal(pattern.begin(), pattern.end(), data.begin() + long(i))) return long(i);
    return -1;
}
