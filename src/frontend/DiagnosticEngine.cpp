/*
 * Collects diagnostics in one list and renders them as coloured text. The emit methods all end in
 * record(), which enforces the error limit and moves a location on a macro-expanded line back to
 * its written column before storing it. Rendering walks the list in order and adds an excerpt when
 * the file's text was registered. Expanded lines must therefore be registered before diagnostics
 * on them are emitted, while sources are looked up only at rendering.
 */
#include "frontend/DiagnosticEngine.h"

#include <algorithm>
#include <cstdio>

#include "common/Format.h"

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
    // Reached only for a value that is none of the enumerators.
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

// Bytes of the UTF-8 sequence that starts with this byte (a stray byte stands alone).
size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// The part of a source line an excerpt shows: at most kExcerptRadius UTF-16 code units on either
// side of the column, with "..." where the line was cut, and the caret's display offset in it
// (a tab shows as four blanks, every other code unit as one column).
struct Excerpt {
    std::string text;
    uint64_t caretOffset = 0;
};

// UTF-16 code units of the line, counting no further than `limit`.
uint64_t unitsUpTo(std::string_view line, uint64_t limit) {
    uint64_t units = 0;
    for (size_t i = 0; i < line.size() && units < limit;) {
        size_t length = sequenceLength(static_cast<unsigned char>(line[i]));
        // A four-byte UTF-8 sequence is a code point above U+FFFF, which takes a surrogate pair in
        // UTF-16.
        units += length == 4 ? 2 : 1;
        i += length;
    }
    // A pair that starts one unit before the limit overshoots it by one, so the sum is cut back.
    return std::min(units, limit);
}

// With column 100 and radius 60 on a 200-character ASCII line, before is 99 and first is 39. Units
// 39 to 158 are copied between two "..." marks, and the caret offset is 3 + 60 = 63 if there are
// no tabs.
Excerpt excerptAround(std::string_view line, uint64_t column, uint64_t radius) {
    // A column past the end points just after the last character.
    const uint64_t before = unitsUpTo(line, column == 0 ? 0 : column - 1);
    const uint64_t first = before > radius ? before - radius : 0;
    Excerpt excerpt;
    if (first > 0) {
        excerpt.text = "...";
        excerpt.caretOffset = 3;
    }
    uint64_t unit = 0;
    size_t i = 0;
    while (i < line.size() && unit < before + radius) {
        size_t length = std::min(sequenceLength(static_cast<unsigned char>(line[i])), line.size() - i);
        uint64_t units = length == 4 ? 2 : 1;
        if (unit >= first) {
            bool tab = line[i] == '\t';
            // Fixed blanks keep the caret aligned whatever tab stops the terminal uses.
            if (tab) excerpt.text += "    ";
            else excerpt.text.append(line.substr(i, length));
            if (unit < before) excerpt.caretOffset += tab ? 4 : units;
        }
        unit += units;
        i += length;
    }
    if (i < line.size()) excerpt.text += "...";
    return excerpt;
}

}  // namespace

void QZDiagnosticEngine::record(QZDiagnosticLevel level, const std::string& message,
                                const QZSourceLocation& location) {
    if (stoppedReporting_) return;
    // The 100th error is still recorded; the 101st is replaced by the closing note. From then on
    // everything is dropped, warnings and notes included, until clear().
    if (level == QZDiagnosticLevel::Error && errorsRecorded_ == kMaxErrors) {
        stoppedReporting_ = true;
        diagnostics_.emplace_back(QZDiagnosticLevel::Note,
                                  QZFormat("Too many errors: reporting stopped after %lu", kMaxErrors),
                                  location);
        return;
    }
    if (level == QZDiagnosticLevel::Error) ++errorsRecorded_;
    std::optional<QZExpandedLines::Placed> placed;
    // No placement is found for a line without replaced macros, and the location is then stored as
    // given.
    if (!expandedLines_.empty()) placed = expandedLines_.place(location);
    if (!placed) {
        diagnostics_.emplace_back(level, message, location);
        return;
    }
    diagnostics_.emplace_back(level, message, placed->location);
    if (level == QZDiagnosticLevel::Note || placed->macro.empty()) return;
    // Appended directly, not through record(): the location already holds a written column, and
    // placing it again would read that as an expanded one. Notes get no such companion, so a note
    // never brings a second one.
    diagnostics_.emplace_back(QZDiagnosticLevel::Note,
                              QZFormat("in the replacement of macro '%@', which is '%@'", placed->macro,
                                       placed->replacement),
                              placed->location);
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
    // Set even when record() dropped the error past the limit, so hasFatalError() does not depend
    // on what was stored.
    fatalFlag_ = true;
}

void QZDiagnosticEngine::emitFatalError(const std::string& message,
                                        const QZSourceLocation& location) {
    emitError(message, location);
}

void QZDiagnosticEngine::suppressWarningCategory(QZWarningCategory category) {
    // Uncategorised is what the two-argument emitWarning() passes, so accepting it here would
    // silence every warning without a category.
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

// The lines are copied, so the text need not outlive the call. "a\nb\n" gives three lines, the
// last one empty, and an empty text gives one empty line. A carriage return before the feed stays
// in its line.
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
    // Without registered text the report is the header line alone.
    if (found == sourceLines_.end()) return;
    const auto& lines = found->second;
    // Lines count from 1. Zero has to be ruled out before the subtraction below, which would wrap
    // around.
    if (location.line() == 0 || location.line() > lines.size()) return;
    const Excerpt excerpt = excerptAround(lines[location.line() - 1], location.column(), kExcerptRadius);
    out += QZFormat(" %s\n", excerpt.text);
    // The extra blank matches the space printed before the excerpt.
    const std::string blanks(excerpt.caretOffset + 1, ' ');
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

// Registered expanded lines survive too, so later diagnostics on them are still placed by written
// columns.
void QZDiagnosticEngine::clear() {
    diagnostics_.clear();
    errorsRecorded_ = 0;
    stoppedReporting_ = false;
    fatalFlag_ = false;
}
