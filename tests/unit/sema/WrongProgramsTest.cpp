// Programs that used to compile and then run wrong: operators on whole struct values, a struct
// declared twice, deallocs the last release cannot call, new objects handed out through weak
// results, `auto` copies of arrays, instance variables reached through the class name and
// constants an integer type cannot hold. Each is reported at its line and column; the right
// programs beside them stay quiet.
#include <gtest/gtest.h>

#include "LocatedErrors.h"
#include "frontend/EnumType.h"

namespace {

const std::string kVec = "struct V { u8 a; u8 b; }\n";

// Builds the message expected when an operator meets a whole struct or class value. The position
// is "line:column" of the operator, not of the operand: in "  V s = p + q;" the p stands at column
// 9 and the + at 11, so the caller passes "3:11".
std::string computeOn(const std::string& at, const char* op, const char* type) {
    // The wording turns on the type's name: "K" reads as a class instance and any other name as a
    // struct. A test that uses a class of another name would get the wrong text from here. The
    // conversion to std::string makes this a comparison of text and not of two pointers.
    return at + ": operator '" + op + "' cannot compute on a '" + type + "' value: a " +
           (std::string(type) == "K" ? "class instance" : "struct") + " is not a number; compute with its fields one by one";
}

}  // namespace

// Each wrong statement is expected to give one error, at its operator. The refused value is then
// also stored, in a V or in a u16, and that must not add a second message about the types. The
// accepted case holds the neighbours that look alike: arithmetic on fields, a step on a pointer to
// a struct, a copy through such a pointer, and a peek through a u16 address.
TEST(WrongPrograms, OperatorsOnWholeStructValuesAreRefused) {
    // A case is a name, a source and the complete list of messages, each beginning with its
    // position. An empty list says that the source must give none. Unlike the lists for
    // expectLocatedDiagnostics further down, these carry no severity word.
    expectLocatedErrors({
        {"arithmetic and bit operators",
         kVec + "void f(V p, V q) {\n  V s = p + q;\n  s = p * q;\n  s = p - q;\n  s = p / q;\n  s = p & q;\n"
                "  s = p << 1;\n  u16 n = p + 1;\n}",
         {computeOn("3:11", "+", "V"), computeOn("4:9", "*", "V"), computeOn("5:9", "-", "V"),
          computeOn("6:9", "/", "V"), computeOn("7:9", "&", "V"), computeOn("8:9", "<<", "V"),
          computeOn("9:13", "+", "V")}},
        {"unary minus and complement", kVec + "void f(V p) {\n  V t = -p;\n  V u = ~p;\n}",
         {computeOn("3:9", "-", "V"), computeOn("4:9", "~", "V")}},
        {"a class instance by value", "class K { u8 v; }\nvoid f() {\n  K a;\n  K b;\n  u16 n = a + b;\n}",
         {computeOn("5:13", "+", "K")}},
        {"logical operators test a truth, which a struct has not",
         kVec + "void f(V p, V q) {\n  bool w = p && q;\n  bool x = 1 || p;\n}",
         {"3:14: '&&' cannot test a 'V' value: test one of its fields",
          "4:14: '||' cannot test a 'V' value: test one of its fields"}},
        {"'@' on a struct value reads no memory of it",
         kVec + "void f(V p) {\n  u8 z = @p;\n}",
         {"3:10: '@' needs a pointer, and 'p' is a 'V' value: read its fields ('p.x'), or take its address ('&p')"}},
        {"fields, pointers to structs and the peek stay accepted",
         kVec +
             "void f(V p, V q, V@ r, u16 addr) {\n"
             "  u8 s = p.a + q.b * 2;\n  bool t = p.a && q.b;\n  V@ next = r + 1;\n  V copy = @r;\n"
             "  u8 peek = @addr;\n  u8 neg = -p.a;\n"
             "}",
         {}},
    });
}

// Every operator with a struct on either side: `1 + p` is as wrong as `p + 1`, and each is
// refused at its operator.
TEST(WrongPrograms, AStructOnEitherSideOfEachOperatorIsRefused) {
    // These ten share one message, that of a value which cannot be computed on. The logical
    // operators have a message of their own and get a loop of their own.
    const char* arithmetic[] = {"+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>"};
    std::vector<LocatedCase> cases;
    for (const char* op : arithmetic) {
        // The operator has to be a std::string here, because two string literals or character
        // pointers cannot be joined with +. The pointer itself still goes to computeOn.
        const std::string o = op;
        // "  u16 n = p OP 1;" and "  u16 m = 1 OP p;": the operator starts at column 13 in both
        cases.push_back({"'" + o + "' with the struct on the left, then on the right",
                         kVec + "void f(V p) {\n  u16 n = p " + o + " 1;\n  u16 m = 1 " + o + " p;\n}",
                         {computeOn("3:13", op, "V"), computeOn("4:13", op, "V")}});
    }
    // && and || test a truth instead of computing a number, so the message asks for a field to
    // test. The results are declared bool, one letter longer than u16, which moves the operator
    // from column 13 to column 14.
    for (const char* op : {"&&", "||"}) {
        const std::string o = op;
        cases.push_back({"'" + o + "' with the struct on the left, then on the right",
                         kVec + "void f(V p) {\n  bool n = p " + o + " 1;\n  bool m = 1 " + o + " p;\n}",
                         {"3:14: '" + o + "' cannot test a 'V' value: test one of its fields",
                          "4:14: '" + o + "' cannot test a 'V' value: test one of its fields"}});
    }
    // Twelve sources in one call, two errors expected from each. Building them in loops keeps the
    // left and right forms of an operator together, so an operator that is checked on one side
    // only shows up by its name.
    expectLocatedErrors(cases);
}

// Structs and classes share one set of names, so a struct and a class of the same name clash
// whichever comes first. The error stands at the later declaration and a note leads back to the
// earlier one. In the first case the two versions of Rec list their fields in another order and
// width, so what r->hp reads would depend on which of them won.
TEST(WrongPrograms, AStructNameIsDeclaredOnce) {
    // Here each expected line begins with its severity, and the notes are part of the list. In the
    // struct and class case both s.w and s.h are used, a field of each version, and neither may be
    // reported: the one error at the redefinition has to be enough.
    expectLocatedDiagnostics({
        {"a struct declared twice",
         "struct Rec { u8 hp; u8 max; }\nvoid heal(Rec@ r) { r->hp = r->max; }\nstruct Rec { u16 max; u8 hp; }\n",
         {"error 3:1: Redefinition of 'Rec'", "note 1:1: Previous definition of 'Rec' was here"}},
        // One error at the later declaration, and no "No member" at each use after it.
        {"a struct and then a class of the name",
         "struct Shape { u8 w; }\nclass Shape { u8 h; }\nvoid f() {\n  Shape s;\n  s.w = 3;\n  s.h = 4;\n}",
         {"error 2:1: Redefinition of 'Shape'", "note 1:1: Previous definition of 'Shape' was here"}},
        {"a class and then a struct of the name",
         "class Shape { u8 h; }\nstruct Shape { u8 w; }\nvoid f(Shape@ s) {\n  s->w = 3;\n}",
         {"error 2:1: Redefinition of 'Shape'", "note 1:1: Previous definition of 'Shape' was here"}},
        {"structs of different names", "struct A { u8 x; }\nstruct B { u8 x; }\nclass C { A a; }\n", {}},
    });
}

