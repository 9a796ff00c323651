// Right programs a C or Java programmer writes (a prototype above its definition, a getter in an
// assignment's target) and their mistakes (an array's length, a bare call that misses the
// override, a library class without its #use, a function named as a global): each case lists
// every diagnostic with its place, so a false message, a follow-on or a wrong place fails.
#include <gtest/gtest.h>

#include "AnalyzeSource.h"
#include "LocatedErrors.h"
#include "common/Format.h"

namespace {

// One program with everything the analysis must say about it. The cases are written as brace lists
// without field names, so the order of the fields is part of how the tables are read.
struct HabitCase {
    // Appears only in failure messages, where it tells which entry of a table went wrong.
    const char* name;
    // Holds one qz program as joined literals; the newlines inside them fix the lines that the
    // diagnostics name.
    const char* source;
    // "error|warning|note line:column message", in emission order.
    std::vector<std::string> diagnostics;
};

// Turns on whole-program mode through the callback. Without it a called prototype that has no body
// would be left to the link, and the cases that expect 'declared but never defined' would see no
// error.
QZAnalyzedSource analyzeWhole(const std::string& source) {
    return analyzeSource(source, [](QZSemanticAnalyzer& s) { s.setWholeProgram(true); });
}

// Runs each case in an analysis of its own, so declarations from one program cannot reach the
// next. It returns void because the fatal assertion inside needs that.
void expectDiagnostics(const std::vector<HabitCase>& cases) {
    for (const HabitCase& c : cases) {
        QZAnalyzedSource a = analyzeWhole(c.source);
        // A failure here leaves this function and skips the remaining cases of the table, since
        // nothing can be read from a result without an analyzer.
        ASSERT_TRUE(a.analyzer) << c.name << ": " << a.engine->renderAll();
        // Compares the whole lists, so an extra, missing or reordered diagnostic fails as surely
        // as a wrong text. A mismatch does not stop the loop, and the later cases still run.
        EXPECT_EQ(levelledDiagnostics(a), c.diagnostics) << c.name;
    }
}

// A prototype and a body with the same signature count as one function in either order, so neither
// is a redefinition and calls between them are not ambiguous. Only a second body, or a signature
// that disagrees, is an error.
TEST(PrototypesAndHabits, APrototypeAndItsDefinitionAreOneFunction) {
    // With overloads each prototype pairs with the body of its own parameter types: 'put(1)' fits
    // u8 and 'put(1000)' needs u16, as 1000 is above 255. A disagreement is reported at the
    // prototype with a note at the definition; between two prototypes the later one is reported.
    // For a second body the note points at the first body (2:1) and not at the prototype above it.
    // The body of a mismatched function is still analysed, hence the wrap warning after the note.
    expectDiagnostics({
        {"prototype above the definition, called in between",
         "u16 area(u8 w, u8 h);\n"
         "u16 f(void) { return area(3, 4); }\n"
         "u16 area(u8 w, u8 h) { return w * h; }",
         // The product wraps in u8 before it is returned as a u16 (area(20, 20) is 144).
         {"warning 3:33 'w * h' is computed in u8 and can wrap before it is widened to u16: write '(u16)w * h'"}},
        {"prototype below the definition",
         "u8 twice(u8 v) { return v + v; }\n"
         "u8 twice(u8 v);\n"
         "u8 f(void) { return twice(2); }",
         {}},
        {"the same runtime entry declared twice",
         "void _putc(u8 c);\n"
         "void _putc(u8 c);\n"
         "void f(void) { _putc(65); }",
         {}},
        {"each overload with its prototype",
         "void put(u8 v);\n"
         "void put(u16 v);\n"
         "void f(void) { put(1); put(1000); }\n"
         "void put(u8 v) { }\n"
         "void put(u16 v) { }",
         {}},
        {"a second body stays a redefinition",
         "u8 f(u8 v);\n"
         "u8 f(u8 v) { return v; }\n"
         "u8 f(u8 v) { return v + 1; }",
         {"error 3:1 Redefinition of 'f' with same parameter types", "note 2:1 Previous definition of 'f' was here"}},
        {"a result that differs from the definition's",
         "u8 twice(u8 v);\n"
         "u16 twice(u8 v) { return v + v; }",
         {"error 1:1 'twice' is declared as 'u8 twice(u8)' but line 2 defines it as 'u16 twice(u8)': write one "
          "signature for both",
          "note 2:1 'twice' is defined here",
          "warning 2:28 'v + v' is computed in u8 and can wrap before it is widened to u16: write '(u16)v + v'"}},
        {"parameters that match no definition",
         "u16 area(u8 w, u8 h);\n"
         "u16 area(u16 w, u16 h) { return w * h; }",
         {"error 1:1 'area' is declared as 'u16 area(u8, u8)' but line 2 defines it as 'u16 area(u16, u16)': write "
          "one signature for both",
          "note 2:1 'area' is defined here"}},
        {"two prototypes that disagree",
         "void g(u8 a);\n"
         "u8 g(u8 a);",
         {"error 2:1 'g' is declared as 'u8 g(u8)' but line 1 declares it as 'void g(u8)': write one signature "
          "for both",
          "note 1:1 'g' is declared here"}},
        {"a prototype with no body anywhere is still reported at its call",
         "u8 missing(u8 v);\n"
         "u8 f(void) { return missing(1); }",
         {"error 2:21 'missing' is declared but never defined"}},
    });
}

// A function declared without a body is defined by the program (a definition anywhere, a file
// joined in), by another module or by the runtime (`_putc`, the printers, the mathematics). One
// nothing defines is refused where it is called or its address taken, whatever its name begins
// with; declared and never used it costs nothing and says nothing.
TEST(PrototypesAndHabits, AFunctionNothingDefinesIsRefusedWhereItIsUsed) {
    // The wording for names that begin with '_', which might have been the runtime's. A plain name
    // such as 'beep' gets the shorter 'declared but never defined'.
    const std::string neither = "is declared, but neither the program nor the runtime defines it";
    // Taking an address counts as a use, also in a global's initialiser, and is reported at the
    // '&' (3:9 for 'Fn@ g = &_beep;'). When the pointer's type picks the u16 overload of 'show',
    // the error comes once, and the later call 'p(1)' adds nothing. The near-name note also works
    // across letter case, so '_PUTC' is offered '_putc'. The last two cases keep real runtime
    // routines and the program's own '_twice' quiet.
    expectDiagnostics({
        {"a call of a routine named as the runtime's that the runtime does not have",
         "void _beep();\nvoid f(void) { _beep(); }", {"error 2:16 '_beep' " + neither}},
        {"its address, in a body and in a global's initialiser",
         "typedef void Fn();\nvoid _beep();\nFn@ g = &_beep;\nvoid f(void) { Fn@ a = &_beep; u32 n = (u32)&_beep; }",
         {"error 3:9 '_beep' " + neither, "error 4:24 '_beep' " + neither, "error 4:45 '_beep' " + neither}},
        {"the address of a plain name",
         "typedef void Fn();\nvoid beep();\nvoid f(void) { Fn@ a = &beep; }",
         {"error 3:24 'beep' is declared but never defined"}},
        {"a near runtime routine is named, in another case too",
         "void _putch(u8 c);\nvoid _PUTC(u8 c);\nvoid f(void) { _putch(65); _PUTC(66); }",
         {"error 3:16 '_putch' " + neither, "note 3:16 did you mean the runtime's '_putc'?",
          "error 3:28 '_PUTC' " + neither, "note 3:28 did you mean the runtime's '_putc'?"}},
        // (A prototype beside a definition of the name is one of its overloads or refused.)
        {"the overload an address chooses, once",
         "typedef void U16Fn(u16 v);\nvoid show(u8 v);\nvoid show(u16 v);\n"
         "void f(void) { U16Fn@ p = &show; p(1); }",
         {"error 4:27 'show' is declared but never defined"}},
        {"declarations nobody uses", "void _beep();\nvoid beep();\nu8 beep2(u8 v);\nu8 f(void) { return 1; }", {}},
        {"the runtime's routines declared by the program",
         "void _putc(u8 c);\nvoid _qz_put_u16(u16 v);\nvoid _qzc_pf(float f);\nfloat _qm_sqrtf(float x);\n"
         "double _qm_pow(double x, double y);\nvoid _qz_exit(u8 status);\n"
         "typedef void Put(u8 c);\n"
         "void f(void) { Put@ p = &_putc; _qz_put_u16(1); _qzc_pf(_qm_sqrtf(4.0)); _qm_pow(2.0, 3.0); _qz_exit(0); }",
         {}},
        {"a routine named with '_' that the program defines below its call",
         "u8 _twice(u8 v);\nu8 f(void) { return _twice(2); }\nu8 _twice(u8 v) { return v + v; }", {}},
    });
}

// Repeats the prototype rules inside a class, where one thing differs: a method without a body is
// refused at its declaration, called or not, while a free function is refused only where it is
// used.
TEST(PrototypesAndHabits, AMethodPrototypeAndItsDefinitionAreOneMethod) {
    // Whether a method is static is part of the signature that must agree. Reports on a static
    // prototype stand at its return type, so '  static u8 f();' gives 2:10 and not 2:3. The
    // exemption for runtime names does not reach into classes: 'A._putc' without a body is an
    // error although a free '_putc' is not. A subclass's prototype is matched with the body in
    // that subclass and does not clash with the parent's method.
    expectDiagnostics({
        {"prototypes above the bodies, called in between, one per overload and a static one",
         "class Holder {\n"
         "  u8 f();\n  void put(u8 v);\n  void put(u16 v);\n  static u8 twice(u8 v);\n"
         "  u8 g() { put(1); put(1000); return f() + twice(2); }\n"
         "  u8 f() { return 1; }\n  void put(u8 v) { }\n  void put(u16 v) { }\n"
         "  static u8 twice(u8 v) { return v + v; }\n"
         "}\n"
         "u8 h(Holder@ o) { return o.f(); }",
         {}},
        {"a prototype below the body",
         "class Holder { u8 f() { return 1; } u8 f(); }\nu8 h(Holder@ o) { return o.f(); }",
         {}},
        {"a second body stays a redefinition",
         "class Holder {\n  u8 f();\n  u8 f() { return 1; }\n  u8 f() { return 2; }\n}",
         {"error 4:3 Redefinition of 'Holder.f' with same parameter types"}},
        {"a result that differs from the body's",
         "class Holder {\n  u8 f();\n  u16 f() { return 1; }\n}",
         {"error 2:3 'Holder.f' is declared as 'u8 f()' but line 3 defines it as 'u16 f()': write one signature "
          "for both",
          "note 3:3 'Holder.f' is defined here"}},
        {"static in one and not the other",
         "class Holder {\n  static u8 f();\n  u8 f() { return 1; }\n}",
         {"error 2:10 'Holder.f' is declared as 'static u8 f()' but line 3 defines it as 'u8 f()': write one "
          "signature for both",
          "note 3:3 'Holder.f' is defined here"}},
        {"parameters that match no body",
         "class Holder {\n  u8 f(u8 a);\n  u8 f(u16 a) { return 1; }\n}",
         {"error 2:3 'Holder.f' is declared as 'u8 f(u8)' but line 3 defines it as 'u8 f(u16)': write one "
          "signature for both",
          "note 3:3 'Holder.f' is defined here"}},
        {"a method with no body anywhere, called or not",
         "class A {\n  u8 f();\n  void init();\n}\nu8 h(A@ a) { return a.f(); }",
         {"error 2:3 'A.f' is declared but never defined", "error 3:3 'A.init' is declared but never defined"}},
        {"a static method with no body, named with '_' as the runtime's routines are",
         "class A {\n  static void _putc(u8 c);\n}\nvoid h() { A._putc(65); }",
         {"error 2:10 'A._putc' is declared but never defined"}},
        {"a subclass's prototype is its own override's",
         "class A { u8 f() { return 1; } }\nclass B : A {\n  u8 f();\n  u8 f() { return 2; }\n}\n"
         "u8 h(A@ a) { return a.f(); }",
         {}},
    });
}

TEST(PrototypesAndHabits, AFoldedPrototypeTakesItsDefinitionsLabel) {
    // The lowering finds a function by its label: the prototype must name the one body.
    QZAnalyzedSource a = analyzeWhole(
        "void put(u8 v);\n"
        "void put(u16 v) { }\n"
        "void put(u8 v) { }\n"
        "void f(void) { put(1); }");
    // The source has to be analysed before its functions can be looked up by name below.
    ASSERT_TRUE(a.analyzer) << a.engine->renderAll();
    const auto puts = a.functionsNamed("put");
    // Three entries are expected because the prototype keeps its own place beside the two bodies.
    // The check is fatal since the indexes 0 to 2 used next would otherwise run past the end.
    ASSERT_EQ(puts.size(), 3u);
    // Entry 0 is the u8 prototype and entry 2 the u8 body. The u16 overload stands between them on
    // purpose, so that a prototype paired with the next body of the same name would fail here.
    EXPECT_EQ(puts[0]->symbolName(), puts[2]->symbolName());
    // The overloads must keep separate labels; if all three shared one, the check above would pass
    // for the wrong reason.
    EXPECT_NE(puts[1]->symbolName(), puts[2]->symbolName());
    // A prototype whose body is in the program must not be listed as external, or it would be
    // expected from elsewhere at the link.
    EXPECT_TRUE(a.analyzer->externalFunctions().empty());
}

// Functions share one set of names with global variables and enum members, so a clash is a
// redefinition that says which kind of thing already has the name.
TEST(PrototypesAndHabits, NamesTakenByAGlobalOrALibrary) {
    // For the enum the note points at the member itself (1:19) and not at the start of the enum.
    // The 'Stdio' case expects a single error with its note: the call of 'print' on the unknown
    // name must not add another.
    expectDiagnostics({
        {"a function named as a global variable",
         "u8 count;\n"
         "u8 count() { return 1; }",
         {"error 2:1 Redefinition of 'count': 'count' is already a global variable",
          "note 1:1 Previous definition of 'count' was here"}},
        {"a function named as an enum member",
         "enum Mode = [Off, On];\n"
         "void On() { }",
         {"error 2:1 Redefinition of 'On': 'On' is already an enum member",
          "note 1:19 Previous definition of 'On' was here"}},
        {"a library class without its #use",
         "void f(void) { Stdio.print(\"x\"); }",
         {"error 1:16 Undefined identifier 'Stdio'",
          "note 1:16 'Stdio' is a library class: write '#use Stdio' at the top of the file"}},
    });
}

// In 'o.inner.level = 4' the getter 'inner' is called to read an object pointer, and the store
// then goes into that object. This works because the pointer leads to the original; a getter that
// returns a struct yields a copy, and a store into it would be lost.
TEST(PrototypesAndHabits, AGetterInAnAssignmentsTargetIsReadThenWrittenInto) {
    // The target's last step may be a plain field, also with '+=', or a property set through
    // 'setLevel'. A struct ivar is stored into where it lies, so 'h.pos.x = 4' is legal in the
    // third program and refused in the fourth, where 'pos' is a method. That error stands at the
    // dot before 'pos' (3:22).
    expectDiagnostics({
        {"a field of the object a getter returns",
         "class Inner { u8 level; }\n"
         "class Outer { Inner@ in_; Inner@ inner() { return in_; } }\n"
         "void f(Outer@ o) { o.inner.level = 4; o.inner.level += 1; }",
         {}},
        {"a property of the object a getter returns",
         "class Inner { u8 raw; void setLevel(u8 v) { raw = v; } u8 level() { return raw; } }\n"
         "class Outer { Inner@ in_; Inner@ inner() { return in_; } }\n"
         "void f(Outer@ o) { o.inner.level = 4; }",
         {}},
        {"a struct ivar is still the place, not a getter of the same name",
         "struct V { u8 x; }\n"
         "class Holder { V pos; }\n"
         "void f(Holder@ h) { h.pos.x = 4; }",
         {}},
        {"a struct a getter returns is a copy",
         "struct V { u8 x; }\n"
         "class Holder { V p; V pos() { return p; } }\n"
         "void f(Holder@ h) { h.pos.x = 4; }",
         {"error 3:22 'pos' is a getter that returns a copy of 'V': assigning into the copy changes nothing; give "
          "'Holder' a method that changes its own value"}},
    });
}

// 'length' is refused only where the type has no such member. A struct field or an object's getter
// of that name must go on working, so the special message cannot hang on the name alone.
TEST(PrototypesAndHabits, LengthOfAnArrayOrAPointerIsRefusedWithWhatToWrite) {
    // The array message uses the variable's own name in the expression it proposes; for 'u8
    // arr[4]' that expression gives 4. A pointer cannot offer this, as its type does not hold the
    // count, so its advice is to keep a count or look for the ending 0. Both errors stand at the
    // dot.
    expectDiagnostics({
        {"array",
         "u16 f(void) { u8 arr[4]; return arr.length; }",
         {"error 1:36 No member 'length' on type 'u8[4]': an array has no length; write 'sizeof(arr) / "
          "sizeof(arr[0])' for its number of elements"}},
        {"pointer",
         "u16 f(u8@ p) { return p.length; }",
         {"error 1:24 No member 'length' on type 'u8@': a pointer has no length; keep the count beside it, or "
          "count up to the 0 that ends a string"}},
        {"a struct's field through a pointer",
         "struct Span { u16 start; u16 length; }\n"
         "u16 f(Span@ s) { return s->length; }",
         {}},
        {"an object's getter",
         "class Text { u16 n; u16 length() { return n; } }\n"
         "u16 f(Text@ t) { return t.length; }",
         {}},
    });
}

// Every list here is empty, so the test guards against a warning coming back. The programs vary
// where the override stands: in a direct subclass, two levels down, in a sibling, in an overload
// with other parameters, or nowhere.
TEST(PrototypesAndHabits, ABareCallOfAnOverriddenMethodIsACallOnSelf) {
    // `kind()` in a method is `self.kind()`: it dispatches, so nothing warns of an override.
    expectDiagnostics({
        {"a subclass overrides it",
         "class Base { u8 kind() { return 1; } u8 show() { return kind(); } }\n"
         "class Derived : Base { u8 kind() { return 2; } }",
         {}},
        {"an override two levels down",
         "class Base { u8 kind() { return 1; } u8 show() { return kind(); } }\n"
         "class Mid : Base { }\n"
         "class Leaf : Mid { u8 kind() { return 3; } }",
         {}},
        {"self.kind() reads the same",
         "class Base { u8 kind() { return 1; } u8 show() { return self.kind(); } }\n"
         "class Derived : Base { u8 kind() { return 2; } }",
         {}},
        {"nothing overrides it",
         "class Base { u8 kind() { return 1; } u8 show() { return kind(); } }\n"
         "class Derived : Base { u8 other() { return 2; } }",
         {}},
        {"only a sibling overrides it",
         "class Base { u8 kind() { return 1; } }\n"
         "class Other : Base { u8 kind() { return 2; } }\n"
         "class Caller : Base { u8 show() { return kind(); } }",
         {}},
        {"an overload of another signature is no override",
         "class Base { u8 kind() { return 1; } u8 show() { return kind(); } }\n"
         "class Derived : Base { u8 kind(u8 k) { return k; } }",
         {}},
    });
}

}  // namespace

