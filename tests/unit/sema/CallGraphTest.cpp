/*
 * Analyses short sources and compares the call graph the analyzer builds from them: edges between
 * function labels, the depth of calls below a function, and the set of recursive functions. Edges
 * are collected from function bodies, and depths and recursion follow from them. A recursive
 * function has no depth entry, and neither has a function that calls one directly. The last test
 * checks the slot number given to variadic functions.
 */
#include <gtest/gtest.h>

#include "AnalyzeSource.h"

namespace {

using Depths = std::map<std::string, int64_t>;

}  // namespace

// Depth is the longest chain of calls below a function, 0 for a leaf or a function only declared.
// In the `mixed` row, leaf gives mixed a 1, and up gets 2 from it, although mixed itself has no
// entry because it calls the recursive r.
TEST(CallGraph, DepthsAndRecursionOverSources) {
    struct Case {
        std::string source;
        QZSemanticAnalyzer::LabelSet recursive;
        Depths depths;
    };
    const std::vector<Case> cases = {
        {"void h(void) { } void g(void) { h(); } void f(void) { g(); }", {}, {{"_fn_f", 2}, {"_fn_g", 1}, {"_fn_h", 0}}},
        {"void f(void) { f(); } void main(void) { f(); } void k(void) { main(); }", {"_fn_f"}, {{"_fn_k", 1}}},
        {"void f(void) { g(); } void g(void) { f(); }", {"_fn_f", "_fn_g"}, {}},
        {"void a(void) { b(); } void b(void) { c(); } void c(void) { a(); } void top(void) { a(); }",
         {"_fn_a", "_fn_b", "_fn_c"},
         {}},
        {"void ext(void); void f(void) { ext(); }", {}, {{"_fn_ext", 0}, {"_fn_f", 1}}},
        {"void leaf(void) { } void r(void) { r(); } void mixed(void) { leaf(); r(); } void up(void) { mixed(); }",
         {"_fn_r"},
         {{"_fn_leaf", 0}, {"_fn_up", 2}}},
        {"void twice(void) { once(); once(); } void once(void) { }", {}, {{"_fn_once", 0}, {"_fn_twice", 1}}},
    };
    for (const Case& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        ASSERT_TRUE(a.analyzer) << c.source;
        EXPECT_EQ(a.analyzer->recursiveFunctions(), c.recursive) << c.source;
        // The maps are compared whole, so a label left out of a row is expected to be absent.
        EXPECT_EQ(a.analyzer->maxCallDepth(), c.depths) << c.source;
    }
}

TEST(CallGraph, EdgesAreRecordedOncePerCalleeAndOnlyInsideBodies) {
    QZAnalyzedSource a = analyzeSource(
        "u8 seven(void) { return 7; }\n"
        "u8 g = seven();\n"
        "void f(void) { seven(); seven(); f(); }\n");
    ASSERT_TRUE(a.analyzer);
    // The initialiser of g leaves no edge, the two calls of seven make one, and f's call to itself
    // is kept.
    EXPECT_EQ(a.analyzer->callEdges(),
              (std::map<std::string, QZSemanticAnalyzer::LabelSet>{{"_fn_f", {"_fn_f", "_fn_seven"}}}));
}

TEST(CallGraph, UnexpandedDepthOfARecursiveCalleesCaller) {
    QZAnalyzedSource a = analyzeSource("void f(void) { f(); } void main(void) { f(); }");
    ASSERT_TRUE(a.analyzer);
    std::set<std::string> visiting;
    EXPECT_EQ(a.analyzer->depthOfLabel("_fn_main", visiting), 0);
    EXPECT_EQ(a.analyzer->depthOfLabel("_fn_f", visiting), -1);
    // The caller's working set comes back empty, so the two queries above can share it without
    // affecting each other.
    EXPECT_TRUE(visiting.empty());
    // The query gives main 0, but the map leaves it out: a missing entry does not mean depth 0.
    EXPECT_EQ(a.analyzer->maxCallDepth().count("_fn_main"), 0u);
}

TEST(CallGraph, LongChainsNeedNoNativeStack) {
    const int length = 20000;
    std::string source;
    // Counting down declares f19999 first, so callees precede their callers. That last function
    // gets an empty body and ends the chain, which makes the depth of f0 19999.
    for (int i = length - 1; i >= 0; --i) {
        source += "void f" + std::to_string(i) + "(void) { ";
        if (i + 1 < length) source += "f" + std::to_string(i + 1) + "(); ";
        source += "}\n";
    }
    // Close a cycle at the far end: everything from f0 on reaches it.
    source += "void tail(void) { f" + std::to_string(length - 1) + "(); }\n";
    QZAnalyzedSource a = analyzeSource(source);
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(a.analyzer->maxCallDepth().at("_fn_f0"), length - 1);
    EXPECT_EQ(a.analyzer->maxCallDepth().at("_fn_tail"), 1);
    EXPECT_TRUE(a.analyzer->recursiveFunctions().empty());
}

// Both functions and the method get slot 0 rather than numbers of their own; -1 marks a function
// without variable arguments.
TEST(CallGraph, VariadicsShareSlotZero) {
    QZAnalyzedSource a = analyzeSource(
        "void log(u8 n, ...) { } void trace(u8 n, ...) { } void plain(u8 n) { }\n"
        "class K { void fmt(u8 n, ...) { } void m(void) { } }\n");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(a.functionsNamed("log")[0]->varargsSlot(), 0);
    EXPECT_EQ(a.functionsNamed("trace")[0]->varargsSlot(), 0);
    EXPECT_EQ(a.functionsNamed("plain")[0]->varargsSlot(), -1);
    EXPECT_EQ(a.classDecl("K")->methods()[0]->varargsSlot(), 0);
    EXPECT_EQ(a.classDecl("K")->methods()[1]->varargsSlot(), -1);
}
