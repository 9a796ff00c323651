#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "AnalyzeSource.h"
#include "TypeShorthands.h"
#include "frontend/ArrayType.h"
#include "frontend/EnumType.h"
#include "frontend/FunctionType.h"
#include "frontend/PointerType.h"
#include "frontend/StructType.h"
#include "sema/LabelGenerator.h"

TEST(Mangling, SuffixPerType) {
    struct Case {
        QZTypePtr type;
        std::string suffix;
    };
    const std::vector<Case> cases = {
        {nullptr, "v"},
        {QZType::i8Type(), "i8"},
        {QZType::u8Type(), "u8"},
        {QZType::i16Type(), "i16"},
        {QZType::u16Type(), "u16"},
        {QZType::i32Type(), "i32"},
        {QZType::u32Type(), "u32"},
        {QZType::boolType(), "b"},
        {QZType::floatType(), "f"},
        {QZType::doubleType(), "double"},
        {QZType::voidType(), "v"},
        {ptr(QZType::u8Type()), "s"},
        {ptr(QZType::u8Type(), QZPointerPlacement::Banked), "s"},
        {ptr(QZType::u8Type(), QZPointerPlacement::Raw), "s"},
        {ptr(QZType::i8Type()), "pi8"},
        {ptr(ptr(QZType::u8Type())), "ps"},
        {ptr(classType("Foo")), "pCFoo"},
        {ptr(classType("Foo"), QZPointerPlacement::Main, true), "pCFoo"},
        {ptr(QZStructType::structNamed("P", {})), "pSP"},
        {ptr(QZStructType::structNamed("", {})), "pSanon"},
        {QZArrayType::arrayOfType(QZType::u8Type(), 4), "au8"},
        {QZArrayType::arrayOfType(QZType::u8Type(), 9), "au8"},
        {QZEnumType::enumNamed("Color", {}), "eColor"},
        {QZEnumType::enumNamed("", {}), "eanon"},
        {classType("Foo"), "CFoo"},
        {classType(""), "Canon"},
        {QZType::autoType(), QZType::autoType()->displayName()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QZLabelGenerator::manglingSuffixForType(c.type), c.suffix)
            << (c.type ? c.type->displayName() : std::string("(none)"));
    }
    EXPECT_EQ(QZLabelGenerator::manglingSuffixForType(std::make_shared<QZType>(QZTypeKind::Auto, "")), "x");
}

// Function types end up in labels through function-pointer parameters: their suffixes hold only
// letters, digits and "_", and differ wherever the types differ.
TEST(Mangling, FunctionTypeSuffixesAreLabelText) {
    auto fn = [](std::vector<QZTypePtr> returns, std::vector<QZTypePtr> params, bool varArgs = false) {
        return QZFunctionType::functionWithReturnTypes(std::move(returns), std::move(params), varArgs);
    };
    struct Case {
        QZTypePtr type;
        std::string suffix;
    };
    const std::vector<Case> cases = {
        {fn({QZType::u8Type()}, {QZType::u16Type()}), "Fu8_u16E"},
        {ptr(fn({QZType::u16Type()}, {QZType::u16Type(), QZType::u16Type()})), "pFu16_u16_u16E"},
        {fn({}, {}), "FvE"},
        {fn({QZType::u8Type()}, {}), "Fu8E"},
        {fn({QZType::u8Type(), QZType::i16Type()}, {QZType::u8Type()}), "F2u8_i16_u8E"},
        {fn({}, {ptr(QZType::u8Type())}, true), "Fv_s_vaE"},
        {fn({QZType::u8Type()}, {ptr(fn({QZType::u8Type()}, {QZType::u8Type()}))}), "Fu8_pFu8_u8EE"},
    };
    for (const Case& c : cases) {
        const std::string suffix = QZLabelGenerator::manglingSuffixForType(c.type);
        EXPECT_EQ(suffix, c.suffix) << c.type->displayName();
        for (char ch : suffix) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_') << suffix;
    }
}

TEST(Mangling, OverloadOnFunctionPointerParameter) {
    QZAnalyzedSource analyzed = analyzeSource(
        "typedef u16 Op(u16 a);\n"
        "u16 h(Op@ o) { return o(1); }\n"
        "u16 h(u8 x) { return x; }\n");
    ASSERT_TRUE(analyzed.errors().empty());
    auto overloads = analyzed.functionsNamed("h");
    ASSERT_EQ(overloads.size(), 2u);
    EXPECT_EQ(overloads[0]->mangledName(), std::optional<std::string>("h__pFu16_u16E"));
    EXPECT_EQ(overloads[1]->mangledName(), std::optional<std::string>("h__u8"));
}

