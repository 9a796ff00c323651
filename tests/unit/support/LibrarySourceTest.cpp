// The qz library sources of the support tree go through the front end without a diagnostic,
// with the include paths of each backend's corpus run, and the reference runtime archive's
// source compiles without defining what the generated C harness defines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RuntimeProgram.h"
#include "common/ChildProcess.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "frontend/Preprocessor.h"

namespace {

std::string firstProblem(const QZDiagnosticEngine& engine) {
    for (const auto& d : engine.diagnostics())
        if (d.level() != QZDiagnosticLevel::Note) return d.message();
    return "";
}

// Preprocesses, lexes and parses a program that uses every library, with the include paths of
// one backend; returns the first warning or error, or "".
std::string frontEndProblems(const std::vector<std::string>& includePaths) {
    const std::string program =
        "#use Stdio\n#use Math\n#use System\n#use Platform\n"
        "void main(void) {\n    Stdio.printf(\"%d %s %lu %f\\n\", 1, \"two\", 3, 4.5);\n    Stdio.println(\"done\");\n"
        "    _qz_exit(0);\n}\n";
    auto engine = std::make_shared<QZDiagnosticEngine>();
    QZPreprocessor preprocessor(engine);
    preprocessor.setIncludePaths(includePaths);
    const std::string text = preprocessor.preprocessSource(program, "uses-library.qz");
    if (engine->hasFatalError() || !firstProblem(*engine).empty()) return "preprocessor: " + firstProblem(*engine);
    for (const char* part : {"class Stdio", "_qm_powf", "void _qz_exit", "void _putc(u8 c);"})
        if (text.find(part) == std::string::npos) return std::string("missing ") + part;
    QZLexer lexer(text, "uses-library.qz", *engine);
    QZParser parser(lexer.tokenise(), std::make_shared<QZTypeTable>(), *engine);
    auto parsed = parser.parse();
    if (!parsed) return "no program";
    return firstProblem(*engine);
}

TEST(LibrarySources, TheSixFiveOZeroTwoIncludePathsReadEveryLibrary) {
    EXPECT_EQ(frontEndProblems({"support/atari/lib", "support/generic/lib"}), "");
}

TEST(LibrarySources, TheReferenceIncludePathsReadEveryLibrary) {
    EXPECT_EQ(frontEndProblems({"support/arm64/lib", "support/generic/lib"}), "");
}

TEST(LibrarySources, EachTargetNamesItselfToThePreprocessor) {
    for (const auto& [path, macro] : std::vector<std::pair<std::string, std::string>>{
             {"support/atari/lib", "QZ_TARGET_6502"}, {"support/arm64/lib", "QZ_TARGET_ARM64"}}) {
        auto engine = std::make_shared<QZDiagnosticEngine>();
        QZPreprocessor preprocessor(engine);
        preprocessor.setIncludePaths({path, "support/generic/lib"});
        const std::string text =
            preprocessor.preprocessSource("#use Platform\n#ifdef " + macro + "\nyes\n#endif\n", "probe.qz");
        EXPECT_NE(text.find("yes"), std::string::npos) << path;
    }
}

TEST(LibrarySources, TheRuntimeArchiveSourceCompilesAndLeavesTheHarnessNamesAlone) {
    const std::string source = treeFile("support/arm64/runtime/libqz.c");
    // The names the generated C harness defines (an allocator per class and element type besides).
    for (const char* name : {"_putc(", "_qzc_pf(", "_qzc_pd(", "_qzc_pd6(", "_qzc_dealloc(", "_qzc_weak_register(",
                             "_qzc_weak_unregister(", "_qzc_weak_load(", "_qzc_delete(", "_qzc_count_of_freed_block(",
                             "_qm_", "_qzc_new_", " main("})
        EXPECT_EQ(source.find(name), std::string::npos) << name;

    const std::string object = QZPathJoin(QZTemporaryDirectory(), "qz-support-libqz-" + std::to_string(::getpid()) + ".o");
    QZChildProcessRequest compile;
    compile.program = "/usr/bin/env";
    compile.arguments = {"cc", "-std=c11", "-Wall", "-Wextra", "-Werror", "-c", "support/arm64/runtime/libqz.c", "-o", object};
    compile.standardError = QZChildErrorOutput::Inherit;
    EXPECT_EQ(QZChildProcess::run(compile).exitStatus, 0);
    QZRemoveFile(object);
}

}  // namespace
