// Types the analysis gives expressions: operators (with shift widening and constant typing),
// literals, ranges, subscripts, member accesses, identifiers, "new", "sizeof" and casts.
#include <gtest/gtest.h>

#include "AnalyzeSource.h"
#include "LocatedErrors.h"
#include "frontend/PointerType.h"
#include "NodeFinder.h"

namespace {

const char* kPrelude =
    "struct P { u16 length; i8 dx; }\n"
    "class Counter { u16 total; u8 count(void) { return 1; } }\n";

// The type "auto r = <expr>;" infers inside a function that declares the given locals.
std::string typeOf(const std::string& locals, const std::string& expr, std::vector<std::string>* errors = nullptr) {
    QZAnalyzedSource a = analyzeSource(std::string(kPrelude) + "void f(void) { " + locals + " auto r = " + expr + "; }");
    if (!a.analyzer) return "<parse failed>";
    if (errors) *errors = a.errors();
    for (const auto& var : nodefinder::all<QZVariableDeclNode>(a.program)) {
        if (var->varName() == "r") return var->declaredType() ? var->declaredType()->displayName() : "<none>";
    }
    return "<missing>";
}

struct TypingCase {
    const char* locals;
    const char* expr;
    const char* type;
};

TEST(ExpressionTyping, OperatorTable) {
    const std::vector<TypingCase> cases = {
        {"u8 x = 0;", "x << 8", "u16"},
        {"u8 x = 0;", "x << 9", "u32"},
        {"u8 x = 0;", "x << 3", "u8"},
        {"i8 y = 0;", "y << 8", "i16"},
        {"u8 x = 0;", "x >> 8", "u8"},
        {"u8 x = 0; u8 n = 8;", "x << n", "u8"},
        // whatever the count's type, a shift is of the value shifted
        {"u8 x = 0; i8 c = 0;", "x >> c", "u8"},
        {"u8 x = 0; u16 k = 0;", "x << k", "u8"},
        {"i8 s = 0; u32 n = 0;", "s >> n", "i8"},
        {"bool l = true; u16 k = 0;", "l << k", "u8"},
        {"u8 x = 0; u16 k = 0;", "x <: k", "u8"},
        {"u16 w = 0;", "w << 16", "u32"},
        {"", "200 + 100", "u16"},
        {"", "1 << 15", "u16"},
        {"", "3 < 5", "bool"},
        {"", "2 - 5", "i8"},
        {"", "7 / 0", "u8"},
        {"", "7 % 0", "u8"},
        {"", "5 / 2", "u8"},
        {"", "300 * 300", "u32"},
        {"u8 a = 0; i16 b = 0;", "a < b", "bool"},
        {"u8 a = 0; u8 b = 0;", "a && b", "bool"},
        {"u8 a = 0; float f = 0;", "a * f", "float"},
        {"", "-5", "i8"},
        {"", "-128", "i8"},
        {"", "-129", "i16"},
        {"", "-32768", "i16"},
        {"", "-32769", "i32"},
        {"u8 x = 0;", "-x", "i16"},
        {"u8 x = 0;", "~x", "u8"},
        {"u8 x = 0;", "!x", "bool"},
        {"u16 x = 0;", "&x", "u16@"},
        {"u16@ p = 0;", "@p", "u16"},
        {"u16 x = 0;", "@x", "u8"},
        {"i16 x = 0;", "x++", "i16"},
        {"i16 x = 0;", "++x", "i16"},
    };
    for (const TypingCase& c : cases) EXPECT_EQ(typeOf(c.locals, c.expr), c.type) << c.locals << " " << c.expr;
}

// What an operator over integers of both signs, bools and negated or complemented unsigned values
// computes in: a type that holds every value its operands can have.
TEST(ExpressionTyping, OperandsAreHeldByWhatTheyComputeIn) {
    const std::vector<TypingCase> cases = {
        // a signed with an unsigned operand: the narrowest signed type holding both
        {"u8 a = 0; i8 b = 0;", "a + b", "i16"},
        {"u8 a = 0; i8 b = 0;", "a * b", "i16"},
        {"u8 a = 0; i16 b = 0;", "a - b", "i16"},
        {"u16 a = 0; i8 b = 0;", "a / b", "i32"},
        {"u16 a = 0; i16 b = 0;", "a % b", "i32"},
        {"u32 a = 0; i32 b = 0;", "a + b", "i32"},
        {"u8 a = 0; i8 b = 0;", "a & b", "i16"},
        {"u8 a = 0; u8 b = 0;", "a + b", "u8"},
        {"i8 a = 0; i16 b = 0;", "a + b", "i16"},
        // a written number holds only its own value; a negative mask is a bit pattern
        {"i8 y = 0;", "y + 1", "i8"},
        {"i8 y = 0;", "y + 200", "i16"},
        {"u8 x = 0;", "x + -1", "i16"},
        {"u16 w = 0;", "w - -1", "i32"},
        {"u16 w = 0;", "w & ~4", "u16"},
        {"u8 x = 0;", "x | -2", "u8"},
        {"u32 d = 0;", "d & ~1", "u32"},
        // conditionals by the same rule; two truths a truth
        {"u8 a = 0; bool c = true;", "c ? -1 : a", "i16"},
        {"u16 a = 0; i16 b = 0; bool c = true;", "c ? a : b", "i32"},
        {"u8 a = 0; u8 b = 0; bool c = true;", "c ? a : b", "u8"},
        {"u8 a = 0;", "a > 1 ? a < 2 : a == 3", "bool"},
        // a comparison is a bool; a bool in arithmetic is 0 or 1
        {"u8 a = 0; u8 b = 0;", "a == b", "bool"},
        {"float f = 0;", "f < 2.5", "bool"},
        {"u8 a = 0; u8 b = 0;", "(a > b) - (a < b)", "i8"},
        {"u8 a = 0;", "-(a > 1)", "i8"},
        {"u8 a = 0; u8 b = 0;", "a && b", "bool"},
        {"u16 a = 0; u32 b = 0;", "a || b", "bool"},
        {"u8 a = 0; u8 b = 0;", "(a && b) + (a || b)", "i8"},
        {"u8 a = 0;", "(a && a) * 200", "i16"},
        {"bool l = true;", "l + 28", "i8"},
        {"bool l = true;", "28 + l", "i8"},
        {"bool l = true;", "l * 200", "i16"},
        {"bool l = true; u8 d = 0;", "l + d", "u8"},
        {"bool l = true; i16 d = 0;", "d - l", "i16"},
        {"bool l = true; bool m = false;", "l & m", "bool"},
        {"bool l = true;", "l << 8", "u16"},
        // negation gives the signed type that holds the result; a complement keeps its type
        {"u16 x = 0;", "-x", "i32"},
        {"u32 x = 0;", "-x", "i32"},
        {"i8 x = 0;", "-x", "i8"},
        {"u16 x = 0;", "~x", "u16"},
        {"bool l = true;", "-l", "i8"},
        // shifts by a variable keep the left operand's type until something wider receives them
        {"u8 k = 0;", "1 << k", "u8"},
        {"u8 k = 0;", "(u16)(1 << k)", "u16"},
    };
    for (const TypingCase& c : cases) EXPECT_EQ(typeOf(c.locals, c.expr), c.type) << c.locals << " " << c.expr;
}

// A receiver wider than a complement or a written number shifted by a variable makes it compute
// in the receiver's type: assignments, initialisers, arguments, returns, casts and the other
// operand, through '&', '|', '^' and conditionals, and to such a shift through '+', '-' and '*';
// nothing else is retyped.
TEST(ExpressionTyping, AWiderReceiverWidensComplementsAndShiftsOfWrittenNumbers) {
    struct ReceiverCase {
        const char* source;
        const char* operatorText;  // which node: "~" or "<<"
        const char* type;
    };
    const std::vector<ReceiverCase> cases = {
        {"void f(u8 b) { u16 m = ~b; }", "~", "u16"},
        {"void f(u8 b) { u16 m = 0; m = ~b; }", "~", "u16"},
        {"void f(u8 b) { u16 m = 0; m &= ~b; }", "~", "u16"},
        {"u16 f(u16 w, u8 b) { return w & ~b; }", "~", "u16"},
        {"i32 f(u8 b) { return ~b; }", "~", "i32"},
        {"void g(u16 v) { } void f(u8 b) { g(~b); }", "~", "u16"},
        {"void f(u8 b, u16 w) { bool t = w == ~b; }", "~", "u16"},
        {"void f(u8 b) { u8 m = ~b; }", "~", "u8"},
        {"void f(u8 b, u16 w) { u16 m = w + (~b | 1); }", "~", "u16"},
        {"void f(u8 b, bool c) { u16 m = c ? ~b : 0; }", "~", "u16"},
        {"void f(u8 k) { u16 m = 1 << k; }", "<<", "u16"},
        {"void f(u8 k) { u32 m = 0; m = (1 << k) | 1; }", "<<", "u32"},
        {"u16 f(u8 k) { return 1 << k; }", "<<", "u16"},
        {"void f(u8 k, u16 w) { u16 m = w | (1 << k); }", "<<", "u16"},
        {"void f(u8 k, u8 h) { u16 m = h << k; }", "<<", "u8"},
        // through a sum, difference or product to the shift: `(1 << n) - 1` is the n-bit mask
        {"void f(u8 k) { u16 m = (1 << k) - 1; }", "<<", "u16"},
        {"void f(u8 k) { u16 m = 4 * (1 << k); }", "<<", "u16"},
        {"void f(u8 k, u16 w) { u16 m = w & ((1 << k) - 1); }", "<<", "u16"},
        {"u32 f(u8 k) { return (1 << k) + 3 * 2; }", "<<", "u32"},
        {"void f(u8 k) { u8 m = (1 << k) - 1; }", "<<", "u8"},
        // through a quotient, a negation, a complement and a right shift too; below 32 bits the
        // shift keeps its own sign: `1 << k` received as an i16 is the u16 32768 for k = 15
        {"void f(u8 k) { u16 m = ((1 << k) - 1) / 2; }", "<<", "u16"},
        {"void f(u8 k, u16 w) { u16 m = w & ~(1 << k); }", "<<", "u16"},
        {"void f(u8 k) { u16 m = (1 << k) >> 8; }", "<<", "u16"},
        {"void f(u8 k) { i16 m = -(1 << k); }", "<<", "u16"},
        {"void f(u8 k) { i16 m = (1 << k) >> 1; }", "<<", "u16"},
        {"void f(u8 k) { i32 m = -(1 << k); }", "<<", "i32"},
        {"void f(u8 k) { u16 m = ((1 << k) | 5) >> 8; }", "<<", "u16"},
        {"void f(u8 k, u16 w) { w &= ~((1 << k) - 1); }", "<<", "u16"},
        {"void f(u8 k) { u16 m = ~(1 << k) >> 8; }", "<<", "u16"},
        {"void f(u8 k) { i16 m = -(1 << k) >> 4; }", "<<", "u16"},
        {"void f(u8 k) { i16 m = (1 << k) / 4; }", "<<", "u16"},
        {"void f(u8 b) { u16 m = ~b + 0; }", "~", "u8"},
    };
    for (const ReceiverCase& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        ASSERT_TRUE(a.analyzer) << c.source;
        std::string found = "<none>";
        if (std::string(c.operatorText) == "~") {
            for (const auto& unary : nodefinder::all<QZUnaryExprNode>(a.program)) {
                if (unary->op() == QZUnaryOp::Complement) found = unary->resolvedType()->displayName();
            }
        } else {
            for (const auto& binary : nodefinder::all<QZBinaryExprNode>(a.program)) {
                if (binary->op() == QZBinaryOp::Shl) found = binary->resolvedType()->displayName();
            }
        }
        EXPECT_EQ(found, c.type) << c.source;
    }
}

TEST(ExpressionTyping, TwoMembersOfOneEnumAreThatEnum) {
    QZAnalyzedSource a = analyzeSource(
        "enum State = [Up, Down];\nenum Other = [Left, Right];\n"
        "void f(bool b) { State s = b ? Up : Down; auto t = b ? Up : Down; auto u = b ? Up : Left; }\n");
    ASSERT_TRUE(a.analyzer);
    EXPECT_TRUE(a.errors().empty()) << a.engine->renderAll();
    std::map<std::string, std::string> types;
    for (const auto& var : nodefinder::all<QZVariableDeclNode>(a.program)) {
        types[var->varName()] = var->declaredType() ? var->declaredType()->displayName() : "<none>";
    }
    EXPECT_EQ(types["t"], "State");
    EXPECT_EQ(types["u"], "u8");
}

// An array used as a conditional's arm stands for the pointer to its first element, so the
// conditional is a pointer to the element type, whichever arm the array is and whatever stands
// beside it: an array of another length, a pointer to the element type, a string, the null
// pointer 0; beside the untyped `pointer` it is that pointer, either way round, as C's void
// pointer is. Arms that point at different types are refused at the conditional, naming both.
TEST(ExpressionTyping, AConditionalOfArraysIsAPointerToTheirElement) {
    const char* arrays =
        "bool c = true; u8 a[2]; u8 b[3]; u16 w[2]; u16 v[4]; i32 ia[2]; P ps[2]; P qs[1]; u8[3] m[2];"
        " u8[3] n[4]; Counter@ dogs[2]; u8@ p = a; pointer any = a;";
    const std::vector<TypingCase> cases = {
        {arrays, "c ? a : b", "u8@"},
        {arrays, "c ? w : v", "u16@"},
        {arrays, "c ? ia : ia", "i32@"},
        {arrays, "c ? ps : qs", "P@"},
        {arrays, "c ? m : n", "u8[3]@"},
        {arrays, "c ? m[0] : n[3]", "u8@"},
        {arrays, "c ? dogs : dogs", "Counter@@"},
        {arrays, "c ? a : p", "u8@"},
        {arrays, "c ? p : b", "u8@"},
        {arrays, "c ? a : \"lit\"", "u8@"},
        {arrays, "c ? \"x\" : \"y\"", "u8@"},
        {arrays, "c ? a : 0", "u8@"},
        {arrays, "c ? 0 : w", "u16@"},
        {arrays, "c ? a : any", "pointer"},
        {arrays, "c ? any : w", "pointer"},
        {arrays, "c ? a : c ? b : \"z\"", "u8@"},
        {arrays, "(c ? w : v)[1]", "u16"},
        {arrays, "sizeof(c ? a : b)", "u16"},
    };
    for (const TypingCase& c : cases) {
        std::vector<std::string> errors;
        EXPECT_EQ(typeOf(c.locals, c.expr, &errors), c.type) << c.expr;
        EXPECT_TRUE(errors.empty()) << c.expr << ": " << (errors.empty() ? "" : errors.front());
    }
    const std::string decls = "struct P { u8 x; }\nstruct Q { u8 x; }\nu16 f(u8@ p) { return p[0]; }\n";
    expectLocatedErrors({
        {"arrays of u8 and u16", decls + "void g(bool c) {\n  u8 a[2];\n  u16 w[2];\n  u16@ q = c ? a : w;\n}",
         {"7:14: Conditional '?:' cannot choose between 'u8[2]' and 'u16[2]': an array stands for a pointer to its "
          "first element, and 'u8@' and 'u16@' point at different types; cast one arm to the other's type"}},
        {"arrays of two structs, as an argument",
         decls + "void g(bool c) {\n  P ps[2];\n  Q qs[3];\n  f(c ? ps : qs);\n}",
         {"7:7: Conditional '?:' cannot choose between 'P[2]' and 'Q[3]': an array stands for a pointer to its "
          "first element, and 'P@' and 'Q@' point at different types; cast one arm to the other's type"}},
        {"an array beside a pointer of another sign, returned",
         decls + "u8 ga[2];\nu8@ g(bool c, i8@ s) {\n  return c ? s : ga;\n}",
         {"6:12: Conditional '?:' cannot choose between 'i8@' and 'u8[2]': an array stands for a pointer to its "
          "first element, and 'i8@' and 'u8@' point at different types; cast one arm to the other's type"}},
        {"two pointers to different types", decls + "void g(bool c, u8@ p, u16@ q) {\n  pointer r = c ? p : q;\n}",
         {"5:17: Conditional '?:' cannot choose between 'u8@' and 'u16@': pointers to different types; cast one "
          "arm to the other's type"}},
        {"an array beside a number other than 0",
         decls + "void g(bool c, u8 n) {\n  u8 a[2];\n  f(c ? a : 5);\n  f(c ? n : a);\n}",
         {"6:7: Conditional '?:' cannot choose between 'u8[2]' and 'u8': only another address or the null pointer 0 "
          "stands beside an address",
          "7:7: Conditional '?:' cannot choose between 'u8' and 'u8[2]': only another address or the null pointer 0 "
          "stands beside an address"}},
        {"an array beside an object", decls + "class K { }\nvoid g(bool c, K@ k) {\n  u8 a[2];\n  pointer r = c ? a : k;\n}",
         {"7:17: Conditional '?:' cannot choose between 'u8[2]' and 'K@': an array stands for a pointer to its "
          "first element, and 'u8@' and 'K@' point at different types; cast one arm to the other's type"}},
        {"a cast makes the arms one type",
         decls + "void g(bool c) {\n  u8 a[2];\n  u16 w[2];\n  u8@ p = c ? a : (u8@)w;\n  f(c ? (u8@)w : a);\n}", {}},
    });
}

// A conditional whose arms reach objects gives an object pointer whichever order its arms stand
// in: a weak place's value is the object, not a weak place, and the untyped `pointer` beside an
// object stands for that object; without an object among the arms `pointer` stays untyped.
TEST(ExpressionTyping, AConditionalOfObjectsIsAnObjectPointer) {
    const char* objects = "bool c = true; Counter@ k = 0; weak:Counter@ w = 0; pointer any = 0;";
    const std::vector<TypingCase> cases = {
        {objects, "c ? k : k", "Counter@"},
        {objects, "c ? w : k", "Counter@"},
        {objects, "c ? k : w", "Counter@"},
        {objects, "c ? w : w", "Counter@"},
        {objects, "c ? w : 0", "Counter@"},
        {objects, "c ? 0 : w", "Counter@"},
        {objects, "c ? any : k", "Counter@"},
        {objects, "c ? k : any", "Counter@"},
        {objects, "c ? any : new Counter()", "Counter@"},
        {objects, "c ? any : w", "Counter@"},
        {objects, "c ? any : (c ? 0 : w)", "Counter@"},
        {objects, "c ? any : 0", "pointer"},
        {objects, "c ? any : any", "pointer"},
    };
    for (const TypingCase& c : cases) {
        std::vector<std::string> errors;
        EXPECT_EQ(typeOf(c.locals, c.expr, &errors), c.type) << c.expr;
        EXPECT_TRUE(errors.empty()) << c.expr << ": " << (errors.empty() ? "" : errors.front());
    }
}

// Objects of two classes give the nearest class both descend from, whichever arm each stands in,
// so a field or method only one of them has is not read through the other; a protocol pointer
// beside a class taking the protocol gives the protocol pointer, as do two classes apart taking
// it; nothing nearer in common, the root class.
TEST(ExpressionTyping, AConditionalOfTwoClassesIsTheirNearestCommonClass) {
    const std::string classes =
        "protocol Named { u8 name(); }\n"
        "class Animal { u8 legs; }\n"
        "class Dog : Animal <Named> { u8 bark; u8 name() { return 1; } }\n"
        "class Puppy : Dog { }\n"
        "class Cat : Animal { }\n"
        "class Rock { }\n"
        "class Tin <Named> { u8 name() { return 2; } }\n";
    const std::string locals = "bool c = true; Animal@ a = 0; Dog@ d = 0; Puppy@ p = 0; Cat@ k = 0; Rock@ r = 0;"
                               " Named@ n = 0; weak:Dog@ wd = 0; pointer any = 0; Tin@ t = 0;";
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"c ? d : a", "Animal@"},  {"c ? a : d", "Animal@"},  {"c ? p : d", "Dog@"},
        {"c ? d : p", "Dog@"},     {"c ? p : k", "Animal@"},  {"c ? k : p", "Animal@"},
        {"c ? wd : p", "Dog@"},    {"c ? p : wd", "Dog@"},    {"c ? n : d", "Named@"},
        {"c ? p : n", "Named@"},   {"c ? k : n", "Object@"},  {"c ? r : d", "Object@"},
        {"c ? p : t", "Named@"},   {"c ? t : k", "Object@"},
        {"c ? any : p", "Puppy@"}, {"c ? d : (c ? any : k)", "Animal@"},
    };
    for (const auto& [expr, type] : cases) {
        QZAnalyzedSource a =
            analyzeSource(classes + "void f(void) { " + locals + " auto r2 = " + expr + "; }");
        ASSERT_TRUE(a.analyzer) << expr;
        EXPECT_TRUE(a.errors().empty()) << expr << ": " << a.engine->renderAll();
        std::string found = "<missing>";
        for (const auto& var : nodefinder::all<QZVariableDeclNode>(a.program)) {
            if (var->varName() == "r2") found = var->declaredType() ? var->declaredType()->displayName() : "<none>";
        }
        EXPECT_EQ(found, type) << expr;
    }
    expectLocatedErrors({
        {"a field only one arm's class has",
         classes + "u8 f(bool c, Dog@ d, Animal@ a) {\n  return (c ? d : a).bark;\n}",
         {"9:21: No member 'bark' on type 'Animal'"}},
    });
}

