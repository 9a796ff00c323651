// Where a value goes, it takes the conversion rule: truth values into any integer, arrays as
// pointers to their elements, list initialisers element by element, tuple targets and loop
// variables, enums only from their own members, and the operators that mean nothing on
// pointers. Each wrong program is refused at its line and column; the right ones beside them
// stay accepted.
#include <gtest/gtest.h>

#include "LocatedErrors.h"

namespace {

// Runs short source programs through the semantic analyzer and compares the errors, as line,
// column and message, with an exact list. Most tests give expectLocatedErrors a table of case
// name, source and expected errors, where an empty list means that the program must be accepted.
// The last tests call analyzeSource themselves, because they look at notes, set the allocator and
// ARC, or pick errors by message. Positions count from the start of the whole string, so shared
// declarations put before a program shift its lines.
const char* const kMoveTail = ": only an integer may be added to or subtracted from a pointer; cast to an integer "
                              "type to compute with the address";

}  // namespace

TEST(ConversionRules, TruthValuesConvertToEveryIntegerAndBool) {
    const std::string decls = "class Cell { u8 v; }\nvoid putU16(u16 v) { }\n";
    // The accepted program sends truth values through an initialiser, an assignment, an argument
    // and a return, so each of these paths has to apply the rule. The refused one uses the same
    // targets with the bare pointer.
    expectLocatedErrors({
        {"comparisons, not and the logical operators",
         decls +
             "class Q { Cell@ head; u8 empty() { return head == 0; } bool none() { return head == 0; } }\n"
             "i16 g(Cell@ p, Cell@ q, u8 a, u16 b) {\n"
             "  u8 x = (p != 0); u16 y = p == q; bool z = p < q; i8 n = !p; u32 w = p && q; x = p || a;\n"
             "  putU16(a < b); putU16(p != 0); putU16(!p);\n"
             "  return p == q;\n"
             "}",
         {}},
        // Only the truth of a pointer converts, not the pointer itself.
        {"a pointer stays a pointer", decls + "u8 g(Cell@ p) {\n  u8 x = p;\n  return p;\n}",
         {"4:3: initialiser: cannot convert 'Cell@' to 'u8'", "5:3: return: cannot convert 'Cell@' to 'u8'"}},
    });
}

TEST(ConversionRules, ArraysPassAsPointersToTheirElements) {
    // The column shows what is blamed: 5:3 is the start of the declaration, 6:13 the argument
    // itself and 7:5 the equals sign. Assigning a whole array fails even for u8[3] to u8[3], and
    // with unlike types it gets that same message rather than a conversion error. In the accepted
    // program a struct array passes as a pointer to its struct, and a byte array as the untyped
    // pointer.
    expectLocatedErrors({
        {"element type of another width",
         "void takeBytes(u8@ p) { }\nvoid f() {\n  u8 a[4];\n  u16 words[4];\n  u16@ q = a;\n  takeBytes(words);\n"
         "  q = a;\n}",
         {"5:3: initialiser: cannot convert 'u8[4]' to 'u16@'", "6:13: argument 1 of 'takeBytes': cannot convert 'u16[4]' to 'u8@'",
          "7:5: assignment: cannot convert 'u8[4]' to 'u16@'"}},
        {"whole arrays are not assigned",
         "void f() {\n  u8 a[3];\n  u8 b[3];\n  u16 c[2];\n  b = a;\n  c = a;\n  u8 d[3] = a;\n}",
         {"5:5: assignment: an array cannot be assigned as a whole (u8[3] to u8[3]): copy it element by element",
          "6:5: assignment: an array cannot be assigned as a whole (u8[3] to u16[2]): copy it element by element",
          "7:3: initialiser: an array cannot be assigned as a whole (u8[3] to u8[3]): copy it element by element"}},
        {"arrays that pass",
         "struct Pt { u8 x; }\nvoid takeBytes(u8@ p) { }\nvoid takeAny(pointer p) { }\nu8 g[4];\nvoid f() {\n"
         "  u8 a[4];\n  Pt pts[2];\n  u8@ q = a;\n  takeBytes(a);\n  takeBytes(g);\n  Pt@ r = pts;\n  q = g;\n"
         "  takeAny(a);\n}",
         {}},
    });
}

