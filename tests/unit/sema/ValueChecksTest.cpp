// Plain mistakes that used to compile and then crash or print garbage: each is refused at its
// line and column, and the right programs beside them stay accepted.
#include <gtest/gtest.h>

#include "LocatedErrors.h"

namespace {

// A tuple taken from a method call, which no code is made for, at its line and column.
std::string kMethodTuple(const std::string& at) {
    // The position goes in front of the fixed text, so the result is one whole expected entry. For
    // a method call the column is that of its opening parenthesis, not of the object: in '  (u8 a,
    // u8 b, u8 c) = o.pair();' the o stands at column 24 and the parenthesis at 30, hence
    // kMethodTuple("6:30"). A plain function call is placed at the first letter of its name
    // instead.
    return at + ": a method call that returns several values is not supported in a tuple assignment: return them "
                "from a function instead";
}

// The text ends in a newline and so takes exactly one line of a program it is put in front of.
// Lengthening it by a line would move the expected line numbers in the tests that build on it. Its
// two u16 results make it the plain function that gives several values, beside the methods and
// object-returning functions declared there.
const std::string kDivmod = "u16, u16 divmod(u16 a, u16 b) { return a / b, a % b; }\n";

}  // namespace

// Whether a loop surrounds the statement is judged per function and per statement: an if adds no
// loop, a switch arm satisfies break but not continue, and the loop in g must leave nothing behind
// when h is checked. The accepted row covers while, the counting for and the range for, with the
// statements both nested in an if and directly in the loop.
TEST(ValueChecks, BreakAndContinueNeedALoop) {
    // A row holds a name, a program and the errors expected from it, written as line, column and
    // message; an empty list is a program that must be accepted. Lines and columns count from 1
    // inside the program text, so the newlines and the two-space indents in the strings are part
    // of the expectation.
    expectLocatedErrors({
        {"break in a function body", "void main() {\n  break;\n}", {"2:3: 'break' outside of a loop"}},
        {"continue in an if", "void main() {\n  if (1) { continue; }\n}", {"2:12: 'continue' outside of a loop"}},
        // break ends a switch arm, as in C; continue still needs a loop around the switch.
        // The switch itself is refused after its body was checked.
        {"break in a switch", "void f(u8 x) {\n  switch (x) { case 1: break; }\n}",
         {"2:3: 'switch' is not supported: write an if / else if chain"}},
        {"continue in a switch", "void f(u8 x) {\n  switch (x) { case 1: continue; }\n}",
         {"2:24: 'continue' outside of a loop", "2:3: 'switch' is not supported: write an if / else if chain"}},
        {"inside loops",
         "void f(u8 x) {\n"
         "  while (x > 1) { if (x == 5) { break; } x = x - 1; continue; }\n"
         "  for (u8 i = 0; i < 3; i++) { if (i == 1) { break; } continue; }\n"
         "  for (u8 k in 0..3) { break; }\n"
         "}",
         {}},
        {"a loop in one function does not cover another", "void g() { while (1) { break; } }\nvoid h() { break; }",
         {"2:12: 'break' outside of a loop"}},
    });
}

// The place of the error depends on the kind of store: an initialiser is refused at the start of
// its declaration, an assignment at its operator and a return at its keyword. In '  n = "text";'
// the n is at column 3 and the sign at 5, which gives 3:5.
TEST(ValueChecks, ValuesMustFitWhereTheyAreStored) {
    const std::string decls = "struct St { u8 a; }\nclass K { u8 v; }\n";
    // A compound assignment can fail at two steps. 'n += "x"' is integer plus pointer, which is
    // allowed and gives u8@, so only storing that in a u16 is refused; 'p += q' is already refused
    // by the operator, and no conversion error follows it. Among pointers, a literal 0 is accepted
    // where 5 is not, and a written cast lets an integer through.
    expectLocatedErrors({
        {"string into u8", "void f() {\n  u8 letter = \"A\";\n}", {"2:3: initialiser: cannot convert 'u8@' to 'u8'"}},
        {"string assigned to u16", "void f() {\n  u16 n = 1;\n  n = \"text\";\n}",
         {"3:5: assignment: cannot convert 'u8@' to 'u16'"}},
        {"integer into a pointer", "void f() {\n  u8@ p = 5;\n}", {"2:3: initialiser: cannot convert 'u8' to 'u8@'"}},
        {"pointer of another pointee", "void f() {\n  u8 x = 1;\n  i16@ q = &x;\n}",
         {"3:3: initialiser: cannot convert 'u8@' to 'i16@'"}},
        {"object and struct into u8", decls + "void f() {\n  St st;\n  u8 b = 0;\n  b = new K();\n  b = st;\n}",
         {"6:5: assignment: cannot convert 'K@' to 'u8'", "7:5: assignment: cannot convert 'St' to 'u8'"}},
        {"a return", "u8 f() {\n  return \"x\";\n}", {"2:3: return: cannot convert 'u8@' to 'u8'"}},
        {"compound assignments store their result",
         decls + "void f(u8@ p, u8@ q) {\n  u16 n = 1;\n  St st;\n  n += \"x\";\n  n -= st;\n  p += q;\n  p *= 2;\n}",
         {"6:5: assignment: cannot convert 'u8@' to 'u16'", "7:5: assignment: cannot convert 'St' to 'u16'",
          "8:5: Operator '+' cannot take a pointer (u8@ and u8@): only an integer may be added to or subtracted "
          "from a pointer; cast to an integer type to compute with the address",
          "9:5: Operator '*' cannot take a pointer (u8@ and u8): only an integer may be added to or subtracted "
          "from a pointer; cast to an integer type to compute with the address"}},
        {"compound assignments that convert",
         "enum E = [a, b];\nvoid f(u8@ p, u16 w, float x, E e) {\n  u8 n = 1;\n  n += w; n *= x; x += n; w <<= n;\n"
         "  p += n; p -= w; e += 1; n |= e;\n}",
         {}},
        {"what converts stays accepted",
         decls +
             "u8 arr[4];\n"
             "void f(u16 w, i8 s) {\n"
             "  u8 n = w; bool c = n + 5; i32 wide = s; float x = n; u8 back = x;\n"
             "  u8@ p = 0; u8@ q = \"text\"; u8@ r = arr; u8@ t = &n; n = w; c = w;\n"
             "  K@ k = new K(); K@ none = 0; St s1; St s2 = s1; u8 byCast = (u8)p; u8@ fromInt = (u8@)w;\n"
             "  auto a = w;\n"
             "}",
         {}},
    });
}

