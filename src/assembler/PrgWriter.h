// The C64 program image: the load address, then every byte from there upward with the gaps
// between segments filled with zero bytes. The entry point is not stored.
#pragma once

#include <optional>
#include <ostream>
#include <vector>

#include "assembler/ImageWriter.h"

class QAPrgWriter {
public:
    // The image bytes, or nullopt when there are no bytes at all or when two segments overlap
    // (a PRG image is one contiguous block and cannot hold both; the overlap is printed on
    // `messages`).
    static std::optional<QAImageBytes> imageBytes(const std::vector<QAImageSegment>& segments, std::ostream& messages);
};