TEST(ConversionRules, ListInitialisersTakeTheRuleElementByElement) {
    const std::string pt = "struct Pt { u8 x; u16 y; }\n";
    // An element of the wrong type is blamed at its own column, also inside a nested list. Too
    // many values are blamed at the opening brace with both counts, 3 for a struct of 2 fields.
    // Too few are accepted, down to an empty list, and 0 in a list of pointers stands for the null
    // pointer.
    expectLocatedErrors({
        {"array element of another type", "void f() {\n  u8 a[3] = {1, \"two\", 3};\n}",
         {"2:17: initialiser: cannot convert 'u8@' to 'u8'"}},
        {"struct fields", pt + "void f() {\n  Pt a = {1, 2, 3};\n  Pt b = {\"x\", 2};\n}",
         {"3:10: Struct 'Pt' of 2 fields is given 3 initialisers", "4:11: initialiser: cannot convert 'u8@' to 'u8'"}},
        {"nested lists", pt + "Pt g[2] = {{1, 2}, {3, \"y\"}};",
         {"2:24: initialiser: cannot convert 'u8@' to 'u16'"}},
        {"lists that fit",
         pt + "Pt g[2] = {{1, 300}, {3}};\nvoid f(u8 n) {\n  Pt a = {1, 2};\n  Pt b = {n, n + 1};\n"
              "  u16 w[3] = {1, 2, 700};\n  u8@ s[2] = {\"a\", 0};\n  Pt c = {};\n}",
         {}},
    });
}

TEST(ConversionRules, TupleTargetsAndLoopVariablesTakeTheAssignmentRule) {
    const std::string decls =
        "class Box { u8 v; }\nstruct Pt { u8 x; }\nu16, u16 divmod(u16 a, u16 b) { return a / b, a % b; }\n";
    // Targets are checked one by one against the value in their place: in (b, w) only b is
    // refused, and w takes its u16. A target that already exists is reported as an assignment, one
    // declared inside the tuple as an initialiser at its name. A u16 going into a u8 target is
    // accepted, which is looser than the overload ranks, where that pair is X.
    expectLocatedErrors({
        {"tuple targets",
         decls + "void f() {\n  Box@ b = 0;\n  u16 w = 0;\n  Pt p;\n  (b, w) = divmod(7, 2);\n"
                 "  (u8 q, string r) = divmod(47, 5);\n  (p, w) = divmod(1, 1);\n}",
         {"8:4: assignment: cannot convert 'u16' to 'Box@'", "9:17: initialiser: cannot convert 'u16' to 'u8@'",
          "10:4: assignment: cannot convert 'u16' to 'Pt'"}},
        {"tuple targets that take their values",
         decls + "void f() {\n  u32 a = 0;\n  u8 b = 0;\n  (a, b) = divmod(7, 2);\n  (u16 q, u16 r) = divmod(4, 1);\n}",
         {}},
        {"loop variables",
         "string words[2] = {\"a\", \"b\"};\nvoid f() {\n  for (u8 w in words) { }\n  for (u8@ s in words) { }\n"
         "  for (u8 i in 0..3) { }\n  for (i16 k in 0..300) { }\n}",
         {"3:3: for-in: cannot convert 'u8@' to 'u8'"}},
    });
}

TEST(ConversionRules, EnumsTakeOnlyTheirOwnMembers) {
    // The way from enum to integer is open and the way back closed. The literal 7 is reported as
    // u8, the type its value gives it, so it reads just like the variable n. The first two
    // programs try assignments and arguments, the second an initialiser too, since a check missing
    // from one of these places would let a foreign value in.
    expectLocatedErrors({
        {"integer into an enum",
         "enum Color = [Red, Green];\nColor current = Red;\nvoid paint(Color c) { }\nvoid f(u8 n) {\n  current = 7;\n"
         "  current = n;\n  paint(1);\n}",
         {"5:11: assignment: cannot convert 'u8' to 'Color'", "6:11: assignment: cannot convert 'u8' to 'Color'",
          "7:9: argument 1 of 'paint': cannot convert 'u8' to 'Color'"}},
        // A member of another enum is named by its enum, not by the integer that holds its value.
        {"member of another enum",
         "enum Color = [Red, Green];\nenum Size = [Small, Big];\nColor current = Red;\nvoid paint(Color c) { }\n"
         "void f() {\n  Size s = Big;\n  current = s;\n  current = Big;\n  Color c = Small;\n  paint(Small);\n}",
         {"7:11: assignment: cannot convert 'Size' to 'Color'", "8:11: assignment: cannot convert 'Size' to 'Color'",
          "9:3: initialiser: cannot convert 'Size' to 'Color'",
          "10:9: argument 1 of 'paint': cannot convert 'Size' to 'Color'"}},
        {"members and enums into integers",
         "enum Color = [Red, Green];\nColor current = Green;\nvoid f() {\n  current = Red;\n  u8 n = current;\n"
         "  u16 w = Green;\n}",
         {}},
    });
}

