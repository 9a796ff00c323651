// Each use of a name is bound to the declaration the scopes give it, for the later stages to key
// by: a parameter or local hides an instance variable or a global for every use, a for header's
// counter and a block's local hide an outer local only inside, and every later declaration of a
// name in one function gets a key of its own.
#include <gtest/gtest.h>

#include "AnalyzeSource.h"
#include "NodeFinder.h"

namespace {

// One use, as "name:kind", with the key of the declaration for a local ("param" for a parameter).
std::string describe(const QZIdentifierNode& use) {
    const QZNameBinding& binding = use.binding();
    std::string out = use.identName() + ":";
    switch (binding.kind) {
    case QZNameKind::Unresolved: return out + "unresolved";
    case QZNameKind::InstanceVariable: return out + "ivar";
    case QZNameKind::Global: return out + "global";
    case QZNameKind::NoVariable: return out + "no variable";
    case QZNameKind::Local: break;
    }
    if (auto decl = QZNodeAs<QZVariableDeclNode>(binding.declaration)) return out + decl->localKey();
    return out + (QZNodeAs<QZParamNode>(binding.declaration) ? "param" : "?");
}

struct BindingCase {
    const char* name;
    std::string source;
    std::vector<std::string> uses;  // every identifier, in source order
};

TEST(NameBindings, EachUseNamesItsDeclaration) {
    const std::vector<BindingCase> cases = {
        {"a parameter hides the field for reads and stores",
         "class C { u8 n; u8 f(u8 n) { n = 9; self.n = 1; return n; } }",
         {"n:param", "self:unresolved", "n:param"}},
        {"a local hides the field; the field is reached elsewhere",
         "class C { u8 n; u8 f() { u8 a = n; { u8 n = 3; n++; a += n; } return n + a; } }",
         {"n:ivar", "n:n", "a:a", "n:n", "n:ivar", "a:a"}},
        {"a for counter hides an outer local only in the loop",
         "void f() { u8 i = 9; for (u8 i = 0; i < 2; i++) { i = i; } i = 1; }",
         {"i:i.2", "i:i.2", "i:i.2", "i:i.2", "i:i"}},
        {"sibling blocks declare two variables",
         "void f() { { u8 x = 1; x++; } { u16 x = 2; x++; } }", {"x:x", "x:x.2"}},
        {"a local hides a global, which is reached before it",
         "u8 g; void f() { g = 1; { u8 g = 2; g++; } g++; }", {"g:global", "g:g", "g:global"}},
        {"a local hides a parameter", "void f(u8 p) { p++; { u8 p = 1; p++; } }", {"p:param", "p:p.2"}},
        {"a for-in variable and a tuple-declared name",
         "u8, u8 two() { return 1, 2; } void f() { u8 a[2]; u8 v = 0; for (u8 v in a) { v++; } "
         "{ (u8 v, u8 w) = two(); v++; } v++; }",
         {"a:a", "v:v.2", "v:v.3", "v:v"}},
        {"a range's end reads the outer name; the test, the step and the body the loop variable",
         "u16 tri(u8 n) { u16 s = 0; for (u8 n in 0..n) s += n; return s; }",
         {"n:n.2", "n:param", "n:n.2", "s:s", "n:n.2", "s:s"}},
        {"a for-in over the array its variable shadows",
         "void f() { u8 v[3]; u8 t = 0; for (u8 v in v) t += v; }", {"v:v", "t:t", "v:v.2"}},
        {"an array field hides a global array", "u8 vals[2]; class C { u8 vals[2]; void f() { vals[1] = 4; } }",
         {"vals:ivar"}},
        {"an enum member, and a local named like it",
         "enum Color = [red, green]; void f() { Color c = green; { u8 green = 1; green++; } c = green; }",
         {"green:no variable", "green:green", "c:c", "green:no variable"}},
        {"a plain-name tuple target", "u8, u8 two() { return 1, 2; } void f() { u8 x; u8 y; (x, y) = two(); }",
         {"x:x", "y:y"}},
    };
    for (const BindingCase& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        ASSERT_TRUE(a.analyzer) << c.name << ": " << a.engine->renderAll();
        EXPECT_TRUE(a.errors().empty()) << c.name << ": " << a.engine->renderAll();
        std::vector<std::string> uses;
        for (const auto& use : nodefinder::all<QZIdentifierNode>(a.program)) uses.push_back(describe(*use));
        EXPECT_EQ(uses, c.uses) << c.name;
    }
}

}  // namespace
