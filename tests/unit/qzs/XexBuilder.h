// Test helper: builds XEX images from (address, bytes) segments, since the tests cannot rely on
// an assembler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qzs/XexImage.h"

struct TestSegment {
    uint16_t start;
    std::vector<uint8_t> bytes;
};

inline std::string appendSegment(std::string image, uint16_t start, const std::vector<uint8_t>& bytes) {
    uint16_t end = static_cast<uint16_t>(start + bytes.size() - 1);
    for (uint16_t word : {start, end}) {
        image.push_back(static_cast<char>(word & 0xFF));
        image.push_back(static_cast<char>(word >> 8));
    }
    image.append(bytes.begin(), bytes.end());
    return image;
}

// The image: $FFFF, the segments, and a RUNAD segment when `runAddress` is not 0.
inline std::string makeXex(const std::vector<TestSegment>& segments, uint16_t runAddress) {
    std::string image("\xFF\xFF", 2);
    for (const auto& segment : segments) image = appendSegment(image, segment.start, segment.bytes);
    if (runAddress != 0)
        image = appendSegment(image, 0x02E0, {static_cast<uint8_t>(runAddress), static_cast<uint8_t>(runAddress >> 8)});
    return image;
}

// The same segments already parsed, for in-process runs.
inline std::vector<QZSXexSegment> makeSegments(const std::vector<TestSegment>& segments, uint16_t runAddress) {
    std::vector<QZSXexSegment> out;
    auto add = [&](uint16_t start, const std::vector<uint8_t>& bytes) {
        out.push_back(QZSXexSegment{start, static_cast<uint16_t>(start + bytes.size() - 1), bytes});
    };
    for (const auto& segment : segments) add(segment.start, segment.bytes);
    if (runAddress != 0) add(0x02E0, {static_cast<uint8_t>(runAddress), static_cast<uint8_t>(runAddress >> 8)});
    return out;
}
