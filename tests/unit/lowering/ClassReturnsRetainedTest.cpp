// The returns-retained analysis over programs with classes: which functions and methods hand
// their caller an owned object.
#include <gtest/gtest.h>

#include "LoweringTestSupport.h"

namespace {

using RetainedNames = std::set<std::string>;

// The set the entry computes, for a parsed program (analysed when asked, for mangled names).
RetainedNames returnsRetainedIn(const std::string& body, bool analysed = false) {
    // Each body is placed after these two declarations, so it must not declare Obj or other
    // itself. other has no body to search, and a call to it counts as borrowed until a strong
    // local holds the result: "return other();" alone does not put a function in the set, while
    // "Obj@ o = other(); return o;" does.
    const std::string source = "class Obj { }\nObj@ other(void);\n" + body;
    LoweredProgram lowered = analysed ? lowerAnalysedSource(source) : lowerSource(source);
    // A fresh lowering, so the set read below comes from the single call made here and not from
    // the lowering the helper has already run.
    QZIRLowering lowering;
    // The analysis is called directly instead of through the whole entry, so the class table is
    // filled by hand, and before the call. If two classes shared a name, the later one would
    // replace the earlier.
    for (const auto& decl : lowered.program->declarations()) {
        if (auto cls = QZNodeCast<QZClassDeclNode>(decl)) lowering.classDeclsByName[cls->className()] = cls;
    }
    lowering.computeReturnsRetainedForProgram(*lowered.program);
    return lowering.returnsRetainedNames;
}

// One row of the table. The expected set is compared whole, so a function in the source that is
// missing from it is a claim too: it must not be found owned.
struct Case {
    const char* what;
    const char* source;
    RetainedNames expected;
};

// These sources are only parsed, never analysed, so the expected names are the written ones. In
// the row with the later pass, g returns f() and stands before it: f enters the set through its
// new object, and only then can g follow.
const Case kCases[] = {
    {"a new object of a declared class, not a new array",
     "Obj@ one() { return new Obj(); }\n"
     "Obj@ many() { return new Obj[3]; }\n",
     {"one"}},
    {"a strong local, also one declared in a for initialiser, not a parameter; a loop variable beside a new object",
     "Obj@ local() { Obj@ o = other(); return o; }\n"
     "Obj@ looped() { for (Obj@ o = other(); true; o = other()) { return o; } return new Obj(); }\n"
     "Obj@ param(Obj@ p) { return p; }\n"
     "Obj@ each(Obj@[2] all) { for (Obj@ o in all) { return o; } return new Obj(); }\n",
     {"each", "local", "looped"}},
    {"a caller declared before its owned callee, in a later pass",
     "Obj@ g() { return f(); }\n"
     "Obj@ f() { return new Obj(); }\n",
     {"f", "g"}},
    {"self-dependence stays out; a new object beside a mutual dependence brings both in",
     "Obj@ self() { return self(); }\n"
     "Obj@ m1(bool c) { if (c) { return new Obj(); } return m2(); }\n"
     "Obj@ m2() { return m1(true); }\n",
     {"m1", "m2"}},
    {"a conditional is owned when one arm is",
     "Obj@ both(bool c) { Obj@ x = other(); return c ? new Obj() : x; }\n"
     "Obj@ half(bool c, Obj@ p) { return c ? new Obj() : p; }\n",
     {"both", "half"}},
    {"a bare return or a return of two values makes no candidate",
     "Obj@ bare(bool c) { if (c) { return; } return new Obj(); }\n"
     "Obj@ pair() { while (true) { return new Obj(), new Obj(); } return new Obj(); }\n",
     {}},
    {"only a strong class pointer result makes a candidate",
     "weak:Obj@ weakly() { return new Obj(); }\n"
     "u8@ bytes() { return new u8[4]; }\n"
     "u8 value() { return 1; }\n",
     {}},
    {"returns inside statements that are not searched are not seen",
     "Obj@ switched(u8 v) { switch (v) { case 0: return other(); default: return other(); } return new Obj(); }\n",
     {"switched"}},
    {"a parameter the body stores into, directly or through its address, is held as a local is; one only read is not",
     "Obj@ stored(Obj@ p) { p = other(); return p; }\n"
     "Obj@ addressed(Obj@ p) { Obj@@ q = &p; return p; }\n"
     "Obj@ tupled(Obj@ p) { u8 n; (p, n) = two(); return p; }\n"
     "Obj@ readOnly(Obj@ p) { Obj@ o = p; return p; }\n"
     "Obj@, u8 two() { return other(), 1; }\n",
     {"addressed", "stored", "tupled"}},
    {"a read through '@' may read a local; an assignment's value is what its target holds",
     "Obj@ through(Obj@@ q) { return @q; }\n"
     "Obj@ intoLocal() { Obj@ a; return a = other(); }\n"
     "Obj@ g;\n"
     "Obj@ intoGlobal() { return g = other(); }\n",
     {"intoLocal", "through"}},
    {"a cast of an owned value is owned",
     "Obj@ cast() { return (Obj@)new Obj(); }\n",
     {"cast"}},
};

class ReturnsRetainedPrograms : public testing::TestWithParam<Case> {};

// Exact equality is what tests for the least set. A set holding self would also be consistent,
// since self returns only its own result, but nothing outside that circle makes it owned, so it
// has to stay out.
TEST_P(ReturnsRetainedPrograms, FindsTheLeastSetOfOwnedReturns) {
    const Case& c = GetParam();
    EXPECT_EQ(c.expected, returnsRetainedIn(c.source)) << c.what;
}

// With no name generator the instances are numbered by their place in the table, so a row added in
// the middle renumbers those after it; the text in what identifies a failing row.
INSTANTIATE_TEST_SUITE_P(Cases, ReturnsRetainedPrograms, testing::ValuesIn(kCases));

// The u16 overload returns a borrowed object, so pick__u16 is absent, and viaOverload is owned
// only if its call is looked up as pick__u8.
TEST(ReturnsRetainedMethods, MethodsAreKnownByTheirOwnNameAndCallsByTheNameTheyUse) {
    // A plain method is known by its written name, an overload by its mangled name; a call on an
    // object is owned under the same name the call lowering uses, the written one when the
    // analysis resolved no mangled name.
    EXPECT_EQ((RetainedNames{"make", "viaCall", "pick__u8", "viaOverload"}),
              returnsRetainedIn("class F {\n"
                                "    Obj@ make() { return new Obj(); }\n"
                                "    Obj@ pick(u8 a) { return new Obj(); }\n"
                                "    Obj@ pick(u16 a) { return other(); }\n"
                                "}\n"
                                "Obj@ viaCall(F@ f) { return f.make(); }\n"
                                "Obj@ viaOverload(F@ f) { return f.pick((u8)1); }\n",
                                true));
}

// The set holds names without their class, so A.get and B.get cannot be told apart in it; fresh,
// owned in both of its bodies, appears once.
TEST(ReturnsRetainedMethods, ANameSharedWithABorrowingBodyReturnsRetainedEverywhere) {
    // One call name reaches both bodies, so both hand over a reference: B.get retains its
    // borrowed field where it returns it.
    EXPECT_EQ((RetainedNames{"fresh", "get"}), returnsRetainedIn("class A { Obj@ get() { return new Obj(); } }\n"
                                                  "class B { Obj@ kept; Obj@ get() { return kept; } }\n"
                                                  "class C { Obj@ fresh() { return new Obj(); } }\n"
                                                  "class D { Obj@ fresh() { Obj@ o = other(); return o; } }\n",
                                                  true));
}

}  // namespace
