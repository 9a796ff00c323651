// Test helpers: lex and parse a text, and render a tree as compact S-expressions so that
// expectations read like the grammar ("(+ a (* b c))").
#pragma once

#include <memory>
#include <string>

#include "frontend/DiagnosticEngine.h"
#include "frontend/Parser.h"

struct ParsedProgram {
    std::shared_ptr<QZDiagnosticEngine> diagnostics;
    std::shared_ptr<QZTypeTable> typeTable;
    QZNodeRef<QZProgramNode> program;

    const QZNodeList& decls() const { return program->declarations(); }
    // The first error's message, or "" when there is none.
    std::string firstError() const;
    // "line:column: message" of the first error, or "".
    std::string firstErrorLocated() const;
};

ParsedProgram parseSource(const std::string& source,
                          QZPointerPlacement placement = QZPointerPlacement::Main);

// The statements of the body of the function declared first.
const QZNodeList& bodyOfFirstFunction(const ParsedProgram& parsed);

// Parses "void f(void) { <expression>; }" (with a class Obj declared) and renders the
// expression, or "error: <first message>".
std::string renderExpression(const std::string& expression);

std::string render(const QZNodePtr& node);
