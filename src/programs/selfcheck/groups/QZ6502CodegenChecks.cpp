// 6502 code generation fixtures: whole qz programs from source to printed output. A fixture
// <name> exists when tests/ir-codegen-qz6502/<name>.harness.asm does; its source is
// tests/ir-lowering/<name>.qz. The program is compiled in-process for a flat memory model made
// here, joined with its harness and the shared print routine, assembled by bin/osx/qza, run under
// bin/osx/qzs, and what it printed must equal <name>.expected.out (trailing white space aside).
// The fixture "banked-qcall" runs instead on the banked qz machine of the shipped layout, and
// must come out in at least two code banks with a cross-bank call through the trampoline.
//
// Work files stay in build/qz6502-fixtures. qza and qzs run with deadlines, so an image that
// hangs the simulator fails its fixture instead of stopping the run.
#include <memory>
#include <string>
#include <vector>

#include "../CheckCompile.h"
#include "../CheckGroups.h"
#include "../CheckReport.h"
#include "../CheckSupport.h"
#include "codegen6502/Backend.h"
#include "common/Files.h"
#include "common/Format.h"
#include "ir/IRVerifier.h"
#include "target/LinkerScriptParser.h"
#include "target/MemoryModel.h"

namespace {

constexpr const char* kQZ6502FixtureDirectory = "tests/ir-codegen-qz6502";
constexpr const char* kQZ6502WorkDirectory = "build/qz6502-fixtures";
constexpr const char* kHarnessSuffix = ".harness.asm";
constexpr const char* kBankedName = "banked-qcall";
constexpr const char* kQzLayout = "support/atari/layouts/qz.lnk";
constexpr const char* kAssembler = "./bin/osx/qza";
constexpr const char* kSimulator = "./bin/osx/qzs";

// Assembling a fixture with the whole runtime takes well under a second and a fixture program
// runs in a moment; the simulator's own instruction budget ends most runaway programs first.
constexpr double kAssemblerDeadlineSeconds = 60;
constexpr double kSimulatorDeadlineSeconds = 30;

struct QZ6502FixturePaths {
    std::string source;
    std::string harness;
    std::string expected;
    std::string printRoutine;
    std::string combined;
    std::string image;
    std::string captured;
};

QZ6502FixturePaths qz6502PathsFor(const std::string& name) {
    return {QZFormat("%@/%@.qz", kQZCheckLoweringSourceDirectory, name),
            QZFormat("%@/%@%@", kQZ6502FixtureDirectory, name, kHarnessSuffix),
            QZFormat("%@/%@.expected.out", kQZ6502FixtureDirectory, name),
            QZFormat("%@/print.asm", kQZ6502FixtureDirectory),
            QZFormat("%@/%@.combined.asm", kQZ6502WorkDirectory, name),
            QZFormat("%@/%@.xex", kQZ6502WorkDirectory, name),
            QZFormat("%@/%@.out", kQZ6502WorkDirectory, name)};
}

// The flat machine of the ordinary fixtures: code and data in $2000-$9BFF, variables in zero page
// $A0-$FF, a software stack at $C000-$CFFF growing up.
std::shared_ptr<QZMemoryModel> qz6502HarnessModel() {
    auto model = std::make_shared<QZMemoryModel>();
    model->setName(std::string("qz6502-harness"));
    model->setEntryAddress(0x2000);
    model->setSystemStart(0x2000);
    model->setSystemEnd(0x9BFF);
    model->setScreenStart(0x9C00);
    model->setScreenEnd(0x9FFF);
    model->setMainRegionRanges(QZMakeRangeList({{0x2000, 0x9BFF}}));
    model->setZpVarsRanges(QZMakeRangeList({{0xA0, 0xFF}}));
    model->setStackRangeStart(0xC000);
    model->setStackRangeEnd(0xCFFF);
    model->setStackRangeSet(true);
    model->setStackGrowsUp(true);
    return model;
}

// The banked qz machine as the shipped layout describes it, with every user function in a code
// bank of its own; none (after a line saying why) when the layout cannot be read.
std::shared_ptr<QZMemoryModel> qz6502QzModel() {
    auto read = QZLinkerScriptParser::parseFile(kQzLayout);
    if (!read) {
        QZCheckPrintf("  (cannot load qz.lnk: %s)\n", read.error().message);
        return nullptr;
    }
    auto model = read.value();
    model->setZpVarsRanges(QZMakeRangeList({{0xA0, 0xFF}}));
    model->setBankEachUserFunction(true);
    return model;
}

bool engineHasMessageContaining(const QZDiagnosticEngine& engine, std::string_view text) {
    for (const auto& diagnostic : engine.diagnostics())
        if (diagnostic.message().find(text) != std::string::npos) return true;
    return false;
}

size_t occurrencesOf(std::string_view text, std::string_view what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

// Assembles the combined program and runs the image; on failure prints the fixture's FAIL line.
bool assembleAndRun(const std::string& name, const QZ6502FixturePaths& paths, const std::vector<std::string>& qzaLayout,
                    const std::vector<std::string>& qzsMachine) {
    std::vector<std::string> qzaArguments = qzaLayout;
    qzaArguments.insert(qzaArguments.end(), {"-o", paths.image, paths.combined});
    int32_t status = -1;
    if (!QZCheckRunProcess(kAssembler, qzaArguments, std::nullopt, &status, kAssemblerDeadlineSeconds) ||
        status != 0) {
        QZCheckPrintf("  FAIL [%s]: qza failed (rc=%d). See %s\n", name, status, paths.combined);
        return false;
    }
    std::vector<std::string> qzsArguments = qzsMachine;
    qzsArguments.insert(qzsArguments.end(), {"-d", paths.image});
    if (!QZCheckRunProcess(kSimulator, qzsArguments, paths.captured, &status, kSimulatorDeadlineSeconds) ||
        status != 0) {
        QZCheckPrintf("  FAIL [%s]: qzs failed (rc=%d). See %s\n", name, status, paths.image);
        return false;
    }
    return true;
}

int32_t compareOutput(const std::string& name, const std::string& expected, const std::string& actual) {
    if (expected == actual) return 0;
    QZCheckPrintf("  FAIL [%s]: stdout differs\n", name);
    QZCheckPrintf("    expected: '%s'\n", expected);
    QZCheckPrintf("    actual:   '%s'\n", actual);
    return 1;
}

int32_t runQZ6502Fixture(const std::string& name) {
    const QZ6502FixturePaths paths = qz6502PathsFor(name);
    const auto source = QZCheckReadFile(paths.source);
    if (!source) {
        QZCheckPrintf("  FAIL [%s]: cannot read %s\n", name, paths.source);
        return 1;
    }
    const QZCheckCompilation c = QZCheckCompileSource(*source, name + ".qz", name);
    if (QZCheckReportCompileFailure(name, c)) return 1;
    if (!QZIRVerifier::verifyModule(*c.module)) {
        QZCheckPrintf("  FAIL [%s]: verifier rejected lowered IR\n", name);
        return 1;
    }

    const auto model = qz6502HarnessModel();
    const auto assembly = QZ6502Backend::assemblyFromModule(*c.module, *model, c.engine.get());
    if (!assembly) {
        QZCheckPrintf("  FAIL [%s]: qz6502 backend rejected the module\n", name);
        QZCheckPrintErrorDiagnostics(*c.engine);
        return 1;
    }
    if (assembly->find(".code_regions $2000-$9BFF") == std::string::npos) {
        QZCheckPrintf("  FAIL [%s]: backend did not emit model-driven .code_regions\n", name);
        return 1;
    }
    if (name == "recurse-spill" && !engineHasMessageContaining(*c.engine, "uses a software stack")) {
        QZCheckPrintf("  FAIL [%s]: expected a 'uses a software stack' warning\n", name);
        return 1;
    }

    const auto harness = QZCheckReadFile(paths.harness);
    const auto printRoutine = QZCheckReadFile(paths.printRoutine);
    if (!harness || !printRoutine) {
        QZCheckPrintf("  FAIL [%s]: missing harness or print routine\n", name);
        return 1;
    }
    (void)QZCreateDirectories(kQZ6502WorkDirectory);
    if (QZWriteFileAtomically(paths.combined, *harness + "\n" + *assembly + "\n" + *printRoutine + "\n")) {
        QZCheckPrintf("  FAIL [%s]: cannot write %s\n", name, paths.combined);
        return 1;
    }
    if (!assembleAndRun(name, paths, {}, {})) return 1;

    const std::string actual = QZCheckTrimTrailing(QZCheckReadFile(paths.captured));
    const auto expected = QZCheckReadFile(paths.expected);
    if (!expected) {
        QZCheckPrintf("  FAIL [%s]: missing %s\n", name, paths.expected);
        return 1;
    }
    return compareOutput(name, QZCheckTrimTrailing(expected), actual);
}

int32_t runBankedGolden() {
    const std::string name = kBankedName;
    const QZ6502FixturePaths paths = qz6502PathsFor(name);
    const auto source = QZCheckReadFile(paths.source);
    const auto model = qz6502QzModel();
    if (!source || !model) {
        QZCheckPrintf("  FAIL [%s]: missing source or model\n", name);
        return 1;
    }
    const QZCheckCompilation c = QZCheckCompileSource(*source, name + ".qz", name);
    if (c.failedStage) {
        QZCheckPrintf("  FAIL [%s]: frontend/lowering error\n", name);
        return 1;
    }

    const auto assembly = QZ6502Backend::assemblyFromModule(*c.module, *model, c.engine.get());
    if (!assembly) {
        QZCheckPrintf("  FAIL [%s]: qz6502 backend rejected the module\n", name);
        return 1;
    }
    const size_t codeBanks = occurrencesOf(*assembly, ".org $6000");
    if (codeBanks < 2) {
        QZCheckPrintf("  FAIL [%s]: expected ≥2 code banks (.org $6000), saw %lu\n", name,
                      static_cast<unsigned long>(codeBanks));
        return 1;
    }
    if (assembly->find("JSR _qcall") == std::string::npos) {
        QZCheckPrintf("  FAIL [%s]: no cross-bank _qcall emitted\n", name);
        return 1;
    }

    // Without its harness the program has no start; assembling it would only fail less clearly.
    const auto harness = QZCheckReadFile(paths.harness);
    if (!harness) {
        QZCheckPrintf("  FAIL [%s]: missing harness or print routine\n", name);
        return 1;
    }
    (void)QZCreateDirectories(kQZ6502WorkDirectory);
    // A failed write must not let an earlier combined file of the same name be assembled.
    if (QZWriteFileAtomically(paths.combined, *harness + "\n" + *assembly + "\n")) {
        QZCheckPrintf("  FAIL [%s]: cannot write %s\n", name, paths.combined);
        return 1;
    }
    if (!assembleAndRun(name, paths, {"-L", kQzLayout}, {"-m", "qz"})) return 1;

    const std::string actual = QZCheckTrimTrailing(QZCheckReadFile(paths.captured));
    return compareOutput(name, QZCheckTrimTrailing(QZCheckReadFile(paths.expected)), actual);
}

std::vector<std::string> fixtureNames() {
    std::vector<std::string> names;
    for (auto& name : QZCheckFixtureNamesIn(kQZ6502FixtureDirectory, kHarnessSuffix))
        if (name != kBankedName) names.push_back(std::move(name));
    return names;
}

int32_t runQZ6502CodegenTests() {
    QZCheckPrint("  QZ6502CodegenTests\n");
    const auto names = fixtureNames();
    const int32_t total = static_cast<int32_t>(names.size()) + 1;
    int32_t failures = QZCheckExpectFixturesIn(kQZ6502FixtureDirectory, names.size());
    for (const auto& name : names) failures += QZCheckRunFixtureGuarded(name, [&] { return runQZ6502Fixture(name); });
    failures += QZCheckRunFixtureGuarded(kBankedName, runBankedGolden);
    QZCheckPrintFixtureSummary(failures, total);
    return failures;
}

}  // namespace

QZ_CHECK_GROUP(QZ6502Codegen, runQZ6502CodegenTests);
