// One in-process compilation of a fixture source for the groups that run whole programs: lexing
// (the text is not preprocessed), parsing, semantic analysis with the analyser's defaults and
// lowering, all reporting into one diagnostics engine, with the engine's fatal flag tested after
// parsing, after the analysis and after the lowering. The groups map the stage that stopped a
// compilation to their own FAIL lines.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "frontend/DeclNodes.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/TypeTable.h"
#include "ir/IRModule.h"

class QZProgramNode;

// The directory of the qz programs that the lowering, 6502 and arm64 fixtures compile.
inline constexpr const char* kQZCheckLoweringSourceDirectory = "tests/ir-lowering";

enum class QZCheckStage {
    Frontend,  // no program, or a fatal error after lexing and parsing
    Sema,      // a fatal error after the analysis
    Lowering,  // no module, or a fatal error after the lowering
};

// Everything one compilation leaves behind; it all lives as long as the groups look at the
// module and the engine.
struct QZCheckCompilation {
    std::shared_ptr<QZDiagnosticEngine> engine = std::make_shared<QZDiagnosticEngine>();
    std::shared_ptr<QZTypeTable> typeTable = std::make_shared<QZTypeTable>();
    QZNodeRef<QZProgramNode> program;
    QZIRModulePtr module;
    // The stage that stopped the compilation; none when the module was lowered.
    std::optional<QZCheckStage> failedStage;
};

// Compiles the source text under the file name (used in source locations) into a module of the
// given name.
QZCheckCompilation QZCheckCompileSource(const std::string& source, const std::string& fileName,
                                        const std::string& moduleName);

// "    %s\n" for each diagnostic of the engine whose level is error or higher, in recording order.
void QZCheckPrintErrorDiagnostics(const QZDiagnosticEngine& engine);

// For the code-generation groups: when the compilation stopped, prints the fixture's FAIL line
// ("  FAIL [%s]: frontend error", "... sema error" or "... lowering error") and returns true.
bool QZCheckReportCompileFailure(const std::string& fixture, const QZCheckCompilation& compilation);
