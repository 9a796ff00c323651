// QZSXexImage: an Atari XEX image split into its segments.
//
// The image starts with $FFFF; each segment is a start and an end address (little-endian) and
// end - start + 1 bytes. A $FFFF where a segment's start is expected is a repeated header and
// is skipped. parse() checks the whole image before anything is loaded, so a bad image never
// runs half-way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Error.h"

struct QZSXexSegment {
    uint16_t start = 0;
    uint16_t end = 0;
    std::vector<uint8_t> bytes;

    bool covers(uint16_t address) const { return address >= start && address <= end; }
};

class QZSXexImage {
public:
    static constexpr const char* kErrorDomain = "QZSXex";
    enum ErrorCode : int64_t { NoHeader = 1, Truncated = 2, EndBeforeStart = 3, NoSegments = 4 };

    // The segments in file order, or an error whose message is ready to print after "qzs: ".
    static QZResult<std::vector<QZSXexSegment>> parse(const std::string& bytes, const std::string& name);
};
