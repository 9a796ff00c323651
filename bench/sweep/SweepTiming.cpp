// Time per corpus fixture by stage, with the same calls the sweep makes: the two front-end runs;
// the arm64 pipeline, split into its own work (code generation, the C harness's text, the
// oracle) and the processes it starts (clang compiling the harness and linking, qemu running the
// program); the 6502 pipeline, split likewise (code generation and the combined file; qza and
// qzs). Each stage is given in CPU milliseconds, of this process or of the processes it waited
// for, which a loaded machine inflates less than the wall clock; the last column is the wall
// clock of the whole fixture. Run from the tree root with bin/osx/qza and bin/osx/qzs built;
// fixtures flagged "skip" are left out, and QZC_CORPUS_FILTER times only the fixtures whose
// names hold it.
#include <sys/resource.h>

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

// CPU milliseconds (user and system) used so far by this process and by its children that
// ended and were waited for.
struct CpuTimes {
    double own = 0;
    double children = 0;
};

double milliseconds(const struct rusage& usage) {
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

CpuTimes cpuNow() {
    struct rusage self {}, children {};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return {milliseconds(self), milliseconds(children)};
}

CpuTimes cpuSince(const CpuTimes& start) {
    const CpuTimes now = cpuNow();
    return {now.own - start.own, now.children - start.children};
}

constexpr int kColumns = 6;
const char* const kHeadings[kColumns] = {"front end", "arm64 own", "clang+qemu", "6502 own", "qza+qzs", "wall"};

}  // namespace

int main() {
    const auto entries = QZListDirectory("tests/fixtures");
    if (!entries) {
        std::fprintf(stderr, "bench_sweep: cannot read tests/fixtures (run from the tree root)\n");
        return 1;
    }
    std::printf("%-40s", "fixture (CPU ms by stage; wall ms)");
    for (const char* heading : kHeadings) std::printf(" %10s", heading);
    std::printf("\n");
    QZReasonTally tally;
    double totals[kColumns] = {};
    int counted = 0;
    for (const auto& file : selectFixtureNames(*entries, QZEnvironmentValue("QZC_CORPUS_FILTER"))) {
        const std::string name = QZPathDeletingExtension(file);
        const std::string path = QZFormat("tests/fixtures/%@", file);
        const auto source = readFile(path);
        if (!source || corpusSkipForSource(*source)) continue;
        std::string companionError;
        const auto text = corpusProgramText(*source, companionError);
        if (!text) {
            std::printf("%-40s %s\n", name.c_str(), companionError.c_str());
            continue;
        }
        const std::string workDir = QZFormat("build/corpus/%@", name);
        ensureDir(workDir);

        const auto fixtureStart = Clock::now();
        CpuTimes start = cpuNow();
        const auto frontEndFor = [&](QZSweepBackends backend) {
            const auto settings = corpusFrontendSettings(backend, *text, path, name, *source);
            QZPointerType::setHeapPointerWidth(settings.heapPointerWidth);
            return corpusFrontend(settings.request, tally);
        };
        const auto arm = frontEndFor(QZSweepBackends::Arm64Only);
        const auto qz = frontEndFor(QZSweepBackends::Qz6502Only);
        const CpuTimes frontEnd = cpuSince(start);

        start = cpuNow();
        if (arm.succeeded) runArm64Pipeline(arm.module, *arm.entry, workDir);
        const CpuTimes armTimes = cpuSince(start);
        start = cpuNow();
        if (qz.succeeded) runQz6502Pipeline(qz.module, *qz.entry, workDir);
        const CpuTimes qzTimes = cpuSince(start);

        const double row[kColumns] = {frontEnd.own,  armTimes.own,      armTimes.children,
                                      qzTimes.own,   qzTimes.children, millisecondsSince(fixtureStart)};
        std::printf("%-40s", name.c_str());
        for (int k = 0; k < kColumns; ++k) {
            std::printf(" %10.1f", row[k]);
            totals[k] += row[k];
        }
        std::printf("%s\n", arm.succeeded && qz.succeeded ? "" : "  (a front end failed; its pipeline was not run)");
        ++counted;
    }
    if (counted) {
        std::printf("%-40s", QZFormat("mean of %d fixtures", counted).c_str());
        for (double total : totals) std::printf(" %10.1f", total / counted);
        std::printf("\n");
    }
    return 0;
}
