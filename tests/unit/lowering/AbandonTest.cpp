// Constructs the lowering cannot translate fail the compilation: one located error each, and no
// module; the analysis refuses them first in a real compilation, so this is the last guard.
// The entry's own errors.
#include <gtest/gtest.h>

#include "LoweringTestSupport.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "ir/IRPrinter.h"

namespace {

// One source text and the single error it must give. The name becomes part of the test's name, so
// it has to be unique and made of letters, digits and underscores.
struct AbandonCase {
    const char* name;
    const char* source;
    const char* error;
    const char* at;  // the error's location
};

const AbandonCase kAbandonCases[] = {
    {"switch", "void s(u8 a) {\n    switch (a) { case 1: s(a); }\n}\n", "lowering: switch not yet implemented",
     "test.qz:2:5"},
    {"unknown_function", "void g2(u8 a) { }\nu8 f(u8 a) {\n    g2(a);\n    return nope(a);\n}\n",
     "lowering: call to unknown function 'nope'", "test.qz:4:12"},
    {"pointer_result", "u8@ p(void) {\n    nope();\n}\n", "lowering: call to unknown function 'nope'", "test.qz:2:5"},
    {"multi_return_in_single", "i16 m(void) {\n    return 1, 2;\n}\n",
     "lowering: multi-return but function return type is not aggregate", "test.qz:2:5"},
    {"tuple_source", "u8 one(void) { return 1; }\nvoid t(void) {\n    (u8 a, u8 b) = one();\n}\n",
     "lowering: tuple assign source does not return an aggregate", "test.qz:3:20"},
    {"tuple_target", "u8, u8 two(void) { return 1, 2; }\nvoid t2(void) {\n    (q, u8 b) = two();\n}\n",
     "lowering: tuple target 'q' not found", "test.qz:3:5"},
    {"struct_in_body", "void b(u8 a) {\n    struct P { u8 x; }\n    b(a);\n}\n", "lowering: unsupported statement kind 4",
     "test.qz:2:5"},
    {"inside_conditional", "u8 k(bool c) {\n    return c ? nope() : 1;\n}\n",
     "lowering: call to unknown function 'nope'", "test.qz:2:16"},
};

class Abandon : public testing::TestWithParam<AbandonCase> {};

// Errors and notes are checked by text first. The count of all diagnostics then rules out anything
// else, such as a warning, and makes reading element 0 valid.
TEST_P(Abandon, IsALocatedErrorAndNoModule) {
    const AbandonCase& c = GetParam();
    LoweredProgram lowered = lowerSource(c.source);
    EXPECT_FALSE(lowered.module);
    EXPECT_EQ(std::vector<std::string>{c.error}, lowered.errors());
    EXPECT_TRUE(lowered.notes().empty());
    auto diagnostics = lowered.diagnostics->diagnostics();
    ASSERT_EQ(1u, diagnostics.size());
    EXPECT_EQ(c.at, diagnostics[0].location().description());
}

INSTANTIATE_TEST_SUITE_P(Constructs, Abandon, testing::ValuesIn(kAbandonCases),
                         [](const testing::TestParamInfo<AbandonCase>& info) { return std::string(info.param.name); });

TEST(AbandonError, EachFunctionReportsItsFirstFailureOnly) {
    // The first failure stops the function: no second error for its later statements; the next
    // function is still lowered and reports its own.
    LoweredProgram lowered = lowerSource("void f(void) {\n    nope();\n    nope();\n}\n"
                                         "void g(void) {\n    other();\n}\n");
    // Three bad calls give two errors, in source order: one 'nope' for f and one 'other' for g.
    EXPECT_EQ((std::vector<std::string>{"lowering: call to unknown function 'nope'",
                                        "lowering: call to unknown function 'other'"}),
              lowered.errors());
}

TEST(LoweringEntry, EmptyProgramGivesAnEmptyModule) {
    LoweredProgram lowered = lowerSource("");
    ASSERT_TRUE(lowered.module);
    EXPECT_EQ("module \"test\" {\n}\n", lowered.text);
}

TEST(LoweringEntry, TopLevelMethodIsAnErrorAndNoModule) {
    // The tree is built by hand and goes straight to lowerProgram, so neither lexer nor parser has
    // a say in what stands at the top level.
    QZDiagnosticEngine diagnostics;
    auto body = QZMakeNode<QZBlockNode>(QZNodeList{}, QZSourceLocation("t.qz", 1, 1));
    auto method = QZMakeNode<QZMethodDeclNode>("m", std::vector<QZTypePtr>{}, QZParamList{}, false, false, body,
                                                     QZSourceLocation("t.qz", 2, 5));
    auto fn = QZMakeNode<QZFunctionDeclNode>("f", std::vector<QZTypePtr>{}, QZParamList{}, false, body,
                                                   QZSourceLocation("t.qz", 3, 1));
    // The method comes first and an ordinary function after it. The function does not rescue the
    // module, and it adds no error of its own.
    auto program = QZMakeNode<QZProgramNode>(QZNodeList{method, fn}, QZSourceLocation("t.qz", 1, 1));
    EXPECT_FALSE(QZIRLowering::lowerProgram(program, "test", diagnostics));
    auto reported = diagnostics.diagnostics();
    ASSERT_EQ(1u, reported.size());
    EXPECT_EQ(QZDiagnosticLevel::Error, reported[0].level());
    EXPECT_EQ("lowering: unsupported top-level declaration kind 2", reported[0].message());
    // The location is that of the method node (2:5), not of its body or the program, which both
    // carry 1:1.
    EXPECT_EQ("t.qz:2:5", reported[0].location().description());
}

TEST(LoweringEntry, AnEarlierErrorMeansNoModule) {
    QZDiagnosticEngine diagnostics;
    // The program below is empty, and an empty program alone lowers to a module, as the test above
    // shows. The null result therefore comes from the error already held by the engine.
    diagnostics.emitError("earlier", QZSourceLocation());
    auto program = QZMakeNode<QZProgramNode>(QZNodeList{}, QZSourceLocation());
    EXPECT_FALSE(QZIRLowering::lowerProgram(program, "test", diagnostics));
}

TEST(FunctionSignatures, FirstDeclarationFixesTheSignature) {
    // The source has six function declarations, but the two of f share one symbol and one
    // function, so five of each are expected. The enum adds no symbol.
    LoweredProgram lowered = lowerSource(
        "void f(u8 a);\n"
        "void f(u8 a) { }\n"
        "void k(void) : banked { }\n"
        "u8, u16 two(void) { return 1, 2; }\n"
        "enum suits = [hearts];\n"
        "void skipped(suits s) { }\n"
        "void caller(void) { skipped(1); }\n");
    ASSERT_TRUE(lowered.module);
    std::vector<std::string> names;
    for (const auto& s : lowered.module->symbols()) names.push_back(s->name);
    // An enum parameter is an integer of the enum's width.
    EXPECT_EQ((std::vector<std::string>{"f", "k", "two", "skipped", "caller"}), names);
    EXPECT_TRUE(lowered.errors().empty());
    // Index 1 is k, by declaration order. The banked marking in its source does not appear as an
    // attribute on the symbol.
    EXPECT_FALSE(lowered.module->symbols()[1]->attribute("banked"));
    // Several return values are packed into one aggregate, printed by its index: u8 and u16
    // together become Agg(0).
    EXPECT_NE(std::string::npos, lowered.text.find("symbol two: function () -> Agg(0)"));
    EXPECT_NE(std::string::npos, lowered.text.find("symbol skipped: function (U8) -> Void"));
    EXPECT_EQ(5u, lowered.module->functions().size());
}

TEST(VariadicCalls, MoreExtrasThanTheBufferHoldsIsAnError) {
    // Each round adds one extra argument of three characters, 17 in all. Cutting the last three
    // characters leaves 16, the most that fits. The leading 1 in both calls is the named parameter
    // n and does not count as an extra.
    std::string args;
    for (int i = 0; i < 17; ++i) args += ", 1";
    LoweredProgram fits = lowerSource("void v(u8 n, ...) { }\nvoid c(void) { v(1" + args.substr(0, args.size() - 3) + "); }\n");
    EXPECT_TRUE(fits.module);
    LoweredProgram over = lowerSource("void v(u8 n, ...) { }\nvoid c(void) {\n    v(1" + args + ");\n}\n");
    // One argument over the limit has to fail the compilation, and the message gives both the
    // number passed and the limit.
    EXPECT_FALSE(over.module);
    EXPECT_EQ(std::vector<std::string>{"lowering: variadic call passes 17 extra arguments; the argument buffer holds 16"},
              over.errors());
}

}  // namespace
