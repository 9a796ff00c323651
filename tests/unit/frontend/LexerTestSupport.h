// Lexing helpers shared by the lexer tests.
#pragma once

#include <string>
#include <vector>

#include "frontend/DiagnosticEngine.h"
#include "frontend/Lexer.h"

struct LexResult {
    std::vector<QZToken> tokens;
    std::vector<QZDiagnostic> diagnostics;
};

// The engine lives just for this call, so its diagnostics go into the result before returning.
// They are read after tokenise() has run, because anything reported while lexing would otherwise
// be missed.
inline LexResult lexText(const std::string& source, const std::string& filename = "test.qz") {
    QZDiagnosticEngine engine;
    QZLexer lexer(source, filename, engine);
    LexResult result;
    result.tokens = lexer.tokenise();
    result.diagnostics = engine.diagnostics();
    return result;
}

inline std::vector<int64_t> kindsOf(const std::vector<QZToken>& tokens) {
    std::vector<int64_t> kinds;
    // Plain numbers compare and print without needing an operator for the enum.
    for (const auto& t : tokens) kinds.push_back(static_cast<int64_t>(t.type()));
    return kinds;
}
