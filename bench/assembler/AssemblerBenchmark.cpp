// Assembly time against source size: the assembler must stay linear in its input.
#include <benchmark/benchmark.h>

#include "GeneratedSource.h"
#include "assembler/Assembler.h"

namespace {

// The source is generated once, outside the timed loop, while each iteration creates and destroys
// its own assembler, so that setup and teardown count towards the measured time.
void BM_AssembleGeneratedSource(benchmark::State& state) {
    const auto lines = static_cast<size_t>(state.range(0));
    const std::string source = generateBenchSource(lines, BenchDialect::Qz);
    for (auto _ : state) {
        QAAssembler assembler;
        auto segments = assembler.assembleSource(source, "bench.s");
        if (!segments) state.SkipWithError("assembly failed");
        benchmark::DoNotOptimize(segments);
    }
    state.SetComplexityN(static_cast<int64_t>(lines));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines));
}

// Range keeps both ends and fills in the powers of two between them: 12,500, 16,384, 32,768,
// 65,536 and 100,000 lines.
BENCHMARK(BM_AssembleGeneratedSource)
    ->RangeMultiplier(2)
    ->Range(12500, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
