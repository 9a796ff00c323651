/*
 * Checks what the analyzer reports for functions marked `: cloaked`, and which unmarked ones it
 * infers could be. The direct check refuses forbidden operations in the body itself; the
 * transitive check follows calls and explains the chain in one message of several lines; the
 * inference gives a verdict for each label. Tests run small programs and pick the messages of one
 * check by their wording, since all of them share one list of diagnostics. The columns and line
 * numbers expected below depend on the exact layout of the sources.
 */
#include <gtest/gtest.h>

#include "AnalyzeSource.h"

namespace {

// The reports of the transitive check, whatever their level (the direct check's are left out).
std::vector<std::string> cloakedReports(const QZAnalyzedSource& a, QZDiagnosticLevel level) {
    // Messages of the direct check open with the same words, so the prefix alone would let them
    // in; the second phrase keeps them out. `rfind` with position 0 is a test for the start of the
    // string.
    std::vector<std::string> out;
    for (const std::string& m : a.messages(level)) {
        if (m.rfind(":cloaked '", 0) == 0 && m.find("' transitively uses") != std::string::npos) out.push_back(m);
    }
    return out;
}

// Two tests share this chain: blit calls step, which calls Pool.grab, which allocates. The cloaked
// function has to stay on the third line, because one of them checks the reported line.
const char* const kBlitSource =
    "class Pool { Pool@ grab(void) { return new Pool; } }\n"
    "void step(Pool@ p) { p.grab(); }\n"
    "void blit(void) : cloaked { step(0); }\n";

// One message, not four: each hop adds a note, and only the last note gives the reason.
const char* const kBlitReport =
    ":cloaked 'blit' transitively uses the qzc software stack\n"
    "  note: calls 'step' which\n"
    "  note: calls 'Pool.grab' which allocates with 'new' (heap helper pushes to qzc stack)";

}  // namespace

TEST(CloakedPlacement, TransitiveChains) {
    struct Case {
        std::string name;
        std::string source;
        std::vector<std::string> reports;
    };
    // Seven functions deep, built from the bottom up: f7 allocates, f6 to f1 each call the next
    // higher number, and the cloaked `top` calls f1.
    std::string longChain = "class K { }\nvoid f7(void) { K@ k = new K; }\n";
    for (int i = 6; i >= 1; --i) {
        longChain += "void f" + std::to_string(i) + "(void) { f" + std::to_string(i + 1) + "(); }\n";
    }
    longChain += "void top(void) : cloaked { f1(); }\n";
    // An empty list means no transitive report, which is not the same as no error: a function with
    // its own `new` is still refused by the direct check. In the long chain the notes stop after
    // f5, so f6 and f7 are not named and a closing note says that the chain goes on.
    const std::vector<Case> cases = {
        {"three-level chain", kBlitSource, {kBlitReport}},
        {"its own new is the direct check's to report",
         "class K { } void own(void) : cloaked { K@ k = new K; } ",
         {}},
        {"a wide local of its own",
         "void wide(void) : cloaked { u8 big[32]; }",
         {":cloaked 'wide' transitively uses the qzc software stack\n"
          "  note: declares local 'big' of 32 bytes (spills past the ZP budget)"}},
        {"one call down",
         "class K { } void mk(void) { K@ k = new K; } void c(void) : cloaked { mk(); }",
         {":cloaked 'c' transitively uses the qzc software stack\n"
          "  note: calls 'mk' which allocates with 'new' (heap helper pushes to qzc stack)"}},
        {"a runtime helper called from asm",
         "void c(void) : cloaked { asm { JSR _heap_alloc } }",
         {":cloaked 'c' transitively uses the qzc software stack\n"
          "  note: calls '_heap_alloc' which is a runtime helper that pushes to the qzc stack"}},
        {"the hop limit cuts the chain",
         longChain,
         {":cloaked 'top' transitively uses the qzc software stack\n"
          "  note: calls 'f1' which\n  note: calls 'f2' which\n  note: calls 'f3' which\n"
          "  note: calls 'f4' which\n  note: calls 'f5' which reaches the qzc stack\n"
          "  note: (chain continues)"}},
        {"a method",
         "class K { } void mk(void) { K@ k = new K; } class S { void m(void) : cloaked { mk(); } }",
         {":cloaked 'S.m' transitively uses the qzc software stack\n"
          "  note: calls 'mk' which allocates with 'new' (heap helper pushes to qzc stack)"}},
        {"no stack use at all", "void leaf(void) { } void c(void) : cloaked { leaf(); }", {}},
    };
    for (const Case& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        ASSERT_TRUE(a.analyzer) << c.name;
        // The whole list is compared, so a report given twice fails as well as a missing one.
        EXPECT_EQ(cloakedReports(a, QZDiagnosticLevel::Error), c.reports) << c.name;
    }
}

