// Time per corpus fixture, split into the two front-end runs, the arm64 pipeline (code
// generation, C harness, link, run, oracle) and the 6502 pipeline (code generation, combined
// file, qza, qzs, oracle), with the same calls the sweep makes. Run from the tree root with
// bin/osx/qza and bin/osx/qzs built; fixtures flagged "skip" are left out.
#include <chrono>
#include <cstdio>

#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "frontend/PointerType.h"
#include "programs/corpus_sweep/Arm64Pipeline.h"
#include "programs/corpus_sweep/CorpusFrontend.h"
#include "programs/corpus_sweep/FixtureFlags.h"
#include "programs/corpus_sweep/FixtureRunner.h"
#include "programs/corpus_sweep/Qz6502Pipeline.h"
#include "programs/corpus_sweep/SweepDriver.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
    const auto entries = QZListDirectory("tests/fixtures");
    if (!entries) {
        std::fprintf(stderr, "bench_sweep: cannot read tests/fixtures (run from the tree root)\n");
        return 1;
    }
    std::printf("%-28s %12s %12s %12s\n", "fixture", "front end ms", "arm64 ms", "qz6502 ms");
    QZReasonTally tally;
    double totals[3] = {0, 0, 0};
    int counted = 0;
    for (const auto& file : selectFixtureNames(*entries, std::nullopt)) {
        const std::string name = QZPathDeletingExtension(file);
        const std::string path = QZFormat("tests/fixtures/%@", file);
        auto text = readFile(path);
        if (!text || corpusSkipForSource(*text)) continue;
        if (auto companion = corpusLinkCompanion(*text); companion && corpusCompanionNameIsSafe(*companion)) {
            if (auto joined = readFile(QZFormat("tests/fixtures/%@.qz", *companion)))
                text = stripFunctionPrototypes(*text) + "\n" + *joined;
        }
        const std::string workDir = QZFormat("build/corpus/%@", name);
        ensureDir(workDir);

        auto start = Clock::now();
        QZPointerType::setHeapPointerWidth(2);
        const auto arm = corpusFrontend({*text, path, name, {"support/arm64/lib", "support/generic/lib"},
                                         QZPointerPlacement::Main},
                                        tally);
        QZPointerType::setHeapPointerWidth(3);
        const auto qz = corpusFrontend({*text, path, name, {"support/atari/lib", "support/generic/lib"},
                                        QZPointerPlacement::Heap},
                                       tally);
        const double frontEnd = millisecondsSince(start);

        start = Clock::now();
        if (arm.succeeded) runArm64Pipeline(arm.module, *arm.entry, workDir);
        const double armTime = millisecondsSince(start);
        start = Clock::now();
        if (qz.succeeded) runQz6502Pipeline(qz.module, *qz.entry, workDir);
        const double qzTime = millisecondsSince(start);

        std::printf("%-28s %12.1f %12.1f %12.1f%s\n", name.c_str(), frontEnd, armTime, qzTime,
                    arm.succeeded && qz.succeeded ? "" : "  (a front end failed; its pipeline was not run)");
        totals[0] += frontEnd;
        totals[1] += armTime;
        totals[2] += qzTime;
        ++counted;
    }
    if (counted)
        std::printf("%-28s %12.1f %12.1f %12.1f\n", "mean per fixture", totals[0] / counted, totals[1] / counted,
                    totals[2] / counted);
    return 0;
}
