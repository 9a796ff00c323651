// The semantic-analysis cases the self-check program runs: verdicts and inferred "auto" types
// of twelve short sources, and the region-C sets of four more.
#include <gtest/gtest.h>

#include "AnalyzeSource.h"

namespace {

// Gives null when there is no program, no declaration, or the first declaration is not a variable,
// so callers assert the result before using it. Read after analysis, the declared type of an
// "auto" variable is the inferred one.
QZTypePtr declaredTypeOfFirst(const QZAnalyzedSource& a) {
    if (!a.program || a.program->declarations().empty()) return nullptr;
    auto var = QZNodeCast<QZVariableDeclNode>(a.program->declarations()[0]);
    return var ? var->declaredType() : nullptr;
}

struct VerdictCase {
    const char* source;
    bool expectErrors;
    // nullopt means that the kind is not checked, not that none was inferred: "auto x = -3;" is
    // tested just for being accepted.
    std::optional<QZTypeKind> inferredKind;  // of declaration 0
    // Checked separately from the kind; false likewise means no check.
    bool inferredPointer = false;
};

TEST(SemanticSelfCheckCases, VerdictsAndInferredTypes) {
    // The integer rows show the choice of width: 3 fits a u8, while 257 is above 255 and becomes a
    // u16. The last row fails because i ends with its for loop.
    const std::vector<VerdictCase> cases = {
        {"auto x = 3;", false, QZTypeKind::U8},
        {"auto x = -3;", false, std::nullopt},
        {"auto x = 257;", false, QZTypeKind::U16},
        {"auto x = \"hi\";", false, std::nullopt, true},
        {"auto x = 4.5;", false, QZTypeKind::Float},
        {"auto x = true;", false, QZTypeKind::Bool},
        {"enum a = [x, y]; enum a = [p, q];", true, std::nullopt},
        {"void f(void) { u8 y = undefined_var; }", true, std::nullopt},
        {"void f(void) { u8 a = 1; u16 b = 500; auto c = a + b; }", false, std::nullopt},
        {"u8 foo(void) { return 5; } void bar(void) { auto x = foo(); }", false, std::nullopt},
        {"struct S { u16 a; u8 b; u16 c; };", false, std::nullopt},
        {"void f(void) { for (u8 i = 0; i < 10; i++) {} u8 x = i; }", true, std::nullopt},
    };
    for (const VerdictCase& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        // Rules out syntax errors first, so an error expected below must come from the analysis
        // itself.
        ASSERT_FALSE(a.parseFailed) << c.source;
        if (c.expectErrors) {
            EXPECT_TRUE(a.engine->hasFatalError()) << c.source;
            EXPECT_GT(a.engine->errorCount(), 0u) << c.source;
        } else {
            EXPECT_FALSE(a.engine->hasFatalError()) << c.source << ": " << a.engine->renderAll();
        }
        if (c.inferredKind) {
            QZTypePtr type = declaredTypeOfFirst(a);
            ASSERT_TRUE(type) << c.source;
            EXPECT_EQ(type->kind(), *c.inferredKind) << c.source;
        }
        if (c.inferredPointer) {
            QZTypePtr type = declaredTypeOfFirst(a);
            ASSERT_TRUE(type) << c.source;
            EXPECT_TRUE(type->isPointerLike()) << c.source;
        }
    }
}

// The first set holds functions that use region C directly, the second adds those reaching it
// through calls. With no such use, both must be empty.
TEST(SemanticSelfCheckCases, RegionCSetsOfAProgramWithoutExtendedRam) {
    QZAnalyzedSource a = analyzeSource("void f(void) { u8 x = 1; }");
    ASSERT_TRUE(a.analyzer);
    EXPECT_TRUE(a.analyzer->regionCLocallyUsing().empty());
    EXPECT_TRUE(a.analyzer->regionCUsing().empty());
}

// Either address, $84 or $85, is enough on its own. The first function has no callers and still
// appears in regionCUsing, so the widened set includes the direct users.
TEST(SemanticSelfCheckCases, BankRegistersInInlineAsmMarkTheFunction) {
    QZAnalyzedSource lo = analyzeSource("void touchExt(void) {\n    asm {\n        LDA #$05\n        STA $84\n    }\n}\n");
    ASSERT_TRUE(lo.analyzer);
    EXPECT_EQ(lo.analyzer->regionCLocallyUsing().count("_fn_touchExt"), 1u);
    EXPECT_EQ(lo.analyzer->regionCUsing().count("_fn_touchExt"), 1u);
    QZAnalyzedSource hi = analyzeSource("void touchExtHi(void) {\n    asm { STA $85 }\n}\n");
    ASSERT_TRUE(hi.analyzer);
    EXPECT_EQ(hi.analyzer->regionCLocallyUsing().count("_fn_touchExtHi"), 1u);
}

// The scan drops the text after a semicolon, which leaves $80 as the one address here, and that
// one does not mark the function.
TEST(SemanticSelfCheckCases, RegisterNamedOnlyInAnAsmCommentIsNoUse) {
    QZAnalyzedSource a = analyzeSource(
        "void noTouch(void) {\n    asm {\n        LDA #$05  ; no real reference to $84 here\n        STA $80\n    }\n}\n");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(a.analyzer->regionCLocallyUsing().count("_fn_noTouch"), 0u);
}

}  // namespace