TEST(ExpressionTyping, LiteralsRangesAndSubscripts) {
    const std::vector<TypingCase> cases = {
        {"", "255", "u8"},         {"", "256", "u16"},          {"", "65535", "u16"},
        {"", "65536", "u32"},      {"", "'a'", "u8"},           {"", "true", "bool"},
        {"", "4.5", "float"},      {"", "\"hi\"", "u8@"},
        {"u8 a = 0; i16 b = 0;", "a..b", "u16"},
        {"u8 a = 0; float b = 0;", "a..b", "u32"},
        {"u8 a = 0; u8 b = 0;", "a..b", "u8"},
        {"u16 w = 0;", "w[1]", "u8"},
        {"i16[4] v;", "v[1]", "i16"},
        {"i32@ p = 0;", "p[1]", "i32"},
        {"P@ p = 0;", "p.length", "u16"},
        {"P s;", "s.length", "u16"},
        {"P s;", "s.dx", "i8"},
        {"Counter@ c = 0;", "c.count", "u8"},
        {"Counter@ c = 0;", "c.total", "u16"},
        {"u8 a = 0; i16 b = 0;", "a ? a : b", "i16"},
        {"u8 x = 0;", "sizeof(x)", "u16"},
        {"", "sizeof(i32)", "u16"},
        {"", "new Counter", "Counter@"},
    };
    for (const TypingCase& c : cases) EXPECT_EQ(typeOf(c.locals, c.expr), c.type) << c.locals << " " << c.expr;
}

