// The fixture runner.
#include "programs/corpus_sweep/FixtureRunner.h"

#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "arm64/Arm64Backend.h"
#include "frontend/PointerType.h"
#include "frontend/PreprocessorText.h"
#include "programs/corpus_sweep/Arm64Pipeline.h"
#include "programs/corpus_sweep/CorpusFrontend.h"
#include "programs/corpus_sweep/FixtureFlags.h"
#include "programs/corpus_sweep/Qz6502Pipeline.h"
#include "programs/corpus_sweep/RunLimits.h"
#include "programs/corpus_sweep/SweepProcess.h"

namespace {

constexpr const char* kWorkRoot = "build/corpus";

void writeLog(const std::string& workDir, const std::string& line) {
    (void)QZWriteFileAtomically(QZPathJoin(workDir, "log.txt"), line);
}

// diagnostics.txt: each front-end run's diagnostics under a line naming its backend (one section
// naming both where the two runs said the same), then the errors of any later stage that stopped
// a backend (its code generator, assembler or linker, or the program's run), and the assembler's
// warnings at the program's inline assembly, under a line of their own; empty when nothing
// recorded any.
struct QZFixtureDiagnostics {
    std::string arm64FrontEnd, qz6502FrontEnd, arm64Stages, qz6502Stages;
};

void writeDiagnostics(const std::string& workDir, const QZFixtureDiagnostics& diagnostics) {
    std::string text;
    if (!diagnostics.arm64FrontEnd.empty() || !diagnostics.qz6502FrontEnd.empty()) {
        auto section = [](const char* backend, const std::string& diagnostics) {
            return QZFormat("== %@ front end ==\n%@", backend, diagnostics.empty() ? "(no diagnostics)\n" : diagnostics);
        };
        // The analysis says the same of a program for both backends as a rule: said once then.
        text = diagnostics.arm64FrontEnd == diagnostics.qz6502FrontEnd
                   ? section("arm64 and qz6502", diagnostics.arm64FrontEnd)
                   : section("arm64", diagnostics.arm64FrontEnd) + section("qz6502", diagnostics.qz6502FrontEnd);
    }
    if (!diagnostics.arm64Stages.empty()) text += "== arm64 back end ==\n" + diagnostics.arm64Stages;
    if (!diagnostics.qz6502Stages.empty()) text += "== qz6502 back end ==\n" + diagnostics.qz6502Stages;
    (void)QZWriteFileAtomically(QZPathJoin(workDir, "diagnostics.txt"), text);
}

// The verdict of a backend the run leaves out: it passes, and no expectation turns that around.
constexpr const char* kNotRun = "not run";

bool leftOut(const QZCorpusVerdict& verdict) {
    return verdict.outcome == QZCorpusOutcome::Pass && verdict.message == kNotRun;
}

// A fixture that must be refused by one stage passes when that stage refused it, and fails when
// it compiled clean; any other failure stays what it was.
void applyRefusalExpectation(QZCorpusVerdict& verdict, QZCorpusOutcome stage, const char* cleanMessage) {
    if (leftOut(verdict)) return;
    if (verdict.outcome == stage) {
        verdict = {};
    } else if (verdict.outcome == QZCorpusOutcome::Pass) {
        verdict = {stage, std::string(cleanMessage)};
    }
}

bool hasText(const std::optional<std::string>& message) { return message && !message->empty(); }

// "runtime: <message>", or the outcome alone when there is no message.
std::string withReason(const QZCorpusVerdict& verdict) {
    return hasText(verdict.message) ? QZFormat("%@: %@", outcomeName(verdict.outcome), *verdict.message)
                                    : outcomeName(verdict.outcome);
}

// The fixture line that left a backend out, "target=qz6502" or "target=arm64"; empty when the
// sweep was asked for one backend.
std::string_view targetLine(QZCorpusTarget target) {
    switch (target) {
        case QZCorpusTarget::Qz6502Only: return "target=qz6502";
        case QZCorpusTarget::Arm64Only: return "target=arm64";
        default: return "";
    }
}

// "target=qz6502: " before the words saying which backend was not run, or nothing.
std::string targetNote(QZCorpusTarget target) {
    return targetLine(target).empty() ? "" : std::string(targetLine(target)) + ": ";
}

// Files of an earlier run of the fixture go before this one starts, so that a stage this run
// does not reach leaves no output of another program behind (stdout.txt, fixture.xex, bin...).
void clearWorkDir(const std::string& workDir) {
    if (const auto entries = QZListDirectory(workDir))
        for (const auto& entry : *entries) QZRemoveFile(QZPathJoin(workDir, entry));
}

// A backend whose front end ran clean but which failed without an error of a later stage (its
// output differed from the oracle, an expected refusal did not come) has its reason in
// diagnostics.txt too.
void carryReason(QZCorpusOutcome outcome, const std::optional<std::string>& message, bool frontEndRan,
                 std::string& stages) {
    if (outcome == QZCorpusOutcome::Pass || !frontEndRan || !stages.empty() || !hasText(message)) return;
    stages = *message + "\n";
}

// The backend's name before its message, once: the 6502 code generator's own messages already
// begin with "qz6502: ".
std::string underBackendName(std::string_view backend, const std::string& message) {
    const std::string label = QZFormat("%@: ", backend);
    return message.starts_with(label) ? message : label + message;
}

// One backend's front-end run (with that backend's heap pointer width), its failure as the
// backend's verdict; nothing, and the verdict "not run", for a backend the run leaves out.
QZFrontendResult frontEndUnlessLeftOut(bool leftOut, const QZCorpusFrontendSettings& settings,
                                       QZReasonTally& loweringTally, QZCorpusVerdict& verdict) {
    if (leftOut) {
        verdict = {QZCorpusOutcome::Pass, std::string(kNotRun)};
        return {};
    }
    QZPointerType::setHeapPointerWidth(settings.heapPointerWidth);
    auto result = corpusFrontend(settings.request, loweringTally);
    verdict = result.failure;
    return result;
}

}  // namespace

