// The whole compile over any program text: preprocessor, lexer, parser, analysis, lowering and
// verifier as the corpus sweep runs them, then both code generators (to assembly text; nothing is
// assembled or run). Seeded from the differential tester's random programs, which get past the
// lexer where random bytes rarely do. A stage that stops with an internal assertion failure is a
// finding: the sweep would report it as that stage's "exception".
//
// Run from the root of the tree: the front end reads the 6502 layout and the libraries from
// support/. Started anywhere else it would fuzz a compile without them, so it refuses to start.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "arm64/Arm64Backend.h"
#include "codegen6502/Backend.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/PointerType.h"
#include "programs/corpus_sweep/CorpusFrontend.h"

namespace {

void stopOnInternalFault(const QZFrontendResult& result) {
    if (!result.succeeded && result.failure.message &&
        result.failure.message->find(" exception: ") != std::string::npos)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!qz6502CorpusModel()) {
        std::fputs("fuzz_compile: run it from the root of the tree (support/ is read from there)\n", stderr);
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    QZReasonTally tally;

    QZPointerType::setHeapPointerWidth(2);
    const auto arm = corpusFrontend({text, "tests/fixtures/fuzz.qz", "fuzz", {"support/arm64/lib", "support/generic/lib"},
                                     QZPointerPlacement::Main},
                                    tally);
    stopOnInternalFault(arm);
    if (arm.succeeded) (void)QZArm64Backend::assemblyFromModule(arm.module);

    QZPointerType::setHeapPointerWidth(3);
    const auto qz = corpusFrontend({text, "tests/fixtures/fuzz.qz", "fuzz", {"support/atari/lib", "support/generic/lib"},
                                    QZPointerPlacement::Heap},
                                   tally);
    stopOnInternalFault(qz);
    if (qz.succeeded) {
        QZDiagnosticEngine engine;
        (void)QZ6502Backend::assemblyFromModule(*qz.module, *qz6502CorpusModel(), &engine);
    }
    return 0;
}
