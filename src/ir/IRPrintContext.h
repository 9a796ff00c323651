// QZIRPrintContext: the dense renumbering of one function's values for printing. It is built
// completely before any line is written, so the numbering never depends on the order in which
// lines are produced.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

class QZIRPrintContext {
public:
    // Hands out the next dense number when the id has none yet.
    std::string allocateNameForValueId(uint32_t valueId);
    // "%<n>", or "%?<id>" for an id that was never numbered.
    std::string nameForValueId(uint32_t valueId) const;
    void appendNameForValueId(std::string& out, uint32_t valueId) const;

    uint64_t nextId() const { return nextId_; }

private:
    std::unordered_map<uint32_t, uint64_t> idMap_;
    uint64_t nextId_ = 0;
};
