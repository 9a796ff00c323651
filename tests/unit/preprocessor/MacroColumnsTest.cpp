// A diagnostic on a line that uses a macro is placed by the written line's columns: text around
// the use keeps its own column, a token of the replacement stands at the macro's name, and then
// a note names the macro and what it was replaced by. The tokens are lexed from the output, as
// every later stage sees them, and a diagnostic is reported at a token as those stages would.
#include <gtest/gtest.h>

#include "PreprocessorTestSupport.h"
#include "frontend/Lexer.h"

namespace {

struct ColumnCase {
    const char* name;
    const char* source;
    const char* token;  // the diagnostic is reported at its first occurrence in the output
    std::vector<std::string> diagnostics;
};

TEST(MacroColumns, DiagnosticsStandWhereTheTokenIsWritten) {
    const ColumnCase cases[] = {
        {"text after an object-like macro",
         "#define SCREEN_WIDTH_IN_CHARACTERS 40\nu8 x = SCREEN_WIDTH_IN_CHARACTERS + oops;\n", "oops",
         {"error 2:37 fault"}},
        {"a token of the replacement",
         "#define SIZE 4;\nu8 a[SIZE];\n", ";",
         {"error 2:6 fault", "note 2:6 in the replacement of macro 'SIZE', which is '4;'"}},
        {"text after a function-like macro and a second macro",
         "#define TWICE(v) ((v) + (v))\n#define ONE 1\nu8 y = TWICE(ONE) + ONE + bad;\n", "bad",
         {"error 3:27 fault"}},
        {"a nested macro stands at the outer use",
         "#define INNER oops\n#define OUTER (INNER)\nu8 z = 1 + OUTER;\n", "oops",
         {"error 3:12 fault", "note 3:12 in the replacement of macro 'OUTER', which is '(oops)'"}},
        {"characters of two UTF-16 units between uses of a macro longer than its name",
         "#define N 1000\nu8 x = N + \"\u00e9\" + N + \"\U0001F600\" + N + oops;\n", "oops",
         {"error 2:33 fault"}},
        {"a line without a macro keeps its columns",
         "#define N 2\nu8 w = N;\nu8 v = oops;\n", "oops",
         {"error 3:8 fault"}},
    };
    for (const ColumnCase& c : cases) {
        PPRun run;
        run.run(c.source);
        QZLexer lexer(run.output, "test.qz", *run.engine);
        for (const QZToken& token : lexer.tokenise()) {
            if (token.value() != c.token) continue;
            run.engine->emitError("fault", token.location());
            break;
        }
        EXPECT_EQ(run.diagnostics(), c.diagnostics) << c.name;
    }
}

// A line of thousands of uses: each column is counted on from the one before, so the line takes
// time in proportion to its length (and the last token still stands where it is written).
TEST(MacroColumns, ManyUsesOnOneLine) {
    constexpr size_t kUses = 20000;
    std::string source = "#define A B\n#define B A\nu8 x = ";
    for (size_t k = 0; k < kUses; ++k) source += "A + \"\u00e9\" + ";
    source += "oops;\n";
    PPRun run;
    run.run(source);
    QZLexer lexer(run.output, "test.qz", *run.engine);
    for (const QZToken& token : lexer.tokenise()) {
        if (token.value() != "oops") continue;
        run.engine->emitError("fault", token.location());
        break;
    }
    const std::vector<std::string> expected = {"error 3:" + std::to_string(8 + kUses * 10) + " fault"};
    EXPECT_EQ(run.diagnostics(), expected);
}

}  // namespace