TEST(ConversionRules, PointerOperatorsThatMeanNothing) {
    const std::string decls = "class K { u8 v; }\nclass A { u8 v; }\nclass B : A { u8 w; }\n";
    // Errors are placed at the operator, and k += 1 is reported as '+' at the column of the
    // compound operator. Casting one side of a difference leaves an integer minus a pointer, so
    // both or neither must be cast. For u16 pointers 4 bytes apart, b - a counts 2 elements and
    // the cast form 4 bytes. Zero is the one integer shown to compare with a pointer; p == 5 is
    // refused while p == 0 passes.
    expectLocatedErrors({
        {"integer minus pointer", "void f(u8@ p) {\n  u8@ q = 5 - p;\n}",
         {"2:13: Operator '-' cannot subtract a pointer from an integer (u8 and u8@): only an integer may be "
          "subtracted from a pointer; two pointers subtract as they are ('b - a' counts the elements between "
          "them), or cast both to an integer ('(i32)b - (i32)a' counts the bytes)"}},
        // What that message proposes compiles, beside the half-cast form it refuses.
        {"the distance of two pointers, in elements and in bytes",
         "void f(u8@ a, u8@ b) {\n  i32 d = (i32)b - a;\n  i32 n = b - a;\n  i32 bytes = (i32)b - (i32)a;\n}",
         {"2:18: Operator '-' cannot subtract a pointer from an integer (i32 and u8@): only an integer may be "
          "subtracted from a pointer; two pointers subtract as they are ('b - a' counts the elements between "
          "them), or cast both to an integer ('(i32)b - (i32)a' counts the bytes)"}},
        {"arithmetic on an object pointer", decls + "void f(K@ k) {\n  K@ j = k + 1;\n  j = k - 1;\n  k += 1;\n}",
         {"5:12: Operator '+' cannot move an object pointer (K@ and u8): an object is reached only through its own "
          "address",
          "6:9: Operator '-' cannot move an object pointer (K@ and u8): an object is reached only through its own "
          "address",
          "7:5: Operator '+' cannot move an object pointer (K@ and u8): an object is reached only through its own "
          "address"}},
        {"comparisons of a pointer", decls + "void f(u8@ p, K@ k, A@ a, B@ b) {\n  bool x = 1.5 == p;\n"
                                             "  x = p == 5;\n  x = k == a;\n  x = b == a;\n}",
         {"5:16: Operator '==' cannot compare float with u8@: a pointer compares with a pointer or with 0",
          "6:9: Operator '==' cannot compare u8@ with u8: a pointer compares with a pointer or with 0",
          "7:9: Operator '==' cannot compare K@ with A@: objects of unrelated classes are never the same"}},
        // Pointers to different types never point at the same value; an array stands for a
        // pointer to its elements, and the untyped pointer and 0 compare with any.
        {"pointers to different types",
         "u8 data[4];\nu16 words[2];\nvoid f(u8@ p, u16@ q, pointer v) {\n  bool x = p == q;\n  x = q != data;\n"
         "  x = words < data;\n  x = p == v;\n  x = v != q;\n  x = p == data;\n  x = (u16@)p == q;\n  x = q == 0;\n}",
         {"4:14: Operator '==' cannot compare u8@ with u16@: pointers to different types; cast one to the other's "
          "type to compare the addresses",
          "5:9: Operator '!=' cannot compare u16@ with u8[4]: pointers to different types; cast one to the other's "
          "type to compare the addresses",
          "6:13: Operator '<' cannot compare u16[2] with u8[4]: pointers to different types; cast one to the "
          "other's type to compare the addresses"}},
        {"what pointers still do",
         decls + "void f(u8@ p, u8@ q, K@ k, A@ a, B@ b) {\n  bool x = p == 0;\n  x = 0 != p;\n  x = a == b;\n"
                 "  x = k != 0;\n  u8@ r = p + 1;\n  r = 2 + p;\n  r = p - 1;\n  x = p < q;\n  u8 c = p[-1];\n}",
         {}},
        {"pointer arithmetic message unchanged", "void f(u8@ p) {\n  u8@ r = p * 2;\n}",
         {std::string("2:13: Operator '*' cannot take a pointer (u8@ and u8)") + kMoveTail}},
    });
}

