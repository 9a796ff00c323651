/*
 * Pins down what the semantic analyser records and reports as it visits declarations. The state
 * tests build a QZSemanticAnalyzer by hand over an engine they keep, so they can read diagnostics
 * straight from it; the others run analyzeSource on a qz snippet and inspect the analyser it
 * leaves behind. Diagnostics are flattened to strings that carry position and text together, so a
 * wrong column or a changed order fails as surely as a wrong message. Several expectations depend
 * on the exact columns of the snippets, so re-spacing a snippet means recounting them.
 */
#include <gtest/gtest.h>

#include "AnalyzeSource.h"
#include "frontend/FunctionType.h"
#include "frontend/PointerType.h"

namespace {

// Uses the file name that analysed snippets also report, so hand-made and parsed locations read
// alike in the expected strings.
QZSourceLocation at(uint64_t line, uint64_t column) { return QZSourceLocation("test.qz", line, column); }

// Gives "file:line:column: message", for example "test.qz:2:5: Redefinition of 'x'".
std::string located(const QZDiagnostic& d) {
    return d.location().description() + ": " + d.message();
}

// Keeps every level in the order reported, so a note is expected right after the error it belongs
// to.
std::vector<std::string> describedDiagnostics(const QZAnalyzedSource& a) {
    std::vector<std::string> out;
    for (const QZDiagnostic& d : a.diagnostics()) out.push_back(located(d));
    return out;
}

}  // namespace

TEST(AnalyzerState, NewAnalyserDefaults) {
    QZDiagnosticEngine engine;
    QZSemanticAnalyzer sema(std::make_shared<QZTypeTable>(), engine);
    EXPECT_TRUE(sema.arc());
    EXPECT_EQ(sema.allocator(), "bump");
    EXPECT_EQ(sema.heapBank(), 0);
    EXPECT_EQ(sema.weakTableEntries(), 0);
    EXPECT_FALSE(sema.importedFunctionAttrs());
    ASSERT_EQ(sema.scopeStack().size(), 1u);
    EXPECT_EQ(sema.currentScope(), sema.globalScope());
    EXPECT_TRUE(sema.classesByName().empty());
    EXPECT_TRUE(sema.callEdges().empty());
    EXPECT_TRUE(sema.externalFunctions().empty());
    EXPECT_EQ(sema.weakDeclCount(), 0u);
    EXPECT_FALSE(sema.firstWeakDeclLoc());
    EXPECT_FALSE(sema.currentFunctionLabel());

    sema.popScope();
    EXPECT_EQ(sema.scopeStack().size(), 1u) << "the global scope is never popped";
    // The refused pop must leave the stack usable: a scope pushed now still has the global one as
    // its parent, and popping it leads back there.
    sema.pushScope();
    EXPECT_EQ(sema.currentScope()->parentScope(), sema.globalScope());
    sema.popScope();
    EXPECT_EQ(sema.currentScope(), sema.globalScope());
}

// The note about the earlier definition depends on that definition having a location. 'x' was
// defined at 1:4, so both later attempts get a note pointing there, even the one without a
// location of its own, which is reported at "<sema>:0:0". 'y' was first defined without a
// location, so its redefinition gives the error alone: five diagnostics in all.
TEST(AnalyzerState, RedefinitionReporting) {
    QZDiagnosticEngine engine;
    QZSemanticAnalyzer sema(std::make_shared<QZTypeTable>(), engine);
    auto first = QZSymbol::symbolWithName("x", QZType::u8Type());
    sema.defineSymbol(first, at(1, 4));
    sema.defineSymbol(QZSymbol::symbolWithName("x", QZType::u16Type()), at(2, 5));
    sema.defineSymbol(QZSymbol::symbolWithName("x", QZType::u16Type()));
    auto quiet = QZSymbol::symbolWithName("y", QZType::u8Type());
    sema.defineSymbol(quiet);
    sema.defineSymbol(QZSymbol::symbolWithName("y", QZType::u8Type()), at(3, 1));
    std::vector<std::string> got;
    for (const QZDiagnostic& d : engine.diagnostics()) got.push_back(located(d));
    EXPECT_EQ(got, (std::vector<std::string>{
                       "test.qz:2:5: Redefinition of 'x'", "test.qz:1:4: Previous definition of 'x' was here",
                       "<sema>:0:0: Redefinition of 'x'", "test.qz:1:4: Previous definition of 'x' was here",
                       "test.qz:3:1: Redefinition of 'y'"}));
    // Index 1 is the note that follows the first error.
    EXPECT_EQ(engine.diagnostics()[1].level(), QZDiagnosticLevel::Note);
    EXPECT_EQ(sema.globalScope()->lookupSymbol("x"), first);
    EXPECT_EQ(first->definedAt()->line(), 1u);
}