TEST(ExpressionTyping, AMemberThatMatchesNothingIsReportedWithItsType) {
    std::vector<std::string> errors;
    EXPECT_EQ(typeOf("P s;", "s.nothing", &errors), "u8");
    EXPECT_EQ(errors, std::vector<std::string>{"No member 'nothing' on type 'P'"});
    EXPECT_EQ(typeOf("Counter@ c = 0;", "c.nothing", &errors), "u8");
    EXPECT_EQ(errors, std::vector<std::string>{"No member 'nothing' on type 'Counter'"});
    EXPECT_EQ(typeOf("u16 w = 0;", "w.lo", &errors), "u8");
    EXPECT_EQ(errors, std::vector<std::string>{"No member 'lo' on type 'u16'"});
}

// A protocol pointer reaches methods only: property syntax through it names the calls to write.
TEST(ExpressionTyping, PropertySyntaxThroughAProtocolShowsTheCalls) {
    const std::string declarations = "protocol Sized { u8 size(void); void setSize(u8 s); u8 weight(void); }\n"
                                     "class Box <Sized> { u8 n; u8 size(void) { return n; } void setSize(u8 s) { n = s; }\n"
                                     "    u8 weight(void) { return 1; } }\n";
    const std::vector<LocatedCase> cases = {
        {"read",
         declarations + "u8 f(Sized@ z) { return z.size; }",
         {"4:26: No member 'size' on type 'Sized': properties are reached through a class pointer; through the "
          "protocol 'Sized', call its methods ('z.size()', 'z.setSize(v)')"}},
        {"assigned",
         declarations + "void f(Sized@ z) { z.size = 9; }",
         {"4:21: No member 'size' on type 'Sized': properties are reached through a class pointer; through the "
          "protocol 'Sized', call its methods ('z.size()', 'z.setSize(9)')"}},
        {"a getter alone, assigned from a variable",
         declarations + "void f(Sized@ z, u8 w) { z.weight = w; }",
         {"4:27: No member 'weight' on type 'Sized': properties are reached through a class pointer; through the "
          "protocol 'Sized', call its methods ('z.weight()')"}},
        {"a name the protocol does not have",
         declarations + "u8 f(Sized@ z) { return z.colour; }",
         {"4:26: No member 'colour' on type 'Sized'"}},
    };
    expectLocatedErrors(cases);
}

