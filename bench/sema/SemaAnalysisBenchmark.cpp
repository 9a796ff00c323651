// Semantic analysis of generated programs of 10k, 50k and 100k lines: free functions with
// overloads and calls among them, classes that override their parent's methods and call them
// through pointers and super. Lexing and parsing happen outside the timed loop; the time per
// line should stay flat as the program grows, and the peak resident size is reported beside.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "frontend/DiagnosticEngine.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "sema/SemanticAnalyzer.h"

namespace {

// About `lines` lines; every unit of 20 lines declares two overloads, a class pair with an
// override, and a function calling all of them.
std::string generateProgram(int64_t lines) {
    std::string text =
        "struct Point { u16 x; u8 y; }\n"
        "class Shape { u16 size; u16 area(u8 k) { return size * k; } void grow(u16 by) { size = size + by; } }\n";
    int64_t written = 2;
    for (int64_t n = 0; written < lines; ++n) {
        const std::string id = std::to_string(n);
        const std::string prev = std::to_string(n == 0 ? 0 : n - 1);
        text += "u8 scale" + id + "(u8 v) { return v << 1; }\n";
        text += "i16 scale" + id + "(i16 v) { return v * 2; }\n";
        text += "u16 scale" + id + "(u16 v, u8 s) { return v << s; }\n";
        text += "class Box" + id + " : Shape {\n";
        text += "    u8 depth;\n";
        text += "    u16 area(u8 k) { return super.area(k) + depth; }\n";
        text += "    u8 level(void) { return depth; }\n";
        text += "    void setLevel(u8 v) { depth = v; }\n";
        text += "}\n";
        text += "u16 use" + id + "(Box" + id + "@ b, Point@ p, i16 s) {\n";
        text += "    u16 total = b.area(3) + scale" + id + "(p->y);\n";
        text += "    i16 signedTotal = scale" + id + "(s) - 129;\n";
        text += "    b.level += 1;\n";
        text += "    b.grow(total);\n";
        text += "    for (u8 i = 0; i < 10; i++) { total = total + scale" + id + "(total, i); }\n";
        text += "    switch (b.level) { case 1: total = 0; case 2..5: total = 1; default: total = 2; }\n";
        text += "    if (total > 100 && signedTotal != 0) { total = total / 2; }\n";
        text += "    return total + use" + prev + "(new Box" + prev + ", p, s);\n";
        text += "}\n";
        written += 20;
    }
    return text;
}

int64_t peakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_Analyze(benchmark::State& state) {
    const std::string source = generateProgram(state.range(0));
    QZDiagnosticEngine lexDiagnostics;
    const std::vector<QZToken> tokens = QZLexer(source, "bench.qz", lexDiagnostics).tokenise();
    for (auto _ : state) {
        state.PauseTiming();
        QZDiagnosticEngine diagnostics;
        auto table = std::make_shared<QZTypeTable>();
        auto program = QZParser(tokens, table, diagnostics).parse();
        QZSemanticAnalyzer analyzer(table, diagnostics);
        state.ResumeTiming();
        analyzer.analyzeProgram(program);
        if (diagnostics.hasFatalError()) {
            state.SkipWithError(diagnostics.renderAll().substr(0, 600).c_str());
            break;
        }
        state.PauseTiming();
        program.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
    state.counters["peak_rss_kb"] = static_cast<double>(peakResidentKilobytes());
}

BENCHMARK(BM_Analyze)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
