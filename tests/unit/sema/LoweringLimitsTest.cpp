// Constructs no code is made for are refused by the analysis at the construct, each with what to
// write instead; the right programs written next to them stay accepted.
#include <gtest/gtest.h>

#include "AnalyzeSource.h"

namespace {

const char* const kDecls =
    "void _putc(u8 c);\n"
    "enum Colour = [Red, Green, Blue = 7];\n"
    "struct Pt { u8 x; u8 y; }\n"
    "class K { u8 v; u8 val() { return v; } void setVal(u8 n) { v = n; } }\n"
    "class Bag { u8 items[3]; u16 enumLength() { return 3; } u8 enumAt(u16 i) { return items[i]; } u8, u8 pair() { return 1, 2; } }"
    " class Bytes { u8 enumLength() { return 2; } u8 enumAt(u8 i) { return i; } }"
    " class Mixed { u8 enumLength() { return 2; } u8 enumAt(u16 i) { return 0; } }"
    " class Signed { i16 enumLength() { return 2; } u8 enumAt(u16 i) { return 0; } }"
    " class Narrow { u16 enumLength() { return 300; } u8 enumAt(u8 i) { return i; } }"
    " class TwoIndexes { u8 enumLength() { return 1; } u8 enumAt(u8 i, u8 j) { return i; } }"
    " class Asked { u8 enumLength(u8 n) { return n; } u8 enumAt(u8 i) { return i; } }"
    " protocol HalfWalk { u8 enumLength(); } protocol Walk { u8 enumLength(); u8 enumAt(u8 i); }\n"
    "u8, u8 two() { return 1, 2; }\n"
    "u8 ga; u8 gb;\n";

// The refusal of an enumerable class whose methods the loop cannot call, for collection type T.
#define ENUM_SIGNATURES(T)                                                                                        \
    "a for-in over a '" T "' calls 'u8 enumLength()' or 'u16 enumLength()' and 'enumAt(u8 i)' or 'enumAt(u16 i)' " \
    "returning one element, with an index no narrower than the count"

struct LimitCase {
    const char* name;
    const char* body;     // the statements of `void f(u8 n, float fl)`, on line 9 of the source
    const char* error;    // the one error expected, or "" for a program that must be accepted
    unsigned column = 0;  // where the error stands on line 9 (0: not checked)
};

const LimitCase kLimitCases[] = {
    // Refused, one row per construct.
    {"switch", "switch (n) { case 1: _putc(1); }", "'switch' is not supported: write an if / else if chain", 1},
    {"struct in a function", "struct P { u8 x; } P p;",
     "struct 'P' is declared inside a function, which is not supported: declare it at the top level", 1},
    {"void variable", "void v;",
     "variable 'v' has type void, which holds no value: give it a type such as u8, or 'pointer' for an untyped "
     "pointer"},
    {"pointer minus pointer of two element types", "u8 a[4]; u16 w[2]; u8@ p = &a[0]; u16@ q = &w[0]; i16 d = q - p;",
     "pointer minus pointer needs two pointers to one element type (got 'u16@' and 'u8@'): cast one of them"},
    {"++ on a property", "K@ k = new K(); k.val++;",
     "'++' on the property 'val' is not supported: write 'k.val = k.val + 1'"},
    {"-- on a property of a receiver without a name", "K@ ks[2]; ks[0] = new K(); ks[0].val--;",
     "'--' on the property 'val' is not supported: write 'o.val = o.val - 1'"},
    {"++ through @", "u8 a = 1; u8@ p = &a; (@p)++;", "'++' through '@' is not supported: write '@p = @p + 1'"},
    {"++ on a bool", "bool b = false; b++;", "'++' on 'b' of type 'bool' has no meaning: only integers count up and down"},
    {"-- on an object pointer", "K@ k = new K(); k--;",
     "'--' on 'k' of type 'K@' has no meaning: only integers count up and down"},
    {"prefix <", "u16 w = 4660; u8 lo = <w;", "prefix '<' is not an operator of qz: for the low byte write 'v & 255'"},
    {"prefix >>>", "u8 r = >>>n;", "prefix '>>>' is not an operator of qz: for a shift write 'v >> n'"},
    {"multi-value method call", "Bag@ b = new Bag(); u8 x; u8 y; (x, y) = b.pair();",
     "a method call that returns several values is not supported in a tuple assignment: return them from a "
     "function instead"},
    {"tuple into globals", "u8 x; (ga, x) = two();",
     "a tuple assignment can only store into local variables: assign 'ga' into a local first, then copy it"},
    {"tuple into a field", "Pt p; u8 x; (x, p.y) = two();",
     "a tuple assignment can only store into local variables: assign 'p.y' into a local first, then copy it", 17},
    {"tuple into an element", "u8 a[4]; u8 x; (a[n + 1], x) = two();",
     "a tuple assignment can only store into local variables: assign 'a[n + 1]' into a local first, then copy it",
     17},
    {"tuple into a member through a pointer", "Pt s; Pt@ q = &s; u8 x; (q->x, x) = two();",
     "a tuple assignment can only store into local variables: assign 'q->x' into a local first, then copy it", 26},
    {"slice outside for-in", "u8 a[4]; u8 b = a[1..2];",
     "a slice or range is only supported as the collection of a for-in loop (for (u8 v in a[1..3])): index the "
     "elements, or take '&a[1]' for a pointer"},
    {"for-in over a member array", "Bag@ b = new Bag(); for (u8 v in b.items) { _putc(v); }",
     "a for-in over an array is only supported over an array variable: copy the elements into a local array, or "
     "loop over an index (for (u8 i = 0; i < n; i++))"},
    {"for-in over an open pointer slice", "u8 a[4]; u8@ p = &a[0]; for (u8 v in p[1..]) { _putc(v); }",
     "a for-in over a pointer needs the end of its slice: write p[1..n]"},
    {"for-in over an integer", "for (u8 v in n) { _putc(v); }",
     "a for-in cannot loop over a value of type 'u8': loop over an array, a slice (a[1..3]), a range (0..n) or an "
     "Enumerable object"},
    {"for-in over a struct", "Pt s; for (u8 v in s) { _putc(v); }",
     "a for-in cannot loop over a value of type 'Pt': loop over an array, a slice (a[1..3]), a range (0..n) or an "
     "Enumerable object"},
    {"for-in over a plain object", "K@ k = new K(); for (u8 v in k) { _putc(v); }",
     "a for-in over a 'K@' needs the class to define enumLength and enumAt (the Enumerable protocol)"},
    {"for-in over a protocol without enumAt", "HalfWalk@ h = 0; for (u8 v in h) { _putc(v); }",
     "a for-in over a 'HalfWalk@' needs the protocol to declare enumLength and enumAt (the Enumerable protocol)"},
    // The loop calls enumLength and enumAt with the types they declare, within what its counter holds.
    {"for-in over a signed count", "Signed@ s = new Signed(); for (u8 v in s) { _putc(v); }", ENUM_SIGNATURES("Signed@")},
    {"for-in with an index narrower than the count", "Narrow@ s = new Narrow(); for (u8 v in s) { _putc(v); }",
     ENUM_SIGNATURES("Narrow@")},
    {"for-in over enumAt with two indexes", "TwoIndexes@ s = new TwoIndexes(); for (u8 v in s) { _putc(v); }",
     ENUM_SIGNATURES("TwoIndexes@")},
    {"for-in over enumLength with a parameter", "Asked@ s = new Asked(); for (u8 v in s) { _putc(v); }",
     ENUM_SIGNATURES("Asked@")},
    {"! on a struct", "Pt s; if (!s) { _putc(1); }", "'!' cannot test a 'Pt' value: test one of its fields"},
    // Floats have no bits to operate on.
    {"float %", "float g = fl % 2.0;",
     "operator '%' is not defined on 'float': write x - (i32)(x / y) * y, or convert to an integer first ((u16)x % "
     "n)"},
    {"float &", "u8 g = fl & 1;", "operator '&' is not defined on 'float': convert the value to an integer first ((u16)x)"},
    {"float |", "float g = fl | fl;", "operator '|' is not defined on 'float': convert the value to an integer first ((u16)x)"},
    {"float ^", "float g = 1 ^ fl;", "operator '^' is not defined on 'float': convert the value to an integer first ((u16)x)"},
    {"double <<", "double d = 1.5; double g = d << 1;",
     "operator '<<' is not defined on 'double': convert the value to an integer first ((u16)x)"},
    {"float >>", "float g = fl >> 1;", "operator '>>' is not defined on 'float': convert the value to an integer first ((u16)x)"},
    {"float ~", "float g = ~fl;", "operator '~' is not defined on 'float': convert the value to an integer first ((u16)x)"},
    {"float %=", "fl %= 2.0;",
     "operator '%' is not defined on 'float': write x - (i32)(x / y) * y, or convert to an integer first ((u16)x % "
     "n)"},
    // Member operators on structs.
    {"-> on a struct value", "Pt p; p->x = 5;", "'->' needs a pointer, and 'p' is a struct value: write 'p.x'"},
    {". on a struct pointer", "Pt p; Pt@ q = &p; q.x = 5;", "'.' on 'q', a pointer to a struct: write 'q->x'"},
    // Compound assignment on what has no arithmetic.
    {"+= on a struct", "Pt p; p += 1;",
     "a compound assignment cannot compute on 'p' of type 'Pt': only numbers and pointers do arithmetic; assign "
     "the new value with '='"},
    {"+= on a bool", "bool b = false; b += 1;",
     "a compound assignment cannot compute on 'b' of type 'bool': only numbers and pointers do arithmetic; assign "
     "the new value with '='"},

    // Accepted: what users write next to each of them.
    {"enum locals and members", "Colour c = Green; Colour cs[2]; cs[0] = Blue; u8 v = Red; c++;", ""},
    {"pointer arithmetic", "u8 a[4]; u8@ p = &a[0]; p = p + 1; p += 1; u8 b = @p; u8 e = p[1];", ""},
    {"integer steps", "u8 a[3]; Pt s; n++; --n; a[1]++; s.x--; K@ k = new K(); k.v++;", ""},
    {"for-in forms", "u8 a[4]; u8@ p = &a[0]; Bag@ b = new Bag(); for (u8 v in a) { _putc(v); } "
                     "for (u8 v in a[1..2]) { _putc(v); } for (u8 v in p[0..2]) { _putc(v); } "
                     "for (u8 v in 0..3) { _putc(v); } for (u8 v in b) { _putc(v); } "
                     "for (u8 v in new Bytes()) { _putc(v); } for (u8 v in new Mixed()) { _putc(v); } "
                     "Walk@ w = 0; for (u8 v in w) { _putc(v); }",
     ""},
    {"tuples into locals", "u8 x; (x, u8 y) = two(); (n, x) = two();", ""},
    {"float arithmetic", "float g = fl * 2.0 + fl / 3.0 - 1.0; g += 1.0; g = -g; if (!fl) { _putc(1); }", ""},
    {"members and addresses", "Pt p; Pt@ q = &p; p.x = 1; q->y = 2; u8@ a = &p.x; u8 arr[2]; u8@ e = &arr[1]; "
                              "u8@ same = &@a;", ""},
    {"float and pointer steps", "u8 a[4]; u8@ p = &a[0]; p++; --p; fl++; --fl; double d = 1.0; d--;", ""},
    {"pointer minus pointer", "u8 a[4]; u8@ p = &a[0]; u8@ q = &a[3]; i16 d = q - p; u16 e = (u16)(q - p);", ""},
    {"integer bit operators", "u16 w = n % 3 | n & 1 ^ n << 2 >> 1; w = ~w; w %= 5; w <<= 1;", ""},
};

}  // namespace