// Each entry of a list is received as the same value written alone into its element or field:
// an object of a class that is no subclass of the place's (or does not conform to its protocol)
// is refused at the entry, strong or weak, in an array's list, a struct's and one inside the
// other; what an object place takes alone stays accepted in a list.
TEST(ValueChecks, ListEntriesTakeTheClassRuleOfTheirPlace) {
    const std::string decls =
        "protocol Drawable { void draw(void); }\n"
        "class Item { } class Sub : Item <Drawable> { void draw(void) { } } class Other { }\n"
        "struct S { Other@ strong; weak:Other@ weakly; }\n"
        "struct T { Item@ strong; weak:Item@ weakly; }\n"
        "void f(Item@ a, Sub@ b, pointer p, bool c) {\n";
    // The column is that of the refused entry, not of the list or the declaration: in '  Other@
    // w[2] = {0, new Item()};' the 0 at column 18 passes and the new at 21 is named. Checking goes
    // on after a refusal, so 'S s = {a, a}' yields an error for the strong field and another for
    // the weak one.
    expectLocatedErrors({
        {"strong elements", decls + "  Other@ w[2] = {0, new Item()};\n}",
         {"6:21: initialiser: 'Item' is not a subclass of 'Other'"}},
        {"weak elements", decls + "  weak:Other@ w[2] = {a, 0};\n}",
         {"6:23: initialiser: 'Item' is not a subclass of 'Other'"}},
        {"a base class for a subclass", decls + "  Sub@ w[1] = {a};\n}",
         {"6:16: initialiser: 'Item' is not a subclass of 'Sub'"}},
        {"struct fields", decls + "  S s = {a, a};\n}",
         {"6:10: initialiser: 'Item' is not a subclass of 'Other'",
          "6:13: initialiser: 'Item' is not a subclass of 'Other'"}},
        {"structs in an array", decls + "  S ss[2] = {{0, 0}, {0, b}};\n}",
         {"6:26: initialiser: 'Sub' is not a subclass of 'Other'"}},
        {"a protocol not conformed to", decls + "  Drawable@ d[2] = {b, new Other()};\n}",
         {"6:24: initialiser: 'Other' does not conform to protocol 'Drawable'"}},
        {"what a place takes alone",
         decls + "  Item@ w[6] = {b, new Sub(), 0, p, c ? a : b, (Item@)p};\n"
                 "  weak:Item@ v[3] = {a, b, c ? a : b};\n  Drawable@ d[1] = {b};\n  Object@ o[2] = {a, d[0]};\n"
                 "  T t = {b, a};\n  T ts[1] = {{a, b}};\n}",
         {}},
    });
}