TEST(DeclarationVisitors, ParametersAndLocals) {
    // Parameters are located at their name and locals at the start of their type, hence column 15
    // for the first 'a' but column 3 for 'v'. The 'v' in the nested block is in a scope of its own
    // and is not reported.
    QZAnalyzedSource a = analyzeSource(
        "void twice(u8 a, u16 a) { u8 unknownLater = 1; }\n"
        "void locals(u8 p) {\n"
        "  u8 v = 1;\n"
        "  u8 v = 2;\n"
        "  { u8 v = 3; }\n"
        "  u8 p = 4;\n"
        "}\n");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(describedDiagnostics(a),
              (std::vector<std::string>{"test.qz:1:22: Redefinition of 'a'",
                                        "test.qz:1:15: Previous definition of 'a' was here",
                                        "test.qz:4:3: Redefinition of 'v'",
                                        "test.qz:3:3: Previous definition of 'v' was here",
                                        // A local of a parameter's name is allowed, and said.
                                        "test.qz:6:3: local 'p' hides the parameter 'p': the parameter's value "
                                        "cannot be read after this line; give the local another name",
                                        "test.qz:2:16: the parameter 'p' is declared here"}));
    EXPECT_EQ(a.analyzer->scopeStack().size(), 1u) << "back to the global scope between declarations";
    EXPECT_FALSE(a.analyzer->currentFunctionLabel());
}

// Two declarations of one name on one line are two declarations: a global or a local declared
// again further along its line is refused at the second, whose column differs.
TEST(DeclarationVisitors, RedefinitionOnTheSameLine) {
    // The columns are those of the types: "u8 level = 65; " takes 15 characters, so the second
    // declaration starts at column 16.
    QZAnalyzedSource a = analyzeSource(
        "u8 level = 65; u16 level = 66;\n"
        "void f() { u8 v = 1; u16 v = 2; }\n");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(describedDiagnostics(a),
              (std::vector<std::string>{"test.qz:1:16: Redefinition of 'level'",
                                        "test.qz:1:1: Previous definition of 'level' was here",
                                        "test.qz:2:22: Redefinition of 'v'",
                                        "test.qz:2:12: Previous definition of 'v' was here"}));
}

TEST(DeclarationVisitors, CloakedAndVariadicRecords) {
    // 'hidden' has no body and is still recorded as cloaked, and 'plain' is variadic without being
    // cloaked. The method appears as "K.m" under a label built from its class, located at its
    // return type.
    QZAnalyzedSource a = analyzeSource(
        "void log(u8 n, ...) : cloaked { }\n"
        "void hidden(void) : cloaked;\n"
        "void plain(u8 n, ...) { }\n"
        "class K { void m(u8 n, ...) : cloaked { } }\n");
    ASSERT_TRUE(a.analyzer);
    // Flattens each record to "label name location", so one comparison covers all three fields and
    // the source order of the records.
    auto describe = [](const std::vector<QZDeclRecord>& records) {
        std::vector<std::string> out;
        for (const QZDeclRecord& r : records) out.push_back(r.label + " " + r.name + " " + r.location.description());
        return out;
    };
    EXPECT_EQ(describe(a.analyzer->cloakedDecls()),
              (std::vector<std::string>{"_fn_log log test.qz:1:1", "_fn_hidden hidden test.qz:2:1",
                                        "_cls_K_m K.m test.qz:4:11"}));
    EXPECT_EQ(describe(a.analyzer->variadicDecls()),
              (std::vector<std::string>{"_fn_log log test.qz:1:1", "_fn_plain plain test.qz:3:1",
                                        "_cls_K_m K.m test.qz:4:11"}));
    EXPECT_EQ(a.analyzer->variadicLabels(), (QZSemanticAnalyzer::LabelSet{"_cls_K_m", "_fn_log", "_fn_plain"}));
}

// Both faults sit in the parameter list of a prototype, which has no body to visit. The function
// still counts as external although its parameters were refused.
TEST(DeclarationVisitors, BodylessFunctionsStillCheckTheirParameters) {
    QZAnalyzedSource a = analyzeSource("void ext(weak:u8@ p, u8 q, u8 q);");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(a.errors(), (std::vector<std::string>{"`weak:` requires a class pointer, not `weak:u8@`",
                                                    "Redefinition of 'q'"}));
    EXPECT_EQ(a.analyzer->externalFunctions(), (QZSemanticAnalyzer::LabelSet{"_fn_ext"}));
}

