// Lexing speed on a generated qz source: lines per second for 50,000, 100,000 and 200,000
// lines, with a fitted complexity so that the report shows the time growing linearly with the
// input (twice the lines, about twice the time). A second run names the file with a path too
// long for a string's inline buffer, as preprocessed sources usually do: every token's location
// then copies the name to the heap unless tokens share it. A third measures copying the tokens
// of the long-named file, as the parser does when it takes its own copy of the list.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/DiagnosticEngine.h"
#include "frontend/Lexer.h"

namespace {

// Every pattern names its arguments by position: 1 the line number, 2 the file name.
// A mix of the token families a real program has: declarations, literals of each form,
// strings with escapes, comments, operators and "#line" markers.
std::string generatedSource(int64_t lines, const char* filename) {
    static const char* const kLines[] = {
        "class Sprite%1$d : Object {",
        "    u16 x%1$d = $10_00; i8 dy = -%1$d; float speed = 3.25; double precise = 1.5e-3d;",
        "    // moves the sprite %1$d pixels",
        "    void move(i16 steps) { x += steps << 1; if (x >= 320 && dy != 0) { x = %1$d; } }",
        "    /* a block comment about %1$d */ bool ok = true || false;",
        "    u8 mask = %%1010_1010 ^ 'A'; string name = \"sprite\\t%1$d\\n\";",
        "    for (u8 i in 0..%1$d) { total = total + table[i] * 2 - (i >>> 1); }",
        "}",
        "#line %1$d \"%2$s\"",
    };
    std::string text;
    text.reserve(static_cast<size_t>(lines) * 60);
    char buffer[160];
    for (int64_t i = 0; i < lines; ++i) {
        const char* pattern = kLines[i % std::size(kLines)];
        std::snprintf(buffer, sizeof buffer, pattern, static_cast<int>(i + 1), filename);
        text += buffer;
        text += '\n';
    }
    return text;
}

void lexGeneratedSource(benchmark::State& state, const char* filename) {
    const int64_t lines = state.range(0);
    const std::string source = generatedSource(lines, filename);
    size_t tokenCount = 0;
    for (auto _ : state) {
        QZDiagnosticEngine engine;
        QZLexer lexer(source, filename, engine);
        const auto tokens = lexer.tokenise();
        tokenCount = tokens.size();
        benchmark::DoNotOptimize(tokens.data());
    }
    state.SetComplexityN(lines);
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["tokens"] = static_cast<double>(tokenCount);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(source.size()));
}

void BM_LexGeneratedSource(benchmark::State& state) { lexGeneratedSource(state, "generated.qz"); }

void BM_LexGeneratedSourceLongFileName(benchmark::State& state) {
    lexGeneratedSource(state, "/home/developer/projects/starfield/src/generated.qz");
}

BENCHMARK(BM_LexGeneratedSource)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->MinWarmUpTime(1.0)  // the first run pays for fresh heap pages
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK(BM_LexGeneratedSourceLongFileName)
    ->Arg(100'000)
    ->MinWarmUpTime(1.0)
    ->Unit(benchmark::kMillisecond);

void BM_CopyTokensLongFileName(benchmark::State& state) {
    const char* const filename = "/home/developer/projects/starfield/src/generated.qz";
    const std::string source = generatedSource(state.range(0), filename);
    QZDiagnosticEngine engine;
    const std::vector<QZToken> tokens = QZLexer(source, filename, engine).tokenise();
    for (auto _ : state) {
        std::vector<QZToken> copy = tokens;
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_CopyTokensLongFileName)
    ->Arg(100'000)
    ->MinWarmUpTime(1.0)
    ->Unit(benchmark::kMillisecond);

}  // namespace
