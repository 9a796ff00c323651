#include <gtest/gtest.h>

#include "programs/corpus_sweep/FixtureFlags.h"

TEST(FixtureFlags, FlagsAreSubstringsOfTrimmedFlagsLines) {
    struct Case {
        const char* text;
        bool skip;
        bool semaError;
        bool loweringError;
    };
    const Case cases[] = {
        {"//qzc-flags: skip\nvoid main() {}\n", true, false, false},
        {"void main() {}\n  \t// qzc-flags: expect=sema-error\n", false, true, false},
        {"// qzc-flags: noskip expect=sema-error", true, true, false},
        {"//qzc-flags: expect=lowering-error\nvoid main() {}", false, false, true},
        {"// expect=lowering-error", false, false, false},
        {"/* comment //qzc-flags: skip */", false, false, false},
        {"// qzc-flags skip", false, false, false},
        {"//qzc-flags: target=arm64\n//qzc-flags: skip", true, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(corpusSkipForSource(c.text), c.skip) << c.text;
        EXPECT_EQ(corpusExpectsSemaError(c.text), c.semaError) << c.text;
        EXPECT_EQ(corpusExpectsLoweringError(c.text), c.loweringError) << c.text;
    }
}

TEST(FixtureFlags, FirstFlagsLineNamingATargetDecides) {
    const std::pair<const char*, QZCorpusTarget> cases[] = {
        {"void main() {}", QZCorpusTarget::Both},
        {"//qzc-flags: skip", QZCorpusTarget::Both},
        {"//qzc-flags: target=arm64", QZCorpusTarget::Arm64Only},
        {"//qzc-flags: target=qz6502", QZCorpusTarget::Qz6502Only},
        {"//qzc-flags: target=arm64 target=qz6502", QZCorpusTarget::Qz6502Only},
        {"//qzc-flags: farc=off\n// qzc-flags: target=arm64\n//qzc-flags: target=qz6502", QZCorpusTarget::Arm64Only},
        {"// target=qz6502", QZCorpusTarget::Both},
    };
    for (const auto& [text, target] : cases) EXPECT_EQ(corpusTargetForSource(text), target) << text;
}

TEST(FixtureFlags, LinkCompanionIsTheFirstNonEmptyName) {
    EXPECT_EQ(corpusLinkCompanion("//qzc-link: helpers_lib\n"), "helpers_lib");
    EXPECT_EQ(corpusLinkCompanion("  // qzc-link:   spaced  \n"), "spaced");
    EXPECT_EQ(corpusLinkCompanion("//qzc-link:\n//qzc-link: second\n//qzc-link: third"), "second");
    EXPECT_EQ(corpusLinkCompanion("// no link here"), std::nullopt);
}

// Only the first link line joins a file: every later one becomes a warning at its own line, the
// other lines (and so every line number) staying as they were.
TEST(FixtureFlags, ALinkLineAfterTheFirstIsWarnedOf) {
    const std::string warning =
        "#warning only the first qzc-link line joins a file, so 'third' is not joined: join more files with "
        "#include \"third.qz\"";
    EXPECT_EQ(corpusWarnExtraLinkLines("//qzc-link:\n//qzc-link: second\n  // qzc-link: third\nvoid main() { }\n"),
              "//qzc-link:\n//qzc-link: second\n" + warning + "\nvoid main() { }\n");
    EXPECT_EQ(corpusWarnExtraLinkLines("//qzc-link: one\nu8 x;"), "//qzc-link: one\nu8 x;");
}

TEST(FixtureFlags, CompanionNameMustStayInsideTheFixtureDirectory) {
    for (const char* name : {"helpers", "a.b", "..x"}) EXPECT_TRUE(corpusCompanionNameIsSafe(name)) << name;
    for (const char* name : {"../secret", "/etc/passwd", "sub/file", ".", "..", ""})
        EXPECT_FALSE(corpusCompanionNameIsSafe(name)) << name;
    EXPECT_FALSE(corpusCompanionNameIsSafe(std::string("a\0b", 3)));
}

TEST(FixtureFlags, StripsOnlyTopLevelPrototypesOfTheCompanionsNames) {
    const std::string text =
        "void helper(u8 x);\n"
        "   i16 twice(i16 v) ;\n"
        "void _putc(u8 c);\n"
        "i16 apply(i16 v) {\n"
        "    return twice(v);\n"
        "    helper(1);\n"
        "}\n"
        "i16 inline(i16 v) { return twice(v); }\n"
        "/* { */ void commented(u8 x);\n"
        "u8 text = '{';\n"
        "void last();\n"
        "void mine(u8 x);";
    // Every line keeps its number; "mine" is no name of the companion and stays declared.
    const std::set<std::string, std::less<>> names{"helper", "twice", "_putc", "commented", "last", "apply"};
    EXPECT_EQ(stripFunctionPrototypes(text, names),
              "\n"
              "\n"
              "\n"
              "i16 apply(i16 v) {\n"
              "    return twice(v);\n"
              "    helper(1);\n"
              "}\n"
              "i16 inline(i16 v) { return twice(v); }\n"
              "/* { */ void commented(u8 x);\n"
              "u8 text = '{';\n"
              "\n"
              "void mine(u8 x);");
}

TEST(FixtureFlags, CompanionNamesAndOpenBraces) {
    EXPECT_EQ(topLevelFunctionNames("void _putc(u8 c);\nvoid newline() {\n    _putc(10);\n}\n"
                                    "u16 @ weird;\nvoid putStr(u8@ s) { helper(s); }\n"),
              (std::set<std::string, std::less<>>{"_putc", "newline", "putStr"}));
    EXPECT_FALSE(endsInsideBraces("void main() {\n  if (x) { }\n}\n"));
    EXPECT_TRUE(endsInsideBraces("void main() {\n  if (x) { }\n"));
    EXPECT_FALSE(endsInsideBraces("void main() { u8 c = '{'; } // {\n"));
}

// A ';' comment in an asm block is no qz text: a brace or a comment mark in it leaves the braces
// as the code has them, so that the companion is still joined after the program and a function
// after the block is still at the top level.
TEST(FixtureFlags, AsmCommentsHoldNoBraces) {
    const char* programs[] = {
        "void main() {\n  asm {\n    INC v ; /* count it\n  }\n}\n",
        "void main() {\n  asm {\n    INC v ; for (;;) {\n  }\n}\n",
        "void main() {\n  asm { ; /*\n    INC v\n  }\n}\n",
        "void main() {\n  asm (( LDA #0 ; {\n  ))\n}\n",
    };
    for (const char* program : programs) {
        EXPECT_FALSE(endsInsideBraces(program)) << program;
        EXPECT_EQ(topLevelFunctionNames(std::string(program) + "void after(u8 x) { }\n"),
                  (std::set<std::string, std::less<>>{"after", "main"}))
            << program;
    }
    // Outside a block ';' ends a statement, and a brace after it counts.
    EXPECT_TRUE(endsInsideBraces("void main() { x = 1; {\n"));
}

TEST(FixtureFlags, StripKeepsLinesThatAreNotPrototypes) {
    const char* kept[] = {"void f(a) { }", "x = f(y);", "void f(g(x));", "i16 f(i16 a)", "void (x);", "void f() x;"};
    const std::set<std::string, std::less<>> names{"f"};
    for (const char* line : kept) EXPECT_EQ(stripFunctionPrototypes(line, names), line) << line;
}

// A word on a flags line that is no flag, or a flag with a value it does not take, is named with
// its line and the flags that are: a misspelt flag would otherwise run the fixture as if its line
// were not there.
TEST(FixtureFlags, UnknownFlagsAndValuesAreNamedWithTheKnownOnes) {
    const std::string known =
        "; the flags are skip, expect=sema-error, expect=lowering-error, target=qz6502, target=arm64, farc=off, time=N";
    const std::pair<const char*, std::string> cases[] = {
        {"//qzc-flags: target=qz6520\nvoid main() {}", "//qzc-flags: unknown flag 'target=qz6520' (line 1)" + known},
        {"void main() {}\n  // qzc-flags: target=6502", "//qzc-flags: unknown flag 'target=6502' (line 2)" + known},
        {"//qzc-flags: expect=sema_error", "//qzc-flags: unknown flag 'expect=sema_error' (line 1)" + known},
        {"//qzc-flags: farc=off frobnicate=1\n//qzc-flags:\tskip=yes",
         "//qzc-flags: unknown flags 'frobnicate=1' (line 1), 'skip=yes' (line 2)" + known},
        {"//qzc-flags: target", "//qzc-flags: unknown flag 'target' (line 1)" + known},
    };
    for (const auto& [text, problem] : cases) EXPECT_EQ(corpusFlagsProblem(text), problem) << text;
    for (const char* text : {"//qzc-flags: expect=sema-error target=arm64\n// qzc-flags:  farc=off\t skip",
                             "//qzc-flags: expect=lowering-error target=qz6502", "//qzc-flags: target=qz6502 time=60",
                             "//qzc-flags:", "// target=6502",
                             "void main() {}"}) {
        EXPECT_EQ(corpusFlagsProblem(text), std::nullopt) << text;
    }
}
