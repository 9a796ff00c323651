/*
 * Builds a driver from parsed options and a fresh diagnostics engine; create drivers through
 * initWithOptions, because a default-constructed one has no engine for diagnostics() to
 * dereference.
 */
#include "target/CompilerDriver.h"

std::shared_ptr<QZCompilerDriver> QZCompilerDriver::initWithOptions(std::shared_ptr<QZCommandLineOptions> options) {
    auto driver = std::make_shared<QZCompilerDriver>();
    driver->options_ = std::move(options);
    driver->diagnostics_ = std::make_shared<QZDiagnosticEngine>();
    return driver;
}

int QZCompilerDriver::compileAll(const QZConsoleHooks& hooks) {
    hooks.writeError("qzc: codegen not implemented yet (new-IR work in progress).\n");
    hooks.writeError("qzc: see ir.new/PROMPT.md and the taskboard for status.\n");
    return 1;
}
