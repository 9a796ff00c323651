#include <gtest/gtest.h>

#include "AnalyzeSource.h"

namespace {

const char* const kClasses =
    "class D { u8 v; }\n"
    "class C { u8 x; D d; }\n"
    "class N { N@ next; }\n"
    "class H { C@ keep; void m(void) { C c; keep = &c; } }\n"
    "class K { }\n"
    "C@ g;\n"
    "u16 gn;\n";

std::string returned(const std::string& name) {
    return "cannot return address or value derived from stack-allocated instance '" + name +
           "' — its storage dies when the enclosing block ends";
}

// With reference counting off (the warning is not given with it on); the hint names the local
// that holds the object, or a new one for a temporary.
std::string newInLoop(const std::string& variable) {
    return "'new K()' inside a loop allocates on every iteration and will leak — consider declaring a "
           "stack-allocated 'K " + variable + ";' instead";
}

// The escape analysis' own reports: its error and its warnings.
std::vector<std::string> escapeReports(const QZAnalyzedSource& a) {
    std::vector<std::string> out;
    for (const QZDiagnostic& d : a.diagnostics()) {
        const std::string& m = d.message();
        if (m.rfind("cannot return address", 0) == 0 || m.rfind("storing address", 0) == 0 ||
            m.rfind("'new ", 0) == 0) {
            out.push_back(m);
        }
    }
    return out;
}

}  // namespace