TEST(Mangling, NamesFromParametersAndReturnType) {
    struct Case {
        std::vector<QZTypePtr> params;
        QZTypePtr returnType;
        std::string mangled;
    };
    const std::vector<Case> cases = {
        {{}, nullptr, "f__v"},
        {{}, QZType::u8Type(), "f__v_u8"},
        {{}, QZType::u16Type(), "f__v_u16"},
        {{QZType::u8Type()}, QZType::u16Type(), "f__u8"},
        {{QZType::u8Type(), QZType::i16Type()}, nullptr, "f__u8_i16"},
        {{QZType::floatType()}, nullptr, "f__f"},
        {{QZType::doubleType()}, nullptr, "f__double"},
        {{ptr(classType("Foo"))}, nullptr, "f__pCFoo"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QZLabelGenerator::mangleName("f", c.params, c.returnType), c.mangled);
    }
}

TEST(Mangling, FreshLabels) {
    QZLabelGenerator labels;
    EXPECT_EQ(labels.nextLabel(), "_L0000");
    EXPECT_EQ(labels.nextLabel(), "_L0001");
    EXPECT_EQ(labels.nextStringLabel(), "_str0000");
    QZLabelGenerator prefixed;
    prefixed.setModulePrefix("m");
    EXPECT_EQ(prefixed.nextLabel(), "_mL0000");
    EXPECT_EQ(prefixed.nextStringLabel(), "_mstr0000");
    QZLabelGenerator many;
    for (int i = 0; i < 10000; ++i) many.nextLabel();
    EXPECT_EQ(many.nextLabel(), "_L10000");
    EXPECT_EQ(QZLabelGenerator::labelForFunction("main"), "_fn_main");
}

TEST(OverloadMangling, FreeFunctionsGetMangledNamesOnlyWhenOverloaded) {
    QZAnalyzedSource a = analyzeSource(
        "void f(u8 a) { }\n"
        "void f(u16 a) { }\n"
        "void f(u8 b) { }\n"
        "void g(u8 a) { }\n");
    ASSERT_TRUE(a.analyzer);
    auto fs = a.functionsNamed("f");
    ASSERT_EQ(fs.size(), 3u);
    EXPECT_EQ(fs[0]->mangledName(), std::optional<std::string>("f__u8"));
    EXPECT_EQ(fs[1]->mangledName(), std::optional<std::string>("f__u16"));
    EXPECT_EQ(fs[2]->mangledName(), std::optional<std::string>("f__u8")) << "a duplicate keeps its name";
    auto g = a.functionsNamed("g");
    EXPECT_EQ(g[0]->mangledName(), std::nullopt);
    EXPECT_EQ(g[0]->symbolName(), "g");

    ASSERT_EQ(a.errors(), (std::vector<std::string>{"Redefinition of 'f' with same parameter types"}));
    const std::vector<QZDiagnostic> diagnostics = a.diagnostics();
    const QZDiagnostic& error = diagnostics.front();
    EXPECT_EQ(error.location().line(), 3u);

    auto candidates = a.analyzer->globalScope()->lookupFunctionCandidates("f");
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0]->mangledName(), std::optional<std::string>("f__u8"));
    EXPECT_EQ(candidates[1]->mangledName(), std::optional<std::string>("f__u16"));
    EXPECT_EQ(candidates[0]->storageClass(), QZStorageClass::Function);
    auto gSymbol = a.analyzer->globalScope()->lookupSymbol("g");
    ASSERT_TRUE(gSymbol);
    EXPECT_EQ(gSymbol->mangledName(), std::nullopt);
    ASSERT_EQ(gSymbol->symbolType()->kind(), QZTypeKind::Function);
}

TEST(OverloadMangling, ParameterlessOverloadsAreToldApartByReturnTypeOnly) {
    QZAnalyzedSource a = analyzeSource("u8 now(void) { return 1; } u16 now(void) { return 1; }");
    ASSERT_TRUE(a.analyzer);
    auto fs = a.functionsNamed("now");
    ASSERT_EQ(fs.size(), 2u);
    EXPECT_EQ(fs[0]->symbolName(), "now__v_u8");
    EXPECT_EQ(fs[1]->symbolName(), "now__v_u16");

    QZAnalyzedSource same = analyzeSource("u8 h(u8 a) { return 1; } u16 h(u8 a) { return 1; }");
    EXPECT_EQ(same.errors(), (std::vector<std::string>{"Redefinition of 'h' with same parameter types"}));
}

