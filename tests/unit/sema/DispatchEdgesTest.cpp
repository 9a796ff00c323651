// Calls through a virtual slot are call-graph edges to every implementation the slot can hold,
// so the checks over the call graph see what dispatch can reach.
#include <gtest/gtest.h>

#include "AnalyzeSource.h"

namespace {

using EdgeLabels = QZSemanticAnalyzer::LabelSet;

// 'f' is overridden in B and again in C, while D only inherits it; 's' is static and exists in A
// alone. The text ends with a newline, so each caller appended to it starts on its own line.
const char* const kHierarchy =
    "class A { u8 f(void) { return 1; } static u8 s(void) { return 0; } }\n"
    "class B : A { u8 f(void) { return 2; } }\n"
    "class C : B { u8 f(void) { return 3; } }\n"
    "class D : A { }\n";

// A label without recorded calls gives an empty set, so the comparison fails with a readable
// difference instead of reading past the end of the map.
EdgeLabels callEdgesFrom(const QZAnalyzedSource& a, const std::string& label) {
    auto it = a.analyzer->callEdges().find(label);
    return it == a.analyzer->callEdges().end() ? EdgeLabels{} : it->second;
}

}  // namespace

TEST(DispatchEdges, EveryImplementationBelowTheReceiversClass) {
    struct Case {
        std::string name;
        std::string caller;
        EdgeLabels callees;
    };
    // The receiver's declared type bounds the set from above: through B@ the object can be a B or
    // a C, so A's 'f' is left out. D has no override at or below it, which leaves A's. A static
    // method has one target even through a C@.
    const std::vector<Case> cases = {
        {"through the base class", "void g(A@ p) { p.f(); }", {"_cls_A_f", "_cls_B_f", "_cls_C_f"}},
        {"through a subclass", "void g(B@ p) { p.f(); }", {"_cls_B_f", "_cls_C_f"}},
        {"through a class that inherits the method", "void g(D@ p) { p.f(); }", {"_cls_A_f"}},
        {"a static method by its class name", "void g() { A.s(); }", {"_cls_A_s"}},
        {"a static method through an object", "void g(C@ p) { p.s(); }", {"_cls_A_s"}},
    };
    for (const Case& c : cases) {
        QZAnalyzedSource a = analyzeSource(kHierarchy + c.caller);
        ASSERT_TRUE(a.analyzer) << c.name;
        EXPECT_TRUE(a.errors().empty()) << c.name << ": " << a.engine->renderAll();
        // Every case names its caller 'g', so one label serves the whole table.
        EXPECT_EQ(callEdgesFrom(a, "_fn_g"), c.callees) << c.name;
    }
    // super calls are bound statically.
    QZAnalyzedSource a = analyzeSource(std::string(kHierarchy) + "class E : C { u8 f(void) { return super.f(); } }");
    ASSERT_TRUE(a.analyzer);
    // E's own override is the caller here, and super leads to C's version alone, not to those of A
    // or B.
    EXPECT_EQ(callEdgesFrom(a, "_cls_E_f"), (EdgeLabels{"_cls_C_f"}));
}

TEST(DispatchEdges, ProtocolCallsReachEveryConformingImplementation) {
    // U has a matching 'draw' but does not list P, so it must not be among the targets:
    // conformance is declared, not inferred from the method's shape.
    QZAnalyzedSource a = analyzeSource(
        "protocol P { u8 draw(u8 x); }\n"
        "class S <P> { u8 draw(u8 x) { return x; } }\n"
        "class T <P> { u8 draw(u8 x) { return x + 1; } }\n"
        "class U { u8 draw(u8 x) { return 0; } }\n"
        "void g(P@ p) { p.draw(1); }");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(callEdgesFrom(a, "_fn_g"), (EdgeLabels{"_cls_S_draw", "_cls_T_draw"}));
}

// Both programs are faulty only through dispatch. In the first, A's 'm' is empty and the
// allocation is in B's, so the error depends on an edge from 'c' to the override. In the second,
// the cycle runs from 'log' through 'sink.put' to Echo's 'put' and back to 'log'.
TEST(DispatchEdges, ChecksOverTheCallGraphSeeThroughDispatch) {
    // A cloaked function reaching `new` only through an override.
    QZAnalyzedSource cloaked = analyzeSource(
        "class K { }\n"
        "class A { void m(void) { } }\n"
        "class B : A { void m(void) { K@ k = new K; } }\n"
        "void c(A@ a) : cloaked { a.m(); }\n");
    ASSERT_TRUE(cloaked.analyzer);
    EXPECT_EQ(cloaked.errors(),
              (std::vector<std::string>{":cloaked 'c' transitively uses the qzc software stack\n"
                                        "  note: calls 'B.m' which allocates with 'new' (heap helper pushes to "
                                        "qzc stack)"}));

    // A variadic function whose only way back to itself is a protocol method.
    QZAnalyzedSource variadic = analyzeSource(
        "protocol Sink { void put(u8 x); }\n"
        "class Echo <Sink> { void put(u8 x) { log(1); } }\n"
        "Sink@ sink;\n"
        "void log(u8 n, ...) { u8 ap = 0; va_start(ap); sink.put(n); }\n");
    ASSERT_TRUE(variadic.analyzer);
    // Stops the test here when the count is wrong, since the next check reads the first error.
    ASSERT_EQ(variadic.errors().size(), 1u) << variadic.engine->renderAll();
    // Searching backwards from position 0 matches only at the start, so this tests the prefix and
    // leaves the rest of the message free to change.
    EXPECT_EQ(variadic.errors()[0].rfind("variadic 'log' is transitively recursive", 0), 0u) << variadic.errors()[0];
}
