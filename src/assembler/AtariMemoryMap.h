// QAAtariMemoryMap: the built-in table of Atari OS and hardware names, the platform symbols used
// when no symbol file yields any entry.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

class QAAtariMemoryMap {
public:
    // The 147 (name, address) pairs in a fixed order.
    static const std::vector<std::pair<std::string_view, uint16_t>>& entries();
};
