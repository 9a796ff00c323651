/*
 * Checks how init and dealloc of a class chain to their ancestors: which paths through a body make
 * the chain call, which make it twice or not at all, and when the analyzer marks the method for an
 * automatic call. Each test analyzes a small program, requires that an analyzer came out of it,
 * and then compares diagnostics, their lines or the flags on the method. A path without the call
 * is an error for init once another path has it, but not for dealloc. A call to another init of
 * the same class, a hand-on, counts as a chain call too, and the later tests cover its wording and
 * cycles that never end.
 */
#include <gtest/gtest.h>

#include "AnalyzeSource.h"

namespace {

// One program with what is expected of the first method of K. No row expects both an error and an
// automatic call.
struct ChainCase {
    std::string name;
    std::string source;             // the class under test is K; its first method is checked
    // Only the errors about chaining, after the filter in the loop below; other errors of the
    // program are not listed.
    std::vector<std::string> errors;
    // Expected true where the body makes no chain call and the nearest ancestor that declares
    // inits has one without parameters. A hand-on to another init keeps it false, since the init
    // reached takes care of the parent.
    bool autoSuperInit;
    // Expected true where the body has no super.dealloc call and some ancestor, not just the
    // direct parent, declares dealloc. A body that makes the call on one path only expects false
    // and no error.
    bool autoSuperDealloc;
};

const std::string kTwiceInit =
    "duplicate super.init call in 'K.init': a path through here has made it already, at line 1; make it once on "
    "every path";

// Null when K is missing or has no methods. The method under test must come first in K, so the
// rows with a hand-on declare the init being tested before the one it calls.
QZNodeRef<QZMethodDeclNode> firstMethodOfK(const QZAnalyzedSource& a) {
    auto k = a.classDecl("K");
    return k && !k->methods().empty() ? k->methods()[0] : nullptr;
}

}  // namespace

