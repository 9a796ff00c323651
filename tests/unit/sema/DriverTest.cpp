/*
 * Runs whole programs through the analysis and checks what its phases leave behind: the built-in
 * root class, the global symbols, the single entry point and the set of external functions. Most
 * expectations rest on order: enums and globals are entered before functions, whatever their order
 * in the source, so a name clash is reported at the function. The line numbers in the checks count
 * lines of the snippets, so adding a line to a snippet shifts them.
 */
#include <gtest/gtest.h>

#include "AnalyzeSource.h"

TEST(AnalysisDriver, EmptyProgramLeavesOnlyTheRootClassWithIdOne) {
    QZAnalyzedSource analysed = analyzeSource("");
    ASSERT_TRUE(analysed.analyzer);
    EXPECT_TRUE(analysed.diagnostics().empty());
    const QZSemanticAnalyzer& sema = *analysed.analyzer;
    ASSERT_EQ(sema.classesByName().size(), 1u);
    auto root = sema.classNamed("Object");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->location().filename(), "<builtin>");
    EXPECT_EQ(root->location().line(), 0u);
    // Class ids start at 1, and the root class takes the first.
    EXPECT_EQ(sema.classIdsByName(), (std::map<std::string, uint64_t>{{"Object", 1}}));
    EXPECT_EQ(sema.totalVirtualSlots(), 0u);
    // With no virtual methods the root has no slot list at all, in keeping with the total of zero.
    EXPECT_FALSE(root->vtableSlotSymbols());
}

TEST(AnalysisDriver, EnumsAndGlobalsAreDefinedBeforeFunctions) {
    // Both functions are written before the enum and the global they clash with, yet they are the
    // ones refused. The second 'Color' repeats only the enum's name; its members 'p' and 'q' are
    // new.
    QZAnalyzedSource a = analyzeSource(
        "void red(void) { }\n"
        "void total(u8 a) { }\n"
        "enum Color = [red, green = 7];\n"
        "u16 total;\n"
        "enum Color = [p, q];\n");
    ASSERT_TRUE(a.analyzer);
    // Collection (enums) comes before the functions are defined.
    EXPECT_EQ(a.errors(), (std::vector<std::string>{"Duplicate enum name 'Color'",
                                                    "Redefinition of 'red': 'red' is already an enum member",
                                                    "Redefinition of 'total': 'total' is already a global variable"}));
    EXPECT_TRUE(a.engine->hasFatalError());
    EXPECT_EQ(a.diagnostics()[0].location().line(), 5u);
    EXPECT_EQ(a.diagnostics()[1].location().line(), 1u);
    const QZScopePtr& global = a.analyzer->globalScope();
    auto green = global->lookupSymbol("green");
    ASSERT_TRUE(green);
    EXPECT_EQ(green->storageClass(), QZStorageClass::EnumConstant);
    EXPECT_EQ(green->constantValue(), std::optional<int64_t>(7));
    // A member is of its enum, held in the enum's integer.
    ASSERT_TRUE(green->symbolType());
    EXPECT_EQ(green->symbolType()->kind(), QZTypeKind::Enum);
    EXPECT_EQ(green->symbolType()->displayName(), "Color");
    EXPECT_EQ(green->symbolType()->byteWidth(), 1u);
    EXPECT_FALSE(global->lookupSymbol("p")) << "a duplicate enum's members stay undefined";
    auto total = global->lookupSymbol("total");
    ASSERT_TRUE(total);
    EXPECT_EQ(total->storageClass(), QZStorageClass::Global);
    EXPECT_EQ(total->definedAt()->line(), 4u);
    EXPECT_EQ(a.analyzer->registeredEnumNames(), (QZSemanticAnalyzer::LabelSet{"Color"}));
}

// A program has one entry: a second 'main' is refused at its line, saying what sets it apart
// from the first, with a note at the first; other names may still be overloaded.
TEST(AnalysisDriver, SecondMainIsRefusedAtItsLineSayingWhatDiffers) {
    // Each row gives two versions of 'main' and the words that set the second apart. The
    // parameters and the return type are compared separately, and the last row, where both differ,
    // joins the two phrases with "and".
    const struct {
        const char* first;
        const char* second;
        const char* difference;
    } cases[] = {
        {"void main() { }", "void main(u8 a) { }", "other parameters"},
        {"void main(u8 a) { }", "void main() { }", "other parameters"},
        {"void main() { }", "u8 main() { return 1; }", "another return type ('u8' where the first returns 'void')"},
        {"u16 main() { return 1; }", "void main() { }", "another return type ('void' where the first returns 'u16')"},
        {"void main() { }", "u8 main(u8 a) { return a; }",
         "other parameters and another return type ('u8' where the first returns 'void')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        QZAnalyzedSource a =
            analyzeSource(std::string(c.first) + "\nvoid f(u8 a) { }\nvoid f(u16 a) { }\n" + c.second + "\n");
        ASSERT_TRUE(a.analyzer);
        EXPECT_EQ(a.errors(), (std::vector<std::string>{std::string("'main' is declared a second time with ") +
                                                        c.difference +
                                                        ": a program starts at one 'main', which cannot be "
                                                        "overloaded; rename this function"}));
        EXPECT_EQ(a.messages(QZDiagnosticLevel::Note), (std::vector<std::string>{"the first 'main' is here"}));
        for (const QZDiagnostic& d : a.diagnostics())
            EXPECT_EQ(d.location().line(), d.level() == QZDiagnosticLevel::Note ? 1u : 4u) << d.message();
    }
}

TEST(AnalysisDriver, ExternalFunctionsAreEnteredUnderTheirLabels) {
    // Three shapes of prototype: 'ext' stands alone and keeps a plain label, 'o' is overloaded and
    // gets one label per parameter type, and 'd' is declared and then defined with the same
    // parameters.
    QZAnalyzedSource a = analyzeSource(
        "void ext(u8 a);\n"
        "void o(u8 a); void o(u16 a);\n"
        "void d(u8 a); void d(u8 a) { }\n");
    ASSERT_TRUE(a.analyzer);
    // A prototype of a defined function is that function, not an external one.
    EXPECT_EQ(a.analyzer->externalFunctions(), (QZSemanticAnalyzer::LabelSet{"_fn_ext", "_fn_o__u16", "_fn_o__u8"}));
    EXPECT_EQ(a.errors(), std::vector<std::string>{});
    // Prototype and definition of 'd' are one function, not an overload set, so both keep the
    // plain name without a type suffix.
    EXPECT_EQ(a.functionsNamed("d")[0]->symbolName(), "d");
    EXPECT_EQ(a.functionsNamed("d")[1]->symbolName(), "d");
}

