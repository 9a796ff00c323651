// Frame slot assignment of one function of N values, in three shapes: N loops one after another
// (each back-edge value lives around its own loop only), a chain of N locals each read once by
// the next, and N locals all read at the end (more live bytes than any frame holds, refused at
// once). Each runs at N, 2N and 4N and reports the complexity fit: linear for the chain and the
// refused locals; the loops add the liveness bit sets, blocks times values over 64 words, which
// stays a few milliseconds at 1,000 loops.
#include <benchmark/benchmark.h>

#include <string>

#include "IRBuilder.h"
#include "codegen6502/Backend.h"

namespace {

QZIRModulePtr sequentialLoops(int64_t loops) {
    auto module = QZIRModule::initWithName("loops");
    sequentialLoopsFunction(module, loops);
    return module;
}

QZIRModulePtr chainedLocals(int64_t count) {
    auto module = QZIRModule::initWithName("chain");
    IRFn f(module, "f", u16(), {});
    auto value = f.op(f.entry, QZIROpcode::Const, u16(), {imm(u16(), 1)});
    for (int64_t k = 1; k < count; ++k) value = f.op(f.entry, QZIROpcode::Add, u16(), {use(value), imm(u16(), 1)});
    f.ret(f.entry, {use(value)});
    return module;
}

QZIRModulePtr localsAliveTogether(int64_t count) {
    auto module = QZIRModule::initWithName("together");
    IRFn f(module, "f", QZIRType::voidType(), {});
    std::vector<QZIROperand> reads;
    for (int64_t k = 0; k < count; ++k) reads.push_back(use(f.op(f.entry, QZIROpcode::Const, u16(), {imm(u16(), k)})));
    f.ret(f.entry, reads);
    return module;
}

void assignSlots(benchmark::State& state, QZIRModulePtr (*build)(int64_t)) {
    auto module = build(state.range(0));
    const QZIRFunction& fn = *module->functions().front();
    for (auto _ : state) {
        QZ6502FnCtx ctx;
        ctx.fn = &fn;
        ctx.module = module.get();
        QZ6502Backend::computeFrameSlotsForCtx(ctx, {});
        benchmark::DoNotOptimize(ctx.spFrameSize);
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SequentialLoops(benchmark::State& state) { assignSlots(state, sequentialLoops); }
void BM_ChainedLocals(benchmark::State& state) { assignSlots(state, chainedLocals); }
void BM_LocalsAliveTogether(benchmark::State& state) { assignSlots(state, localsAliveTogether); }

BENCHMARK(BM_SequentialLoops)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ChainedLocals)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_LocalsAliveTogether)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