TEST(CloakedPlacement, SuppressedCategoryTurnsTheErrorIntoAWarning) {
    QZAnalyzedSource a = analyzeSource(kBlitSource, [](QZSemanticAnalyzer& sema) {
        // Suppressing this category does not silence the report. It moves to the warning level
        // with its text unchanged, which is why both levels are looked at below.
        sema.diagnostics().suppressWarningCategory(QZWarningCategory::CloakedTransitive);
    });
    ASSERT_TRUE(a.analyzer);
    EXPECT_TRUE(cloakedReports(a, QZDiagnosticLevel::Error).empty());
    EXPECT_EQ(cloakedReports(a, QZDiagnosticLevel::Warning), (std::vector<std::string>{kBlitReport}));
    // The report is placed at the cloaked function, not at the `new` on the first line that causes
    // it.
    EXPECT_EQ(a.diagnostics().back().location().line(), 3u);
}

TEST(CloakedPlacement, InferenceTable) {
    // The parameters mark the limit: four u32 take 16 bytes and pass, one u8 more makes 17 and
    // fails. Being unsafe spreads to callers, so callsExt fails through the bodyless ext, and main
    // through p17 among others. Having its address taken spoils `taken` but not `takes`, which
    // takes it. `lonely` neither calls nor is called, and so fails even with an empty body.
    QZAnalyzedSource a = analyzeSource(
        "void p16(u32 a, u32 b, u32 c, u32 d) { }\n"
        "void p17(u32 a, u32 b, u32 c, u32 d, u8 e) { }\n"
        "void irq(void) : irq { }\n"
        "void rec(void) { rec(); }\n"
        "void ext(void);\n"
        "void callsExt(void) { ext(); }\n"
        "void taken(void) { }\n"
        "void takes(void) { u16 a = &taken; }\n"
        "void helper(void) { asm { JSR _heap_alloc } }\n"
        "void spAsm(void) { asm { LDA (SP),Y } }\n"
        "void spInSwitch(u8 v) { switch (v) { case 1: asm { LDA (SP),Y } } }\n"
        "void onlySafe(void) { p16(1, 2, 3, 4); spInSwitch(1); }\n"
        "void lonely(void) { }\n"
        "class K { void m(void) { p16(1, 2, 3, 4); } void bad(void) { p17(1, 2, 3, 4, 5); } }\n"
        "void main(void) { p17(1, 2, 3, 4, 5); irq(); taken(); takes(); spAsm(); }\n");
    ASSERT_TRUE(a.analyzer);
    // Keys are the labels, `_fn_` and the name for a function, `_cls_` with class and method for a
    // method. The maps are compared whole, so a label too many fails too.
    const std::map<std::string, bool> expected = {
        {"_fn_p16", true},         {"_fn_p17", false},       {"_fn_irq", false},      {"_fn_rec", false},
        {"_fn_ext", false},        {"_fn_callsExt", false},  {"_fn_taken", false},    {"_fn_takes", true},
        {"_fn_helper", false},     {"_fn_spAsm", false},     {"_fn_spInSwitch", true}, {"_fn_onlySafe", true},
        {"_fn_lonely", false},     {"_cls_K_m", true},       {"_cls_K_bad", false},   {"_fn_main", false},
    };
    EXPECT_EQ(a.analyzer->cloakInferredSafe(), expected);
}

TEST(CloakedPlacement, InferenceDump) {
    // The variable belongs to the whole process, so it is set just for this one analysis.
    setenv("QZC_DEBUG_CLOAK_INFER", "", 1);
    testing::internal::CaptureStderr();
    QZAnalyzedSource a = analyzeSource("void leaf(void) { } void main(void) { leaf(); } void ext(void);");
    const std::string printed = testing::internal::GetCapturedStderr();
    // Unset before the first ASSERT: a failing ASSERT leaves the test at once, and the variable
    // would stay set for the tests after it.
    unsetenv("QZC_DEBUG_CLOAK_INFER");
    ASSERT_TRUE(a.analyzer);
    // Lines are sorted by label, not by source order, so ext comes first although it is declared
    // last. It has no body and is the one unsafe declaration of three.
    const std::string dump =
        "auto-cloak: 2 / 3 decls are cloak-safe\n"
        "  unsafe  _fn_ext\n"
        "  SAFE    _fn_leaf\n"
        "  SAFE    _fn_main\n";
    // A search, not a comparison, so other output on stderr does not matter; the text returned by
    // the analyzer must match exactly.
    EXPECT_EQ(printed.find(dump) != std::string::npos, true) << printed;
    EXPECT_EQ(a.analyzer->cloakInferenceDump(), dump);

    testing::internal::CaptureStderr();
    analyzeSource("void leaf(void) { }");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing without the variable";
}

