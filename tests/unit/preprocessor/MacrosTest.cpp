// #define, #undef and expansion: object-like, function-like and variadic macros.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "PreprocessorTestSupport.h"
#include "common/AssertionFailure.h"

namespace {

// The expansion of the last line of `source`, after the #define lines before it.
std::string expandLast(const std::string& source) {
    PPRun r;
    std::string text = r.run(source).textLines();
    text.pop_back();  // the final line feed
    size_t lastBreak = text.rfind('\n');
    return lastBreak == std::string::npos ? text : text.substr(lastBreak + 1);
}

}  // namespace

TEST(PreprocessorMacros, Expansion) {
    struct Case {
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        // object-like
        {"#define A 5\n#define B A\nB", "5"},
        {"#define EMPTY\n[EMPTY]", "[]"},
        {"#define N 1\nN2 _N N_ N", "N2 _N N_ 1"},
        {"#define N 1\n\"N\" 'N' \"a\\\"N\" N", "\"N\" 'N' \"a\\\"N\" 1"},
        // a number is one word: its letters are digits, not a name (also in `$E0` beside a macro E0)
        {"#define x1F 9\n0x1F", "0x1F"},
        {"#define E0 ($E0 - $B)\n#define B 7\ni32 g = ($E0 - $B) + E0;", "i32 g = ($E0 - $B) + ($E0 - $B);"},
        {"#define E0 1\n10E0 $0E0 x$E0 E0", "10E0 $0E0 x$E0 1"},
        {"#define A B\n#define B A\nA B", "A B"},
        {"#define A A+1\nA", "A+1"},
        {"#define F (x)\nF", "(x)"},  // a blank before "(" makes it object-like
        {"#define V 1\n#define V 2\nV", "2"},
        {"#define U 1\n#undef U\nU", "U"},
        // function-like
        {"#define ADD(a,b) a+b\nADD(3,4)", "3+4"},
        {"#define ADD(a,b) a+b\nADD (3, 4)", "3+4"},
        {"#define ADD(a,b) a+b\nADD\t(3,4)", "ADD\t(3,4)"},
        {"#define ADD(a,b) a+b\nADD;", "ADD;"},
        {"#define F(x) [x]\nF(g(1, 2))", "[g(1, 2)]"},
        {"#define F(x) [x]\nF(\"a,b\")", "[\"a]"},  // quotes do not protect commas in a call
        {"#define F(x) [x]\nF(F(1))", "[F(1)]"},
        {"#define F(x) [x]\n#define G F\nG(1)", "F(1)"},
        {"#define F(x) [x]\nF(1", "[1]"},
        {"#define F(a,b) a|b\nF(1)", "1|b"},
        {"#define F(a) a\nF(1, 2)", "1"},
        {"#define F() ok\nF()", "ok"},
        {"#define F(a,b) <a,b>\nF(,)", "<,>"},
        // parameters are whole identifiers, in the body and in its string literals (not in
        // character literals or escapes), substituted in one pass
        {"#define M(a) max(a)\nM(7)", "max(7)"},
        {"#define S(x) \"x\"\nS(1)", "\"1\""},
        {"#define S(x) \"x\" 'x' x\nS(1)", "\"1\" 'x' 1"},
        {"#define S(n) \"max\\n n\\\"n\"\nS(2)", "\"max\\n 2\\\"2\""},
        {"#define P(a,b) a b\nP(b,a)", "b a"},
        {"#define P(a,b) a+b\nP(a,1)", "a+1"},
        // variadic
        {"#define LOG(fmt, ...) print(fmt, __VA_ARGS__)\nLOG(s, 1, 2)", "print(s, 1, 2)"},
        {"#define LOG(fmt, ...) print(fmt, __VA_ARGS__)\nLOG(s)", "print(s, )"},
        {"#define ALL(...) f(__VA_ARGS__)\nALL(a,b ,  c)", "f(a, b, c)"},
        // the body ends at a "//" outside literals
        {"#define Q \"a//b\"\nQ", "\"a//b\""},
        // (the apostrophe keeps the comment stripper inside a "literal" up to the next one)
        {"it's\n#define C 1 // x'\nC", "1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expandLast(c.source), c.expected) << c.source;
    }
}

// A replacement never joins the text before or after it into one token: a blank stands between
// them where the lexer would read one ("--" is a decrement, "x--1" no expression), and nowhere
// else, so text that stays apart by itself is untouched.
TEST(PreprocessorMacros, AReplacementIsKeptApartFromTheTextAroundIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"#define NEG_V -v\n-NEG_V", "- -v"},
        {"#define OFFSET -1\nx-OFFSET", "x- -1"},
        {"#define STEP +2\nx+STEP+STEP", "x+ +2+ +2"},
        {"#define NEG(x) -x\nNEG(-v)", "- -v"},
        {"#define SUB(a, b) a-b\nSUB(x, -1)", "x- -1"},
        {"#define NOTHING\na-NOTHING-b", "a- -b"},
        {"#define LT <\na LT< b", "a < < b"},
        {"#define SLASH /\na/SLASH*b", "a/ / *b"},
        {"#define BITS 10\nn%BITS", "n% 10"},  // not the binary literal %10
        {"#define A -1\n#define B A\n-B", "- -1"},  // through a macro whose body is another's name
        // Text that stays apart by itself is left as written.
        {"#define ONE 1\nx-ONE (ONE) -ONE", "x-1 (1) -1"},
        {"#define NEG(x) -x\nNEG(v)+NEG(1)", "-v+-1"},
        {"#define EMPTY $FFFF\n-EMPTY", "-$FFFF"},
        {"#define P(x) (x)\nf(P(1))", "f((1))"},
        // Inside a string the argument is the string's text.
        {"#define S(x) \"a-x\"\nS(-1)", "\"a--1\""},
    };
    for (const auto& [source, expected] : cases) EXPECT_EQ(expandLast(source), expected) << source;
}

