// Lowering of a generated, analysed program of N lines; the time per line should stay flat as
// N grows (the lowering is linear in its input). The program is parsed and analysed once; only
// the lowering is timed. "peak_rss_kb" is the process's high-water mark after the runs of one
// size (sizes run smallest first, so each figure covers its own size).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "frontend/DiagnosticEngine.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "lowering/IRLowering.h"
#include "sema/SemanticAnalyzer.h"

namespace {

// About `lines` lines of functions with calls in both directions, tuple returns and tuple
// assignment, conditionals, conversions and strong class-pointer locals.
std::string generateProgram(int64_t lines) {
    std::string text = "class Obj { }\n";
    int64_t written = 1;
    for (int64_t n = 0; written < lines; ++n) {
        std::string id = std::to_string(n), next = std::to_string(n + 1);
        text += "u16, i16 pair" + id + "(u8 a, i16 b) {\n    return a, b;\n}\n";
        text += "Obj@ keep" + id + "(Obj@ p) {\n    Obj@ o = p;\n    return o;\n}\n";
        text += "u16 f" + id + "(u8 a, i16 b, bool c, Obj@ o) {\n";
        text += "    u16 x = c ? a : 7;\n";
        text += "    (u16 p, i16 q) = pair" + id + "(a, b);\n";
        text += "    Obj@ k = keep" + id + "(o);\n";
        text += "    g" + id + "(a, q, c && c);\n";
        text += "    return x;\n";
        text += "}\n";
        text += "void g" + id + "(u16 a, i16 b, bool c) { }\n";
        written += 15;
    }
    return text;
}

void BM_Lower(benchmark::State& state) {
    const std::string source = generateProgram(state.range(0));
    QZDiagnosticEngine diagnostics;
    auto typeTable = std::make_shared<QZTypeTable>();
    QZLexer lexer(source, "bench.qz", diagnostics);
    auto program = QZParser(lexer.tokenise(), typeTable, diagnostics).parse();
    QZSemanticAnalyzer analyzer(typeTable, diagnostics);
    analyzer.setAllocator("heap");
    analyzer.analyzeProgram(program);
    if (diagnostics.hasFatalError()) {
        state.SkipWithError("the generated program has errors");
        return;
    }
    for (auto _ : state) {
        QZDiagnosticEngine lowering;
        auto module = QZIRLowering::lowerProgram(program, "bench", lowering);
        benchmark::DoNotOptimize(module);
        if (!module || !lowering.diagnostics().empty()) state.SkipWithError("the lowering reported something");
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_kb"] = static_cast<double>(usage.ru_maxrss);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_Lower)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
