// Corpus front end: preprocessor (with a probe run that decides the format-feature macros),
// lexer, parser, semantic analysis, lowering and verifier, each guarded so that an assertion
// failure becomes that stage's outcome.
//
// The lowering is built by its own area; until it is part of the tree, the front end stops after
// the analysis with a lowering outcome that says so, and everything before it still runs.
#include "programs/corpus_sweep/CorpusFrontend.h"

#include <cctype>
#include <cstdio>

#include "common/AssertionFailure.h"
#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "frontend/Preprocessor.h"
#include "frontend/TypeTable.h"
#include "ir/EntryFunction.h"
#include "ir/IRPrinter.h"
#include "ir/IRVerifier.h"
#include "programs/corpus_sweep/FixtureFlags.h"
#include "programs/corpus_sweep/FixtureIsolation.h"
#include "sema/SemanticAnalyzer.h"
#include "target/LinkerScriptParser.h"

#if __has_include("lowering/IRLowering.h")
#include "lowering/IRLowering.h"
// Both branches define the macro as a number, so an ordinary if further down can test it as well
// as the preprocessor.
#define QZ_SWEEP_HAS_LOWERING 1
#else
#define QZ_SWEEP_HAS_LOWERING 0
#endif

namespace {

struct FormatFeature {
    const char* macro;
    const char* directive;
};
// Each directive is searched for as plain text, so "%ld" sets HAS_LDFMT but not HAS_DFMT: the
// letters "%d" do not occur in it.
constexpr FormatFeature kFormatFeatures[] = {
    {"HAS_LFMT", "%lf"}, {"HAS_FFMT", "%f"},   {"HAS_DFMT", "%d"},   {"HAS_UFMT", "%u"},
    {"HAS_XFMT", "%x"},  {"HAS_LDFMT", "%ld"}, {"HAS_LUFMT", "%lu"}, {"HAS_LXFMT", "%lx"},
    {"HAS_CFMT", "%c"},  {"HAS_SFMT", "%s"},   {"HAS_ATFMT", "%@"},
};

// Yields 0 when there is no model, when the model has no buffers, or when it has none of that
// name. A caller cannot tell these cases from a buffer that starts at address 0.
uint16_t bufferStart(const std::shared_ptr<QZMemoryModel>& model, const std::string& name) {
    if (!model || !model->buffers()) return 0;
    auto it = model->buffers()->find(name);
    return it == model->buffers()->end() ? 0 : it->second.start;
}

// Pads to four upper-case digits after the dollar sign: 0x582 becomes "$0582".
std::string hexAddress(unsigned long address) { return QZFormat("$%04lX", address); }

// The result keeps its defaults otherwise: succeeded stays false, and module and entry stay unset.
QZFrontendResult failed(QZCorpusOutcome outcome, std::string message) {
    QZFrontendResult result;
    result.failure = {outcome, std::move(message)};
    return result;
}

// An entry block alone is not enough: it must hold a terminator, an instruction or a phi node. A
// function whose entry block is empty counts as having no body.
bool hasBody(const QZIRFunction& function) {
    const auto& entry = function.entryBlock();
    return entry && (entry->terminator() || !entry->instructions().empty() || !entry->phiNodes().empty());
}

}  // namespace

// Takes diagnostics in the order the engine holds them and passes over those below Error, so a
// warning recorded earlier does not hide the error.
std::optional<std::string> firstErrorText(const QZDiagnosticEngine& engine) {
    for (const auto& diagnostic : engine.diagnostics())
        if (diagnostic.level() >= QZDiagnosticLevel::Error) return diagnostic.message();
    return std::nullopt;
}

