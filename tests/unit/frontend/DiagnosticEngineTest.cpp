/*
 * Checks how diagnostics are filtered, counted, stored and rendered. Each engine test emits
 * messages at invented locations, then compares the counters and the stored list, or the rendered
 * text down to its colour codes. Source text is registered by file name and looked up when
 * rendering, so a message can be emitted before its text is known. The small helpers build the
 * locations and the expected header and caret lines, which keeps the layout of the output in one
 * place.
 */
#include <gtest/gtest.h>

#include "frontend/DiagnosticEngine.h"
#include "frontend/SourceLocation.h"
#include "frontend/WarningCategory.h"

namespace {

// Terminal sequences: 1 is bold, 0 resets, and 31, 35, 36 and 32 pick the colour. They are spelled
// out here so that a change in the engine's own codes fails these tests.
const std::string kBold = "\x1b[1m";
const std::string kReset = "\x1b[0m";
const std::string kRed = "\x1b[1;31m";
const std::string kMagenta = "\x1b[1;35m";
const std::string kCyan = "\x1b[1;36m";
const std::string kGreen = "\x1b[1;32m";

// The default file name must match the one passed to registerSource(), or no excerpt is found for
// the location.
QZSourceLocation at(uint64_t line, uint64_t column, const std::string& file = "f.qz") {
    return QZSourceLocation::locationWithFilename(file, line, column);
}

// The reset follows the colon, so the colour covers the level and its colon but not the message.
std::string header(const std::string& where, const std::string& colour, const std::string& level,
                   const std::string& message) {
    return kBold + where + ":" + kReset + " " + colour + level + ":" + kReset + " " + message +
           "\n";
}

// The blanks include the one-space indent of the excerpt line, so a caret under column 1 has one
// blank.
std::string caret(size_t blanks) { return kGreen + std::string(blanks, ' ') + "^" + kReset + "\n"; }

TEST(WarningCategory, NamesAndNumbersRoundTrip) {
    const auto& names = QZWarningCategoryAllNames();
    ASSERT_EQ(8u, names.size());
    // The numbers 1 to 8 follow the order of the name list, which starts at zero: category n is
    // names[n - 1]. A category added or moved must keep the two in step.
    for (int64_t n = 1; n <= 8; ++n) {
        const auto category = static_cast<QZWarningCategory>(n);
        EXPECT_EQ(category, QZWarningCategoryFromName(QZWarningCategoryName(category)));
        EXPECT_EQ(names[n - 1], QZWarningCategoryName(category));
    }
    EXPECT_EQ("escape", QZWarningCategoryName(QZWarningCategory::Escape));
    EXPECT_EQ("cloaked-transitive", QZWarningCategoryName(QZWarningCategory::CloakedTransitive));
    EXPECT_EQ("", QZWarningCategoryName(QZWarningCategory::Uncategorised));
    // Numbers outside the list give an empty name, just as 0 does.
    EXPECT_EQ("", QZWarningCategoryName(static_cast<QZWarningCategory>(9)));
    EXPECT_EQ("", QZWarningCategoryName(static_cast<QZWarningCategory>(-1)));
    EXPECT_EQ(QZWarningCategory::Uncategorised, QZWarningCategoryFromName("Escape"));
    EXPECT_EQ(QZWarningCategory::Uncategorised, QZWarningCategoryFromName(""));
}

TEST(DiagnosticEngine, SuppressedCategoryIsDroppedEntirely) {
    QZDiagnosticEngine engine;
    // This request has no effect: warnings without a category cannot be switched off.
    engine.suppressWarningCategory(QZWarningCategory::Uncategorised);
    engine.suppressWarningCategory(QZWarningCategory::Escape);
    EXPECT_FALSE(engine.isWarningCategorySuppressed(QZWarningCategory::Uncategorised));
    EXPECT_TRUE(engine.isWarningCategorySuppressed(QZWarningCategory::Escape));

    // A suppressed warning is dropped before it is stored or counted, so there is nothing left to
    // render.
    engine.emitWarning("escapes", QZWarningCategory::Escape, at(1, 1));
    EXPECT_EQ(0u, engine.warningCount());
    EXPECT_TRUE(engine.diagnostics().empty());
    EXPECT_EQ("", engine.renderAll());

    engine.emitWarning("escapes", QZWarningCategory::Uncategorised, at(1, 1));
    // The overload without a category counts as uncategorised and gets past the filter as well.
    engine.emitWarning("escapes", at(1, 1));
    engine.emitWarning("loop", QZWarningCategory::NewInLoop, at(1, 1));
    EXPECT_EQ(3u, engine.warningCount());
    EXPECT_FALSE(engine.hasFatalError());
}

TEST(DiagnosticEngine, FatalFlagCountsSnapshotsAndClear) {
    QZDiagnosticEngine engine;
    engine.suppressWarningCategory(QZWarningCategory::PrintfFormat);
    engine.emitError("bad", at(1, 1));
    engine.emitNote("note", at(1, 1));
    engine.emitWarning("warn", at(1, 1));
    // A fatal error is stored at the ordinary Error level and counted with the errors, so the
    // count is two.
    engine.emitFatalError("worse", at(2, 1));
    EXPECT_TRUE(engine.hasFatalError());
    EXPECT_EQ(2u, engine.errorCount());
    EXPECT_EQ(1u, engine.warningCount());

    // This is a copy, so it still has four entries after the next note is emitted.
    const auto snapshot = engine.diagnostics();
    engine.emitNote("later", at(3, 1));
    ASSERT_EQ(4u, snapshot.size());
    EXPECT_EQ(QZDiagnosticLevel::Error, snapshot[3].level());
    EXPECT_EQ("worse", snapshot[3].message());
    EXPECT_EQ("f.qz:2:1", snapshot[3].location().description());

    engine.clear();
    EXPECT_FALSE(engine.hasFatalError());
    EXPECT_EQ(0u, engine.errorCount());
    EXPECT_TRUE(engine.diagnostics().empty());
    // clear() drops the messages, the counts and the fatal flag but keeps the suppressed
    // categories, so this warning is still ignored.
    engine.emitWarning("fmt", QZWarningCategory::PrintfFormat, at(1, 1));
    EXPECT_EQ(0u, engine.warningCount());
}

TEST(DiagnosticEngine, HeaderLinesForEachLevelWithoutExcerpt) {
    QZDiagnosticEngine engine;
    EXPECT_EQ("", engine.renderAll());
    engine.emitNote("see here", at(1, 2, "a.qz"));
    engine.emitWarning("careful", at(3, 4, "a.qz"));
    engine.emitError("Unexpected character '\xC3\xA9'", at(5, 6, "a.qz"));
    EXPECT_EQ(header("a.qz:1:2", kCyan, "note", "see here") +
                  header("a.qz:3:4", kMagenta, "warning", "careful") +
                  header("a.qz:5:6", kRed, "error", "Unexpected character '\xC3\xA9'"),
              engine.renderAll());
}

TEST(DiagnosticEngine, ExcerptExpandsTabsAndPlacesGreenCaret) {
    QZDiagnosticEngine engine;
    // The tab is column 1 and "x" column 2. The tab prints as four blanks, so with the indent the
    // caret needs 1 + 4 = 5.
    engine.registerSource("first\nsecond\n\tx = 1\n", "f.qz");
    engine.emitError("bad x", at(3, 2));
    EXPECT_EQ(header("f.qz:3:2", kRed, "error", "bad x") + "     x = 1\n" + caret(5),
              engine.renderAll());
}

struct ExcerptCase {
    uint64_t line;
    uint64_t column;
    std::string excerpt;  // "" when only the header prints
};

TEST(DiagnosticEngine, ExcerptLinesAndCaretColumns) {
    // Lines: "a\u00e9b" (e-acute is one UTF-16 unit), "\U0001F600z" (two units), "last" and
    // the empty line after the final line feed.
    const std::string text = "a\xC3\xA9" "b\n\xF0\x9F\x98\x80z\nlast\n";
    // Columns count UTF-16 units from 1 and are held between 1 and one past the end. The first
    // line has three units, so column 99 becomes 4 and the caret gets 1 + 3 = 4 blanks.
    const ExcerptCase cases[] = {
        {0, 1, ""},
        {5, 1, ""},                                      // one past the last stored line
        {4, 1, " \n" + caret(1)},                        // the empty last line
        {1, 1, " a\xC3\xA9" "b\n" + caret(1)},
        {1, 0, " a\xC3\xA9" "b\n" + caret(1)},           // column 0 counts as column 1
        {1, 3, " a\xC3\xA9" "b\n" + caret(3)},
        {1, 99, " a\xC3\xA9" "b\n" + caret(4)},          // beyond the end: after the last char
        {2, 3, " \xF0\x9F\x98\x80z\n" + caret(3)},       // the emoji counts as two columns
    };
    for (const auto& c : cases) {
        QZDiagnosticEngine engine;
        engine.registerSource(text, "f.qz");
        engine.emitWarning("w", at(c.line, c.column));
        const std::string where = "f.qz:" + std::to_string(c.line) + ":" + std::to_string(c.column);
        EXPECT_EQ(header(where, kMagenta, "warning", "w") + c.excerpt, engine.renderAll())
            << "line " << c.line << " column " << c.column;
    }
}

TEST(DiagnosticEngine, CarriageReturnStaysAndReRegistrationReplaces) {
    QZDiagnosticEngine engine;
    engine.registerSource("old\r\n", "f.qz");
    engine.emitNote("n", at(1, 1));
    // Lines are split at the line feed alone, so the carriage return stays in the excerpt and is
    // printed before the line's own line feed.
    EXPECT_EQ(header("f.qz:1:1", kCyan, "note", "n") + " old\r\n" + caret(1), engine.renderAll());

    engine.registerSource("new", "f.qz");
    // The note was emitted before this registration yet shows the new text, because the excerpt is
    // not stored with the diagnostic.
    EXPECT_EQ(header("f.qz:1:1", kCyan, "note", "n") + " new\n" + caret(1), engine.renderAll());

    engine.emitNote("other file", at(1, 1, "g.qz"));
    EXPECT_NE(std::string::npos, engine.renderAll().find("g.qz:1:1"));
}

TEST(DiagnosticEngine, PrintAllWritesTheRenderedBytesToStandardError) {
    QZDiagnosticEngine engine;
    engine.registerSource("\tx", "f.qz");
    engine.emitError("e", at(1, 2));
    testing::internal::CaptureStderr();
    engine.printAll();
    // Printing does not use up the diagnostics, so rendering again gives the same bytes.
    EXPECT_EQ(engine.renderAll(), testing::internal::GetCapturedStderr());
}

}  // namespace

