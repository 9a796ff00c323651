// QAAddressRange: an inclusive range of 16-bit addresses, as ".code_regions" and
// ".shadow_ranges" list them.
#pragma once

#include <cstdint>

struct QAAddressRange {
    uint16_t start = 0;
    uint16_t end = 0;

    bool contains(uint16_t address) const { return start <= address && address <= end; }
    bool operator==(const QAAddressRange&) const = default;
};
