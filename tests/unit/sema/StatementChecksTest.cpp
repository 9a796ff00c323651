// Declaration and statement checks: "auto" inference, unboxing initialisers and returns, the
// number of returned values, class-pointer assignability, switch labels, delete/retain/release
// under the allocator settings, `weak:` qualifiers and runtime helpers called from asm.
#include <gtest/gtest.h>

#include "AnalyzeSource.h"
#include "LocatedErrors.h"
#include "NodeFinder.h"

namespace {

std::string declaredTypeOf(const QZAnalyzedSource& a, const std::string& name) {
    for (const auto& var : nodefinder::all<QZVariableDeclNode>(a.program)) {
        if (var->varName() == name) return var->declaredType() ? var->declaredType()->displayName() : "<none>";
    }
    return "<missing>";
}

TEST(StatementChecks, AutoInference) {
    QZAnalyzedSource a = analyzeSource(
        "void f(void) { auto s = \"hi\"; auto b = false; auto n; auto c = (i16)3; }\n"
        "struct T { auto x = 5; auto y = (u16)1; }\n");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(declaredTypeOf(a, "s"), "u8@");
    EXPECT_EQ(declaredTypeOf(a, "b"), "bool");
    EXPECT_EQ(declaredTypeOf(a, "n"), "auto");
    EXPECT_EQ(declaredTypeOf(a, "c"), "i16");
    auto t = nodefinder::all<QZStructDeclNode>(a.program);
    ASSERT_FALSE(a.program->declarations().empty());
    auto structDecl = QZNodeCast<QZStructDeclNode>(a.program->declarations()[1]);
    ASSERT_TRUE(structDecl);
    EXPECT_EQ(structDecl->fields()[0]->declaredType()->displayName(), "u8");
    EXPECT_EQ(structDecl->fields()[1]->declaredType()->displayName(), "u16");
}

TEST(StatementChecks, NumberObjectsUnboxIntoScalars) {
    QZAnalyzedSource a = analyzeSource(
        "class Number { u8 asU8(void) { return 0; } i16 asI16(void) { return 0; } u16 asU16(void) { return 0; } }\n"
        "i16 r(Number@ n) { return n; }\n"
        "void f(Object@ o, Number@ n) { u8 x = o; bool b = n; u16 w = 0; w = n; }\n");
    ASSERT_TRUE(a.analyzer);
    EXPECT_TRUE(a.errors().empty()) << a.engine->renderAll();
    auto vars = nodefinder::all<QZVariableDeclNode>(a.program);
    auto x = vars[0];
    auto call = QZNodeCast<QZMethodCallExprNode>(x->initialiser());
    ASSERT_TRUE(call);
    EXPECT_EQ(call->methodName(), "asU8");
    EXPECT_TRUE(QZNodeIs<QZCastExprNode>(call->receiver()));
    EXPECT_TRUE(QZNodeIs<QZIdentifierNode>(vars[1]->initialiser()));  // bool never unboxes
    auto ret = nodefinder::first<QZReturnNode>(a.functionsNamed("r").front());
    auto unboxedReturn = QZNodeCast<QZMethodCallExprNode>(ret->values()[0]);
    ASSERT_TRUE(unboxedReturn);
    EXPECT_EQ(unboxedReturn->methodName(), "asI16");
    EXPECT_TRUE(QZNodeIs<QZIdentifierNode>(unboxedReturn->receiver()));  // already a Number: no cast
    auto assign = nodefinder::first<QZAssignExprNode>(a.program);
    auto unboxedValue = QZNodeCast<QZMethodCallExprNode>(assign->rhs());
    ASSERT_TRUE(unboxedValue);
    EXPECT_EQ(unboxedValue->methodName(), "asU16");
    EXPECT_EQ(assign->resolvedType()->displayName(), "u16");
}

TEST(StatementChecks, ReturnedValuesMatchTheDeclaredResults) {
    expectErrors({
        {"one value for one result", "u8 f(void) { return 1; }", {}},
        {"no value for void", "void f(void) { return; }", {}},
        {"a void call passed on", "void g(void) { } void f(void) { return g(); }", {}},
        {"missing value", "u8 f(void) { return; }", {"'f' returns 1 value but the return statement gives 0"}},
        {"value in a void function", "void f(void) { return 1; }",
         {"'f' returns 0 values but the return statement gives 1"}},
        {"too many values", "u8, u16 f(void) { return 1, 2, 3; }",
         {"'f' returns 2 values but the return statement gives 3"}},
        {"method names its class", "class C { u8 m(void) { return; } }",
         {"'C.m' returns 1 value but the return statement gives 0"}},
    });
}

TEST(StatementChecks, ClassPointerAssignability) {
    const std::string classes =
        "protocol Drawable { void draw(void); }\n"
        "class A { } class B : A <Drawable> { void draw(void) { } } class X { }\n";
    expectErrors({
        {"subclass for base", (classes + "void f(B@ b) { A@ a = b; }").c_str(), {}},
        {"base for subclass", (classes + "void f(A@ a) { B@ b = a; }").c_str(),
         {"initialiser: 'A' is not a subclass of 'B'"}},
        {"zero literal", (classes + "void f(void) { B@ b = 0; }").c_str(), {}},
        {"conforming class", (classes + "void f(B@ b) { Drawable@ d = b; }").c_str(), {}},
        {"non-conforming class", (classes + "void f(X@ x) { Drawable@ d = x; }").c_str(),
         {"initialiser: 'X' does not conform to protocol 'Drawable'"}},
        {"assignment", (classes + "void f(A@ a, X@ x) { a = x; }").c_str(),
         {"assignment: 'X' is not a subclass of 'A'"}},
        {"return", (classes + "B@ f(A@ a) { return a; }").c_str(), {"return: 'A' is not a subclass of 'B'"}},
    });
}

// The labels are checked as written; the switch itself is then refused, since no code is made
// for it.
TEST(StatementChecks, SwitchLabels) {
    const std::string refused = "'switch' is not supported: write an if / else if chain";
    expectErrors({
        {"float subject", "void f(float v) { switch (v) { case 1: v = 2; } }",
         {"switch subject must be integer, bool, or enum (got float)", refused}},
        {"two defaults", "void f(u8 v) { switch (v) { default: v = 1; default: v = 2; } }",
         {"duplicate 'default' label in switch", refused}},
        {"repeated label", "void f(u8 v) { switch (v) { case 1: v = 1; case 1: v = 2; } }",
         {"duplicate case label 1", refused}},
        {"enum member and literal", "enum e = [a, b]; void f(u8 v) { switch (v) { case b: v = 1; case 1: v = 2; } }",
         {"duplicate case label 1", refused}},
        {"overlapping ranges pass", "void f(u8 v) { switch (v) { case 1..5: v = 1; case 3..9: v = 2; } }", {refused}},
        {"reversed range", "void f(u8 v) { switch (v) { case 5..3: v = 1; } }",
         {"range-case lo (5) must be <= hi (3)", refused}},
        {"negated literal", "void f(i8 v) { switch (v) { case -1: v = 1; } }",
         {"case label must be a constant integer or enum value", refused}},
        {"variable bound", "void f(u8 v, u8 w) { switch (v) { case w..9: v = 1; } }",
         {"range-case lo bound must be a constant integer or enum value", refused}},
    });
}

TEST(StatementChecks, DeleteRetainRelease) {
    const char* source = "void f(u8@ p, u8 x) { retain p; delete x; }";
    QZAnalyzedSource bump = analyzeSource(source);
    ASSERT_TRUE(bump.analyzer);
    EXPECT_EQ(bump.errors(), (std::vector<std::string>{
                                 "`retain` requires -falloc=heap (not supported on bump-only targets)",
                                 "`delete` requires -falloc=heap (not supported on bump-only targets)"}));
    QZAnalyzedSource arc = analyzeSource(source, [](QZSemanticAnalyzer& s) { s.setAllocator("heap"); });
    ASSERT_TRUE(arc.analyzer);
    EXPECT_EQ(arc.errors(),
              (std::vector<std::string>{
                  "`retain` is not allowed with reference counting on — the compiler manages refcounts "
                  "automatically; put the line `//qzc-flags: farc=off` in the program if you need to count by hand",
                  "`delete` operand must be a heap pointer, got u8"}));
    // Nothing counts an array of scalars made with `new`, nor one of plain structs carved from
    // one by a cast: `delete` frees it with counting on too, while an object (or a struct array
    // holding an object pointer, strong or weak, which a free would not let go) stays refused.
    // An array variable is refused by its type, counted or not.
    QZAnalyzedSource arrays = analyzeSource(
        "class C { }\nstruct S { C@ c; }\nstruct W { u8 n; weak:C@ w; }\n"
        "struct P { u8 x; u16@ w; i8 b[3]; S@ link; }\nstruct N { P inner[2]; }\n"
        "void f(u8@ a, u16@ b, i32@ c, float@ d, bool@ e, C@ o, S@ s, W@ w, P@ p, N@ n) {\n"
        "delete a; delete b; delete c; delete d; delete e;\ndelete o;\ndelete s; release a;\n"
        "delete w; delete p; delete n; u8 t[4]; delete t;\npointer v = a; delete v; }",
        [](QZSemanticAnalyzer& s) { s.setAllocator("heap"); });
    ASSERT_TRUE(arrays.analyzer);
    const std::string refusedDelete =
        "`delete` is not allowed with reference counting on — reference counting frees an object when the last "
        "pointer to it lets go: write 'o = 0;' (or let its scope end), or put the line `//qzc-flags: farc=off` in "
        "the program for manual lifecycle";
    EXPECT_EQ(arrays.errors(),
              (std::vector<std::string>{
                  refusedDelete,
                  "`delete` is not allowed with reference counting on — 'S' holds an object pointer, which freeing "
                  "its bytes would not let go; put the line `//qzc-flags: farc=off` in the program to manage its "
                  "objects by hand",
                  "`release` is not allowed with reference counting on — the compiler manages refcounts "
                  "automatically; put the line `//qzc-flags: farc=off` in the program if you need to count by hand",
                  "`delete` is not allowed with reference counting on — 'W' holds an object pointer, which freeing "
                  "its bytes would not let go; put the line `//qzc-flags: farc=off` in the program to manage its "
                  "objects by hand",
                  "`delete` operand must be a heap pointer, got u8[4]: an array variable is no block from `new`, "
                  "and lives as long as its scope",
                  "`delete` is not allowed with reference counting on — an untyped 'pointer' may hold an object, "
                  "which counting frees: to free a block from 'new u8[n]', delete it through its own type "
                  "('delete (u8@)p;')"}));
    // A block of plain pointers carved by a cast is counted by nothing either, whatever pointer
    // type names it; one of object pointers is refused with advice that frees it.
    QZAnalyzedSource pointers = analyzeSource(
        "class C { }\nstruct Pt { u8 x; }\n"
        "void f(string@ t, u8@@ r, Pt@@ p, u16@@@ deep, C@@ objects) {\n"
        "delete t; delete r; delete p; delete deep;\ndelete objects; }",
        [](QZSemanticAnalyzer& s) { s.setAllocator("heap"); });
    ASSERT_TRUE(pointers.analyzer);
    EXPECT_EQ(pointers.errors(),
              (std::vector<std::string>{
                  "`delete` is not allowed with reference counting on — the block holds object pointers, which "
                  "freeing its bytes would not let go: store 0 in each element, then free the bytes with 'delete "
                  "(u8@)objects;'"}));
    // An array field is what its elements are: an array of object pointers, or of structs holding
    // one, holds objects a free would not let go.
    QZAnalyzedSource arrayFields = analyzeSource(
        "class C { }\nstruct S { C@ c; }\nstruct A { u8 n; C@ items[3]; }\nstruct B { u8 n; S inner[2]; }\n"
        "struct K { weak:C@ seen[2]; }\nvoid f(A@ a, B@ b, K@ k) { delete a; delete b; delete k; }",
        [](QZSemanticAnalyzer& s) { s.setAllocator("heap"); });
    ASSERT_TRUE(arrayFields.analyzer);
    std::vector<std::string> heldInArrays;
    for (const char* record : {"A", "B", "K"}) {
        heldInArrays.push_back(std::string("`delete` is not allowed with reference counting on — '") + record +
                               "' holds an object pointer, which freeing its bytes would not let go; put the line "
                               "`//qzc-flags: farc=off` in the program to manage its objects by hand");
    }
    EXPECT_EQ(arrayFields.errors(), heldInArrays);
    QZAnalyzedSource manual = analyzeSource(source, [](QZSemanticAnalyzer& s) {
        s.setAllocator("heap");
        s.setArc(false);
    });
    ASSERT_TRUE(manual.analyzer);
    EXPECT_EQ(manual.errors(), std::vector<std::string>{"`delete` operand must be a heap pointer, got u8"});
}

TEST(StatementChecks, WeakQualifiers) {
    QZAnalyzedSource a = analyzeSource(
        "class Node { weak:Node@ up; }\n"
        "void f(void) { weak:Node@[4] kids; weak:u8@ bad; }\n");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(a.errors(), std::vector<std::string>{"`weak:` requires a class pointer, not `weak:u8@`"});
    EXPECT_EQ(a.analyzer->weakDeclCount(), 5u);
    ASSERT_TRUE(a.analyzer->firstWeakDeclLoc());
    EXPECT_EQ(a.analyzer->firstWeakDeclLoc()->line(), 1u);
}

TEST(StatementChecks, RuntimeHelpersCalledFromAsm) {
    QZAnalyzedSource a = analyzeSource(
        "void f(void) { asm {\n JSR _heap_alloc ; get memory\n LDA #0 ; jsr _retain\n jsr _nothing\n"
        " myjsr: JSR _release\n } }\n");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(a.analyzer->callEdges().at("_fn_f"), std::set<std::string>{"_rt__heap_alloc"});
    EXPECT_TRUE(a.analyzer->stackUsingFunctions().count("_rt__heap_alloc"));
    EXPECT_EQ(a.analyzer->labelDisplayNames().at("_rt__heap_alloc"), "_heap_alloc");
    EXPECT_EQ(a.analyzer->stackUseReasons().at("_rt__heap_alloc"), "is a runtime helper that pushes to the qzc stack");
}

// An inline-assembly block's names mean what they mean in qz code at the block: a local or
// parameter, then an instance variable (which lives in the object, so is refused with the way
// to reach it; a static method's is its static instance's), then a global; a name after '.' is
// a label. Each finding stands at the line it was written on.
TEST(StatementChecks, InlineAssemblyNamesLabelsAndReturns) {
    const std::string counter = "u8 count;\nclass C {\n    u8 count;\n";
    const std::vector<LocatedCase> cases = {
        {"an instance variable in an instance method", counter + "    void run() {\n        asm {\n NOP\n INC count\n }\n    }\n}\n",
         {"error 7:2: inline assembly names the instance variable 'count', which lives in the object and has no "
          "fixed address an instruction can name: copy it into a local of another name before the "
          "block (u8 countCopy = count;) and back after it (count = countCopy;), and name the local"}},
        {"a local of the name hides it", counter + "    void run() {\n        u8 count = 1;\n        asm { INC count }\n    }\n}\n", {}},
        {"a static method names the static instance's", counter + "    static void run() {\n        asm { INC count }\n    }\n}\n", {}},
        {"outside the class the global", counter + "}\nvoid run() {\n    asm { INC count }\n}\n", {}},
        {"a label the block defines, named like the instance variable",
         counter + "    void run() {\n        asm {\n JMP count\n count: NOP\n }\n    }\n}\n",
         {"error 7:2: inline assembly defines the label 'count', which is the name of the instance variable 'count' "
          "here: the block's 'count' would mean the label, not the variable; begin the label with '.' to keep it to "
          "its block, or give it a name of its own"}},
        {"a label the block defines", "void run() {\n    asm {\n JMP tally\n tally: NOP\n }\n}\n", {}},
        {"in a comment or after '.': no name",
         counter + "    void run() {\n        asm {\n BNE .count ; count\n .count: NOP\n }\n    }\n}\n", {}},
        {"index registers beside instance variables x and y",
         "u8 t[4];\nclass S {\n    u8 x;\n    u8 y;\n    void run() {\n        asm {\n lda t,x\n lda t, y\n lda (t),y\n lda (t,x)\n }\n    }\n}\n",
         {}},
        {"x alone is the instance variable", "class S {\n    u8 x;\n    void run() {\n        asm {\n lda x,y\n }\n    }\n}\n",
         {"error 5:2: inline assembly names the instance variable 'x', which lives in the object and has no "
          "fixed address an instruction can name: copy it into a local of another name before the "
          "block (u8 xCopy = x;) and back after it (x = xCopy;), and name the local"}},
        // ("lsr A" names no global: qz names are case-sensitive.)
        {"'ASL a' with a global 'a'", "u8 a;\nvoid run() {\n    asm {\n ASL a\n lsr A\n }\n}\n",
         {"error 4:2: 'ASL a' shifts the accumulator, not the global 'a': write 'ASL _a' for the global, or 'ASL' "
          "alone for the accumulator"}},
        // Beside a local or parameter of the name the same text is refused as well, whatever the
        // letter case; 'a+0' names the variable and 'ASL' alone the accumulator.
        {"'ASL a' with a local 'a'", "u8 a;\nvoid run() {\n    u8 a = 1;\n    asm { ASL a }\n}\n",
         {"error 4:11: 'ASL a' shifts the accumulator, not the local 'a': write 'ASL a+0' for the local, or 'ASL' "
          "alone for the accumulator"}},
        // A class's variable named 'a' too: in a static method the block would shift the static
        // instance's variable in memory, and an instance method's block cannot name one at all.
        {"'ASL a' with a class variable 'a'", "class K {\n    u8 a;\n    static void run() {\n        asm { ASL a }\n    }\n}\n",
         {"error 4:15: 'ASL a' shifts the accumulator, not the class variable 'a': write 'ASL a+0' for the class "
          "variable, or 'ASL' alone for the accumulator"}},
        {"'ASL a' with an instance variable 'a'", "class K {\n    u8 a;\n    void run() {\n        asm { ASL a }\n    }\n}\n",
         {"error 4:15: 'ASL a' shifts the accumulator, not the instance variable 'a', which a block cannot name: write "
          "'ASL' alone for the accumulator"}},
        {"'ror A' with a parameter 'A'", "void run(u8 A) {\n    asm {\n ror A\n ROR A+0\n ROR\n }\n}\n",
         {"error 3:2: 'ror A' shifts the accumulator, not the parameter 'A': write 'ror A+0' for the parameter, or "
          "'ror' alone for the accumulator"}},
        {"a '.' label named like a directive", "void run() {\n    asm {\n BNE .end\n .end: NOP\n }\n}\n",
         {"error 4:2: '.end' is the name of a directive and cannot be a label"}},
        {"RTS in a block", "void run() {\n    asm {\n NOP\n RTS\n }\n}\n",
         {"warning 4:2: RTS in inline assembly returns past the end of the function's frame and what it "
          "releases: leave the block and write 'return'"}},
        // The advice for an instance variable 'v' names a local other than 'v'.
        {"an instance variable named v", "class V {\n    u8 v;\n    void run() {\n        asm { INC v }\n    }\n}\n",
         {"error 4:15: inline assembly names the instance variable 'v', which lives in the object and has no fixed "
          "address an instruction can name: copy it into a local of another name before the block (u8 vCopy = v;) "
          "and back after it (v = vCopy;), and name the local"}},
        {"'(self),Y' in a method", "class P {\n    u8 n;\n    void run() {\n        asm {\n LDY #2\n LDA (self),Y\n }\n    }\n}\n",
         {"error 6:2: inline assembly cannot name 'self', which has no fixed address an instruction can name: copy it "
          "into a local before the block (P@ me = self;) and name the local, as (me),Y"}},
        // '_tmp' is the runtime's own label: the program's 'tmp' is reached otherwise, said at the
        // line; without a program 'tmp' the block means the runtime's.
        {"'_tmp' beside a global 'tmp'", "u8 tmp;\nvoid run() {\n    asm {\n LDA _tmp\n }\n}\n",
         {"error 4:2: inline assembly names '_tmp', which is the 6502 runtime's own label, not the global 'tmp': the "
          "program's 'tmp' is 'tmp' in a block; write that"}},
        {"'_tmp' beside a function 'tmp'", "void tmp() {}\nvoid run() {\n    asm {\n JSR _tmp\n }\n}\n",
         {"error 4:2: inline assembly names '_tmp', which is the 6502 runtime's own label, not the function 'tmp': "
          "the program's 'tmp' is '_tmp$0' in a block; write that"}},
        // A local or parameter has no label of its own: '_tmp' beside one, in any case qza reaches
        // the runtime's '_tmp' by, is the runtime's.
        {"'_tmp' beside a local 'tmp'", "void run() {\n    u8 tmp = 3;\n    asm {\n LDA _tmp\n STA tmp\n }\n}\n",
         {"error 4:2: inline assembly names '_tmp', which is the 6502 runtime's label '_tmp', not the local 'tmp': a "
          "block names a local or parameter as it is declared; write 'tmp'"}},
        {"'_Tmp' beside a parameter 'Tmp'", "void run(u8 Tmp) {\n    asm {\n LDA _Tmp\n }\n}\n",
         {"error 3:2: inline assembly names '_Tmp', which is the 6502 runtime's label '_tmp', not the parameter "
          "'Tmp': a block names a local or parameter as it is declared; write 'Tmp'"}},
        {"'_Tmp' beside a local 'Tmp' and a global 'Tmp'", "u8 Tmp;\nvoid run() {\n    u8 Tmp = 1;\n    asm {\n LDA _Tmp\n }\n}\n", {}},
        // qza reaches a label (a global's too) by a name in another case; a local has no label.
        {"a local named in another case", "void run(u8 Total) {\n    u8 Count = 1;\n    asm {\n INC count\n LDA TOTAL\n INC Count\n }\n}\n",
         {"warning 4:2: inline assembly names 'count', which is not the local 'Count': a block names a local or "
          "parameter in the letter case it is declared in, not in another case as qza's labels; write 'Count'",
          "warning 5:2: inline assembly names 'TOTAL', which is not the parameter 'Total': a block names a local or "
          "parameter in the letter case it is declared in, not in another case as qza's labels; write 'Total'"}},
        // What the name reaches instead, where the program or the runtime has a label of it in
        // another case, is named, with how a block writes each of the two.
        {"a parameter beside a global of another case",
         "u8 Level;\nvoid bump(u8 level) {\n    asm {\n INC LEVEL\n INC level\n INC Level\n }\n}\n",
         {"warning 4:2: inline assembly names 'LEVEL', which reaches the global 'Level' (qza finds a label in any "
          "letter case), not the parameter 'level', which a block names only in the case it is declared in: write "
          "'Level' for the global or 'level' for the parameter"}},
        // The global's plain name means the local in the block: its label reaches the global.
        {"a local hiding a global of its name",
         "u8 level;\nvoid bump() {\n    u8 level = 1;\n    asm {\n INC LEVEL\n }\n}\n",
         {"warning 5:2: inline assembly names 'LEVEL', which reaches the global 'level' (qza finds a label in any "
          "letter case), not the local 'level', which a block names only in the case it is declared in: write "
          "'_level' for the global or 'level' for the local"}},
        {"a local beside the runtime's label, in its case and another",
         "void run() {\n    u8 Heap_end = 1;\n    asm {\n LDA HEAP_END\n LDA heap_end\n }\n}\n",
         {"warning 4:2: inline assembly names 'HEAP_END', which reaches the 6502 runtime's label 'heap_end' (qza "
          "finds a label in any letter case), not the local 'Heap_end', which a block names only in the case it is "
          "declared in: write 'heap_end' for the 6502 runtime's label or 'Heap_end' for the local",
          "warning 5:2: inline assembly names 'heap_end', which reaches the 6502 runtime's label 'heap_end' (qza "
          "finds a label in any letter case), not the local 'Heap_end', which a block names only in the case it is "
          "declared in: write 'heap_end' for the 6502 runtime's label or 'Heap_end' for the local"}},
        // Two globals of other cases (qza refuses the name) and a function (a block reaches it by
        // its label '_Level') name nothing the block reaches.
        {"two globals of other cases",
         "u8 Level;\nu8 LEVEl;\nvoid bump(u8 level) {\n    asm {\n INC LEVEL\n }\n}\n",
         {"warning 5:2: inline assembly names 'LEVEL', which is not the parameter 'level': a block names a local or "
          "parameter in the letter case it is declared in, not in another case as qza's labels; write 'level'"}},
        {"a function of another case",
         "void Level() {}\nvoid bump(u8 level) {\n    asm {\n INC LEVEL\n }\n}\n",
         {"warning 4:2: inline assembly names 'LEVEL', which is not the parameter 'level': a block names a local or "
          "parameter in the letter case it is declared in, not in another case as qza's labels; write 'level'"}},
        {"'_tmp' without a program 'tmp'", "void run() {\n    asm {\n LDA _tmp\n JSR _u8Mul\n }\n}\n", {}},
        {"'_heap_free' beside a global 'heap_free'", "u8 heap_free;\nvoid run() {\n    asm {\n LDA _heap_free\n }\n}\n",
         {"error 4:2: inline assembly names '_heap_free', which is the 6502 runtime's own label, not the global "
          "'heap_free': the program's 'heap_free' is 'heap_free' in a block; write that"}},
        // The runtime has 'heap_end' but no '_heap_end': that is the global's label.
        {"'_heap_end' beside a global 'heap_end'", "u8 heap_end;\nvoid run() {\n    asm {\n LDA _heap_end\n }\n}\n", {}},
        // The heap's names are the runtime's one by one, not as a family.
        {"a label named like the runtime's", "void run() {\n    asm {\n JMP _tmp\n _tmp: NOP\n heap_end: NOP\n heap_top2: NOP\n }\n}\n",
         {"error 4:2: inline assembly defines the label '_tmp', which is a label of the 6502 runtime: a program has "
          "one label of a name; give the block's label a name of its own (or begin it with '.' to keep it to its "
          "block)",
          "error 5:2: inline assembly defines the label 'heap_end', which is a label of the 6502 runtime: a program "
          "has one label of a name; give the block's label a name of its own (or begin it with '.' to keep it to its "
          "block)"}},
        {"RTS ending the block's own subroutine", "void run() {\n    asm {\n JSR .sub\n JMP .out\n .sub: INX\n RTS\n .out: NOP\n }\n}\n",
         {}},
    };
    for (const LocatedCase& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        ASSERT_TRUE(a.analyzer) << c.name << ": " << a.engine->renderAll();
        EXPECT_EQ(locatedDiagnostics(a), c.errors) << c.name;
    }
}

// A function the program only declares and calls as the runtime's entry ('_putc', '_qz_put_u16')
// is the runtime's routine: a block's '__putc' reaches it as the program's calls do, called,
// taken as a value or put in a table. A function with a body (a prototype above it too), each
// overload of one, and one declared but defined nowhere are the program's own, which the
// runtime's label does not reach: refused at the line, naming the label that does.
TEST(StatementChecks, InlineAssemblyReachesTheRuntimeRoutineAProgramDeclares) {
    const std::string head = "inline assembly names '__putc', which is the 6502 runtime's own label, not the function "
                             "'_putc': ";
    const std::string block = "void main() {\n    asm {\n JSR __putc\n }\n}\n";
    const std::string ownPutc = "error 5:2 " + head + "the program's '_putc' is '__putc$0' in a block; write that";
    expectWholeProgramDiagnostics({
        {"'__putc' beside a declared '_putc'",
         "void _putc(u8 c);\nvoid _qz_put_u16(u16 v);\nvoid main() {\n    asm {\n LDA #65\n PHA\n JSR __putc\n PLA\n"
         " LDA #<__putc\n LDX #>__putc\n JSR __qz_put_u16\n JMP .out\n .table: .word __putc, __qz_put_u16\n .out: NOP\n"
         " }\n}\n",
         {}},
        {"'__putc' beside the program's own '_putc'", ("void _putc(u8 c) {}\n\n" + block).c_str(), {ownPutc}},
        // qza reaches a label by its name in another case: '__PUTC' is the runtime's '__putc' as
        // '__putc' is, which reaches a routine the program only declares, not one it defines.
        {"'__PUTC' beside a declared '_putc'", "void _putc(u8 c);\nvoid main() {\n    asm {\n JSR __PUTC\n }\n}\n", {}},
        {"'__PUTC' beside the program's own '_putc'",
         "void _putc(u8 c) {}\n\nvoid main() {\n    asm {\n JSR __PUTC\n }\n}\n",
         {"error 5:2 inline assembly names '__PUTC', which is the 6502 runtime's label '__putc' in another case, not "
          "the function '_putc': the program's '_putc' is '__putc$0' in a block; write that"}},
        {"'_TMP' beside a global 'tmp'", "u8 tmp;\nvoid main() {\n    asm {\n STA _TMP\n }\n}\n",
         {"error 4:2 inline assembly names '_TMP', which is the 6502 runtime's label '_tmp' in another case, not the "
          "global 'tmp': the program's 'tmp' is 'tmp' in a block; write that"}},
        {"'_Tmp' beside overloads of 'tmp'",
         "void tmp() {}\nvoid tmp(u8 x) {}\nvoid main() {\n    asm {\n JSR _Tmp\n }\n}\n",
         {"error 5:2 inline assembly names '_Tmp', which is the 6502 runtime's label '_tmp' in another case, not the "
          "function 'tmp': the program's 'tmp' is overloaded, and a block reaches each overload by its label "
          "('_tmp__v_v$0' for tmp(), '_tmp__u8$0' for tmp(u8)); write that of the one meant"}},
        // The global 'TMP' has the label '_TMP' of its own, which the block's name reaches.
        {"'_TMP' beside a global 'TMP'", "u8 TMP;\nvoid main() {\n    asm {\n STA _TMP\n }\n}\n", {}},
        {"a prototype above the body", ("void _putc(u8 c);\nvoid _putc(u8 c) {}\n" + block).c_str(), {ownPutc}},
        {"'_tmp' beside 'tmp' declared but never defined", "void tmp();\nvoid main() {\n    asm {\n JSR _tmp\n }\n}\n",
         {"error 4:2 inline assembly names '_tmp', which is the 6502 runtime's own label, not the function 'tmp': 'tmp' "
          "is declared but never defined"}},
        {"'_tmp' beside overloads of 'tmp'",
         "void tmp() {}\nvoid tmp(u8 x) {}\nvoid main() {\n    asm {\n JSR _tmp\n }\n}\n",
         {"error 5:2 inline assembly names '_tmp', which is the 6502 runtime's own label, not the function 'tmp': the "
          "program's 'tmp' is overloaded, and a block reaches each overload by its label ('_tmp__v_v$0' for tmp(), "
          "'_tmp__u8$0' for tmp(u8)); write that of the one meant"}},
        // A routine the runtime does not have, nor the program: the block's label reaches nothing.
        {"'__beep' beside a declared '_beep' nothing defines",
         "void _beep();\nvoid _putch(u8 c);\nvoid main() {\n    asm {\n JSR __beep\n JSR __putch\n }\n}\n",
         {"error 5:2 inline assembly names '__beep', the label of '_beep', which is declared, but neither the program "
          "nor the runtime defines it",
          "error 6:2 inline assembly names '__putch', the label of '_putch', which is declared, but neither the "
          "program nor the runtime defines it",
          "note 6:2 did you mean the runtime's '_putc' ('__putc' in a block)?"}},
        {"'_beep' beside a declared 'beep' nothing defines", "void beep();\nvoid main() {\n    asm {\n JSR _beep\n }\n}\n",
         {"error 4:2 inline assembly names '_beep', the label of 'beep', which is declared but never defined"}},
        // A block that gives the label a value (a routine in ROM) defines the function, in any
        // case qza reaches it by and wherever the block stands.
        {"a later block gives the labels values",
         "void _beep();\nvoid beep();\nvoid main() {\n    _beep();\n    beep();\n    asm { JSR __beep }\n}\n"
         "void rom() {\n    asm {\n __BEEP = $FFD2\n _beep = $FFD5\n }\n}\n",
         {}},
        // '_foo' is the label of the global 'foo', so the global '_foo' is reached by its own label.
        {"'__foo' beside a global '_foo' and a global 'foo'",
         "u8 _foo;\nu8 foo;\nvoid main() {\n    asm {\n LDA __foo\n }\n}\n",
         {"error 5:2 inline assembly names '__foo', which is the 6502 runtime's own label, not the global '_foo': the "
          "program's '_foo' is '__foo$0' in a block; write that"}},
    });
}

// What a block cannot hold, each refused at its line: a label without '.' or an assigned name
// is one name of the whole program, so one named like a variable at the block, a second label
// of a name, or a second value of an assigned name would change what other code means by it; a
// .macro would take the rest of the function for its body and a .org would move it; the 65C02's
// own instructions do not exist on the qz CPU. A variable whose scope ended hides nothing.
TEST(StatementChecks, InlineAssemblyNamesOfTheWholeProgram) {
    const std::string twoBlocks = "void f() {\n    asm {\n ONE = 3\n LDA #ONE\n }\n}\nvoid g() {\n    asm {\n";
    const std::vector<LocatedCase> cases = {
        {"a global assigned", "u8 total;\nvoid run() {\n    asm {\n total = 5\n }\n}\n",
         {"error 4:2: inline assembly assigns 'total', which is the name of the global 'total' here: qza gives a name "
          "one value for the whole program, so the block would change what 'total' means everywhere; store into the "
          "variable (LDA #value : STA total), or give the assigned name one of its own"}},
        {"a parameter assigned without blanks", "void run(u8 n) {\n    asm {\n n=5\n }\n}\n",
         {"error 3:2: inline assembly assigns 'n', which is the name of the parameter 'n' here: qza gives a name "
          "one value for the whole program, so the block would change what 'n' means everywhere; store into the "
          "variable (LDA #value : STA n), or give the assigned name one of its own"}},
        {"a label named like a local", "void run() {\n    u8 x = 1;\n    asm {\n x: INC x\n }\n}\n",
         {"error 4:2: inline assembly defines the label 'x', which is the name of the local 'x' here: the block's "
          "'x' would mean the label, not the variable; begin the label with '.' to keep it to its block, or give it "
          "a name of its own"}},
        {"the same value in two blocks", twoBlocks + " ONE = 3\n }\n}\n", {}},
        {"the labels of a function and a global",
         "u8 total;\nvoid bump() { }\nvoid run() {\n    asm {\n _bump: NOP\n _total: NOP\n _other: NOP\n }\n}\n",
         {"error 5:2: inline assembly defines the label '_bump', which is the label of the function 'bump': a "
          "program has one label of a name; give the block's label a name of its own",
          "error 6:2: inline assembly defines the label '_total', which is the label of the global 'total': a "
          "program has one label of a name; give the block's label a name of its own"}},
        {"the same value written in hexadecimal and in binary", twoBlocks + " ONE = $03\n ONE=%11\n }\n}\n", {}},
        {"a value past the digits' reach", twoBlocks + " ONE = $10000000000000003\n }\n}\n",
         {"error 9:2: inline assembly assigns 'ONE = $10000000000000003', which is assigned otherwise at test.qz:3 "
          "(ONE = 3): qza gives an assigned name one value, its last, in every block; give each value a name of its "
          "own"}},
        {"another value in another block", twoBlocks + " ONE = 4\n }\n}\n",
         {"error 9:2: inline assembly assigns 'ONE = 4', which is assigned otherwise at test.qz:3 (ONE = 3): qza "
          "gives an assigned name one value, its last, in every block; give each value a name of its own"}},
        {"one text naming two functions' locals",
         "void f(u8 n) {\n    asm { W = n }\n}\nvoid g(u8 n) {\n    asm { W = n }\n}\n",
         {"error 5:11: inline assembly assigns 'W = n', which is assigned otherwise at test.qz:2 (W = n): qza gives "
          "an assigned name one value, its last, in every block; give each value a name of its own"}},
        {"a label of another block", twoBlocks + " ONE: NOP\n }\n}\n",
         {"error 9:2: inline assembly defines the label 'ONE', which an asm block assigns (test.qz:3): a name is "
          "either a label or assigned; give one of them a name of its own"}},
        {"one label in two blocks", "void f() {\n    asm { done: NOP }\n}\nvoid g() {\n    asm { done: NOP }\n}\n",
         {"error 5:11: inline assembly defines the label 'done', which an asm block defines too (test.qz:2): a label "
          "without '.' is one label of the whole program; begin it with '.' to keep it to its block"}},
        {"a macro, a .org and STZ", "void run() {\n    asm {\n .macro twice v\n .org $3000\n STZ $80\n TSB $81\n }\n}\n",
         {"error 3:2: inline assembly cannot define a macro: its body would take the rest of the function's code; "
          "write the lines out in the block",
          "error 4:2: '.org $3000' in inline assembly places what follows elsewhere, and the rest of the function with "
          "it: a block's code and data stay where the block stands",
          "error 5:2: 'STZ $80' is a 65C02 instruction, which the qz CPU does not have: store a zero with LDA #0 : STA "
          "$80",
          "error 6:2: 'TSB $81' is a 65C02 instruction, which the qz CPU does not have"}},
        {"a colon's character code", "void run() {\n    asm {\n CMP #':'\n }\n}\n", {}},
        {"a mnemonic before a colon", "void run() {\n    asm {\n INX:INY\n inx: NOP\n Inxs: NOP\n }\n}\n",
         {"error 3:2: 'INX' before the ':' is a mnemonic, not a label: statements on one line are joined with ' : ' "
          "(a blank, a colon, a blank)",
          "error 4:2: 'inx' before the ':' is a mnemonic, not a label: statements on one line are joined with ' : ' "
          "(a blank, a colon, a blank)"}},
        {"statements joined without blanks", "void run() {\n    u8 x = 0;\n    asm {\n LDA #1:STA x\n }\n}\n",
         {"error 4:2: 'LDA #1' is followed by a ':' without a blank before it: statements on one line are joined "
          "with ' : ' (a blank, a colon, a blank)"}},
        {"the 65C02's forms, quoted as written", "void run(u8@ p) {\n    asm {\n LDA (p)\n INC A\n JMP ($FFFC)\n }\n}\n",
         {"error 3:2: 'LDA (p)' is the 65C02's (zp) form, which the qz CPU does not have: write LDY #0 : LDA (p),Y",
          "error 4:2: 'INC A' is the 65C02's accumulator form, which the qz CPU does not have: write CLC : ADC #1"}},
        {"a loop counter after an earlier loop's",
         "void run() {\n    for (u8 i in 0..3) { }\n    for (u8 i in 0..3) {\n        asm { INC i }\n    }\n}\n", {}},
        {"a counter hiding a local in scope",
         "void run() {\n    u8 i = 0;\n    for (u8 i in 0..3) {\n        asm { INC i }\n    }\n}\n",
         {"error 4:15: inline assembly names 'i', which hides another variable of that name in this function: give "
          "one of them a name of its own"}},
    };
    for (const LocatedCase& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        ASSERT_TRUE(a.analyzer) << c.name << ": " << a.engine->renderAll();
        EXPECT_EQ(locatedDiagnostics(a), c.errors) << c.name;
    }
}

TEST(StatementChecks, ScopesOfBlocksLoopsAndClasses) {
    expectErrors({
        {"loop variable stays in its loop", "void f(void) { for (u8 i = 0; i < 3; i++) { } u8 x = i; }",
         {"Undefined identifier 'i'"}},
        {"inner block may reuse a name", "void f(void) { u8 a = 1; { u16 a = 2; } }", {}},
        {"same block may not", "void f(void) { u8 a = 1; u8 a = 2; }", {"Redefinition of 'a'"}},
        {"instance variables of ancestors are visible",
         "class A { u8 level; } class B : A { u8 get(void) { return level; } }", {}},
    });
}

TEST(StatementChecks, CompoundAssignmentToAPropertyBecomesAPlainSetterCall) {
    QZAnalyzedSource a = analyzeSource(
        "class Obj { u8 count(void) { return 0; } void setCount(u8 v) { } }\n"
        "void f(Obj@ obj) { obj.count += 1; }\n");
    ASSERT_TRUE(a.analyzer);
    EXPECT_TRUE(a.errors().empty()) << a.engine->renderAll();
    auto assign = nodefinder::first<QZAssignExprNode>(a.program);
    EXPECT_EQ(assign->assignOp(), QZAssignOp::Assign);
    auto sum = QZNodeCast<QZBinaryExprNode>(assign->rhs());
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->op(), QZBinaryOp::Add);
    auto read = QZNodeCast<QZMemberAccessNode>(sum->left());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->memberName(), "count");
    EXPECT_TRUE(read->resolvedGetterMethod());
    EXPECT_EQ(read->resolvedGetterClass(), "Obj");
    EXPECT_TRUE(QZNodeIs<QZLiteralIntNode>(sum->right()));
    EXPECT_EQ(sum->resolvedType()->displayName(), "u8");
    EXPECT_EQ(assign->resolvedSetterName(), "setCount");
    EXPECT_EQ(assign->resolvedSetterClass(), "Obj");
    EXPECT_EQ(assign->resolvedType()->displayName(), "void");
}

TEST(StatementChecks, FunctionAddressesStoredInFunctionPointers) {
    QZAnalyzedSource a = analyzeSource(
        "typedef void Cb(u8 v); void target(u8 v) { } void other(u8 v) { }\n"
        "void f(void) { Cb@ p = &target; u16 n = 0; p = &other; n = &other; }\n");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(a.analyzer->indirectCallTargets().at("_fn_f"),
              (std::set<std::string>{"_fn_target", "_fn_other"}));
    EXPECT_EQ(a.analyzer->addressTakenFunctions(), (std::set<std::string>{"_fn_target", "_fn_other"}));
}

}  // namespace
