// Whole programs lowered and compared with golden IR texts kept in golden/. Each golden text
// was written from what its program means; every lowered module must also verify clean.
#include <gtest/gtest.h>

#include "LoweringTestSupport.h"

namespace {

struct GoldenCase {
    const char* name;
    const char* source;
    bool arc = true;  // explicit retain and release are refused under automatic counting
    // The analysis refuses the program (a function that runs off its end), while the lowering
    // still has to translate what the stand-in lets through.
    bool analysisRejects = false;
};

const GoldenCase kGoldenCases[] = {
    // A callee declared after its caller: symbols and functions in declaration order, the u8
    // argument widened for the u16 parameter before the call.
    {"declaration_order",
     "void caller(u8 a, i16 b) {\n"
     "    callee(a, b);\n"
     "}\n"
     "void callee(u16 x, i16 y) { }\n"},
    // Returned values converted to the declared result; statements after a return are dead;
    // a value function that falls off its end is unreachable there.
    {"returns",
     "u16 widen(u8 a) { return a; }\n"
     "i16 widenSigned(i8 a) { return a; }\n"
     "u8 narrow(i16 a) { return a; }\n"
     "u16 sameWidth(i16 a) { return a; }\n"
     "void early(u8 a) { return; early(a); }\n"
     "u8 fallOff(u8 a) { }\n",
     true, true},
    // Several values built into the tuple aggregate and taken apart again; values and
    // arguments converted to their declared types.
    {"tuples",
     "u16, i16 pair(u8 a, i16 b) {\n"
     "    return a, b;\n"
     "}\n"
     "void unpack(i8 c) {\n"
     "    (u16 x, i16 y) = pair(c, c);\n"
     "    (x, y) = pair(5, c);\n"
     "}\n"},
    // Reference statements, empty and nested blocks, an expression statement.
    {"statements",
     "class Obj { }\n"
     "void take(Obj@ o) { }\n"
     "void refs(Obj@ p) {\n"
     "    retain p;\n"
     "    release p;\n"
     "    delete p;\n"
     "    { }\n"
     "    { take(p); }\n"
     "}\n",
     false},
    // Owned results released at the end of their statement or taken over by a strong local;
    // borrowed ones retained when a strong local keeps them; strong locals released at the end
    // of their block, the last declared first.
    {"arc_temporaries",
     "class Obj { }\n"
     "Obj@ other(void);\n"
     "Obj@ make(void) {\n"
     "    Obj@ o = other();\n"
     "    return o;\n"
     "}\n"
     "void drop(void) {\n"
     "    make();\n"
     "    other();\n"
     "}\n"
     "void keep(void) {\n"
     "    Obj@ a = make();\n"
     "    Obj@ b = other();\n"
     "}\n"},
    // Conditionals and short-circuit operators: a conditional stored into a strong local holds
    // a reference of its own; temporaries made before a join are released after it, those made
    // in an arm before the arm ends.
    {"conditionals",
     "class Obj { }\n"
     "Obj@ other(void);\n"
     "Obj@ make(void) {\n"
     "    Obj@ o = other();\n"
     "    return o;\n"
     "}\n"
     "void use2(Obj@ o, u8 n) { }\n"
     "bool check(Obj@ o) {\n"
     "    return true;\n"
     "}\n"
     "void pick(bool c, Obj@ p, Obj@ q) {\n"
     "    Obj@ x = c ? p : q;\n"
     "}\n"
     "void mixed(bool c, Obj@ p) {\n"
     "    Obj@ y = c ? make() : p;\n"
     "}\n"
     "void dropped(bool c) {\n"
     "    c ? make() : other();\n"
     "}\n"
     "void joinRelease(bool c) {\n"
     "    use2(make(), c ? 1 : 2);\n"
     "}\n"
     "void guarded(bool c) {\n"
     "    c && check(make());\n"
     "}\n"},
    // A return inside a nested block releases the inner block's strong locals, then the outer
    // block's, and the blocks it leaves release nothing more; a block that ends normally
    // releases only its own.
    {"scopes",
     "class Obj { }\n"
     "Obj@ other(void);\n"
     "void nest(void) {\n"
     "    Obj@ a = other();\n"
     "    {\n"
     "        Obj@ b = other();\n"
     "        return;\n"
     "    }\n"
     "}\n"
     "void inner(void) {\n"
     "    Obj@ a = other();\n"
     "    {\n"
     "        Obj@ b = other();\n"
     "    }\n"
     "    other();\n"
     "}\n"},
    // A conditional returned from a function that does not return retained drops the reference
    // its arms took before the return; one that does return retained hands it to the caller.
    {"conditional_returns",
     "class Obj { }\n"
     "Obj@ other(void);\n"
     "Obj@ make(void) {\n"
     "    Obj@ o = other();\n"
     "    return o;\n"
     "}\n"
     "Obj@ choose(bool c, Obj@ p, Obj@ q) {\n"
     "    return c ? p : q;\n"
     "}\n"
     "Obj@ fresh(bool c) {\n"
     "    return c ? make() : make();\n"
     "}\n"},
    // The extra arguments of a variadic free function travel in the shared buffer, where its
    // va_arg reads them; integers are widened to 32 bits by their own sign.
    {"variadic",
     "void log(u8 level, ...) { }\n"
     "void caller(u8 a, i8 b, i16 c) {\n"
     "    log(a, b, c);\n"
     "}\n"},
};

class LoweringGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(LoweringGolden, MatchesGoldenTextAndVerifies) {
    const GoldenCase& c = GetParam();
    expectMatchesGoldenAndVerifies(lowerSource(c.source), c.name);
}

// The same programs analysed by the semantic analysis itself lower to the same texts.
TEST_P(LoweringGolden, MatchesGoldenTextWhenAnalysed) {
    const GoldenCase& c = GetParam();
    if (c.analysisRejects) GTEST_SKIP() << "the analysis refuses this program";
    LoweredProgram lowered = lowerAnalysedSource(c.source, c.arc);
    ASSERT_TRUE(lowered.module) << "no module";
    EXPECT_TRUE(lowered.notes().empty()) << lowered.notes().front();
    EXPECT_EQ(goldenText(c.name), lowered.text);
    EXPECT_TRUE(lowered.verifierErrors.empty()) << lowered.verifierErrors.front();
}

INSTANTIATE_TEST_SUITE_P(Programs, LoweringGolden, testing::ValuesIn(kGoldenCases),
                         [](const testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Overloads are told apart by the names the analysis mangles: one symbol and one function each,
// and each call reaches the overload the analysis chose.
TEST(LoweringGoldenAnalysed, OverloadsLowerUnderTheirMangledNames) {
    LoweredProgram lowered = lowerAnalysedSource(
        "void put(u8 a) { }\n"
        "void put(u16 a) { }\n"
        "void caller(u8 x, u16 y) {\n"
        "    put(x);\n"
        "    put(y);\n"
        "}\n");
    ASSERT_TRUE(lowered.module);
    EXPECT_EQ(goldenText("overloads"), lowered.text);
    EXPECT_TRUE(lowered.verifierErrors.empty());
}

}  // namespace