// Conditions and indices are located at their expression, not at the keyword or the array: 'a[9]'
// written at column 3 is refused at column 5. A string is reported under the type u8@, and as a
// pointer it would be a valid condition, though it is not a valid index.
TEST(ValueChecks, ConditionsAndIndicesHaveTheirKind) {
    // The bounds check needs both a constant index and an array of known size. Enum constants
    // count as constants: with b as 1 and c as 7, 't[b]' fits an array of 4 and 't[c]' does not. A
    // variable index is let through, and so is 'p[9]', because a pointer carries no element count.
    // The accepted 'a[3]' beside the refused 'g[3]' pins the limit to the last element.
    expectLocatedErrors({
        {"a struct as condition", "struct P { u8 x; }\nvoid f() {\n  P p;\n  if (p) { }\n  while (p) { }\n}",
         {"4:7: Condition must be a number, bool, enum or pointer (got P)",
          "5:10: Condition must be a number, bool, enum or pointer (got P)"}},
        {"scalar conditions", "enum E = [a, b];\nvoid f(u8@ p, float x, E e) { if (p) { } if (x) { } if (e) { } "
                              "while (p && x) { } u8 y = p ? 1 : 2; }",
         {}},
        {"a string as index", "void f() {\n  u8 a[4];\n  string k = \"x\";\n  a[k] = 1;\n}",
         {"4:5: Index must be an integer (got u8@)"}},
        {"constant index past the end", "u8 g[3];\nvoid f() {\n  u8 a[4];\n  a[9] = 66;\n  g[3] = 48;\n  a[3] = 1;\n}",
         {"4:5: Index 9 is outside the array of 4 elements (0 to 3)",
          "5:5: Index 3 is outside the array of 3 elements (0 to 2)"}},
        {"enum constant as index", "enum E = [a, b, c = 7];\nvoid f() {\n  u8 t[4];\n  t[b] = 1;\n  t[c] = 2;\n}",
         {"5:5: Index 7 is outside the array of 4 elements (0 to 3)"}},
        {"indices that fit or are not known", "void f(u8 i, bool b) {\n  u8 a[4];\n  u8@ p = a;\n"
                                              "  a[i] = 1; a[b] = 2; p[9] = 3; a[0] = 4;\n}",
         {}},
        // The address one past the end is the mark a loop runs up to; reading or writing there
        // is still past the end, and so is taking the address beyond it.
        {"the end mark under '&'",
         "u8 g[5];\nvoid f() {\n  u8 a[5];\n  u8@ end = &a[5];\n  u8@ gend = &g[5];\n  u8 x = a[5];\n"
         "  u8@ far = &a[6];\n  u8@ inside = &a[x + 0];\n  a[5] = @end;\n}",
         {"6:12: Index 5 is outside the array of 5 elements (0 to 4)",
          "7:16: Index 6 is outside the array of 5 elements (0 to 4)",
          "9:5: Index 5 is outside the array of 5 elements (0 to 4)"}},
    });
}

// The limit for fitting and the size suggested in the message differ by one. The 5 bytes of
// "hello" may fill an i8[5] with no room for the terminating 0, but when they do not fit a u8[4]
// the message proposes 6, the bytes plus that 0.
TEST(ValueChecks, ByteArraysTakeStrings) {
    // A string that is too long is refused at the string itself, column 11 in the global and 13 in
    // the indented local. Where the elements are wider than a byte the string is not treated as a
    // list of bytes at all, so the error is the ordinary conversion one, at the start of the
    // declaration.
    expectLocatedErrors({
        {"strings that fit, with or without their 0",
         "u8 g[8] = \"hi\";\nvoid f() {\n  u8 a[6] = \"hello\";\n  i8 b[5] = \"hello\";\n  u8 c[] = \"sized\";\n}",
         {}},
        {"a string longer than the array",
         "u8 g[3] = \"long\";\nvoid f() {\n  u8 a[4] = \"hello\";\n}",
         {"1:11: initialiser: the string of 4 bytes does not fit 'u8[3]' of 'g': give the array 5 elements (the "
          "bytes and their terminating 0)",
          "3:13: initialiser: the string of 5 bytes does not fit 'u8[4]' of 'a': give the array 6 elements (the "
          "bytes and their terminating 0)"}},
        {"a string into an array of wider elements", "void f() {\n  u16 w[6] = \"hello\";\n}",
         {"2:3: initialiser: cannot convert 'u8@' to 'u16[6]'"}},
    });
}