TEST(PreprocessorMacros, CallArguments) {
    struct Case {
        const char* text;  // starts just after the opening parenthesis
        std::vector<std::string> arguments;
        size_t position;   // where reading stopped
    };
    const Case cases[] = {
        {") x", {}, 1},
        {"  ) x", {}, 3},
        {"a)", {"a"}, 2},
        {"a,)", {"a", ""}, 3},
        {" a , (b, c) ,d ) tail", {"a", "(b, c)", "d"}, 16},
        {"\"x,y\")", {"\"x", "y\""}, 6},  // quotes do not protect a comma
        {"a, (b", {"a", "(b"}, 5},         // unclosed: takes the rest
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        size_t position = 0;
        EXPECT_EQ(QZPreprocessor::parseCallArgs(text, position, text.size()), c.arguments)
            << c.text;
        EXPECT_EQ(position, c.position) << c.text;
    }
    size_t position = 0;
    EXPECT_THROW(QZPreprocessor::parseCallArgs("a)", position, 9), QZAssertionFailure);
    position = 5;
    EXPECT_THROW(QZPreprocessor::parseCallArgs("a)", position, 2), QZAssertionFailure);
}

TEST(PreprocessorMacros, DefinitionRecords) {
    PPRun r;
    r.run("#define F(a, b ,...) body // cut\n#define G() x\n#define 9z y\n#define O\n");
    const QZMacroTable& macros = r.pp.macros();
    ASSERT_EQ(macros.count("F"), 1u);
    const QZMacroDefinition& f = macros.at("F");
    EXPECT_TRUE(f.isFunctionLike());
    EXPECT_TRUE(f.isVarArgs());
    EXPECT_EQ(*f.parameters(), (std::vector<std::string>{"a", "b", "..."}));
    EXPECT_EQ(f.body(), "body");
    EXPECT_TRUE(macros.at("G").isFunctionLike());
    EXPECT_TRUE(macros.at("G").parameters()->empty());
    EXPECT_EQ(macros.at("9z").body(), "y");  // a name may begin with a digit
    EXPECT_FALSE(macros.at("O").isFunctionLike());
    EXPECT_EQ(macros.at("O").body(), "");
    EXPECT_TRUE(r.diagnostics().empty());
}

TEST(PreprocessorMacros, DefineMacroKeepsValueAsGiven) {
    PPRun r;
    r.pp.defineMacro("ON");
    r.pp.defineMacro("RAW", " a // b ");
    EXPECT_EQ(r.pp.macros().at("ON").body(), "1");
    EXPECT_EQ(r.pp.macros().at("RAW").body(), " a // b ");
}

TEST(PreprocessorMacros, ExpansionGuardsLeaveNothingBehind) {
    PPRun r;
    r.run("#define A B\n#define B A\nA\n#define F(x) F(x)\nF(1)");
    EXPECT_TRUE(r.pp.expandingMacros().empty());
    EXPECT_EQ(r.textLines(), "A\nF(1)\n");
}

TEST(PreprocessorMacros, ExponentialExpansionIsCutOffWithAnError) {
    std::string source;
    for (int i = 0; i < 40; ++i) {
        source += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + " M" +
                  std::to_string(i + 1) + "\n";
    }
    source += "M0\nok";
    PPRun r;
    r.run(source);
    ASSERT_EQ(r.engine->errorCount(), 1u);
    EXPECT_EQ(r.diagnostics()[0].rfind("error 41:1 Macro expansion longer than", 0), 0u);
    EXPECT_NE(r.output.find("\nok\n"), std::string::npos);
}

