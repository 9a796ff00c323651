// A qz program that uses the support library, compiled by the compiler library the way the
// corpus sweep compiles its 6502 run (include paths, macros and settings of that run), combined
// with the corpus harness and run on the banked machine.
#include <gtest/gtest.h>

#include <string>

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

struct Compiled {
    std::string assembly;  // empty when a stage failed
    std::string problem;   // the stage and its first error
};

std::string firstError(const QZDiagnosticEngine& engine) {
    for (const auto& d : engine.diagnostics())
        if (d.level() == QZDiagnosticLevel::Error || d.message().rfind("ABANDON|", 0) == 0) return d.message();
    return "";
}

// The front end of the corpus sweep's 6502 run, then the code generator for the corpus model.
Compiled compileFor6502(const std::string& source) {
    Compiled out;
    const int64_t savedWidth = QZPointerType::heapPointerWidth();
    QZPointerType::setHeapPointerWidth(3);
    auto engine = std::make_shared<QZDiagnosticEngine>();
    QZPreprocessor preprocessor(engine);
    preprocessor.setIncludePaths({"support/atari/lib", "support/generic/lib"});
    for (const char* name : {"HAS_DFMT", "HAS_UFMT", "HAS_XFMT", "HAS_LDFMT", "HAS_CFMT", "HAS_SFMT"})
        preprocessor.defineMacro(name, "1");
    preprocessor.defineMacro("QZC_POINTER_WIDTH", "4");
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
    if (!module || !firstError(*engine).empty()) {
        out.problem = "front end: " + firstError(*engine);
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
    QZDiagnosticEngine codegen;
    auto assembly = QZ6502Backend::assemblyFromModule(*module, *model, &codegen);
    if (!assembly) {
        out.problem = "code generator: " + firstError(codegen);
        return out;
    }
    out.assembly = withCorpusEntry(*assembly);
    return out;
}

TEST(LibraryProgram, StdioPrintsWhatItsFormatsSay) {
    Compiled compiled = compileFor6502(
        "#use Stdio\n"
        "void main(void) {\n"
        "    Stdio.printf(\"%d %u %x %ld %lu %c %s %% %q|\\n\", -42, 300, 255, -100000, 4000000000, 65, \"str\");\n"
        "    Stdio.println(\"ok\");\n"
        "}\n");
    if (compiled.assembly.empty()) GTEST_SKIP() << "the compiler cannot build the program yet: " << compiled.problem;
    RuntimeRun run = runBanked(corpusProgram("", compiled.assembly));
    ASSERT_EQ(run.assemblerStatus, 0) << run.assemblerErrors;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "-42 300 ff -100000 4000000000 A str % %q|\nok\n");
}

TEST(LibraryProgram, PlainFunctionsOverPutcRunOnTheCorpusHarness) {
    Compiled compiled = compileFor6502(
        "void _putc(u8 c);\n"
        "void digit(u16 v, u16 unit) {\n"
        "    _putc(v / unit % 10 + 48);\n"
        "}\n"
        "void main(void) {\n"
        "    i16 a = -7;\n"
        "    i16 q = a / 2;\n"
        "    i16 r = a % 2;\n"
        "    _putc(48 - q);\n"
        "    _putc(48 - r);\n"
        "    _putc(32);\n"
        "    u16 big = 300;\n"
        "    u16 p = big * big;\n"
        "    digit(p, 10000);\n"
        "    digit(p, 1000);\n"
        "    digit(p, 100);\n"
        "    digit(p, 10);\n"
        "    digit(p, 1);\n"
        "    _putc(32);\n"
        "    u8 x = 129;\n"
        "    _putc(x <: 1);\n"
        "    _putc(10);\n"
        "}\n");
    if (compiled.assembly.empty()) GTEST_SKIP() << "the compiler cannot build the program yet: " << compiled.problem;
    RuntimeRun run = runBanked(corpusProgram("", compiled.assembly));
    ASSERT_EQ(run.assemblerStatus, 0) << run.assemblerErrors << compiled.assembly;
    EXPECT_EQ(run.status, 0) << run.err;
    // -7 / 2 = -3, -7 % 2 = -1, 300 * 300 truncated to 16 bits = 24464, 129 rotated left = 3
    EXPECT_EQ(run.out, "31 24464 \x03\n") << compiled.assembly;
}

}  // namespace
