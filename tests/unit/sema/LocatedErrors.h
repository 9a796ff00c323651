// Test helper: tables of sources with the errors each must give, as "line:column: message".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnalyzeSource.h"
#include "common/Format.h"

struct LocatedCase {
    std::string name;
    std::string source;
    // "line:column: message" of every error, in order (for expectLocatedDiagnostics, every
    // diagnostic with its level first).
    std::vector<std::string> errors;
};

inline std::vector<std::string> locatedErrors(const QZAnalyzedSource& a) {
    std::vector<std::string> out;
    for (const QZDiagnostic& d : a.diagnostics()) {
        if (d.level() != QZDiagnosticLevel::Error) continue;
        out.push_back(std::to_string(d.location().line()) + ":" + std::to_string(d.location().column()) + ": " +
                      d.message());
    }
    return out;
}

inline void expectLocatedErrors(const std::vector<LocatedCase>& cases) {
    for (const LocatedCase& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        ASSERT_TRUE(a.analyzer) << c.name << ": " << a.engine->renderAll();
        EXPECT_EQ(locatedErrors(a), c.errors) << c.name;
    }
}

// Every diagnostic, as "error|warning|note line:column: message", for the cases whose warnings
// and notes matter as much as their errors.
inline std::vector<std::string> locatedDiagnostics(const QZAnalyzedSource& a) {
    std::vector<std::string> out;
    for (const QZDiagnostic& d : a.diagnostics()) {
        const char* level = d.level() == QZDiagnosticLevel::Error     ? "error"
                            : d.level() == QZDiagnosticLevel::Warning ? "warning"
                                                                      : "note";
        out.push_back(std::string(level) + " " + std::to_string(d.location().line()) + ":" +
                      std::to_string(d.location().column()) + ": " + d.message());
    }
    return out;
}

inline void expectLocatedDiagnostics(const std::vector<LocatedCase>& cases) {
    for (const LocatedCase& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        ASSERT_TRUE(a.analyzer) << c.name << ": " << a.engine->renderAll();
        EXPECT_EQ(locatedDiagnostics(a), c.errors) << c.name;
    }
}

// Every diagnostic as "error|warning|note line:column message", for tables written in that form.
inline std::vector<std::string> levelledDiagnostics(const QZAnalyzedSource& a) {
    std::vector<std::string> out;
    for (const QZDiagnostic& d : a.diagnostics()) {
        const char* level = d.level() == QZDiagnosticLevel::Error     ? "error"
                            : d.level() == QZDiagnosticLevel::Warning ? "warning"
                                                                      : "note";
        out.push_back(QZFormat("%@ %lu:%lu %@", level, d.location().line(), d.location().column(), d.message()));
    }
    return out;
}

// A whole program with every diagnostic it must give, as "error|warning|note line:column message"
// in emission order.
struct MessageCase {
    const char* name;
    const char* source;
    std::vector<std::string> diagnostics;
};

inline void expectWholeProgramDiagnostics(const std::vector<MessageCase>& cases) {
    for (const MessageCase& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source, [](QZSemanticAnalyzer& s) { s.setWholeProgram(true); });
        ASSERT_TRUE(a.analyzer) << c.name << ": " << a.engine->renderAll();
        EXPECT_EQ(levelledDiagnostics(a), c.diagnostics) << c.name;
    }
}
