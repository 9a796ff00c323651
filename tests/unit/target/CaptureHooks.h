// Console hooks that collect what would go to standard error and record exit requests.
#pragma once

#include <optional>
#include <string>

#include "target/ConsoleHooks.h"

struct CaptureHooks {
    std::string errors;
    std::optional<int> exitStatus;
    QZConsoleHooks hooks{[this](const std::string& text) { errors += text; },
                         [this](int status) { exitStatus = status; }};
};
