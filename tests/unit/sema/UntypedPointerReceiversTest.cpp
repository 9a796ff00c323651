// A pointer that meets the untyped `pointer` in a declaration (a list's entries too), an
// assignment or a return is given the cast a program would write, typed as what receives it, so
// that the lowering counts its elements and its references by the receiver's type. Where both sides already agree, or a
// parameter's own type does the work, the value is left as written.
#include <gtest/gtest.h>

#include "AnalyzeSource.h"
#include "NodeFinder.h"

namespace {

// The types of the casts the analysis placed (or the program wrote), in source order.
std::vector<std::string> castTypes(const std::string& source) {
    QZAnalyzedSource a = analyzeSource(source);
    EXPECT_TRUE(a.analyzer);
    EXPECT_TRUE(a.errors().empty()) << (a.errors().empty() ? "" : a.errors().front());
    std::vector<std::string> out;
    if (!a.analyzer) return out;
    for (const auto& cast : nodefinder::all<QZCastExprNode>(a.program)) {
        out.push_back(cast->castType()->displayName() + (cast->operand()->nodeKind() == QZNodeKind::Identifier
                                                              ? " of a name"
                                                              : " of another node"));
    }
    return out;
}

TEST(UntypedPointerReceivers, EachReceiverTakesTheCastOfItsType) {
    const std::string decls = "class Item { u8 id; }\nu16 words[4];\nu16@ typed = 0;\npointer raw = 0;\n";
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> casts;
    };
    const std::vector<Case> cases = {
        {"declaration", "void f(pointer p) { u16@ w = p; }", {"u16@ of a name"}},
        {"assignment to a local and a global", "void f(pointer p) { u16@ w; w = p; typed = p; }",
         {"u16@ of a name", "u16@ of a name"}},
        {"return", "u16@ f(pointer p) { return p; }", {"u16@ of a name"}},
        {"class pointer", "void f(pointer p) { Item@ i = p; }", {"Item@ of a name"}},
        {"weak receiver takes the strong cast", "void f(pointer p) { weak:Item@ i = p; }", {"Item@ of a name"}},
        {"the reverse", "pointer f(u16@ w) { pointer p = w; raw = w; return w; }",
         {"pointer of a name", "pointer of a name", "pointer of a name"}},
        {"a call's untyped result", "pointer g() { return words; }\nvoid f() { u16@ w = g(); }",
         {"u16@ of another node"}},
        // The parameter is the receiver, typed in its own function.
        {"argument", "void g(u16@ w) { }\nvoid h(pointer p) { }\nvoid f(pointer p, u16@ w) { g(p); h(w); }", {}},
        {"both typed alike", "void f(u16@ v) { u16@ w = v; w = v; }", {}},
        {"both untyped", "void f(pointer p) { pointer q = p; }", {}},
        {"an array decays by its own rule", "void f() { pointer p = words; u16@ w = words; }", {}},
        {"a written cast stays the only one", "void f(pointer p) { u16@ w = (u16@)p; }", {"u16@ of a name"}},
        {"function pointer", "typedef void Job();\nvoid f(pointer p) { Job@ j = p; }", {}},
        {"entries of a list, at every depth",
         "struct Pair { Item@ item; u8 n; }\nvoid f(pointer p, Item@ i) { Pair pr = {p, 5}; "
         "Pair prs[2] = {{p, 6}, {i, 7}}; Item@ arr[2] = {p, i}; pointer back[2] = {i, p}; }",
         {"Item@ of a name", "Item@ of a name", "Item@ of a name", "pointer of a name"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(castTypes(decls + c.body), c.casts);
    }
}

}  // namespace
