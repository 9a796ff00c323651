/*
 * Takes qz source text through the preprocessor, lexer, parser, semantic analyser, IR lowering, IR
 * verifier and 6502 code generator, and stops at the first stage that fails. The front-end stages
 * share one diagnostic engine and one type table, so an error from any of them can be found in one
 * place after lowering. The code generator reports to an engine of its own, which keeps its
 * warnings and notes apart as remarks. A failure leaves the assembly text empty and fills in the
 * problem instead.
 */
#include "CompileFor6502.h"

#include "RuntimeProgram.h"
#include "codegen6502/Backend.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "frontend/PointerType.h"
#include "frontend/Preprocessor.h"
#include "ir/IRVerifier.h"
#include "lowering/IRLowering.h"
#include "sema/SemanticAnalyzer.h"
#include "target/MemoryModel.h"

namespace {

std::string firstError(const QZDiagnosticEngine& engine) {
    for (const auto& d : engine.diagnostics())
        if (d.level() == QZDiagnosticLevel::Error) return d.message();
    return "";
}

std::string firstErrorAt(const QZDiagnosticEngine& engine) {
    for (const auto& d : engine.diagnostics())
        if (d.level() == QZDiagnosticLevel::Error)
            return d.location().filename() + ":" + std::to_string(d.location().line()) + ":" +
                   std::to_string(d.location().column());
    return "";
}

}  // namespace

// The front end of the corpus sweep's 6502 run, then the code generator for the corpus model.
Compiled compileFor6502(const std::string& source, const std::function<void(QZMemoryModel&)>& adjustModel) {
    Compiled out;
    // The heap pointer width is a setting outside this call, so it is saved here and put back
    // after lowering. No return stands between the two calls, so a source that fails still leaves
    // the old width for the next test.
    const int64_t savedWidth = QZPointerType::heapPointerWidth();
    QZPointerType::setHeapPointerWidth(3);
    auto engine = std::make_shared<QZDiagnosticEngine>();
    QZPreprocessor preprocessor(engine);
    preprocessor.setIncludePaths({"support/atari/lib", "support/generic/lib"});
    for (const char* name : {"HAS_DFMT", "HAS_UFMT", "HAS_XFMT", "HAS_LDFMT", "HAS_CFMT", "HAS_SFMT"})
        preprocessor.defineMacro(name, "1");
    preprocessor.defineMacro("QZC_POINTER_WIDTH", "3");
    const std::string text = preprocessor.preprocessSource(source, "program.qz");
    auto types = std::make_shared<QZTypeTable>();
    QZNodeRef<QZProgramNode> program;
    if (!engine->hasFatalError()) {
        QZLexer lexer(text, "program.qz", *engine);
        QZParser parser(lexer.tokenise(), types, *engine);
        parser.setDefaultPointerPlacement(QZPointerPlacement::Heap);
        program = parser.parse();
    }
    QZIRModulePtr module;
    if (program && !engine->hasFatalError()) {
        QZSemanticAnalyzer analyzer(types, *engine);
        analyzer.setAllocator("heap");
        analyzer.setHeapBank(1);
        analyzer.setArc(true);
        analyzer.analyzeProgram(program);
        if (!engine->hasFatalError()) module = QZIRLowering::lowerProgram(program, "program", *engine);
    }
    QZPointerType::setHeapPointerWidth(savedWidth);
    // The steps above stop only at a fatal error, so a module may exist although an ordinary error
    // was reported. Looking for both keeps such a module from the verifier and the code generator.
    if (!module || !firstError(*engine).empty()) {
        out.problem = "front end: " + firstError(*engine);
        out.problemAt = firstErrorAt(*engine);
        return out;
    }
    std::vector<std::string> errors;
    if (!QZIRVerifier::verifyModule(*module, &errors)) {
        out.problem = "verifier: " + (errors.empty() ? std::string() : errors.front());
        return out;
    }
    auto model = corpusMemoryModel();
    if (!model) {
        out.problem = "no qz layout";
        return out;
    }
    // The default argument is an empty function, which tests false and leaves the corpus model as
    // it is.
    if (adjustModel) adjustModel(*model);
    QZDiagnosticEngine codegen;
    auto assembly = QZ6502Backend::assemblyFromModule(*module, *model, &codegen);
    // Remarks are gathered before the result is tested, so a refused program still shows the
    // warnings and notes that came with the refusal.
    for (const auto& d : codegen.diagnostics())
        if (d.level() != QZDiagnosticLevel::Error)
            out.remarks += std::to_string(d.location().line()) +
                           (d.level() == QZDiagnosticLevel::Warning ? ": warning: " : ": note: ") + d.message() + "\n";
    if (!assembly) {
        out.problem = "code generator: " + firstError(codegen);
        out.problemAt = firstErrorAt(codegen);
        return out;
    }
    out.assembly = withCorpusEntry(*assembly);
    return out;
}
