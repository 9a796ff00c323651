/*
 * Builds a flat image from the segments that hold bytes: they are checked for fit and overlap, put
 * in address order, then written behind the first origin with zeros in the gaps.
 */
#include "assembler/PrgWriter.h"

#include <algorithm>

std::optional<QAImageBytes> QAPrgWriter::imageBytes(const std::vector<QAImageSegment>& segments,
                                                    std::ostream& messages) {
    std::vector<QAImageSegment> filled;
    for (const QAImageSegment& segment : segments)
        if (!segment.data.empty()) filled.push_back(segment);
    if (filled.empty()) return std::nullopt;
    if (QAImageWriter::reportPastTopOfMemory(filled, messages) || QAImageWriter::reportOverlap(filled, messages))
        return std::nullopt;
    std::stable_sort(filled.begin(), filled.end(),
                     [](const QAImageSegment& a, const QAImageSegment& b) { return a.origin < b.origin; });

    QAImageBytes image;
    QAImageWriter::appendWord(image, filled.front().origin);
    uint32_t end = filled.front().origin;  // no overlaps: every origin is at or above the running end
    for (const QAImageSegment& segment : filled) {
        // Segments at $1000 with 3 bytes and at $1005 leave the end at $1003, so two zeros go in;
        // an overlap would make this unsigned count wrap.
        image.insert(image.end(), segment.origin - end, 0);
        image.insert(image.end(), segment.data.begin(), segment.data.end());
        end = uint32_t(segment.origin) + uint32_t(segment.data.size());
    }
    return image;
}
