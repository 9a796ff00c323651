// The plain Atari executable image: $FF $FF, one XEX segment per main piece, the shadow staging
// block when code lies in shadow ranges, and the RUNAD segment with the entry point (unless the
// program writes RUNAD itself).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "assembler/ImageWriter.h"
#include "assembler/ImageWriterSettings.h"

class QAXexWriter {
public:
    // The image bytes, or nullopt after an error printed on `messages` (a segment past $FFFF,
    // a failed staging block). Segments are loaded one after the other, so overlapping ones are
    // written as they are, with a warning unless only RUNAD/INITAD are shared.
    static std::optional<QAImageBytes> imageBytes(const std::vector<QAImageSegment>& segments, uint16_t entryPoint,
                                                  const QAImageWriterSettings& settings, std::ostream& messages);

    // $E0 $02 $E1 $02 and the entry point, unless a main segment of the program already writes
    // the run address: the program's own choice stands.
    static void appendRunSegment(QAImageBytes& image, uint16_t entryPoint, const std::vector<QAImageSegment>& segments);
};
