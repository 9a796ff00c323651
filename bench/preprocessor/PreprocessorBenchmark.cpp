// Front-end throughput: preprocessing, and preprocessing plus lexing, of a generated qz source
// of 50,000 to 200,000 lines. Reports lines per second and fits the running time against the
// line count; the fit should come out as O(N) (twice the input, about twice the time).
//
// The generated text exercises the per-line work that real sources have: comments, string and
// character literals, object-like, function-like and variadic macros, conditional blocks and
// backslash-continued lines.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "common/Format.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/Lexer.h"
#include "frontend/Preprocessor.h"

namespace {

std::string generateSource(int64_t lines) {
    std::string text =
        "#define WIDTH 40\n"
        "#define HEIGHT 24\n"
        "#define AREA (WIDTH * HEIGHT)\n"
        "#define CLAMP(v, lo, hi) ((v) < (lo) ? (lo) : (v) > (hi) ? (hi) : (v))\n"
        "#define TRACE(fmt, ...) Stdio.printf(fmt, __VA_ARGS__)\n";
    int64_t written = 5;
    // Whole groups of ten lines, so that every #if is closed.
    for (int64_t i = 0; written < lines || i % 10 != 0; ++i) {
        switch (i % 10) {
            case 0: text += QZFormat("u16 value%ld = CLAMP(%ld, 0, AREA); // keep in range\n", i, i); break;
            case 1: text += QZFormat("TRACE(\"row %%d col %%d\\n\", %ld, WIDTH);\n", i); break;
            case 2: text += "#if WIDTH > 32 && defined(HEIGHT)\n"; break;
            case 3: text += QZFormat("    u8 wide%ld = 'w'; /* a wide screen */\n", i); break;
            case 4: text += "#else\n"; break;
            case 5: text += QZFormat("    u8 narrow%ld = $%02lX;\n", i, i % 256); break;
            case 6: text += "#endif\n"; break;
            case 7: text += QZFormat("float scale%ld = 1.5 * %ld.25;\n", i, i % 100); break;
            case 8: text += QZFormat("u8 joined%ld = 1 + \\\n", i); break;
            case 9: text += "    2;\n"; break;
        }
        ++written;
    }
    return text;
}

void BM_Preprocess(benchmark::State& state) {
    const std::string source = generateSource(state.range(0));
    for (auto _ : state) {
        auto engine = std::make_shared<QZDiagnosticEngine>();
        QZPreprocessor preprocessor(engine);
        std::string output = preprocessor.preprocessSource(source, "bench.qz");
        benchmark::DoNotOptimize(output.data());
        if (engine->hasFatalError()) state.SkipWithError("unexpected diagnostics");
    }
    state.SetComplexityN(state.range(0));
    state.counters["lines/s"] = benchmark::Counter(double(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PreprocessAndLex(benchmark::State& state) {
    const std::string source = generateSource(state.range(0));
    for (auto _ : state) {
        auto engine = std::make_shared<QZDiagnosticEngine>();
        QZPreprocessor preprocessor(engine);
        std::string output = preprocessor.preprocessSource(source, "bench.qz");
        QZLexer lexer(output, "bench.qz", *engine);
        std::vector<QZToken> tokens = lexer.tokenise();
        benchmark::DoNotOptimize(tokens.data());
        if (engine->hasFatalError()) state.SkipWithError("unexpected diagnostics");
    }
    state.SetComplexityN(state.range(0));
    state.counters["lines/s"] = benchmark::Counter(double(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_Preprocess)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_PreprocessAndLex)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
