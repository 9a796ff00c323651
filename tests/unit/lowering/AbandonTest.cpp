// Constructs the lowering cannot translate abandon their function: one "ABANDON|" note (never
// an error), and a stub body that returns zero and verifies clean. The entry's own errors.
#include <gtest/gtest.h>

#include "LoweringTestSupport.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "ir/IRPrinter.h"

namespace {

struct AbandonCase {
    const char* name;
    const char* source;
    const char* function;  // the abandoned function
    const char* note;
    const char* stub;  // its printed text
};

const AbandonCase kAbandonCases[] = {
    {"switch", "void s(u8 a) {\n    switch (a) { case 1: s(a); }\n}\n", "s",
     "ABANDON|lowering: switch not yet implemented",
     "  function s(%0: U8, %1: Mem) -> Mem {\n    bb_entry:\n      preds: -\n      Return %1\n  }\n"},
    {"unknown_function",
     "void g2(u8 a) { }\n"
     "u8 f(u8 a) {\n    g2(a);\n    return nope(a);\n}\n",
     "f", "ABANDON|lowering: call to unknown function 'nope'",
     "  function f(%0: U8, %1: Mem) -> (U8, Mem) {\n    bb_entry:\n      preds: -\n"
     "      %2:U8 = Const #0:U8\n      Return %2, %1\n  }\n"},
    {"pointer_result", "u8@ p(void) {\n    nope();\n}\n", "p", "ABANDON|lowering: call to unknown function 'nope'",
     "  function p(%0: Mem) -> (Ptr(U8, unbanked), Mem) {\n    bb_entry:\n      preds: -\n"
     "      %1:U16 = Const #0:U16\n      %2:Ptr(U8, unbanked) = IntToPtr %1\n      Return %2, %0\n  }\n"},
    {"enum_local", "enum suits = [hearts, clubs];\nvoid e(void) {\n    suits s;\n}\n", "e",
     "ABANDON|lowering: unsupported type 'suits' (kind 13)",
     "  function e(%0: Mem) -> Mem {\n    bb_entry:\n      preds: -\n      Return %0\n  }\n"},
    {"multi_return_in_single", "i16 m(void) {\n    return 1, 2;\n}\n", "m",
     "ABANDON|lowering: multi-return but function return type is not aggregate",
     "  function m(%0: Mem) -> (I16, Mem) {\n    bb_entry:\n      preds: -\n"
     "      %1:I16 = Const #0:I16\n      Return %1, %0\n  }\n"},
    {"tuple_source", "u8 one(void) { return 1; }\nvoid t(void) {\n    (u8 a, u8 b) = one();\n}\n", "t",
     "ABANDON|lowering: tuple assign source does not return an aggregate",
     "  function t(%0: Mem) -> Mem {\n    bb_entry:\n      preds: -\n      Return %0\n  }\n"},
    {"tuple_target", "u8, u8 two(void) { return 1, 2; }\nvoid t2(void) {\n    (q, u8 b) = two();\n}\n", "t2",
     "ABANDON|lowering: tuple target 'q' not found",
     "  function t2(%0: Mem) -> Mem {\n    bb_entry:\n      preds: -\n      Return %0\n  }\n"},
    {"struct_in_body", "void b(u8 a) {\n    struct P { u8 x; }\n    b(a);\n}\n", "b",
     "ABANDON|lowering: unsupported statement kind 4",
     "  function b(%0: U8, %1: Mem) -> Mem {\n    bb_entry:\n      preds: -\n      Return %1\n  }\n"},
    // Blocks made before the failure are dropped with the rest of the body.
    {"inside_conditional", "u8 k(bool c) {\n    return c ? nope() : 1;\n}\n", "k",
     "ABANDON|lowering: call to unknown function 'nope'",
     "  function k(%0: Bool, %1: Mem) -> (U8, Mem) {\n    bb_entry:\n      preds: -\n"
     "      %2:U8 = Const #0:U8\n      Return %2, %1\n  }\n"},
};

class Abandon : public testing::TestWithParam<AbandonCase> {};

TEST_P(Abandon, NoteAndVerifiedStub) {
    const AbandonCase& c = GetParam();
    LoweredProgram lowered = lowerSource(c.source);
    ASSERT_TRUE(lowered.module);
    EXPECT_EQ(std::vector<std::string>{c.note}, lowered.notes());
    EXPECT_TRUE(lowered.errors().empty());
    EXPECT_TRUE(lowered.verifierErrors.empty()) << lowered.verifierErrors.front();
    QZIRFunctionPtr function;
    for (const auto& f : lowered.module->functions()) {
        if (f->name() == c.function) function = f;
    }
    ASSERT_TRUE(function);
    EXPECT_EQ(1u, function->blocks().size());
    EXPECT_NE(std::string::npos, lowered.text.find(c.stub)) << lowered.text;
}

INSTANTIATE_TEST_SUITE_P(Constructs, Abandon, testing::ValuesIn(kAbandonCases),
                         [](const testing::TestParamInfo<AbandonCase>& info) { return std::string(info.param.name); });

TEST(AbandonNote, IsLocatedAtTheConstructAndLeavesOtherFunctionsIntact) {
    LoweredProgram lowered = lowerSource("void g2(u8 a) { }\nu8 f(u8 a) {\n    g2(a);\n    return nope(a);\n}\n"
                                         "void h(u8 a) { g2(a); }\n");
    auto diagnostics = lowered.diagnostics->diagnostics();
    ASSERT_EQ(1u, diagnostics.size());
    EXPECT_EQ("test.qz:4:12", diagnostics[0].location().description());
    EXPECT_NE(std::string::npos, lowered.text.find("  function h(%0: U8, %1: Mem) -> Mem {\n    bb_entry:\n"
                                                   "      preds: -\n"
                                                   "      %2 = Call @g2, [%0], CallConv::Standard, %1\n"));
    // The first failure stops the function: no second note for the later statements.
    LoweredProgram twice = lowerSource("void f(void) {\n    nope();\n    nope();\n}\n");
    EXPECT_EQ(1u, twice.notes().size());
}

TEST(LoweringEntry, EmptyProgramGivesAnEmptyModule) {
    LoweredProgram lowered = lowerSource("");
    ASSERT_TRUE(lowered.module);
    EXPECT_EQ("module \"test\" {\n}\n", lowered.text);
}

TEST(LoweringEntry, TopLevelMethodIsAnErrorAndNoModule) {
    QZDiagnosticEngine diagnostics;
    auto body = QZMakeNode<QZBlockNode>(QZNodeList{}, QZSourceLocation("t.qz", 1, 1));
    auto method = QZMakeNode<QZMethodDeclNode>("m", std::vector<QZTypePtr>{}, QZParamList{}, false, false, body,
                                                     QZSourceLocation("t.qz", 2, 5));
    auto fn = QZMakeNode<QZFunctionDeclNode>("f", std::vector<QZTypePtr>{}, QZParamList{}, false, body,
                                                   QZSourceLocation("t.qz", 3, 1));
    auto program = QZMakeNode<QZProgramNode>(QZNodeList{method, fn}, QZSourceLocation("t.qz", 1, 1));
    EXPECT_FALSE(QZIRLowering::lowerProgram(program, "test", diagnostics));
    auto reported = diagnostics.diagnostics();
    ASSERT_EQ(1u, reported.size());
    EXPECT_EQ(QZDiagnosticLevel::Error, reported[0].level());
    EXPECT_EQ("lowering: unsupported top-level declaration kind 2", reported[0].message());
    EXPECT_EQ("t.qz:2:5", reported[0].location().description());
}

TEST(LoweringEntry, AnEarlierErrorMeansNoModule) {
    QZDiagnosticEngine diagnostics;
    diagnostics.emitError("earlier", QZSourceLocation());
    auto program = QZMakeNode<QZProgramNode>(QZNodeList{}, QZSourceLocation());
    EXPECT_FALSE(QZIRLowering::lowerProgram(program, "test", diagnostics));
}

TEST(FunctionSignatures, FirstDeclarationFixesTheSignature) {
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
    // No symbol for a signature without IR form; its callers abandon.
    EXPECT_EQ((std::vector<std::string>{"f", "k", "two", "caller"}), names);
    EXPECT_EQ(std::vector<std::string>{"ABANDON|lowering: call to unknown function 'skipped'"}, lowered.notes());
    EXPECT_FALSE(lowered.module->symbols()[1]->attribute("banked"));
    EXPECT_NE(std::string::npos, lowered.text.find("symbol two: function () -> Agg(0)"));
    EXPECT_EQ(4u, lowered.module->functions().size());
}

TEST(VariadicCalls, MoreExtrasThanTheBufferHoldsIsAnError) {
    std::string args;
    for (int i = 0; i < 17; ++i) args += ", 1";
    LoweredProgram fits = lowerSource("void v(u8 n, ...) { }\nvoid c(void) { v(1" + args.substr(0, args.size() - 3) + "); }\n");
    EXPECT_TRUE(fits.module);
    LoweredProgram over = lowerSource("void v(u8 n, ...) { }\nvoid c(void) {\n    v(1" + args + ");\n}\n");
    EXPECT_FALSE(over.module);
    EXPECT_EQ(std::vector<std::string>{"lowering: variadic call passes 17 extra arguments; the argument buffer holds 16"},
              over.errors());
}

}  // namespace