TEST(DeclarationVisitors, UseDeclarationsKeepFirstUseOrder) {
    // The second "use Stdio" adds nothing and does not move the name: four uses leave three names.
    QZAnalyzedSource a = analyzeSource("class Alpha { } class Math { } class Stdio { } use Stdio; use Math; use Stdio; use Alpha;");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(a.analyzer->usedClassNames(), (std::vector<std::string>{"Stdio", "Math", "Alpha"}));
    // A use declaration with an empty name is visited directly and must be ignored, leaving the
    // count at three.
    QZUseDeclNode empty("", at(1, 1));
    a.analyzer->visitUseDecl(empty);
    EXPECT_EQ(a.analyzer->usedClassNames().size(), 3u);
}

TEST(DeclarationVisitors, FunctionAddressesAndIndirectCallTargets) {
    // 'f' has one definition and keeps the plain label "_fn_f"; 'o' has two, so its labels carry
    // the parameter types.
    QZAnalyzedSource a = analyzeSource("u8 counter; void f(void) { } void o(u8 a) { } void o(u16 a) { }");
    ASSERT_TRUE(a.analyzer) << (a.diagnostics().empty() ? "" : a.diagnostics()[0].message());
    QZSemanticAnalyzer& sema = *a.analyzer;
    auto ident = [](const std::string& name) { return QZMakeNode<QZIdentifierNode>(name, at(1, 1)); };
    auto addressOf = [](QZNodePtr operand) {
        return QZMakeNode<QZUnaryExprNode>(QZUnaryOp::AddressOf, std::move(operand), at(1, 1));
    };
    EXPECT_EQ(sema.addressTakenFunctionLabelFromNode(addressOf(ident("f"))), std::optional<std::string>("_fn_f"));
    // With nothing to choose between the overloads, the address of 'o' gives the first one
    // declared, the u8 version.
    EXPECT_EQ(sema.addressTakenFunctionLabelFromNode(addressOf(ident("o"))), std::optional<std::string>("_fn_o__u8"));
    // What is not the address of a known function gives no label: a variable, an unknown name, a
    // name without address-of, a dereference, or a null node.
    EXPECT_EQ(sema.addressTakenFunctionLabelFromNode(addressOf(ident("counter"))), std::nullopt);
    EXPECT_EQ(sema.addressTakenFunctionLabelFromNode(addressOf(ident("missing"))), std::nullopt);
    EXPECT_EQ(sema.addressTakenFunctionLabelFromNode(ident("f")), std::nullopt);
    EXPECT_EQ(sema.addressTakenFunctionLabelFromNode(
                  QZMakeNode<QZUnaryExprNode>(QZUnaryOp::Deref, ident("f"), at(1, 1))),
              std::nullopt);
    EXPECT_EQ(sema.addressTakenFunctionLabelFromNode(nullptr), std::nullopt);

    auto fnPointer = QZPointerType::pointerToType(QZFunctionType::functionWithReturnTypes({}, {}, false));
    // Only the first parameter is a function pointer. In the three-argument call below, the
    // address of 'o' stands past the last parameter, so "_fn_o__u8" must not turn up among the
    // targets.
    const std::vector<QZTypePtr> params{fnPointer, QZType::u8Type()};
    // Surplus arguments of a variadic call are not looked at.
    sema.recordFnPointerArgs({addressOf(ident("f")), addressOf(ident("f")), addressOf(ident("o"))}, &params,
                             std::string("_fn_apply"));
    // Without parameter types, or without a callee label on the next line, nothing is recorded;
    // otherwise "_fn_o__u8" would show in the results.
    sema.recordFnPointerArgs({addressOf(ident("o"))}, nullptr, std::string("_fn_apply"));
    sema.recordFnPointerArgs({addressOf(ident("o"))}, &params, std::nullopt);
    EXPECT_EQ(sema.indirectCallTargets(),
              (std::map<std::string, QZSemanticAnalyzer::LabelSet>{{"_fn_apply", {"_fn_f"}}}));
    // Recording the argument also marks 'f' as a function whose address was taken cleanly; 'o'
    // never got that far.
    EXPECT_EQ(sema.addressTakenCleanly(), (QZSemanticAnalyzer::LabelSet{"_fn_f"}));

    // An edge needs both ends. With either label absent no entry is made, so the map keeps its
    // single key.
    sema.recordIndirectCallTarget(std::nullopt, std::string("_fn_x"));
    sema.recordIndirectCallTarget(std::string("_fn_y"), std::nullopt);
    EXPECT_EQ(sema.indirectCallTargets().size(), 1u);
}