std::optional<std::string> readFile(const std::string& path) {
    auto content = QZReadFile(path);
    if (!content || !QZPreprocessorText::isValidUtf8(*content)) return std::nullopt;
    // Flags, link lines and diagnostics read the text as the preprocessor does.
    return QZPreprocessorText::plainSource(*content);
}

void ensureDir(const std::string& path) { (void)QZCreateDirectories(path); }

void failBothBackends(QZCorpusResult& result, QZCorpusOutcome outcome) {
    result.outcome = result.arm64Outcome = result.qz6502Outcome = outcome;
}

std::string settleFixtureVerdict(QZCorpusResult& result, QZBackendOutcomes outcomes, const std::string& source,
                                 QZReasonTallies& tallies) {
    auto& arm = outcomes.arm64;
    auto& qz = outcomes.qz6502;
    if (corpusExpectsSemaError(source)) {
        applyRefusalExpectation(arm, QZCorpusOutcome::Sema, "expected a sema error, but compiled clean");
        applyRefusalExpectation(qz, QZCorpusOutcome::Sema, "expected a sema error, but compiled clean");
    } else if (corpusExpectsLoweringError(source)) {
        applyRefusalExpectation(arm, QZCorpusOutcome::Lower, "expected a lowering error, but compiled clean");
        applyRefusalExpectation(qz, QZCorpusOutcome::Lower, "expected a lowering error, but compiled clean");
    }
    result.arm64Outcome = arm.outcome;
    result.arm64Message = arm.message;
    result.qz6502Outcome = qz.outcome;
    result.qz6502Message = qz.message;
    result.oracled = outcomes.oracled;
    result.arm64Ran = !leftOut(arm);
    result.qz6502Ran = !leftOut(qz);

    if (arm.outcome == QZCorpusOutcome::Codegen && hasText(arm.message)) tallies.arm64.tallyReason(*arm.message, result.name);
    if (qz.outcome == QZCorpusOutcome::Codegen && hasText(qz.message)) tallies.qz6502.tallyReason(*qz.message, result.name);

    const auto target = corpusTargetForSource(source);
    const auto scopedArm = target == QZCorpusTarget::Qz6502Only ? QZCorpusOutcome::Pass : arm.outcome;
    const auto scopedQz = target == QZCorpusTarget::Arm64Only ? QZCorpusOutcome::Pass : qz.outcome;
    // Without an oracle the two backends check each other: one program, two outputs, one of
    // them wrong.
    if (outcomes.disagreement && target == QZCorpusTarget::Both && arm.outcome == QZCorpusOutcome::Pass &&
        qz.outcome == QZCorpusOutcome::Pass && !leftOut(arm) && !leftOut(qz)) {
        result.outcome = QZCorpusOutcome::Runtime;
        result.message = "backends disagree: " + *outcomes.disagreement;
        return *result.message + "\n";
    }
    if (scopedArm == QZCorpusOutcome::Pass && scopedQz == QZCorpusOutcome::Pass) {
        result.outcome = QZCorpusOutcome::Pass;
        result.message.reset();
        // A run of one backend names the one that passed: the other was not tried (a fixture
        // scoped to one backend is run on that one alone).
        if (leftOut(arm) && leftOut(qz))
            return QZFormat("no backend run: the fixture is for %@ alone and the sweep was asked for the other\n",
                            target == QZCorpusTarget::Qz6502Only ? "qz6502" : "arm64");
        if (leftOut(arm) || target == QZCorpusTarget::Qz6502Only)
            return QZFormat("qz6502 passes (%@arm64 not run)\n", targetNote(target));
        if (leftOut(qz) || target == QZCorpusTarget::Arm64Only)
            return QZFormat("arm64 passes (%@qz6502 not run)\n", targetNote(target));
        return "both backends pass\n";
    }
    const std::string armMessage = arm.message.value_or("(no msg)");
    const std::string qzMessage = qz.message.value_or("(no msg)");
    if (scopedArm != QZCorpusOutcome::Pass && scopedQz != QZCorpusOutcome::Pass) {
        result.outcome = arm.outcome;
        result.message = underBackendName("arm64", armMessage) + "; " + underBackendName("qz6502", qzMessage);
        // The reasons stand in the log line; one both backends share is said once.
        if (arm.outcome == qz.outcome && arm.message == qz.message && hasText(arm.message))
            return QZFormat("arm64=%@ / qz6502=%@: %@\n", outcomeName(arm.outcome), outcomeName(qz.outcome),
                            *arm.message);
        return QZFormat("arm64=%@ / qz6502=%@\n", withReason(arm), withReason(qz));
    }
    // A fixture scoped to one backend fails by that backend alone: the other's result (arm64
    // leaves inline assembly out, so it often prints other numbers) is no reason and is not shown.
    if (scopedArm != QZCorpusOutcome::Pass) {
        result.outcome = arm.outcome;
        result.message = underBackendName("arm64", armMessage);
        if (target == QZCorpusTarget::Arm64Only)
            return QZFormat("arm64=%@: %@\n", outcomeName(arm.outcome), arm.message.value_or(""));
        return QZFormat("qz6502=pass / arm64=%@: %@\n", outcomeName(arm.outcome), arm.message.value_or(""));
    }
    result.outcome = qz.outcome;
    result.message = underBackendName("qz6502", qzMessage);
    if (target == QZCorpusTarget::Qz6502Only)
        return QZFormat("qz6502=%@: %@\n", outcomeName(qz.outcome), qz.message.value_or(""));
    return QZFormat("arm64=pass / qz6502=%@: %@\n", outcomeName(qz.outcome), qz.message.value_or(""));
}