// A decimal fraction such as 0.1 has no exact binary form, so a float literal of it, widened to
// double, differs from the double nearest to 0.1. Values such as 0.5, 1.25 and 3.0 are the same in
// both types and draw no warning, which is why 'd = x * 0.7 + 1.5' names only 0.7.
TEST(ValueChecks, InexactFloatLiteralsMeetingDoublesAreNamed) {
    // These are warnings, so the rows go through the diagnostics helper and their entries carry
    // the severity in front. The column is that of the literal without its sign: in '  d = -1.1;'
    // the minus is at 7 and the warning at 8. A written cast to double does not silence it, since
    // the literal under the cast is still a float; 'y * 0.1' with a float y is left alone as no
    // double is involved.
    expectLocatedDiagnostics({
        {"where a double takes a float literal",
         "void g(double d) { }\ndouble h() { return 0.2; }\nvoid f(double x, float y) {\n  double d = 0.1;\n"
         "  d = -1.1;\n  g(2.3);\n  d = x * 0.7 + 1.5;\n  if (x < 0.9) { }\n}",
         {"warning 2:21: 0.2 is a float literal; write 0.2d for a double",
          "warning 4:14: 0.1 is a float literal; write 0.1d for a double",
          "warning 5:8: 1.1 is a float literal; write 1.1d for a double",
          "warning 6:5: 2.3 is a float literal; write 2.3d for a double",
          "warning 7:11: 0.7 is a float literal; write 0.7d for a double",
          "warning 8:11: 0.9 is a float literal; write 0.9d for a double"}},
        {"a compound assignment and a cast", "void f(double x) {\n  x += 0.3;\n  x = (double)0.6 + x;\n}",
         {"warning 2:8: 0.3 is a float literal; write 0.3d for a double",
          "warning 3:15: 0.6 is a float literal; write 0.6d for a double"}},
        // Exact fractions, "d" literals and float arithmetic are what they say.
        {"nothing to say",
         "void f(double x, float y) {\n  double d = 0.5;\n  d = x * 1.25 + 0.1d;\n  float z = y * 0.1;\n"
         "  double w = 3.0;\n}",
         {}},
    });
}

// Only too many entries are refused; a shorter list such as '{1}' for four elements is accepted.
// The count error stands at the opening brace of the list, while a missing or zero size is
// reported at the start of the declaration.
TEST(ValueChecks, ArraysHoldTheirInitialisers) {
    // In '{n %10}' the list holds two elements, n and the binary literal %10, whose value is 2, so
    // an array of 1 is overfilled and the message explains the reading. '{3 %1 %0}' is overfilled
    // in the same way, with 3 entries for 2 elements, but its message has only the counts because
    // the entry before the binary literal is a number and not a name.
    expectLocatedErrors({
        {"too many initialisers", "void f() {\n  u8 a[2] = {65, 66, 67};\n}",
         {"2:13: Array 'a' of 2 elements is given 3 initialisers"}},
        {"size zero", "u8 g[0];\nvoid f() {\n  u8 a[0];\n}",
         {"1:1: Array 'g' has no elements: give it a size of at least 1",
          "3:3: Array 'a' has no elements: give it a size of at least 1"}},
        {"Java's array made with new, and a pointer holding one",
         "void f() {\n  u8[] a = new u8[5];\n  u16 b[] = new u16[3];\n  u8@ c = new u8[5];\n}",
         {"2:3: Array 'a' has no size: an array made with 'new' is held by a pointer, 'u8@ a = new u8[n];'",
          "3:3: Array 'b' has no size: an array made with 'new' is held by a pointer, 'u16@ b = new u16[n];'"}},
        {"sized by the list or filling it", "u8 w[] = {1, 2, 3};\nvoid f() { u8 a[3] = {1, 2, 3}; u8 b[4] = {1}; }",
         {}},
        // A list without commas reads ' %10' after a name as one element more: the refusal says so,
        // for an array and a struct alike; after a written number the rows were meant.
        {"a binary element after a name",
         "struct Pt { u8 x; u8 y; }\nvoid f(u8 n) {\n  u8 a[1] = {n %10};\n  Pt p = {n n %1};\n"
         "  u8 r[2] = {3 %1 %0};\n}",
         {"3:13: Array 'a' of 1 elements is given 2 initialisers: ' %10' after 'n' is read as the next element, the "
          "binary number 2, since the list has no commas: the remainder is written 'n % 10' or 'n%10'",
          "4:10: Struct 'Pt' of 2 fields is given 3 initialisers: ' %1' after 'n' is read as the next element, the "
          "binary number 1, since the list has no commas: the remainder is written 'n % 1' or 'n%1'",
          "5:13: Array 'r' of 2 elements is given 3 initialisers"}},
    });
}

