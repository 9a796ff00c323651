/*
 * Small programs are run through analyzeSource, and the tests read back what the analyzer
 * concluded from the call graph: which function labels may have a static frame, and which variadic
 * functions can reach a variadic function again. The first three tests cover frames, through the
 * printed table and then through the analyzer's own sets and maps. The last two cover variadic
 * functions, through the error texts and then through the path search itself. Each test asserts
 * that the analyzer exists before reading its results.
 */
#include <gtest/gtest.h>

#include "AnalyzeSource.h"

TEST(StaticFrames, DumpOfAFixedProgram) {
    const std::string source =
        "void ext(void);\n"
        "void ping(void) { pong(); } void pong(void) { ping(); }\n"
        "void leaf(void) { } void main(void) { leaf(); ext(); }\n"
        "void alone(void) { }\n"
        "void t(void) { } void user(void) { u16 a = &t; }\n";
    // The variable has to be set before analyzeSource runs, since the table is printed to stderr
    // during that call.
    setenv("QZC_DEBUG_STATIC_FRAME", "", 1);
    testing::internal::CaptureStderr();
    QZAnalyzedSource a = analyzeSource(source);
    // The capture ends and the variable is removed before the first ASSERT, because a failing
    // ASSERT leaves the test at once and would carry both into later tests.
    const std::string printed = testing::internal::GetCapturedStderr();
    unsetenv("QZC_DEBUG_STATIC_FRAME");
    ASSERT_TRUE(a.analyzer);
    const std::string dump =
        "static-frame eligibility (6 labels):\n"
        "  fallback  _fn_ext  — external\n"
        "  ELIGIBLE  _fn_leaf\n"
        "  ELIGIBLE  _fn_main\n"
        "  fallback  _fn_ping  — recursive\n"
        "  fallback  _fn_pong  — recursive\n"
        "  fallback  _fn_t  — addr-taken\n";
    EXPECT_EQ(printed, dump);
    // A label enters the table when it is external, is on a call edge or has its address taken.
    // alone does none of these, and user only takes the address of t, so eight functions give six
    // labels.
    EXPECT_EQ(a.analyzer->staticFrameEligible().count("_fn_alone"), 0u);
    EXPECT_EQ(a.analyzer->staticFrameEligible().count("_fn_user"), 0u);
}

TEST(StaticFrames, IndirectTargetsJoinTheCallGraph) {
    QZAnalyzedSource a = analyzeSource(
        "typedef void Fn(void);\n"
        "void g(void) { f(); }\n"
        "void f(void) { Fn@ p = &g; }\n"
        "void run(Fn@ cb) { }\n"
        "void h(void) { }\n"
        "void caller(void) { run(&h); u16 raw = &h; }\n");
    ASSERT_TRUE(a.analyzer);
    const QZSemanticAnalyzer& sema = *a.analyzer;
    // f never calls through p; storing &g in a function pointer is enough for an edge from f to g.
    // With g calling f, that edge closes a cycle and makes both recursive.
    EXPECT_EQ(sema.callEdges().at("_fn_f").count("_fn_g"), 1u);
    EXPECT_EQ(sema.recursiveFunctions(), (QZSemanticAnalyzer::LabelSet{"_fn_f", "_fn_g"}));
    EXPECT_FALSE(sema.staticFrameEligible().at("_fn_f"));
    EXPECT_FALSE(sema.staticFrameEligible().at("_fn_g"));
    EXPECT_TRUE(sema.staticFrameEligible().at("_fn_h")) << "taken cleanly once, so its callers are known";
    // Passing &h to run puts the edge on run, which receives the pointer, although its body is
    // empty.
    EXPECT_EQ(sema.callEdges().at("_fn_run").count("_fn_h"), 1u);
}

TEST(StaticFrames, ImportedAttributes) {
    QZSemanticAnalyzer::ImportedFunctionAttrs attrs{{"_fn_ext", {{"is_recursive", true}}},
                                                   {"_fn_lib", {{"address_taken", true}, {"is_recursive", false}}}};
    QZAnalyzedSource a = analyzeSource("void ext(void); void lib(void); void main(void) { ext(); lib(); }",
                                       [&](QZSemanticAnalyzer& sema) { sema.setImportedFunctionAttrs(attrs); });
    ASSERT_TRUE(a.analyzer);
    const QZSemanticAnalyzer& sema = *a.analyzer;
    // Both functions are only declared here, but labels with imported attributes no longer count
    // as external. The attributes decide instead: ext falls back as recursive, lib as
    // address-taken.
    EXPECT_TRUE(sema.externalFunctions().empty());
    EXPECT_EQ(sema.recursiveFunctions(), (QZSemanticAnalyzer::LabelSet{"_fn_ext"}));
    EXPECT_FALSE(sema.staticFrameEligible().at("_fn_ext"));
    EXPECT_FALSE(sema.staticFrameEligible().at("_fn_lib"));
    EXPECT_TRUE(sema.staticFrameEligible().at("_fn_main"));
    EXPECT_EQ(sema.maxCallDepth().count("_fn_main"), 0u) << "it calls a recursive label";
}

