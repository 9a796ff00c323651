/*
 * These tests run sources through analyzeSource, give the resulting program to a
 * QZReachabilityAnalyzer and compare the set of labels it reports with the expected one. The
 * comparison is for equality, so a label too many fails a test just as a missing one does. Virtual
 * calls need a second input, the slot table taken from the semantic analyser, and it has to be set
 * before the labels are first asked for. The table test covers the roots and the edges; the other
 * two cover what the slot table adds and how protocol calls spread.
 */
#include <gtest/gtest.h>

#include "AnalyzeSource.h"
#include "sema/ReachabilityAnalyzer.h"

namespace {

using ReachableLabels = QZReachabilityAnalyzer::LabelSet;

// Builds a new analyser for the call, so a result computed earlier for the same source has no
// influence. The slot table goes in first because reachableLabels keeps the answer of its first
// run.
ReachableLabels reachable(const QZAnalyzedSource& a, bool withSlots = true) {
    QZReachabilityAnalyzer reach(a.program);
    if (withSlots) reach.setVirtualSlotByLabel(a.analyzer->virtualSlotByLabel());
    return reach.reachableLabels();
}

}  // namespace

TEST(Reachability, Table) {
    struct Case {
        std::string name;
        std::string source;
        ReachableLabels labels;
    };
    // The overload case turns on the argument's size: 300 is above 255, the largest u8, so o(300)
    // selects the u16 version and _fn_o__u8 stays out. Labels carry a parameter suffix when a name
    // is overloaded: two inits give _cls_C_init__v_v and _cls_C_init__u8, while a single init is
    // plain _cls_C_init.
    const std::vector<Case> cases = {
        {"calls from main",
         "void g(void) { } void f(void) { g(); } void h(void) { } void main(void) { f(); f(); }",
         {"_fn_main", "_fn_f", "_fn_g"}},
        {"recursion", "void r(void) { r(); } void main(void) { r(); }", {"_fn_main", "_fn_r"}},
        {"no entry", "void f(void) { }", {}},
        {"interrupt handlers", "void g(void) { } void h(void) : irq { g(); }", {"_fn_h", "_fn_g"}},
        {"the chosen overload only",
         "void o(u8 a) { } void o(u16 a) { } void main(void) { o(300); }",
         {"_fn_main", "_fn_o__u16"}},
        {"a function as a value is its first overload",
         "void o(u8 a) { } void o(u16 a) { } void main(void) { u16 p = &o; }",
         {"_fn_main", "_fn_o__u8"}},
        {"an override needs an instance",
         "class A { void m(void) { } } class B : A { void m(void) { } }\n"
         "void main(void) { A@ a = 0; a.m(); }",
         {"_fn_main", "_cls_A_m"}},
        {"an instance made after the call",
         "class A { void m(void) { } } class B : A { void m(void) { } }\n"
         "void make(void) { B@ b = new B; } void main(void) { A@ a = 0; a.m(); make(); }",
         {"_fn_main", "_fn_make", "_cls_A_m", "_cls_B_m"}},
        {"inits and the nearest dealloc of a new",
         "class G { void dealloc(void) { } } class P : G { } class C : P { void init(void) { } void init(u8 a) { } }\n"
         "void main(void) { C@ c = new C; }",
         {"_fn_main", "_cls_C_init__v_v", "_cls_C_init__u8", "_cls_G_dealloc"}},
        {"calls in inline asm",
         "void draw(void) { } class Sprite { void move(void) { } } class My_Sprite { void jump(void) { } }\n"
         "void main(void) { asm {\n jsr _fn_draw ; go\n lbl: JMP _cls_Sprite_move\n JSR _cls_My_Sprite_jump\n"
         " JSR _fn_draw+3\n } }",
         {"_fn_main", "_fn_draw", "_cls_Sprite_move", "_cls_My_Sprite_jump"}},
        {"switch arms, array counts and constructor arguments",
         "class C { void init(u8 a) { } } u8 n(void) { return 1; } u8 k(void) { return 2; } u8 s(void) { return 3; }\n"
         "void main(u8 v) { switch (v) { case 1: s(); } u8@ p = new u8[n()]; C c(k()); }",
         {"_fn_main", "_fn_s", "_fn_n", "_fn_k", "_cls_C_init"}},
        {"the graphics exit hook",
         "class Gfx { static void setMode(u8 m) { } static void atExit(void) { restore(); } } void restore(void) { }\n"
         "void main(void) { Gfx.setMode(1); }",
         {"_fn_main", "_cls_Gfx_setMode", "_cls_Gfx_atExit", "_fn_restore"}},
    };
    for (const Case& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        // A fatal assertion, since reachable dereferences the analyzer. It ends the whole test, so
        // later cases do not run.
        ASSERT_TRUE(a.analyzer) << c.name;
        EXPECT_EQ(reachable(a), c.labels) << c.name;
    }
}

TEST(Reachability, WithoutTheSlotTableOnlyTheStaticTargetIsReached) {
    QZAnalyzedSource a = analyzeSource(
        "class A { void m(void) { } } class B : A { void m(void) { } }\n"
        "void main(void) { B@ b = new B; A@ a = b; a.m(); }");
    ASSERT_TRUE(a.analyzer);
    QZReachabilityAnalyzer reach(a.program);
    EXPECT_EQ(reach.reachableLabels(), (ReachableLabels{"_fn_main", "_cls_A_m"}));
    // A@ a = b copies a reference and creates no A, so B is the one class counted as instantiated.
    EXPECT_EQ(reach.instantiatedClassNames(), (std::set<std::string>{"B"}));
    // The first result stays, whatever is set later.
    reach.setVirtualSlotByLabel(a.analyzer->virtualSlotByLabel());
    EXPECT_EQ(reach.reachableLabels(), (ReachableLabels{"_fn_main", "_cls_A_m"}));
    // The same program in a fresh analyser that gets the table first: the call through A@ now
    // reaches the override in B as well.
    EXPECT_EQ(reachable(a), (ReachableLabels{"_fn_main", "_cls_A_m", "_cls_B_m"}));
}

// No S, T or L is ever created here, and show and walk are passed 0, yet their methods are
// reached. This differs from class overrides, which need an instance. The for-in loop contains no
// written call; it brings in enumLength and enumAt by itself.
TEST(Reachability, ProtocolCallsAndForInReachEverySlottedMethodOfTheName) {
    QZAnalyzedSource a = analyzeSource(
        "protocol Shape { void draw(void); }\n"
        "protocol Enumerable { u16 enumLength(void); u8 enumAt(u16 i); }\n"
        "class S <Shape> { void draw(void) { } }\n"
        "class T <Shape> { void draw(void) { } }\n"
        "class L <Enumerable> { u16 enumLength(void) { return 0; } u8 enumAt(u16 i) { return 0; } }\n"
        "void show(Shape s) { s.draw(); }\n"
        "void walk(L@ list) { for (u8 x in list) { } }\n"
        "void main(void) { show(0); walk(0); }\n");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(reachable(a), (ReachableLabels{"_fn_main", "_fn_show", "_fn_walk", "_cls_S_draw", "_cls_T_draw",
                                    "_cls_L_enumLength", "_cls_L_enumAt"}));
}
