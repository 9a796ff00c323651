// Malformed programs: located errors, and input that must end in diagnostics rather than a
// crash or a hang (random token soup, nesting far beyond any real program).
#include <gtest/gtest.h>

#include <random>

#include "ParseHelpers.h"
#include "common/Format.h"

namespace {

struct ErrorCase {
    const char* source;
    const char* expected;  // "line:column: message" of the first error
};

TEST(ParserErrors, MalformedProgramsReportLocatedErrors) {
    const ErrorCase cases[] = {
        {"void f(void) { u8 x = ; }", "1:23: Unexpected token ';' in expression"},
        {"u8 x = 5", "1:9: Expected ';' but found ''"},
        {"void f(void) {\n  x = 1;\n", "2:9: Expected '}' to close the '{' at line 1"},
        {"void f(void) { if (a) { b; }", "1:29: Expected '}' to close the '{' at line 1"},
        {"void f(void) ((\n  x = 1;\n", "2:9: Expected '))' to close the '((' at line 1"},
        // A block left open is seen at the next function's header: the '{' is named there.
        {"void f(void) {\n  if (a) {\n    b();\n}\nvoid g(void) {\n}\n",
         "5:1: Expected '}' to close the '{' at line 1 before this function: a function cannot stand inside a block"},
        {"class C {\n  void m() {\n    if (a) {\n  }\n  void n() { }\n}",
         "5:3: Expected '}' to close the '{' at line 2 before this function: a function cannot stand inside a block"},
        // A method in a struct is said once, and the struct is read on.
        {"struct P {\n  u8 x;\n  u8 getX() { return x; }\n  void setX(u8 v) { x = v; }\n  u8 y;\n}",
         "3:3: A struct has no methods, a class does: write 'class P { ... }' to give it 'getX', or make 'getX' a "
         "function outside the struct"},
        {"static u8 x;", "1:1: Expected type in declaration"},
        {"class C { };", "1:12: Expected type in declaration"},
        {"void f(void) { u8 int = 1; }", "1:19: 'int' is a reserved word and cannot be used as a variable name"},
        {"void f(void) { y = retain x; }", "1:20: unexpected 'retain' in expression"},
        {"void f(void) { *p = 1; }", "1:16: Unexpected token '*' in expression"},
        {"void f(void) { switch (x) case 1: }", "1:27: expected '{' or '((' after switch (...)"},
        {"void f(void) : irq, naked { }", "1:1: function annotations :naked / :irq / :vbi are mutually exclusive"},
        {"void f(void) : cloaked() { }", "1:16: :cloaked(<id>) expects an identifier inside the parens"},
        {"void f(void) : cloaked(r { }", "1:16: :cloaked(<id>) — missing closing ')'"},
        {"protocol P { u8 x; }", "1:14: protocol body accepts method signatures only (no ivars, no bodies)"},
        {"void f(u8) { }", "1:10: Expected 'identifier' but found ')'"},
        {"void f(void) { o.; }", "1:18: Expected 'identifier' but found ';'"},
        {"void f(void) { a[1; }", "1:19: Expected ']' but found ';'"},
        {"void f(void) { (u8 x; }", "1:20: Expected ')' but found 'x'"},
        {"enum e = [a b", "1:14: Expected ']' but found ''"},
        {"struct S u8 a; }", "1:10: Expected '{' or '((' to begin block"},
        {"void f(void) { x = a ? b; }", "1:25: Expected ':' but found ';'"},
        {"void f(void) { for (i in 0..300) { } }", "1:16: for-in range loop variable needs an explicit type when "
                                                    "bounds aren't u8 literals (e.g. `for (u16 i in 0..1000)`)"},
        {"void f(void) { asm { NOP ", "1:25: Expected '}' to close the '{' at line 1"},
        // A type keyword followed by "." starts an expression, as a type name does.
        {"void f(void) { u8.x; }", "1:16: Unexpected token 'u8' in expression"},
        // A type cut off by the end of input: the missing name is what gets reported.
        {"typedef", "1:8: Expected 'identifier' but found ''"},
        {"void f(void) { static", "1:22: Expected 'identifier' but found ''"},
        // A struct that holds itself by value has no size, however the cycle closes.
        {"struct P { P x; }", "1:12: struct 'P' contains itself by value through field 'x'"},
        {"struct P { u8 a; P[4] many; }", "1:18: struct 'P' contains itself by value through field 'many'"},
        {"struct A { B b; }\nstruct B { u8 n; A a; }", "2:18: struct 'B' contains itself by value through field 'a'"},
        {"typedef struct T { u8 n; T[2] x; } L;", "1:26: struct 'T' contains itself by value through field 'x'"},
        // A word that names no type where a declaration starts.
        {"void f(void) { Widgte@ w; }", "1:16: unknown type 'Widgte'"},
        {"void f(void) {\n    int x = 1;\n}", "2:5: unknown type 'int'"},
        {"void f(void) { Pt@@ p; }", "1:16: unknown type 'Pt'"},
        {"Widgte@ w;", "1:1: unknown type 'Widgte'"},
        {"int x;", "1:1: unknown type 'int'"},
        {"class C { Widgte@ w; }", "1:11: unknown type 'Widgte'"},
    };
    for (const auto& c : cases) {
        ParsedProgram p = parseSource(c.source);
        EXPECT_TRUE(p.diagnostics->hasFatalError()) << c.source;
        EXPECT_EQ(c.expected, p.firstErrorLocated()) << c.source;
    }
}

TEST(ParserErrors, ANameOfATypeIsRefusedForAVariable) {
    // Inside brackets a type's name reads as the type: a variable named so would be cast with in
    // silence, so every declaration of one is refused at its name, naming the type it hides.
    struct TypeCase {
        const char* declaration;
        const char* description;
    };
    const TypeCase types[] = {
        {"typedef u8 T;", "a typedef of 'u8'"},
        {"typedef u16@ T;", "a typedef of 'u16@'"},
        {"enum T = [Low, High];", "an enum"},
        {"struct T { u8 a; }", "a struct"},
        {"class T { u8 a; }", "a class"},
        {"protocol T { u8 size(); }", "a protocol"},
    };
    struct DeclarationCase {
        const char* source;  // '$' stands for the name, its first one declares it
        const char* what;
    };
    const DeclarationCase declarations[] = {
        {"u8 $ = 5;", "variable"},
        {"u8 a, $;", "variable"},
        {"void f(void) { u8 $ = 5; }", "variable"},
        {"void f(void) { u8 a = 1, $ = 2; }", "variable"},
        {"void f(void) { for (u8 $ = 0; $ < 3; $++) { } }", "variable"},
        {"void f(void) { for (u8 $ in 0..3) { } }", "variable"},
        {"void f(void) { (u8 $, u8 b) = g(); }", "variable"},
        {"void f(u8 $) { }", "parameter"},
        {"void f(u8 a, u16 $);", "parameter"},
        {"class C { u8 $; }", "field"},
        {"class C { u8 a, $; }", "field"},
        {"class C { void m(u8 $) { } }", "parameter"},
    };
    for (const TypeCase& type : types) {
        for (const DeclarationCase& declaration : declarations) {
            std::string line = declaration.source;
            const size_t column = line.find('$') + 1;
            for (size_t at; (at = line.find('$')) != std::string::npos;) line[at] = 'T';
            const std::string source = std::string(type.declaration) + "\n" + line;
            const std::string expected =
                QZFormat("2:%lu: 'T' is the name of a type (%@): a %@ may not take it, since in brackets '(T)' reads "
                         "as the type; give the %@ another name",
                         static_cast<unsigned long>(column), type.description, declaration.what, declaration.what);
            EXPECT_EQ(expected, parseSource(source).firstErrorLocated()) << source;
        }
    }
    // A parameter named as its class, which `Item.made` would reach.
    EXPECT_EQ("2:14: 'Item' is the name of a type (a class): a parameter may not take it, since in brackets "
              "'(Item)' reads as the type; give the parameter another name",
              parseSource("class Item { u8 made; }\nvoid f(Item@ Item) {\n  Item.made = 1;\n}").firstErrorLocated());
    // A typedef after a global of its name: its brackets would read as the type from there on.
    EXPECT_EQ("2:12: 'T' is the name of a global variable: a typedef may not take it, since in brackets '(T)' "
              "would read as the type; give the type another name",
              parseSource("u8 T = 5;\ntypedef u8 T;").firstErrorLocated());
    EXPECT_EQ("2:26: 'T' is the name of a global variable: a typedef may not take it, since in brackets '(T)' "
              "would read as the type; give the type another name",
              parseSource("u8 T = 5;\ntypedef struct { u8 a; } T;").firstErrorLocated());
    // So after a variable of the typedef's own block: a local declared before it, a parameter or
    // a loop's counter (the innermost named); and after a class's field, which a subclass or a
    // method written later reaches bare.
    const struct {
        const char* source;
        const char* expected;
    } variablesBefore[] = {
        {"void f(void) {\n  u8 T = 13; typedef u8 T;\n}", "2:25: 'T' is the name of a local variable"},
        {"void f(void) { u8 T = 13;\n  if (T) { u8 T = 1; typedef u8 T; }\n}", "2:33: 'T' is the name of a local variable"},
        {"void f(u8 T) {\n  typedef u8 T;\n}", "2:14: 'T' is the name of a parameter"},
        {"class C { void m(u8 T) {\n  typedef u8 T;\n} }", "2:14: 'T' is the name of a parameter"},
        {"void f(void) {\n  for (u8 T = 0; T < 3; T++) { typedef u8 T; }\n}", "2:43: 'T' is the name of a local variable"},
        {"void f(void) {\n  for (u8 T in 0..3) typedef u8 T;\n}", "2:33: 'T' is the name of a local variable"},
        {"class Base { u8 T; }\ntypedef u8 T;", "2:12: 'T' is the name of a class field"},
        {"class Base { u8 a, T; }\ntypedef struct { u8 a; } T;", "2:26: 'T' is the name of a class field"},
        {"u8 T = 5;\nvoid f(void) { u8 T = 1;\n  typedef u8 T;\n}", "3:14: 'T' is the name of a local variable"},
    };
    for (const auto& c : variablesBefore) {
        const std::string expected = std::string(c.expected) +
                                     ": a typedef may not take it, since in brackets '(T)' would read as the type; "
                                     "give the type another name";
        EXPECT_EQ(expected, parseSource(c.source).firstErrorLocated()) << c.source;
    }
    // No clash: a struct's field, reached only after '.' or '->'; another letter case; a local
    // whose function ends before the typedef, or whose block or loop does; a prototype's
    // parameter; a parameter of another function; a variable of a block around the typedef's,
    // hidden only until the typedef's block ends.
    const char* accepted[] = {
        "void f(void) { u8 T = 13;\n  if (T) { typedef u8 T; }\n}",
        "void f(u8 T) {\n  u8 T = 1; { typedef u8 T; }\n}",
        "void f(u8 T) { if (T) { typedef u16 T; } }",
        "typedef u8 T;\nstruct S { u8 T; }\nvoid f(void) { S s; s.T = 1; }",
        "typedef u8 T;\nvoid f(u8 t) { u8 tt = (t) - 1; }",
        "void f(void) { u8 T = 1; }\ntypedef u8 T;",
        "void f(void) { u8 T = 1; }\nvoid g(void) { typedef u8 T; }",
        "void f(void) { { u8 T = 1; } typedef u8 T; }",
        "void f(void) { if (1) { u8 T = 1; } else { typedef u8 T; } }",
        "void f(void) { for (u8 T = 0; T < 3; T++) { } typedef u8 T; }",
        "void f(void) { for (u8 T in 0..3) T = T; { typedef u8 T; } }",
        "void f(u8 T);\nvoid g(void) { typedef u8 T; }",
        "class C { void m(u8 T) { } }\nvoid g(void) { typedef u8 T; }",
        "struct S { u8 T; }\ntypedef u8 T;",
    };
    for (const char* source : accepted) EXPECT_EQ("", parseSource(source).firstErrorLocated()) << source;
}

TEST(ParserErrors, ATypedefInABodyEndsWithItsBlock) {
    // While the typedef is in reach, in its block after it or in a block inside, a variable of its
    // name is refused as after a typedef of the file.
    const struct {
        const char* source;
        const char* expected;
    } inReach[] = {
        {"void f(void) {\n  typedef u8 T;\n  u8 T = 1;\n}", "3:6"},
        {"void f(void) {\n  typedef u8 T;\n  { u8 T = 1; }\n}", "3:8"},
        {"void f(void) {\n  { typedef u8 T;\n    for (u8 T = 0; T < 2; T++) { }\n  }\n}", "3:13"},
        {"void f(void) {\n  while (1) { typedef u8 T;\n    if (1) { u8 a, T; }\n  }\n}", "3:20"},
        {"u8 T = 5;\nvoid f(void) {\n  { typedef u8 T;\n    u8 T = 1;\n  }\n}", "4:8"},
        {"void f(void) {\n  typedef u8 T;\n  if (1) u8 T = 1;\n}", "3:13"},
    };
    for (const auto& c : inReach) {
        const std::string expected = std::string(c.expected) +
                                     ": 'T' is the name of a type (a typedef of 'u8'): a variable may not take it, "
                                     "since in brackets '(T)' reads as the type; give the variable another name";
        EXPECT_EQ(expected, parseSource(c.source).firstErrorLocated()) << c.source;
    }
    // After its block the name is free: for a variable of another function (whichever comes
    // first), of the same function, a loop's counter, a parameter of a later function; and for a
    // typedef of the file, which a typedef of a block only hid.
    const char* freed[] = {
        "void first(void) { typedef u16 Word; }\nvoid second(void) { u8 Word = 5; u8 a = (Word) - 1; }",
        "void f(void) { { typedef u8 Tiny; } u8 Tiny = 9; Tiny = (Tiny) + 1; }",
        "void f(void) { { typedef struct { u8 a; } P; } u8 P = 1; }",
        "void f(void) { { typedef u8 Op(u8 n); } u8 Op = 1; }",
        "void f(void) { while (1) { typedef u8 S; } for (u8 S = 0; S < 2; S++) { } }",
        "void main(void) { { typedef u8 Small; } }\nu8 later(u8 Small) { return (Small) + 1; }",
        "void f(void) { typedef u8 T; }\ntypedef u16 T;\nvoid g(void) { T t = (T) 5; }",
        "void f(void) { typedef u8 T; }\nu8 T = 5;\nclass C { u8 T; }",
    };
    for (const char* source : freed) EXPECT_EQ("", parseSource(source).firstErrorLocated()) << source;
    // A body written without braces is a block of its own, as the analysis reads it: what is
    // declared as the whole body of an if, an else, a loop ends with it, a typedef or a local.
    const char* bracelessBodyEnds[] = {
        "void f(u8 c) { if (c) typedef u16 T; u8 T = 3; }",
        "void f(u8 c) { if (c) c = 1; else typedef u16 T; u8 T = 3; }",
        "void f(u8 c) { if (c) c = 1; else if (c) typedef u16 T; else typedef u32 T; u8 T = 3; }",
        "void f(u8 c) { for (u8 i = 0; i < 2; i++) typedef u32 T; u16 T = 500; }",
        "void f(u8 c) { for (u8 i in 0..2) typedef u32 T; u16 T = 500; }",
        "void f(u8 c) { while (c) typedef u32 T; u16 T = 500; }",
        "void f(u8 c) { if (c) if (c) typedef u32 T; else typedef u8 T; u16 T = 500; }",
        "void f(u8 c) { if (c) u8 W = 3; typedef u16 W; W w = 500; }",
        "void f(u8 c) { if (c) c = 1; else u8 W = 3; typedef u16 W; }",
        "void f(u8 c) { for (u8 i = 0; i < 2; i++) u8 W = 3; typedef u16 W; }",
        "void f(u8 c) { while (c) u8 W = 3; typedef u16 W; }",
    };
    for (const char* source : bracelessBodyEnds)
        EXPECT_EQ("", parseSource(source).firstErrorLocated()) << source;
    // A loop's counter reaches into its body with braces or without: a typedef there may not take it.
    EXPECT_EQ(parseSource("void f(void) { for (u8 i = 0; i < 2; i++) { typedef u8 i; } }").firstError(),
              parseSource("void f(void) { for (u8 i = 0; i < 2; i++) typedef u8 i; }").firstError());
}

TEST(ParserErrors, TopLevelStopsAfterTheFirstFaultyDeclaration) {
    ParsedProgram p = parseSource("u8 a = 1; u8 b = ; u8 c = 3;");
    // "b" is kept with what could be parsed; "c" is never read.
    ASSERT_EQ(2u, p.decls().size());
    EXPECT_EQ("b", QZNodeCast<QZVariableDeclNode>(p.decls()[1])->varName());
}

TEST(ParserErrors, AnEarlierStageErrorYieldsAnEmptyProgram) {
    ParsedProgram p = parseSource("u8 a = `1;");
    EXPECT_TRUE(p.diagnostics->hasFatalError());
    EXPECT_TRUE(p.decls().empty());
}

TEST(ParserErrors, DeepNestingIsReportedNotOverflowed) {
    const std::string shapes[] = {
        "void f(void) { x = " + std::string(20000, '(') + "1; }",
        "void f(void) { x = " + std::string(20000, '-') + "1; }",
        "void f(void) { x = " + std::string(20000, '[') + "; }",
        "void f(void) " + std::string(20000, '{'),
        [] {
            std::string prefixes;
            for (int i = 0; i < 20000; ++i) prefixes += "inline: ";
            return "void f(void) { x = " + prefixes + "g(); }";
        }(),
    };
    for (const auto& source : shapes) {
        ParsedProgram p = parseSource(source);
        EXPECT_EQ("Nesting too deep (more than 400 levels)", p.firstError());
    }
    // An if inside an if is nesting; an else-if chain is a list (see ElseIfChainsAreNoNesting).
    std::string nested = "void f(void) { ";
    for (int i = 0; i < 5000; ++i) nested += "if (a) ";
    nested += "c; }";
    EXPECT_EQ("Nesting too deep (more than 400 levels)", parseSource(nested).firstError());
    std::string nestedInElse = "void f(void) { ";
    for (int i = 0; i < 5000; ++i) nestedInElse += "if (a) b; else { ";
    nestedInElse += "c; }";
    EXPECT_EQ("Nesting too deep (more than 400 levels)", parseSource(nestedInElse).firstError());
    std::string assignments = "void f(void) { ";
    for (int i = 0; i < 5000; ++i) assignments += "a = ";
    assignments += "1; }";
    EXPECT_EQ("Nesting too deep (more than 400 levels)", parseSource(assignments).firstError());
    // Type levels grow the type's name with each one, and typedefs can stack them.
    const std::string types[] = {
        "u8" + std::string(40000, '@') + " p;",
        [] {
            std::string stacked = "typedef u8" + std::string(300, '@') + " T0;";
            for (int i = 1; i < 200; ++i) {
                stacked += QZFormat(" typedef T%lu" + std::string(300, '@') + " T%lu;",
                                    static_cast<uint64_t>(i - 1), static_cast<uint64_t>(i));
            }
            return stacked;
        }(),
        [] {
            std::string arrays = "typedef u8[2] A0;";
            for (int i = 1; i < 1000; ++i) {
                arrays += QZFormat(" typedef A%lu[2] A%lu;", static_cast<uint64_t>(i - 1),
                                   static_cast<uint64_t>(i));
            }
            return arrays;
        }(),
    };
    for (const auto& source : types) {
        ParsedProgram p = parseSource(source);
        EXPECT_EQ("Nesting too deep (more than 400 levels)", p.firstError()) << source.substr(0, 40);
    }
    // Ordinary nesting stays well inside the bound.
    EXPECT_FALSE(parseSource("void f(void) { x = " + std::string(60, '(') + "1" + std::string(60, ')') + "; }")
                     .diagnostics->hasFatalError());
    EXPECT_FALSE(parseSource("u8" + std::string(300, '@') + " p;").diagnostics->hasFatalError());
}

// An else-if chain is as long as the user's list of cases: 20,000 arms read as one level, each
// arm's if the else of the one before, with the final else at the end.
TEST(ParserErrors, ElseIfChainsAreNoNesting) {
    std::string chain = "void f(void) { ";
    for (int i = 0; i < 20000; ++i) chain += "if (a == " + std::to_string(i) + ") { b = " + std::to_string(i) + "; } else ";
    chain += "c; }";
    ParsedProgram p = parseSource(chain);
    ASSERT_FALSE(p.diagnostics->hasFatalError()) << p.firstError();
    QZNodePtr at = bodyOfFirstFunction(p).at(0);
    int arms = 0;
    while (auto arm = QZNodeCast<QZIfNode>(at)) {
        EXPECT_EQ("(== a " + std::to_string(arms) + ")", render(arm->condition()));
        ++arms;
        at = arm->elseBlock();
    }
    EXPECT_EQ(20000, arms);
    EXPECT_EQ("c", render(QZNodeCast<QZExpressionStatementNode>(at)->expression()));
    // Inside an arm the bound holds as anywhere.
    EXPECT_EQ("Nesting too deep (more than 400 levels)",
              parseSource("void f(void) { if (a) b; else if (c) " + std::string(20000, '{')).firstError());
}

// Operator and postfix chains are built in a loop and are as long as the source makes them;
// freeing such a tree once recursed per link and overflowed the stack.
TEST(ParserErrors, LongChainsAreParsedAndFreedWithoutDeepRecursion) {
    const std::string chains[] = {
        [] {
            std::string sum = "void f(void) { x = a";
            for (int i = 0; i < 1000000; ++i) sum += " + a";
            return sum + "; }";
        }(),
        [] {
            std::string members = "void f(void) { x = a";
            for (int i = 0; i < 100000; ++i) members += ".b";
            return members + "; }";
        }(),
        "void f(void) { x = a" + std::string(100000, '+') + "; }",
        [] {
            std::string calls = "void f(void) { x = g";
            for (int i = 0; i < 30000; ++i) calls += "()[1].m(2)->n";
            return calls + "; }";
        }(),
    };
    for (const auto& source : chains) {
        ParsedProgram p = parseSource(source);
        EXPECT_FALSE(p.diagnostics->hasFatalError()) << source.substr(0, 40) << p.firstError();
        ASSERT_EQ(1u, p.decls().size());
    }
}

TEST(ParserErrors, RandomTokenSoupEndsWithDiagnostics) {
    const char* const vocabulary[] = {
        "(",     ")",      "((",     "))",    "{",     "}",      "[",      "]",       ";",     ",",
        ":",     "?",      "=",      "+=",    "+",     "-",      "@",      "&",       "<",     ">",
        ".",     "..",     "...",    "->",    "++",    "u8",     "u16",    "string",  "void",  "auto",
        "x",     "y",      "Foo",    "main",  "banked", "weak",  "1",      "$FF",     "2.5",   "'a'",
        "\"s\"", "if",     "else",   "while", "for",   "in",     "return", "switch",  "case",  "default",
        "struct", "enum",  "class",  "protocol", "typedef", "use", "new",   "delete",  "retain", "release",
        "sizeof", "asm",   "static", "global", "inline", "step", "clobbers", "va_arg", "true", "#",
    };
    const size_t vocabularySize = sizeof(vocabulary) / sizeof(vocabulary[0]);
    std::mt19937 random(20240601);
    int withErrors = 0;
    for (int round = 0; round < 400; ++round) {
        std::string source;
        size_t length = 1 + random() % 80;
        for (size_t i = 0; i < length; ++i) {
            source += vocabulary[random() % vocabularySize];
            source += (random() % 5 == 0) ? "\n" : " ";
        }
        ParsedProgram p = parseSource(source);
        ASSERT_TRUE(p.program) << source;
        if (p.diagnostics->hasFatalError()) ++withErrors;
    }
    EXPECT_GT(withErrors, 350);
}

}  // namespace

// After an error the parser unwinds without reporting the blocks it leaves unclosed or the
// tokens right after the error. Parameters left unnamed, as a C prototype leaves them, are one
// mistake however many there are.
TEST(ParserErrors, EachMistakeGivesOneError) {
    struct Case {
        const char* source;
        size_t errors;
    };
    const Case cases[] = {
        {"void f(void) { u8 x = ; }\nvoid g(void) { }\n", 1},
        {"void f(void) { Widgte@ w; }\n", 1},
        {"class C { void m(void) { if (x) { while (y) { z = ; } } } }\n", 1},
        {"void f(void) { u8 x = 5 }\n", 1},
        {"void f(u8, u8) { }\n", 1},
        {"void f(u8 a, u8, u16 b, u8) { }\n", 1},
    };
    for (const Case& c : cases) {
        ParsedProgram p = parseSource(c.source);
        std::string all;
        for (const QZDiagnostic& d : p.diagnostics->diagnostics())
            all += d.location().description() + " " + d.message() + "\n";
        EXPECT_EQ(c.errors, p.diagnostics->errorCount()) << c.source << all;
    }
}
