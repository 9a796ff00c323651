// The preprocessor, then the lexer over what it produced: any text must end in diagnostics,
// never a crash, a hang or runaway memory. Includes are looked up under the input's name
// only, in a directory that holds nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "frontend/DiagnosticEngine.h"
#include "frontend/Lexer.h"
#include "frontend/Preprocessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    auto diagnostics = std::make_shared<QZDiagnosticEngine>();
    QZPreprocessor preprocessor(diagnostics);
    preprocessor.defineMacro("QZ_FUZZ", "1");
    const std::string expanded = preprocessor.preprocessSource(source, "/nonexistent/fuzz.qz");
    QZLexer lexer(expanded, "fuzz.qz", *diagnostics);
    lexer.tokenise();
    // The lexer on its own reads the raw text as well (NUL bytes, stray bytes, long lines).
    QZDiagnosticEngine raw;
    QZLexer(source, "raw.qz", raw).tokenise();
    return 0;
}
