#include "frontend/FloatLiteralValue.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

namespace {

// strtold in a directed rounding mode, read with "." as the decimal point whatever the process
// locale says.
long double readRounded(const std::string& text, int mode) {
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    const int saved = std::fegetround();
    std::fesetround(mode);
    const long double value = strtold_l(text.c_str(), nullptr, cLocale);
    std::fesetround(saved);
    return value;
}

// The text's value rounded to odd in the long double format: exact when it fits, else whichever
// of the two neighbours has its last bit set. With at least 51 bits, rounding this once more to
// the nearest of 25 or 49 bits gives the value nearest the text itself.
long double roundedToOdd(const std::string& text) {
    static_assert(std::numeric_limits<long double>::digits >= 51);
    const long double below = readRounded(text, FE_DOWNWARD);
    const long double above = readRounded(text, FE_UPWARD);
    if (below == above || !std::isfinite(above)) return below;
    int exponent = 0;
    const long double significand =
        std::ldexp(std::frexp(below, &exponent), std::numeric_limits<long double>::digits);
    return std::fmod(significand, 2.0L) != 0 ? below : above;
}

// 2^128, where both target formats end.
constexpr long double kTargetLimit = 340282366920938463463374607431768211456.0L;

}  // namespace

QZFloatLiteralValue QZFloatLiteralValueOfText(std::string_view text, bool isDouble) {
    const std::string kept(text);
    const long double odd = roundedToOdd(kept);
    const size_t size = isDouble ? QZFloatEncoding::kDoubleSize : QZFloatEncoding::kFloatSize;
    QZFloatLiteralValue result;
    result.image = QZFloatEncoding::encodeExtended(odd, size);
    result.outOfRange = odd != 0 && (QZFloatEncoding::isOverflow(result.image) ||
                                     QZFloatEncoding::isUnderflow(result.image));
    // Beyond what a host double reaches the image is the one of the double the text reads as:
    // infinity, or zero.
    const double asDouble = static_cast<double>(odd);
    if (std::isinf(asDouble) || asDouble == 0) result.image = QZFloatEncoding::encodeExtended(asDouble, size);
    const char* first = kept.data();
    const char* last = first + kept.size();
    if (isDouble) {
        double value = 0;
        if (std::from_chars(first, last, value).ec == std::errc::result_out_of_range)
            value = odd >= 1 ? std::numeric_limits<double>::infinity() : 0.0;
        result.ieee = value;
    } else {
        float value = 0;
        if (std::from_chars(first, last, value).ec == std::errc::result_out_of_range) {
            // Between the largest single and 2^128 the target still holds the value: the
            // largest single is the nearest finite one, and infinity waits for the target's own
            // limit.
            value = odd < 1                ? 0.0f
                    : odd < kTargetLimit ? std::numeric_limits<float>::max()
                                         : std::numeric_limits<float>::infinity();
        }
        result.ieee = value;
    }
    return result;
}