TEST(OverloadMangling, PlacementAndWeaknessDoNotTellOverloadsApart) {
    QZAnalyzedSource a = analyzeSource("void p(u8@ s) { } void p(banked:u8@ s) { }");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(a.functionsNamed("p")[1]->symbolName(), "p__s");
    EXPECT_EQ(a.errors(), (std::vector<std::string>{"Redefinition of 'p' with same parameter types"}));
}

TEST(OverloadMangling, MethodsAreMangledWithinTheirClass) {
    QZAnalyzedSource a = analyzeSource(
        "class A { void m(u8 a) { } void m(u16 a) { } void only(void) { } }\n"
        "class B { void m(u8 a) { } }\n"
        "class C { void s(u8 a) { } static void s(u8 b) { } void t(u8 a) { } static void t(u16 a) { } }\n");
    ASSERT_TRUE(a.analyzer);
    auto A = a.classDecl("A");
    EXPECT_EQ(A->methods()[0]->mangledName(), std::optional<std::string>("m__u8"));
    EXPECT_EQ(A->methods()[1]->mangledName(), std::optional<std::string>("m__u16"));
    EXPECT_EQ(A->methods()[2]->mangledName(), std::nullopt);
    EXPECT_EQ(a.classDecl("B")->methods()[0]->mangledName(), std::nullopt) << "one m in B";
    auto C = a.classDecl("C");
    EXPECT_EQ(C->methods()[1]->symbolName(), "s__u8");
    EXPECT_EQ(C->methods()[2]->symbolName(), "t__u8");
    EXPECT_EQ(C->methods()[3]->symbolName(), "t__u16");
    ASSERT_EQ(a.errors(), (std::vector<std::string>{"Redefinition of 'C.s' with same parameter types"}));
    EXPECT_EQ(a.diagnostics().front().location().line(), 3u);
}

// Labels are made by joining names with "_", so different declarations can meet in one label;
// each such pair is an error at the later one with a note at the first.
TEST(Mangling, DeclarationsSharingALabelAreErrors) {
    struct Case {
        std::string source;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {"class A { u8 B_c() { return 1; } } class A_B { u8 c() { return 2; } }",
         {"'A.B_c()' and 'A_B.c()' both get the label '_cls_A_B_c'"}},
        {"u8 f(u8 x) { return 1; } u8 f(u16 x) { return 2; } u8 f__u8(u8 x) { return 3; }",
         {"'f(u8)' and 'f__u8(u8)' both get the label '_fn_f__u8'"}},
        {"class K { u8 g(u8 x) { return 1; } u8 g(u16 x) { return 2; } u8 g__u16(u16 x) { return 3; } }",
         {"'K.g(u16)' and 'K.g__u16(u16)' both get the label '_cls_K_g__u16'"}},
        {"u8 f() { return 1; } u8 f(u8 x) { return 2; } u8 f__v_u8() { return 3; }",
         {"'f()' and 'f__v_u8()' both get the label '_fn_f__v_u8'"}},
        // A method and a free function meet in the stem of the arm64 local labels.
        {"class A { u8 B_c() { return 1; } } class A_C { u8 c() { return 2; } } u8 A_B_c() { return 3; }",
         {"'A_B_c()' and 'A.B_c()' both get the label 'A_B_c'"}},
        {"u8 K_g__u8(u8 x) { return 3; } class K { u8 g(u8 x) { return 1; } u8 g(u16 x) { return 2; } }",
         {"'K_g__u8(u8)' and 'K.g(u8)' both get the label 'K_g__u8'"}},
        // Distinct labels, and a repeated overload, which is a redefinition only.
        {"class A { u8 B_c() { return 1; } } class A_C { u8 c() { return 2; } } u8 B_c() { return 3; }", {}},
        {"u8 f(u8 x) { return 1; } u8 f(u8 y) { return 2; }", {"Redefinition of 'f' with same parameter types"}},
    };
    for (const Case& c : cases) {
        QZAnalyzedSource analyzed = analyzeSource(c.source);
        ASSERT_TRUE(analyzed.analyzer) << c.source;
        EXPECT_EQ(analyzed.errors(), c.errors) << c.source;
        if (c.errors.empty() || c.errors[0].rfind("Redefinition", 0) == 0) continue;
        const auto diagnostics = analyzed.diagnostics();
        auto note = std::find_if(diagnostics.begin(), diagnostics.end(),
                                 [](const QZDiagnostic& d) { return d.level() == QZDiagnosticLevel::Note; });
        ASSERT_NE(note, diagnostics.end()) << c.source;
        EXPECT_NE(note->message().find("was declared here"), std::string::npos);
    }
}
