// The preprocessor, then the lexer over what it produced: any text must end in diagnostics,
// never a crash, a hang or runaway memory. The input stands as a file of tests/fuzz/includes/
// preprocessor, so both kinds of include find the small files there: one that includes itself
// twice, a fan of files that each include the next twice, macros, an #import guard.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/Lexer.h"
#include "frontend/Preprocessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    auto diagnostics = std::make_shared<QZDiagnosticEngine>();
    QZPreprocessor preprocessor(diagnostics);
    preprocessor.defineMacro("QZ_FUZZ", "1");
    preprocessor.setIncludePaths({QZ_FUZZ_INCLUDE_DIR});
    const std::string expanded =
        preprocessor.preprocessSource(source, std::string(QZ_FUZZ_INCLUDE_DIR) + "/fuzz.qz");
    QZLexer lexer(expanded, "fuzz.qz", *diagnostics);
    lexer.tokenise();
    QZ_FUZZ_CHECK(diagnostics->errorCount() <= QZDiagnosticEngine::kMaxErrors);
    // The lexer on its own reads the raw text as well (NUL bytes, stray bytes, long lines).
    QZDiagnosticEngine raw;
    QZLexer(source, "raw.qz", raw).tokenise();
    return 0;
}