std::shared_ptr<QZMemoryModel> qz6502CorpusModel() {
    // The path is relative, so the process must run from the directory that holds support/.
    auto read = QZLinkerScriptParser::parseFile("support/atari/layouts/qz.lnk");
    if (!read) {
        std::fputs(QZFormat("qzc_corpus_sweep: cannot load qz.lnk: %s\n", read.error().message).c_str(), stderr);
        return nullptr;
    }
    auto model = read.value();
    // The main region the corpus harness declares in its .code_regions line.
    model->setMainRegionRanges(QZMakeRangeList({{0x2400, 0x5FFF}, {0xD800, 0xFFF9}}));
    // $B0 to $BF lies between the two ranges and is not offered for variables.
    model->setZpVarsRanges(QZMakeRangeList({{0xA0, 0xAF}, {0xC0, 0xFF}}));
    return model;
}

QZIRFunctionPtr pickEntryFunction(const QZIRModule& module) {
    return QZIREntryFunction(module, [](const QZIRFunction& function) { return hasBody(function); });
}

// Returns an entry for each row of the table, in table order, whether or not the directive was
// found. The caller can then define each macro as "1" or "0" rather than leave some undefined.
std::vector<std::pair<std::string, bool>> corpusFormatFeatures(const std::string& probeText) {
    std::vector<std::pair<std::string, bool>> features;
    for (const auto& feature : kFormatFeatures) {
        bool present = probeText.find(feature.directive) != std::string::npos;
        // HAS_SFMT has a second trigger: a text with "%e" but no "%s" still turns it on. The macro
        // is wrapped in a string_view so that the characters are compared, not the pointers.
        if (std::string_view(feature.macro) == "HAS_SFMT") present |= probeText.find("%e") != std::string::npos;
        features.emplace_back(feature.macro, present);
    }
    return features;
}