TEST(ExpressionTyping, GetterIsRecordedUnlessTheMemberIsAssigned) {
    QZAnalyzedSource a = analyzeSource(
        "class Base { u8 level(void) { return 1; } }\n"
        "class Box : Base { u16 level; }\n"
        "void f(Box@ b) { u8 r = b.level; b.level = 2; }\n");
    ASSERT_TRUE(a.analyzer);
    EXPECT_TRUE(a.errors().empty()) << a.engine->renderAll();
    auto accesses = nodefinder::all<QZMemberAccessNode>(a.program);
    ASSERT_EQ(accesses.size(), 2u);
    EXPECT_TRUE(accesses[0]->resolvedGetterMethod());
    EXPECT_EQ(accesses[0]->resolvedGetterClass(), "Base");
    EXPECT_EQ(accesses[0]->resolvedType()->displayName(), "u8");
    EXPECT_FALSE(accesses[1]->resolvedGetterMethod());
    EXPECT_EQ(accesses[1]->resolvedType()->displayName(), "u16");
}

// Inside its own accessor, `self.name` is the field: the setter's store and the getter's read
// call nothing. Elsewhere the same member still goes through the accessor.
TEST(ExpressionTyping, OwnAccessorReachesItsField) {
    QZAnalyzedSource a = analyzeSource(
        "class P {\n"
        "    u16 score;\n"
        "    u8 level;\n"
        "    void setScore(u16 score) { self.score = score; }\n"
        "    u8 level() { return self.level; }\n"
        "    void setLevel(u8 v) { self.level = v; }\n"
        "    void other(P@ p) { p.score = 2; self.level = 3; u8 r = self.level; }\n"
        "}\n");
    ASSERT_TRUE(a.analyzer);
    EXPECT_TRUE(a.errors().empty()) << a.engine->renderAll();
    auto assignments = nodefinder::all<QZAssignExprNode>(a.program);
    ASSERT_EQ(assignments.size(), 4u);
    EXPECT_FALSE(assignments[0]->resolvedSetterMethod());  // self.score in setScore
    EXPECT_FALSE(assignments[1]->resolvedSetterMethod());  // self.level in setLevel
    ASSERT_TRUE(assignments[2]->resolvedSetterMethod());   // p.score elsewhere
    EXPECT_EQ(assignments[2]->resolvedSetterMethod()->methodName(), "setScore");
    ASSERT_TRUE(assignments[3]->resolvedSetterMethod());   // self.level in another method
    EXPECT_EQ(assignments[3]->resolvedSetterMethod()->methodName(), "setLevel");
    std::vector<bool> getters;
    for (const auto& access : nodefinder::all<QZMemberAccessNode>(a.program)) {
        getters.push_back(static_cast<bool>(access->resolvedGetterMethod()));
    }
    // self.score, self.level (in level()), self.level, p.score, self.level, self.level (read)
    EXPECT_EQ(getters, (std::vector<bool>{false, false, false, false, false, true}));
}

