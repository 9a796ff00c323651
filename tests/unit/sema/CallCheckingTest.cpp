// Calls written as a bare name: overloads with their ties, single functions, function-pointer
// variables, static methods of used classes, methods of the current class, and the messages of
// every way a call can fail.
#include <gtest/gtest.h>

#include "AnalyzeSource.h"
#include "LocatedErrors.h"
#include "NodeFinder.h"

namespace {

// The error list is compared whole and in order, so an empty one demands an analysis without
// errors, not merely one whose errors are ignored.
struct CallCase {
    const char* name;
    const char* source;
    std::vector<std::string> errors;
    // Unset is an expectation of its own: a failed call leaves it unset, and so does a successful
    // call of a function without overloads, such as h(x) with a single h.
    std::optional<std::string> mangled;  // of the first call in g
    std::optional<std::string> type;     // its resolved type, "<none>" when unset
};

// Finds the first top-level function or class method named fn, in declaration order, and searches
// only its subtree, so calls in helper functions of the same source are not picked up. The name is
// the plain one: of several overloads only the first declared is searched. The result is null when
// nothing has that name, and several tests dereference it unchecked, so their sources must contain
// the function with a call in it.
QZNodeRef<QZCallExprNode> firstCallIn(const QZAnalyzedSource& a, const std::string& fn) {
    for (const QZNodePtr& decl : a.program->declarations()) {
        auto f = QZNodeCast<QZFunctionDeclNode>(decl);
        if (f && f->funcName() == fn) return nodefinder::first<QZCallExprNode>(decl);
        auto c = QZNodeCast<QZClassDeclNode>(decl);
        // Typedefs, structs and other declarations hold no methods to look through.
        if (!c) continue;
        for (const auto& m : c->methods()) {
            if (m->methodName() == fn) return nodefinder::first<QZCallExprNode>(m);
        }
    }
    return nullptr;
}

// Checks four results per row: the errors, the mangled name, the type, and that g has a call at
// all. The type column shows what a failed call leaves behind: u8 where no callee could be settled
// or the arguments do not convert, even if h returns void. The class pointer mismatch is
// different: it is reported, yet the call keeps h's return type, void.
TEST(CallChecking, ResolutionTable) {
    // Ties in numbers: a u8 argument fits f(i16) and f(i32) equally well. With `i32 r = f(x)` the
    // wanted result picks f__i32; with no wanted type, an overload returning float wins over one
    // returning u8. If neither rule decides, the message counts the whole set, so f(u8@) makes it
    // 3 although it cannot take a u8. Narrowing u16 to u8 is accepted for a single function but
    // does not make an overload match.
    const std::vector<CallCase> cases = {
        {"overload chosen by score", "void f(u8 a) { } void f(i16 a) { } void g(void) { f(5); }", {}, "f__u8", "void"},
        {"no overload converts", "void f(u8 a) { } void f(i16 a) { } void g(u16 x) { f(x); }",
         {"No overload of 'f' matches argument types (u16)"}, std::nullopt, "u8"},
        {"tie settled by the expected type",
         "i16 f(i16 a) { return a; } i32 f(i32 a) { return a; } void g(u8 x) { i32 r = f(x); }", {}, "f__i32", "i32"},
        {"tie that stands counts every overload",
         "i16 f(i16 a) { return a; } i32 f(i32 a) { return a; } u8 f(u8@ p) { return 0; } void g(u8 x) { f(x); }",
         {"Call to 'f(u8)' is ambiguous among 3 overloads"}, std::nullopt, "u8"},
        {"tie settled by a float result",
         "u8 f(i16 a) { return 0; } float f(i32 a) { return 0; } void g(u8 x) { f(x); }", {}, "f__i32", "float"},
        {"single function, count fits", "u16 h(i16 a) { return 0; } void g(u8 x) { h(x); }", {}, std::nullopt, "u16"},
        {"single function, struct for an integer",
         "struct S { u8 a; } void h(i16 a) { } void g(S s) { h(s); }",
         {"argument 1 of 'h': cannot convert 'S' to 'i16'"}, std::nullopt, "u8"},
        {"single function, narrowing passes", "void h(u8 a) { } void g(u16 x) { h(x); }", {}, std::nullopt, "void"},
        {"single function, array for a pointer", "void h(u8@ p) { } void g(void) { u8[4] b; h(b); }", {}, std::nullopt,
         "void"},
        {"overloads on arrays of two element types: the one of the argument's elements",
         "u16 f(u8[3] r) { return 1; } u16 f(u16[3] r) { return 2; } void g(void) { u16[3] w; f(w); }", {},
         "f__au16", "u16"},
        {"no overload takes an array of a third element type",
         "u16 f(u8[3] r) { return 1; } u16 f(u16[3] r) { return 2; } void g(void) { i16[3] w; f(w); }",
         {"No overload of 'f' matches argument types (i16[3])"}, std::nullopt, "u8"},
        {"single function, too few", "void h(i16 a) { } void g(void) { h(); }",
         {"'h' takes 1 argument; 0 given"}, std::nullopt, "u8"},
        {"single function, too many", "void h(i16 a, i16 b) { } void g(void) { h(1, 2, 3); }",
         {"'h' takes 2 arguments; 3 given"}, std::nullopt, "u8"},
        {"variadic, too few", "void h(u8 a, ...) { } void g(void) { h(); }",
         {"'h' takes at least 1 argument; 0 given"}, std::nullopt, "u8"},
        {"variadic extras", "void h(u8 a, ...) { } void g(void) { h(1, 2.5, 3); }", {}, std::nullopt, "void"},
        {"class pointer of the wrong class",
         "class A { } class B { } void h(A@ a) { } void g(B@ b) { h(b); }",
         {"argument 1 of 'h': 'B' is not a subclass of 'A'"}, std::nullopt, "void"},
        {"local variable hides the function",
         "void f(u8 a) { } void g(void) { u8 f = 1; f(1); }",
         {"'f' is a variable of type 'u8', not a function"}, std::nullopt, "u8"},
        {"undeclared", "void g(void) { nothing(1); }", {"Call to undeclared function 'nothing'"}, std::nullopt, "u8"},
        {"suggestion from the global scope", "void print(u8 a) { } void g(void) { Print(1); }",
         {"No function named 'Print'; did you mean 'print'?"}, std::nullopt, "u8"},
        {"suggestion from the current scope", "void g(void) { u8 Tick = 1; tick(); }",
         {"No function named 'tick'; did you mean 'Tick'?"}, std::nullopt, "u8"},
        {"of several global names matching, the smallest is suggested",
         "void pRINT(u8 a) { } void Print(u8 a) { } void PRINT(u8 a) { } void g(void) { print(1); }",
         {"No function named 'print'; did you mean 'PRINT'?"}, std::nullopt, "u8"},
        {"of several local names matching, the smallest is suggested",
         "void g(void) { u8 tIck = 1; u8 Tick = 2; u8 TICK = 3; tick(); }",
         {"No function named 'tick'; did you mean 'TICK'?"}, std::nullopt, "u8"},
        {"a match in the current scope beats a smaller global one",
         "void TICK(void) { } void g(void) { u8 tIck = 1; tick(); }",
         {"No function named 'tick'; did you mean 'tIck'?"}, std::nullopt, "u8"},
        {"names of enclosing blocks are not suggested", "void g(void) { u8 Tick = 1; { u8 z = 0; tick(); } }",
         {"Call to undeclared function 'tick'"}, std::nullopt, "u8"},
        {"function pointer variable", "typedef u16 Fn(u8 a); void g(Fn@ p) { p(1); }", {}, std::nullopt, "u16"},
        {"function pointer variable, too many", "typedef u16 Fn(u8 a); void g(Fn@ p) { p(1, 2); }",
         {"'p' takes 1 argument; 2 given"}, std::nullopt, "u8"},
        {"a program's own bank is called, not the built-in", "void bank(void) { } void g(void) { bank(0, 1); }",
         {"'bank' takes 0 arguments; 2 given"}, std::nullopt, "u8"},
        {"the built-in bank where the program declares none", "void g(void) { bank(0, 1); }", {},
         "__intrinsic_bank", "raw:u8@"},
    };
    for (const CallCase& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        // A fatal assertion ends the whole test, so rows after a source that yields no analyzer
        // are not run. The row's name and the rendered diagnostics tell which one stopped it.
        ASSERT_TRUE(a.analyzer) << c.name << ": " << a.engine->renderAll();
        EXPECT_EQ(a.errors(), c.errors) << c.name;
        auto call = firstCallIn(a, "g");
        // The two checks below dereference the call, so a missing one must stop here.
        ASSERT_TRUE(call) << c.name;
        EXPECT_EQ(call->resolvedMangledName(), c.mangled) << c.name;
        EXPECT_EQ(call->resolvedType() ? call->resolvedType()->displayName() : "<none>", c.type) << c.name;
    }
}

// An array parameter copies the caller's array byte for byte: one of other elements, or of fewer,
// is refused at the argument by every kind of call, with what sets the two apart.
TEST(CallChecking, ArrayArgumentsOfOtherElementsOrFewerAreRefused) {
    const std::string decls =
        "u16 wide(u16[3] r) { return r[2]; } typedef u16 Wide(u16[3] r);"
        "protocol P { u16 pw(u16[3] r); } class K <P> { u16 pw(u16[3] r) { return r[1]; } "
        "static u16 sw(u16[3] r) { return r[0]; } }";
    // One text serves the five kinds of call and the call without a receiver, because the
    // parameter is u16[3] and the argument u8[3] in all of them. The lengths agree, so only the
    // element type can be the reason.
    const std::string otherElements = "an array parameter receives a copy of an array of its own element type: "
                                      "'u8[3]' holds 'u8' elements where 'u16' elements are wanted; copy them one by "
                                      "one into a 'u16[3]'";
    // The error and the note, both at the argument: the first argument of the last `call` in `source`.
    auto refusal = [](const std::string& source, const std::string& call, const std::string& callee,
                      const std::string& given, const std::string& why) {
        // Columns count from 1. For "wide(b)" the parenthesis is at offset 4; one more step
        // reaches the b and another turns the offset into a column, so a call starting at offset
        // 100 gives column 106. The call text must occur in the source, or rfind returns npos and
        // the column is meaningless.
        const std::string place = "1:" + std::to_string(source.rfind(call) + call.find('(') + 2) + ": ";
        return std::vector<std::string>{
            "error " + place + "argument 1 of '" + callee + "': cannot convert '" + given + "' to 'u16[3]'",
            "note " + place + why};
    };
    std::vector<LocatedCase> cases;
    // A free function, an instance method, a static method, a protocol method and a function
    // pointer. Messages name a method by its class or protocol, not by the variable: k.pw(b) is
    // reported as K.pw, while the pointer f is reported under its own name.
    const std::vector<std::pair<std::string, std::string>> calls = {
        {"wide(b)", "wide"}, {"k.pw(b)", "K.pw"}, {"K.sw(b)", "K.sw"}, {"p.pw(b)", "P.pw"}, {"f(b)", "f"}};
    for (const auto& [call, callee] : calls) {
        // One call per source, so that a refusal cannot hide or shift the diagnostics of another.
        const std::string source = decls + "void g(K@ k, P@ p, Wide@ f) { u8[3] b; " + call + "; }";
        cases.push_back({call, source, refusal(source, call, callee, "u8[3]", otherElements)});
    }
    // L inherits pw, and the message names K, the class that declares it, rather than L, from
    // which it is called.
    const std::string own = decls + "class L : K { u16 own(u8[3] b) { return pw(b); } }";
    cases.push_back({"the class's own method called without a receiver", own,
                     refusal(own, "pw(b)", "K.pw", "u8[3]", otherElements)});
    // Here the element types agree and only the length differs, 2 against 3, so the note must give
    // the length as the reason.
    const std::string shorter = decls + "void g(void) { u16[2] two; wide(two); }";
    cases.push_back({"an array of fewer elements", shorter,
                     refusal(shorter, "wide(two)", "wide", "u16[2]",
                             "the parameter copies 3 elements and the 'u16[2]' holds 2: it would read past the "
                             "array")});
    expectLocatedDiagnostics(cases);
}

// The argument count is wrong on purpose: the call must be marked indirect even when its arguments
// are refused.
TEST(CallChecking, FunctionPointerCallIsIndirectAndChecked) {
    QZAnalyzedSource a = analyzeSource("typedef u16 Fn(u8 a); void g(Fn@ p) { p(1, 2); }");
    ASSERT_TRUE(a.analyzer);
    auto call = firstCallIn(a, "g");
    EXPECT_TRUE(call->isIndirectCall());
    EXPECT_EQ(a.errors(), std::vector<std::string>{"'p' takes 1 argument; 2 given"});
    // A call through a pointer names no function label, so g gets no entry at all, not even an
    // empty set.
    EXPECT_TRUE(a.analyzer->callEdges().empty());
}

TEST(CallChecking, CallEdgesUseTheMangledNameOfOverloads) {
    QZAnalyzedSource a = analyzeSource("void f(u8 a) { } void f(i16 a) { } void k(u8 a) { } void g(void) { f(5); k(1); }");
    ASSERT_TRUE(a.analyzer);
    // The set is compared whole, so an edge to the i16 overload would fail it. The function k has
    // no overloads and keeps its plain label without a type suffix.
    EXPECT_EQ(a.analyzer->callEdges().at("_fn_g"), (std::set<std::string>{"_fn_f__u8", "_fn_k"}));
}

TEST(CallChecking, StaticMethodsOfUsedClasses) {
    const std::string classes =
        "class A { static void util(u8 v) { } } class B { static void util(u8 v) { } } "
        "class C { static void only(i16 v) { } }\n";
    // A.util and B.util take the same u8, and the order of the two `use` lines does not settle it.
    QZAnalyzedSource both = analyzeSource(classes + "use A; use B; void g(void) { util(1); }");
    ASSERT_TRUE(both.analyzer);
    EXPECT_EQ(both.errors(), std::vector<std::string>{
                                 "Call to 'util' is ambiguous across `use`-promoted classes — multiple static "
                                 "methods match (u8)"});

    // C is in use too but has no util, so it does not compete and the call binds to A.
    QZAnalyzedSource one = analyzeSource(classes + "use A; use C; void g(void) { util(1); }");
    ASSERT_TRUE(one.analyzer);
    EXPECT_TRUE(one.errors().empty());
    auto call = firstCallIn(one, "g");
    EXPECT_EQ(call->resolvedClassName(), "A");
    EXPECT_TRUE(one.analyzer->callEdges().at("_fn_g").count("_cls_A_util"));

    // With a single candidate the error points at the argument and names C.only, instead of
    // reporting an undeclared function or a missing overload.
    QZAnalyzedSource unfit = analyzeSource(classes + "use C; void g(u8@ p) { only(p); }");
    ASSERT_TRUE(unfit.analyzer);
    EXPECT_EQ(unfit.errors(), std::vector<std::string>{"argument 1 of 'C.only': cannot convert 'u8@' to 'i16'"});
}

TEST(CallChecking, MethodsOfTheCurrentClassWithoutReceiver) {
    const std::string base = "class B { void tick(u8 v) { } } ";
    QZAnalyzedSource inherited = analyzeSource(base + "class C : B { void run(void) { tick(1); } }");
    ASSERT_TRUE(inherited.analyzer);
    EXPECT_TRUE(inherited.errors().empty());
    auto call = firstCallIn(inherited, "run");
    // A call on self leaves the class name unset, unlike a static call bound through `use`, which
    // records its class.
    EXPECT_FALSE(call->resolvedClassName());
    // The flag is set on the declaration in B, which is where the inherited method lives, and the
    // edge below likewise leads to B's label.
    EXPECT_TRUE(inherited.classDecl("B")->methods()[0]->hasNonHeapReceiver());
    EXPECT_TRUE(inherited.analyzer->callEdges().at("_cls_C_run").count("_cls_B_tick"));

    QZAnalyzedSource count = analyzeSource(base + "class C : B { void run(void) { tick(1, 2); } }");
    ASSERT_TRUE(count.analyzer);
    EXPECT_EQ(count.errors(), std::vector<std::string>{"'B.tick' takes 1 argument; 2 given"});
    // A refused call must not mark the method: the flag is set only once the call binds.
    EXPECT_FALSE(count.classDecl("B")->methods()[0]->hasNonHeapReceiver());

    QZAnalyzedSource none = analyzeSource(
        "class C { void tick(u8 v) { } void tick(i8 v) { } void run(u16 x) { tick(x); } }");
    ASSERT_TRUE(none.analyzer);
    EXPECT_EQ(none.errors(), std::vector<std::string>{"No overload of 'C.tick' matches argument types (u16)"});

    // The literal 5 counts as u8, which widens to i16 and u16 equally well. The method message
    // gives the argument type but no number of overloads.
    QZAnalyzedSource tie = analyzeSource(
        "class C { void tick(i16 v) { } void tick(u16 v) { } void run(void) { tick(5); } }");
    ASSERT_TRUE(tie.analyzer);
    EXPECT_EQ(tie.errors(), std::vector<std::string>{"Call to 'C.tick(u8)' is ambiguous"});
}

TEST(CallChecking, AutoboxIntoNumberRewritesTheArgument) {
    QZAnalyzedSource a = analyzeSource(
        "class Number { static Number@ with(i32 v) { return 0; } i16 asI16(void) { return 0; } }\n"
        "void take(Object@ o) { } void g(i16 x) { take(x); }\n");
    ASSERT_TRUE(a.analyzer);
    EXPECT_TRUE(a.errors().empty()) << a.engine->renderAll();
    auto call = firstCallIn(a, "g");
    ASSERT_EQ(call->arguments().size(), 1u);
    // The analyzer replaces the argument node in the tree: take(x) becomes take(Number.with(x)),
    // still with one argument. The i16 widens to the i32 that `with` takes.
    auto boxed = QZNodeCast<QZMethodCallExprNode>(call->arguments()[0]);
    ASSERT_TRUE(boxed);
    EXPECT_EQ(boxed->methodName(), "with");
    EXPECT_EQ(QZNodeCast<QZIdentifierNode>(boxed->receiver())->identName(), "Number");
    EXPECT_EQ(boxed->resolvedType()->displayName(), "Number@");
}

TEST(CallChecking, StackInstancesForStrongParameters) {
    const std::string source =
        "class Box { u8 v; } void keep(Box@ p) { }\n"
        "void g(void) { Box b; keep(&b); }\n";
    // No options are passed, so this run shows that reference counting is on by default.
    QZAnalyzedSource arc = analyzeSource(source);
    ASSERT_TRUE(arc.analyzer);
    EXPECT_EQ(arc.errors(),
              (std::vector<std::string>{
                  "cannot pass stack-allocated instance 'b' as strong pointer parameter of 'keep' — the callee "
                  "would retain a non-heap address; use `new Box(...)` or `b.clone()` instead"}));
    // The same source passes once reference counting is off, since the callee then retains
    // nothing.
    QZAnalyzedSource manual = analyzeSource(source, [](QZSemanticAnalyzer& s) { s.setArc(false); });
    ASSERT_TRUE(manual.analyzer);
    EXPECT_TRUE(manual.errors().empty());
}

}  // namespace