TEST(EscapeAnalysis, Table) {
    struct Case {
        std::string name;
        std::string body;  // a function f over the classes above
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases = {
        {"the address of an instance", "C@ f(void) { C c; return &c; }", {returned("c")}},
        {"through a pointer initialised with it", "C@ f(void) { C c; C@ p = &c; return p; }", {returned("c")}},
        {"through a cast", "C@ f(void) { C c; return (C@)&c; }", {returned("c")}},
        {"the instance by value", "C f(void) { C c; return c; }", {}},
        {"a member reached with dots", "D@ f(void) { C c; D@ p = &c.d; return p; }", {returned("c")}},
        {"a member reached with an arrow", "D@ f(C@ q) { C c; D@ p = &q->d; return p; }", {}},
        {"from a switch arm", "C@ f(u8 v) { C c; switch (v) { case 1: return &c; } return 0; }", {returned("c")}},
        {"an alias forgotten when its block ends",
         "C@ f(void) { C a; C@ p = &a; { C c; p = &c; } return p; }",
         {}},
        {"an alias moved to another instance",
         "C@ f(void) { C a; C@ p = &a; C b; p = &b; return p; }",
         {returned("b")}},
        {"a global", "void f(void) { C c; g = &c; }",
         {"storing address of stack-allocated 'c' in global 'g' may outlive its storage"}},
        {"a parameter", "void f(C@ out) { C c; out = &c; }", {}},
        {"a compound assignment is not judged", "void f(void) { C c; gn += &c; }", {}},
        {"a field through an arrow", "void f(H@ h) { C c; h->keep = &c; }",
         {"storing address of stack-allocated 'c' in heap-reachable field 'keep' may outlive its storage"}},
        {"a field through a pointer written with a dot", "void f(H@ h) { C c; h.keep = &c; }",
         {"storing address of stack-allocated 'c' in heap-reachable field 'keep' may outlive its storage"}},
        {"an outer instance's field", "void f(void) { N a; N@ pa = &a; { N b; pa.next = &b; } }",
         {"storing address of inner stack-allocated 'b' into outer stack-instance field 'a.next' — outer outlives "
          "inner"}},
        {"an inner instance's field", "void f(void) { N a; { N b; N@ pb = &b; pb.next = &a; } }", {}},
        // Only an object nothing keeps past the pass is warned about: a temporary, or one that a
        // local of the loop alone holds.
        {"new in loops, kept or not",
         "void f(u8 v) { K@ k = new K; while (v) { k = new K; } for (u8 i = 0; i < 3; i++) { K@ j = new K; }"
         " while (v) { switch (v) { case 1: k = new K; } } }",
         {newInLoop("j")}},
        {"a temporary made on every pass", "void f(u8 v) { while (v) { new K; } }", {newInLoop("c")}},
        // What runs once before the first pass makes one object, not one per pass.
        {"a for loop's initialisation and a for-in's collection",
         "class Bytes { u8 enumLength() { return 2; } u8 enumAt(u8 i) { return i; } }\n"
         "void f(void) { for (K@ k = new K; k; k = 0) { } for (u8 b in new Bytes()) { } }",
         {}},
        {"a node linked into a list that outlives the loop",
         "N@ f(u8 v) { N@ head = 0; while (v) { N@ n = new N; n.next = head; head = n; } return head; }", {}},
        {"a node stored in a field, or as a cast", "void f(N@ h, u8 v) { while (v) { h.next = (N@)new N; } }", {}},
        {"an object handed to a call or a method",
         "void take(K@ k) { }\nvoid f(N@ h, u8 v) { while (v) { take(new K); K@ k = new K; take(k); } }", {}},
        {"an object returned from inside the loop",
         "K@ f(u8 v) { while (v) { K@ k = new K; return k; } return 0; }", {}},
        {"an inner loop's local kept by the outer loop, the outer one not",
         "K@ g2;\nvoid f(u8 v) { while (v) { K@ a = new K; for (u8 i = 0; i < 2; i++) { K@ b = new K; g2 = b; } } }",
         {newInLoop("a")}},
    };
    for (const Case& c : cases) {
        QZAnalyzedSource a =
            analyzeSource(std::string(kClasses) + c.body, [](QZSemanticAnalyzer& s) { s.setArc(false); });
        ASSERT_TRUE(a.analyzer) << c.name;
        std::vector<std::string> expected = c.reports;
        // The method of H stores into its instance variable in every program.
        expected.insert(expected.begin(),
                        "storing address of stack-allocated 'c' in instance variable 'keep' may outlive its storage");
        EXPECT_EQ(escapeReports(a), expected) << c.name;
    }
}

// With reference counting on, each pass's object is let go when its holder is given the next or
// its scope ends, and a temporary at the end of its statement: nothing leaks, nothing is warned.
TEST(EscapeAnalysis, NoNewInLoopWarningWithCounting) {
    QZAnalyzedSource a = analyzeSource(std::string(kClasses) +
                                       "void f(u8 v) { while (v) { new K; K@ k = new K; }"
                                       " for (u8 i = 0; i < 3; i++) { K@ j = new K; } }");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(escapeReports(a), std::vector<std::string>{
                                    "storing address of stack-allocated 'c' in instance variable 'keep' may "
                                    "outlive its storage"});
}

// Every way the address of a frame local leaves its function: plain locals and arrays as well
// as instances, an element's address, an instance made with constructor arguments, a ternary,
// a parameter, and an element of a global array.
TEST(EscapeAnalysis, EveryFrameAddress) {
    const std::string decls = "class Pt { u8 v; void init(u8 x) { v = x; } }\nPt@ one;\nPt@ keep[2];\n"
                              "class Holder { Pt@ held; void m() { Pt c(1); held = &c; } }\n";
    auto local = [](const std::string& name) {
        return "cannot return address or value derived from local '" + name +
               "' — its storage dies when the enclosing block ends";
    };
    const std::string held = "storing address of stack-allocated 'c' in instance variable 'held' may outlive its storage";
    struct Case {
        std::string name;
        std::string body;
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases = {
        {"a plain local", "u16@ f() { u16 n = 42; return &n; }", {local("n")}},
        {"an element of a local array", "u8@ f() { u8 buf[4]; return &buf[0]; }", {local("buf")}},
        {"a local array itself, moved", "u8@ f() { u8 buf[4]; return buf + 1; }", {local("buf")}},
        {"through a pointer to a local", "u16@ f() { u16 n = 1; u16@ q = &n; return q; }", {local("n")}},
        {"an instance made with arguments", "Pt@ f() { Pt c(7); return &c; }", {returned("c")}},
        {"made with arguments, into a global", "void f() { Pt c(7); one = &c; }",
         {"storing address of stack-allocated 'c' in global 'one' may outlive its storage"}},
        {"a ternary", "Pt@ f(bool pick) { Pt c; return pick ? &c : 0; }", {returned("c")}},
        {"a global array element", "void f() { Pt c; keep[0] = &c; }",
         {"storing address of stack-allocated 'c' in global 'keep' may outlive its storage"}},
        {"a parameter", "u8@ f(u8 n) { return &n; }", {local("n")}},
        // A pointer moved by a number, or by a distance, still points into the array; the
        // distance between two of its addresses is a number of elements, which points nowhere.
        {"an element's address moved back", "u8@ f() { u8 b[4]; return &b[3] - 1; }", {local("b")}},
        {"the array moved by a distance", "u8@ f() { u8 b[4]; return b + (&b[3] - &b[1]); }", {local("b")}},
        {"a distance plus the array", "u8@ f() { u8 b[4]; return (&b[3] - &b[1]) + b; }", {local("b")}},
        {"an address as a number", "u16 f() { u8 b[4]; return (u16)&b[1]; }", {local("b")}},
        {"distances returned, kept and stored",
         "i32 gd;\ni32 f() { u8 b[4]; return &b[3] - &b[0]; }\n"
         "u16 h() { u16 w[4]; u16@ p = &w[3]; i32 d; d = p - w; gd = &w[2] - p; return (u16)d; }\n"
         "i16 k(bool far) { u8 b[4]; return far ? &b[3] - b : &b[0] - &b[1]; }",
         {}},
        {"what stays in the frame or was never in it",
         "u8 g;\nu8@ f(u8@ p) { u8 buf[4]; u8@ q = &buf[1]; q = p; u8 n = buf[0]; Pt c(1); Pt@ d = &c; "
         "d = one; return q; }\nu8@ h() { return &g; }\nu8@ k(u8@ p) { return &p[2]; }",
         {}},
    };
    for (const Case& c : cases) {
        QZAnalyzedSource a = analyzeSource(decls + c.body);
        ASSERT_TRUE(a.analyzer) << c.name << a.engine->renderAll();
        std::vector<std::string> expected = c.reports;
        expected.insert(expected.begin(), held);
        EXPECT_EQ(escapeReports(a), expected) << c.name;
    }
}

TEST(EscapeAnalysis, LevelsCategoriesAndLocations) {
    const std::string source = std::string(kClasses) +
                               "C@ f(u8 v) { C c; g = &c; while (v) { K@ k = new K; }\n"
                               "  return &c; }";
    QZAnalyzedSource a = analyzeSource(source, [](QZSemanticAnalyzer& sema) { sema.setArc(false); });
    ASSERT_TRUE(a.analyzer);
    std::vector<std::string> got;
    for (const QZDiagnostic& d : a.diagnostics()) {
        if (d.message().rfind("cannot return", 0) == 0) got.push_back("error " + d.location().description());
        if (d.message().rfind("'new K()", 0) == 0) got.push_back("new " + d.location().description());
    }
    EXPECT_EQ(got, (std::vector<std::string>{"new test.qz:8:46", "error test.qz:9:3"}));

    QZAnalyzedSource quiet = analyzeSource(source, [](QZSemanticAnalyzer& sema) {
        sema.setArc(false);
        sema.diagnostics().suppressWarningCategory(QZWarningCategory::Escape);
        sema.diagnostics().suppressWarningCategory(QZWarningCategory::NewInLoop);
    });
    ASSERT_TRUE(quiet.analyzer);
    EXPECT_EQ(escapeReports(quiet), (std::vector<std::string>{returned("c")}));
}