TEST(InitDeallocChains, Table) {
    // Each path is judged by itself. In super.init(super.init()) the inner call runs first, so the
    // outer one is the second on that path. A switch without a default has a path where no case
    // matches, which is reported as lacking the call; with a default, each arm is a separate way
    // through, so calls in 'case 1' and 'default' are not a duplicate. Constant conditions excuse
    // nothing: a call inside while (0) is still reported as made in a loop.
    const std::vector<ChainCase> cases = {
        {"one explicit call, whatever its arguments",
         "class P { void init(u8 a) { } } class K : P { void init(void) { super.init(1); } }", {}, false, false},
        {"nested super calls count twice",
         "class P { void init(void) { } } class K : P { void init(void) { super.init(super.init()); } }",
         {kTwiceInit}, false, false},
        {"two calls in sequence",
         "class P { void init(void) { } } class K : P { void init(void) { super.init(); if (1) { super.init(); } } }",
         {kTwiceInit}, false, false},
        {"one call on each way through an if",
         "class P { void init(u8 a) { } } class K : P { void init(u8 v) { if (v) { super.init(1); } else { "
         "super.init(2); } } }",
         {}, false, false},
        {"a return before the call",
         "class P { void init(u8 a) { } } class K : P { void init(u8 v) { if (v == 0) { return; } super.init(v); } }",
         {"init on 'K' returns here without calling super.init(...), which its other paths call: call it once on "
          "every path"},
         false, false},
        {"a way without the call, though the parent has init()",
         "class P { void init(void) { } } class K : P { void init(u8 v) { if (v) { super.init(); } } }",
         {"init on 'K' does not call super.init(...) on the path where this 'if' is not taken, which its other "
          "paths call: call it once on every path"},
         false, false},
        {"a taken if without the call, its else with it",
         "class P { void init(void) { } } class K : P { void init(u8 v) { if (v) { v = 1; } else { super.init(); } } }",
         {"init on 'K' does not call super.init(...) on the path where this 'if' is taken, which its other paths "
          "call: call it once on every path"},
         false, false},
        {"an else without the call",
         "class P { void init(void) { } } class K : P { void init(u8 v) { if (v) { super.init(); } else { v = 1; } } }",
         {"init on 'K' does not call super.init(...) on the path through the 'else' of this 'if', which its other "
          "paths call: call it once on every path"},
         false, false},
        {"a delegation gets no automatic call",
         "class P { void init(void) { } } class K : P { void init(u8 v) { init(v, v); } void init(u8 a, u8 b) { } }",
         {}, false, false},
        {"a delegation through self, where the parent has no init()",
         "class P { void init(u8 a) { } } class K : P { void init(u8 v) { self.init(v, v); } "
         "void init(u8 a, u8 b) { super.init(a); } }",
         {}, false, false},
        {"a delegation and super.init on one path",
         "class P { void init(void) { } } class K : P { void init(u8 v) { super.init(); init(v, v); } "
         "void init(u8 a, u8 b) { } }",
         {"duplicate chain call in 'K.init': 'init(v, v)' initialises the object a second time, after "
          "'super.init()' at line 1; make one chain call (a hand-on to another init or super.init(...)) on every "
          "path"},
         false, false},
        {"the nearest ancestor declaring init decides",
         "class G { void init(void) { } } class P : G { void init(u8 a) { } } class K : P { void init(void) { } }",
         {"init on 'K' must call super.init(...) — parent chain has no no-arg init: 'P', the nearest class above "
          "'K' that declares inits, has no init() ('G.init()' further up is not run past 'P')"},
         false, false},
        {"a parameterless init among overloads",
         "class P { void init(u8 a) { } void init(void) { } } class K : P { void init(u16 v) { } }", {}, true, false},
        {"an init found further up",
         "class G { void init(void) { } } class P : G { } class K : P { void init(void) { u8 x = 1; } }", {}, true, false},
        {"no ancestor declares init", "class K { void init(void) { } }", {}, false, false},
        {"a call inside a for-in body runs once per pass",
         "class P { void init(u8 a) { } } class K : P { void init(void) { for (u8 v in items) { super.init(v); } } }",
         {"super.init inside a loop in 'K.init' runs once per pass: make it once, outside the loop"}, false, false},
        {"a switch arm is one way through the switch",
         "class P { void init(void) { } } class K : P { void init(u8 v) { switch (v) { case 1: super.init(); } } }",
         {"init on 'K' does not call super.init(...) on the path where no case of this 'switch' matches, which its "
          "other paths call: call it once on every path"},
         false, false},
        {"every arm of a switch with a default",
         "class P { void init(u8 a) { } } class K : P { void init(u8 v) { switch (v) { case 1: super.init(1); "
         "default: super.init(2); } } }",
         {}, false, false},
        {"a call in a declaration inside a while",
         "class P { void init(void) { } } class K : P { void init(void) { while (0) { u8 r = super.init(); } } }",
         {"super.init inside a loop in 'K.init' runs once per pass: make it once, outside the loop"}, false, false},
        {"a bodyless init is passed over",
         "class P { void init(u8 a) { } } class K : P { void init(void); }", {}, false, false},
        {"dealloc chains to a grandparent's dealloc",
         "class G { void dealloc(void) { } } class P : G { } class K : P { void dealloc(void) { } }", {}, false, true},
        {"dealloc with one call",
         "class P { void dealloc(void) { } } class K : P { void dealloc(void) { super.dealloc(); } }", {}, false, false},
        {"dealloc with two calls",
         "class P { void dealloc(void) { } } class K : P { void dealloc(void) { super.dealloc(); super.dealloc(); } }",
         {"duplicate super.dealloc call in 'K.dealloc': a path through here has made it already, at line 1; make "
          "it once on every path"},
         false, false},
        {"dealloc with one call on each way through an if",
         "class P { void dealloc(void) { } } class K : P { u8 q; void dealloc(void) { if (q) { super.dealloc(); } "
         "else { super.dealloc(); } } }",
         {}, false, false},
        {"dealloc with a call on one way only: the others get it supplied",
         "class P { void dealloc(void) { } } class K : P { u8 q; void dealloc(void) { if (q) { super.dealloc(); "
         "return; } q = 1; } }",
         {}, false, false},
        {"dealloc without an ancestor dealloc", "class P { } class K : P { void dealloc(void) { } }", {}, false, false},
    };
    for (const ChainCase& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        ASSERT_TRUE(a.analyzer) << c.name;
        auto method = firstMethodOfK(a);
        // The method is dereferenced below for its flags, so a null one has to end the test here.
        ASSERT_TRUE(method) << c.name;
        // A message is compared only if it contains "super.", so each expected text in the table
        // must contain it as well. The rfind call with position 0 is a test for how the message
        // starts. Errors on other matters, such as a name the program does not declare, do not
        // disturb a row.
        std::vector<std::string> chainErrors;
        for (const std::string& e : a.errors()) {
            // Call checking reports its own errors about the super calls themselves.
            if (e.find("super.") != std::string::npos && e.rfind("No overload", 0) != 0) chainErrors.push_back(e);
        }
        EXPECT_EQ(chainErrors, c.errors) << c.name;
        // The flags are compared in rows with errors too: a refused init must not also be marked
        // for an automatic call.
        EXPECT_EQ(method->autoSuperInit(), c.autoSuperInit) << c.name;
        EXPECT_EQ(method->autoSuperDealloc(), c.autoSuperDealloc) << c.name;
    }
}

