// What a call may bind to and what it may be given: instance methods need an object (neither a
// class name nor `use` supplies one), `new` runs an init its arguments fit (the nearest
// ancestor's when the class declares none), pointer arguments point to what the parameter
// admits, and calls through function pointers fit the pointer's signature.
#include <gtest/gtest.h>

#include "AnalyzeSource.h"
#include "NodeFinder.h"

namespace {

const std::string kAcc =
    "class Acc { u8 total; u8 bump(u8 by) { total = total + by; return total; } "
    "static u8 twice(u8 v) { return v + v; } static u8 mixed(u8 v) { return v; } u8 mixed(u16 v) { return 0; } }\n";

TEST(CallBinding, InstanceMethodsNeedAnObject) {
    expectErrors({
        {"instance method on the class name", kAcc + "void f(void) { Acc.bump(2); }",
         {"'Acc.bump' is an instance method; it needs an object, not the class name 'Acc'"}},
        {"static method on the class name", kAcc + "void f(void) { Acc.twice(2); }", {}},
        {"the class name sees only the static overload", kAcc + "void f(u16 x) { Acc.mixed(x); }", {}},
        {"instance method on an object", kAcc + "void f(Acc@ a) { a.bump(2); }", {}},
        {"instance method through use", kAcc + "use Acc; void f(void) { bump(2); }",
         {"'Acc.bump' is an instance method; `use` brings in only static methods"}},
        {"static method through use", kAcc + "use Acc; void f(void) { twice(2); }", {}},
        {"lone static method through use, wrong count", kAcc + "use Acc; void f(void) { twice(); }",
         {"'Acc.twice' takes 1 argument; 0 given"}},
        {"bare instance call inside the class is a call on self",
         kAcc + "use Acc; class Acc2 : Acc { u8 more(void) { return bump(1); } }", {}},
    });
}

TEST(CallBinding, StaticCallThroughUseNamesItsClass) {
    QZAnalyzedSource a = analyzeSource(kAcc + "use Acc; void f(void) { twice(2); mixed(3); }");
    ASSERT_TRUE(a.analyzer);
    auto calls = nodefinder::all<QZCallExprNode>(a.program);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]->resolvedClassName(), "Acc");
    EXPECT_FALSE(calls[0]->resolvedMangledName());
    EXPECT_EQ(calls[1]->resolvedClassName(), "Acc");
    EXPECT_EQ(calls[1]->resolvedMangledName(), "mixed__u8");  // the overloaded static one
}

TEST(CallBinding, NewRunsAnInitItsArgumentsFit) {
    const std::string classes =
        "class E { void init(void) { } } class F { u8 v; void init(u8 x) { v = x; } } class G { u8 v; }\n"
        "class Sub : F { u8 w; } class Deeper : Sub { }\n";
    expectErrors({
        {"arguments for an init without parameters", classes + "void f(void) { E@ e = new E(7); }",
         {"'E.init' takes 0 arguments; 1 given"}},
        {"no arguments for an init that needs one", classes + "void f(void) { F@ p = new F(); }",
         {"'F.init' takes 1 argument; 0 given"}},
        {"too many arguments", classes + "void f(void) { F@ p = new F(1, 2); }",
         {"'F.init' takes 1 argument; 2 given"}},
        {"arguments for a class without init", classes + "void f(void) { G@ g = new G(3); }",
         {"'G.init' takes 0 arguments; 1 given"}},
        {"a class without init and no arguments", classes + "void f(void) { G@ g = new G(); }", {}},
        {"the parent's init", classes + "void f(void) { Sub@ s = new Sub(42); }", {}},
        {"the parent's init wants its argument", classes + "void f(void) { Sub@ s = new Sub(); }",
         {"'Sub.init' takes 1 argument; 0 given"}},
    });
    QZAnalyzedSource a = analyzeSource(classes + "void f(void) { Deeper@ d = new Deeper(42); }");
    ASSERT_TRUE(a.analyzer);
    auto fresh = nodefinder::first<QZNewExprNode>(a.program);
    EXPECT_EQ(fresh->resolvedInitMangledName(), "init");
    EXPECT_TRUE(a.analyzer->callEdges().at("_fn_f").count("_cls_F_init"));
}

