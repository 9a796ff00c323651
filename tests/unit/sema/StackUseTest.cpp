/*
 * These tests check which functions the semantic analyser marks as using the software stack or
 * region C, and the reason it records for the stack. Most go through analyzeSource and query the
 * finished analyser by label; a few call its static scans directly on hand-built nodes. Direct use
 * is found first, in signatures, statements and inline asm, and is then widened along calls to the
 * callers. The reason texts are compared word for word, so rewording one in the analyser breaks
 * these tests.
 */
#include <gtest/gtest.h>

#include "AnalyzeSource.h"

namespace {

// The analyser's direct verdict for one label: "" when it does not use the stack itself.
std::string reasonFor(const QZAnalyzedSource& a, const std::string& label) {
    const auto& reasons = a.analyzer->stackUseReasons();
    auto it = reasons.find(label);
    return it == reasons.end() ? "" : it->second;
}

// Builds the block without parsing, so the asm scans can be given exact lines, even none at all.
QZAsmBlockNode asmBlock(std::vector<std::string> lines) {
    return QZAsmBlockNode(std::move(lines), QZSourceLocation("test.qz", 1, 1));
}

}  // namespace

TEST(StackUse, ReasonsTable) {
    struct Case {
        std::string source;  // defines f
        std::string reason;
    };
    // Neighbouring rows mark the limits. Four is 2 + 2 = 4 bytes and passes, Five is 2 + 2 + 1 = 5
    // and is reported; a local of 16 bytes passes and one of 17 does not. Rows with two causes fix
    // the priority: the struct return comes before a new in the body, and the oversized local
    // before the new in its own initialiser. A prototype is judged by its return type although it
    // has no body.
    const std::vector<Case> cases = {
        {"struct Four { u16 a; u16 b; } Four f(void) { Four r; return r; }", ""},
        {"struct Five { u16 a; u16 b; u8 c; } class K { } Five f(void) { K@ k = new K; Five r; return r; }",
         "returns a 5-byte struct by value (retbuf pointer pushed to qzc stack)"},
        {"struct Five { u16 a; u16 b; u8 c; } Five f(void);",
         "returns a 5-byte struct by value (retbuf pointer pushed to qzc stack)"},
        {"void f(void);", ""},
        {"class K { } void f(void) { K@ k = new K; }", "allocates with 'new' (heap helper pushes to qzc stack)"},
        {"class K { } void g(K@ k) { } void f(void) { g(new K); }",
         "allocates with 'new' (heap helper pushes to qzc stack)"},
        {"class K { void m(void) { } } void f(void) { (new K).m(); }",
         "allocates with 'new' (heap helper pushes to qzc stack)"},
        {"void f(u8@ p) { release p; }", "uses 'release' (refcount helper pushes to qzc stack)"},
        {"void f(u8@ p) { retain p; }", "uses 'retain' (refcount helper pushes to qzc stack)"},
        {"void f(u8@ p) { delete p; }", "uses 'delete' (refcount helper pushes to qzc stack)"},
        {"void f(void) { u8 buf[16]; }", ""},
        {"class K { } void f(void) { u8 buf[17] = new K; }",
         "declares local 'buf' of 17 bytes (spills past the ZP budget)"},
        {"void f(void) { asm { STA $8a } }", "inline asm references the qzc software-stack pointer"},
        {"void f(void) { asm { LDA $8234 } }", "inline asm references the qzc software-stack pointer"},
        {"void f(void) { asm { LDA qzc_sp_lo } }", "inline asm references the qzc software-stack pointer"},
        {"void f(void) { asm {\n LDA #$05 ; keeps $82 as it was\n } }", ""},
        {"class K { } void f(u8 v) { switch (v) { case 1: K@ k = new K; } }",
         "allocates with 'new' (heap helper pushes to qzc stack)"},
        {"class K { } void f(u8 v) { if (v) { } else { while (v) { K@ k = new K; } } }",
         "allocates with 'new' (heap helper pushes to qzc stack)"},
    };
    for (const Case& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        ASSERT_TRUE(a.analyzer) << c.source;
        EXPECT_EQ(reasonFor(a, "_fn_f"), c.reason) << c.source;
        // The set of direct users must agree with the reasons: a label is in it exactly when a
        // reason was recorded.
        EXPECT_EQ(a.analyzer->locallyStackUsingFunctions().count("_fn_f"), c.reason.empty() ? 0u : 1u) << c.source;
        // Display names exist for functions without a reason too; at throws if the label is
        // missing.
        EXPECT_EQ(a.analyzer->labelDisplayNames().at("_fn_f"), "f") << c.source;
    }
}