// The last release runs dealloc by itself, with no arguments and nobody to take a result, so only
// one shape can work. Each refused case breaks a single rule and expects a single error. A
// subclass may declare its own dealloc next to its parent's, which the last case keeps quiet.
TEST(WrongPrograms, ADeallocTakesNothingAndGivesNothing) {
    // Shared ending of the three messages, so that the wording is changed in one place.
    const std::string fix = "; declare it 'void dealloc()'";
    // The position is that of the result type. "class A { u8 v; " is 16 characters, which puts
    // void at column 17; in the static case the word static stands there and void follows at
    // column 24, where the error is expected.
    expectLocatedErrors({
        {"parameters", "class A { u8 v; void dealloc(u16 a, u8 why) { } }\n",
         {"1:17: 'dealloc' cannot take parameters: the last release calls it with none; keep what it needs in "
          "instance variables" + fix}},
        {"a result", "class B { u8 v; u8 dealloc() { return 1; } }\n",
         {"1:17: 'dealloc' cannot return a value: nothing receives it" + fix}},
        {"static", "class C { u8 v; static void dealloc() { } }\n",
         {"1:24: 'dealloc' cannot be static: it runs on each object as the object is freed" + fix}},
        {"the right shape, in a class and its subclass",
         "class P { u8 v; void dealloc() { v = 0; } }\nclass Q : P { u8 w; void dealloc() { w = 0; } }\n", {}},
    });
}

// A function with a weak result may pass on an object that something else holds, but not one that
// only it holds. To tell them apart the check has to follow the value: through a cast, through a
// local, and into the function or method that is called. In the relay case c() returns relay(),
// which returns fresh(), which returns a new object, so the error belongs to c(). The strong
// functions on the way are quiet, because their results do hold a reference.
TEST(WrongPrograms, AWeakResultCannotHandOutAnObjectOnlyTheFunctionHolds) {
    const std::string decls = "class N { u8 v; }\nN@ keep;\nclass Box { N@ item; }\n";
    // Only the text after the position. It is the same for each way the object can get there,
    // since the remedy is the same: a strong result.
    const std::string dies = ": nothing keeps the new object alive: return 'N@' (a weak result holds no reference, "
                             "so the object is freed as the function returns)";
    // The error stands at the returned value. In the quiet case kept() creates an object too, but
    // stores it in keep before returning it, so it outlives the call. viaStrongGetter() calls a
    // function with a strong result that only hands on a field, which shows that the result type
    // alone must not decide. loop() returns keep or its own result: the check has to come to an
    // end on such a recursion and must not take it for a new object.
    expectLocatedErrors({
        {"a new object", decls + "weak:N@ make() { return new N(); }\n", {"4:25" + dies}},
        {"a cast new object", decls + "weak:N@ make() { return (N@)new N(); }\n", {"4:25" + dies}},
        {"a local that alone holds a new object",
         decls + "weak:N@ make() {\n  N@ o = new N();\n  o.v = 3;\n  return o;\n}\n", {"7:10" + dies}},
        {"a method's result", decls + "class F { weak:N@ make() { return new N(); } }\n", {"4:35" + dies}},
        {"a call of a function that returns a new object, directly, through a local and two calls deep",
         decls +
             "N@ fresh() { return new N(); }\n"
             "N@ built() {\n  N@ o = new N();\n  o.v = 1;\n  return o;\n}\n"
             "N@ relay() { return fresh(); }\n"
             "weak:N@ a() { return fresh(); }\n"
             "weak:N@ b() { return built(); }\n"
             "weak:N@ c() { return relay(); }\n"
             "weak:N@ d() {\n  N@ o = fresh();\n  return o;\n}\n",
         {"11:22" + dies, "12:22" + dies, "13:22" + dies, "16:10" + dies}},
        {"a call of a method that returns a new object",
         decls + "class F {\n  N@ make() { return new N(); }\n  weak:N@ viaSelf() { return make(); }\n}\n"
                 "weak:N@ viaObject(F@ f) { return f.make(); }\n",
         {"6:30" + dies, "8:40" + dies}},
        {"borrowed objects stay legal",
         decls +
             "weak:N@ fromGlobal() { return keep; }\n"
             "weak:N@ param(N@ p) { return p; }\n"
             "weak:N@ field(Box@ b) { return b.item; }\n"
             "weak:N@ kept() {\n  N@ o = new N();\n  keep = o;\n  return o;\n}\n"
             "weak:N@ borrowedLocal() {\n  N@ o = keep;\n  return o;\n}\n"
             "N@ strong() { return new N(); }\n"
             "N@ held(Box@ b) { return b.item; }\n"
             "weak:N@ peek(Box@ b) { return b.item; }\n"
             "weak:N@ viaStrongGetter(Box@ b) { return held(b); }\n"
             "weak:N@ viaWeakGetter(Box@ b) { return peek(b); }\n"
             "N@ loop(u8 n) { return n == 0 ? keep : loop(n - 1); }\n"
             "weak:N@ viaRecursion() { return loop(3); }\n"
             "class G { Box@ box; N@ item() { return box.item; } weak:N@ first() { return item(); } }\n",
         {}},
    });
}

// auto takes the type of its initialiser, and for an array that would be a copy of the whole
// array, which the language refuses. Written with a pointer type the same initialiser is accepted,
// as u16@ p = buf in the last case shows, so the message for auto offers that form.
TEST(WrongPrograms, AutoOfAnArrayIsRefusedAsAWholeArrayCopy) {
    // Both errors stand at column 3, where the declaration begins, and not at the initialiser.
    // Only the auto case gets the hint with the pointer; someone who wrote u8 p[4] has asked for
    // an array and is told to copy the elements. An auto made from &buf[1] is a pointer and one
    // made from buf[2] is an element, so neither copies an array.
    expectLocatedErrors({
        {"auto of an array",
         "void f() {\n  u8 buf[4];\n  auto p = buf;\n  p[0] = 65;\n}",
         {"3:3: initialiser: an array cannot be assigned as a whole (u8[4] to auto): copy it element by element, or "
          "write 'u8@ p = buf;' for a pointer to its elements"}},
        {"the explicit copy keeps its message",
         "void f() {\n  u8 buf[4];\n  u8 p[4] = buf;\n}",
         {"3:3: initialiser: an array cannot be assigned as a whole (u8[4] to u8[4]): copy it element by element"}},
        {"pointers and elements",
         "void f() {\n  u16 buf[4];\n  u16@ p = buf;\n  auto q = &buf[1];\n  auto e = buf[2];\n  q[0] = e;\n}", {}},
    });
}