TEST(PreprocessorMacros, DeepChainIsCutOffWithAnError) {
    std::string source;
    for (int i = 0; i < 5000; ++i) {
        source += "#define C" + std::to_string(i) + " C" + std::to_string(i + 1) + "\n";
    }
    source += "C0";
    PPRun r;
    r.run(source);
    EXPECT_EQ(r.diagnostics(),
              std::vector<std::string>{"error 5001:1 Macro expansion nested deeper than 256 levels"});
    EXPECT_TRUE(r.pp.expandingMacros().empty());
}

// A function-like macro called with a number of arguments its parameters do not take is an
// error at the call (a call inside a macro's replacement: at the use on the source line).
TEST(PreprocessorMacros, WrongArgumentCountIsALocatedError) {
    struct Case {
        const char* source;
        std::vector<std::string> diagnostics;
    };
    const Case cases[] = {
        {"#define ADD(a, b) a+b\nu8 x = ADD(60, 5, 1);",
         {"error 2:8 Macro 'ADD' takes 2 arguments; 3 given"}},
        {"#define ADD(a, b) a+b\n\tu8 x = ADD(60);", {"error 2:9 Macro 'ADD' takes 2 arguments; 1 given"}},
        {"#define ONE(a) [a]\nONE(1, 2) ONE(3)", {"error 2:1 Macro 'ONE' takes 1 argument; 2 given"}},
        {"#define NONE() 0\nu8 n = NONE(1);", {"error 2:8 Macro 'NONE' takes 0 arguments; 1 given"}},
        {"#define LOG(fmt, level, ...) f(fmt)\nLOG(s)",
         {"error 2:1 Macro 'LOG' takes at least 2 arguments; 1 given"}},
        {"#define ADD(a, b) a+b\n#define TWICE(x) ADD(x)\nu8 y = TWICE(7);",
         {"error 3:8 Macro 'ADD' takes 2 arguments; 1 given"}},
        // Quotes do not keep a comma or a parenthesis inside one argument: said where quotes are.
        {"#define IS(c, k) ((c) == (k))\nbool b = IS(text[i], ',');",
         {"error 2:10 Macro 'IS' takes 2 arguments; 3 given (a comma or parenthesis inside quotes separates "
          "arguments too: pass a macro instead, such as COMMA after #define COMMA ',')"}},
        {"#define ONE(a) [a]\nONE(\"(\")", {}},
        // Calls that fit: an empty call gives one empty argument, a variadic part may be empty.
        {"#define ONE(a) [a]\n#define NONE() 0\nONE() NONE() ONE(())", {}},
        {"#define LOG(fmt, ...) f(fmt, __VA_ARGS__)\nLOG(s) LOG(s, 1, 2)", {}},
        // GNU's named variable arguments: said once, at the definition, and no use blamed.
        {"#define LOG(fmt, args...) f(fmt, args)\nLOG(s, 1, 2) LOG(s)",
         {"error 1:1 Macro 'LOG' names its variable arguments 'args...': qz writes '...' as the last parameter and "
          "'__VA_ARGS__' for them in the replacement"}},
        {"#define ADD(a, b) a+b\nADD(f(1, 2), 3) ADD (1,2) \"ADD(1)\" ADD", {}},
    };
    for (const Case& c : cases) {
        PPRun r;
        r.run(c.source);
        EXPECT_EQ(r.diagnostics(), c.diagnostics) << c.source;
    }
}

// A call whose arguments go on over the next lines is read as one line, at the call's line; a
// marker puts the line after it back at its own number.
TEST(PreprocessorMacros, ACallsArgumentsGoOnOverLines) {
    struct Case {
        const char* source;
        std::string output;
    };
    const Case cases[] = {
        {"#define ADD(a,b) a+b\nu8 s = ADD(1,\n  2);\nnext",
         marker(1) + marker(2) + "u8 s = 1+2;\n" + marker(4) + "next\n"},
        {"#define F(a,b,c) [b]\nF(\n1,\n(2,\n3),\n4) tail",
         marker(1) + marker(2) + "[(2, 3)] tail\n"},
        // Two calls on the line, the second left open.
        {"#define F(x) <x>\nF(1) F((2\n)) x",
         marker(1) + marker(2) + "<1> <(2 )> x\n"},
        // A directive ends the search: the call stays as it was written, unclosed.
        {"#define F(x) <x>\nF(1,\n#define G 2\n)",
         marker(1) + marker(2) + "<1>\n" + marker(4) + ")\n"},
        // A parenthesis of no macro's call is the parser's.
        {"#define F(x) <x>\ng(1,\n2)", marker(1) + marker(2) + "g(1,\n2)\n"},
        // An asm block's comment is no macro's call, nor are the lines after it its arguments.
        {"#define TWICE(x) x x\nasm { INC v ; TWICE(v\nINC v\n}",
         marker(1) + marker(2) + "asm { INC v \nINC v\n}\n"},
    };
    for (const Case& c : cases) {
        PPRun r;
        EXPECT_EQ(c.output, r.run(c.source).output) << c.source;
    }
}