namespace {

// Every stage, reporting into the given engine; the caller keeps what the engine recorded.
QZFrontendResult compileWithEngine(const QZFrontendRequest& request, QZReasonTally& loweringTally,
                                   const std::shared_ptr<QZDiagnosticEngine>& engine) {
    QZPreprocessor preprocessor(engine);
    preprocessor.setIncludePaths(request.includePaths);

    // The model may be null here. Compilation goes on, because bufferStart then gives 0 and the
    // macros become "$0000", "$0000" and "$0002".
    const auto model = qz6502CorpusModel();
    const unsigned long stdioFmt = bufferStart(model, "stdio_fmt");
    const unsigned long printfBuf = bufferStart(model, "printf");
    // Kept in one array because the real preprocessor and the probe must both get them. The data
    // buffer starts two bytes into the printf buffer: a start of 0x0580 gives "$0580" and "$0582".
    const std::pair<std::string, std::string> bufferMacros[] = {
        {"QZ_STDIO_FMT_BUF", hexAddress(stdioFmt)},
        {"QZ_PRINTF_BUF", hexAddress(printfBuf)},
        {"QZ_PRINTF_DATA_BUF", hexAddress(printfBuf + 2)},
    };
    for (const auto& [name, value] : bufferMacros) preprocessor.defineMacro(name, value);
    preprocessor.defineMacro("BANK_DATA", "0");
    preprocessor.defineMacro("BANK_CODE", "1");
    preprocessor.defineMacro("BANK_C", "2");

    // The probe: a preprocessing with only the buffer macros, whose text decides which printf
    // directives the program uses. Its engine is never read.
    std::string probeText;
    // The probe has an engine of its own, so what it reports neither reaches the fixture's
    // diagnostics nor sets the fatal state tested after the real preprocessing.
    try {
        QZPreprocessor probe(std::make_shared<QZDiagnosticEngine>());
        probe.setIncludePaths(request.includePaths);
        for (const auto& [name, value] : bufferMacros) probe.defineMacro(name, value);
        probeText = probe.preprocessSource(request.text, request.path);
    } catch (const QZAssertionFailure&) {
        // An assertion failure in the probe does not fail the fixture. The raw text is searched
        // instead, so directives in comments or in branches the preprocessor would drop count too.
        probeText = request.text;
    }
    // Must come before the real preprocessing, which is where a fixture's conditionals see these
    // values.
    for (const auto& [macro, present] : corpusFormatFeatures(probeText)) preprocessor.defineMacro(macro, present ? "1" : "0");
    // The bytes of a pointer on the backend compiled for: 3 (address and bank) on the 6502.
    const uint64_t pointerWidth =
        request.widths.pointerBytes().value_or(static_cast<uint64_t>(QZPointerType::heapPointerWidth()));
    preprocessor.defineMacro("QZC_POINTER_WIDTH", std::to_string(pointerWidth));

    std::string preprocessed;
    enterSweepStage("preprocessing");
    // A stage can fail in two ways, and both are checked: an assertion failure is caught here,
    // while an error in the program is recorded in the engine and found by hasFatalError
    // afterwards. Exceptions of other types pass through.
    try {
        preprocessed = preprocessor.preprocessSource(request.text, request.path);
    } catch (const QZAssertionFailure& failure) {
        return failed(QZCorpusOutcome::Preproc, QZFormat("preproc exception: %@", failure.what()));
    }
    if (engine->hasFatalError())
        return failed(QZCorpusOutcome::Preproc, firstErrorText(*engine).value_or("preprocessor error"));

    QZTokenList tokens;
    enterSweepStage("parsing");
    try {
        // The text is moved into the lexer, so preprocessed must not be read after this. The lexer
        // gets only the file name, which is why corpusFrontend registers the source under that
        // name as well as under the path.
        QZLexer lexer(std::move(preprocessed), QZPathLastComponent(request.path), *engine);
        tokens = lexer.tokeniseList();
    } catch (const QZAssertionFailure& failure) {
        return failed(QZCorpusOutcome::Parse, QZFormat("lex exception: %@", failure.what()));
    }
    if (engine->hasFatalError()) return failed(QZCorpusOutcome::Parse, "lexer error");

    // One table is shared by the parser and the analyzer, so the analyzer works with the types as
    // the parser left them.
    auto typeTable = std::make_shared<QZTypeTable>();
    QZNodeRef<QZProgramNode> program;
    try {
        QZParser parser(std::move(tokens), typeTable, *engine);
        // Placement and widths are set before parse() runs; the widths go to the analyzer and the
        // lowering as well, so that all three agree on sizes.
        parser.setDefaultPointerPlacement(request.placement);
        parser.setTargetWidths(request.widths);
        program = parser.parse();
    } catch (const QZAssertionFailure& failure) {
        return failed(QZCorpusOutcome::Parse, QZFormat("parse exception: %@", failure.what()));
    }
    if (!program || engine->hasFatalError()) return failed(QZCorpusOutcome::Parse, "parse error");

    enterSweepStage("analysis");
    try {
        QZSemanticAnalyzer analyzer(typeTable, *engine);
        analyzer.setAllocator("heap");
        // The heap bank follows the pointer placement: 1 when pointers default to the heap,
        // otherwise 0.
        analyzer.setHeapBank(request.placement == QZPointerPlacement::Heap ? 1 : 0);
        analyzer.setTargetWidths(request.widths);
        // ARC is on unless the fixture's text carries the farc=off flag. The flag is read from the
        // text being compiled, not from writtenText.
        analyzer.setArc(!corpusHasFlag(request.text, "farc=off"));
        analyzer.setWholeProgram(true);
        analyzer.analyzeProgram(program);
        analyzer.warnProgramWithoutMain(*program);
    } catch (const QZAssertionFailure& failure) {
        return failed(QZCorpusOutcome::Sema, QZFormat("sema exception: %@", failure.what()));
    }
    if (engine->hasFatalError()) return failed(QZCorpusOutcome::Sema, firstErrorText(*engine).value_or("sema error"));

    QZIRModulePtr module;
    // Marks where the lowering's diagnostics begin. With three warnings recorded so far, the tally
    // loop starts at index 3 and leaves them out.
    const size_t diagnosticsBeforeLowering = engine->diagnostics().size();
#if QZ_SWEEP_HAS_LOWERING
    enterSweepStage("lowering");
    try {
        module = QZIRLowering::lowerProgram(program, request.name, *engine, request.widths);
    } catch (const QZAssertionFailure& failure) {
        return failed(QZCorpusOutcome::Lower, QZFormat("lower exception: %@", failure.what()));
    }
#endif
    // Every error of the lowering is a construct it could not translate, which the analysis let
    // through: the tally of their kinds shows what the analysis still has to refuse.
    const auto diagnostics = engine->diagnostics();
    for (size_t i = diagnosticsBeforeLowering; i < diagnostics.size(); ++i)
        if (diagnostics[i].level() >= QZDiagnosticLevel::Error)
            loweringTally.tallyReason(diagnostics[i].message(), request.name);
    // Dumped before the checks below, so the IR of a module that the lowering or the verifier goes
    // on to reject can still be read. A failed write is ignored.
    if (module && QZEnvironmentValue("QZC_DUMP_IR"))
        (void)QZWriteFileAtomically(QZFormat("/tmp/dump-%@.ir", request.name), QZIRPrinter::stringFromModule(*module));
    // Tested before the null module, which is also what a build without the lowering has here;
    // otherwise the outcome would read "lowering rejected".
    if (!QZ_SWEEP_HAS_LOWERING) return failed(QZCorpusOutcome::Lower, "lowering is not built");
    if (!module || engine->hasFatalError())
        return failed(QZCorpusOutcome::Lower, firstErrorText(*engine).value_or("lowering rejected"));

    std::vector<std::string> verifierErrors;
    bool verified = false;
    enterSweepStage("IR verification");
    try {
        verified = QZIRVerifier::verifyModule(*module, &verifierErrors);
    } catch (const QZAssertionFailure& failure) {
        return failed(QZCorpusOutcome::Verify, QZFormat("verifier exception: %@", failure.what()));
    }
    // Only the first of the verifier's errors becomes the message, since a verdict carries one
    // line.
    if (!verified)
        return failed(QZCorpusOutcome::Verify, verifierErrors.empty() ? "verifier rejected" : verifierErrors.front());

    // Runs only on a verified module. A module can pass the verifier and still have nothing to
    // call, which gets an outcome of its own.
    auto entry = pickEntryFunction(*module);
    if (!entry) return failed(QZCorpusOutcome::NoFunctions, "no function with a body to call");
    QZFrontendResult result;
    result.succeeded = true;
    result.module = module;
    result.entry = entry;
    return result;
}

}  // namespace