// A list in braces fills a declaration; assigned later it was handed to the lowering, which
// could not translate it.
TEST(WrongPrograms, AListInBracesIsNoValueToAssign) {
    // The same braces are accepted twice in this source, where a and v are declared, and refused
    // twice where they are assigned afterwards. The error stands at the opening brace, column 7.
    // The hint is spelled for the target: 'a[0] = ...;' for the array and, for the struct, its
    // first field in 'v.a = ...;'.
    expectLocatedErrors({
        {"an array and a struct assigned a list",
         kVec + "void f() {\n  u8 a[3] = {1, 2, 3};\n  a = {4, 5, 6};\n  V v = {1, 2};\n  v = {3, 4};\n}",
         {"4:7: assignment: a list in braces only initialises a variable in its declaration: assign the elements "
          "one by one ('a[0] = ...;')",
          "6:7: assignment: a list in braces only initialises a variable in its declaration: assign the elements "
          "one by one ('v.a = ...;')"}},
    });
}

// The word static on an instance variable changes nothing, so made stays a variable of each
// object. That is why i.made = 4 is quiet while Item.made is refused, both when it is written and
// when it is read. A static method is another matter: Item.create() through the class name is
// accepted in the same source.
TEST(WrongPrograms, InstanceVariablesBelongToObjects) {
    // The warning stands at the variable's type, column 10, just after the word static. The errors
    // stand at the dot: in "  Item.made = 3;" the name fills columns 3 to 6 and the dot is at 7.
    // The hint builds an example object from the class name, 'item' for Item.
    expectLocatedDiagnostics({
        {"static on an instance variable, and the variable through the class name",
         "class Item {\n  static u8 made;\n  u8 v;\n  static Item@ create() { return new Item(); }\n}\n"
         "void f() {\n  Item.made = 3;\n  u8 n = Item.made;\n  Item@ i = Item.create();\n  i.made = 4;\n}",
         {"warning 2:10: 'static' on instance variable 'made' has no effect: each 'Item' object has its own "
          "'made'; for one value shared by all, declare a global outside the class",
          "error 7:7: 'Item.made' names the class, and 'made' belongs to each 'Item' object: reach it through an "
          "object ('item.made' for an 'Item@ item'), or keep one value shared by all in a global declared outside "
          "the class",
          "error 8:14: 'Item.made' names the class, and 'made' belongs to each 'Item' object: reach it through an "
          "object ('item.made' for an 'Item@ item'), or keep one value shared by all in a global declared outside "
          "the class"}},
    });
}

