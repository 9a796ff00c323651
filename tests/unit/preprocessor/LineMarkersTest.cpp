// The markers end to end: preprocess, lex, and check that every identifier carries the file,
// line and column it was written at, across includes, joined lines, inactive blocks, directives
// and block comments.
#include <gtest/gtest.h>

#include "PreprocessorTestSupport.h"
#include "frontend/Lexer.h"

namespace {

// "name@file:line:column" for every identifier token.
std::vector<std::string> identifierLocations(PPRun& r) {
    QZLexer lexer(r.output, "unused.qz", *r.engine);
    std::vector<std::string> out;
    for (const QZToken& token : lexer.tokenise()) {
        if (token.type() == QZTokenKind::Identifier) {
            out.push_back(token.value() + "@" + token.location().description());
        }
    }
    return out;
}

}  // namespace

TEST(PreprocessorLineMarkers, TokensKeepTheirSourcePositions) {
    const std::string main = "tests/fixtures/preprocessor/m.qz";
    const std::string a = "tests/fixtures/preprocessor/inc/a.qz";
    PPRun r;
    r.run("first\n"
          "#include \"inc/a.qz\"\n"
          "joined \\\n"
          "  more\n"
          "#if 0\n"
          "hidden\n"
          "#endif\n"
          "/* two\n"
          "lines */ after\n"
          "#define T tail\n"
          "  T last",
          main);
    EXPECT_TRUE(r.diagnostics().empty());
    EXPECT_EQ(identifierLocations(r),
              (std::vector<std::string>{
                  "first@" + main + ":1:1",
                  "a@" + a + ":2:4",  // u8 a = FROM_A; in the included file
                  "joined@" + main + ":3:1",
                  "more@" + main + ":3:10",  // joined onto line 3 after "joined "
                  "after@" + main + ":9:10",
                  "tail@" + main + ":11:3",
                  "last@" + main + ":11:8",  // columns after an expansion follow the expanded text
              }));
}
