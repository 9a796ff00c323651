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

namespace {

// Calls `overlap(earlier, later, lastShared)` (indices in segment order) for each non-empty
// segment that shares bytes with one before it in address order, until it returns false.
// Sorted by origin, a segment overlaps an earlier one exactly when it starts at or below the
// highest last address seen so far; the bytes it shares with any earlier segment all lie in
// the range it shares with that one.
template <class Visit>
void forEachOverlap(const std::vector<QAImageSegment>& segments, Visit overlap) {
    std::vector<size_t> order;
    for (size_t i = 0; i < segments.size(); ++i)
        if (!segments[i].data.empty()) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return segments[a].origin < segments[b].origin; });
    std::optional<size_t> reach;  // the segment with the highest last address so far
    for (size_t index : order) {
        const QAImageSegment& next = segments[index];
        if (reach && next.origin <= segments[*reach].lastAddress()) {
            const uint32_t lastShared = std::min(next.lastAddress(), segments[*reach].lastAddress());
            if (!overlap(std::min(*reach, index), std::max(*reach, index), lastShared)) return;
        }
        if (!reach || next.lastAddress() > segments[*reach].lastAddress()) reach = index;
    }
}

std::string describeOverlap(const QAImageSegment& first, const QAImageSegment& second) {
    return QZFormat("segment $%04X-$%04X overlaps segment $%04X-$%04X\n", first.origin, first.lastAddress(),
                    second.origin, second.lastAddress());
}

}  // namespace

std::optional<QAImageWriter::Overlap> QAImageWriter::firstOverlap(const std::vector<QAImageSegment>& segments) {
    std::optional<Overlap> found;
    forEachOverlap(segments, [&](size_t first, size_t second, uint32_t) {
        found = Overlap{first, second, std::max(segments[first].origin, segments[second].origin)};
        return false;
    });
    return found;
}

bool QAImageWriter::reportOverlap(const std::vector<QAImageSegment>& segments, std::ostream& messages) {
    const auto overlap = firstOverlap(segments);
    if (overlap) messages << "qza: " << describeOverlap(segments[overlap->first], segments[overlap->second]);
    return overlap.has_value();
}

void QAImageWriter::warnAboutOverlaps(const std::vector<QAImageSegment>& segments, std::ostream& messages) {
    constexpr uint32_t kRunAddress = 0x02E0, kInitAddressEnd = 0x02E3;
    forEachOverlap(segments, [&](size_t first, size_t second, uint32_t lastShared) {
        const uint32_t firstShared = std::max(segments[first].origin, segments[second].origin);
        if (firstShared < kRunAddress || lastShared > kInitAddressEnd)
            messages << "qza: warning: " << describeOverlap(segments[first], segments[second]);
        return true;
    });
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