// The link from a property use to its accessor does not own the accessor: a method whose body
// reaches itself through property syntax (here a setter that clamps by setting itself) would
// otherwise keep its own declaration, and the whole tree with it, alive after the program goes.
TEST(ExpressionTyping, AccessorLinksDoNotKeepTheTreeAlive) {
    QZMethodLink setter;
    {
        QZAnalyzedSource a = analyzeSource(
            "class P {\n"
            "    u8 lvl;\n"
            "    void setLevel(u8 v) { if (v > 5) { self.level = 5; return; } lvl = v; }\n"
            "    u8 level() { return lvl; }\n"
            "    u8 twice() { return self.level + self.level; }\n"
            "}\n");
        ASSERT_TRUE(a.analyzer);
        EXPECT_TRUE(a.errors().empty()) << a.engine->renderAll();
        auto assignments = nodefinder::all<QZAssignExprNode>(a.program);
        ASSERT_FALSE(assignments.empty());
        ASSERT_TRUE(assignments[0]->resolvedSetterMethod());
        setter = QZMethodLink(assignments[0]->resolvedSetterMethod());
        ASSERT_TRUE(setter.get());
    }
    EXPECT_FALSE(setter.get());
}

TEST(ExpressionTyping, IdentifiersAndSelf) {
    QZAnalyzedSource a = analyzeSource(
        "class C { u8 v; void m(void) { auto s = self; } static void n(void) { auto t = self; } }\n"
        "void g(void) { auto u = C; auto w = nowhere; }\n");
    ASSERT_TRUE(a.analyzer);
    std::map<std::string, std::string> types;
    for (const auto& var : nodefinder::all<QZVariableDeclNode>(a.program)) {
        types[var->varName()] = var->declaredType() ? var->declaredType()->displayName() : "<none>";
    }
    EXPECT_EQ(types["s"], "C@");
    EXPECT_EQ(types["t"], "u8");
    // A class's name is no value: refused, and typed as the stand-in an undefined name gets.
    EXPECT_EQ(types["u"], "u8");
    EXPECT_EQ(types["w"], "u8");
    EXPECT_EQ(a.errors(), (std::vector<std::string>{
                              "Undefined identifier 'self'",
                              "'C' is the name of a class, not a value: make an object of it with 'new C(...)'",
                              "Undefined identifier 'nowhere'"}));
}