// Copies the text except for its control sequences: ESC "[31m", "error", ESC "[0m" comes out as
// "error".
std::string diagnosticsWithoutColour(const std::string& rendered) {
    std::string out;
    out.reserve(rendered.size());
    for (size_t i = 0; i < rendered.size(); ++i) {
        // An ESC that is last in the text or not followed by "[" is copied like any other
        // character.
        if (rendered[i] != '\x1b' || i + 1 >= rendered.size() || rendered[i + 1] != '[') {
            out.push_back(rendered[i]);
            continue;
        }
        // A control sequence: ESC, "[", parameters, then one final letter.
        i += 2;
        while (i < rendered.size() && !std::isalpha(static_cast<unsigned char>(rendered[i]))) ++i;
    }
    return out;
}

// Owns the engine for the whole compilation, so the diagnostics can be rendered whichever stage
// returned.
QZFrontendResult corpusFrontend(const QZFrontendRequest& request, QZReasonTally& loweringTally) {
    auto engine = std::make_shared<QZDiagnosticEngine>();
    // The stages name the fixture by its path (the preprocessor) or its file name (the lexer on).
    const std::string& shown = request.writtenText.empty() ? request.text : request.writtenText;
    engine->registerSource(shown, request.path);
    engine->registerSource(shown, QZPathLastComponent(request.path));
    auto result = compileWithEngine(request, loweringTally, engine);
    // Rendered for a success too, so the warnings of a fixture that compiled are kept.
    result.diagnostics = diagnosticsWithoutColour(engine->renderAll());
    return result;
}

