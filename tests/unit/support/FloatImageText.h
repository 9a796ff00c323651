// Text for the float runtime tests: a target float image as the program prints it, and the code
// that prints the bytes staged at $B0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/Format.h"
#include "frontend/FloatEncoding.h"

// The image's bytes as upper-case hex digits, first byte first (as qzt_hex prints them).
inline std::string hexText(const QZFloatImage& image) {
    std::string text;
    for (uint8_t b : image) text += QZFormat("%02X", b);
    return text;
}

// Code that prints the `width` bytes from $B0 on with qzt_hex, then a line feed.
inline std::string printStaged(size_t width) {
    std::string text;
    for (size_t k = 0; k < width; ++k) text += QZFormat("    LDA $%02X\n    JSR qzt_hex\n", 0xB0 + k);
    return text + "    JSR qzt_newline\n";
}