// A parameter's name inside a string literal of the body is replaced like any other use: said at
// the #define, with what it is for, unless the string is the parameter alone.
TEST(PreprocessorMacros, AParameterInsideABodysStringIsWarnedOf) {
    struct Case {
        const char* source;
        std::vector<std::string> diagnostics;
    };
    const Case cases[] = {
        {"#define SHOWV(v) Stdio.printf(\"v=%u\\n\", v)",
         {"warning 1:1 Parameter 'v' of macro 'SHOWV' is replaced by its argument inside the string \"v=%u\\n\" "
          "too (that is the way to make a string of an argument); rename the parameter if the string should keep "
          "'v'"}},
        {"#define LABEL(a, b) f(a, \"b: \")",
         {"warning 1:1 Parameter 'b' of macro 'LABEL' is replaced by its argument inside the string \"b: \" too "
          "(that is the way to make a string of an argument); rename the parameter if the string should keep "
          "'b'"}},
        {"#define STR(x) \"x\"", {}},              // written to make a string of the argument
        {"#define F(n) g(\"\\n\", 'n', n)", {}},  // an escape and a character literal are no uses
        {"#define G(v) g(\"value\", v)", {}},      // a longer word is no use
        {"#define H \"v=%u\"", {}},                // no parameters
    };
    for (const Case& c : cases) {
        PPRun r;
        r.run(c.source);
        EXPECT_EQ(r.diagnostics(), c.diagnostics) << c.source;
    }
}

// A function-like macro's name left as written with a '(' after it is recorded, with why, for
// the analysis to say instead of "Call to undeclared function": an argument holding a call of
// the same macro, a replacement calling its own macro, and an object-like macro whose
// replacement ends in the name (expanded without the '(' after it).
TEST(PreprocessorMacros, AMacroLeftAsWrittenIsRecordedWithWhy) {
    struct Case {
        const char* source;
        const char* name;
        const char* explanation;  // null: nothing recorded
    };
    const Case cases[] = {
        {"#define MAX(a, b) ((a) > (b) ? (a) : (b))\nu8 m = MAX(MAX(a, b), c);", "MAX",
         "the inner 'MAX' stays as written: a macro's argument is put in place as written, not expanded first, and "
         "'MAX' is not expanded again inside its own replacement; put the inner MAX(...) in a variable first and "
         "pass the variable"},
        {"#define MAX(a, b) ((a) > (b) ? (a) : (b))\n#define BIGGEST MAX\nu8 m = 0;\nu8 n = BIGGEST(3, 8);", "MAX",
         "'MAX' stays as written: the replacement of 'BIGGEST' is expanded on its own, without the '(' after it; "
         "give 'BIGGEST' parameters: #define BIGGEST(a, b) MAX(a, b)"},
        {"#define LOG(fmt, ...) f(fmt, __VA_ARGS__)\n#define SAY LOG\nSAY(\"x\", 1);", "LOG",
         "'LOG' stays as written: the replacement of 'SAY' is expanded on its own, without the '(' after it; "
         "give 'SAY' parameters: #define SAY(fmt, ...) LOG(fmt, __VA_ARGS__)"},
        {"#define put(c) put(c, 1)\nput(65);", "put",
         "'put' is a macro whose replacement calls 'put' again, which stays as written: a macro is not expanded "
         "inside its own replacement, so that call needs a function named 'put'"},
        {"#define MAX(a, b) ((a) > (b) ? (a) : (b))\nu8 m = MAX(MAX, 1);", "MAX", nullptr},  // no call
        {"#define MAX(a, b) ((a) > (b) ? (a) : (b))\nu8 m = MAX(1, 2);", "MAX", nullptr},
    };
    for (const Case& c : cases) {
        PPRun r;
        r.run(c.source);
        const uint64_t lastLine = std::count(c.source, c.source + std::strlen(c.source), '\n') + 1;
        const QZExpandedLines::Leftover* leftover =
            r.engine->leftoverMacro(QZSourceLocation::locationWithFilename("test.qz", lastLine, 1), c.name);
        if (!c.explanation) {
            EXPECT_EQ(leftover, nullptr) << c.source;
        } else {
            ASSERT_NE(leftover, nullptr) << c.source;
            EXPECT_EQ(leftover->explanation, c.explanation) << c.source;
        }
    }
}
