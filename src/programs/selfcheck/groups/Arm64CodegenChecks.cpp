// arm64 code generation fixtures: each fixture pairs a qz program of tests/ir-lowering with a C
// stub and an expected output in tests/ir-codegen-arm64. The program is compiled in-process
// (front end without preprocessor, analysis, lowering, verifier, arm64 backend), linked with its
// stub and nothing else (the stub and the C library must complete the program), run, and its
// standard output must equal the expected output exactly. Work files stay in build/arm64-fixtures.
//
// The host layer builds and runs the program: natively on arm64 macOS, elsewhere through the
// aarch64 cross toolchain and qemu. Every child has a deadline, so a program that hangs fails its
// fixture instead of stopping the run; the captured output is created empty before every run, so
// a result left over from an earlier run can never pass for this one.
#include <string>
#include <vector>

#include "../CheckCompile.h"
#include "../CheckGroups.h"
#include "../CheckReport.h"
#include "../CheckSupport.h"
#include "arm64/Arm64Backend.h"
#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "host/Arm64Host.h"
#include "ir/IRVerifier.h"

namespace {

constexpr const char* kArm64FixtureDirectory = "tests/ir-codegen-arm64";
constexpr const char* kArm64WorkDirectory = "build/arm64-fixtures";

// A link takes a second or two; a fixture program finishes at once. The margins are wide for a
// loaded machine and still end a hang well within a CI run.
constexpr double kLinkDeadlineSeconds = 120;
constexpr double kProgramDeadlineSeconds = 30;

struct Arm64FixturePaths {
    std::string source;
    std::string stub;
    std::string expected;
    std::string assembly;
    std::string program;
    std::string captured;
};

Arm64FixturePaths arm64PathsFor(const std::string& name) {
    return {QZFormat("%@/%@.qz", kQZCheckLoweringSourceDirectory, name),
            QZFormat("%@/%@.stub.c", kArm64FixtureDirectory, name),
            QZFormat("%@/%@.expected.out", kArm64FixtureDirectory, name),
            QZFormat("%@/%@.s", kArm64WorkDirectory, name),
            QZFormat("%@/%@", kArm64WorkDirectory, name),
            QZFormat("%@/%@.out", kArm64WorkDirectory, name)};
}

// The status a FAIL line shows: the exit status, or -1 when the child never started (a 0 there
// would read as success).
int32_t shownStatus(const QZChildProcessResult& result) { return result.launched ? result.exitStatus : -1; }

bool succeeded(const QZChildProcessResult& result) { return result.launched && result.exitStatus == 0; }

int32_t runArm64Fixture(const std::string& name) {
    const Arm64FixturePaths paths = arm64PathsFor(name);
    const auto source = QZCheckReadFile(paths.source);
    if (!source) {
        QZCheckPrintf("  FAIL [%s]: cannot read %s\n", name, paths.source);
        return 1;
    }

    const QZCheckCompilation c = QZCheckCompileSource(*source, QZPathLastComponent(paths.source), name);
    if (QZCheckReportCompileFailure(name, c)) return 1;

    std::vector<std::string> messages;
    if (!QZIRVerifier::verifyModule(*c.module, &messages)) {
        QZCheckPrintf("  FAIL [%s]: lowered IR fails verifier\n", name);
        for (const auto& message : messages) QZCheckPrintf("    %s\n", message);
        return 1;
    }

    const std::string assembly = QZArm64Backend::assemblyFromModule(c.module);
    (void)QZCreateDirectories(kArm64WorkDirectory);
    if (auto error = QZWriteFileAtomically(paths.assembly, assembly)) {
        QZCheckPrintf("  FAIL [%s]: cannot write %s: %s\n", name, paths.assembly, error->message);
        return 1;
    }

    // The compiler's messages go to this program's standard error, where everything it prints goes.
    QZHostStreams linkStreams;
    linkStreams.standardOutput = QZChildOutput::ToCallerStandardError;
    linkStreams.standardError = QZChildErrorOutput::Inherit;
    linkStreams.deadlineSeconds = kLinkDeadlineSeconds;
    const auto linked = QZArm64Host::linkExecutable({paths.stub, paths.assembly}, paths.program, linkStreams);
    if (!succeeded(linked)) {
        QZCheckPrintf("  FAIL [%s]: clang failed (rc=%d). See %s\n", name, shownStatus(linked), paths.assembly);
        return 1;
    }

    QZHostStreams runStreams;
    runStreams.standardOutput = QZChildOutput::ToFile;
    runStreams.standardOutputFile = paths.captured;
    runStreams.standardError = QZChildErrorOutput::Inherit;
    runStreams.deadlineSeconds = kProgramDeadlineSeconds;
    const auto ran = QZArm64Host::runExecutable(paths.program, {}, runStreams);
    if (!succeeded(ran)) {
        QZCheckPrintf("  FAIL [%s]: binary exited with rc=%d\n", name, shownStatus(ran));
        return 1;
    }

    const auto captured = QZCheckReadFile(paths.captured);
    const auto expected = QZCheckReadFile(paths.expected);
    if (!expected) {
        QZCheckPrintf("  FAIL [%s]: missing %s\n", name, paths.expected);
        return 1;
    }
    if (captured && *captured == *expected) return 0;
    QZCheckPrintf("  FAIL [%s]: stdout differs\n", name);
    QZCheckPrintf("    expected: %s", *expected);
    QZCheckPrintf("    actual:   %s", captured.value_or(std::string()));
    return 1;
}

int32_t runArm64CodegenTests() {
    QZCheckPrint("  QZArm64CodegenTests\n");
    const auto names = QZCheckFixtureNamesIn(kArm64FixtureDirectory, ".stub.c");
    int32_t failures = QZCheckExpectFixturesIn(kArm64FixtureDirectory, names.size());
    for (const auto& name : names) failures += QZCheckRunFixtureGuarded(name, [&] { return runArm64Fixture(name); });
    QZCheckPrintFixtureSummary(failures, static_cast<int32_t>(names.size()));
    return failures;
}

}  // namespace

QZ_CHECK_GROUP(Arm64Codegen, runArm64CodegenTests);