TEST(ExpressionTyping, NewChoosesAnInitAndMarksTheClasses) {
    QZAnalyzedSource a = analyzeSource(
        "class A { } class B : A { void init(void) { } void init(u8 v) { } void init(i8 v) { } "
        "void init(i16 v, i16 w) { } }\n"
        "void f(void) { B@ p = new B; B@ q = new B(1); B@ r = new B(300); B@ s = new B(1, 2); u8@ t = new u8[4]; }\n");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(a.errors(), std::vector<std::string>{"No overload of 'B.init' matches argument types (u16)"});
    EXPECT_TRUE(a.classDecl("A")->usedByNew());
    EXPECT_TRUE(a.classDecl("B")->usedByNew());
    auto news = nodefinder::all<QZNewExprNode>(a.program);
    ASSERT_EQ(news.size(), 5u);
    EXPECT_EQ(news[0]->resolvedInitMangledName(), "init__v_v");
    EXPECT_EQ(news[1]->resolvedInitMangledName(), "init__u8");   // 1 fits u8 better than i8
    EXPECT_FALSE(news[2]->resolvedInitMangledName());            // 300 fits no one-parameter init: refused
    EXPECT_EQ(news[3]->resolvedInitMangledName(), "init__i16_i16");
    EXPECT_EQ(news[4]->resolvedType()->displayName(), "u8@");
    EXPECT_TRUE(a.analyzer->callEdges().at("_fn_f").count("_cls_B_init__v_v"));
}