TEST(LoweringLimits, EachConstructIsRefusedAtItsLineAndItsNeighboursAreAccepted) {
    for (const LimitCase& c : kLimitCases) {
        const std::string source = std::string(kDecls) + "void f(u8 n, float fl) {\n" + c.body + "\n}\n";
        QZAnalyzedSource a = analyzeSource(source);
        ASSERT_TRUE(a.analyzer) << c.name << ": " << a.engine->renderAll();
        if (!*c.error) {
            EXPECT_TRUE(a.errors().empty()) << c.name << ": " << a.engine->renderAll();
            continue;
        }
        EXPECT_EQ(std::vector<std::string>{c.error}, a.errors()) << c.name;
        for (const QZDiagnostic& d : a.diagnostics()) {
            if (d.level() != QZDiagnosticLevel::Error) continue;
            EXPECT_EQ(9u, d.location().line()) << c.name;
            if (c.column) {
                EXPECT_EQ(c.column, d.location().column()) << c.name;
            }
        }
    }
}

TEST(LoweringLimits, AClassInstanceReturnedByValueIsRefusedAtTheFunction) {
    QZAnalyzedSource a = analyzeSource(std::string(kDecls) + "K make() { K k; return k; }\n"
                                                              "K@ fine() { return new K(); }\n");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(std::vector<std::string>{"'make' returns a class instance by value, which is not supported: return a "
                                       "pointer, 'K@'"},
              a.errors());
    ASSERT_FALSE(a.diagnostics().empty());
    EXPECT_EQ(8u, a.diagnostics()[0].location().line());
}