// In f the release sits inside an if but comes before the new, so a nested body is searched before
// the next statement. In g the 20-byte local stands ahead of the release and is the one reported.
TEST(StackUse, TheFirstUseInStatementOrderWins) {
    QZAnalyzedSource a = analyzeSource(
        "class K { } void f(u8@ p) { if (p) { release p; } K@ k = new K; }\n"
        "void g(u8@ p) { u8 big[20]; release p; }\n");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(reasonFor(a, "_fn_f"), "uses 'release' (refcount helper pushes to qzc stack)");
    EXPECT_EQ(reasonFor(a, "_fn_g"), "declares local 'big' of 20 bytes (spills past the ZP budget)");
}

TEST(StackUse, NewInsideRangeOrSliceIsNotAUse) {
    const QZSourceLocation at("test.qz", 1, 1);
    // Makes a new node at each call, so the range and the slice share no operands.
    auto fresh = [&] { return QZMakeNode<QZNewExprNode>(std::optional<std::string>("K"), QZNodeList{}, at); };
    QZNodePtr range = QZMakeNode<QZRangeExprNode>(fresh(), fresh(), false, at);
    QZNodePtr slice = QZMakeNode<QZSliceExprNode>(fresh(), fresh(), fresh(), false, at);
    EXPECT_EQ(QZSemanticAnalyzer::bodyStackSignalReason(range), std::nullopt);
    EXPECT_EQ(QZSemanticAnalyzer::bodyStackSignalReason(slice), std::nullopt);
    EXPECT_EQ(QZSemanticAnalyzer::bodyStackSignalReason(nullptr), std::nullopt);
    // The control: the same expression on its own is reported, so the nullopt results above come
    // from the range and slice around it.
    EXPECT_EQ(QZSemanticAnalyzer::bodyStackSignalReason(fresh()),
              std::optional<std::string>("allocates with 'new' (heap helper pushes to qzc stack)"));
}

// Both draw overloads show as "Sprite.draw", so a display name cannot serve as a key; the label
// can. The method move has no overloads and its label no suffix.
TEST(StackUse, LabelsAndDisplayNamesOfMethodsAndOverloads) {
    QZAnalyzedSource a = analyzeSource(
        "class Sprite { void draw(u8 a) { } void draw(u16 a) { } void move(void) { } }\n"
        "void touch(u8 a) { } void touch(u16 a) { }\n");
    ASSERT_TRUE(a.analyzer);
    const auto& names = a.analyzer->labelDisplayNames();
    EXPECT_EQ(names.at("_cls_Sprite_draw__u8"), "Sprite.draw");
    EXPECT_EQ(names.at("_cls_Sprite_draw__u16"), "Sprite.draw");
    EXPECT_EQ(names.at("_cls_Sprite_move"), "Sprite.move");
    EXPECT_EQ(names.at("_fn_touch__u8"), "touch");
    EXPECT_EQ(names.at("_fn_touch__u16"), "touch");
}

TEST(StackUse, AsmScans) {
    struct Case {
        std::vector<std::string> lines;
        // Expected results of the two scans, which are run separately on the same block.
        bool stack, regionC;
    };
    // Letter case does not matter, as "lda $85" and "LDA Qzc_Sp_Hi" show. What follows a semicolon
    // is ignored even when it looks like an instruction, so "LDA #1;STA $82" is no use of the
    // stack. Addresses match by their leading digits: $8485 counts for region C because it starts
    // with $84.
    const std::vector<Case> cases = {
        {{}, false, false},
        {{"LDA #$05", "STA $84"}, false, true},
        {{"STA $85"}, false, true},
        {{"lda $85"}, false, true},
        {{"LDA #$05  ; no real reference to $84 here", "STA $80"}, false, false},
        {{"STA $82"}, true, false},
        {{"STA $83"}, true, false},
        {{"STA $89"}, true, false},
        {{"sta $8a"}, true, false},
        {{"LDA QZC_SP"}, true, false},
        {{"LDA Qzc_Sp_Hi"}, true, false},
        {{"LDA #1;STA $82", "NOP"}, false, false},
        {{"NOP", "LDA $8485"}, false, true},
    };
    for (const Case& c : cases) {
        QZAsmBlockNode block = asmBlock(c.lines);
        // Names the case in a failure message by its last line. The empty check is needed because
        // back on an empty vector is undefined.
        std::string shown = c.lines.empty() ? "(none)" : c.lines.back();
        EXPECT_EQ(QZSemanticAnalyzer::asmBlockTouchesQzcStack(block), c.stack) << shown;
        EXPECT_EQ(QZSemanticAnalyzer::asmBlockTouchesExtendedRamRegs(block), c.regionC) << shown;
    }
}

