#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/AssertionFailure.h"
#include "frontend/FloatEncoding.h"
#include "frontend/FloatLiteralValue.h"

namespace {

struct ImageCase {
    const char* label;
    double value;
    QZFloatImage floatImage;
    QZFloatImage doubleImage;
};

const ImageCase kWorkedValues[] = {
    {"1.0", 1.0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"2.0", 2.0, {0, 1, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}},
    {"0.5", 0.5, {0, 0xFF, 0, 0, 0}, {0, 0xFF, 0, 0, 0, 0, 0, 0}},
    {"-1.5", -1.5, {1, 0, 0x80, 0, 0}, {1, 0, 0x80, 0, 0, 0, 0, 0}},
    {"100.0", 100.0, {0, 6, 0x90, 0, 0}, {0, 6, 0x90, 0, 0, 0, 0, 0}},
    {"3.14", 3.14, {0, 1, 0x91, 0xEB, 0x85}, {0, 1, 0x91, 0xEB, 0x85, 0x1E, 0xB8, 0x52}},
    {"0.0", 0.0, {0x10, 0, 0, 0, 0}, {0x10, 0, 0, 0, 0, 0, 0, 0}},
    {"-0.0", -0.0, {0x11, 0, 0, 0, 0}, {0x11, 0, 0, 0, 0, 0, 0, 0}},
    {"2^128", std::ldexp(1.0, 128), {4, 0, 0, 0, 0}, {4, 0, 0, 0, 0, 0, 0, 0}},
    {"-(10^300)", -1e300, {5, 0, 0, 0, 0}, {5, 0, 0, 0, 0, 0, 0, 0}},
    {"2^-128", std::ldexp(1.0, -128), {0, 0x80, 0, 0, 0}, {0, 0x80, 0, 0, 0, 0, 0, 0}},
    {"2^-129", std::ldexp(1.0, -129), {2, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0, 0}},
    {"-1e-300", -1e-300, {3, 0, 0, 0, 0}, {3, 0, 0, 0, 0, 0, 0, 0}},
    {"NaN", std::nan(""), {8, 0, 0, 0, 0}, {8, 0, 0, 0, 0, 0, 0, 0}},
    {"-inf", -INFINITY, {0x21, 0, 0, 0, 0}, {0x21, 0, 0, 0, 0, 0, 0, 0}},
    {"+inf", INFINITY, {0x20, 0, 0, 0, 0}, {0x20, 0, 0, 0, 0, 0, 0, 0}},
    {"largest float", std::ldexp(2.0 - std::ldexp(1.0, -24), 127),
     {0, 0x7F, 0xFF, 0xFF, 0xFF}, {0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
    // Rounding to the nearest image: a tie goes to the even fraction, more than half a unit
    // rounds up, and a fraction rounded up to 2 carries into the exponent.
    {"1 + 2^-25", 1.0 + std::ldexp(1.0, -25), {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0x80, 0, 0}},
    {"1 + 3 * 2^-25", 1.0 + 3 * std::ldexp(1.0, -25), {0, 0, 0, 0, 2}, {0, 0, 0, 0, 1, 0x80, 0, 0}},
    {"1 + 3 * 2^-26", 1.0 + 3 * std::ldexp(1.0, -26), {0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0xC0, 0, 0}},
    {"2 - 2^-26", 2.0 - std::ldexp(1.0, -26), {0, 1, 0, 0, 0}, {0, 0, 0xFF, 0xFF, 0xFF, 0xC0, 0, 0}},
};

TEST(FloatEncoding, WorkedValuesInBothImages) {
    for (const auto& c : kWorkedValues) {
        EXPECT_EQ(c.floatImage, QZFloatEncoding::encodeDouble(c.value)) << c.label;
        EXPECT_EQ(c.doubleImage, QZFloatEncoding::encodeDoubleDouble(c.value)) << c.label;
    }
}

// The 6502 widens a float to a double by copying its five bytes and three zeros: every float
// image, the special ones too, is the start of the double image of the same value.
TEST(FloatEncoding, AFloatImageBeginsTheDoubleImageOfItsValue) {
    for (const auto& c : kWorkedValues) {
        QZFloatImage widened = c.floatImage;
        widened.resize(QZFloatEncoding::kDoubleSize, 0);
        const double value = QZFloatEncoding::decodeData(c.floatImage);
        const QZFloatImage doubleImage = QZFloatEncoding::encodeDoubleDouble(value);
        // An overflow or underflow image reads as an infinity or a zero, whose image differs
        // from it only in that flag: both read as the same value.
        if (QZFloatEncoding::isOverflow(c.floatImage) || QZFloatEncoding::isUnderflow(c.floatImage)) {
            EXPECT_EQ(QZFloatEncoding::decodeDoubleData(widened), value) << c.label;
            continue;
        }
        EXPECT_EQ(doubleImage, widened) << c.label;
    }
}

TEST(FloatEncoding, DecodingRoundedImages) {
    EXPECT_EQ(3.1399999856948853,
                     QZFloatEncoding::decodeData(QZFloatEncoding::encodeDouble(3.14)));
    EXPECT_EQ(3.1400000000000006,
              QZFloatEncoding::decodeDoubleData(QZFloatEncoding::encodeDoubleDouble(3.14)));
    EXPECT_EQ(1.0, QZFloatEncoding::decodeData(QZFloatImage(5, 0)));
}

TEST(FloatEncoding, ExactValuesRoundTrip) {
    const double values[] = {1.0, -1.5, 100.0, 0.5, 1e-30, -12345.25, 6.02e23,
                             std::ldexp(1.0, -128), std::ldexp(2.0 - std::ldexp(1.0, -24), 127)};
    for (double v : values) {
        const double asFloat = QZFloatEncoding::decodeData(QZFloatEncoding::encodeDouble(v));
        EXPECT_NEAR(v, asFloat, std::fabs(v) * std::ldexp(1.0, -24)) << v;
        const double asDouble =
            QZFloatEncoding::decodeDoubleData(QZFloatEncoding::encodeDoubleDouble(v));
        EXPECT_NEAR(v, asDouble, std::fabs(v) * std::ldexp(1.0, -48)) << v;
        // Decoding and encoding again is stable: the image already holds the rounded value.
        EXPECT_EQ(QZFloatEncoding::encodeDouble(asFloat), QZFloatEncoding::encodeDouble(v));
    }
}

TEST(FloatEncoding, SpecialImagesDecode) {
    using E = QZFloatEncoding;
    EXPECT_TRUE(std::isnan(E::decodeData(E::encodeDouble(std::nan("")))));
    EXPECT_EQ(INFINITY, E::decodeData(E::encodeDouble(1e300)));
    EXPECT_EQ(INFINITY, E::decodeDoubleData(E::encodeDoubleDouble(std::ldexp(1.0, 128))));
    EXPECT_EQ(-INFINITY, E::decodeData(E::encodeDouble(-INFINITY)));
    EXPECT_EQ(INFINITY, E::decodeDoubleData(E::encodeDoubleDouble(INFINITY)));
    EXPECT_EQ(0.0, E::decodeData(E::encodeDouble(std::ldexp(1.0, -129))));
    const double negativeUnderflow = E::decodeDoubleData(E::encodeDoubleDouble(-1e-300));
    EXPECT_EQ(0.0, negativeUnderflow);
    EXPECT_TRUE(std::signbit(negativeUnderflow));  // an underflow keeps its sign, as IEEE zero does
}

TEST(FloatEncoding, NegativeOverflowDecodesAsNegativeInfinity) {
    using E = QZFloatEncoding;
    EXPECT_EQ(-INFINITY, E::decodeData(E::encodeDouble(-1e300)));
    EXPECT_EQ(-INFINITY, E::decodeDoubleData(E::encodeDoubleDouble(-std::ldexp(1.0, 128))));
    EXPECT_EQ(-INFINITY, E::decodeData(QZFloatImage{0x05, 0, 0, 0, 0}));
}

TEST(FloatEncoding, FlagTestsReadByteZeroOnly) {
    using E = QZFloatEncoding;
    const QZFloatImage nan = E::encodeDouble(std::nan(""));
    EXPECT_TRUE(E::isNaN(nan));
    EXPECT_FALSE(E::isOverflow(nan));
    EXPECT_FALSE(E::isUnderflow(nan));
    EXPECT_TRUE(E::isOverflow(E::encodeDoubleDouble(-1e300)));
    EXPECT_TRUE(E::isUnderflow(E::encodeDouble(1e-300)));
    EXPECT_FALSE(E::isOverflow(E::encodeDouble(1e30)));
    EXPECT_TRUE(E::isOverflow(QZFloatImage{0x04}));
}

// The reference backend reads a literal as C does: the IEEE value nearest its text, a single for
// a literal without "d" (a single taken from the target's 25 bits would be 0.29999998 for 0.3).
TEST(FloatLiteralValue, IeeeValueIsTheOneNearestTheText) {
    struct Case {
        const char* text;
        bool isDouble;
        double ieee;
        bool outOfRange;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"0.3", true, 0.3, false},
        {"0.3", false, double(0.3f), false},
        {"0.7", false, double(0.7f), false},
        {"0.12345678901234567890", true, 0.12345678901234567890, false},
        {"16777217.0", false, 16777216.0, false},  // a tie between two singles: the even one
        // Past the largest single the target still holds the value; past 2^128 it does not.
        {"3.4028236e38", false, double(std::numeric_limits<float>::max()), false},
        {"3.5e38", false, inf, true},
        {"3.5e38", true, 3.5e38, true},
        {"1.0e-39", true, 1.0e-39, true},
        {"0.0", true, 0.0, false},
    };
    for (const Case& c : cases) {
        const QZFloatLiteralValue value = QZFloatLiteralValueOfText(c.text, c.isDouble);
        EXPECT_EQ(value.ieee, c.ieee) << c.text << (c.isDouble ? "d" : "");
        EXPECT_EQ(value.outOfRange, c.outOfRange) << c.text << (c.isDouble ? "d" : "");
    }
}

TEST(FloatEncoding, ShortImageIsAnAssertionFailure) {
    EXPECT_THROW(QZFloatEncoding::decodeData(QZFloatImage(4, 0)), QZAssertionFailure);
    EXPECT_THROW(QZFloatEncoding::decodeDoubleData(QZFloatImage(5, 0)), QZAssertionFailure);
    EXPECT_THROW(QZFloatEncoding::isNaN(QZFloatImage{}), QZAssertionFailure);
}

}  // namespace