TEST(CallBinding, PointerArgumentsPointToWhatTheParameterAdmits) {
    const std::string decls =
        "protocol Shape { u8 area(void); }\n"
        "class A { u8 a; } class B { u8 b; } class SubA : A { } class Sq <Shape> { u8 area(void) { return 4; } }\n"
        "class Box { void show(A@ a) { } void shape(Shape@ s) { } void text(u8@ s) { } static void put(A@ a) { } }\n"
        "class K : A { void init(u8 i, A@ link) { } } class L : K { void init(u8 i) { super.init(i, 0); } }\n"
        "struct S { u8 x; } void take(A@ a) { } void takeInt(u16@ p) { } void any(pointer p) { }\n";
    expectErrors({
        {"method: class pointer of an unrelated class", decls + "void f(Box@ bx, B@ b) { bx.show(b); }",
         {"argument 1 of 'Box.show': 'B' is not a subclass of 'A'"}},
        {"method: a string for a class pointer", decls + "void f(Box@ bx) { bx.show(\"hi\"); }",
         {"argument 1 of 'Box.show': cannot convert 'u8@' to 'A@'"}},
        {"static method: class pointer of an unrelated class", decls + "void f(B@ b) { Box.put(b); }",
         {"argument 1 of 'Box.put': 'B' is not a subclass of 'A'"}},
        {"method: a class that does not conform", decls + "void f(Box@ bx, B@ b) { bx.shape(b); }",
         {"argument 1 of 'Box.shape': 'B' does not conform to protocol 'Shape'"}},
        {"function: a string for a class pointer", decls + "void f(void) { take(\"hi\"); }",
         {"argument 1 of 'take': cannot convert 'u8@' to 'A@'"}},
        {"function: a struct pointer for an integer pointer", decls + "void f(S s) { takeInt(&s); }",
         {"argument 1 of 'takeInt': cannot convert 'S@' to 'u16@'"}},
        {"new: class pointer of an unrelated class", decls + "void f(B@ b) { K@ k = new K(1, b); }",
         {"argument 2 of 'K.init': 'B' is not a subclass of 'A'"}},
        {"the conversions that stay allowed",
         decls + "void f(Box@ bx, SubA@ s, Sq@ q, pointer raw, u16 n) { bx.show(s); bx.shape(q); bx.text(\"hi\"); "
                 "bx.show(0); take(0); take(raw); take(s); any(&n); takeInt(&n); K@ k = new K(65, 0); }",
         {}},
    });
}

// The literal 0 reaches a pointer overload only where no other overload takes it, a variadic
// one included: calls that bound before 0 passed as a null pointer keep their overload.
TEST(CallBinding, TheLiteralZeroIsANullPointerOnlyAsALastResort) {
    const std::string decls =
        "class A { u8 a; }\n"
        "u8 f(u8 x) { return 1; } u8 f(A@ a) { return 2; }\n"
        "u8 v(A@ a) { return 3; } u8 v(u8 n, ...) { return 4; }\n"
        "u8 w(A@ a) { return 5; } u8 w(u8 x, u8 y) { return 6; }\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"f(0)", "f__u8"},
        {"v(0)", "v__u8"},
        {"w(0)", "w__pCA"},
    };
    for (const auto& [call, mangled] : cases) {
        QZAnalyzedSource a = analyzeSource(decls + "void g(void) { " + call + "; }");
        ASSERT_TRUE(a.analyzer) << call << ": " << a.engine->renderAll();
        EXPECT_TRUE(a.errors().empty()) << call << ": " << a.engine->renderAll();
        auto calls = nodefinder::all<QZCallExprNode>(a.program);
        ASSERT_EQ(calls.size(), 1u) << call;
        EXPECT_EQ(calls[0]->resolvedMangledName().value_or(""), mangled) << call;
    }
}

TEST(CallBinding, FunctionPointersKeepTheirSignature) {
    const std::string decls =
        "typedef u16 BinOp(u16 a, u16 b);\n"
        "u16 add(u16 a, u16 b) { return a + b; } u8 neg(u8 v) { return 0 - v; }\n"
        "u16 apply(BinOp@ op) { return op(1, 2); }\n";
    expectErrors({
        {"too few arguments", decls + "void f(void) { BinOp@ p = &add; p(7); }", {"'p' takes 2 arguments; 1 given"}},
        {"an argument of the wrong kind", decls + "void f(u8@ s) { BinOp@ p = &add; p(s, 1); }",
         {"argument 1 of 'p': cannot convert 'u8@' to 'u16'"}},
        {"a fitting call", decls + "void f(void) { BinOp@ p = &add; p(20, 22); apply(&add); }", {}},
        {"an initialiser of another signature", decls + "void f(void) { BinOp@ q = &neg; }",
         {"initialiser: a function of type 'u8(u8)' does not match the function pointer type 'u16(u16,u16)'"}},
        {"an assignment of another signature", decls + "void f(void) { BinOp@ q = &add; q = &neg; }",
         {"assignment: a function of type 'u8(u8)' does not match the function pointer type 'u16(u16,u16)'"}},
        {"an argument of another signature", decls + "void f(void) { apply(&neg); }",
         {"argument 1 of 'apply': a function of type 'u8(u8)' does not match the function pointer type "
          "'u16(u16,u16)'"}},
    });
}