TEST(InitDeallocChains, OverloadedInitsAreEachCheckedAtTheirOwnLocation) {
    QZAnalyzedSource a = analyzeSource(
        "class P { void init(u8 a) { } }\n"
        "class K : P {\n"
        "  void init(void) { }\n"
        "  void init(u16 a) { super.init(1); }\n"
        "  void init(u32 a) { }\n"
        "}\n");
    ASSERT_TRUE(a.analyzer);
    std::vector<uint64_t> lines;
    for (const QZDiagnostic& d : a.diagnostics()) {
        // The comparison is with the whole message. It ends without the note about a class further
        // up that the table expects for G, because P has no ancestor here.
        if (d.message() == "init on 'K' must call super.init(...) — parent chain has no no-arg init: 'P', the "
                           "nearest class above 'K' that declares inits, has no init()") {
            lines.push_back(d.location().line());
        }
    }
    EXPECT_EQ(lines, (std::vector<uint64_t>{3, 5}));
}

// A hand-on (`init(...)`, `self.init(...)`) found twice on a path, inside a loop or missing from
// a path is named as written: the program wrote no super.init there.
TEST(InitDeallocChains, HandOnFindingsNameTheHandOnAsWritten) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"class K { u8 x; void init() { x = 1; } void init(u8 v) { init(); self.init(); x = v; } }",
         {"duplicate chain call in 'K.init': 'self.init()' initialises the object a second time, after 'init()' at "
          "line 1; make one chain call (a hand-on to another init or super.init(...)) on every path"}},
        {"class K { u8 x; void init() { x = 1; } void init(u8 v) { for (u8 i = 0; i < v; i++) { init(); } } }",
         {"the hand-on 'init()' inside a loop in 'K.init' runs an init once per pass: make it once, outside the "
          "loop"}},
        {"class P { void init() { } }\n"
         "class K : P { u8 x; void init(u8 v) { if (v == 0) { init(); return; } x = v; }\n"
         "  void init() { super.init(); } }",
         {"init on 'K' neither hands on to another init nor calls super.init(...) on the path where this 'if' is not "
          "taken, as its other paths do ('init()' at line 2): make one of them once on every path"}},
        {"class P { void init() { } }\n"
         "class K : P { void init(u8 v) { if (v == 0) { return; } self.init(v, v); }\n"
         "  void init(u8 a, u8 b) { super.init(); } }",
         {"init on 'K' returns here without handing on to another init or calling super.init(...), as its other "
          "paths do ('self.init(v, v)' at line 2): make one of them once on every path"}},
    };
    for (const auto& [source, expected] : cases) {
        QZAnalyzedSource a = analyzeSource(source);
        ASSERT_TRUE(a.analyzer) << source;
        // Unlike in the table, nothing is filtered out, so any further error in these programs
        // fails the test.
        EXPECT_EQ(a.errors(), expected) << source;
    }
}

TEST(InitDeallocChains, CountingLooksOnlyThroughTheListedForms) {
    // Of the eight calls, the first line of the body holds the five that count: a statement, an
    // assignment, a call argument and the two sides of an addition. The three inside a conditional
    // expression, a negation and a cast are not looked into. K has no parent, which does not
    // matter, as the count goes by the form of the code.
    QZAnalyzedSource a = analyzeSource(
        "class K { void m(void) {\n"
        "  super.init(); x = super.init(); f(super.init()); return super.init() + super.init();\n"
        "  u8 c = 0 ? super.init() : 1; u8 d = -super.init(); u8 e = (u8)super.init();\n"
        "} }\n");
    ASSERT_TRUE(a.analyzer);
    uint64_t count = 0;
    QZSemanticAnalyzer::countSuperCallsTo("init", a.classDecl("K")->methods()[0]->body(), &count);
    EXPECT_EQ(count, 5u);
    // A null body leaves the counter as it was, at 5 and not reset to 0, and a null counter must
    // be accepted with a real body.
    QZSemanticAnalyzer::countSuperCallsTo("init", nullptr, &count);
    QZSemanticAnalyzer::countSuperCallsTo("init", a.classDecl("K")->methods()[0]->body(), nullptr);
    EXPECT_EQ(count, 5u);
}

