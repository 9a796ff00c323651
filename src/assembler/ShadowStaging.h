// The shadow split and the staging segment.
//
// Code assembled for shadow RAM (the addresses that the OS ROM covers while it is switched in)
// cannot be loaded there by the XEX loader. The writers cut such code out of its segment
// (splitMainSegment), load it at the stage address instead, together with a 109-byte copy stub
// and a table of (source, target, length) descriptors, and let the loader run the stub through
// INITAD: the stub switches the ROM off, copies every piece into place and switches it back on.
#pragma once

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "assembler/ImageWriter.h"

// Bytes loaded where they were assembled.
struct QAMainPiece {
    uint16_t start = 0;
    QAImageBytes data;
    bool operator==(const QAMainPiece&) const = default;
};

// Bytes that belong in shadow RAM at `target` and travel through the staging segment.
struct QAShadowPiece {
    uint16_t target = 0;
    QAImageBytes data;
    bool operator==(const QAShadowPiece&) const = default;
};

using QAShadowRanges = std::vector<std::pair<uint16_t, uint16_t>>;

class QAShadowStaging {
public:
    static constexpr size_t kStubLength = 109;
    static constexpr size_t kDescriptorLength = 6;
    // The stub walks the table with an 8-bit index (LDX/INX), so entries and terminator must lie
    // within its first 256 bytes: 41 descriptors plus the terminator.
    static constexpr size_t kMaxPieces = (256 - kDescriptorLength) / kDescriptorLength;

    // Appends the segment's main and shadow pieces (address order) to the two lists. Without
    // ranges or without a stage address the whole segment is one main piece. Overlapping ranges
    // are cut so that every address lands in exactly one piece; a reversed range is a fault of
    // the caller (QZAssertionFailure).
    static void splitMainSegment(uint16_t origin, std::span<const uint8_t> bytes, const QAShadowRanges& ranges,
                                 uint16_t stageBase, std::vector<QAMainPiece>& mainPieces,
                                 std::vector<QAShadowPiece>& shadowPieces);

    // Appends the staging segment at `stageBase` and its INITAD segment to the image. Prints its
    // warning and errors on `messages`; false after an error (the image must then not be written).
    static bool appendShadowStagingTo(QAImageBytes& image, const std::vector<QAShadowPiece>& pieces,
                                      uint16_t stageBase, std::ostream& messages);

    // The copy stub for a staging segment at `stageBase`.
    static QAImageBytes copyStub(uint16_t stageBase);
};
