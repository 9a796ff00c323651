// Lexing plus parsing of a generated program of N lines; the time per line should stay flat
// as N grows (the stages are linear in their input).
#include <benchmark/benchmark.h>

#include <string>

#include "frontend/DiagnosticEngine.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"

namespace {

// About `lines` lines of declarations, functions, loops, switches and expressions.
std::string generateProgram(int64_t lines) {
    std::string text = "struct Point { u16 x; u8 y; }\nenum Colour = [red, green = 4, blue];\n";
    int64_t written = 2;
    for (int64_t n = 0; written < lines; ++n) {
        std::string id = std::to_string(n);
        text += "u16 g" + id + " = " + id + ";\n";
        text += "u8 f" + id + "(u8 a, Point@ p) {\n";
        text += "    u16 total = a * 3 + (p->x <: 2) - g" + id + ";\n";
        text += "    for (i in 0..10 step 2) { total += i; }\n";
        text += "    if (total > 100 && a != 0) { total = total / 2; } else { total++; }\n";
        text += "    switch (a) { case 1: total = 0; case 2..5: total = 1; default: total = 2; }\n";
        text += "    while (total > 0) { total -= 1; }\n";
        text += "    return f" + id + "(a - 1, p) ? 1 : 0;\n";
        text += "}\n";
        written += 9;
    }
    return text;
}

void BM_LexAndParse(benchmark::State& state) {
    const std::string source = generateProgram(state.range(0));
    for (auto _ : state) {
        QZDiagnosticEngine diagnostics;
        QZLexer lexer(source, "bench.qz", diagnostics);
        QZParser parser(lexer.tokenise(), std::make_shared<QZTypeTable>(), diagnostics);
        auto program = parser.parse();
        benchmark::DoNotOptimize(program);
        if (diagnostics.hasFatalError()) state.SkipWithError("the generated program has errors");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_LexAndParse)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The parser alone, over tokens lexed once and handed over by move, as a driver does.
void BM_Parse(benchmark::State& state) {
    const std::string source = generateProgram(state.range(0));
    QZDiagnosticEngine lexDiagnostics;
    const std::vector<QZToken> tokens = QZLexer(source, "bench.qz", lexDiagnostics).tokenise();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QZToken> copy = tokens;
        QZDiagnosticEngine diagnostics;
        state.ResumeTiming();
        QZParser parser(std::move(copy), std::make_shared<QZTypeTable>(), diagnostics);
        auto program = parser.parse();
        benchmark::DoNotOptimize(program);
        if (diagnostics.hasFatalError()) state.SkipWithError("the generated program has errors");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_Parse)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