// What is stored is the value's low bits, read in the type of the place, and the messages have to
// name exactly that number. 1000 in a u8 leaves 1000 - 3 * 256 = 232; -200 in an i8 leaves -200 +
// 256 = 56; 40000 in an i16 leaves 40000 - 65536 = -25536. How a number is written matters as
// well: 200 in an i8 is warned of, while a hexadecimal, binary or cast form of such a value is
// taken as the bits that are meant and stays quiet.
TEST(WrongPrograms, ConstantsThatTheirTypeCannotHold) {
    // Constant expressions are folded before they are judged, so 200 + 100 is reported as 300, at
    // its operator. A comparison with the constant first is turned round in the message: 300 > j
    // is reported as 'j < 300'. Past 32 bits the report stands at the operator that first leaves
    // the range: 1000 * 60 * 60 * 24 is 86400000 and fits, so only the last * is named, and
    // 31536000000 - 7 * 4294967296 gives the 1471228928. Half of 5000000000 fits a u32 again and
    // stays quiet.
    expectLocatedDiagnostics({
        {"stored constants",
         "void f() {\n  u8 x = 1000;\n  i8 y = -200;\n  u32 big = 5000000000;\n  x = 300;\n  x = 200 + 100;\n}",
         {"warning 2:10: constant 1000 does not fit 'u8': it is stored as 232",
          "warning 3:10: constant -200 does not fit 'i8': it is stored as 56",
          "warning 4:13: constant 5000000000 does not fit 'u32': it is stored as 705032704",
          "warning 5:7: constant 300 does not fit 'u8': it is stored as 44",
          "warning 6:11: constant 300 does not fit 'u8': it is stored as 44"}},
        {"a return, a list element and an argument",
         "i16 f() { return 40000 * 2; }\nu8 table[2] = {1, 256};\nvoid g(u8 c) { }\nvoid h() { g(70000); }\n",
         {"warning 1:24: constant 80000 does not fit 'i16': it is stored as 14464",
          "warning 2:19: constant 256 does not fit 'u8': it is stored as 0",
          "warning 4:14: constant 70000 does not fit 'u8': it is stored as 112"}},
        {"comparisons the variable's type fixes",
         "struct S { u8 n; }\nvoid f(S s) {\n  for (u8 i = 0; i < 300; i++) { }\n  u8 j = 4;\n"
         "  if (j >= 0) { }\n  if (j == 256) { }\n  if (300 > j) { }\n  if (s.n <= 255) { }\n  i8 k = 1;\n"
         "  if (k < -128) { }\n}",
         {"warning 3:20: 'i' is a u8, so 'i < 300' is always true",
          "warning 5:9: 'j' is a u8, so 'j >= 0' is always true",
          "warning 6:9: 'j' is a u8, so 'j == 256' is always false",
          "warning 7:11: 'j' is a u8, so 'j < 300' is always true",
          "warning 8:11: 's.n' is a u8, so 's.n <= 255' is always true",
          "warning 10:9: 'k' is a i8, so 'k < -128' is always false"}},
        // An unsigned value is above every negative number; a constant of its type says nothing.
        {"an unsigned value ordered against a negative number",
         "void f(u8 b, u16 w, u32 d) {\n  if (b > -1) { }\n  if (-1 < b) { }\n  if (w <= -300) { }\n"
         "  if (d >= -70000) { }\n  if ((u8)250 > -1) { }\n}",
         {"warning 2:9: 'b' is a u8, so 'b > -1' is always true",
          "warning 3:10: 'b' is a u8, so 'b > -1' is always true",
          "warning 4:9: 'w' is a u16, so 'w <= -300' is always false",
          "warning 5:9: 'd' is a u32, so 'd >= -70000' is always true"}},
        // A signed and an unsigned value compare by value; a negative or complemented written
        // number against an unsigned one is the bit pattern meant, and says nothing.
        {"a constant of the other sign beyond the type, and 32-bit operands of both signs",
         "void f(i8 k, u8 b, i16 s, i32 x, u32 y) {\n  if (k < 200) { }\n  if (k != 255) { }\n"
         "  if (s < 40000) { }\n  if (200 >= k) { }\n  if (x < y) { }\n  if (b == ~$0F) { }\n  if (b == -1) { }\n"
         "  if (k < b) { }\n  if (s >= (u16)b) { }\n}",
         {"warning 2:9: 'k' is a i8, so 'k < 200' is always true",
          "warning 3:9: 'k' is a i8, so 'k != 255' is always true",
          "warning 4:9: 's' is a i16, so 's < 40000' is always true",
          "warning 5:11: 'k' is a i8, so 'k <= 200' is always true",
          "warning 6:9: 'i32' and 'u32' are compared as 'i32': a 'u32' above 2147483647 reads as negative; "
          "cast one side to the type meant"}},
        {"a character constant and a compound assignment",
         "void f(u8 x, u16 w, i8 k) {\n  u8 c = 'A' + 200;\n  x += 1000;\n  x -= 256;\n  x *= 300;\n"
         "  w += 70000;\n}",
         {"warning 2:14: constant 265 does not fit 'u8': it is stored as 9",
          "warning 3:8: constant 1000 does not fit 'u8': it is stored as 232",
          "warning 4:8: constant 256 does not fit 'u8': it is stored as 0",
          "warning 5:8: constant 300 does not fit 'u8': it is stored as 44",
          "warning 6:8: constant 70000 does not fit 'u16': it is stored as 4464"}},
        // `x op= e` is warned of as `x = x op e` is: a written operand the place cannot hold, and
        // 32-bit operands of both signs; an operand wider than the place is narrowed by choice.
        {"a compound assignment and its long form alike",
         "void f(u8 x, u8 y, u16 w, u32 big, i32 s) {\n  x = x + 1000;\n  x += 1000;\n  x = y * 300;\n"
         "  w = x + 70000;\n  big += s;\n  big = big / s;\n  x = w + 1000;\n  x = x - 255;\n}",
         {"warning 2:11: constant 1000 does not fit 'u8': it is stored as 232",
          "warning 3:8: constant 1000 does not fit 'u8': it is stored as 232",
          "warning 4:11: constant 300 does not fit 'u8': it is stored as 44",
          "warning 5:11: constant 70000 does not fit 'u16': it is stored as 4464",
          "warning 6:7: 'u32' and 'i32' are computed in 'i32': a 'u32' above 2147483647 reads as negative; "
          "cast one side to the type meant",
          "warning 7:13: 'u32' and 'i32' are computed in 'i32': a 'u32' above 2147483647 reads as negative; "
          "cast one side to the type meant"}},
        // Narrowing a variable is the program's choice; bit patterns and casts say what they mean.
        {"quiet",
         "void f(u16 w, i16 s) {\n  u8 n = w;\n  i8 m = s;\n  u8 all = -1;\n  i8 top = $FF;\n  u16 mask = $FFFF;\n"
         "  u8 low = (u8)1000;\n  i32 small = -2147483648;\n  u8 k = 255;\n"
         "  if (n < 255) { }\n  if (w > 255) { }\n  if (n > 0) { }\n  if (s < 0) { }\n"
         // A range loop stops at the end of its variable's type: its own test says nothing.
         "  for (u8 a in 250...255) { }\n  for (u8 d in 5...0) { }\n  for (u8 i in 0..256) { }\n"
         "  u8 c = 'a' - 32;\n  c += 'b';\n  c += 255;\n  k += -1;\n  m += $C8;\n  c /= 1000;\n  c &= $1FF;\n"
         "  if (m < n) { }\n  if (m < 100) { }\n  i16 bits = $FFFF;\n  i8 pattern = %11001000;\n"
         "  i8 ch = '\\xFF';\n  i8 cast = (i8)200;\n  u32 most = 4294967295;\n  u8 zero = 0;\n  u8 noughts = 00;\n}",
         {}},
        // A complement takes the width of what receives it: of an operand that fits, it is the
        // value meant; of one that does not, the bits past the width are lost.
        {"complements in the receiving width",
         "void f() {\n  u16 notHigh = ~$8000;\n  u8 notTop = ~$80;\n  i16 s = ~$7FFF;\n  u8 cut = ~$1FF;\n}",
         {"warning 5:12: constant -512 does not fit 'u8': it is stored as 0"}},
        // A counter that wraps before a wider bound: the loop never ends.
        {"a narrow loop counter against a wider bound",
         "struct S { u16 n; }\nvoid f(u16 n, u8 m, i16 k, S s) {\n  for (u8 i = 0; i < n; i++) { }\n"
         "  for (u8 i = 0; i <= m; i++) { }\n  for (i8 j = 0; j != m; j += 2) { }\n  for (u8 i = 0; n > i; ++i) { }\n"
         "  for (u8 i = 0; i < s.n; i++) { }\n  for (u8 i = 0; i < (u8)n; i++) { }\n  for (u8 i = 0; i < k; i++) { }\n"
         "  for (u8 i = 200; i > n; i--) { }\n  for (u16 w = 0; w < n; w++) { }\n}",
         {"warning 3:20: 'i' is a u8 and 'n' is a u16: once n is past 255, 'i < n' stays true and the loop never "
          "ends; declare 'i' as u16",
          "warning 5:20: 'j' is a i8 and 'm' is a u8: once m is past 127, 'j != m' stays true and the loop never "
          "ends; declare 'j' as u8",
          "warning 6:20: 'i' is a u8 and 'n' is a u16: once n is past 255, 'i < n' stays true and the loop never "
          "ends; declare 'i' as u16",
          "warning 7:20: 'i' is a u8 and 's.n' is a u16: once s.n is past 255, 'i < s.n' stays true and the loop "
          "never ends; declare 'i' as u16",
          "warning 9:20: 'i' is a u8 and 'k' is a i16: once k is past 255, 'i < k' stays true and the loop never "
          "ends; declare 'i' as i16"}},
        // A decimal number means its value, which a signed type too narrow for it cannot keep; a
        // number past 64 bits keeps the largest 64-bit one's low bits.
        {"decimal numbers past a signed type, and past 64 bits",
         "void take(i8 v) { }\nvoid f() {\n  i16 x = 40000;\n  i8 y = 200;\n  i16 z = 16384 * 2;\n  i8 k = 64 + 64;\n"
         "  take(200);\n  u32 huge = 99999999999999999999999999;\n  u16 z2 = 99999999999999999999;\n"
         "  i32 s = 18446744073709551616;\n  i8 m = 0;\n  m += 200;\n}",
         {"warning 3:11: constant 40000 does not fit 'i16': it is stored as -25536",
          "warning 4:10: constant 200 does not fit 'i8': it is stored as -56",
          "warning 5:17: constant 32768 does not fit 'i16': it is stored as -32768",
          "warning 6:13: constant 128 does not fit 'i8': it is stored as -128",
          "warning 7:8: constant 200 does not fit 'i8': it is stored as -56",
          "warning 8:14: constant 99999999999999999999999999 does not fit 'u32': it is stored as 4294967295",
          "warning 9:12: constant 99999999999999999999 does not fit 'u16': it is stored as 65535",
          "warning 10:11: constant 18446744073709551616 does not fit 'i32': it is stored as -1",
          "warning 12:8: constant 200 does not fit 'i8': it is stored as -56"}},
        // Written numbers compute in the type their value needs, up to 32 bits: past those only
        // the low bits are left, whatever the place is, so it is said at the operator.
        {"written numbers past 32 bits",
         "u32 yearMs = 1000 * 60 * 60 * 24 * 365;\nvoid f() {\n  u32 past = 4294967295 + 1;\n"
         "  i32 low = -2147483647 - 2;\n  i32 negated = -4294967295;\n  u32 shifted = 1 << 32;\n"
         "  u32 mask = ~$FFFFFFFF;\n  u32 half = 5000000000 / 2;\n  i32 least = -2147483648;\n}",
         {"warning 1:34: '1000 * 60 * 60 * 24 * 365' is 31536000000, which no integer type holds (u32 and i32 are "
          "the widest): it computes as 1471228928",
          "warning 3:25: '4294967295 + 1' is 4294967296, which no integer type holds (u32 and i32 are the widest): "
          "it computes as 0",
          "warning 4:25: '-2147483647 - 2' is -2147483649, which no integer type holds (u32 and i32 are the "
          "widest): it computes as 2147483647",
          "warning 5:17: '-4294967295' is -4294967295, which no integer type holds (u32 and i32 are the widest): "
          "it computes as 1",
          "warning 6:19: '1 << 32' is 4294967296, which no integer type holds (u32 and i32 are the widest): it "
          "computes as 0"}},
        {"a number written as C writes octal",
         "void f() {\n  u8 o = 010;\n  u16 p = 0789;\n}",
         {"warning 2:10: '010' is the decimal number 10: qz has no octal numbers (octal 010 is 8)",
          "warning 3:11: '0789' is the decimal number 789: qz has no octal numbers"}},
    });
}

