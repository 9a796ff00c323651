#include "frontend/DiagnosticEngine.h"

#include <cstdio>

#include "common/Format.h"
#include "common/Utf.h"

namespace {

constexpr const char* kBold = "\x1b[1m";
constexpr const char* kReset = "\x1b[0m";
constexpr const char* kGreen = "\x1b[1;32m";

const char* levelColour(QZDiagnosticLevel level) {
    switch (level) {
        case QZDiagnosticLevel::Note: return "\x1b[1;36m";
        case QZDiagnosticLevel::Warning: return "\x1b[1;35m";
        case QZDiagnosticLevel::Error: return "\x1b[1;31m";
    }
    return "";
}

const char* levelName(QZDiagnosticLevel level) {
    switch (level) {
        case QZDiagnosticLevel::Note: return "note";
        case QZDiagnosticLevel::Warning: return "warning";
        case QZDiagnosticLevel::Error: return "error";
    }
    return "";
}

std::string expandTabs(const std::string& line) {
    std::string out;
    out.reserve(line.size());
    for (char c : line) {
        if (c == '\t') out += "    ";
        else out += c;
    }
    return out;
}

// Display width of the part of the line before the column: a tab counts four, any other UTF-16
// code unit one, stopping early at the end of the line.
uint64_t caretWidth(const std::string& line, uint64_t column) {
    const std::u16string units = QZUtf8ToUtf16(line);
    const uint64_t before = column == 0 ? 0 : column - 1;
    uint64_t width = 0;
    for (uint64_t i = 0; i < before && i < units.size(); ++i) width += units[i] == u'\t' ? 4 : 1;
    return width;
}

}  // namespace

void QZDiagnosticEngine::record(QZDiagnosticLevel level, const std::string& message,
                                const QZSourceLocation& location) {
    diagnostics_.emplace_back(level, message, location);
}

void QZDiagnosticEngine::emitNote(const std::string& message, const QZSourceLocation& location) {
    record(QZDiagnosticLevel::Note, message, location);
}

void QZDiagnosticEngine::emitWarning(const std::string& message,
                                     const QZSourceLocation& location) {
    emitWarning(message, QZWarningCategory::Uncategorised, location);
}

void QZDiagnosticEngine::emitWarning(const std::string& message, QZWarningCategory category,
                                     const QZSourceLocation& location) {
    if (isWarningCategorySuppressed(category)) return;
    record(QZDiagnosticLevel::Warning, message, location);
}

void QZDiagnosticEngine::emitError(const std::string& message, const QZSourceLocation& location) {
    record(QZDiagnosticLevel::Error, message, location);
    fatalFlag_ = true;
}

void QZDiagnosticEngine::emitFatalError(const std::string& message,
                                        const QZSourceLocation& location) {
    emitError(message, location);
}

void QZDiagnosticEngine::suppressWarningCategory(QZWarningCategory category) {
    if (category == QZWarningCategory::Uncategorised) return;
    suppressedWarnings_.insert(static_cast<int64_t>(category));
}

bool QZDiagnosticEngine::isWarningCategorySuppressed(QZWarningCategory category) const {
    if (category == QZWarningCategory::Uncategorised) return false;
    return suppressedWarnings_.count(static_cast<int64_t>(category)) != 0;
}

uint64_t QZDiagnosticEngine::errorCount() const {
    uint64_t count = 0;
    for (const auto& d : diagnostics_) count += d.level() == QZDiagnosticLevel::Error;
    return count;
}

uint64_t QZDiagnosticEngine::warningCount() const {
    uint64_t count = 0;
    for (const auto& d : diagnostics_) count += d.level() == QZDiagnosticLevel::Warning;
    return count;
}

void QZDiagnosticEngine::registerSource(std::string_view text, const std::string& filename) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, feed - start));
        start = feed + 1;
    }
    sourceLines_[filename] = std::move(lines);
}

void QZDiagnosticEngine::renderOne(const QZDiagnostic& diagnostic, std::string& out) const {
    const QZSourceLocation& location = diagnostic.location();
    out += QZFormat("%s%s:%s %s%s:%s %s\n", kBold, location.description(), kReset,
                    levelColour(diagnostic.level()), levelName(diagnostic.level()), kReset,
                    diagnostic.message());

    const auto found = sourceLines_.find(location.filename());
    if (found == sourceLines_.end()) return;
    const auto& lines = found->second;
    if (location.line() == 0 || location.line() > lines.size()) return;
    const std::string& line = lines[location.line() - 1];
    out += QZFormat(" %s\n", expandTabs(line));
    const std::string blanks(caretWidth(line, location.column()) + 1, ' ');
    out += QZFormat("%s%s^%s\n", kGreen, blanks, kReset);
}

std::string QZDiagnosticEngine::renderAll() const {
    std::string out;
    for (const auto& diagnostic : diagnostics_) renderOne(diagnostic, out);
    return out;
}

void QZDiagnosticEngine::printAll() const {
    const std::string text = renderAll();
    if (!text.empty()) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
}

void QZDiagnosticEngine::clear() {
    diagnostics_.clear();
    fatalFlag_ = false;
}
