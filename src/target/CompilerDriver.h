// QZCompilerDriver: the stand-alone compiler's driver object. It keeps the parsed options and a
// diagnostics engine of its own; code generation through the driver is not available, so
// compileAll reports that and fails. The two programs wire the compilation stages themselves.
#pragma once

#include <memory>

#include "frontend/DiagnosticEngine.h"
#include "target/CommandLineOptions.h"
#include "target/ConsoleHooks.h"

class QZCompilerDriver {
public:
    static std::shared_ptr<QZCompilerDriver> initWithOptions(std::shared_ptr<QZCommandLineOptions> options);

    const std::shared_ptr<QZCommandLineOptions>& options() const { return options_; }
    QZDiagnosticEngine& diagnostics() { return *diagnostics_; }

    // The process exit status: always 1.
    int compileAll(const QZConsoleHooks& hooks = QZConsoleHooks::standard());

private:
    std::shared_ptr<QZCommandLineOptions> options_;
    std::shared_ptr<QZDiagnosticEngine> diagnostics_;
};
