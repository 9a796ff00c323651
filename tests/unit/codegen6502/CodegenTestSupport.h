// Running the code generator in tests, and cutting one function or one block out of its text.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "IRBuilder.h"
#include "codegen6502/Backend.h"
#include "common/Format.h"
#include "frontend/DiagnosticEngine.h"
#include "target/MemoryModel.h"

// A model without main regions or banking: the text starts with the header and an empty line.
inline QZMemoryModel plainModel() { return QZMemoryModel(); }

struct Generated {
    std::optional<std::string> text;
    QZDiagnosticEngine diagnostics;

    std::string messages() const {
        std::string all;
        for (const auto& d : diagnostics.diagnostics()) all += d.message() + "\n";
        return all;
    }
};

inline Generated generate(const QZIRModule& module, const QZMemoryModel& model = plainModel()) {
    Generated g;
    g.text = QZ6502Backend::assemblyFromModule(module, model, &g.diagnostics);
    return g;
}

// The text of one function: from its label line to the empty line that closes it.
inline std::string functionText(const std::string& text, const std::string& name) {
    const std::string label = "_" + name + ":\n";
    size_t start = text.find(label);
    if (start == std::string::npos) return "";
    size_t end = text.find("\n\n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

// The lines of one block, after its label and up to the next label in column 0 or the epilogue
// ("    PLL #") of a return.
inline std::string blockBody(const std::string& text, const std::string& label) {
    size_t start = text.find(label + ":\n");
    if (start == std::string::npos) return "";
    start += label.size() + 2;
    std::string body;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        if (line.empty() || line.rfind("    PLL #", 0) == 0) break;
        if (line[0] == '_') break;
        body += line + "\n";
        start = end + 1;
    }
    return body;
}
