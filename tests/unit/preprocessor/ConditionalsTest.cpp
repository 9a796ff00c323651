// Conditional blocks: which lines pass, nesting inside inactive regions, #elif/#else rules.
#include <gtest/gtest.h>

#include "PreprocessorTestSupport.h"

TEST(PreprocessorConditionals, SelectedLines) {
    struct Case {
        const char* input;
        const char* expected;  // the passed lines, marker lines left out
    };
    const Case cases[] = {
        {"#ifdef X\na\n#else\nb\n#endif", "\n\n\nb\n\n"},
        {"#define X\n#ifdef X\na\n#else\nb\n#endif", "\na\n\n\n\n"},
        {"#ifndef X\na\n#endif", "\na\n\n"},
        {"#if 0\na\n#elif 1\nb\n#elif 1\nc\n#else\nd\n#endif", "\n\n\nb\n\n\n\n\n\n"},
        {"#if 1\na\n#else\nb\n#else\nc\n#endif", "\na\n\n\n\n\n\n"},
        {"#if 0\na\n#else\nb\n#elif 1\nc\n#endif", "\n\n\nb\n\n\n\n"},
        // A nested block inside an inactive region stays inactive whatever it says.
        {"#if 0\n#if 1\na\n#else\nb\n#endif\nc\n#endif\nd", "\n\n\n\n\n\n\n\nd\n"},
        // "#ifdef<tab>X" is not seen as opening a block inside an inactive region, so the
        // first #endif closes the outer block.
        {"#if 0\n#ifdef\tX\n#endif\ne\n#endif", "\n\n\ne\n\n"},
        {"#if 0\n#ifdef X\n#endif\ne\n#endif", "\n\n\n\n\n"},
        {"#if 1\na\n#endif trailing words\nb", "\na\n\nb\n"},
        {"#if defined(X) || !defined Y\na\n#endif", "\na\n\n"},
    };
    for (const Case& c : cases) {
        PPRun r;
        r.run(c.input);
        EXPECT_EQ(r.textLines(), c.expected) << c.input;
    }
}

TEST(PreprocessorConditionals, IfIsEvaluatedEvenInsideInactiveRegions) {
    struct Case {
        const char* input;
        size_t errors;
    };
    const Case cases[] = {
        {"#if 0\n#if 1/0\n#endif\n#endif", 1},
        {"#if 0\n#elif 1/0\n#endif", 1},
        {"#if 1\n#elif 1/0\n#endif", 0},  // a branch was taken: the #elif is not evaluated
    };
    for (const Case& c : cases) {
        PPRun r;
        r.run(c.input);
        EXPECT_EQ(r.engine->errorCount(), c.errors) << c.input;
    }
}

TEST(PreprocessorConditionals, FramesLeftOpenPersistAcrossCalls) {
    PPRun r;
    r.run("#if 0\n");
    EXPECT_EQ(r.pp.ifStack().size(), 1u);
    EXPECT_EQ(r.diagnostics(), (std::vector<std::string>{"error 2:1 unterminated #if / #ifdef block",
                                                          "note 1:1 this conditional block is never closed with #endif"}));
    r.run("a\n#endif\nb", "next.qz");
    EXPECT_TRUE(r.pp.ifStack().empty());
    EXPECT_EQ(r.textLines(), "\n\nb\n");
}
