// Comment stripping, logical lines, markers and the directive dispatch.
#include <gtest/gtest.h>

#include "PreprocessorTestSupport.h"

TEST(PreprocessorComments, StripKeepsLinesAndColumns) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"a // c\nb", "a \nb"},
        {"a/*x\ny*/b", "a   \n   b"},
        {"\"//\" x", "\"//\" x"},                     // comment start inside a string
        {"\"\\\"//\" y", "\"\\\"//\" y"},             // escaped quote does not end it
        {"it's // x\n' z", "it's // x\n' z"},         // apostrophe opens a character literal
        {"a/*\xc3\xa9\xf0\x9f\x98\x80*/b", "a     " "  b"},  // one blank per UTF-16 unit
        {"x /* open", "x   " "     "},
        {"a // \\\nb", "a \nb"},  // a backslash in a comment does not continue the line
        // In an asm block, text after ';' is an assembly comment to the end of its line, left
        // out for every later stage: its apostrophe or quote opens nothing, so the comment and
        // string after the block are read as ever.
        {"asm { INC v ; v's count\n}\n/* #x */ \"//\"", "asm { INC v \n}\n         \"//\""},
        {"asm\n{\n INC v ; say \"hi\n} // c", "asm\n{\n INC v \n} "},
        {"asm (( LDA #1 ; it's\n)) 'x'//y", "asm (( LDA #1 \n)) 'x'"},
        // The comment ends with its line, a '}' in it being comment text; before ';' and after
        // the block a quote is a literal again.
        {"asm { LDA #'/' ; it's\n}\n'//'", "asm { LDA #'/' \n}\n'//'"},
        {"asm { NOP ; x\n}\nit's // y", "asm { NOP \n}\nit's // y"},
        {"asm { NOP ; } it's\n} // y", "asm { NOP \n} "},
        // Nor does a qz comment's mark or a line's closing backslash in it mean anything.
        {"asm { INC v ; a /* b\nINC v\n} /* c */", "asm { INC v \nINC v\n}        "},
        {"asm { INC v ; b */ c // d\nINC v }", "asm { INC v \nINC v }"},
        {"asm { INC v ; C:\\\nINC v }", "asm { INC v \nINC v }"},
        {"asm { .string \";\" ; \"x\nNOP }", "asm { .string \";\" \nNOP }"},
        {"basm { ; it's // x", "basm { ; it's // x"},  // not the word asm
        // A string in a block ends at its next quote: a backslash before it escapes nothing.
        {"asm { .string \"C:\\\" }\n// x", "asm { .string \"C:\\\" }\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QZPreprocessor::stripComments(c.input), c.expected) << c.input;
    }
}

TEST(PreprocessorLines, OutputAndMarkers) {
    struct Case {
        const char* input;
        std::string expected;
    };
    const Case cases[] = {
        {"u8 x;", marker(1) + "u8 x;\n"},
        {"u8 x;\n", marker(1) + "u8 x;\n\n"},
        {"#define A 1\nA;", marker(1) + marker(2) + "1;\n"},
        // Three physical lines joined from line 2 make one output line (the last one untrimmed),
    // so the next line needs a marker.
        {"a\nb \\\n   c \\\n  d\ne", marker(1) + "a\nb c   d\n" + marker(5) + "e\n"},
        {"#ifdef X\none\n#else\ntwo\n#endif\nend",
         marker(1) + "\n" + marker(2) + "\n" + "\n" + marker(4) + "two\n" + "\n" + marker(6) +
             "end\n"},
        // Inactive directives are not carried out; the numbering stays right.
        {"#if 0\n#define Y 2\n#endif\nY", marker(1) + "\n" + marker(2) + "\n" + marker(3) + "\n" +
                                             marker(4) + "Y\n"},
        {"  # define Z 3 \nZ", marker(1) + marker(2) + "3\n"},
    };
    for (const Case& c : cases) {
        PPRun r;
        EXPECT_EQ(r.run(c.input).output, c.expected) << c.input;
        EXPECT_TRUE(r.diagnostics().empty()) << c.input;
    }
}

TEST(PreprocessorLines, BlockCommentKeepsLaterColumn) {
    PPRun r;
    r.run("a\n/* x\ny\n*/ b\nc");
    EXPECT_EQ(r.output, marker(1) + "a\n" + "    \n" + " \n" + "   b\n" + "c\n");
}

