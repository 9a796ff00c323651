// Shared pieces of the image writers: the byte buffer of an image, a read-only view of one
// assembled segment, XEX segment framing, the overlap test and the atomic file write.
//
// The writers build the whole image in memory and only then write it, in one atomic step, so a
// writer that fails half-way (an overflow, a staging error, an overlap) leaves nothing at the
// output path.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

using QAImageBytes = std::vector<uint8_t>;

// What the writers read of a segment: its load address, its bytes and its bank identity.
struct QAImageSegment {
    uint16_t origin = 0;
    std::span<const uint8_t> data;
    bool isCloaked = false;
    int32_t cloakedBankIndex = -1;
    int64_t bankNumber = -1;

    // The last address the segment covers, not cut to 16 bits (a segment may run past $FFFF).
    uint32_t lastAddress() const { return uint32_t(origin) + uint32_t(data.size()) - 1; }
};

class QAImageWriter {
public:
    // Little-endian 16-bit word.
    static void appendWord(QAImageBytes& image, uint16_t word);
    // One XEX segment: first address, last address (16 bits), then the bytes.
    static void appendXexSegment(QAImageBytes& image, uint16_t start, std::span<const uint8_t> bytes);

    // The first pair of non-empty segments whose address ranges share a byte: their indices in
    // segment order and the first address they share.
    struct Overlap {
        size_t first = 0, second = 0;
        uint32_t firstShared = 0;
    };
    static std::optional<Overlap> firstOverlap(const std::vector<QAImageSegment>& segments);

    // The first pair of non-empty segments whose address ranges share a byte, in segment order;
    // prints "qza: segment $XXXX-$XXXX overlaps segment $XXXX-$XXXX" and returns true when there
    // is one. Loading such an image would silently let the later bytes replace the earlier ones.
    static bool reportOverlap(const std::vector<QAImageSegment>& segments, std::ostream& messages);

    // For images loaded segment by segment in order (XEX): a later segment simply overwrites the
    // earlier bytes, which is how two init routines are run (INITAD loaded twice). Overlaps that
    // lie within $02E0-$02E3 (RUNAD and INITAD) pass silently; every other one is probably code
    // overwritten by mistake and prints "qza: warning: segment $XXXX-$XXXX overlaps segment
    // $XXXX-$XXXX" (in segment order). Nothing is refused.
    static void warnAboutOverlaps(const std::vector<QAImageSegment>& segments, std::ostream& messages);

    // The first non-empty segment whose bytes run past $FFFF (the location counter wrapped inside
    // it); prints "qza: segment $XXXX-$XXXXX runs past $FFFF" and returns true when there is one.
    // Its XEX header could not describe it, and a loader would scatter the bytes.
    static bool reportPastTopOfMemory(const std::vector<QAImageSegment>& segments, std::ostream& messages);

    // Writes the image atomically; false when it could not be written.
    static bool writeFile(const std::string& path, const QAImageBytes& image);
};
