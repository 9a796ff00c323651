// The sixteen parser checks of the self-check program, as unit tests over the same sources.
#include <gtest/gtest.h>

#include "ParseHelpers.h"

namespace {

// Looks up a declaration by index and kind. The bounds test comes before the subscript, so a parse
// that produced too few declarations gives null and fails the caller's ASSERT_TRUE instead of
// reading past the end.
template <class T>
QZNodeRef<T> declAt(const ParsedProgram& p, size_t i) {
    if (i >= p.decls().size()) return nullptr;
    return QZNodeCast<T>(p.decls()[i]);
}

TEST(ParserChecks, FunctionsAndGlobals) {
    auto p1 = parseSource("void main(void) { return; }");
    ASSERT_EQ(1u, p1.decls().size());
    auto fn = declAt<QZFunctionDeclNode>(p1, 0);
    ASSERT_TRUE(fn);
    EXPECT_EQ("main", fn->funcName());

    auto p2 = parseSource("u8 x = 5;");
    ASSERT_EQ(1u, p2.decls().size());
    auto var = declAt<QZVariableDeclNode>(p2, 0);
    ASSERT_TRUE(var);
    EXPECT_EQ("x", var->varName());
    EXPECT_TRUE(var->initialiser());
    EXPECT_TRUE(var->isGlobal());

    // The doubled parentheses stand in for the braces of the body here. Counting one statement
    // shows that the return landed inside the body and that the closing pair ended it.
    auto p3 = parseSource("void foo(void) (( return; ))");
    auto foo = declAt<QZFunctionDeclNode>(p3, 0);
    ASSERT_TRUE(foo);
    ASSERT_TRUE(foo->body());
    EXPECT_EQ(1u, foo->body()->statements().size());

    auto p10 = parseSource("u8,u16 dual(void) { return 1,2; }");
    auto dual = declAt<QZFunctionDeclNode>(p10, 0);
    ASSERT_TRUE(dual);
    EXPECT_EQ(2u, dual->returnTypes().size());

    auto p13 = parseSource("u8 @ ptr = $400;");
    EXPECT_FALSE(p13.diagnostics->hasFatalError());
    ASSERT_TRUE(declAt<QZVariableDeclNode>(p13, 0));

    // The ellipsis is not counted as a parameter: only fmt is in the list, giving 1, and isVarArgs
    // carries the rest.
    auto p15 = parseSource("u8 myFunc(string fmt, ...) { return 0; }");
    auto varargs = declAt<QZFunctionDeclNode>(p15, 0);
    ASSERT_TRUE(varargs);
    EXPECT_TRUE(varargs->isVarArgs());
    EXPECT_EQ(1u, varargs->parameters().size());

    // The programs are visited by pointer, so none is copied. A failed ASSERT above leaves the
    // test before this loop, so firstError is then not printed.
    for (const auto* p : {&p1, &p2, &p3, &p10, &p13, &p15}) {
        EXPECT_FALSE(p->diagnostics->hasFatalError()) << p->firstError();
    }
}

// The names x, y, z, arr and a are declared nowhere in these sources, yet no fatal error is
// expected: parsing alone must accept names it cannot resolve.
TEST(ParserChecks, Statements) {
    auto p4 = parseSource("void f(void) { if (x) { y; } else { z; } }");
    // The size is asserted before element 0 is read, since an empty body would make the subscript
    // invalid.
    ASSERT_EQ(1u, bodyOfFirstFunction(p4).size());
    auto ifNode = QZNodeCast<QZIfNode>(bodyOfFirstFunction(p4)[0]);
    ASSERT_TRUE(ifNode);
    EXPECT_TRUE(ifNode->elseBlock());

    auto p5 = parseSource("void f(void) { for (u8 x in arr) { x; } }");
    ASSERT_FALSE(bodyOfFirstFunction(p5).empty());
    EXPECT_TRUE(QZNodeIs<QZForInNode>(bodyOfFirstFunction(p5)[0]));

    // Both loop forms open with "for (u8 name", so the node kind is what shows that the parser
    // told them apart by what follows.
    auto p6 = parseSource("void f(void) { for (u8 i = 0; i < 10; i++) { i; } }");
    ASSERT_FALSE(bodyOfFirstFunction(p6).empty());
    EXPECT_TRUE(QZNodeIs<QZForCStyleNode>(bodyOfFirstFunction(p6)[0]));

    auto p11 = parseSource("void f(void) { asm { LDA #$00 } }");
    ASSERT_FALSE(bodyOfFirstFunction(p11).empty());
    EXPECT_TRUE(QZNodeIs<QZAsmBlockNode>(bodyOfFirstFunction(p11)[0]));

    auto p12 = parseSource("u8 x = a ? 1 : 0;");
    auto var = declAt<QZVariableDeclNode>(p12, 0);
    ASSERT_TRUE(var);
    EXPECT_TRUE(QZNodeIs<QZTernaryExprNode>(var->initialiser()));

    for (const auto* p : {&p4, &p5, &p6, &p11, &p12}) {
        EXPECT_FALSE(p->diagnostics->hasFatalError()) << p->firstError();
    }
}

TEST(ParserChecks, TypeDeclarations) {
    auto p7 = parseSource("struct Point { u16 x; u8 y; };");
    auto st = declAt<QZStructDeclNode>(p7, 0);
    ASSERT_TRUE(st);
    EXPECT_EQ(2u, st->fields().size());

    // With no explicit value, members count up from 0, so hearts is 0 and spades, the fourth, is
    // 3.
    auto p8 = parseSource("enum suits = [hearts, clubs, diamonds, spades];");
    auto en = declAt<QZEnumDeclNode>(p8, 0);
    ASSERT_TRUE(en);
    ASSERT_EQ(4u, en->members().size());
    EXPECT_EQ(0, en->members()[0]->resolvedValue());
    EXPECT_EQ(3, en->members()[3]->resolvedValue());

    // An explicit value restarts the count: hearts is 5, so clubs is 6.
    auto p9 = parseSource("enum suits = [hearts=5, clubs, diamonds, spades];");
    auto en9 = declAt<QZEnumDeclNode>(p9, 0);
    ASSERT_TRUE(en9);
    EXPECT_EQ(5, en9->members()[0]->resolvedValue());
    EXPECT_EQ(6, en9->members()[1]->resolvedValue());

    auto p14 = parseSource("typedef struct { u16 x; u8 y; } Cursor;");
    auto td = declAt<QZTypedefNode>(p14, 0);
    ASSERT_TRUE(td);
    EXPECT_EQ("Cursor", td->aliasName());

    // Fields and methods go to separate lists, and the parameters r, g and b must not add to the
    // three fields.
    auto p16 = parseSource(
        "class Colour { u8 red; u8 green; u8 blue; void set(u8 r, u8 g, u8 b) { red = r; } }");
    auto cls = declAt<QZClassDeclNode>(p16, 0);
    ASSERT_TRUE(cls);
    EXPECT_EQ(3u, cls->ivars().size());
    EXPECT_EQ(1u, cls->methods().size());

    for (const auto* p : {&p7, &p8, &p9, &p14, &p16}) {
        EXPECT_FALSE(p->diagnostics->hasFatalError()) << p->firstError();
    }
}

}  // namespace
