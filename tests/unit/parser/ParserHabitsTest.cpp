// C and Java habits the parser refuses: the message it gives for the line stays, and a note after
// it says what qz writes; a method named by a keyword is one error, not a cascade.
#include <gtest/gtest.h>

#include "ParseHelpers.h"
#include "common/Format.h"

namespace {

std::vector<std::string> located(const ParsedProgram& parsed) {
    std::vector<std::string> out;
    for (const QZDiagnostic& d : parsed.diagnostics->diagnostics()) {
        const char* level = d.level() == QZDiagnosticLevel::Error ? "error" : d.level() == QZDiagnosticLevel::Warning ? "warning" : "note";
        out.push_back(QZFormat("%@ %lu:%lu %@", level, d.location().line(), d.location().column(), d.message()));
    }
    return out;
}

struct HabitCase {
    const char* name;
    const char* source;
    std::vector<std::string> diagnostics;  // the first ones, in order
};

TEST(ParserHabits, EachHabitGetsItsMessageThenWhatQzWrites) {
    const HabitCase cases[] = {
        {"C hex", "void f(void) { u8 a = 0x41; }",
         {"error 1:24 Expected ';' but found 'x41'", "note 1:24 hex is written $41"}},
        {"modulo without blanks", "void f(u8 n) { u8 b = n%10; }",
         {"error 1:24 Expected ';' but found '%10'", "note 1:24 '%10' reads as a binary number: write 'n % 10'"}},
        {"array of arrays", "void f(void) { u8 m[8][16]; }",
         {"error 1:23 Expected ';' but found '['",
          "note 1:23 an array of arrays is declared through a type for its rows: 'typedef u8[16] Row;' then "
          "'Row m[8];'"}},
        {"const", "void f(void) { const u8 k = 3; }",
         {"error 1:22 Expected ';' but found 'u8'", "note 1:22 qz has no 'const': write '#define k 3' for a constant"}},
        {"do-while", "void f(void) { u8 i = 0; do { i++; } while (i < 3); }",
         {"error 1:29 Expected ';' but found '{'",
          "note 1:29 qz has no do-while loop: write 'while (true) { ...; if (!(condition)) { break; } }'"}},
        {"C enum", "enum K { A, B = 4 };",
         {"error 1:8 Expected '=' but found '{'", "note 1:8 an enum lists its members in brackets: 'enum K = [A, B = 4];'"}},
        {"two characters in quotes", "void f(void) { u16 c = 'AB'; }",
         {"error 1:25 Expected ';' but found 'AB'",
          "note 1:25 a character literal holds one character: write 'A', or \"AB\" for a string"}},
        {"swap by tuple", "void f(void) { u8 x = 1; u8 y = 2; (x, y) = (y, x); }",
         {"error 1:47 Expected ')' but found ','",
          "note 1:47 '(a, b) = ...' takes the results of one call; to swap two values go through a temporary: "
          "'u8 t = a; a = b; b = t;'"}},
    };
    for (const HabitCase& c : cases) {
        std::vector<std::string> got = located(parseSource(c.source));
        if (got.size() > c.diagnostics.size()) got.resize(c.diagnostics.size());
        EXPECT_EQ(got, c.diagnostics) << c.name;
    }
}

TEST(ParserHabits, RightFormsGetNoNote) {
    // The forms the notes point to parse, and a binary literal after an operator is one.
    for (const char* source : {"typedef u8[16] Row; Row m[8];", "enum K = [A, B = 4];",
                               "void f(u8 n) { u8 b = n % 10; u8 c = n & %1010; u8 h = $41; }",
                               "void f(void) { u8 i = 0; while (true) { i++; if (!(i < 3)) { break; } } }"}) {
        EXPECT_EQ(located(parseSource(source)), std::vector<std::string>{}) << source;
    }
}

TEST(ParserHabits, AMethodNamedByAKeywordIsOneError) {
    ParsedProgram parsed = parseSource(
        "class A {\n"
        "    u8 ok() { return 2; }\n"
        "    void use() { u8 x = 1; }\n"
        "    u8 @ while(u8 k) { return 0; }\n"
        "}");
    EXPECT_EQ(located(parsed),
              (std::vector<std::string>{
                  "error 3:10 Expected 'identifier' but found 'use'",
                  "note 3:10 'use' is a keyword of qz and cannot name a method: choose another name",
                  "error 4:10 Expected 'identifier' but found 'while'",
                  "note 4:10 'while' is a keyword of qz and cannot name a method: choose another name",
              }));
    auto cls = QZNodeCast<QZClassDeclNode>(parsed.decls().front());
    ASSERT_TRUE(cls);
    ASSERT_EQ(cls->methods().size(), 1u);
    EXPECT_EQ(cls->methods().front()->methodName(), "ok");
}

TEST(ParserHabits, AnOpenBlockIsReportedAtTheEndOfTheWrittenText) {
    // Blank lines and a comment after the last token do not move the place past the user's text.
    ParsedProgram parsed = parseSource("void main() {\n    u8 x = 1;\n    if (x) {\n        x = 2;\n// end\n\n\n");
    EXPECT_EQ(parsed.firstErrorLocated(), "4:15: Expected '}' or '))' to end block");
}

}  // namespace
