// Lexing speed on a generated qz source: lines per second for 50,000, 100,000 and 200,000
// lines, with a fitted complexity so that the report shows the time growing linearly with the
// input (twice the lines, about twice the time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "frontend/DiagnosticEngine.h"
#include "frontend/Lexer.h"

namespace {

// A mix of the token families a real program has: declarations, literals of each form,
// strings with escapes, comments, operators and "#line" markers.
std::string generatedSource(int64_t lines) {
    static const char* const kLines[] = {
        "class Sprite%d : Object {",
        "    u16 x%d = $10_00; i8 dy = -%d; float speed = 3.25; double precise = 1.5e-3d;",
        "    // moves the sprite %d pixels",
        "    void move(i16 steps) { x += steps << 1; if (x >= 320 && dy != 0) { x = %d; } }",
        "    /* a block comment about %d */ bool ok = true || false;",
        "    u8 mask = %%1010_1010 ^ 'A'; string name = \"sprite\\t%d\\n\";",
        "    for (u8 i in 0..%d) { total = total + table[i] * 2 - (i >>> 1); }",
        "}",
        "#line %d \"generated.qz\"",
    };
    std::string text;
    text.reserve(static_cast<size_t>(lines) * 60);
    char buffer[160];
    for (int64_t i = 0; i < lines; ++i) {
        const char* pattern = kLines[i % std::size(kLines)];
        std::snprintf(buffer, sizeof buffer, pattern, static_cast<int>(i + 1));
        text += buffer;
        text += '\n';
    }
    return text;
}

void BM_LexGeneratedSource(benchmark::State& state) {
    const int64_t lines = state.range(0);
    const std::string source = generatedSource(lines);
    size_t tokenCount = 0;
    for (auto _ : state) {
        QZDiagnosticEngine engine;
        QZLexer lexer(source, "generated.qz", engine);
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

BENCHMARK(BM_LexGeneratedSource)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->MinWarmUpTime(1.0)  // the first run pays for fresh heap pages
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
