// QZDiagnosticEngine: the one collector of a compilation's diagnostics. Every stage reports into
// it instead of throwing; drivers ask hasFatalError() after each stage. printAll() writes the
// coloured report (header line, and a source excerpt with a caret for registered files).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Diagnostic.h"
#include "frontend/ExpandedLines.h"
#include "frontend/WarningCategory.h"

class QZDiagnosticEngine {
public:
    // Errors one compilation reports; after the last of them a single note says that the rest
    // were dropped, so that a garbage file costs no more than a few screens of report.
    static constexpr uint64_t kMaxErrors = 100;
    // Characters of the source line shown on either side of the column in an excerpt: a
    // megabyte-long line is shown as the part around the mistake, not copied whole per report.
    static constexpr uint64_t kExcerptRadius = 60;

    QZDiagnosticEngine() = default;

    void emitNote(const std::string& message, const QZSourceLocation& location);
    void emitWarning(const std::string& message, const QZSourceLocation& location);
    // Dropped entirely (not recorded, counted or printed) when the category is suppressed.
    void emitWarning(const std::string& message, QZWarningCategory category,
                     const QZSourceLocation& location);
    void emitError(const std::string& message, const QZSourceLocation& location);
    void emitFatalError(const std::string& message, const QZSourceLocation& location);

    // Affects warnings emitted afterwards; category 0 is ignored.
    void suppressWarningCategory(QZWarningCategory category);
    bool isWarningCategorySuppressed(QZWarningCategory category) const;

    bool hasFatalError() const { return fatalFlag_; }
    // A snapshot: later emissions do not change it.
    std::vector<QZDiagnostic> diagnostics() const { return diagnostics_; }
    uint64_t errorCount() const;
    uint64_t warningCount() const;

    // Splits the text at every line feed and keeps the lines for excerpts, replacing whatever
    // was registered under the same name.
    void registerSource(std::string_view text, const std::string& filename);

    // A line on which the preprocessor replaced macros: diagnostics on it are placed by the
    // written line's columns from then on.
    void registerExpandedLine(const std::string& filename, uint64_t line, std::vector<QZExpandedLines::Piece> pieces) {
        expandedLines_.record(filename, line, std::move(pieces));
    }

    // Whether the location is a token of a macro's replacement, not text written on its line.
    bool standsInMacroReplacement(const QZSourceLocation& location) const {
        if (expandedLines_.empty()) return false;
        std::optional<QZExpandedLines::Placed> placed = expandedLines_.place(location);
        return placed && !placed->macro.empty();
    }

    // Writes every diagnostic, in emission order, to standard error.
    void printAll() const;
    // The exact bytes printAll() writes.
    std::string renderAll() const;

    // Empties the list and resets the fatal flag and the error limit; suppressions and sources
    // stay.
    void clear();

private:
    void record(QZDiagnosticLevel level, const std::string& message,
                const QZSourceLocation& location);
    void renderOne(const QZDiagnostic& diagnostic, std::string& out) const;

    bool fatalFlag_ = false;
    uint64_t errorsRecorded_ = 0;
    bool stoppedReporting_ = false;
    std::vector<QZDiagnostic> diagnostics_;
    std::map<std::string, std::vector<std::string>> sourceLines_;
    std::set<int64_t> suppressedWarnings_;
    QZExpandedLines expandedLines_;
};
