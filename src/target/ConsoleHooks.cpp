/*
 * Provides the default hooks, built once on first use: flushed writes to standard error and a real
 * process exit.
 */
#include "target/ConsoleHooks.h"

#include <cstdio>
#include <cstdlib>

const QZConsoleHooks& QZConsoleHooks::standard() {
    static const QZConsoleHooks hooks{
        [](const std::string& text) {
            std::fwrite(text.data(), 1, text.size(), stderr);
            std::fflush(stderr);
        },
        [](int status) { std::exit(status); },
    };
    return hooks;
}