// A range with '..' leaves its end out and one with '...' includes it, so the check asks for the
// last value the loop gives and not for the end as written. 0..256 is fine for a u8, because it
// stops at 255, while 0...65536 is too far for a u16. With a step the last value can lie well
// before the end: 0..260 step 10 ends on 250 and is accepted, 1..300 step 50 ends on 251, but
// 1..300 step 5 reaches 296 and is refused.
TEST(WrongPrograms, RangeBoundsTheLoopVariableCannotReach) {
    // An end known while compiling is an error; an end held in a wider variable or returned by a
    // call is a warning, since it may stay small and the loop stops at the type's limit anyway.
    // The sign of the step decides which limit is named: -128 for the i8 that counts down. Slices
    // follow other rules than ranges. For 5 elements a '..' end may be 5 but a '...' bound at most
    // 4, and a slice does not run backwards: data[3..1] is refused although the range 255..0
    // counts down. [2...2] holds one element and is accepted.
    expectLocatedDiagnostics({
        {"written ends and starts past the variable's type",
         "void f() {\n  for (u8 i in 0..300) { }\n  for (i8 k in -5..200) { }\n  for (u8 d in 10...-1) { }\n"
         "  for (i8 s in 200..0) { }\n  for (u16 w in 0...65536) { }\n}",
         {"error 2:19: The range ends at 300, so 'i' would reach 299, which a u8 (0 to 255) cannot hold: declare "
          "'i' of a wider type",
          "error 3:20: The range ends at 200, so 'k' would reach 199, which a i8 (-128 to 127) cannot hold: "
          "declare 'k' of a wider type",
          "error 4:21: The range ends at -1, so 'd' would reach -1, which a u8 (0 to 255) cannot hold: declare 'd' "
          "of a wider type",
          "warning 5:16: constant 200 does not fit 'i8': it is stored as -56",
          "error 5:16: The range starts at 200, which 's', a i8 (-128 to 127), cannot hold: declare 's' of a wider "
          "type",
          "error 6:21: The range ends at 65536, so 'w' would reach 65536, which a u16 (0 to 65535) cannot hold: "
          "declare 'w' of a wider type"}},
        {"an end in a wider variable, as 'j < w' would be",
         "u16 limit() { return 300; }\nvoid f(u16 w, u8 n, i16 s) {\n  for (u8 j in 0..w) { }\n"
         "  for (u8 j in 0..limit()) { }\n  for (i8 d in 0..s step -1) { }\n  for (u8 k in 0..n) { }\n"
         "  for (u16 m in 0..n) { }\n}",
         {"warning 3:19: The range's end 'w' is a u16, but 'j' is a u8 (0 to 255): an end past 255 stops the loop "
          "at 255; declare 'j' as u16",
          "warning 4:19: The range's end 'limit()' is a u16, but 'j' is a u8 (0 to 255): an end past 255 stops "
          "the loop at 255; declare 'j' as u16",
          "warning 5:19: The range's end 's' is a i16, but 'd' is a i8 (-128 to 127): an end below -128 stops "
          "the loop at -128; declare 'd' as i16"}},
        {"reachable ends and slices within their array",
         "u8 primes[5];\nvoid f() {\n  for (u8 i in 0..256) { }\n  for (u8 i in 0...255) { }\n"
         "  for (i8 k in -128...127) { }\n  for (u8 d in 255..0) { }\n  for (u8 v in primes[0..5]) { }\n"
         "  for (u8 v in primes[1...4]) { }\n  for (u8 e in 0..0) { }\n}",
         {}},
        // A step lands on its multiples from the start: the last value it gives is what counts.
        {"stepped ranges whose last value the variable holds, and one whose does not",
         "void f() {\n  for (u8 i in 0..260 step 10) { }\n  for (i8 k in 0..-140 step -20) { }\n"
         "  for (u8 j in 0...260 step 10) { }\n  for (u8 m in 1..300 step 50) { }\n  for (u8 n in 1..300 step 5) { }\n}",
         {"error 4:20: The range ends at 260, so 'j' would reach 260, which a u8 (0 to 255) cannot hold: declare "
          "'j' of a wider type",
          "error 6:19: The range ends at 300, so 'n' would reach 296, which a u8 (0 to 255) cannot hold: declare "
          "'n' of a wider type"}},
        {"slice bounds past the array",
         "u8 primes[5];\nvoid f() {\n  for (u8 v in primes[2..8]) { }\n  for (u8 v in primes[0...5]) { }\n"
         "  for (u8 v in primes[6..7]) { }\n}",
         {"error 3:26: Slice end 8 is past the array of 5 elements (the end of a '..' slice is 5 at most)",
          "error 4:27: Slice bound 5 is outside the array of 5 elements (0 to 4)",
          "error 5:23: Slice bound 6 is outside the array of 5 elements (0 to 4)",
          "error 5:26: Slice end 7 is past the array of 5 elements (the end of a '..' slice is 5 at most)"}},
        // Ends held in variables are the run's to judge: such a slice runs no round there.
        {"slice ends written in the wrong order, over an array and a pointer",
         "u8 data[5];\nvoid f(u8@ p, u8 k) {\n  for (u8 v in data[3..1]) { }\n  for (u8 v in data[2..2]) { }\n"
         "  for (u8 v in p[4...2]) { }\n  for (u8 v in data[2...2]) { }\n  for (u8 v in p[k..1]) { }\n}",
         {"error 3:21: the slice [3..1] holds no element (its start must be below its end): the loop body would "
          "never run",
          "error 4:21: the slice [2..2] holds no element (its start must be below its end): the loop body would "
          "never run",
          "error 5:18: the slice [4...2] holds no element (its start must be at most its end): the loop body "
          "would never run"}},
    });
}

