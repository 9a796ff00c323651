// Reading a linker script for the groups that check the memory models the layouts describe.
#pragma once

#include <memory>
#include <string>

#include "target/LinkerScriptParser.h"
#include "target/MemoryModel.h"

using QZCheckModel = std::shared_ptr<QZMemoryModel>;

// The memory model the linker script at the path describes; null when it cannot be read.
inline QZCheckModel QZCheckReadLayout(const std::string& path) {
    auto read = QZLinkerScriptParser::parseFile(path);
    return read ? read.value() : nullptr;
}
