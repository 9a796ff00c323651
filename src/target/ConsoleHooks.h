// QZConsoleHooks: where the command-line parts of the target description write their messages and
// how they end the process. The standard hooks write to standard error and call std::exit; tests
// pass hooks that collect the text and record the exit status instead. When an exit hook returns
// (as a test's does), the operation that asked for the exit stops and reports "no result".
#pragma once

#include <functional>
#include <string>

struct QZConsoleHooks {
    std::function<void(const std::string&)> writeError;  // one or more whole lines
    std::function<void(int)> exitProcess;

    // Standard error and std::exit.
    static const QZConsoleHooks& standard();
};