TEST(ConversionRules, NegativeConstantIndicesOnArrays) {
    // The check needs a known length, so it applies to arrays: p[-1] on a pointer passes, and
    // a[-0] is plain index 0. In the second program B is 5, so g[B - 2] is index 3, one past the
    // end of g, while a[B - 3] is index 2 and fits. -1 - 1 folds to -2 and is blamed at the
    // operator, not at the first digit.
    expectLocatedErrors({
        {"minus on a constant index", "u8 g[3];\nvoid f(u8@ p) {\n  u8 a[4];\n  a[-1] = 88;\n  u8 x = g[-2];\n"
                                      "  x = p[-1];\n  x = a[-0];\n}",
         {"4:5: Index -1 is outside the array of 4 elements (0 to 3)",
          "5:12: Index -2 is outside the array of 3 elements (0 to 2)"}},
        // An index computed from constants is folded first, as the program would compute it.
        {"constant index expressions", "enum E = [A, B = 5];\nu8 g[3];\nvoid f() {\n  u8 a[4];\n  a[-1 - 1] = 88;\n"
                                       "  u8 x = g[B - 2];\n  x = a[2 * 2];\n  x = g[(1 + 1) * 1];\n  x = a[B - 3];\n}",
         {"5:8: Index -2 is outside the array of 4 elements (0 to 3)",
          "6:14: Index 3 is outside the array of 3 elements (0 to 2)",
          "7:11: Index 4 is outside the array of 4 elements (0 to 3)"}},
    });
}

TEST(ConversionRules, NewMakesObjectsOfClasses) {
    // Both errors sit at the word `new`. In the protocol program the next line makes an N and
    // keeps it in a Named pointer without an error: a protocol may type the variable but not the
    // object made.
    expectLocatedErrors({
        {"new of a struct", "struct Pt { u8 x; }\nvoid f() {\n  Pt@ p = new Pt();\n}",
         {"3:11: `new` creates objects of classes only: 'Pt' is a struct; declare a 'Pt' variable instead"}},
        {"new of a protocol",
         "protocol Named { u8 name(); }\nclass N <Named> { u8 name() { return 1; } }\nvoid f() {\n"
         "  Named@ n = new Named();\n  Named@ m = new N();\n}",
         {"4:14: 'Named' is a protocol, which cannot be created: create an object of a class that conforms to it"}},
    });
}

TEST(ConversionRules, DuplicateStructFields) {
    // The second x has another type, so the clash is by name alone.
    QZAnalyzedSource a = analyzeSource("struct Pt {\n  u8 x;\n  u16 x;\n}");
    // Ends the test when there is no analyzer, so that the checks below do not run on a source
    // that was never analyzed.
    ASSERT_TRUE(a.analyzer);
    // The position is that of the second field. Notes do not appear in this list, so the one that
    // points back to the first field is looked for separately.
    EXPECT_EQ(locatedErrors(a), std::vector<std::string>{"3:3: Redefinition of 'x'"});
    bool noteAtFirst = false;
    for (const QZDiagnostic& d : a.diagnostics()) {
        // Matched by level and line and not by wording, so the text of the note can change without
        // breaking this test.
        if (d.level() == QZDiagnosticLevel::Note && d.location().line() == 2) noteAtFirst = true;
    }
    EXPECT_TRUE(noteAtFirst) << a.engine->renderAll();
}

// An object embedded in another's bytes, or in a struct's, has no header or count of its own
// and no layout gives it room: every such field is refused at its line, a class holding itself
// included; through a pointer it is an ordinary field.
TEST(ConversionRules, ClassInstancesHeldByValueInFields) {
    // Leaf is declared after Node and still recognised as a class, so the check cannot rely on the
    // order of declarations. Each field gets its own error, here at columns 14 and 25 of one line,
    // and the advice for an array speaks of several pointers. A weak pointer counts as a pointer
    // and is accepted.
    expectLocatedErrors({
        {"itself", "class Tree {\n  u8 v;\n  Tree left;\n}",
         {"3:3: field 'left' of class 'Tree' holds a class instance by value, which a field cannot: declare "
          "'Tree@ left' and create it with `new Tree(...)`"}},
        {"another class and an array of them, declared later",
         "class Node { Leaf leaf; Leaf more[2]; }\nclass Leaf { u8 v; }",
         {"1:14: field 'leaf' of class 'Node' holds a class instance by value, which a field cannot: declare "
          "'Leaf@ leaf' and create it with `new Leaf(...)`",
          "1:25: field 'more' of class 'Node' holds a class instance by value, which a field cannot: hold "
          "pointers ('Leaf@') and create each with `new Leaf(...)`"}},
        {"a struct's field", "class Leaf { u8 v; }\nstruct Holder { u8 pad; Leaf l; }",
         {"2:25: field 'l' of struct 'Holder' holds a class instance by value, which a field cannot: declare "
          "'Leaf@ l' and create it with `new Leaf(...)`"}},
        {"through a pointer", "class Tree {\n  Tree@ left;\n}\nstruct S { Tree@ t; weak:Tree@ w; }", {}},
    });
}