// A program built to run starts at `main`; without one, at its first function with a body, and
// the analysis names it (a misspelled `mian` would otherwise run whatever comes first).
TEST(PrototypesAndHabits, AProgramWithoutMainIsToldWhereItStarts) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"void helper(void);\nvoid mian(void) { helper(); }\nvoid helper(void) { }",
         {"warning 2:1 the program has no function 'main': it starts at 'mian', its first function",
          "note 2:1 'mian' is near the name 'main': did you mean 'main'?"}},
        {"void helper(void) { }\nvoid main(void) { helper(); }", {}},
        // Only methods: none can start a program, since each runs on an object.
        {"u8 count;\nclass App {\n  u8 v;\n  void run() { v = 1; }\n}",
         {"error 2:1 the program has no function 'main', only methods, which run on an object of their class: "
          "write 'void main() { App@ c = new App(); ... }'"}},
    };
    for (const auto& [source, expected] : cases) {
        QZAnalyzedSource a = analyzeWhole(source);
        // Ends the whole test here, unlike in the helper above, because the loop stands in the
        // test's own body.
        ASSERT_TRUE(a.analyzer) << source << ": " << a.engine->renderAll();
        // The check for 'main' is a separate step that the analysis does not run by itself, which
        // is why the other programs in these tables may lack a 'main' without a warning. It must
        // come before the diagnostics are read, as it adds to them.
        a.analyzer->warnProgramWithoutMain(*a.program);
        EXPECT_EQ(levelledDiagnostics(a), expected) << source;
    }
}
