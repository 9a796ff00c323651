// QARegionParts: what fills the code regions. A ".part NAME" line starts a part of the text;
// every byte pass 1 places inside a code region counts for the part it stands in (bytes before
// the first ".part" for a part of their own), so that a program too large for its regions can
// be told which parts take the room, not only where the counter ran out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assembler/AddressRange.h"

class QARegionParts {
public:
    // How many parts the summary names one by one; the rest are counted together.
    static constexpr size_t kNamedInSummary = 8;

    void clear();
    // A ".part" line: the bytes after it count for the part of that name (a name given again
    // adds to what it had).
    void begin(std::string_view name);
    // Bytes placed inside a code region.
    void add(uint64_t bytes);
    // Bytes of a region left unused where a table moved on whole into a later one: room the
    // program took as much as its bytes did.
    void leaveUnused(uint64_t bytes) { unused_ += bytes; }
    // Whether the text names any part: without one there is nothing to break down.
    bool hasNamedParts() const { return named_; }
    // The parts with their bytes, largest first (the text's order among equals).
    std::vector<std::pair<std::string, uint64_t>> largestFirst() const;
    // Several lines: the regions with the room they have and the bytes placed in them, then the
    // largest parts, one a line, the rest in one line, and the room left unused by moves.
    std::string summary(const std::vector<QAAddressRange>& regions) const;

private:
    std::vector<std::pair<std::string, uint64_t>> parts_;
    std::unordered_map<std::string, size_t> indexByName_;
    size_t current_ = 0;
    uint64_t unused_ = 0;
    bool started_ = false;
    bool named_ = false;
};