// After the limit of errors one note closes the report and everything later is dropped; the
// fatal flag stays and clear() starts counting again.
TEST(DiagnosticEngine, ReportingStopsAfterTheErrorLimitWithOneClosingNote) {
    QZDiagnosticEngine engine;
    // The warning comes before the error in each round, which decides what is kept once the limit
    // is reached.
    for (uint64_t n = 1; n <= QZDiagnosticEngine::kMaxErrors + 50; ++n) {
        engine.emitWarning("w", at(n, 1));
        engine.emitError("e", at(n, 2));
    }
    const std::vector<QZDiagnostic> all = engine.diagnostics();
    // With a limit of 100, the first 100 rounds store 200 entries. Round 101 stores its warning,
    // then its error is replaced by the closing note at that error's location, 101:2, which makes
    // 202.
    ASSERT_EQ(2 * QZDiagnosticEngine::kMaxErrors + 2, all.size());  // the 101st warning is kept
    EXPECT_EQ(QZDiagnosticEngine::kMaxErrors, engine.errorCount());
    EXPECT_EQ(QZDiagnosticLevel::Note, all.back().level());
    EXPECT_EQ("Too many errors: reporting stopped after 100", all.back().message());
    EXPECT_EQ("f.qz:101:2", all.back().location().description());
    // No fatal error was emitted here: ordinary errors past the limit are enough to set the flag.
    EXPECT_TRUE(engine.hasFatalError());

    engine.clear();
    engine.emitError("again", at(1, 1));
    EXPECT_EQ(1u, engine.errorCount());
}