// An inner list longer than its row is refused at the inner list, naming the row's type (its
// typedef's name where one was written) and both counts: in a local, a global, a static, a field's
// list and rows of rows at each depth. Shorter and empty rows stay accepted, the rest zero.
TEST(ValueChecks, RowsHoldTheirInitialisers) {
    // Grid is two Long rows of two i32 each, so a list for an array of Grid is nested three deep,
    // and a refusal names the level that overflows: '{7, 8, 9}' is a Long of 2 given 3, while
    // three Long rows in one element are a Grid of 2 given 3. Rows of the table that do not start
    // with this text count their lines from 1.
    const std::string rows =
        "struct Pt { u8 x; u8 y; }\n"
        "typedef u8[2] Row;\ntypedef u16[2] Wide;\ntypedef i32[2] Long;\ntypedef float[1] Real;\n"
        "typedef Pt[1] Pts;\ntypedef Long[2] Grid;\ntypedef u8[1] One;\n";
    // The declarations take lines 1 to 8.
    expectLocatedErrors({
        {"a typedef'd row in a global and a local",
         rows + "Row gr[2] = {{1, 2, 3}, {4, 5}};\nvoid f() {\n  Row r[2] = {{1, 2, 3}, {4, 5}};\n}",
         {"9:14: Row 'Row' of 2 elements is given 3 initialisers",
          "11:15: Row 'Row' of 2 elements is given 3 initialisers"}},
        {"a row written without a typedef", "u8[3] g[2] = {{1, 2, 3}, {4, 5, 6, 7}};\nvoid f() {\n"
                                           "  u8[3] m[2] = {{1, 2, 3, 4}, {5}};\n}",
         {"1:26: Row 'u8[3]' of 3 elements is given 4 initialisers",
          "3:17: Row 'u8[3]' of 3 elements is given 4 initialisers"}},
        {"rows of wider, float and struct elements, and a static",
         rows + "void f() {\n  Wide w[1] = {{1, 2, 300}};\n  Long l[2] = {{1}, {2, 3, 4}};\n"
                "  Real x[1] = {{1.5, 2.5}};\n  Pts p[1] = {{{1, 2}, {3, 4}}};\n"
                "  static Row s[1] = {{1, 2, 3}};\n}",
         {"10:16: Row 'Wide' of 2 elements is given 3 initialisers",
          "11:21: Row 'Long' of 2 elements is given 3 initialisers",
          "12:16: Row 'Real' of 1 element is given 2 initialisers",
          "13:15: Row 'Pts' of 1 element is given 2 initialisers",
          "14:22: Row 'Row' of 2 elements is given 3 initialisers"}},
        {"a row in a struct's field, given in the struct's list",
         rows + "struct Named { u8 name[3]; Row pair; }\nNamed g = {{1, 2, 3, 4}};\n"
                "void f() {\n  Named n = {{1}, {5, 6, 7}};\n  Named ns[1] = {{{1, 2, 3, 4}, {1, 2}}};\n}",
         {"10:12: Field 'name' ('u8[3]') of 3 elements is given 4 initialisers",
          "12:19: Field 'pair' ('Row') of 2 elements is given 3 initialisers",
          "13:19: Field 'name' ('u8[3]') of 3 elements is given 4 initialisers"}},
        {"rows of rows at each depth",
         rows + "Grid g[1] = {{{1, 2}, {3, 4}, {5, 6}}};\nvoid f() {\n"
                "  Grid c[2] = {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8, 9}}};\n}",
         {"9:14: Row 'Grid' of 2 elements is given 3 initialisers",
          "11:43: Row 'Long' of 2 elements is given 3 initialisers"}},
        // The row's length however written, and an array sized by its list of rows.
        {"a row sized by an enum member, a typedef in a body, an array sized by its rows",
         "enum Axis = [X, Y, Count];\ntypedef u8[Count] Pair;\nvoid f() {\n  Pair a[1] = {{1, 2, 3}};\n"
         "  typedef u16[1] Solo;\n  Solo s[1] = {{1, 2}};\n  Pair u[] = {{1, 2}, {3, 4, 5}};\n}",
         {"4:16: Row 'Pair' of 2 elements is given 3 initialisers",
          "6:16: Row 'Solo' of 1 element is given 2 initialisers",
          "7:23: Row 'Pair' of 2 elements is given 3 initialisers"}},
        // A list without commas reads ' %10' as one element more, in a row as at the top.
        {"a binary element after a name in a row", rows + "void f(u8 n) {\n  One o[1] = {{n %10}};\n}",
         {"10:15: Row 'One' of 1 element is given 2 initialisers: ' %10' after 'n' is read as the next element, "
          "the binary number 2, since the list has no commas: the remainder is written 'n % 10' or 'n%10'"}},
        // The list of the array itself is its declaration's to report, once.
        {"too many rows", rows + "void f() {\n  Row r[1] = {{1, 2}, {3, 4, 5}};\n}",
         {"10:14: Array 'r' of 1 elements is given 2 initialisers"}},
        // A string is a row of bytes: one too long is refused as at the top.
        {"a string too long for its row", rows + "void f() {\n  Row t[2] = {\"ab\", \"abc\"};\n}",
         {"10:21: initialiser: the string of 3 bytes does not fit 'u8[2]' of 't': give the array 4 elements (the "
          "bytes and their terminating 0)"}},
        {"rows of the right length, shorter and empty",
         rows + "Row g[3] = {{1, 2}, {3}, {}};\nstruct Named { u8 name[3]; Row pair; }\n"
                "void f() {\n  Row r[3] = {{1, 2}, {3}, {}};\n  Grid c[2] = {{{1, 2}, {3}}, {}};\n"
                "  Named n = {{1, 2, 3}, {4}};\n  Row t[2] = {\"ab\", \"a\"};\n  Row u[] = {{1, 2}, {3}};\n}",
         {}},
    });
}

