/*
 * Builds a loadable Atari file from assembled segments in three stages: address checks, splitting,
 * writing. Splitting gathers the pieces of all segments into two lists first, so that in the file
 * every main piece precedes the staging block. Errors end the work with no image, while overlaps
 * only warn.
 */
#include "assembler/XexWriter.h"

#include "assembler/ShadowStaging.h"

void QAXexWriter::appendRunSegment(QAImageBytes& image, uint16_t entryPoint,
                                   const std::vector<QAImageSegment>& segments) {
    constexpr uint32_t kRunAddress = 0x02E0, kRunAddressEnd = 0x02E1;
    // One shared byte is enough to suppress the segment: data at $02E1 alone, one byte long,
    // passes both comparisons. Empty segments are ruled out before their last address is asked
    // for.
    for (const QAImageSegment& segment : segments)
        if (!segment.isCloaked && segment.bankNumber < 0 && !segment.data.empty() && segment.origin <= kRunAddressEnd &&
            segment.lastAddress() >= kRunAddress)
            return;
    // Start and end address, low byte first; the inclusive range $02E0-$02E1 leaves exactly two
    // data bytes, which the entry point fills.
    const uint8_t runad[] = {0xE0, 0x02, 0xE1, 0x02};
    image.insert(image.end(), std::begin(runad), std::end(runad));
    QAImageWriter::appendWord(image, entryPoint);
}

std::optional<QAImageBytes> QAXexWriter::imageBytes(const std::vector<QAImageSegment>& segments, uint16_t entryPoint,
                                                    const QAImageWriterSettings& settings, std::ostream& messages) {
    std::vector<QAImageSegment> plain;
    for (const QAImageSegment& segment : segments)
        if (!segment.isCloaked && segment.bankNumber < 0) plain.push_back(segment);
    if (QAImageWriter::reportPastTopOfMemory(segments, messages)) return std::nullopt;
    QAImageWriter::warnAboutOverlaps(plain, messages);

    std::vector<QAMainPiece> mainPieces;
    std::vector<QAShadowPiece> shadowPieces;
    for (const QAImageSegment& segment : segments) {
        if (segment.data.empty()) continue;
        QAShadowStaging::splitMainSegment(segment.origin, segment.data, settings.shadowRanges,
                                          settings.shadowStageBase, mainPieces, shadowPieces);
    }

    QAImageBytes image = {0xFF, 0xFF};
    for (const QAMainPiece& piece : mainPieces) QAImageWriter::appendXexSegment(image, piece.start, piece.data);
    // A staging failure may come after main pieces were appended, so the partial image is dropped.
    if (!shadowPieces.empty() &&
        !QAShadowStaging::appendShadowStagingTo(image, shadowPieces, settings.shadowStageBase, messages))
        return std::nullopt;
    appendRunSegment(image, entryPoint, segments);
    return image;
}