// Only a divisor that is a constant 0 is refused, for / and % and for their compound forms. y - y
// is 0 for any y, yet it is not built from constants and stays quiet. A float division is left
// alone because it gives infinity and does not fail.
TEST(WrongPrograms, ConstantDivisionByZeroIsRefusedInAFunction) {
    // In the last case Shift is 9, so 1 << Shift is 512 in a wide type and 0 if only eight bits
    // are kept. The shift is received by a u16, so the test == 512 holds: r divides by 512 and s
    // by the 0 of its first arm, and only s is reported. Judged in eight bits the test would fail,
    // and the divisor of r would be the one refused. The message quotes the expression with only
    // the brackets it needs, so (2 - 2) keeps its pair.
    expectLocatedDiagnostics({
        {"a division, a remainder and their compound forms",
         "void f(u8 x) {\n  u16 z = 5 / 0;\n  u8 r = x % (2 - 2);\n  x /= 0;\n  x %= 1 - 1;\n}",
         {"error 2:13: '5 / 0' divides by zero", "error 3:12: 'x % (2 - 2)' divides by zero",
          "error 4:5: 'x /= 0' divides by zero", "error 5:5: 'x %= 1 - 1' divides by zero"}},
        {"a float divided by zero is infinity; a divisor that is not constant is the program's",
         "void f(u8 x, u8 y) {\n  float inf = 1.0 / 0;\n  u8 q = x / y;\n  u8 s = x / (y - y);\n}", {}},
        {"a divisor is judged as it computes, a shift in the wide type that receives it: the arm of 0 is "
         "taken only where the test fails",
         "enum Flag = [Shift = 9];\nvoid f(void) {\n  u16 r = 1024 / (((1 << Shift) == 512) ? (1 << Shift) : 0);\n"
         "  u16 s = 1024 / (((1 << Shift) == 512) ? 0 : (1 << Shift));\n}",
         {"error 4:16: '1024 / (1 << Shift == 512 ? 0 : 1 << Shift)' divides by zero"}},
    });
}

// The members decide the integer type under an enum. Slope has -1 and becomes an i8; Level has
// 200, which an i8 could not hold, and stays unsigned. An unsigned Slope would turn Down into 255
// when it is widened.
TEST(WrongPrograms, AnEnumWithANegativeMemberIsSigned) {
    QZAnalyzedSource a = analyzeSource("enum Slope = [Down = -1, Flat, Up];\nenum Level = [Low, High = 200];\n");
    ASSERT_TRUE(a.analyzer) << a.engine->renderAll();
    // The table hands out a general type. The cast gives null both when the name is unknown and
    // when the type is no enum.
    auto slope = std::dynamic_pointer_cast<QZEnumType>(a.typeTable->typeForName("Slope"));
    auto level = std::dynamic_pointer_cast<QZEnumType>(a.typeTable->typeForName("Level"));
    // Both pointers are tested before the first use, and as an ASSERT, since the lines below would
    // dereference null.
    ASSERT_TRUE(slope && level);
    // A variable widens and compares as its members' constants do: -1 stays -1.
    EXPECT_TRUE(slope->isSigned());
    // The signed type is expected at the narrowest width, because -1 fits in eight bits.
    EXPECT_EQ(slope->underlyingType()->kind(), QZTypeKind::I8);
    EXPECT_FALSE(level->isSigned());
    // A signed enum next to an i16 gives an i16, just as an i8 would. The sign has to survive this
    // step for a comparison with -1 to come out right.
    EXPECT_EQ(QZType::widenType(slope, QZType::i16Type())->kind(), QZTypeKind::I16);
}

