// Where a piece of the program was written: the qz file and line a backend names when it
// refuses what stands there. The IR text form does not carry it (IR read from text has none),
// so a refusal about such IR falls back to no location.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct QZIRSourcePoint {
    std::shared_ptr<const std::string> file;
    uint32_t line = 0;
    uint32_t column = 0;
    bool isKnown() const { return file && line != 0; }
};
