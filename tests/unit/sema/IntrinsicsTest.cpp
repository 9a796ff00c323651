// The built-in calls: variadic cursor operations, reference-counting primitives and bank(),
// each with its result type, resolved name and misuse messages.
#include <gtest/gtest.h>

#include "AnalyzeSource.h"
#include "common/Format.h"
#include "NodeFinder.h"

namespace {

// One program with what the analyzer is to record on its first call. Type and resolved name are
// expected even where the call is refused.
struct IntrinsicCase {
    const char* name;
    const char* source;  // the first call in the source is the one looked at
    // The complete list in the order of reporting, not just the messages about the built-in.
    std::vector<std::string> errors;
    // Display name of the call's result type. A refused call may have another type than a correct
    // one: va_start gives void inside a variadic function and u8 outside.
    const char* type;
    // The prefix "__intrinsic_" followed by the built-in's name, so __arc_release ends up with
    // three underscores in a row. va_arg with a type resolves to the reader for that type: with S@
    // it becomes va_arg_struct_ptr and returns S@, while that reader written directly returns u8@.
    const char* resolvedName;
};

TEST(Intrinsics, Table) {
    // For bank, the kind must be a constant from 0 to 2, whereas the index may be a variable, as
    // in bank(2, i). The two checks on the kind are independent: 1.5 is reported first for its
    // type and then for not being a usable constant, so that row lists two errors.
    const std::vector<IntrinsicCase> cases = {
        {"va_start in a variadic function", "void f(u8 n, ...) { u8 ap = 0; va_start(ap); }", {}, "void",
         "__intrinsic_va_start"},
        {"va_start outside", "void f(u8 n) { u8 ap = 0; va_start(ap); }",
         {"'va_start' can only be used inside a function declared with '...'"}, "u8", "__intrinsic_va_start"},
        {"cursor of the wrong type", "void f(u8 n, ...) { i16 ap = 0; va_arg_u16(ap); }",
         {"'va_arg_u16' cursor argument must be u8 (va_list alias); got i16"}, "u16", "__intrinsic_va_arg_u16"},
        {"cursor not a plain variable", "struct S { u8 next; } void f(S s, ...) { va_arg_i32(s.next); }",
         {"'va_arg_i32' cursor argument must be a plain u8 variable (va_list)"}, "u8", "__intrinsic_va_arg_i32"},
        {"no cursor", "void f(u8 n, ...) { va_arg_u8(); }",
         {"'va_arg_u8' expects exactly 1 argument (va_list cursor), got 0"}, "u8", "__intrinsic_va_arg_u8"},
        {"two cursors", "void f(u8 n, ...) { u8 a = 0; va_arg_u8(a, a); }",
         {"'va_arg_u8' expects exactly 1 argument (va_list cursor), got 2"}, "u8", "__intrinsic_va_arg_u8"},
        {"readers by type", "void f(u8 n, ...) { u8 ap = 0; va_arg_double(ap); }", {}, "double",
         "__intrinsic_va_arg_double"},
        {"struct pointer reader written directly", "void f(u8 n, ...) { u8 ap = 0; va_arg_struct_ptr(ap); }", {},
         "u8@", "__intrinsic_va_arg_struct_ptr"},
        {"struct pointer reader from va_arg", "struct S { u8 a; } void f(u8 n, ...) { u8 ap = 0; va_arg(ap, S@); }",
         {}, "S@", "__intrinsic_va_arg_struct_ptr"},
        {"release of a non-pointer", "void f(u16 x) { __arc_release(x); }",
         {"'__arc_release' argument must be a pointer; got u16"}, "void", "__intrinsic___arc_release"},
        {"retain with two arguments", "void f(u8@ p, u8@ q) { __arc_retain(p, q); }",
         {"'__arc_retain' expects exactly 1 pointer argument, got 2"}, "void", "__intrinsic___arc_retain"},
        {"retain of a pointer", "void f(u8@ p) { __arc_retain(p); }", {}, "void", "__intrinsic___arc_retain"},
        {"bank accepted", "void f(u8 i) { bank(2, i); }", {}, "raw:u8@", "__intrinsic_bank"},
        {"bank kind out of range", "void f(void) { bank(3, 0); }",
         {"'bank' first argument must be BANK_DATA (0), BANK_CODE (1), or BANK_C (2); got 3"}, "raw:u8@",
         "__intrinsic_bank"},
        {"bank kind not constant", "void f(u8 kind) { bank(kind, 0); }",
         {"'bank' first argument must be a compile-time constant (BANK_DATA / BANK_CODE / BANK_C)"}, "raw:u8@",
         "__intrinsic_bank"},
        {"bank kind a float literal", "void f(void) { bank(1.5, 0); }",
         {"'bank' first argument must be one of BANK_DATA / BANK_CODE / BANK_C; got float",
          "'bank' first argument must be a compile-time constant (BANK_DATA / BANK_CODE / BANK_C)"},
         "raw:u8@", "__intrinsic_bank"},
        {"bank index not an integer", "void f(u8@ p) { bank(0, p); }",
         {"'bank' second argument (bank index) must be an integer; got u8@"}, "raw:u8@", "__intrinsic_bank"},
        {"bank with one argument", "void f(void) { bank(0); }", {"'bank' expects 2 arguments (BANK_TYPE, idx), got 1"},
         "raw:u8@", "__intrinsic_bank"},
    };
    for (const IntrinsicCase& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        ASSERT_TRUE(a.analyzer) << c.name << ": " << a.engine->renderAll();
        EXPECT_EQ(a.errors(), c.errors) << c.name;
        auto call = nodefinder::first<QZCallExprNode>(a.program);
        // The call is dereferenced right below, so a program in which none is found has to stop
        // the test here.
        ASSERT_TRUE(call) << c.name;
        EXPECT_EQ(call->resolvedType() ? call->resolvedType()->displayName() : "<none>", c.type) << c.name;
        EXPECT_EQ(call->resolvedMangledName(), c.resolvedName) << c.name;
    }
}

TEST(Intrinsics, VaStartMarksTheVariadicFunctionOrMethod) {
    // Only va_start marks a function. g is variadic but just reads with va_arg_u8, and h calls
    // va_start without being variadic, so neither is in the expected set.
    QZAnalyzedSource a = analyzeSource(
        "void f(u8 n, ...) { u8 ap = 0; va_start(ap); va_end(ap); }\n"
        "void g(u8 n, ...) { u8 ap = 0; va_arg_u8(ap); }\n"
        "class Log { void say(u8 n, ...) { u8 ap = 0; va_start(ap); } }\n"
        "void h(u8 n) { u8 ap = 0; va_start(ap); }\n");
    ASSERT_TRUE(a.analyzer);
    // The names are the mangled ones, with the class name in front of the method's. A set has no
    // duplicates and a fixed order, so the order of the declarations plays no part.
    EXPECT_EQ(a.analyzer->variadicFunctionsUsingVaList(), (std::set<std::string>{"_fn_f", "_cls_Log_say"}));
}

// A call of a built-in's name reaches the built-in, so a function of that name could never run:
// the declaration is refused, whatever its parameters.
TEST(Intrinsics, AFunctionNamedLikeABuiltinIsRefusedAtItsDeclaration) {
    // bank is not in this list because a program may declare its own, which the next test covers.
    for (const char* name : {"va_start", "va_end", "va_arg", "va_arg_u8", "va_arg_struct_ptr", "__arc_retain",
                             "__arc_release"}) {
        QZAnalyzedSource a = analyzeSource(QZFormat("u8 v;\nvoid %@(u8 x) { v = x; }\nvoid f() { }", name));
        ASSERT_TRUE(a.analyzer) << name;
        EXPECT_EQ(a.errors(), (std::vector<std::string>{QZFormat(
                                  "'%@' is the name of a built-in call, which every call of the name reaches: "
                                  "give the function another name",
                                  name)}))
            << name;
        EXPECT_EQ(a.diagnostics().front().location().line(), 2u) << name;
    }
}

// `bank(k, i)` is the built-in only where the program declares no `bank` of its own.
TEST(Intrinsics, AProgramsOwnBankIsCalledAsAnyFunction) {
    // The program's bank is declared after the call, so the choice cannot depend on the order of
    // declarations. The single argument matters as well: the built-in expects two and would report
    // an error here.
    QZAnalyzedSource a = analyzeSource("u8 chosen;\nvoid f() { bank(3); }\nvoid bank(u8 b) { chosen = b; }");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(a.errors(), std::vector<std::string>{});
    EXPECT_NE(nodefinder::first<QZCallExprNode>(a.program)->resolvedMangledName(), "__intrinsic_bank");
    // The call must also appear in the call graph, under the mangled name of the caller f, as a
    // call between ordinary functions.
    EXPECT_TRUE(a.analyzer->callEdges().count("_fn_f"));
}

}  // namespace
