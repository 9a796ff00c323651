// Lexing plus parsing of a generated program of N lines; the time per line should stay flat
// as N grows (the stages are linear in their input).
#include <benchmark/benchmark.h>

#include <string>

#include "frontend/DiagnosticEngine.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "GeneratedProgram.h"

namespace {

void BM_LexAndParse(benchmark::State& state) {
    const std::string source = generateParserBenchProgram(state.range(0));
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
    const std::string source = generateParserBenchProgram(state.range(0));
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