// The region-C cases of the self-check program's semantic group.
TEST(StackUse, RegionCUseOfInlineAsm) {
    QZAnalyzedSource ext = analyzeSource("void touchExt(void) {\n    asm {\n        LDA #$05\n        STA $84\n    }\n}\n");
    ASSERT_TRUE(ext.analyzer);
    EXPECT_EQ(ext.analyzer->regionCLocallyUsing(), (QZSemanticAnalyzer::LabelSet{"_fn_touchExt"}));
    EXPECT_EQ(ext.analyzer->regionCUsing(), (QZSemanticAnalyzer::LabelSet{"_fn_touchExt"}));

    QZAnalyzedSource hi = analyzeSource("void touchExtHi(void) {\n    asm { STA $85 }\n}\n");
    ASSERT_TRUE(hi.analyzer);
    EXPECT_EQ(hi.analyzer->regionCLocallyUsing().count("_fn_touchExtHi"), 1u);

    // The asm lies inside a for, a switch and a case, so the scan has to go down through nested
    // statements. The prototype ext has no body and adds nothing to the set.
    QZAnalyzedSource nested = analyzeSource(
        "void deep(u8 v) { for (u8 i = 0; i < 2; i++) { switch (v) { case 1: asm { LDX $84 } } } }\n"
        "void ext(void);\n");
    ASSERT_TRUE(nested.analyzer);
    EXPECT_EQ(nested.analyzer->regionCLocallyUsing(), (QZSemanticAnalyzer::LabelSet{"_fn_deep"}));
}

// The calls form a chain, a to b to c, and a cycle, ping and pong, that also leads to c. Widening
// must carry the mark up through several levels and still come to an end on the cycle. The pair
// lone and callee shows that a call to an unmarked function marks nobody.
TEST(StackUse, StackAndRegionCUseWidenToEveryCaller) {
    QZAnalyzedSource a = analyzeSource(
        "class K { }\n"
        "void c(void) { K@ k = new K; asm { STA $84 } }\n"
        "void b(void) { c(); }\n"
        "void a(void) { b(); }\n"
        "void ping(void) { pong(); } void pong(void) { ping(); c(); }\n"
        "void callee(void) { } void lone(void) { callee(); }\n"
        "void helper(void) { asm { JSR qz_alloc } }\n");
    ASSERT_TRUE(a.analyzer);
    const QZSemanticAnalyzer& sema = *a.analyzer;
    // helper jumps to qz_alloc in asm and is still absent, so such a jump is not counted as direct
    // use of the stack.
    EXPECT_EQ(sema.locallyStackUsingFunctions(), (QZSemanticAnalyzer::LabelSet{"_fn_c"}));
    for (const std::string label : {"_fn_a", "_fn_b", "_fn_c", "_fn_ping", "_fn_pong"}) {
        EXPECT_EQ(sema.stackUsingFunctions().count(label), 1u) << label;
    }
    EXPECT_EQ(sema.stackUsingFunctions().count("_fn_lone"), 0u);
    EXPECT_EQ(sema.stackUsingFunctions().count("_fn_callee"), 0u);
    EXPECT_EQ(sema.regionCLocallyUsing(), (QZSemanticAnalyzer::LabelSet{"_fn_c"}));
    // Comparing the whole set also proves that lone, callee and helper stay out of region C use.
    EXPECT_EQ(sema.regionCUsing(), (QZSemanticAnalyzer::LabelSet{"_fn_a", "_fn_b", "_fn_c", "_fn_ping", "_fn_pong"}));
    EXPECT_EQ(sema.stackUseReasons().count("_fn_a"), 0u) << "a widened label has no reason of its own";
}
