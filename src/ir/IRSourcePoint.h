#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Where a piece of the program was written: the qz file and line a backend names when it
// refuses what stands there. The IR text form does not carry it (a function read from text has
// none, nor does a symbol read from text), so a refusal falls back to no location.
struct QZIRSourcePoint {
    std::shared_ptr<const std::string> file;
    uint32_t line = 0;
    uint32_t column = 0;
    bool isKnown() const { return file && line != 0; }
};
