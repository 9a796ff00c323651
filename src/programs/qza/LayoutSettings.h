// "-L": banking windows and registers from a layout file.
#pragma once

#include <optional>
#include <string>

class QAAssembler;

class QzaLayoutSettings {
public:
    // Reads the layout and, when it declares banking, copies its windows and registers into the
    // assembler and sets `banked`. Returns the reader's message when the layout cannot be read.
    static std::optional<std::string> apply(const std::string& path, QAAssembler& assembler, bool& banked);
};