TEST(ExpressionTyping, NewErrors) {
    QZAnalyzedSource a = analyzeSource(
        "class C { void init(u8 a) { } void init(u8 b) { } }\n"
        "void f(void) { u8@ p = new Missing; u8@ q = new u8(1); C@ r = new C[2](1); C@ s = new C(1); }\n");
    ASSERT_TRUE(a.analyzer);
    const std::vector<std::string> expected = {
        "Redefinition of 'C.init' with same parameter types",
        "`new` on unknown type 'Missing'",
        "`new u8(…)` arguments only valid for class types",
        "`new T[N](…)` is not supported — array elements are zero-filled",
        "Ambiguous `new C(...)` call — multiple init overloads match",
    };
    EXPECT_EQ(a.errors(), expected);
}

TEST(ExpressionTyping, NewOnAHeapBankYieldsHeapPointers) {
    QZAnalyzedSource a = analyzeSource("class C { } void f(void) { auto p = new C; }",
                                       [](QZSemanticAnalyzer& s) { s.setHeapBank(1); });
    ASSERT_TRUE(a.analyzer);
    auto fresh = nodefinder::first<QZNewExprNode>(a.program);
    auto pointer = std::dynamic_pointer_cast<QZPointerType>(fresh->resolvedType());
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->placement(), QZPointerPlacement::Heap);
}

TEST(ExpressionTyping, CastsBetweenClassPointers) {
    QZAnalyzedSource a = analyzeSource(
        "class Base { } class Derived : Base { } class Other { } struct S { u8 a; }\n"
        "void f(Base@ b, Derived@ d, u8@ p) { Derived@ x = (Derived@)b; Base@ y = (Base@)d; "
        "Other@ z = (Other@)d; S@ s = (S@?)p; Derived@ w = (Derived@?)b; }\n");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(a.errors(), (std::vector<std::string>{
                              "'Derived' and 'Other' are unrelated classes — the cast can never succeed",
                              "'?' failable-cast modifier is only valid on class-pointer casts"}));
    auto casts = nodefinder::all<QZCastExprNode>(a.program);
    ASSERT_EQ(casts.size(), 5u);
    EXPECT_EQ(casts[0]->targetClassName(), "Derived");
    EXPECT_FALSE(casts[1]->targetClassName());
    EXPECT_EQ(casts[4]->targetClassName(), "Derived");
}

