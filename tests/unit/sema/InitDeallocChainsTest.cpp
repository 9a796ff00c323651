#include <gtest/gtest.h>

#include "AnalyzeSource.h"

namespace {

struct ChainCase {
    std::string name;
    std::string source;             // the class under test is K; its first method is checked
    std::vector<std::string> errors;
    bool autoSuperInit;
    bool autoSuperDealloc;
};

QZNodeRef<QZMethodDeclNode> firstMethodOfK(const QZAnalyzedSource& a) {
    auto k = a.classDecl("K");
    return k && !k->methods().empty() ? k->methods()[0] : nullptr;
}

}  // namespace

TEST(InitDeallocChains, Table) {
    const std::vector<ChainCase> cases = {
        {"one explicit call, whatever its arguments",
         "class P { void init(u8 a) { } } class K : P { void init(void) { super.init(1); } }", {}, false, false},
        {"nested super calls count twice",
         "class P { void init(void) { } } class K : P { void init(void) { super.init(super.init()); } }",
         {"duplicate super.init call in 'K.init'"}, false, false},
        {"two calls in sequence",
         "class P { void init(void) { } } class K : P { void init(void) { super.init(); if (1) { super.init(); } } }",
         {"duplicate super.init call in 'K.init'"}, false, false},
        {"the nearest ancestor declaring init decides",
         "class G { void init(void) { } } class P : G { void init(u8 a) { } } class K : P { void init(void) { } }",
         {"init on 'K' must call super.init(...) — parent chain has no no-arg init"}, false, false},
        {"a parameterless init among overloads",
         "class P { void init(u8 a) { } void init(void) { } } class K : P { void init(u16 v) { } }", {}, true, false},
        {"an init found further up",
         "class G { void init(void) { } } class P : G { } class K : P { void init(void) { u8 x = 1; } }", {}, true, false},
        {"no ancestor declares init", "class K { void init(void) { } }", {}, false, false},
        {"a call inside a for-in body is not counted",
         "class P { void init(u8 a) { } } class K : P { void init(void) { for (u8 v in items) { super.init(v); } } }",
         {"init on 'K' must call super.init(...) — parent chain has no no-arg init"}, false, false},
        {"a call inside a switch arm is not counted",
         "class P { void init(void) { } } class K : P { void init(u8 v) { switch (v) { case 1: super.init(); } } }",
         {}, true, false},
        {"calls in loops, returns and declarations count",
         "class P { void init(void) { } } class K : P { void init(void) { while (0) { u8 r = super.init(); } } }",
         {}, false, false},
        {"a bodyless init is passed over",
         "class P { void init(u8 a) { } } class K : P { void init(void); }", {}, false, false},
        {"dealloc chains to a grandparent's dealloc",
         "class G { void dealloc(void) { } } class P : G { } class K : P { void dealloc(void) { } }", {}, false, true},
        {"dealloc with one call",
         "class P { void dealloc(void) { } } class K : P { void dealloc(void) { super.dealloc(); } }", {}, false, false},
        {"dealloc with two calls",
         "class P { void dealloc(void) { } } class K : P { void dealloc(void) { super.dealloc(); super.dealloc(); } }",
         {"duplicate super.dealloc call in 'K.dealloc'"}, false, false},
        {"dealloc without an ancestor dealloc", "class P { } class K : P { void dealloc(void) { } }", {}, false, false},
    };
    for (const ChainCase& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        ASSERT_TRUE(a.analyzer) << c.name;
        auto method = firstMethodOfK(a);
        ASSERT_TRUE(method) << c.name;
        std::vector<std::string> chainErrors;
        for (const std::string& e : a.errors()) {
            // Call checking reports its own errors about the super calls themselves.
            if (e.find("super.") != std::string::npos && e.rfind("No overload", 0) != 0) chainErrors.push_back(e);
        }
        EXPECT_EQ(chainErrors, c.errors) << c.name;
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
        if (d.message() == "init on 'K' must call super.init(...) — parent chain has no no-arg init") {
            lines.push_back(d.location().line());
        }
    }
    EXPECT_EQ(lines, (std::vector<uint64_t>{3, 5}));
}

TEST(InitDeallocChains, CountingLooksOnlyThroughTheListedForms) {
    QZAnalyzedSource a = analyzeSource(
        "class K { void m(void) {\n"
        "  super.init(); x = super.init(); f(super.init()); return super.init() + super.init();\n"
        "  u8 c = 0 ? super.init() : 1; u8 d = -super.init(); u8 e = (u8)super.init();\n"
        "} }\n");
    ASSERT_TRUE(a.analyzer);
    uint64_t count = 0;
    QZSemanticAnalyzer::countSuperCallsTo("init", a.classDecl("K")->methods()[0]->body(), &count);
    EXPECT_EQ(count, 5u);
    QZSemanticAnalyzer::countSuperCallsTo("init", nullptr, &count);
    QZSemanticAnalyzer::countSuperCallsTo("init", a.classDecl("K")->methods()[0]->body(), nullptr);
    EXPECT_EQ(count, 5u);
}