std::optional<std::string> outputDisagreement(const std::string& arm64Output, const std::string& qz6502Output) {
    if (const auto missing = missingFinalNewline(arm64Output, qz6502Output))
        return QZFormat("line %lu: qz6502's line %lu ('%@') lacks the newline arm64 printed", missing->line,
                        missing->line, missing->text);
    if (const auto missing = missingFinalNewline(qz6502Output, arm64Output))
        return QZFormat("line %lu: arm64's line %lu ('%@') lacks the newline qz6502 printed", missing->line,
                        missing->line, missing->text);
    const auto mismatch = firstOutputMismatch(arm64Output, qz6502Output);
    if (!mismatch) return std::nullopt;
    return QZFormat("line %lu: arm64 printed '%@', qz6502 printed '%@'", mismatch->line, mismatch->expected,
                    mismatch->actual);
}

std::optional<std::string> corpusProgramText(const std::string& source, std::string& error) {
    const auto companion = corpusLinkCompanion(source);
    if (!companion) return source;
    // Only a plain file name stays inside the fixture directory.
    const auto companionText =
        corpusCompanionNameIsSafe(*companion) ? readFile(QZFormat("%@/%@.qz", kFixtureDir, *companion)) : std::nullopt;
    if (!companionText) {
        error = corpusCompanionNameIsSafe(*companion)
                    ? QZFormat("//qzc-link: companion '%@' not found", *companion)
                    : QZFormat("//qzc-link: companion '%@' is not a file in tests/fixtures", *companion);
        return std::nullopt;
    }
    // The user's prototypes of the companion's functions give way to its declarations; a
    // prototype it does not supply stays, to be reported at its calls. The companion comes in
    // by #include, so that what it holds is reported at its own file and line. After an unclosed
    // brace it would be read as part of the user's last function and hide the missing '}'.
    std::string text = stripFunctionPrototypes(corpusWarnExtraLinkLines(source), topLevelFunctionNames(*companionText));
    if (!endsInsideBraces(text)) text += QZFormat("\n#include \"%@.qz\"\n", *companion);
    return text;
}

