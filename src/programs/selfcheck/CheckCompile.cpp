/*
 * Runs the compiler stages in sequence on one source text and stops at the first that fails,
 * recording it in failedStage. Callers test that field, or let QZCheckReportCompileFailure turn it
 * into a FAIL line, before they use the module.
 */
#include "CheckCompile.h"

#include <vector>

#include "CheckReport.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "lowering/IRLowering.h"
#include "sema/SemanticAnalyzer.h"

QZCheckCompilation QZCheckCompileSource(const std::string& source, const std::string& fileName,
                                        const std::string& moduleName) {
    QZCheckCompilation c;
    // The engine is held by a shared pointer in the result, so the diagnostics recorded through
    // this reference stay available to the caller after the return.
    QZDiagnosticEngine& engine = *c.engine;

    QZLexer lexer(source, fileName, engine);
    QZParser parser(lexer.tokenise(), c.typeTable, engine);
    c.program = parser.parse();
    // The null test comes first because the analysis and the lowering both work on this program.
    if (!c.program || engine.hasFatalError()) {
        c.failedStage = QZCheckStage::Frontend;
        return c;
    }

    QZSemanticAnalyzer analyzer(c.typeTable, engine);
    analyzer.analyzeProgram(c.program);
    if (engine.hasFatalError()) {
        c.failedStage = QZCheckStage::Sema;
        return c;
    }

    c.module = QZIRLowering::lowerProgram(c.program, moduleName, engine);
    if (!c.module || engine.hasFatalError()) {
        // A module lowered despite a fatal error is dropped, so a result never carries both a
        // module and a failed stage.
        c.module = nullptr;
        c.failedStage = QZCheckStage::Lowering;
    }
    return c;
}

void QZCheckPrintErrorDiagnostics(const QZDiagnosticEngine& engine) {
    // The comparison relies on QZDiagnosticLevel listing its levels in rising severity.
    for (const auto& diagnostic : engine.diagnostics())
        if (diagnostic.level() >= QZDiagnosticLevel::Error) QZCheckPrintf("    %s\n", diagnostic.message());
}

bool QZCheckReportCompileFailure(const std::string& fixture, const QZCheckCompilation& compilation) {
    // No failed stage means there is a module to run: nothing is printed and the caller goes on
    // with the fixture.
    if (!compilation.failedStage) return false;
    switch (*compilation.failedStage) {
    case QZCheckStage::Frontend:
        QZCheckPrintf("  FAIL [%s]: frontend error\n", fixture);
        break;
    case QZCheckStage::Sema:
        QZCheckPrintf("  FAIL [%s]: sema error\n", fixture);
        break;
    case QZCheckStage::Lowering:
        QZCheckPrintf("  FAIL [%s]: lowering error\n", fixture);
        break;
    }
    return true;
}