TEST(PreprocessorDirectives, Diagnostics) {
    struct Case {
        const char* input;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"#warning careful", {"warning 1:1 careful"}},
        {"\n#warning", {"warning 2:1 #warning"}},
        {"#error stop here", {"error 1:1 stop here"}},
        {"#error", {"error 1:1 #error"}},
        {"#errors", {"error 1:1 s"}},
        {"#pragma once", {"warning 1:1 Unknown preprocessor directive: #pragma once"}},
        {"#elsewhere", {"warning 1:1 Unknown preprocessor directive: #elsewhere"}},
        {"#", {"warning 1:1 Unknown preprocessor directive: #"}},
        // In an asm block the line would be left out of the block: an error at its line, naming
        // qza's directive where there is one. A block's own directives and comments stay as they are.
        {"void f() {\n    asm {\n        LDX #1\n#putc 65\n        RTS\n    }\n}\n#putc 66",
         {"error 4:1 '#putc' in an asm block is no directive of qz's, and qza has no form for it: the line would be "
          "left out of the block (a '#' line in a block is a qz directive: #define, #undef, #if, #ifdef, #ifndef, "
          "#elif, #else, #endif, #include, #import, #use, #warning, #error)",
          "warning 8:1 Unknown preprocessor directive: #putc 66"}},
        {"asm (( NOP ; } /* \n  #byte 1, 2\n))\n#if 1\nasm { #define V 3\n LDA #V }\n#endif",
         {"error 2:1 '#byte' in an asm block is no directive of qz's or qza's: qza writes it '.byte'"}},
        // A macro named like an index register rewrites ',X' in a block: the warning names it,
        // where qza's message can quote only the expanded text. Elsewhere it is an ordinary macro.
        {"#define X 3\n#define y 2\nvoid f() {\n    asm {\n        LDA t,X\n        LDA (p), y\n        .byte X\n"
         "    }\n    g(1,X); asm { STA t,X }\n}",
         {"warning 5:15 'X' after ',' in inline assembly is the macro X (#define X 3), expanded there: qza reads ',3', "
          "not the register; give the macro a name the block does not use",
          "warning 6:18 'y' after ',' in inline assembly is the macro y (#define y 2), expanded there: qza reads ',2', "
          "not the register; give the macro a name the block does not use",
          "warning 9:25 'X' after ',' in inline assembly is the macro X (#define X 3), expanded there: qza reads ',3', "
          "not the register; give the macro a name the block does not use"}},
        // After a block's end, and in a comment that names a block, a line is qz's again.
        {"asm { NOP }\n#org 1\n/* asm {\n */\n#org 2",
         {"warning 2:1 Unknown preprocessor directive: #org 1", "warning 5:1 Unknown preprocessor directive: #org 2"}},
        {"#define", {"error 1:1 #define requires a name"}},
        {"#define F(a, b", {"error 1:1 Unterminated macro parameter list"}},
        // C's string-making '#' and name-joining '##' are refused at the definition, not left to a
        // parse error where the macro is used; a '#' in a literal or before what is no parameter stays.
        {"#define STR(x) #x",
         {"error 1:1 Macro 'STR' uses '#': qz macros have no '#' (making a string of an argument) or '##' (joining "
          "two names); write the string or the name out"}},
        {"#define CAT(a, b) a ## b",
         {"error 1:1 Macro 'CAT' uses '##': qz macros have no '#' (making a string of an argument) or '##' "
          "(joining two names); write the string or the name out"}},
        {"#define GLUE x##y",
         {"error 1:1 Macro 'GLUE' uses '##': qz macros have no '#' (making a string of an argument) or '##' "
          "(joining two names); write the string or the name out"}},
        // A '#' in a literal, in inline assembly or before no parameter is no operator (the
        // parameter in the string is replaced, and said to be).
        {"#define HASH(x) \"#x\" + '#'\n#define IMM(v) asm { LDA #v }\n#define LIT(x) #5",
         {"warning 1:1 Parameter 'x' of macro 'HASH' is replaced by its argument inside the string \"#x\" too (that "
          "is the way to make a string of an argument); rename the parameter if the string should keep 'x'"}},
        {"#use", {"error 1:1 #use requires a class name"}},
        {"#use \"\"", {"error 1:1 #use requires a class name"}},
        {"#include foo.qz", {"error 1:1 Malformed #include/#import directive"}},
        {"#import <", {"error 1:1 Malformed #include/#import directive"}},
        {"#elif 1", {"error 1:1 #elif without matching #if"}},
        {"#else", {"error 1:1 #else without matching #if"}},
        {"#endif", {"error 1:1 #endif without matching #if"}},
        // The note names the block left open, not the inner one that was closed.
        {"#if 1\n#if 0\n#endif\nx",
         {"error 4:1 unterminated #if / #ifdef block", "note 1:1 this conditional block is never closed with #endif"}},
        {"x\n#ifdef A\n#if 1\ny",
         {"error 4:1 unterminated #if / #ifdef block", "note 2:1 this conditional block is never closed with #endif",
          "note 3:1 this conditional block is never closed with #endif"}},
        // CR LF line ends read as line feeds: "#endif\r\n" is an #endif.
        {"#if 1\r\n#endif\r\n", {}},
        {"\xEF\xBB\xBF#if 1\n#endif\n", {}},
        {"#undef NEVER_DEFINED extra words", {}},
        {"#if 0\n#pragma x\n#error no\n#include <nothing>\n#endif", {}},
    };
    for (const Case& c : cases) {
        PPRun r;
        r.run(c.input);
        EXPECT_EQ(r.diagnostics(), c.expected) << c.input;
    }
}

TEST(PreprocessorDirectives, UnknownPragmaWarningCanBeSuppressed) {
    PPRun r;
    r.engine->suppressWarningCategory(QZWarningCategory::UnknownPragma);
    r.run("#pragma x\n#warning kept");
    EXPECT_EQ(r.diagnostics(), std::vector<std::string>{"warning 2:1 kept"});
}

TEST(PreprocessorDirectives, WithoutEngineReportsAreDropped) {
    QZPreprocessor pp;
    EXPECT_EQ(pp.preprocessSource("#error x\n#include <y>\nz", "f.qz"),
              marker(1, "f.qz") + marker(2, "f.qz") + marker(3, "f.qz") + "z\n");
}

TEST(PreprocessorDirectives, UseAppendsUseLineEvenWhenNotFound) {
    PPRun r;
    r.run("#use <Foo.qz>\n#use \"Bar\"");
    EXPECT_EQ(r.textLines(), "use Foo;\nuse Bar;\n");
    ASSERT_EQ(r.diagnostics().size(), 2u);
    EXPECT_EQ(r.diagnostics()[0],
              "error 1:1 Cannot find include file 'Foo.qz' (searched: '.')");
    EXPECT_EQ(r.diagnostics()[1],
              "error 2:1 Cannot find include file 'Bar.qz' (searched: '.')");
}