// A value that wraps in a narrow type before it is widened into its place is warned of, with the
// cast that computes it wide; a cast that says the width, a mask the narrow type holds, an
// operator that cannot wrap, a constant, and an unsigned difference that would be as wrong in
// the wide type are not.
TEST(WrongPrograms, NarrowComputationsWidenedIntoWiderPlaces) {
    // An operator computes in the type of its operands and the result is widened afterwards, when
    // the high bits are already gone: with a u8 row of 7, row * 40 is 280 and arrives as 24. The
    // advice puts the cast on the leftmost operand, '(u16)y * 40 + x', because a cast binds
    // tighter than * and everything that follows is then computed wide. The quiet cases show where
    // that changes nothing: for a + b = 260 the wrapped 4 and the full sum have the same low four
    // bits, so (a + b) & 15 is 4 either way.
    expectLocatedDiagnostics({
        {"a variable, a parameter, a result and an index",
         "void g(i16 v) { }\nu16 h(u8 a) { return a << 2; }\nu8 board[960];\n"
         "u8 at(u8 x, u8 y) { return board[y * 40 + x]; }\n"
         "void f(u8 row, u8 a, u8 b, u8 hi, u8 n) {\n"
         "  u16 offset = row * 40;\n  u16 sum = 0;\n  sum = a + b;\n  i16 avg = (a + b) / 2;\n"
         "  g(a - b);\n  u16 w = hi << n;\n}",
         {"warning 2:24: 'a << 2' is computed in u8 and can wrap before it is widened to u16: write '(u16)a << 2'",
          "warning 4:41: 'y * 40 + x' is computed in u8 and can wrap before it is widened to u16: write "
          "'(u16)y * 40 + x'",
          "warning 6:20: 'row * 40' is computed in u8 and can wrap before it is widened to u16: write "
          "'(u16)row * 40'",
          "warning 8:11: 'a + b' is computed in u8 and can wrap before it is widened to u16: write '(u16)a + b'",
          "warning 9:16: 'a + b' is computed in u8 and can wrap before it is widened to i16: write '(i16)a + b'",
          "warning 10:7: 'a - b' is computed in u8 and can wrap before it is widened to i16: write '(i16)a - b'",
          "warning 11:14: 'hi << n' is computed in u8 and can wrap before it is widened to u16: write "
          "'(u16)hi << n'"}},
        // An enum member computes in its enum's integer type, as a variable of that type does;
        // what its members' values keep within the narrow type is not said.
        {"an enum member or variable, as a variable of its integer type",
         "enum Speed = [Stop, Walk = 2, Run = 5];\n"
         "void f(Speed s) {\n"
         "  u16 g = Run * 100;\n  i16 z = Walk - Run;\n  i16 d = Walk - 10;\n  u16 v = s * 100;\n"
         "  u16 small = Run * 2;\n  i16 back = -Run;\n  u32 e = ~Walk;\n}",
         {"warning 3:15: 'Run * 100' is computed in u8 and can wrap before it is widened to u16: write "
          "'(u16)Run * 100'",
          "warning 4:16: 'Walk - Run' is computed in u8 and can wrap before it is widened to i16: write "
          "'(i16)Walk - Run'",
          "warning 5:16: 'Walk - 10' is computed in u8 and can wrap before it is widened to i16: write "
          "'(i16)Walk - 10'",
          "warning 6:13: 's * 100' is computed in u8 and can wrap before it is widened to u16: write "
          "'(u16)s * 100'"}},
        {"what says or keeps the width",
         "u8 small[200];\n"
         "void f(u8 row, u8 a, u8 b, u8 k) {\n"
         "  u16 wide = (u16)row * 40;\n  u16 said = (u8)(a + b);\n  u16 cut = (u8)a + b;\n"
         "  u16 masked = (a + b) & 15;\n  u16 quotient = a / b;\n  u8 same = a + b;\n  u16 constant = 200 + 100;\n"
         "  u8 e = small[a + b];\n  u16 bit = 1 << k;\n  u16 last = a - 1;\n  u16 truth = (a > b) << 4;\n}",
         {}},
        // A remainder by a constant lies within the constant, with the sign of its left operand.
        {"a remainder by a constant, signed or not",
         "void f(i16 m7, i8 n, u8 a) {\n  i32 r = m7 % 3 + 3;\n  i32 s = m7 % -7 - 5;\n  i16 q = n % 100 + 20;\n"
         "  u16 t = a % 10 + 200;\n}",
         {}},
        {"an operand of a wider operator, a compound assignment, a pointer's offset, a float and each arm",
         "u8 board[960];\nu8 small[200];\n"
         "void f(u8 x, u8 y, u8 a, u8 b, u16 base, bool c) {\n"
         "  u16 o = $0400 + y * 40 + x;\n  u16 t = base;\n  t += a * b;\n  u8@ p = board + y * 40 + x;\n"
         "  float g = x * y;\n  u16 o3 = c ? a + b : a * b;\n  u16 o4 = y * 40 + (u16)x;\n"
         "  u16 o5 = c ? base : a * b;\n  p += a + b;\n}",
         {"warning 4:21: 'y * 40' is computed in u8 and can wrap before it is widened to u16: write '(u16)y * 40'",
          "warning 6:10: 'a * b' is computed in u8 and can wrap before it is widened to u16: write '(u16)a * b'",
          "warning 7:21: 'y * 40' is computed in u8 and can wrap before it is widened to u16: write '(u16)y * 40'",
          "warning 8:15: 'x * y' is computed in u8 and can wrap before it is widened to float: write '(float)x * y'",
          "warning 9:18: 'a + b' is computed in u8 and can wrap before it is widened to u16: write '(u16)a + b'",
          "warning 9:26: 'a * b' is computed in u8 and can wrap before it is widened to u16: write '(u16)a * b'",
          "warning 10:14: 'y * 40' is computed in u8 and can wrap before it is widened to u16: write '(u16)y * 40'",
          "warning 11:25: 'a * b' is computed in u8 and can wrap before it is widened to u16: write '(u16)a * b'",
          "warning 12:10: 'a + b' is computed in u8 and can wrap before it is widened to u16: write '(u16)a + b'"}},
        {"what says or keeps the width among wider operands",
         "u8 small[200];\nenum Turn = [Left = -1, Straight, Right];\n"
         "i16 steer(Turn t, i16 heading) { return heading + t * 45; }\n"
         "u16 twice(u16 w, i16 b) { return w + w + b; }\n"
         "void f(u8 x, u8 y, u8 a, u16 base, u8 k) {\n"
         "  u16 o = base + (u16)y * 40 + x;\n  u16 t = base;\n  t <<= a + 1;\n"
         "  u8@ p = small + y * 4 + x;\n  u16 s = base + (a & 15) * 4;\n  u16 h = base + (a >> 4);\n"
         "  u16 q = base + (1 << k) - 1;\n}",
         {}},
        // A narrow sum reaches every element of an array of 256 but not the 257th.
        {"an offset and an index at the edge of 256 elements",
         "u8 edge[256];\nu8 over[257];\n"
         "void f(u8 a, u8 b) {\n"
         "  u8@ p = edge + (a + b);\n  u8@ q = over + (a + b);\n  u8 e = edge[a + b];\n  u8 o = over[a + b];\n}",
         {"warning 5:21: 'a + b' is computed in u8 and can wrap before it is widened to u16: write '(u16)a + b'",
          "warning 7:17: 'a + b' is computed in u8 and can wrap before it is widened to u16: write '(u16)a + b'"}},
        {"compared with a wider value or a constant past the narrow type, and printed wider",
         "class Stdio { static void printf(u8@ fmt, ...) { } }\n"
         "bool small(u8 w, u8 h) { return w * h <= 1000; }\n"
         "void f(u8 a, u8 b, u8 cols, u8 rows, u16 limit) {\n"
         "  if (a * b > 1000) { }\n  for (u16 i = 0; i < cols * rows; i++) { }\n  if (limit == a + b) { }\n"
         "  Stdio.printf(\"%u %lu\", a * b, a << 4);\n}",
         {"warning 2:35: 'w * h' is computed in u8 and can wrap before it is widened to u16: write '(u16)w * h'",
          "warning 4:9: 'a * b' is computed in u8 and can wrap before it is widened to u16: write '(u16)a * b'",
          "warning 5:28: 'cols * rows' is computed in u8 and can wrap before it is widened to u16: write "
          "'(u16)cols * rows'",
          "warning 6:18: 'a + b' is computed in u8 and can wrap before it is widened to u16: write '(u16)a + b'",
          "warning 7:28: 'a * b' is computed in u8 and can wrap before it is widened to u16: write '(u16)a * b'",
          "warning 7:35: 'a << 4' is computed in u8 and can wrap before it is widened to u32: write '(u32)a << 4'"}},
        // A constant the narrow type reaches can still leave the comparison to the wrap alone: a
        // u8 sum is never above 255, while the sum it means is.
        {"compared with a constant only the wrap keeps it from passing",
         "void f(u8 a, u8 b, i8 s) {\n  if (a + b > 255) { }\n  if (255 < a * 2) { }\n  if (a + b <= 255) { }\n"
         "  if (s + 1 <= 127) { }\n  if (a * b >= 0) { }\n  if (a - 1 >= 0) { }\n}",
         {"warning 2:9: 'a + b' is computed in u8 and can wrap before it is widened to u16: write '(u16)a + b'",
          "warning 3:15: 'a * 2' is computed in u8 and can wrap before it is widened to u16: write '(u16)a * 2'",
          "warning 4:9: 'a + b' is computed in u8 and can wrap before it is widened to u16: write '(u16)a + b'",
          "warning 5:9: 's + 1' is computed in i8 and can wrap before it is widened to i16: write '(i16)s + 1'",
          "warning 7:13: 'a - 1' is a u8, never below 0 (a difference past 0 wraps to a large number), so 'a - 1 >= "
          "0' is always true: write 'a >= 1'"}},
        {"a character in the value is spelled as written",
         "void f(u8 c) {\n  i32 v = c - '0';\n}",
         {"warning 2:13: 'c - '0'' is computed in u8 and can wrap before it is widened to i32: write "
          "'(i32)c - '0''"}},
        // A constant the narrow type reaches, a narrow value beside one as narrow, and the forms
        // that keep the width say nothing.
        {"compared where the wrap is meant or cannot happen",
         "class Stdio { static void printf(u8@ fmt, ...) { } }\n"
         "void f(u8 a, u8 b, u8 n, u16 limit) {\n"
         "  if (a + b > 200) { }\n  if (a * b == n) { }\n  if ((u16)a * b > 1000) { }\n  if ((a & 15) * 4 < limit) { }\n"
         "  if (limit > n - 1) { }\n  Stdio.printf(\"%u %c\", (u16)a * b, a + b);\n"
         "  for (u8 i = 0; i < n - 1; i++) { }\n}",
         {}},
        // An unsigned value ordered against a negative number is decided by the sign, which no
        // wrap changes unless the value meant can be negative, as a difference can.
        {"ordered against a negative number",
         "void f(u8 a, u8 b, u8 n) {\n  if (a + b > -1) { }\n  if ((1 << n) >= -32767) { }\n"
         "  if (a * b >= -300) { }\n  if (a - b > -1) { }\n}",
         {"warning 5:9: 'a - b' is computed in u8 and can wrap before it is widened to i16: write '(i16)a - b'"}},
        // Equality with a negative written number tests its bits in the narrow type: nothing is
        // widened, and a wide computation would test another value; past the narrow type it is
        // widened and said.
        {"equal to a negative number by its bits",
         "enum Bits = [Low = $0F, High = $F0];\n"
         "void f(u8 one, u8 a, u16 w) {\n  if ((Low + High) == -1) { }\n  if ((one << 7) == -128) { }\n"
         "  if (-1 != a + 1) { }\n  if (w * 2 == -2) { }\n  if (a + 1 == -300) { }\n}",
         {"warning 7:9: 'a + 1' is computed in u8 and can wrap before it is widened to i16: write '(i16)a + 1'"}},
        {"32-bit operands of both signs, and a number that makes an auto",
         "void f(u32 big, i8 s) {\n  i32 q = big / s;\n  auto total = 0;\n  total = total + 1;\n}",
         {"warning 2:15: 'u32' and 'i8' are computed in 'i32': a 'u32' above 2147483647 reads as negative; cast "
          "one side to the type meant",
          "note 3:3: 'total' is a u8, the type of the number 0: write the type it is to hold instead of 'auto'"}},
    });
}

