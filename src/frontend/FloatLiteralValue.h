// The values a float literal's text stands for on each backend.
//
// The target's image is the value of its format (25 or 49 significant bits) nearest the text:
// the text is read once, rounded to odd in a format at least two bits wider, from which a second
// rounding to nearest cannot go astray as a rounding through the nearest double would. The
// reference backend's value is the IEEE value nearest the text: a double for a "d" literal, a
// single (held in a double) for the others, as C reads its literals.
#pragma once

#include <string_view>

#include "frontend/FloatEncoding.h"

struct QZFloatLiteralValue {
    QZFloatImage image;  // the target's image: 5 bytes for a float, 8 for a double
    double ieee = 0;     // the reference backend's value
    // The text's value lies outside the target formats' range (2^-128 up to 2^128) and is not
    // zero: the image is an overflow (infinity) or an underflow (zero).
    bool outOfRange = false;
};

// The values of a literal's kept text (digits, ".", an exponent; no "_" and no "d").
QZFloatLiteralValue QZFloatLiteralValueOfText(std::string_view text, bool isDouble);
