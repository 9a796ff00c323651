// Lexer and parser over any text, under each pointer placement the driver can set. The tree
// and the type table are freed at the end of each run, so deep trees and type cycles that
// would overflow the stack or leak are caught here too.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the default pointer placement; the rest is the program.
    const auto placement = static_cast<QZPointerPlacement>(data[0] % 5);
    const std::string source(reinterpret_cast<const char*>(data + 1), size - 1);
    QZDiagnosticEngine diagnostics;
    auto typeTable = std::make_shared<QZTypeTable>();
    QZLexer lexer(source, "fuzz.qz", diagnostics);
    QZParser parser(lexer.tokenise(), typeTable, diagnostics);
    parser.setDefaultPointerPlacement(placement);
    auto program = parser.parse();
    // The parser always hands back a tree, however broken the text; what it could not read
    // it reported as errors, never more than the report's limit.
    QZ_FUZZ_CHECK(program);
    QZ_FUZZ_CHECK(diagnostics.errorCount() <= QZDiagnosticEngine::kMaxErrors);
    return 0;
}