// A shift's count is an expression of its own: what receives the shift never receives the count,
// and casting it changes nothing, so no wrap inside a count is said as widened. A left shift that
// loses bits its receiver would keep is said as the shift, with the cast on the value shifted,
// whatever the count is written as; a written count already makes the shift wide enough.
TEST(WrongPrograms, AShiftIsWidenedAsTheValueShiftedNeverAsItsCount) {
    const std::string kPlaces = "enum Amount = [Zero, Byte = 8];\nstruct Box { u16 w; }\nvoid take(u16 v) { }\n";
    // Builds one expected warning from its position, the quoted expression, the type it is
    // computed in, the type it is widened to, and the advised form. The advised form is passed
    // whole and not built from the quoted text, so each case spells out where the cast belongs.
    const auto said = [](const std::string& at, const std::string& text, const char* type, const char* target,
                         const std::string& fix) {
        return "warning " + at + ": '" + text + "' is computed in " + type + " and can wrap before it is widened to " +
               target + ": write '" + fix + "'";
    };
    // In the first case counts such as m + 2 can wrap in i8, 126 + 2 giving -128, and still
    // nothing is said, because the wide receiver never gets the count. In the second the counts
    // sizeof(u16) * 4, Byte and 4 + 4 all come to 8 and are reported, while x << 8 with the number
    // itself is not. The right shift there is reported for x + 1, the value it shifts, and not for
    // its count. Brackets that precedence makes needless are dropped in the quoted text: x << (k +
    // m) reads 'x << k + m'.
    expectLocatedDiagnostics({
        {"a count that wraps in its own type, in each place a shift is received",
         kPlaces +
             "u16 back(u8 x, i8 m) { return x >> (m + 2); }\n"
             "void f(u8 x, i8 m, i8 c, u8 n, u16 w, Box@ b, bool t) {\n"
             "  i32 a = x >> (m + 2);\n  i16 d = x >> (c * 1);\n  w = x >> (m + n);\n  w += x >> ((m + 2) / 2);\n"
             "  b->w = x >> (t ? m + 2 : 1);\n  take(x >> (m + 2));\n  u16 e = w + (x >> (m + 2));\n"
             "  w <<= m + 2;\n  x >>= c * 1;\n  w = x >> (m + 2) >> (c * 1);\n  i32 g = x >> Byte + m;\n"
             "  if ((x >> (m + 2)) > 1000) { }\n}",
         {}},
        {"a left shift that loses the bits, whatever its count, in each place it is received",
         kPlaces +
             "u16 back(u8 x, u8 n) { return x << n; }\n"
             "void f(u8 x, i8 m, u8 n, u16 k, u16 w, Box@ b) {\n"
             "  u16 s = x << sizeof(u16) * 4;\n  u16 e = x << Byte;\n  u16 g = x << (k + m);\n"
             "  u16 h = x << ((m + 2) / 2);\n  u16 c = x << (4 + 4);\n  w = x << n;\n  w += x << n;\n"
             "  b->w = x << sizeof(w) * 4;\n  take(x << n);\n  u16 y = x << 8;\n  u16 z = (x + 1) >> (m + 2);\n"
             "  u16 p = x << n++;\n}",
         {said("4:33", "x << n", "u8", "u16", "(u16)x << n"),
          said("6:13", "x << sizeof(u16) * 4", "u8", "u16", "(u16)x << sizeof(u16) * 4"),
          said("7:13", "x << Byte", "u8", "u16", "(u16)x << Byte"),
          said("8:13", "x << k + m", "u8", "u16", "(u16)x << k + m"),
          said("9:13", "x << (m + 2) / 2", "u8", "u16", "(u16)x << (m + 2) / 2"),
          said("10:13", "x << 4 + 4", "u8", "u16", "(u16)x << 4 + 4"),
          said("11:9", "x << n", "u8", "u16", "(u16)x << n"),
          said("12:10", "x << n", "u8", "u16", "(u16)x << n"),
          said("13:12", "x << sizeof(w) * 4", "u8", "u16", "(u16)x << sizeof(w) * 4"),
          said("14:10", "x << n", "u8", "u16", "(u16)x << n"),
          said("16:14", "x + 1", "u8", "u16", "(u16)x + 1"),
          // a count the message cannot quote: the cast still goes on the value shifted
          "warning 17:13: this value is computed in u8 and can wrap before it is widened to u16: cast the value "
          "shifted to u16"}},
    });
}
