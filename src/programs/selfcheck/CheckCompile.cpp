#include "CheckCompile.h"

#include <exception>
#include <vector>

#include "CheckReport.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "lowering/IRLowering.h"
#include "sema/SemanticAnalyzer.h"

namespace {

// Runs one stage; an internal failure inside it stops the compilation at that stage.
template <class Stage>
bool runStage(QZCheckCompilation& compilation, QZCheckStage stage, Stage&& body) {
    try {
        body();
        return true;
    } catch (const std::exception& failure) {
        compilation.failedStage = stage;
        compilation.internalError = failure.what();
        return false;
    }
}

}  // namespace

QZCheckCompilation QZCheckCompileSource(const std::string& source, const std::string& fileName,
                                        const std::string& moduleName) {
    QZCheckCompilation c;
    QZDiagnosticEngine& engine = *c.engine;

    const bool parsed = runStage(c, QZCheckStage::Frontend, [&] {
        QZLexer lexer(source, fileName, engine);
        std::vector<QZToken> tokens = lexer.tokenise();
        QZParser parser(std::move(tokens), c.typeTable, engine);
        c.program = parser.parse();
    });
    if (!parsed) return c;
    if (!c.program || engine.hasFatalError()) {
        c.failedStage = QZCheckStage::Frontend;
        return c;
    }

    const bool analysed = runStage(c, QZCheckStage::Sema, [&] {
        QZSemanticAnalyzer analyzer(c.typeTable, engine);
        analyzer.analyzeProgram(c.program);
    });
    if (!analysed) return c;
    if (engine.hasFatalError()) {
        c.failedStage = QZCheckStage::Sema;
        return c;
    }

    const bool lowered =
        runStage(c, QZCheckStage::Lowering, [&] { c.module = QZIRLowering::lowerProgram(c.program, moduleName, engine); });
    if (!lowered) return c;
    if (!c.module || engine.hasFatalError()) {
        c.module = nullptr;
        c.failedStage = QZCheckStage::Lowering;
    }
    return c;
}

void QZCheckPrintErrorDiagnostics(const QZDiagnosticEngine& engine) {
    for (const auto& diagnostic : engine.diagnostics())
        if (diagnostic.level() >= QZDiagnosticLevel::Error) QZCheckPrintf("    %s\n", diagnostic.message());
}

void QZCheckPrintInternalError(const QZCheckCompilation& compilation) {
    if (!compilation.internalError.empty()) QZCheckPrintf("    internal error: %s\n", compilation.internalError);
}
