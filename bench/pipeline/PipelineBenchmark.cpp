// The whole compilation of a generated program of N lines, source text to 6502 assembly text,
// one benchmark per stage: preprocess, lex, parse, analyse, lower, verify and generate. Each
// stage is timed alone on the output of the stages before it, which run once outside the timed
// loop, so "items_per_second" is that stage's lines per second; the time per line should stay
// flat as N grows. "peak_rss_kb" is the process's high-water mark after the runs of one size
// (sizes run smallest first, so each figure covers its own size).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "GeneratedPipelineProgram.h"
#include "codegen6502/Backend.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "frontend/Preprocessor.h"
#include "ir/IRVerifier.h"
#include "lowering/IRLowering.h"
#include "sema/SemanticAnalyzer.h"
#include "target/MemoryModel.h"

namespace {

// What the stages before the timed one produced.
struct Stages {
    std::string source, preprocessed;
    std::vector<QZToken> tokens;
    std::shared_ptr<QZTypeTable> typeTable = std::make_shared<QZTypeTable>();
    QZNodeRef<QZProgramNode> program;
    QZIRModulePtr module;
    std::string failure;
};

enum class Stage { Preprocess, Lex, Parse, Analyse, Lower, Verify, Generate };

// Runs the stages before `upTo` once.
Stages prepare(int64_t lines, Stage upTo) {
    Stages s;
    s.source = generatePipelineBenchProgram(lines);
    QZDiagnosticEngine diagnostics;
    if (upTo == Stage::Preprocess) return s;
    s.preprocessed =
        QZPreprocessor(std::make_shared<QZDiagnosticEngine>()).preprocessSource(s.source, "bench.qz");
    if (upTo == Stage::Lex) return s;
    s.tokens = QZLexer(s.preprocessed, "bench.qz", diagnostics).tokenise();
    if (upTo == Stage::Parse) return s;
    s.program = QZParser(s.tokens, s.typeTable, diagnostics).parse();
    if (upTo == Stage::Analyse) return s;
    QZSemanticAnalyzer analyzer(s.typeTable, diagnostics);
    analyzer.setAllocator("heap");
    analyzer.analyzeProgram(s.program);
    if (diagnostics.hasFatalError()) s.failure = "the generated program has errors";
    if (upTo == Stage::Lower) return s;
    s.module = QZIRLowering::lowerProgram(s.program, "bench", diagnostics);
    if (!s.module) s.failure = "the lowering failed";
    return s;
}

void finish(benchmark::State& state) {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_kb"] = static_cast<double>(usage.ru_maxrss);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void BM_Preprocess(benchmark::State& state) {
    Stages s = prepare(state.range(0), Stage::Preprocess);
    for (auto _ : state) {
        QZPreprocessor preprocessor(std::make_shared<QZDiagnosticEngine>());
        benchmark::DoNotOptimize(preprocessor.preprocessSource(s.source, "bench.qz"));
    }
    finish(state);
}

void BM_Lex(benchmark::State& state) {
    Stages s = prepare(state.range(0), Stage::Lex);
    for (auto _ : state) {
        QZDiagnosticEngine diagnostics;
        benchmark::DoNotOptimize(QZLexer(s.preprocessed, "bench.qz", diagnostics).tokenise());
    }
    finish(state);
}

void BM_Parse(benchmark::State& state) {
    Stages s = prepare(state.range(0), Stage::Parse);
    for (auto _ : state) {
        QZDiagnosticEngine diagnostics;
        benchmark::DoNotOptimize(QZParser(s.tokens, std::make_shared<QZTypeTable>(), diagnostics).parse());
    }
    finish(state);
}

// Analysis annotates the tree, so every run analyses a tree parsed for it (outside the timing).
void BM_Analyse(benchmark::State& state) {
    Stages s = prepare(state.range(0), Stage::Analyse);
    for (auto _ : state) {
        state.PauseTiming();
        QZDiagnosticEngine diagnostics;
        auto typeTable = std::make_shared<QZTypeTable>();
        auto program = QZParser(s.tokens, typeTable, diagnostics).parse();
        state.ResumeTiming();
        QZSemanticAnalyzer analyzer(typeTable, diagnostics);
        analyzer.setAllocator("heap");
        analyzer.analyzeProgram(program);
        if (diagnostics.hasFatalError()) state.SkipWithError("the generated program has errors");
    }
    finish(state);
}

void BM_Lower(benchmark::State& state) {
    Stages s = prepare(state.range(0), Stage::Lower);
    if (!s.failure.empty()) return state.SkipWithError(s.failure.c_str());
    for (auto _ : state) {
        QZDiagnosticEngine diagnostics;
        benchmark::DoNotOptimize(QZIRLowering::lowerProgram(s.program, "bench", diagnostics));
    }
    finish(state);
}

void BM_Verify(benchmark::State& state) {
    Stages s = prepare(state.range(0), Stage::Verify);
    if (!s.failure.empty()) return state.SkipWithError(s.failure.c_str());
    for (auto _ : state)
        if (!QZIRVerifier::verifyModule(*s.module)) state.SkipWithError("the lowered module does not verify");
    finish(state);
}

void BM_Generate(benchmark::State& state) {
    Stages s = prepare(state.range(0), Stage::Generate);
    if (!s.failure.empty()) return state.SkipWithError(s.failure.c_str());
    QZMemoryModel model;
    model.setStackRangeSet(true);
    for (auto _ : state) {
        QZDiagnosticEngine diagnostics;
        auto text = QZ6502Backend::assemblyFromModule(*s.module, model, &diagnostics);
        if (!text) state.SkipWithError("the code generator refused the module");
        benchmark::DoNotOptimize(text);
    }
    finish(state);
}

#define QZ_PIPELINE_SIZES(name) \
    BENCHMARK(name)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)
QZ_PIPELINE_SIZES(BM_Preprocess);
QZ_PIPELINE_SIZES(BM_Lex);
QZ_PIPELINE_SIZES(BM_Parse);
QZ_PIPELINE_SIZES(BM_Analyse);
QZ_PIPELINE_SIZES(BM_Lower);
QZ_PIPELINE_SIZES(BM_Verify);
QZ_PIPELINE_SIZES(BM_Generate);

}  // namespace

BENCHMARK_MAIN();
