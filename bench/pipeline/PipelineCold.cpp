// qz_pipeline_cold: one cold run of the whole compilation of a file, source text to 6502
// assembly text, as a compiler meets it once per source file: a fresh process, fresh heap pages.
//   qz_pipeline_cold --generate <lines> <file>   writes the pipeline benchmark's program
//   qz_pipeline_cold <file> [--ir F] [--asm F] [--diagnostics F] [-I dir]... [-D name=value]...
//                    [--heap]
//       prints each stage's time, the lines a second of the whole and the peak memory; writes
//       the lowered module's IR text, the assembly text and the rendered diagnostics when asked,
//       so that two builds can be compared byte for byte on any program (outside the timing);
//       -I and -D give the preprocessor include paths and macros, --heap compiles as the 6502
//       corpus does (three-byte heap pointers placed in the heap bank)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../ColdRun.h"
#include "GeneratedPipelineProgram.h"
#include "codegen6502/Backend.h"
#include "common/Files.h"
#include "common/HugePageHeap.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "frontend/PointerType.h"
#include "frontend/Preprocessor.h"
#include "ir/IRPrinter.h"
#include "ir/IRVerifier.h"
#include "lowering/IRLowering.h"
#include "sema/SemanticAnalyzer.h"
#include "target/MemoryModel.h"

namespace {

using Clock = std::chrono::steady_clock;

// The syntax tree, the analysis, the IR module and the assembly text of a line take about 120
// times the line's own text.
constexpr size_t kHeapBytesPerInputByte = 160;

struct Options {
    std::string input, irPath, asmPath, diagnosticsPath;
    std::vector<std::string> includePaths;
    std::vector<std::pair<std::string, std::string>> macros;
    bool heap = false;
};

// The options, or none when they are not understood.
std::optional<Options> readOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--heap") {
            options.heap = true;
        } else if (arg == "-I" && hasValue) {
            options.includePaths.push_back(argv[++i]);
        } else if (arg == "-D" && hasValue) {
            const std::string definition = argv[++i];
            const size_t equals = definition.find('=');
            if (equals == std::string::npos) options.macros.emplace_back(definition, "1");
            else options.macros.emplace_back(definition.substr(0, equals), definition.substr(equals + 1));
        } else if ((arg == "--ir" || arg == "--asm" || arg == "--diagnostics") && hasValue) {
            (arg == "--ir" ? options.irPath : arg == "--asm" ? options.asmPath : options.diagnosticsPath) = argv[++i];
        } else if (options.input.empty() && arg.rfind("-", 0) != 0) {
            options.input = arg;
        } else {
            return std::nullopt;
        }
    }
    if (options.input.empty()) return std::nullopt;
    return options;
}

bool writeOutput(const std::string& path, const std::string& text) {
    if (path.empty()) return true;
    if (QZWriteFileAtomically(path, text)) {
        std::fprintf(stderr, "qz_pipeline_cold: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

int64_t lineCount(const std::string& text) {
    int64_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines + (!text.empty() && text.back() != '\n');
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--generate") {
        const int64_t lines = std::strtoll(argv[2], nullptr, 10);
        if (QZWriteFileAtomically(argv[3], generatePipelineBenchProgram(lines))) {
            std::fprintf(stderr, "qz_pipeline_cold: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    const auto parsed = readOptions(argc, argv);
    if (!parsed) {
        std::fprintf(stderr,
                     "usage: qz_pipeline_cold --generate N file | qz_pipeline_cold file [--ir F] [--asm F] "
                     "[--diagnostics F] [-I dir]... [-D name=value]... [--heap]\n");
        return 2;
    }
    const Options& options = *parsed;
    const std::string& input = options.input;
    if (options.heap) QZPointerType::setHeapPointerWidth(3);

    auto text = QZReadFile(input);
    if (!text.ok()) {
        std::fprintf(stderr, "qz_pipeline_cold: %s\n", text.error().message.c_str());
        return 1;
    }
    // The heap is set up as a compiler's would be (as qza does): the records of a run made on
    // huge pages, since a fresh 4 KB page costs more to fault in than the work that fills it.
    QZReserveHugePageHeap(QZExpectedHeapBytes(text->size(), kHeapBytesPerInputByte));
    const int64_t lines = lineCount(*text);
    auto engine = std::make_shared<QZDiagnosticEngine>();
    std::vector<std::pair<const char*, double>> stages;
    auto start = Clock::now();
    auto timed = [&](const char* name) {
        stages.emplace_back(name, millisecondsSince(start));
        start = Clock::now();
    };

    QZPreprocessor preprocessor(engine);
    preprocessor.setIncludePaths(options.includePaths);
    for (const auto& [name, value] : options.macros) preprocessor.defineMacro(name, value);
    std::string preprocessed = preprocessor.preprocessSource(*text, input);
    // As in a compiler, the file's text goes once it is preprocessed, before the tokens and the
    // tree are made.
    std::string().swap(*text);
    timed("preprocess");
    QZTokenList tokens = QZLexer(std::move(preprocessed), input, *engine).tokeniseList();
    timed("lex");
    auto typeTable = std::make_shared<QZTypeTable>();
    QZNodeRef<QZProgramNode> program;
    {
        QZParser parser(std::move(tokens), typeTable, *engine);
        if (options.heap) parser.setDefaultPointerPlacement(QZPointerPlacement::Heap);
        program = parser.parse();
    }
    timed("parse");

    QZIRModulePtr module;
    std::optional<std::string> assembly;
    if (!engine->hasFatalError()) {
        QZSemanticAnalyzer analyzer(typeTable, *engine);
        analyzer.setAllocator("heap");
        if (options.heap) analyzer.setHeapBank(1);
        analyzer.analyzeProgram(program);
        timed("analyse");
    }
    if (!engine->hasFatalError()) {
        module = QZIRLowering::lowerProgram(program, "bench", *engine);
        timed("lower");
    }
    if (module) {
        const bool verified = QZIRVerifier::verifyModule(*module);
        timed("verify");
        if (verified) {
            QZMemoryModel model;
            model.setStackRangeSet(true);
            assembly = QZ6502Backend::assemblyFromModule(*module, model, engine.get());
            timed("generate");
        }
    }
    // Outputs are rendered outside the timing, before everything is released as a compiler
    // releases it at the end of its run (that is timed: the run pays for it).
    const std::string irText =
        module && !options.irPath.empty() ? QZIRPrinter::stringFromModule(*module) : std::string();
    start = Clock::now();
    program.reset();
    module.reset();
    typeTable.reset();
    timed("release");
    double totalMs = 0;
    for (const auto& stage : stages) totalMs += stage.second;

    std::string report;
    for (const auto& [name, ms] : stages) {
        char part[64];
        std::snprintf(part, sizeof part, "%s %.1f ms, ", name, ms);
        report += part;
    }
    std::printf("%s%lld lines in %.1f ms (%.0f lines/s), peak %.1f MB%s\n", report.c_str(),
                static_cast<long long>(lines), totalMs, lines / (totalMs / 1000.0), peakMegabytes(),
                assembly ? "" : "; no assembly (see the diagnostics)");

    bool written = writeOutput(options.diagnosticsPath, engine->renderAll());
    if (!irText.empty()) written = writeOutput(options.irPath, irText) && written;
    if (assembly) written = writeOutput(options.asmPath, *assembly) && written;
    return written ? 0 : 1;
}
