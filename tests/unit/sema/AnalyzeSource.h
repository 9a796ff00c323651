// Test helper: lex, parse and analyse a source text, keeping everything the checks look at.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/DiagnosticEngine.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "sema/SemanticAnalyzer.h"

struct QZAnalyzedSource {
    std::unique_ptr<QZDiagnosticEngine> engine = std::make_unique<QZDiagnosticEngine>();
    std::shared_ptr<QZTypeTable> typeTable = std::make_shared<QZTypeTable>();
    QZNodeRef<QZProgramNode> program;
    std::unique_ptr<QZSemanticAnalyzer> analyzer;
    // Errors reported before the analysis ran (the analyser is then absent).
    bool parseFailed = false;

    std::vector<QZDiagnostic> diagnostics() const { return engine->diagnostics(); }
    // The messages of one level, in emission order.
    std::vector<std::string> messages(QZDiagnosticLevel level) const {
        std::vector<std::string> out;
        for (const QZDiagnostic& d : engine->diagnostics()) {
            if (d.level() == level) out.push_back(d.message());
        }
        return out;
    }
    std::vector<std::string> errors() const { return messages(QZDiagnosticLevel::Error); }
    std::vector<std::string> warnings() const { return messages(QZDiagnosticLevel::Warning); }

    // The top-level declaration of that kind and name (functions, classes).
    QZNodeRef<QZClassDeclNode> classDecl(const std::string& name) const {
        for (const QZNodePtr& decl : program->declarations()) {
            auto cls = QZNodeCast<QZClassDeclNode>(decl);
            if (cls && cls->className() == name) return cls;
        }
        return nullptr;
    }
    std::vector<QZNodeRef<QZFunctionDeclNode>> functionsNamed(const std::string& name) const {
        std::vector<QZNodeRef<QZFunctionDeclNode>> out;
        for (const QZNodePtr& decl : program->declarations()) {
            auto fn = QZNodeCast<QZFunctionDeclNode>(decl);
            if (fn && fn->funcName() == name) out.push_back(fn);
        }
        return out;
    }
};

// Lexes under the file name "test.qz", parses, and analyses when parsing left no error; the
// configure hook sees the analyser before analyzeProgram runs.
inline QZAnalyzedSource analyzeSource(const std::string& source,
                                      const std::function<void(QZSemanticAnalyzer&)>& configure = {}) {
    QZAnalyzedSource result;
    QZLexer lexer(source, "test.qz", *result.engine);
    QZParser parser(lexer.tokenise(), result.typeTable, *result.engine);
    result.program = parser.parse();
    if (!result.program || result.engine->hasFatalError()) {
        result.parseFailed = true;
        return result;
    }
    result.analyzer = std::make_unique<QZSemanticAnalyzer>(result.typeTable, *result.engine);
    if (configure) configure(*result.analyzer);
    result.analyzer->analyzeProgram(result.program);
    return result;
}

// A source with the error messages it must give, in emission order.
struct ErrorCase {
    std::string name;
    std::string source;
    std::vector<std::string> errors;
};

// Analyses each case's source (the configure hook as for analyzeSource) and expects exactly its
// errors; with `everyDiagnosticHasALine`, also that no diagnostic is left without a line.
inline void expectErrors(const std::vector<ErrorCase>& cases,
                         const std::function<void(QZSemanticAnalyzer&)>& configure = {},
                         bool everyDiagnosticHasALine = false) {
    for (const ErrorCase& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source, configure);
        ASSERT_TRUE(a.analyzer) << c.name << ": " << a.engine->renderAll();
        EXPECT_EQ(a.errors(), c.errors) << c.name;
        if (!everyDiagnosticHasALine) continue;
        for (const QZDiagnostic& d : a.diagnostics()) EXPECT_NE(d.location().line(), 0u) << c.name;
    }
}
