// The preprocessor cases the self-check program runs, with the same inputs and expectations.
#include <gtest/gtest.h>

#include "PreprocessorTestSupport.h"

TEST(PreprocessorSelfCheck, ObjectLikeMacroExpansion) {
    PPRun r(PPMacros{{"MAX", "255"}});
    // The checks search for a substring because the raw output may also hold #line marker lines
    // around the text.
    EXPECT_NE(r.run("u8 x = MAX;").output.find("u8 x = 255;"), std::string::npos);
}

TEST(PreprocessorSelfCheck, FunctionLikeMacroExpansion) {
    PPRun r;
    // The arguments replace a and b as bare text, so the result is 3+4 with no added parentheses.
    EXPECT_NE(r.run("#define ADD(a,b) a+b\nu8 x = ADD(3,4);").output.find("3+4"),
              std::string::npos);
}

TEST(PreprocessorSelfCheck, NestedMacroExpansion) {
    PPRun r;
    // B is replaced by A, and the result is scanned again until it reaches 5.
    r.run("#define A 5\n#define B A\nu8 x = B;");
    EXPECT_NE(r.output.find("5"), std::string::npos);
    EXPECT_NE(r.output.find("u8 x = 5;"), std::string::npos);
}

TEST(PreprocessorSelfCheck, WarningDirectiveProducesOneWarning) {
    PPRun r;
    r.run("#warning test msg");
    EXPECT_EQ(r.engine->warningCount(), 1u);
    EXPECT_FALSE(r.engine->hasFatalError());
}

TEST(PreprocessorSelfCheck, ErrorDirectiveIsFatal) {
    PPRun r;
    r.run("#error fatal msg");
    EXPECT_TRUE(r.engine->hasFatalError());
}

TEST(PreprocessorSelfCheck, PredefinedMacroInjection) {
    PPRun r(PPMacros{{"DEBUG", "1"}});
    r.run("u8 x = DEBUG;");
    EXPECT_NE(r.output.find("1"), std::string::npos);
    EXPECT_NE(r.output.find("u8 x = 1;"), std::string::npos);
}

TEST(PreprocessorSelfCheck, VariadicMacroExpansion) {
    PPRun r;
    r.run("#define LOG(fmt, ...) print(fmt, __VA_ARGS__)\nLOG(\"hi\", 1, 2);");
    // __VA_ARGS__ takes everything after fmt and keeps the comma between 1 and 2.
    EXPECT_NE(r.output.find("1, 2"), std::string::npos);
    EXPECT_NE(r.output.find("print(\"hi\", 1, 2);"), std::string::npos);
}
