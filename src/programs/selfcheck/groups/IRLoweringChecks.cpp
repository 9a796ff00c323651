// IR lowering golden checks over tests/ir-lowering: every ".qz" fixture is compiled in-process
// (no preprocessor), lowered, verified and printed in the IR text format, and the text must equal
// the golden file beside it ("<name>.expected.ir") character for character. With QZIR_GENERATE
// set (any value) the golden files are written instead; a golden file is a claim that the IR is
// right, so a generated one is read through before it is kept.
#include <string>
#include <vector>

#include "../CheckCompile.h"
#include "../CheckGroups.h"
#include "../CheckReport.h"
#include "../CheckSupport.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "ir/IRPrinter.h"
#include "ir/IRVerifier.h"

namespace {

// The golden file of a fixture: its path with the extension "expected.ir" in place of "qz".
std::string goldenPathFor(const std::string& fixturePath) {
    return QZPathAppendingExtension(QZPathDeletingExtension(fixturePath), "expected.ir");
}

int32_t runLoweringFixture(const std::string& path, bool generate) {
    const std::string fileName = QZPathLastComponent(path);
    const auto source = QZCheckReadFile(path);
    if (!source) {
        QZCheckPrintf("  FAIL [%s]: cannot read source\n", fileName);
        return 1;
    }

    const QZCheckCompilation c = QZCheckCompileSource(*source, fileName, QZPathDeletingExtension(fileName));
    if (c.failedStage) {
        switch (*c.failedStage) {
        case QZCheckStage::Frontend:
            QZCheckPrintf("  FAIL [%s]: frontend (lex/parse) error\n", fileName);
            break;
        case QZCheckStage::Sema:
            QZCheckPrintf("  FAIL [%s]: sema error\n", fileName);
            break;
        case QZCheckStage::Lowering:
            QZCheckPrintf("  FAIL [%s]: lowering error\n", fileName);
            QZCheckPrintErrorDiagnostics(*c.engine);
            break;
        }
        return 1;
    }

    std::vector<std::string> messages;
    if (!QZIRVerifier::verifyModule(*c.module, &messages)) {
        QZCheckPrintf("  FAIL [%s]: verifier rejected lowered module:\n", fileName);
        for (const auto& message : messages) QZCheckPrintf("    %s\n", message);
        return 1;
    }

    const std::string actual = QZIRPrinter::stringFromModule(*c.module);
    const std::string goldenPath = goldenPathFor(path);
    const std::string goldenName = QZPathLastComponent(goldenPath);
    if (generate) {
        (void)QZWriteFileAtomically(goldenPath, actual);
        QZCheckPrintf("  GEN  [%s]: wrote %s\n", fileName, goldenName);
        return 0;
    }

    const auto golden = QZCheckReadFile(goldenPath);
    if (!golden) {
        QZCheckPrintf("  FAIL [%s]: missing %s (run with QZIR_GENERATE=1 to bootstrap)\n", fileName, goldenName);
        QZCheckPrintf("  --- actual ---\n%s---\n", actual);
        return 1;
    }
    if (*golden == actual) return 0;
    QZCheckPrintf("  FAIL [%s]: lowered IR differs from %s\n", fileName, goldenName);
    QZCheckPrintf("  --- expected ---\n%s", *golden);
    QZCheckPrintf("  --- actual   ---\n%s---\n", actual);
    return 1;
}

int32_t runIRLoweringTests() {
    QZCheckPrint("  QZIRLoweringTests\n");
    const bool generate = QZEnvironmentValue("QZIR_GENERATE").has_value();
    const auto paths = QZCheckFixturePathsIn(kQZCheckLoweringSourceDirectory, ".qz");
    int32_t failures = QZCheckExpectFixturesIn(kQZCheckLoweringSourceDirectory, paths.size());
    for (const auto& path : paths)
        failures +=
            QZCheckRunFixtureGuarded(QZPathLastComponent(path), [&] { return runLoweringFixture(path, generate); });
    QZCheckPrintFixtureSummary(failures, static_cast<int32_t>(paths.size()));
    return failures;
}

}  // namespace

QZ_CHECK_GROUP(IRLowering, runIRLoweringTests);