namespace {

// The widths arm64's code generator lays a pointer, a float and a double out with, asked of it
// so that the front end's sizes agree with its layout.
QZTargetWidths arm64Widths() {
    const auto width = [](const QZIRType& type) { return QZArm64Backend::arm64FieldWidth(type); };
    return {width(QZIRType::ptrToType(QZIRType::u8Type(), 0)), width(QZIRType::f32Type()), width(QZIRType::f64Type())};
}

}  // namespace

QZCorpusFrontendSettings corpusFrontendSettings(QZSweepBackends backend, const std::string& text,
                                                const std::string& path, const std::string& name,
                                                const std::string& writtenText) {
    if (backend == QZSweepBackends::Qz6502Only)
        return {{text, path, name, {"support/atari/lib", "support/generic/lib"}, QZPointerPlacement::Heap, writtenText,
                 QZTargetWidths()},
                3};
    return {{text, path, name, {"support/arm64/lib", "support/generic/lib"}, QZPointerPlacement::Main, writtenText,
             arm64Widths()},
            2};
}

bool fixtureNameIsSafe(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

QZCorpusResult runFixture(const std::string& path, const std::string& name, QZReasonTallies& tallies,
                          QZSweepBackends backends) {
    QZCorpusResult result;
    result.name = name;
    result.prefix = corpusPrefixForName(name);
    if (!fixtureNameIsSafe(name)) {
        // Its work directory would not be its own (build/corpus/.. is build/): nothing is written.
        failBothBackends(result, QZCorpusOutcome::Preproc);
        result.message = QZFormat("fixture name '%@' cannot name a work directory in build/corpus", name);
        return result;
    }
    const std::string workDir = QZFormat("%@/%@", kWorkRoot, name);
    ensureDir(workDir);
    clearWorkDir(workDir);

    writeDiagnostics(workDir, {});
    const auto source = readFile(path);
    if (!source) {
        failBothBackends(result, QZCorpusOutcome::Preproc);
        result.message = "cannot read source";
        writeLog(workDir, "cannot read source\n");
        return result;
    }
    // A misspelt flag would otherwise leave the fixture run as if its line were not there.
    if (const auto problem = corpusFlagsProblem(*source)) {
        failBothBackends(result, QZCorpusOutcome::Preproc);
        result.message = *problem;
        writeLog(workDir, *problem);
        return result;
    }
    std::string companionError;
    const auto joined = corpusProgramText(*source, companionError);
    if (!joined) {
        failBothBackends(result, QZCorpusOutcome::Preproc);
        result.message = companionError;
        writeLog(workDir, companionError);
        return result;
    }
    const std::string& text = *joined;
    if (const std::string limitsError = corpusRunLimitsError(*source); !limitsError.empty()) {
        failBothBackends(result, QZCorpusOutcome::Preproc);
        result.message = limitsError;
        writeLog(workDir, limitsError);
        return result;
    }

    // A fixture scoped to one backend is built and run for that one alone.
    const auto target = corpusTargetForSource(*source);
    const bool armLeftOut = backends == QZSweepBackends::Qz6502Only || target == QZCorpusTarget::Qz6502Only;
    const bool qzLeftOut = backends == QZSweepBackends::Arm64Only || target == QZCorpusTarget::Arm64Only;
    QZBackendOutcomes outcomes;
    const auto arm = frontEndUnlessLeftOut(armLeftOut,
                                           corpusFrontendSettings(QZSweepBackends::Arm64Only, text, path, name, *source),
                                           tallies.lowering, outcomes.arm64);
    const auto qz = frontEndUnlessLeftOut(qzLeftOut,
                                          corpusFrontendSettings(QZSweepBackends::Qz6502Only, text, path, name, *source),
                                          tallies.lowering, outcomes.qz6502);
    const std::string notRun =
        targetLine(target).empty() ? "(not run)\n" : QZFormat("(not run: %@)\n", targetLine(target));
    QZFixtureDiagnostics diagnostics{armLeftOut ? notRun : arm.diagnostics, qzLeftOut ? notRun : qz.diagnostics, "",
                                     ""};
    writeDiagnostics(workDir, diagnostics);
    if (arm.succeeded) {
        const auto built = runArm64Pipeline(arm.module, *arm.entry, workDir, corpusRunLimitsForSource(*source));
        outcomes.arm64 = built.verdict;
        outcomes.oracled |= built.oracleRead;
        diagnostics.arm64Stages = built.stageErrors;
    }
    if (qz.succeeded) {
        const auto built = runQz6502Pipeline(qz.module, *qz.entry, workDir, corpusRunLimitsForSource(*source));
        outcomes.qz6502 = built.verdict;
        outcomes.oracled |= built.oracleRead;
        diagnostics.qz6502Stages = built.stageErrors;
    }
    if (outcomes.arm64.outcome == QZCorpusOutcome::Pass && outcomes.qz6502.outcome == QZCorpusOutcome::Pass &&
        arm.succeeded && qz.succeeded && !outcomes.oracled) {
        const auto armOutput = QZReadFile(QZPathJoin(workDir, "stdout.txt"));
        const auto qzOutput = QZReadFile(QZPathJoin(workDir, "stdout-6502.txt"));
        if (armOutput && qzOutput) outcomes.disagreement = outputDisagreement(*armOutput, *qzOutput);
    }
    writeLog(workDir, settleFixtureVerdict(result, outcomes, *source, tallies));
    carryReason(result.arm64Outcome, result.arm64Message, arm.succeeded, diagnostics.arm64Stages);
    carryReason(result.qz6502Outcome, result.qz6502Message, qz.succeeded, diagnostics.qz6502Stages);
    if (!diagnostics.arm64Stages.empty() || !diagnostics.qz6502Stages.empty()) writeDiagnostics(workDir, diagnostics);
    return result;
}