// Three ways of misusing results are told apart: using the value of a function that gives none,
// giving a number of targets that differs from the number of values, and taking several values
// where one belongs. Dropping results in a plain statement is fine, as 'divmod(1, 2);' shows, and
// a void function may return the call of another void function.
TEST(ValueChecks, ResultsAreUsedAsTheyAreGiven) {
    // The declarations provide a callee for the different result counts: divmod and the method
    // pair give two values, one gives a single value, and nothing and the method poke give none. A
    // tuple taken from pair is refused even when its targets match, so the last row still expects
    // that single error. Where a count error occurs too, both are listed, and the method's entry
    // for 6:30 stands after the one for 7:3.
    const std::string decls = kDivmod +
                              "void nothing() { }\n"
                              "u8 one() { return 1; }\n"
                              "class O { void poke() { } u8, u8 pair() { return 1, 2; } }\n";
    // The declarations take lines 1 to 4.
    expectLocatedErrors({
        {"void initialiser", decls + "void f() {\n  u8 x = nothing();\n}", {"6:10: 'nothing' returns no value to use"}},
        {"void operand", decls + "void f(O@ o) {\n  u8 y = o.poke() + 1;\n}", {"6:16: 'poke' returns no value to use"}},
        {"void assigned, returned and tested",
         decls + "u8 g(u8 a) {\n  a = nothing();\n  if (nothing()) { }\n  return nothing();\n}",
         {"6:7: 'nothing' returns no value to use", "7:7: 'nothing' returns no value to use",
          "8:10: 'nothing' returns no value to use"}},
        {"more targets than values", decls + "void f() {\n  (u8 a, u8 b) = one();\n}",
         {"6:3: 'one' returns 1 value but 2 targets are given"}},
        {"more targets than a method or a plain value gives",
         decls + "void f(O@ o, u8 x, u8 y) {\n  (u8 a, u8 b, u8 c) = o.pair();\n  (x, y) = 5;\n}",
         {"6:3: 'pair' returns 2 values but 3 targets are given",
          "7:3: 2 targets are given but the value is one: only a call can give several", kMethodTuple("6:30")}},
        // One declared target would keep the first value and drop the others unseen.
        {"one target for several values",
         decls + "void f(O@ o) {\n  (u16 q) = divmod(47, 5);\n  (u8 a) = o.pair();\n}",
         {"6:3: 'divmod' returns 2 values but 1 target is given", "7:3: 'pair' returns 2 values but 1 target is given",
          kMethodTuple("7:18")}},
        {"one target for one value", decls + "void f(u8 x) {\n  (u8 a) = one();\n  (x) = one();\n}",
         {"6:3: one target takes one value as a plain declaration or assignment does: write it without the "
          "parentheses"}},
        {"several values as one",
         decls + "void f(O@ o) {\n  u16 q = divmod(47, 5);\n  u8 s = o.pair() + 1;\n  take(divmod(1, 2));\n}\n"
                 "void take(u16 v) { }",
         {"6:11: 'divmod' returns 2 values where one is needed: take them with '(a, b) = divmod(...)'",
          "7:16: 'pair' returns 2 values where one is needed: take them with '(a, b) = pair(...)'",
          "8:8: 'divmod' returns 2 values where one is needed: take them with '(a, b) = divmod(...)'"}},
        {"results taken as given",
         decls + "void f(O@ o) {\n  (u16 q, u16 r) = divmod(47, 5);\n  (u8 a, u8 b) = o.pair();\n"
                 "  nothing();\n  divmod(1, 2);\n  u8 v = one() + 1;\n}\nvoid g() { return nothing(); }",
         {kMethodTuple("7:24")}},
    });
}