// The warnings of a source read as the 6502's front end reads it: a pointer is a heap pointer of
// 3 bytes unless its declaration says otherwise.
std::vector<std::string> heapPointerWarnings(const std::string& source) {
    const int64_t width = QZPointerType::heapPointerWidth();
    QZPointerType::setHeapPointerWidth(3);
    QZDiagnosticEngine engine;
    auto types = std::make_shared<QZTypeTable>();
    QZLexer lexer(source, "test.qz", engine);
    QZParser parser(lexer.tokenise(), types, engine);
    parser.setDefaultPointerPlacement(QZPointerPlacement::Heap);
    auto program = parser.parse();
    std::vector<std::string> warnings;
    if (program && !engine.hasFatalError()) {
        QZSemanticAnalyzer analyzer(types, engine);
        analyzer.setHeapBank(1);  // as the 6502 front end sets it
        analyzer.analyzeProgram(program);
        for (const QZDiagnostic& d : engine.diagnostics())
            warnings.push_back((d.level() == QZDiagnosticLevel::Warning ? "" : "error: ") + d.message());
    }
    QZPointerType::setHeapPointerWidth(width);
    return warnings;
}

// A heap pointer cast to an integer narrower than its 3 bytes loses its bank: the cast warns, of
// a pointer variable, a class pointer, a pointer from new and the address of an element or field
// reached through one (&a[2], &c.n). A cast to an integer as wide or wider, of a pointer that
// names no bank (main:), and of a variable's own address (&g, &t[2], which are in no heap bank)
// say nothing.
TEST(ExpressionTyping, HeapPointerCastToNarrowerIntegerWarns) {
    const std::string bank = " and drops its heap bank: a pointer made back from the integer does not reach the same "
                             "memory; keep the value in a pointer variable";
    struct Case {
        const char* body;
        std::vector<std::string> warnings;
    } cases[] = {
        {"u8@ a = new u8[4]; u16 h = (u16)a;", {"'(u16)' keeps 2 of the 3 bytes of the pointer 'u8@'" + bank}},
        {"C@ c = new C(); u8 h = (u8)c;", {"'(u8)' keeps 1 of the 3 bytes of the pointer 'C@'" + bank}},
        {"u16 h = (u16)(new u8[4]);", {"'(u16)' keeps 2 of the 3 bytes of the pointer 'u8@'" + bank}},
        {"u8@ a = new u8[4]; u32 h = (u32)a; u8@ b = (u8@)h;", {}},
        {"u16 h = (u16)&g;", {}},
        {"u8@ a = new u8[4]; u16 h = (u16)&a[2];", {"'(u16)' keeps 2 of the 3 bytes of the pointer 'u8@'" + bank}},
        {"C@ c = new C(); u16 h = (u16)&c.n;", {"'(u16)' keeps 2 of the 3 bytes of the pointer 'u8@'" + bank}},
        {"u8 t[4]; u16 h = (u16)&t[2];", {}},
        {"main:u8@ m = &g; u16 h = (u16)m;", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(heapPointerWarnings(std::string("class C { u8 n; }\nu8 g;\nvoid f() { ") + c.body + " }\n"),
                  c.warnings)
            << c.body;
}

// A block reads through one pointer that names a bank, whose bank the code generator selects for
// it: a second one is refused (by element or by field, as qz code would copy), while a main:
// pointer beside it names no bank and is read as it is.
TEST(ExpressionTyping, BlockReadsThroughOneBankedPointer) {
    const std::string both = "error: inline assembly reads through both 'from' and 'to', which may point into "
                             "different heap banks: a block runs with the bank of the first pointer it reads "
                             "through selected; reach each in a block of its own, or copy between them in qz ";
    struct Case {
        const char* parameters;
        std::vector<std::string> messages;
    } cases[] = {
        {"u8@ to, u8@ from", {both + "(to[i] = from[i])"}},
        {"C@ to, C@ from", {both + "(to.f = from.f)"}},
        {"u8@ to, main:u8@ from", {}},
        {"banked:u8@ to, u8@ from", {both + "(to[i] = from[i])"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(heapPointerWarnings(std::string("class C { u8 n; }\nvoid f(") + c.parameters +
                                      ") {\n    asm {\n LDY #0\n LDA (from),Y\n STA (to),Y\n }\n}\n"),
                  c.messages)
            << c.parameters;
}

}  // namespace

namespace {

TEST(ExpressionTyping, LongChainsAreAnalysedWithoutDeepRecursion) {
    std::string sum = "void f(u8 x) { auto r = x";
    for (int i = 0; i < 60000; ++i) sum += " + x";
    sum += "; }";
    QZAnalyzedSource a = analyzeSource(sum);
    ASSERT_TRUE(a.analyzer);
    EXPECT_TRUE(a.errors().empty());
    auto top = nodefinder::first<QZVariableDeclNode>(a.program);
    EXPECT_EQ(top->declaredType()->displayName(), "u8");

    std::string calls = "class C { C@ me(void) { return self; } u16 v; } void f(C@ c) { auto r = c";
    for (int i = 0; i < 30000; ++i) calls += ".me()";
    calls += ".v; }";
    QZAnalyzedSource b = analyzeSource(calls);
    ASSERT_TRUE(b.analyzer);
    EXPECT_TRUE(b.errors().empty());
    auto r = nodefinder::all<QZVariableDeclNode>(b.program).back();
    EXPECT_EQ(r->declaredType()->displayName(), "u16");
}

}  // namespace
