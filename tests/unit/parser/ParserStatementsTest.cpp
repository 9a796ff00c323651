// Statement forms, for loops with the range rewrite, and inline assembly.
#include <gtest/gtest.h>

#include "ParseHelpers.h"
#include "frontend/PointerType.h"

namespace {

// Feeds short source strings to the parser and compares the trees it builds with expected
// renderings, node kinds and error texts. Plain statements go through renderBody, which wraps a
// body in a function, parses it and turns the resulting statements back into text for the case
// tables. Details better read from the nodes, such as modifiers, switch labels or a pointer's
// placement, are checked by casting to the concrete node type. Range loops and asm blocks have
// case structs of their own, because several parts of one node are compared. The tests share no
// state and parse their own sources.
struct StatementCase {
    const char* body;
    const char* expected;
};

// Renders each statement of "void f(void) { <body> }" on its own, joined by " | ".
std::string renderBody(const std::string& body) {
    // The class follows the function, so a body such as `Obj o(1, 2);` uses the class name before
    // its declaration. It also leaves f as the first function, the one bodyOfFirstFunction picks
    // out.
    ParsedProgram p = parseSource("void f(void) { " + body + " } class Obj { }");
    // A parse failure comes back as text, so the comparison in a case table fails and prints the
    // parser's message.
    if (p.diagnostics->hasFatalError()) return "error: " + p.firstError();
    std::string out;
    for (const auto& s : bodyOfFirstFunction(p)) out += (out.empty() ? "" : " | ") + render(s);
    return out;
}

// A list such as `u8 a = 1, b;` stays one statement holding two declarations. `Obj o(1, 2);`
// becomes a declaration followed by a call of init with 1 and 2, and empty parentheses still
// produce that call. A `<kind N>` result shows no structure, so tuple assignments are examined
// further in tests of their own.
TEST(ParserStatements, DeclarationsInitialisersAndConstructors) {
    const StatementCase cases[] = {
        {"u8 x = a ? 1 : 0;", "(var u8 x (? a 1 0))"},
        {"u8 a = 1, b;", "{decls (var u8 a 1) (var u8 b)}"},
        {"u8 r = 1..5;", "(var u8 r (range.. 1 5))"},
        {"u8 r = 1...5;", "(var u8 r (range... 1 5))"},
        {"u8 l[2] = [1 2];", "(var u8[2] l {1 2})"},
        {"u8 l[] = {1, {2, 3}};", "(var u8[] l {1 {2 3}})"},
        {"Obj o(1, 2);", "{decls (var Obj o) (mcall o init 1 2)}"},
        {"Obj o();", "{decls (var Obj o) (mcall o init)}"},
        {"Obj.make();", "(mcall Obj make)"},
        {"main:u8@ p;", "(var u8@ p)"},
        {"(a, u8 b) = f();", "<kind 23>"},
        {"(a) + 1;", "(+ a 1)"},
        {"return;", "(return)"},
        {"return 1, 2;", "(return 1 2)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, renderBody(c.body)) << c.body;
}

TEST(ParserStatements, ModifiersApplyToEveryName) {
    ParsedProgram p = parseSource("void f(void) { volatile register u8 a, b; static global u8 c; }");
    const QZNodeList& body = bodyOfFirstFunction(p);
    // The two names of the first declaration share one block, while the single name c stands in
    // the body directly, so there are two entries and not three.
    ASSERT_EQ(2u, body.size());
    auto list = QZNodeCast<QZBlockNode>(body[0]);
    ASSERT_TRUE(list);
    for (const auto& s : list->statements()) {
        auto var = QZNodeCast<QZVariableDeclNode>(s);
        EXPECT_TRUE(var->isVolatile());
        EXPECT_TRUE(var->isRegister());
        EXPECT_FALSE(var->isStatic());
    }
    auto c = QZNodeCast<QZVariableDeclNode>(body[1]);
    EXPECT_TRUE(c->isStatic());
    EXPECT_TRUE(c->isGlobal());
    EXPECT_FALSE(c->constructorArgs().has_value());
}

TEST(ParserStatements, ControlFlowShapes) {
    ParsedProgram p = parseSource(
        "void f(void) { if ((a)) b; else if (c) { d; } else e; while (x) { break; continue; } "
        "{ y; } (( z; )) }");
    EXPECT_FALSE(p.diagnostics->hasFatalError()) << p.firstError();
    const QZNodeList& body = bodyOfFirstFunction(p);
    // The four entries are the if chain, the while loop, the braced block and the `(( z; ))`
    // block; else branches belong to the chain and add none.
    ASSERT_EQ(4u, body.size());
    auto outer = QZNodeCast<QZIfNode>(body[0]);
    ASSERT_TRUE(outer);
    EXPECT_EQ("a", render(outer->condition()));
    EXPECT_TRUE(QZNodeIs<QZExpressionStatementNode>(outer->thenBlock()));
    // An `else if` is nested: the outer else branch is itself an if node with no block in between,
    // so the final else hangs on the inner one.
    auto inner = QZNodeCast<QZIfNode>(outer->elseBlock());
    ASSERT_TRUE(inner);
    EXPECT_TRUE(QZNodeIs<QZBlockNode>(inner->thenBlock()));
    EXPECT_TRUE(QZNodeIs<QZExpressionStatementNode>(inner->elseBlock()));
    auto loop = QZNodeCast<QZWhileNode>(body[1]);
    ASSERT_TRUE(loop);
    auto loopBody = QZNodeCast<QZBlockNode>(loop->body());
    EXPECT_TRUE(QZNodeIs<QZBreakNode>(loopBody->statements().at(0)));
    EXPECT_TRUE(QZNodeIs<QZContinueNode>(loopBody->statements().at(1)));
    EXPECT_TRUE(QZNodeIs<QZBlockNode>(body[2]));
    // `((` and `))` act as a second spelling of braces here, so this is a block and not a
    // parenthesised expression.
    EXPECT_TRUE(QZNodeIs<QZBlockNode>(body[3]));
}

// In the forms shown, the number of operands decides: `release (p);` has one and is a statement,
// while `retain();` has none and `release(a, (( b )));` has two, so both are calls.
TEST(ParserStatements, ReferenceStatementsAndCallsOfTheSameNames) {
    const StatementCase cases[] = {
        {"delete p;", "<kind 24>"},
        {"release (p);", "<kind 24>"},
        {"retain();", "(call retain)"},
        {"release(a, (( b )));", "(call release a b)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, renderBody(c.body)) << c.body;
    ParsedProgram p = parseSource("void f(void) { delete p; retain q; release (r); }");
    const QZNodeList& body = bodyOfFirstFunction(p);
    ASSERT_EQ(3u, body.size());
    // One node type serves the three words, so the operation has to be read from op().
    EXPECT_EQ(QZRefOp::Delete, QZNodeCast<QZDeleteNode>(body[0])->op());
    EXPECT_EQ(QZRefOp::Retain, QZNodeCast<QZDeleteNode>(body[1])->op());
    EXPECT_EQ(QZRefOp::Release, QZNodeCast<QZDeleteNode>(body[2])->op());
    EXPECT_EQ("r", render(QZNodeCast<QZDeleteNode>(body[2])->operand()));
}

// A class's own method named by a reference word is called by its bare name inside a class body;
// outside every class body the word stays the statement.
TEST(ParserStatements, BareCallsOfMethodsNamedByReferenceWords) {
    ParsedProgram p = parseSource(
        "class Pool { u8 n; void release(u8 k) { n = k; } void drop() { release(1); retain(n); } }\n"
        "void f(void) { release(q); }");
    ASSERT_EQ("", p.firstError());
    auto pool = QZNodeCast<QZClassDeclNode>(p.decls().at(0));
    ASSERT_TRUE(pool);
    const QZNodeList& drop = pool->methods().at(1)->body()->statements();
    ASSERT_EQ(2u, drop.size());
    EXPECT_EQ("(call release 1)", render(drop[0]));
    EXPECT_TRUE(QZNodeIs<QZDeleteNode>(drop[1])) << "no class declares retain";
    auto f = QZNodeCast<QZFunctionDeclNode>(p.decls().at(1));
    ASSERT_TRUE(f);
    // This function comes after the class in the source, so a method name learnt from Pool must
    // not change how the word reads here.
    EXPECT_TRUE(QZNodeIs<QZDeleteNode>(f->body()->statements().at(0)));
}

// A bare name among the targets stays an identifier, while a type and name become a variable
// declaration. The call on the right is stored once for the whole tuple.
TEST(ParserStatements, TupleAssignmentTargets) {
    ParsedProgram p = parseSource("void f(void) { (a, u16 b) = pair(); }");
    auto tuple = QZNodeCast<QZTupleAssignNode>(bodyOfFirstFunction(p).at(0));
    ASSERT_TRUE(tuple);
    ASSERT_EQ(2u, tuple->targets().size());
    EXPECT_TRUE(QZNodeIs<QZIdentifierNode>(tuple->targets()[0]));
    EXPECT_EQ("(var u16 b)", render(tuple->targets()[1]));
    EXPECT_EQ("(call pair)", render(tuple->sourceExpr()));

    // A target's type may begin with its qualifiers, as a declaration's does.
    ParsedProgram qualified =
        parseSource("void f(void) { (weak:Item@ w, banked:u8@ p) = two(); } class Item { u8 id; }");
    ASSERT_EQ("", qualified.firstError());
    auto both = QZNodeCast<QZTupleAssignNode>(bodyOfFirstFunction(qualified).at(0));
    ASSERT_TRUE(both);
    ASSERT_EQ(2u, both->targets().size());
    auto weak = QZNodeCast<QZVariableDeclNode>(both->targets()[0]);
    ASSERT_TRUE(weak);
    // The dynamic cast proves that a pointer type was built; a null result stops the test before
    // isWeak is called on it.
    auto weakType = std::dynamic_pointer_cast<QZPointerType>(weak->declaredType());
    ASSERT_TRUE(weakType);
    EXPECT_TRUE(weakType->isWeak());
    auto banked = QZNodeCast<QZVariableDeclNode>(both->targets()[1]);
    ASSERT_TRUE(banked);
    auto bankedType = std::dynamic_pointer_cast<QZPointerType>(banked->declaredType());
    ASSERT_TRUE(bankedType);
    EXPECT_EQ(QZPointerPlacement::Banked, bankedType->placement());
}

// A field or an element among the targets is read as a target, for the analysis to refuse by
// name; one in parentheses alone is still a parenthesised place being assigned.
TEST(ParserStatements, TupleTargetsThatAreFieldsOrElements) {
    ParsedProgram p = parseSource("void f(void) { (box.s, n) = one(1); (ws[i + 1], p->w) = one(2); (p.x) = 0; "
                                  "(a[1]) = 2; }");
    ASSERT_EQ("", p.firstError());
    const QZNodeList& body = bodyOfFirstFunction(p);
    ASSERT_EQ(4u, body.size());
    auto field = QZNodeCast<QZTupleAssignNode>(body[0]);
    ASSERT_TRUE(field);
    ASSERT_EQ(2u, field->targets().size());
    EXPECT_TRUE(QZNodeIs<QZMemberAccessNode>(field->targets()[0]));
    EXPECT_TRUE(QZNodeIs<QZIdentifierNode>(field->targets()[1]));
    auto element = QZNodeCast<QZTupleAssignNode>(body[1]);
    ASSERT_TRUE(element);
    ASSERT_EQ(2u, element->targets().size());
    EXPECT_TRUE(QZNodeIs<QZSubscriptExprNode>(element->targets()[0]));
    EXPECT_EQ("(call one 2)", render(element->sourceExpr()));
    // The comma is what makes a tuple: `(p.x) = 0` and `(a[1]) = 2` hold one place each and must
    // come out as another kind of statement.
    EXPECT_FALSE(QZNodeIs<QZTupleAssignNode>(body[2]));
    EXPECT_FALSE(QZNodeIs<QZTupleAssignNode>(body[3]));
}

TEST(ParserStatements, SwitchArmsAndLabels) {
    ParsedProgram p = parseSource(
        "void f(void) { switch (x) { case 1: case 2: a; case 3..5: b; c; case ..9: d;"
        " case 10..: default: e; } }");
    EXPECT_FALSE(p.diagnostics->hasFatalError()) << p.firstError();
    auto sw = QZNodeCast<QZSwitchNode>(bodyOfFirstFunction(p).at(0));
    ASSERT_TRUE(sw);
    // Labels with no statement between them share an arm, so six labels make four arms: `case 1:
    // case 2:` form the first and `case 10..: default:` the last.
    ASSERT_EQ(4u, sw->cases().size());
    const auto& arms = sw->cases();
    EXPECT_EQ(2u, arms[0].labels().size());
    EXPECT_EQ(1u, arms[0].body().size());
    ASSERT_EQ(1u, arms[1].labels().size());
    EXPECT_TRUE(arms[1].labels()[0].isRange());
    EXPECT_EQ("3", render(arms[1].labels()[0].rangeLo()));
    EXPECT_EQ("5", render(arms[1].labels()[0].rangeHi()));
    EXPECT_EQ(2u, arms[1].body().size());
    // An open range stores null for the missing bound: `..9` has no low end and `10..` no high
    // end.
    EXPECT_EQ(nullptr, arms[2].labels()[0].rangeLo());
    EXPECT_EQ("9", render(arms[2].labels()[0].rangeHi()));
    // The default label is second in this arm, after `10..`, and is enough to mark the whole arm
    // as default.
    EXPECT_TRUE(arms[3].isDefault());
    EXPECT_EQ(nullptr, arms[3].labels()[0].rangeHi());
    EXPECT_FALSE(arms[0].isDefault());

    ParsedProgram stray = parseSource("void f(void) { switch (x) { a; case 1: b; } }");
    // Column 29 is the stray `a`: 15 characters precede `switch`, and `switch (x) { ` takes 13
    // more.
    EXPECT_EQ("1:29: statement before first 'case' in switch body", stray.firstErrorLocated());
}

struct RangeCase {
    const char* loop;
    const char* init;
    const char* condition;
    const char* increment;
};

// Literal bounds set the direction and the dots set the comparison: `0..10` counts up with `<`,
// `0...10` with `<=`, `10..0` down with `>` and `10...0` with `>=`. A negative step becomes a
// subtraction of its size, so `10...0 step -3` visits 10, 7, 4 and 1. Bounds that are not
// literals, as in `a..b`, count up. An untyped variable becomes u8, and `5...5` gives one pass.
TEST(ParserLoops, RangeLoopsBecomeCountedLoops) {
    const RangeCase cases[] = {
        {"for (i in 0..10) { }", "(var u8 i 0)", "(< i 10)", "(+= i 1)"},
        {"for (i in 0...10) { }", "(var u8 i 0)", "(<= i 10)", "(+= i 1)"},
        {"for (i in 10..0) { }", "(var u8 i 10)", "(> i 0)", "(-= i 1)"},
        {"for (i in 10...0) { }", "(var u8 i 10)", "(>= i 0)", "(-= i 1)"},
        {"for (i in 0..10 step 2) { }", "(var u8 i 0)", "(< i 10)", "(+= i 2)"},
        {"for (i in 10...0 step -3) { }", "(var u8 i 10)", "(>= i 0)", "(-= i 3)"},
        {"for (u16 i in 0..1000) { }", "(var u16 i 0)", "(< i 1000)", "(+= i 1)"},
        {"for (i16 i in a..b) { }", "(var i16 i a)", "(< i b)", "(+= i 1)"},
        {"for (i in 5...5) { }", "(var u8 i 5)", "(<= i 5)", "(+= i 1)"},
    };
    for (const auto& c : cases) {
        ParsedProgram p = parseSource(std::string("void f(void) { ") + c.loop + " }");
        EXPECT_FALSE(p.diagnostics->hasFatalError()) << c.loop << ": " << p.firstError();
        auto loop = QZNodeCast<QZForCStyleNode>(bodyOfFirstFunction(p).at(0));
        ASSERT_TRUE(loop) << c.loop;
        EXPECT_EQ(c.init, render(loop->loopInit())) << c.loop;
        EXPECT_EQ(c.condition, render(loop->condition())) << c.loop;
        EXPECT_EQ(c.increment, render(loop->increment())) << c.loop;
        // The rewritten loop keeps the position of `for`, which follows a prefix of 15 characters
        // and so stands at column 16.
        EXPECT_EQ(16u, loop->location().column()) << c.loop;
    }
}

// `5..5 step 1` is refused because its exclusive end leaves no value to visit, whereas the
// inclusive `5...5` is accepted in the table above. The step must fit the implied u8 as well as
// the bounds: 256 is one more than u8 holds, so it asks for an explicit type.
TEST(ParserLoops, RangeLoopErrorsStandAtFor) {
    const StatementCase cases[] = {
        {"for (i in 0..10 step n) { }",
         "for-in range step must be a compile-time integer literal (e.g. `step 2`, `step -1`)"},
        {"for (i in 0..10 step 0) { }", "for-in range step cannot be zero — the loop would never make progress"},
        {"for (i in 0..10 step -1) { }",
         "for-in range with negative step requires start >= end (start > end for `..`); the loop body would "
         "never run"},
        {"for (i in 10..0 step 1) { }",
         "for-in range with positive step requires start <= end (start < end for `..`); the loop body would "
         "never run"},
        {"for (i in 5..5 step 1) { }",
         "for-in range with positive step requires start <= end (start < end for `..`); the loop body would "
         "never run"},
        {"for (i in 0..1000) { }",
         "for-in range loop variable needs an explicit type when bounds aren't u8 literals (e.g. `for (u16 i in "
         "0..1000)`)"},
        {"for (i in 0..n) { }",
         "for-in range loop variable needs an explicit type when bounds aren't u8 literals (e.g. `for (u16 i in "
         "0..1000)`)"},
        {"for (i in 0..10 step 256) { }",
         "for-in range loop variable needs an explicit type when bounds aren't u8 literals (e.g. `for (u16 i in "
         "0..1000)`)"},
        {"for (i in 0..10 Step 2) { }", "Expected ')' but found 'Step'"},
    };
    for (const auto& c : cases) {
        ParsedProgram p = parseSource(std::string("void f(void) {\n  ") + c.body + " }");
        EXPECT_EQ(std::string(c.expected), p.firstError()) << c.body;
        if (std::string(c.expected).rfind("for-in", 0) == 0) {
            EXPECT_EQ("2:3: " + std::string(c.expected), p.firstErrorLocated()) << c.body;
            // A refused range still leaves a counted loop node in the body, so the statement does
            // not vanish from the tree.
            EXPECT_TRUE(QZNodeIs<QZForCStyleNode>(bodyOfFirstFunction(p).at(0))) << c.body;
        }
    }
}

TEST(ParserLoops, CollectionLoopsAndThreeClauseLoops) {
    ParsedProgram p = parseSource(
        "void f(void) { for (x in items) x; for (;;) { } for (i = 0; i < 3; i++) : UNROLL { }"
        " for (u8 j = 0; j; j--) : wobble { } }");
    EXPECT_FALSE(p.diagnostics->hasFatalError()) << p.firstError();
    const QZNodeList& body = bodyOfFirstFunction(p);
    ASSERT_EQ(4u, body.size());
    auto forIn = QZNodeCast<QZForInNode>(body[0]);
    ASSERT_TRUE(forIn);
    // A loop over a collection is not rewritten, and its untyped variable renders with `_` where
    // the type would stand.
    EXPECT_EQ("(var _ x)", render(forIn->loopVar()));
    EXPECT_EQ("items", render(forIn->collection()));
    auto empty = QZNodeCast<QZForCStyleNode>(body[1]);
    // The clauses left out of `for (;;)` are null, so code reading them has to check first.
    EXPECT_FALSE(empty->loopInit() || empty->condition() || empty->increment());
    auto unrolled = QZNodeCast<QZForCStyleNode>(body[2]);
    EXPECT_TRUE(unrolled->forceUnroll());
    EXPECT_EQ("(= i 0)", render(unrolled->loopInit()));
    auto declared = QZNodeCast<QZForCStyleNode>(body[3]);
    EXPECT_EQ("(var u8 j 0)", render(declared->loopInit()));
    EXPECT_FALSE(declared->forceUnroll());
    // An unknown annotation costs a warning, not an error: the loop is kept and its unroll flag
    // stays off. As no other diagnostic is expected, the warning is entry 0.
    ASSERT_EQ(1u, p.diagnostics->warningCount());
    EXPECT_EQ("Unknown loop annotation 'wobble'", p.diagnostics->diagnostics()[0].message());
}

// The expected clobbers value is -1 when the block has no clobber list and otherwise a bit mask,
// so an explicit empty list, 0, differs from a missing one.
struct AsmCase {
    const char* block;
    std::vector<std::string> lines;
    int64_t clobbers;
};

// In the mask A is 1, X is 2 and Y is 4, in either letter case: `clobbers(A, X)` gives 1 + 2 = 3
// and `clobbers(y, a)` gives 4 + 1 = 5. Rebuilding from tokens may change spacing, as `($80),Y`
// becomes `( $80 ),Y`, and turns the character literal 'A' into its code, 65. Line breaks separate
// the entries.
TEST(ParserAsm, LinesAreRebuiltFromTokensAndClobbersRead) {
    const AsmCase cases[] = {
        {"asm { LDA #$00 }", {"LDA #$00"}, -1},
        {"asm {\n LDA #$05\n STA $84\n}", {"LDA #$05", "STA $84"}, -1},
        {"asm { LDA ($80),Y\n STA buf+1 }", {"LDA ( $80 ),Y", "STA buf+1"}, -1},
        {"asm { LDA #'A' ; note\n RTS }", {"LDA #65 ; note", "RTS"}, -1},
        // An assembly comment is kept as written: a quote, an apostrophe or a closer in it
        // opens or ends nothing.
        {"asm { INC v ; the \"count's } done\n INC v }", {"INC v ; the \"count's } done", "INC v"}, -1},
        {"asm (( NOP ; )) 'x\n NOP ))", {"NOP ; )) 'x", "NOP"}, -1},
        {"asm { top: DEX\n .back:\tBNE top\n}", {"top: DEX", ".back: BNE top"}, -1},
        // A ':' written apart from the word before it separates two statements of one line and
        // keeps its blanks; one written right after a word is that label's.
        {"asm { LDX $A0 : INX : STX v\n top: INX : DEX }", {"LDX $A0 : INX : STX v", "top: INX : DEX"}, -1},
        {"asm { INX : INY\n LDA #3 :STA v }", {"INX : INY", "LDA #3 : STA v"}, -1},
        {"asm { .x: .byte 1 }", {".x: .byte 1"}, -1},
        // A '+' keeps the blanks written around it: another assembler's anonymous labels reach
        // qza as written, which names its own form for them.
        {"asm { BNE +\n+   RTS\n BNE ++\n BNE -\n- DEX }", {"BNE +", "+ RTS", "BNE ++", "BNE -", "- DEX"}, -1},
        {"asm { LDA t+1,X\n STA t + 2 }", {"LDA t+1,X", "STA t + 2"}, -1},
        {"asm { LDA values.b\n JMP .b }", {"LDA values.b", "JMP .b"}, -1},
        {"asm (( JSR _fn_main )) : clobbers(A, X)", {"JSR _fn_main"}, 3},
        {"asm { NOP } : clobbers(y, a)", {"NOP"}, 5},
        {"asm { NOP } : clobbers()", {"NOP"}, 0},
    };
    for (const auto& c : cases) {
        ParsedProgram p = parseSource(std::string("void f(void) { ") + c.block + " }");
        EXPECT_FALSE(p.diagnostics->hasFatalError()) << c.block << ": " << p.firstError();
        auto node = QZNodeCast<QZAsmBlockNode>(bodyOfFirstFunction(p).at(0));
        ASSERT_TRUE(node) << c.block;
        EXPECT_EQ(c.lines, node->lines()) << c.block;
        EXPECT_EQ(c.clobbers, node->userClobbers()) << c.block;
    }
}

TEST(ParserAsm, ClobberListErrors) {
    ParsedProgram twoLetters = parseSource("void f(void) { asm { NOP } : clobbers(A, XY) }");
    // Column 42 is where `XY` starts: a two-letter word is refused whole and not split into X and
    // Y.
    EXPECT_EQ("1:42: clobbers() expects A, X or Y", twoLetters.firstErrorLocated());
    ParsedProgram other = parseSource("void f(void) { asm { NOP } : clobbers(Q, X) }");
    EXPECT_EQ("1:39: clobbers() expects A, X or Y, got 'Q'", other.firstErrorLocated());
    auto node = QZNodeCast<QZAsmBlockNode>(bodyOfFirstFunction(other).at(0));
    // A bad name does not end the list: Q adds no bit, X still adds 2, so the mask is 2.
    EXPECT_EQ(2, node->userClobbers());
}

}  // namespace