// A cast, a conditional's arm and the object a member is read from or a method called on each
// take one value, whatever its type: a call of several is refused there as in an initialiser.
TEST(ValueChecks, SeveralValuesAreRefusedWhereverOneIsTaken) {
    // The first value of two is an Item@, so 'two(1).id' and '(Item@)two(1)' would look right if
    // the first value were quietly taken and the u8 dropped. That makes these rows show that the
    // number of values is checked, not just whether the first type suits. The function one returns
    // the same object type alone and serves the accepted row.
    const std::string decls = kDivmod +
                              "class Item { u8 id; u8 get() { return id; } }\n"
                              "Item@, u8 two(u8 k) { return new Item(), k; }\n"
                              "Item@ one() { return new Item(); }\n";
    // The count in the text is fixed at 2, so this fits only callees that return two values, as
    // divmod and two do. A return that would forward all values gets a different message and is
    // written out in its row; first, which returns a single u8, gets this one.
    auto several = [](const std::string& at, const std::string& callee) {
        // For example, several("6:16", "divmod") gives the place, then that 'divmod' returns 2
        // values where one is needed, then the advice to write '(a, b) = divmod(...)'. The callee
        // therefore appears twice and must be spelt as in the program.
        return at + ": '" + callee + "' returns 2 values where one is needed: take them with '(a, b) = " + callee +
               "(...)'";
    };
    // The declarations take lines 1 to 4.
    expectLocatedErrors({
        {"casts to a number, an object, a checked object and a plain pointer",
         decls + "void f() {\n  u16 z = (u16)divmod(3, 1);\n  Item@ a = (Item@)two(1);\n"
                 "  Item@ b = (Item@?)two(1);\n  pointer p = (pointer)two(1);\n  z = (u8)divmod(1, 2);\n}",
         {several("6:16", "divmod"), several("7:20", "two"), several("8:21", "two"), several("9:24", "two"),
          several("10:11", "divmod")}},
        {"conditional arms in a value and as a statement",
         decls + "void f(bool c) {\n  u16 x = c ? divmod(1, 2) : 5;\n  c ? two(1) : two(2);\n}",
         {several("6:15", "divmod"), several("7:7", "two"), several("7:16", "two")}},
        {"field read and method called on the call",
         decls + "void f() {\n  u8 a = two(1).id;\n  u8 b = two(2).get();\n  two(3).get();\n}",
         {several("6:10", "two"), several("7:10", "two"), several("8:3", "two")}},
        // No code passes a call's values on as they are: they are named and returned so.
        {"several values returned as they are",
         decls + "Item@, u8 fwd() {\n  return two(1);\n}\nu8 first() {\n  return two(2);\n}",
         {"6:10: 'two' returns 2 values, which a return does not pass on as they are: take them with '(a, b) = "
          "two(...)' and return them with 'return a, b;'",
          several("9:10", "two")}},
        {"one value in the same places",
         decls + "void f(bool c) {\n  u16 z = (u16)one().id;\n  Item@ a = c ? one() : (Item@)one();\n"
                 "  u8 b = one().get();\n  two(1);\n  (Item@ d, u8 n) = two(2);\n}",
         {}},
    });
}

// Assigning to a name that is a method and not an ivar goes to a setter whose name is set plus the
// property name with a capital first letter, so count leads to setCount and size to setSize. The
// setter's parameter decides whether the value is accepted.
TEST(ValueChecks, PropertiesAreSetThroughASetterThatTakesTheValue) {
    const std::string box =
        "class Box { u8 n; u8 count() { return n; } void setCount(u8 v) { n = v; } u8 size() { return 1; } }\n";
    // Both refusals stand at the assignment sign: after 'b.count' that is column 11, after the
    // shorter 'b.size' column 10. A value of the wrong type is reported as a failed overload match
    // on setCount, not as a conversion error. 'b.count += 1' is accepted for a property that has
    // both the getter and the setter.
    expectLocatedErrors({
        {"setter of another type", box + "void f(Box@ b) {\n  b.count = \"x\";\n}",
         {"3:11: No overload of 'Box.setCount' matches argument types (u8@)"}},
        {"a getter without setter", box + "void f(Box@ b) {\n  b.size = 3;\n}",
         {"3:10: Property 'size' of 'Box' has no setter 'setSize'"}},
        {"setter and ivar accept", box + "void f(Box@ b) { b.count = 4; b.n = 5; b.count += 1; }", {}},
    });
}

// An integer may stand on either side of a plus, so '2 + p' is as good as 'p + 1', and pointers
// may be compared and used with '&&'. Multiplying is refused until the pointer is cast to an
// integer, as in '(u16)p * 2'.
TEST(ValueChecks, PointerArithmeticMeansSomething) {
    // This is the common end of the operator messages, after the part that names the operator and
    // both operand types. It is a plain character pointer, so the front part has to be made a
    // std::string before the two can be joined with a plus.
    const char* const tail = ": only an integer may be added to or subtracted from a pointer; cast to an integer "
                             "type to compute with the address";
    // An operator error is placed at the operator: in '  u8@ r = p + q;' that is column 13. The
    // literal 2 is named by its own type u8 in the message. Taking an address needs something
    // stored, hence '&65' is refused while '&arr[1]', '&s.a' and '&@p' are accepted.
    expectLocatedErrors({
        {"pointer plus pointer", "void f(u8@ p, u8@ q) {\n  u8@ r = p + q;\n}",
         {std::string("2:13: Operator '+' cannot take a pointer (u8@ and u8@)") + tail}},
        {"pointer times two", "void f(u8@ p) {\n  u8@ r = p * 2;\n}",
         {std::string("2:13: Operator '*' cannot take a pointer (u8@ and u8)") + tail}},
        {"address of a literal", "void f() {\n  u8@ p = &65;\n}",
         {"2:11: '&' needs a place to take the address of: a variable, a member, an element or '@pointer'"}},
        {"what pointers do",
         "struct S { u8 a; }\nu8 arr[4];\n"
         "void f(u8@ p, u8@ q, S s) { u8@ r = p + 1; r = 2 + p; r = p - 1; bool same = p == q; "
         "bool less = p < q; bool both = p && q; u8@ e = &arr[1]; u8@ m = &s.a; u8@ d = &@p; u8@ n = arr + 1; "
         "u16 i = (u16)p * 2; }",
         {}},
    });
}