TEST(CloakedPlacement, DirectChecksOfTheBody) {
    // The forbidden operations sit in nested blocks, call arguments, a constructor argument and a
    // switch case, to show that the check reaches all these places. `plain` is not cloaked and
    // `bodyless` has nothing to check, so neither gives a report.
    QZAnalyzedSource a = analyzeSource(
        "class K { void init(K@ other) { } }\n"
        "K@ take(K@ k) { return k; }\n"
        "void f(u8@ p, u8 v) : cloaked {\n"
        "  while (v) { if (v) { K@ a = new K; } }\n"
        "  retain p; release p; delete p;\n"
        "  take(new K); K@ b = new K(new K);\n"
        "  switch (v) { case 1: take(new K); }\n"
        "  u16 s = sizeof(new K);\n"
        "  return;\n"
        "}\n"
        "class S { void m(void) : cloaked { K@ k = new K; } }\n"
        "void plain(void) { K@ k = new K; }\n"
        "void bodyless(void) : cloaked;\n",
        [](QZSemanticAnalyzer& sema) { sema.setAllocator("heap"); sema.setArc(false); });
    ASSERT_TRUE(a.analyzer);
    const std::string fNew = ":cloaked 'f' cannot use 'new' (heap allocation needs the qzc stack, hidden while PORTB = $30)";
    std::vector<std::string> got;
    for (const QZDiagnostic& d : a.diagnostics()) {
        // The program may give other errors as well, so only the refusals of the direct check are
        // kept, each with its position in front.
        if (d.message().rfind(":cloaked", 0) == 0 && d.message().find("cannot use") != std::string::npos) {
            got.push_back(d.location().description() + " " + d.message());
        }
    }
    EXPECT_EQ(got, (std::vector<std::string>{
                       "test.qz:4:31 " + fNew,
                       "test.qz:5:3 :cloaked 'f' cannot use 'retain' (refcount helpers push to the qzc stack)",
                       "test.qz:5:13 :cloaked 'f' cannot use 'release' (refcount helpers push to the qzc stack)",
                       "test.qz:5:24 :cloaked 'f' cannot use 'delete' (refcount helpers push to the qzc stack)",
                       "test.qz:6:8 " + fNew,
                       "test.qz:6:23 " + fNew,
                       "test.qz:7:29 " + fNew,
                       "test.qz:11:43 :cloaked 'm' cannot use 'new' (heap allocation needs the qzc stack, hidden while "
                       "PORTB = $30)",
                   }));
}

// A label declared twice (a redefinition) keeps the verdict of its last declaration. (A label
// outside the call graph is never eligible for a static frame, so it is unsafe either way.)
TEST(CloakedPlacement, LabelDeclaredTwiceKeepsItsLastVerdict) {
    // c and d are both called from main, so their bodies decide. c ends with the body that uses
    // `(SP),Y` and is unsafe; d ends with the empty one and is safe despite its first body. main
    // is unsafe because it calls c.
    QZAnalyzedSource a = analyzeSource(
        "void a(void) { }\n"
        "void a(void) { asm { LDA (SP),Y } }\n"
        "void b(void) { asm { LDA (SP),Y } }\n"
        "void b(void) { }\n"
        "void c(void) { }\n"
        "void c(void) { asm { LDA (SP),Y } }\n"
        "void d(void) { asm { LDA (SP),Y } }\n"
        "void d(void) { }\n"
        "void main(void) { c(); d(); }\n");
    ASSERT_TRUE(a.analyzer);
    std::map<std::string, bool> verdicts;
    // Six characters cover `_fn_`, a one-letter name and the underscore after it, so the expected
    // table need not spell out the rest of the label. main is cut to `_fn_ma`.
    for (const auto& [label, safe] : a.analyzer->cloakInferredSafe()) verdicts[label.substr(0, 6)] = safe;
    const std::map<std::string, bool> expected = {
        {"_fn_a_", false}, {"_fn_b_", false}, {"_fn_c_", false}, {"_fn_d_", true}, {"_fn_ma", false}};
    EXPECT_EQ(verdicts, expected);
    // Nine definitions share five labels. Counting them also rules out that two labels fell
    // together when they were cut to six characters above.
    EXPECT_EQ(a.analyzer->cloakInferredSafe().size(), 5u);
}
