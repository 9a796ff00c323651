/*
 * Walks the image once by byte offset, checking that enough bytes remain before reading each
 * header or segment. The first problem ends the walk with an error, and the segments gathered so
 * far are dropped.
 */
#include "qzs/XexImage.h"

#include "common/Format.h"

namespace {

QZError imageError(int64_t code, std::string message) {
    return QZError{QZSXexImage::kErrorDomain, code, std::move(message)};
}

}  // namespace

QZResult<std::vector<QZSXexSegment>> QZSXexImage::parse(const std::string& bytes, const std::string& name) {
    // Where char is signed, byte $FF would become -1 and spoil the OR in wordAt; the cast prevents
    // that.
    auto byteAt = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    auto wordAt = [&](size_t i) { return static_cast<uint16_t>(byteAt(i) | (byteAt(i + 1) << 8)); };

    if (bytes.size() < 2 || wordAt(0) != 0xFFFF)
        return imageError(NoHeader, QZFormat("%s: not a XEX image (no $FFFF header)", name));

    std::vector<QZSXexSegment> segments;
    size_t pos = 2;
    while (pos < bytes.size()) {
        // Tested before the header length, so a lone $FFFF at the end of the image is accepted.
        if (bytes.size() - pos >= 2 && wordAt(pos) == 0xFFFF) {
            pos += 2;
            continue;
        }
        if (bytes.size() - pos < 4)
            return imageError(Truncated, QZFormat("%s: truncated segment header at offset %zu", name, pos));
        QZSXexSegment segment;
        segment.start = wordAt(pos);
        segment.end = wordAt(pos + 2);
        if (segment.end < segment.start)
            return imageError(EndBeforeStart,
                              QZFormat("%s: segment at offset %zu ends at $%04X before its start $%04X", name,
                                       pos, segment.end, segment.start));
        // Widened first because $0000-$FFFF is 65536 bytes, which 16 bits cannot hold. Equal start
        // and end give 1 byte.
        size_t length = size_t(segment.end) - segment.start + 1;
        size_t dataStart = pos + 4;
        // Cannot wrap, since at least 4 bytes were left at pos.
        if (bytes.size() - dataStart < length)
            return imageError(Truncated,
                              QZFormat("%s: truncated segment $%04X-$%04X (%zu of %zu bytes)", name,
                                       segment.start, segment.end, bytes.size() - dataStart, length));
        segment.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(dataStart),
                             bytes.begin() + static_cast<std::ptrdiff_t>(dataStart + length));
        segments.push_back(std::move(segment));
        pos = dataStart + length;
    }
    if (segments.empty()) return imageError(NoSegments, QZFormat("%s: image has no segments", name));
    return segments;
}