// A compound assignment is refused where its long form is: no pointer or enum takes a float sum.
TEST(ValueChecks, PointersAndEnumsTakeNoFloatStep) {
    expectLocatedErrors({
        {"pointer stepped by a float", "void f(u8@ p) {\n  p += 1.5;\n  p = p + 1.5;\n}",
         {"2:5: assignment: cannot convert 'float' to 'u8@'", "3:5: assignment: cannot convert 'float' to 'u8@'"}},
        {"wide pointer stepped back by a float variable", "void f(u16@ w, float g) {\n  w -= g;\n}",
         {"2:5: assignment: cannot convert 'float' to 'u16@'"}},
        {"enum stepped by a double", "enum E = [A, B];\nvoid f(E e) {\n  e += 1.0d;\n}",
         {"3:5: assignment: cannot convert 'double' to 'E'"}},
        {"integer steps stay", "enum E = [A, B];\nvoid f(u8@ p, E e) { p += 2; p -= 1; e += 1; }", {}},
    });
}

// Globals and the members of all enums share one set of names, so Off in a second enum collides
// although the enums differ, and a global Armed collides with an enum member of that name. The
// later definition is the one refused.
TEST(ValueChecks, RedefinitionsNameBothPlaces) {
    // The lists here hold only the error itself. The accompanying message about the first
    // definition is not an entry, which is why the same two globals are analysed again below and
    // their full diagnostics read.
    expectLocatedErrors({
        {"two classes", "class Point { u8 x; u8 y; }\nclass Point { u16 x; }", {"2:1: Redefinition of 'Point'"}},
        {"two globals", "u8 level = 65;\nu16 level = 66;", {"2:1: Redefinition of 'level'"}},
        {"one member in two enums", "enum Power = [On, Off];\nenum Alarm = [Armed, Off = 5];",
         {"2:22: Redefinition of 'Off'"}},
        {"a global and an enum member", "u8 Armed;\nenum Alarm = [Armed];", {"2:15: Redefinition of 'Armed'"}},
    });
    QZAnalyzedSource a = analyzeSource("u8 level = 65;\nu16 level = 66;");
    // This has to stop the test on failure, because the lines after it read the second entry,
    // which would lie outside a shorter list. The two are the redefinition error and the message
    // that points back to the first definition.
    ASSERT_EQ(a.diagnostics().size(), 2u);
    EXPECT_EQ(a.diagnostics()[1].message(), "Previous definition of 'level' was here");
    EXPECT_EQ(a.diagnostics()[1].location().line(), 1u);

    // One file included twice gives the same declarations from the same place: no redefinition.
    const std::string shared = "#line 1 \"shared.qz\"\nclass Point { u8 x; }\nu8 level;\nenum Power = [On, Off];\n";
    // The #line directive gives the text that follows a file name and restarts its line count. The
    // first row repeats the text up to the word enum, so Point and level come twice from the same
    // file and line and count as one declaration. In the second row an identical Point comes from
    // other.qz, and is refused at 1:1, counted within that file.
    expectLocatedErrors({
        {"a file read twice", shared + shared.substr(0, shared.find("enum")), {}},
        {"the same text from two places", shared + "#line 1 \"other.qz\"\nclass Point { u8 x; }\n",
         {"1:1: Redefinition of 'Point'"}},
    });
}

// A repeated parameter is located at its name, a repeated or redeclared ivar at the start of its
// declaration: '       u8 a' gives column 11, while ' u16 x;' gives column 2.
TEST(ValueChecks, ErrorsHaveTheirPlace) {
    // In the ivar row, C inherits from B without declaring anything, so B's clash with A must be
    // reported for B alone and not again for C. The last two rows expect a call of a variable or
    // an enum constant to say what the name is, which requires that the name was found before the
    // call was refused.
    expectLocatedErrors({
        {"duplicate parameter", "u8 mix(u8 a,\n       u8 a) { return a; }", {"2:11: Redefinition of 'a'"}},
        {"duplicate method parameter", "class K { void m(u8 a, u8 a) { } }", {"1:27: Redefinition of 'a'"}},
        {"redeclared ivar, once", "class A { u8 x; }\nclass B : A { u8 x; }\nclass C : B { }",
         {"2:15: Subclass 'B' redeclares ivar 'x' inherited from 'A'"}},
        {"ivar twice in one class", "class A { u8 x;\n u16 x; }", {"2:2: Redefinition of 'x'"}},
        {"calling a local variable", "void f() {\n  u8 count = 1;\n  count(1);\n}",
         {"3:3: 'count' is a variable of type 'u8', not a function"}},
        {"calling an enum constant", "enum E = [red];\nvoid f() {\n  red();\n}",
         {"3:3: 'red' is an enum constant, not a function"}},
    });
}
