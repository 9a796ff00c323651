// Shared helpers of the preprocessor tests: run a text through a fresh preprocessor and look at
// the output and the diagnostics.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/DiagnosticEngine.h"
#include "frontend/Preprocessor.h"

using PPMacros = std::vector<std::pair<std::string, std::string>>;

struct PPRun {
    std::shared_ptr<QZDiagnosticEngine> engine = std::make_shared<QZDiagnosticEngine>();
    QZPreprocessor pp{engine};
    std::string output;

    PPRun() = default;
    explicit PPRun(const PPMacros& predefined) {
        for (auto& [name, value] : predefined) pp.defineMacro(name, value);
    }
    PPRun& run(const std::string& source, const std::string& filename = "test.qz") {
        output = pp.preprocessSource(source, filename);
        return *this;
    }
    // "error|warning|note line:column message" for each diagnostic, in order.
    std::vector<std::string> diagnostics() const {
        std::vector<std::string> out;
        for (const QZDiagnostic& d : engine->diagnostics()) {
            const char* level = d.level() == QZDiagnosticLevel::Error     ? "error"
                                : d.level() == QZDiagnosticLevel::Warning ? "warning"
                                                                          : "note";
            out.push_back(std::string(level) + " " + std::to_string(d.location().line()) + ":" +
                          std::to_string(d.location().column()) + " " + d.message());
        }
        return out;
    }
    // The output without its marker lines, for tests that only look at the text.
    std::string textLines() const {
        std::string out;
        size_t start = 0;
        while (start < output.size()) {
            size_t end = output.find('\n', start);
            if (end == std::string::npos) end = output.size();
            std::string line = output.substr(start, end - start);
            if (line.rfind("#line ", 0) != 0) out += line + "\n";
            start = end + 1;
        }
        return out;
    }
};

inline std::string marker(unsigned long line, const std::string& file = "test.qz") {
    return "#line " + std::to_string(line) + " \"" + file + "\"\n";
}