// A long line is shown as a window around the column, cut with "..." where it was cut; the
// caret still points at the column.
TEST(DiagnosticEngine, ExcerptOfALongLineIsAWindowAroundTheColumn) {
    const uint64_t r = QZDiagnosticEngine::kExcerptRadius;
    std::string line(100000, 'a');
    // Index 50000 is column 50001. The tab sits ten units earlier, inside the window, to show that
    // the caret allows for its expansion.
    line[50000] = 'X';
    line[49990] = '\t';
    QZDiagnosticEngine engine;
    engine.registerSource(line + "\nshort\n", "f.qz");

    engine.emitError("here", at(1, 50001));  // at the 'X'
    // The window takes r units before the column and r from the column on. It is cut before the
    // tab is expanded, so the printed text is three characters longer than 2 * r.
    std::string window = line.substr(50000 - r, 2 * r);
    window.replace(window.find('\t'), 1, "    ");
    // "..." and the units before the column, the tab among them counting four
    EXPECT_EQ(header("f.qz:1:50001", kRed, "error", "here") + " ..." + window + "...\n" + caret(1 + 3 + r + 3),
              engine.renderAll());

    // The registered source survives clear(), so the next error still gets its excerpt.
    engine.clear();
    engine.emitError("start", at(1, 3));  // near the start: cut on the right only
    // Two units precede column 3, fewer than the radius, so the window starts at the line's start
    // with no dots on the left. It holds 2 + r units, and the caret gets 1 + 2 blanks.
    EXPECT_EQ(header("f.qz:1:3", kRed, "error", "start") + " " + line.substr(0, 2 + r) + "...\n" + caret(3),
              engine.renderAll());
}