TEST(VariadicReentrance, Table) {
    struct Case {
        std::string name;
        std::string source;
        std::vector<std::string> errors;
    };
    std::string far = "void v(u8 n, ...) { }\n";
    // Counting down defines each function before its caller: s6 calls v, s5 calls s6, and so on to
    // s1. From log, v is then the seventh call, and no error is expected at that distance.
    for (int i = 6; i >= 1; --i) {
        far += "void s" + std::to_string(i) + "(void) { " + (i == 6 ? std::string("v(1);") : "s" + std::to_string(i + 1) + "();") + " }\n";
    }
    far += "void log(u8 n, ...) { u8 ap = 0; va_start(ap); s1(); }\n";
    // Each refusal says what to write instead.
    const std::string kRecursionAdvice = "; pass the values on in an array to a function that is not variadic";
    const std::string kReachAdvice =
        "; a variadic function that reads its values with va_start cannot reach another: print them with "
        "Stdio.print, Stdio.printUnsigned, Stdio.printSigned or Stdio.putc, which are not variadic, or return them "
        "and call the variadic function from the caller";
    const std::vector<Case> cases = {
        {"calls itself",
         "void log(u8 n, ...) { u8 ap = 0; va_start(ap); log(1); }",
         {"variadic 'log' is transitively recursive — the shared varargs pack buffer at $04B0 cannot hold two live "
          "va_lists at once" + kRecursionAdvice + "\n  note: calls 'log' (variadic)"}},
        {"calls itself without va_start", "void log(u8 n, ...) { log(1); }", {}},
        {"calls nothing", "void log(u8 n, ...) { u8 ap = 0; va_start(ap); }", {}},
        {"reaches another variadic",
         "void fmt(u8 n, ...) { } void emit(void) { fmt(1); }\n"
         "void log(u8 n, ...) { u8 ap = 0; va_start(ap); emit(); }",
         {"variadic 'log' transitively calls variadic 'fmt' — both share the pack buffer at $04B0 and would clobber "
          "each other" + kReachAdvice + "\n  note: calls 'emit' which\n  note: calls 'fmt' (variadic)"}},
        {"back through a helper",
         "void log(u8 n, ...) { u8 ap = 0; va_start(ap); emit(); } void emit(void) { log(1); }",
         {"variadic 'log' is transitively recursive — the shared varargs pack buffer at $04B0 cannot hold two live "
          "va_lists at once" + kRecursionAdvice + "\n  note: calls 'emit' which\n  note: calls 'log' (variadic)"}},
        {"six calls away", far, {}},
    };
    for (const Case& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        ASSERT_TRUE(a.analyzer) << c.name;
        std::vector<std::string> got;
        for (const std::string& e : a.errors()) {
            // With position 0, rfind can match only at the start of the text, so other errors are
            // ignored and the variadic ones are compared in order. The notes are part of the same
            // string.
            if (e.rfind("variadic '", 0) == 0) got.push_back(e);
        }
        EXPECT_EQ(got, c.errors) << c.name;
    }
}

TEST(VariadicReentrance, PathSearch) {
    QZAnalyzedSource a = analyzeSource(
        "void v(u8 n, ...) { } void mid(void) { v(1); }\n"
        "void start(u8 n, ...) { mid(); start(2); }\n");
    ASSERT_TRUE(a.analyzer);
    // The result holds both ends of the path. Going through mid to v would take two calls, so the
    // single call from start to itself wins.
    EXPECT_EQ(a.analyzer->shortestVariadicPathFrom("_fn_start", 5),
              (std::vector<std::string>{"_fn_start", "_fn_start"}))
        << "the edge back to the start is met on the first level";
    EXPECT_EQ(a.analyzer->shortestVariadicPathFrom("_fn_mid", 5), (std::vector<std::string>{"_fn_mid", "_fn_v"}));
    EXPECT_EQ(a.analyzer->shortestVariadicPathFrom("_fn_v", 5), std::vector<std::string>{});
    // v is one call away from mid, but a limit of 0 allows no call, so the result is the same as
    // when nothing is reachable.
    EXPECT_EQ(a.analyzer->shortestVariadicPathFrom("_fn_mid", 0), std::vector<std::string>{});
}