// One error whether or not the class writes its own dealloc: the refusal is the whole story,
// with no "No method 'dealloc'" after it.
TEST(ConversionRules, DeallocIsNotCalledByHandUnderReferenceCounting) {
    // The class is tried with a dealloc of its own and without one, against the same single error.
    for (const char* body : {"void dealloc() { }", ""}) {
        // Adds the body to a failure message, since both rounds share one expectation.
        SCOPED_TRACE(body);
        const std::string source =
            std::string("class R { u8 v; ") + body + " }\nvoid f(R@ r) {\n  r.dealloc();\n}";
        // The refusal depends on ARC, which is set on the analyzer in this callback; the source
        // alone does not decide it.
        QZAnalyzedSource arc = analyzeSource(source, [](QZSemanticAnalyzer& s) {
            s.setAllocator("heap");
            s.setArc(true);
        });
        EXPECT_EQ(locatedErrors(arc),
                  std::vector<std::string>{"3:12: `dealloc` is not called by hand under ARC — the last release of "
                                           "the object calls it"});
    }
    // The same call with ARC off is accepted, so setArc is the setting that makes the difference
    // here.
    QZAnalyzedSource manual =
        analyzeSource("class R { u8 v; void dealloc() { } }\nvoid f(R@ r) {\n  r.dealloc();\n}", [](QZSemanticAnalyzer& s) {
            s.setAllocator("heap");
            s.setArc(false);
        });
    EXPECT_EQ(locatedErrors(manual), std::vector<std::string>{}) << manual.engine->renderAll();
}

// `new` runs init once; any other call of init runs it again on a live object, and is refused
// with one error. An init handing on to another init of its class, and super.init, stay allowed.
TEST(ConversionRules, InitIsNotCalledByHandOnALiveObject) {
    // The whole message, compared for equality below, so a change of wording in the analyzer has
    // to be repeated here.
    const std::string kRefusal =
        "`init` is not called by hand — `new` runs it once as it makes the object; to set a live object again, "
        "give its class a method of its own (an init may hand on to another with init(...))";
    struct Case {
        std::string code;
        // The lines on which the refusal is expected, in the order the analyzer reports them;
        // empty for a program that is accepted.
        std::vector<uint64_t> lines;
    };
    const std::vector<Case> cases = {
        {"void f(R@ r) {\n  r.init();\n}", {3}},
        {"void f(R@ r) {\n  r.init(4);\n}", {3}},
        {"void f() {\n  R.init();\n}", {3}},
        {"class S : R { void reset() {\n  init(1);\n  self.init();\n} }", {3, 4}},
        {"class S : R { void init(u8 a, u8 b) {\n  super.init(a);\n}\n void init(u8 v) { init(v, v); }\n"
         " void init() { self.init(1, 2); } }",
         {}},
    };
    for (const Case& c : cases) {
        // R has an init without arguments and one with a u8, so r.init() and r.init(4) both find a
        // match and are refused for being calls of init, not for their arguments.
        QZAnalyzedSource a = analyzeSource("class R { u8 v; void init() { } void init(u8 x) { v = x; } }\n" + c.code,
                                           [](QZSemanticAnalyzer& s) {
                                               s.setAllocator("heap");
                                               s.setArc(true);
                                           });
        std::vector<uint64_t> lines;
        for (const QZDiagnostic& d : a.diagnostics()) {
            // Takes the refusals by exact text and keeps just their lines; columns are not checked
            // in this test.
            if (d.message() == kRefusal) lines.push_back(d.location().line());
        }
        EXPECT_EQ(lines, c.lines) << c.code << a.engine->renderAll();
        // The comparison above would miss an extra error with other wording. Equal totals show
        // that the refusals are the only errors reported.
        EXPECT_EQ(a.errors().size(), c.lines.size()) << c.code << a.engine->renderAll();
    }
}