// Each finding stands at the line that shows its path: the second call, the return, the branch.
TEST(InitDeallocChains, PathFindingsStandAtTheirLines) {
    QZAnalyzedSource a = analyzeSource(
        "class P { void init(u8 a) { } void dealloc() { } }\n"
        "class K : P {\n"
        "  u8 q;\n"
        "  void init(u8 v) {\n"
        "    if (v == 0) {\n"
        "      return;\n"
        "    }\n"
        "    if (v == 1) {\n"
        "      super.init(1);\n"
        "    }\n"
        "    super.init(v);\n"
        "  }\n"
        "  void dealloc() {\n"
        "    if (q) { super.dealloc(); }\n"
        "    super.dealloc();\n"
        "  }\n"
        "}\n");
    ASSERT_TRUE(a.analyzer);
    std::vector<std::pair<uint64_t, std::string>> found;
    for (const QZDiagnostic& d : a.diagnostics()) found.emplace_back(d.location().line(), d.message());
    const std::vector<std::pair<uint64_t, std::string>> expected = {
        {6, "init on 'K' returns here without calling super.init(...), which its other paths call: call it once on "
            "every path"},
        {11, "duplicate super.init call in 'K.init': a path through here has made it already, at line 9; make it "
             "once on every path"},
        {15, "duplicate super.dealloc call in 'K.dealloc': a path through here has made it already, at line 14; "
             "make it once on every path"},
    };
    // The findings may come in any order. The size check after the loop then rules out any beyond
    // these three.
    for (const auto& e : expected) EXPECT_NE(std::find(found.begin(), found.end(), e), found.end()) << e.second;
    EXPECT_EQ(found.size(), expected.size()) << a.engine->renderAll();
}

// Inits that hand on to one another on every path, none of them ever initialising the object
// itself, are refused at each (the run would recurse until the stack overflows); a cycle one of
// whose inits ends on some path, or leaves the class for an inherited init, is right.
TEST(InitDeallocChains, DelegationThatNeverEndsIsRefusedAtEachInit) {
    const std::string kEndless =
        "init on 'K' hands on to another init of its class on every path, and so does every init it reaches: "
        "making the object never ends; let one of them initialise the object itself";
    struct Case {
        std::string source;
        // Lines of the inits expected to get the endless message, in the order of the diagnostics;
        // empty means that no init gets it.
        std::vector<uint64_t> lines;
    };
    // Only the existence of a way out counts, not the values passed: init(x + 1) calling itself is
    // refused although its argument changes. In the third program init(a) goes to init(a, a),
    // which goes to init(b) or init(), and init() goes back to init(1), so all three are refused.
    // In the fifth, init(a + b) has one argument and K declares only an init with two, so the call
    // reaches P's init and the chain ends there.
    const std::vector<Case> cases = {
        {"class K {\n  u16 v;\n  void init() { init(1); }\n  void init(u16 x) { self.init(); }\n}\n", {3, 4}},
        {"class K {\n  u16 v;\n  void init(u16 x) { init(x + 1); }\n}\n", {3}},
        {"class P { void init() { } }\nclass K : P {\n  void init(u8 a) { init(a, a); }\n"
         "  void init(u8 a, u8 b) { if (a) { init(b); } else { init(); } }\n  void init() { init(1); }\n}\n",
         {3, 4, 5}},
        // a way out on some path, through a parent's init, or an init reached that ends
        {"class K {\n  u16 v;\n  void init(u16 n) { if (n > 0) { init(n - 1); } else { v = 7; } }\n"
         "  void init() { init(3); }\n}\n",
         {}},
        {"class P { void init(u16 x) { } }\nclass K : P {\n  void init(u16 a, u16 b) { init(a + b); }\n}\n", {}},
        {"class P { void init(u8 x) { } }\nclass K : P {\n  void init(u8 a) { if (a) { init(); } else { "
         "super.init(a); } }\n  void init() { init(0); }\n}\n",
         {}},
    };
    for (const Case& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        ASSERT_TRUE(a.analyzer) << c.source;
        std::vector<uint64_t> lines;
        // Other diagnostics are left out of the comparison and show up only in the text printed on
        // failure.
        for (const QZDiagnostic& d : a.diagnostics())
            if (d.message() == kEndless) lines.push_back(d.location().line());
        EXPECT_EQ(lines, c.lines) << c.source << a.engine->renderAll();
    }
}
