// QASegment: one contiguous run of assembled bytes and the address it loads at.
#pragma once

#include <cstdint>
#include <vector>

class QASegment {
public:
    explicit QASegment(uint16_t segmentOrigin) : origin(segmentOrigin) {}
    static QASegment initWithOrigin(uint16_t segmentOrigin) { return QASegment(segmentOrigin); }

    // Load address of the first byte; the segment covers origin .. origin + data.size() - 1.
    uint16_t origin = 0;
    // The bytes in address order from origin; pass 2 only appends.
    std::vector<uint8_t> data;
    // Opened by ".cloaked_segment".
    bool isCloaked = false;
    // The bank given to ".cloaked_segment"; -1 for none.
    int32_t cloakedBankIndex = -1;
    // The id of the ".bank" that opened the segment; -1 for none.
    int64_t bankNumber = -1;

    bool operator==(const QASegment&) const = default;
};
