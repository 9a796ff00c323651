// qz_frontend_cold: one cold run of the front end (preprocess, lex, parse) over a file, as a
// compiler meets it once per source file: a fresh process, fresh heap pages.
//   qz_frontend_cold --generate <lines> <file>   writes the parser benchmark's program
//   qz_frontend_cold <file>                      prints each stage's time and the peak memory
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "../ColdRun.h"
#include "GeneratedProgram.h"
#include "common/Files.h"
#include "common/HugePageHeap.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "frontend/Preprocessor.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--generate") {
        const int64_t lines = std::strtoll(argv[2], nullptr, 10);
        if (QZWriteFileAtomically(argv[3], generateParserBenchProgram(lines))) {
            std::fprintf(stderr, "qz_frontend_cold: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: qz_frontend_cold --generate N file | qz_frontend_cold file\n");
        return 2;
    }
    const auto begin = std::chrono::steady_clock::now();
    auto text = QZReadFile(argv[1]);
    if (!text.ok()) {
        std::fprintf(stderr, "qz_frontend_cold: %s\n", text.error().message.c_str());
        return 1;
    }
    // The heap is set up as a compiler's would be (as qza does): the records of a run made on
    // huge pages, since a fresh 4 KB page costs more to fault in than the work that fills it.
    // The tokens and the tree of a line take about 40 times the line's own text.
    QZReserveHugePageHeap(QZExpectedHeapBytes(text->size(), 40));
    auto engine = std::make_shared<QZDiagnosticEngine>();
    auto start = std::chrono::steady_clock::now();
    std::string preprocessed = QZPreprocessor(engine).preprocessSource(*text, argv[1]);
    // As in a compiler, the file's text goes once it is preprocessed, before the tokens and the
    // tree are made.
    std::string().swap(*text);
    const double preprocessMs = millisecondsSince(start);

    start = std::chrono::steady_clock::now();
    // The preprocessed text is not needed after lexing, so the lexer takes it over.
    QZTokenList tokens = QZLexer(std::move(preprocessed), argv[1], *engine).tokeniseList();
    const double lexMs = millisecondsSince(start);
    const size_t tokenCount = tokens.size();
    const double peakAfterLex = peakMegabytes();

    start = std::chrono::steady_clock::now();
    auto program = QZParser(std::move(tokens), std::make_shared<QZTypeTable>(), *engine).parse();
    const double parseMs = millisecondsSince(start);
    if (engine->hasFatalError()) {
        std::fprintf(stderr, "qz_frontend_cold: the program has errors\n");
        return 1;
    }
    // The tree is released as a compiler would at the end of its run, and that is timed too.
    start = std::chrono::steady_clock::now();
    program.reset();
    const double releaseMs = millisecondsSince(start);

    // "front end" is what the goal counts (preprocess, lex, parse); "total" adds reading the
    // file and releasing the tree.
    std::printf("preprocess %.1f ms, lex %.1f ms (%zu tokens, peak so far %.1f MB), parse %.1f ms, "
                "release %.1f ms; front end %.1f ms, total %.1f ms, peak %.1f MB\n",
                preprocessMs, lexMs, tokenCount, peakAfterLex, parseMs, releaseMs,
                preprocessMs + lexMs + parseMs, millisecondsSince(begin), peakMegabytes());
    return 0;
}
