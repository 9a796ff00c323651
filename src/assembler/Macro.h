// QAMacro: one ".macro" definition: its name, parameter names and body lines as written.
#pragma once

#include <string>
#include <vector>

#include "assembler/SourcePosition.h"

class QAMacro {
public:
    std::string macroName;
    std::vector<std::string> paramNames;
    std::vector<std::string> bodyLines;
    // Where each body line stands (index for index).
    std::vector<QASourcePosition> bodyPositions;
};