// Inside a class, a bare call binds to the class's own or inherited method when that method
// takes the arguments, before a free function of the same name; a free function still serves
// what no method of the name takes, and a local of the name hides the method.
TEST(CallBinding, ABareCallInsideAClassPrefersItsOwnMethod) {
    const std::string free = "typedef void Sink(u8 v);\nvoid note(u8 v) { }\n";
    struct Case {
        const char* name;
        std::string source;
        bool bindsToMethod;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"own method", free + "class L { void note(u8 v) { } void run() { note(5); } }", true, {}},
        {"inherited method", free + "class B { void note(u8 v) { } } class L : B { void run() { note(5); } }", true,
         {}},
        // The subclass's note(u8, u8) does not take one argument; the inherited note(u8) does,
        // for the bare call and for self. alike.
        {"an inherited overload past the subclass's method of the name",
         free + "class B { void note(u8 v) { } } class L : B { void note(u8 a, u8 b) { } void run() { self.note(6); note(5); } }",
         true, {}},
        {"static method from a static one", free + "class L { static void note(u8 v) { } static void run() { note(5); } }",
         true, {}},
        {"an instance method from a static one: the free function",
         free + "class L { void note(u8 v) { } static void run() { note(5); } }", false, {}},
        {"the method does not take the arguments: the free function",
         free + "class L { void note(u8 a, u8 b) { } void run() { note(5); } }", false, {}},
        {"no method of the name: the free function", free + "class L { void run() { note(5); } }", false, {}},
        {"outside a class: the free function", free + "class L { void note(u8 v) { } } void run() { note(5); }",
         false, {}},
        {"a parameter holding a function pointer hides the method",
         free + "class L { void note(u8 v) { } void run(Sink@ note) { note(5); } }", false, {}},
    };
    for (const Case& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        ASSERT_TRUE(a.analyzer) << c.name << ": " << a.engine->renderAll();
        EXPECT_EQ(a.errors(), c.errors) << c.name;
        bool bound = false;
        for (const auto& call : nodefinder::all<QZCallExprNode>(a.program))
            if (call->calleeName() == "note") bound = call->bindsToOwnMethod();
        EXPECT_EQ(bound, c.bindsToMethod) << c.name;
    }
}

// `&show` of an overloaded function is the overload whose type the receiving pointer names,
// wherever a pointer receives it; an overload set with none of that type is still refused.
TEST(CallBinding, TheAddressOfAnOverloadIsTheOneThePointerNames) {
    const std::string decls =
        "typedef void ShowText(string s);\ntypedef void ShowWide(u32 n);\n"
        "void show(u8 n) { } void show(string s) { }\n"
        "void take(ShowText@ f) { }\nShowText@ pick() { return &show; }\n";
    expectErrors({
        {"initialiser, assignment, argument and return",
         decls + "ShowText@ g = &show;\nvoid f(void) { ShowText@ p = &show; p = &show; take(&show); }", {}},
        // Named as the overload set, not as its first overload's type, which would read as the only one.
        {"no overload of the pointer's type", decls + "void f(void) { ShowWide@ w = &show; }",
         {"initialiser: no overload of 'show' has the function pointer type 'void(u32)'"}},
        {"no overload of the parameter's type",
         decls + "void wide(ShowWide@ f) { }\nvoid f(void) { ShowWide@ w = 0; w = &show; wide(&show); }",
         {"assignment: no overload of 'show' has the function pointer type 'void(u32)'",
          "argument 1 of 'wide': no overload of 'show' has the function pointer type 'void(u32)'"}},
    });
    QZAnalyzedSource a = analyzeSource(decls + "void f(void) { ShowText@ p = &show; }");
    ASSERT_TRUE(a.analyzer);
    EXPECT_TRUE(a.errors().empty());
    EXPECT_TRUE(a.analyzer->addressTakenFunctions().count("_fn_show__s"));
}

// An enum member is of its enum: an overload taking the enum takes it before an integer one, and
// `auto` gives the enum; in arithmetic it is the integer that holds its members.
TEST(CallBinding, AnEnumMemberIsOfItsEnum) {
    const std::string decls = "enum Color = [Red, Green];\nvoid say(u8 n) { }\nvoid say(Color c) { }\n";
    for (const char* body : {"say(Green);", "auto x = Red; say(x);", "Color c = Red; say(c);"}) {
        QZAnalyzedSource a = analyzeSource(decls + "void f(void) { " + body + " }");
        ASSERT_TRUE(a.analyzer) << body;
        EXPECT_TRUE(a.errors().empty()) << body;
        auto calls = nodefinder::all<QZCallExprNode>(a.program);
        ASSERT_FALSE(calls.empty()) << body;
        EXPECT_EQ("say__eColor", calls.back()->resolvedMangledName().value_or("")) << body;
    }
    QZAnalyzedSource numbers = analyzeSource(decls + "void f(void) { u8 n = Green + 1; say(n); say(Green + 1); }");
    ASSERT_TRUE(numbers.analyzer);
    EXPECT_TRUE(numbers.errors().empty());
    // Without an overload of the enum, a member goes to the integer that holds it first.
    QZAnalyzedSource widths = analyzeSource(
        "enum Color = [Red, Green];\nenum Wide = [Near, Far = 300];\n"
        "void put(u16 n) { }\nvoid put(u8 n) { }\nvoid put(i8 n) { }\nvoid f(void) { put(Green); put(Far); }");
    ASSERT_TRUE(widths.analyzer);
    EXPECT_TRUE(widths.errors().empty());
    auto calls = nodefinder::all<QZCallExprNode>(widths.program);
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("put__u8", calls[0]->resolvedMangledName().value_or(""));
    EXPECT_EQ("put__u16", calls[1]->resolvedMangledName().value_or(""));
}

}  // namespace
