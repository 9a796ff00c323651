#include "assembler/ImageWriter.h"

#include <algorithm>
#include <string_view>

#include "common/Files.h"
#include "common/Format.h"

void QAImageWriter::appendWord(QAImageBytes& image, uint16_t word) {
    image.push_back(uint8_t(word & 0xFF));
    image.push_back(uint8_t(word >> 8));
}

void QAImageWriter::appendXexSegment(QAImageBytes& image, uint16_t start, std::span<const uint8_t> bytes) {
    appendWord(image, start);
    appendWord(image, uint16_t(start + bytes.size() - 1));
    image.insert(image.end(), bytes.begin(), bytes.end());
}

bool QAImageWriter::reportOverlap(const std::vector<QAImageSegment>& segments, std::ostream& messages) {
    // Sorted by origin, a segment overlaps an earlier one exactly when it starts at or below the
    // highest last address seen so far.
    std::vector<size_t> order;
    for (size_t i = 0; i < segments.size(); ++i)
        if (!segments[i].data.empty()) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return segments[a].origin < segments[b].origin; });
    std::optional<size_t> reach;  // the segment with the highest last address so far
    for (size_t index : order) {
        const QAImageSegment& next = segments[index];
        if (reach && next.origin <= segments[*reach].lastAddress()) {
            const QAImageSegment& first = segments[std::min(*reach, index)];
            const QAImageSegment& second = segments[std::max(*reach, index)];
            messages << QZFormat("qza: segment $%04X-$%04X overlaps segment $%04X-$%04X\n", first.origin,
                                 first.lastAddress(), second.origin, second.lastAddress());
            return true;
        }
        if (!reach || next.lastAddress() > segments[*reach].lastAddress()) reach = index;
    }
    return false;
}

bool QAImageWriter::reportPastTopOfMemory(const std::vector<QAImageSegment>& segments, std::ostream& messages) {
    for (const QAImageSegment& segment : segments) {
        if (!segment.data.empty() && segment.lastAddress() > 0xFFFF) {
            messages << QZFormat("qza: segment $%04X-$%04X runs past $FFFF\n", segment.origin, segment.lastAddress());
            return true;
        }
    }
    return false;
}

bool QAImageWriter::writeFile(const std::string& path, const QAImageBytes& image) {
    std::string_view content(reinterpret_cast<const char*>(image.data()), image.size());
    return !QZWriteFileAtomically(path, content).has_value();
}
