// Objects as Java and C# writers use them: plain casts between class and protocol pointers,
// array parameters (copies) and instance parameters, addresses inside an object no variable holds, a
// parameter stored into itself and an object stored into an element of a block of instances.
// Each case lists every diagnostic with its line and column: a warning on a right program fails
// as much as a missing one.
#include <gtest/gtest.h>

#include "AnalyzeSource.h"
#include "LocatedErrors.h"

namespace {

// Classes with a method a subclass overrides (a failable cast can tell them apart), one pair
// without, and protocols taken by some of them.
constexpr const char* kAnimals =
    "protocol Named { u8 name(); }\n"
    "protocol Other { u8 other(); }\n"
    "protocol Both { u8 both(); }\n"
    "class Animal { u8 kind; u8 legs() { return 0; } }\n"
    "class Dog : Animal { u8 bark; u8 legs() { return 4; } }\n"
    "class Fish : Animal { u8 fins; }\n"
    "class Plain { u8 x; }\n"
    "class PlainKid : Plain { u8 y; }\n"
    "class Tag <Named> { u8 name() { return 1; } }\n"
    "class Duo <Named, Both> { u8 name() { return 2; } u8 both() { return 3; } }\n";

std::string animals(const std::string& rest) { return std::string(kAnimals) + rest; }

// A plain cast is let through with a warning when an object behind the pointer could pass it but
// nothing shows that this one does. The text depends on the target: a wrong class means fields
// read from another object, a wrong protocol means calls through slots the object lacks.
TEST(ObjectHabits, PlainCastsThatCannotBeProvenAreWarnedWithTheFailableForm) {
    // The position is that of the cast's opening bracket: the text before it on the line takes 27
    // columns and ten lines of classes come first, which gives 11:28.
    const std::string downcast = animals("u8 f(Animal@ a) { Dog@ d = (Dog@)a; return d.bark; }");
    // A comparison of an ordinary field is no proof of the class, whatever the program stores in
    // `kind`, so the cast inside the `if` is warned of just like the bare one.
    const std::string afterKind =
        animals("u8 f(Animal@ a) { if (a.kind == 1) { Dog@ d = (Dog@)a; return d.bark; } return 0; }");
    // Neither Plain nor PlainKid has a method, so no override tells their objects apart. The
    // message therefore has to add what the failable form it recommends would need.
    const std::string untellable = animals("u8 f(Plain@ p) { return ((PlainKid@)p).y; }");
    // Duo takes both Named and Both, so the object behind `n` may pass and the result is a
    // warning. Without such a class the same cast would be an error, as it is for Named and Other.
    const std::string toProtocol = animals("u8 f(Named@ n) { Both@ b = (Both@)n; return b.both(); }");
    // The `new Dog()` alone would prove the cast. Storing `x`, a parameter whose class is unknown,
    // ends that proof before the cast is reached.
    const std::string reassigned =
        animals("u8 f(Animal@ x) { Animal@ a = new Dog(); a = x; Dog@ d = (Dog@)a; return d.bark; }");
    const std::string global = animals("Animal@ pet;\nDog@ dog = (Dog@)pet;");
    // The cases take pointers from c_str(), so the sources are named locals that outlive the call;
    // a temporary string would leave a dangling pointer in the table.
    expectWholeProgramDiagnostics({
        {"a downcast of a parameter", downcast.c_str(),
         {"warning 11:28 '(Dog@)a' is not checked: an object of another class is read as a 'Dog'; write "
          "'(Dog@?)a', which gives 0 for another class"}},
        {"a kind field checked first proves nothing the analysis sees", afterKind.c_str(),
         {"warning 11:47 '(Dog@)a' is not checked: an object of another class is read as a 'Dog'; write "
          "'(Dog@?)a', which gives 0 for another class"}},
        {"a class a failable cast cannot tell apart", untellable.c_str(),
         {"warning 11:26 '(PlainKid@)p' is not checked: an object of another class is read as a 'PlainKid'; write "
          "'(PlainKid@?)p', which gives 0 for another class (it needs a method of 'PlainKid' or its parent that a "
          "subclass overrides)"}},
        {"between protocols some class takes both of", toProtocol.c_str(),
         {"warning 11:28 '(Both@)n' is not checked: an object whose class does not take 'Both' is called through "
          "slots it lacks; write '(Both@?)n', which gives 0 for such an object"}},
        {"a local given a second value", reassigned.c_str(),
         {"warning 11:58 '(Dog@)a' is not checked: an object of another class is read as a 'Dog'; write "
          "'(Dog@?)a', which gives 0 for another class"}},
        {"outside a body", global.c_str(),
         {"warning 12:12 '(Dog@)pet' is not checked: an object of another class is read as a 'Dog'; write "
          "'(Dog@?)pet', which gives 0 for another class"}},
    });
}

// Covers what counts as proof for a plain downcast: the value a local was initialised with, or a
// failable cast of the same variable tested first. The cases that do warn mark where such a proof
// ends.
TEST(ObjectHabits, UpcastsAndProvenCastsStaySilent) {
    // Proof follows the initialiser, through an upcast as well: `viaUpcast` is an Animal@ but was
    // made from a Dog@, so casting it back is silent. `p` shows that a `new PlainKid()` is proof
    // enough even for a class that a failable cast cannot tell apart.
    const std::string proven = animals(
        "u8 f(Dog@ dog, Tag@ tag) {\n"
        "  Animal@ a = new Dog(); Dog@ d = (Dog@)a;\n"
        "  Animal@ up = (Animal@)dog; Animal@ viaUpcast = (Animal@)dog; Dog@ back = (Dog@)viaUpcast;\n"
        "  Named@ n = tag; Tag@ t = (Tag@)n; Named@ asNamed = (Named@)tag; Object@ o = (Object@)n;\n"
        "  Plain@ p = new PlainKid(); PlainKid@ k = (PlainKid@)p;\n"
        "  Dog@ checked = (Dog@?)a; Both@ b = (Both@?)n;\n"
        "  return d.bark + back.bark + t.name() + k.y; }");
    // Both ways of writing the condition count, the comparison `!= 0` and the bare pointer used as
    // a truth value, and both for a class and for a protocol target.
    const std::string checkedFirst = animals(
        "u8 f(Animal@ a, Named@ n) {\n"
        "  if ((Dog@?)a != 0) { Dog@ d = (Dog@)a; return d.bark; }\n"
        "  if ((Both@?)n) { return ((Both@)n).both(); }\n"
        "  return 0; }");
    // Two ways to lose the proof. Assigning `other` to `a` inside the block drops what the
    // condition showed about `a`, and a check for Fish says nothing in favour of a cast to Dog.
    const std::string checkedThenChanged = animals(
        "u8 f(Animal@ a, Animal@ other) {\n"
        "  if ((Dog@?)a != 0) { a = other; Dog@ d = (Dog@)a; return d.bark; }\n"
        "  if ((Fish@?)other != 0) { Dog@ wrong = (Dog@)other; return wrong.bark; }\n"
        "  return 0; }");
    // Java's `a = null` when done with it: a variable that holds its object or none is still proven.
    const std::string letGo = animals(
        "u8 f(Animal@ x) {\n"
        "  Animal@ a = new Dog(); Dog@ d = (Dog@)a; u8 b = d.bark; a = 0; d = 0;\n"
        "  if ((Dog@?)x != 0) { Dog@ e = (Dog@)x; x = 0; b = b + e.bark; }\n"
        "  return b; }");
    // Java's `if (!(a instanceof Dog)) return;` before the cast; a clause that does not leave
    // proves nothing.
    const std::string guardClause = animals(
        "u8 f(Animal@ a, Animal@ b) {\n"
        "  if ((Dog@?)a == 0) { return 0; }\n"
        "  Dog@ d = (Dog@)a; u8 n = d.bark;\n"
        "  if (0 == (Dog@?)b) { n = 1; }\n"
        "  return n + ((Dog@)b).bark; }");
    // In the guard case the first clause returns, so `a` is a Dog from there on. The second clause
    // tests `b` but only sets `n` and falls through, so the cast of `b` on the fifth added line,
    // 15:15, is still unproven.
    expectWholeProgramDiagnostics({
        {"a guard clause that leaves", guardClause.c_str(),
         {"warning 15:15 '(Dog@)b' is not checked: an object of another class is read as a 'Dog'; write "
          "'(Dog@?)b', which gives 0 for another class"}},
        {"upcasts, proven downcasts and failable casts", proven.c_str(), {}},
        {"a variable a failable cast checked first", checkedFirst.c_str(), {}},
        {"a proven variable let go with 0", letGo.c_str(), {}},
        {"checked, then given another value, or checked for another class", checkedThenChanged.c_str(),
         {"warning 12:44 '(Dog@)a' is not checked: an object of another class is read as a 'Dog'; write "
          "'(Dog@?)a', which gives 0 for another class",
          "warning 13:42 '(Dog@)other' is not checked: an object of another class is read as a 'Dog'; write "
          "'(Dog@?)other', which gives 0 for another class"}},
    });
}

// These casts are errors and not warnings because the classes and protocols declared in the
// program rule out success for any object. The result thus depends on the whole set of classes:
// adding one that takes both sides would turn an error here into a warning.
TEST(ObjectHabits, CastsNoClassCanPassAreRefused) {
    // In kAnimals no class takes Other at all, so no object can be reached through both a Named@
    // and an Other@.
    const std::string protocols = animals("u8 f(Named@ n) { Other@ o = (Other@)n; return o.other(); }");
    // Looking at Animal alone would not be enough, since a subclass could take the protocol. Dog
    // and Fish do not take it either, which is why the message mentions derived classes.
    const std::string classToProtocol = animals("u8 f(Animal@ a) { Named@ n = (Named@)a; return n.name(); }");
    // The same question from the other side: Tag and Duo take Named, and neither is a Plain or
    // derived from it.
    const std::string protocolToClass = animals("u8 f(Named@ n) { Plain@ p = (Plain@)n; return p.x; }");
    expectWholeProgramDiagnostics({
        {"unrelated protocols", protocols.c_str(),
         {"error 11:29 'Named' and 'Other' are unrelated protocols: no class takes both — the cast can never "
          "succeed"}},
        {"a class whose line takes no such protocol", classToProtocol.c_str(),
         {"error 11:30 'Animal' takes no protocol 'Named', nor does any class derived from it — the cast can "
          "never succeed"}},
        {"a protocol no class of the target's line takes", protocolToClass.c_str(),
         {"error 11:29 no class that takes 'Named' is a 'Plain' — the cast can never succeed"}},
    });
}

// Array parameters and instance parameters are both written without `@`, yet they fail
// differently. A store into the array is legal but lost to the caller, so it warns; a dereferenced
// object pointer is no argument for an instance parameter, so it is an error.
TEST(ObjectHabits, ArrayParametersAreCopiesAndInstanceParametersTakeInstances) {
    // The fill case has three stores, by `=`, `+=` and `++`, and expects one warning, at the `=`
    // of the first (1:27). In the second case `Dog copy = @kept;` is accepted while the same
    // `@kept` is refused as an argument, to a function at 3:56 and to a method at 3:74.
    expectWholeProgramDiagnostics({
        {"a store into an array parameter, warned once",
         "void fill(u8[4] a) { a[0] = 9; a[1] += 2; a[2]++; }\n",
         {"warning 1:27 the caller's array is not changed: 'a' is a copy; pass a pointer, 'u8@ a'"}},
        {"an object read through its pointer for an instance parameter",
         "class Dog { u8 age; void bark(Dog other) { } }\n"
         "void feed(Dog d) { d.age = 3; }\n"
         "void f(Dog@ kept) { Dog copy = @kept; feed(copy); feed(@kept); kept.bark(@kept); }\n",
         {"error 3:56 '@kept' cannot be passed to a parameter of type 'Dog': such a parameter takes a stack instance "
          "by its name; copy the object into one first, 'Dog c = @kept;', or declare the parameter 'Dog@'",
          "error 3:74 '@kept' cannot be passed to a parameter of type 'Dog': such a parameter takes a stack instance "
          "by its name; copy the object into one first, 'Dog c = @kept;', or declare the parameter 'Dog@'"}},
        // The object behind the pointer is what a cast of it, an assignment into it and a '?:'
        // choosing it hand on as well.
        {"an object read through its pointer inside a cast, an assignment and a '?:'",
         "class Dog { u8 age; }\n"
         "void feed(Dog d) { d.age = 3; }\n"
         "void f(Dog@ kept, Dog rex, u8 c) { feed((Dog)@kept); feed(@kept = rex); feed(c ? rex : @kept); "
         "feed((Dog)rex); }\n",
         {"error 3:41 '(Dog)@kept', the object '@kept', cannot be passed to a parameter of type 'Dog': such a "
          "parameter takes a stack instance by its name; copy the object into one first, 'Dog c = @kept;', or "
          "declare the parameter 'Dog@'",
          "error 3:65 '@kept' cannot be passed to a parameter of type 'Dog': such a parameter takes a stack instance "
          "by its name; copy the object into one first, 'Dog c = @kept;', or declare the parameter 'Dog@'",
          "error 3:80 '(c ? rex : @kept)', the object '@kept', cannot be passed to a parameter of type 'Dog': such "
          "a parameter takes a stack instance by its name; copy the object into one first, 'Dog c = @kept;', or "
          "declare the parameter 'Dog@'"}},
        {"pointers, locals and reads stay silent",
         "class Dog { u8 age; }\n"
         "struct Pt { u8 x; }\n"
         "void fine(u8@ a, Dog@ d, Pt p, u8[4] b) { a[0] = 1; d.age = 2; p.x = 3; u8[4] c; c[0] = b[0]; }\n",
         {}},
    });
}

// The advice depends on what the name hides. A parameter over an instance variable gets the
// `self.` form, a local over an outer name is told to take another name, and a name that hides
// nothing gets the plain message.
TEST(ObjectHabits, AParameterStoredIntoItselfWhereItHidesAField) {
    // In `twice` the parameter `n` hides no field, so suggesting `self.n` would be wrong and the
    // plain text is expected. `resize` already writes `self.size` and stays silent.
    expectWholeProgramDiagnostics({
        {"an init and a setter",
         "class Box { u8 size;\n"
         "  void init(u8 size) { size = size; }\n"
         "  void resize(u8 size) { self.size = size; }\n"
         "  u8 twice(u8 n) { n = n; return n; } }\n",
         {"warning 2:29 stores the parameter into itself: write 'self.size = size'",
          "warning 4:22 assigns 'n' to itself, which changes nothing"}},
        // A local named like an instance variable or a global, copied back after a block, is the
        // mistake the warning names; any other self-assignment (a parameter, a global, an instance
        // variable assigned to itself) changes nothing either and is warned of plainly.
        {"a local hiding an instance variable, a global and an outer local",
         "u8 g;\nclass C { u8 v;\n  void run() { u8 v = 1; v = v; u8 g = 2; g = g; u8 t = 0;\n"
         "    if (g > 1) { u8 t = 3; t = t; } }\n"
         "  void keep(C@ c) { c = c; }\n  void same() { v = v; g = g; } }\n",
         {"warning 3:28 assigns 'v' to itself, which changes nothing: the local 'v' hides the instance variable 'v' "
          "here; give the local a name of its own",
          "warning 3:45 assigns 'g' to itself, which changes nothing: the local 'g' hides the global 'g' here; give "
          "the local a name of its own",
          "warning 4:30 assigns 't' to itself, which changes nothing: the local 't' hides the outer local 't' here; "
          "give the local a name of its own",
          "warning 5:23 assigns 'c' to itself, which changes nothing",
          "warning 6:19 assigns 'v' to itself, which changes nothing",
          "warning 6:26 assigns 'g' to itself, which changes nothing"}},
    });
}

// A pointer into an object made within an expression becomes invalid once the statement ends and
// the object is freed. The warning is therefore tied to keeping the pointer beyond the statement,
// not to making it.
TEST(ObjectHabits, PointersIntoObjectsNoVariableHoldsAreWarnedWhereKept) {
    const char* scores =
        "class Scores { u8[4] all_;\n"
        "  u8@ all() { return all_; }\n"
        "  u8@ first() { return &self.all_[0]; }\n"
        "  string word() { return \"Bob\"; } }\n"
        "Scores@ keep;\n"
        "Scores@ make(u8 v) { Scores@ s = new Scores(); return s; }\n"
        "Scores@ shared() { return keep; }\n"
        "u8 read(u8@ p) { return p[0]; }\n";
    // Four ways of keeping the pointer: returning it, initialising a local, assigning to a local
    // and reading an array field directly. The assignment also adds 1 to the pointer, which must
    // not hide where it came from.
    const std::string kept = std::string(scores) +
                             "u8@ give() { return new Scores().all(); }\n"
                             "void f() {\n"
                             "  u8@ m = new Scores().all();\n"
                             "  m = make(2).first() + 1;\n"
                             "  u8@ field = new Scores().all_; }\n";
    // Each part lacks one condition of the warning: the text does not lie in the object,
    // `shared()` returns an object held elsewhere, `held` keeps its object alive, and `read` uses
    // the pointer before its statement ends and returns a plain number.
    const std::string sound = std::string(scores) +
                              "u8 f() {\n"
                              "  string w = new Scores().word(); u8@ s = shared().all();\n"
                              "  Scores@ held = new Scores(); u8@ m = held.all();\n"
                              "  return read(new Scores().all()) + read(make(1).all()); }\n";
    // The shared end of the expected messages; what differs is the expression and the object it
    // points into.
    const char* tail = ", which no variable holds: the object is freed at the end of the statement, and the pointer "
                       "then reaches freed memory; keep the object in a variable first";
    // The position depends on how the pointer is kept: the `return` keyword at 9:14, the start of
    // the declaration at 11:3 and 13:3, and the `=` of the assignment at 12:5.
    expectWholeProgramDiagnostics({
        {"kept in a result, a variable, a store and from a field", kept.c_str(),
         {std::string("warning 9:14 'new Scores().all()' points into the object 'new Scores()'") + tail,
          std::string("warning 11:3 'new Scores().all()' points into the object 'new Scores()'") + tail,
          std::string("warning 12:5 'make(2).first()' points into the object 'make(2)'") + tail,
          std::string("warning 13:3 'new Scores().all_' points into the object 'new Scores()'") + tail}},
        {"static text, a shared object, a held object and a value used within its statement", sound.c_str(), {}},
    });
}

// `new Item[3]` is one block with three instances side by side, so `items[0]` has the type Item
// while `new Item()` gives an Item@. The conversion error alone would not explain that, so a note
// follows it.
TEST(ObjectHabits, AnObjectStoredIntoAnElementOfABlockOfInstances) {
    // The error and its note share the position of the `=`, 2:48. The note gives the declaration
    // of an array of pointers, the form whose elements can take `new Item(...)`.
    expectWholeProgramDiagnostics({
        {"Java's array of objects",
         "class Item { u8 v; }\n"
         "void f() { Item@ items = new Item[3]; items[0] = new Item(); }\n",
         {"error 2:48 assignment: cannot convert 'Item@' to 'Item'",
          "note 2:48 an element of 'new Item[n]' is an instance held in the block, not a pointer to one: an array "
          "of objects is 'Item@[3] items;', whose elements take 'new Item(...)'"}},
    });
}

// A cast neither reads through a pointer nor takes an address. Each refusal picks its advice from
// the operand's type and the target, and the last source runs forms like those advised to make
// sure that they are accepted.
TEST(ObjectHabits, CastsToAndFromValuesAreRefusedNamingTheFormMeant) {
    // The advice changes with the pointer's own class. `a` is an Animal@, so `(Dog)a` is pointed
    // to the failable cast, while `d` and `new Dog()` are already Dog@ and are pointed to `@` for
    // a copy. A protocol has no values, so `(Named)t` is sent to the pointer form.
    const std::string objects = animals(
        "u8 show(Dog d) { return d.bark; }\n"
        "u8 f(Animal@ a, Dog@ d, Tag@ t) { Dog v = (Dog)a; Named@ n = (Named)t;\n"
        "  return show((Dog)a) + ((Dog)a).legs() + ((Named)t).name() + show((Dog)d) + ((Dog)new Dog()).legs(); }\n");
    // For `sp` the pointed type matches and `@sp` is enough; `bytes` is a u8@ and first needs a
    // cast to Pt@. The number 5 and the other struct `s` have no pointer to follow, so the advice
    // is to fill in the fields.
    const std::string structs = animals(
        "struct Pt { u8 x; }\nstruct Sz { u8 w; }\n"
        "u8 g(Pt p) { return p.x; }\n"
        "u8 f(Pt@ sp, u8@ bytes, Pt p, Sz s) { return g((Pt)sp) + g((Pt)bytes) + g((Pt)5) + g((Pt)s) + (u8)p; }\n");
    // The first two casts want an address, so `&` is named. In the third Dog and Fish are siblings
    // under Animal: neither derives from the other, so no conversion between their instances
    // exists.
    const std::string addresses = animals(
        "struct Pt { u8 x; }\n"
        "u8 f(Pt p) { Dog rex; Pt@ a = (Pt@)p; Dog@ b = (Dog@)rex; Fish c = (Fish)rex; return a->x + b.bark; }\n");
    // The accepted side of the rules. `@sp` may be passed to a struct parameter, unlike `@kept` to
    // a class one, an instance may be cast to its parent class, and an array value may be cast to
    // a pointer although a struct value may not.
    const std::string meant = animals(
        "struct Pt { u8 x; }\n"
        "u8 g(Pt p) { return p.x; }\nu8 legs(Animal a) { return a.kind; }\n"
        "u8 f(Pt p, Pt@ sp, Animal@ a, u8[4] row) { Dog rex; u8@ r = (u8@)row;\n"
        "  return g((Pt)p) + g(@sp) + legs((Animal)rex) + ((Dog@?)a).bark + r[0]; }\n");
    // The message prints the operand from the parsed expression and not from the source text:
    // `(Dog)new Dog()` is quoted as `(Dog)(new Dog())`, with brackets that the source does not
    // have.
    expectWholeProgramDiagnostics({
        {"an object pointer cast to a class or protocol value", objects.c_str(),
         {"error 12:43 '(Dog)a' casts the pointer 'Animal@' to the value type 'Dog': a cast does not read what a "
          "pointer points to; write '(Dog@?)a', a pointer that is 0 for an object of another class",
          "error 12:62 '(Named)t' casts to the protocol 'Named', of which there are no values, only pointers: "
          "write '(Named@)t'",
          "error 13:15 '(Dog)a' casts the pointer 'Animal@' to the value type 'Dog': a cast does not read what a "
          "pointer points to; write '(Dog@?)a', a pointer that is 0 for an object of another class",
          "error 13:26 '(Dog)a' casts the pointer 'Animal@' to the value type 'Dog': a cast does not read what a "
          "pointer points to; write '(Dog@?)a', a pointer that is 0 for an object of another class",
          "error 13:44 '(Named)t' casts to the protocol 'Named', of which there are no values, only pointers: "
          "write '(Named@)t'",
          "error 13:68 '(Dog)d' casts the pointer 'Dog@' to the value type 'Dog': a cast does not read what a "
          "pointer points to; write '@d' for a copy of the object, or use the pointer as it is",
          "error 13:79 '(Dog)(new Dog())' casts the pointer 'Dog@' to the value type 'Dog': a cast does not read "
          "what a pointer points to; write '@(new Dog())' for a copy of the object, or use the pointer as it is"}},
        {"a pointer, a number, another struct and a struct cast to a number", structs.c_str(),
         {"error 14:48 '(Pt)sp' casts the pointer 'Pt@' to the value type 'Pt': a cast does not read what a pointer "
          "points to; write '@sp' for the struct it points to",
          "error 14:60 '(Pt)bytes' casts the pointer 'u8@' to the value type 'Pt': a cast does not read what a "
          "pointer points to; write '@((Pt@)bytes)' for a 'Pt' where it points",
          "error 14:75 '(Pt)5' casts a value of type 'u8' to the value type 'Pt': a cast converts numbers and "
          "pointers, never into a struct or class value; give its fields their values one by one",
          "error 14:86 '(Pt)s' casts a value of type 'Sz' to the value type 'Pt': a cast converts numbers and "
          "pointers, never into a struct or class value; give its fields their values one by one",
          "error 14:95 '(u8)p' converts the struct 'Pt' to 'u8': a cast converts numbers and pointers, not a whole "
          "struct; read one of its fields"}},
        {"a value cast to a pointer, an instance to an unrelated class", addresses.c_str(),
         {"error 12:31 '(Pt@)p' casts the struct value 'Pt' to a pointer: a cast does not take an address; write "
          "'&p' for its address",
          "error 12:48 '(Dog@)rex' casts the instance value 'Dog' to a pointer: a cast does not take an address; "
          "write '&rex' for its address",
          "error 12:68 '(Fish)rex' casts the instance of 'Dog' to 'Fish', a class it does not derive from: a cast "
          "does not make one object another"}},
        {"a struct cast to itself, an instance to its parent and the forms the refusals name", meant.c_str(), {}},
    });
}

// A method hides an inherited one of the same name when it can take that one's calls but has other
// parameter types. Redeclaring the inherited overload in the subclass silences the warning, since
// nothing is then left out.
TEST(ObjectHabits, AMethodHidingInheritedOnesOfItsNameIsWarnedNamingBoth) {
    // In the first case Mid.grow(u8) overrides one overload and hides the other, so its text says
    // both. Low.take is measured against Base, two levels up, as Mid has no `take`. In the silent
    // case Kid.init() differs from Base.init(u8) and Kid.make is not static like Base.make, and
    // neither counts as hiding.
    expectWholeProgramDiagnostics({
        {"other parameters, a parent's and a grandparent's, beside an override of one overload",
         "class Base { void show(u8 x) { } void take(Base@ b) { } void grow(u8 n) { } void grow(u16 n) { } }\n"
         "class Mid : Base { void show(u16 x) { } void grow(u8 n) { } }\n"
         "class Low : Mid { void take(Low@ b) { } }\n",
         {"warning 2:20 'Mid.show(u16)' hides the inherited 'Base.show(u8)': a call on a 'Mid' that 'show(u16)' can "
          "take runs it, even where 'show(u8)' fits the arguments better; declare 'show(u8)' in 'Mid' too, or give "
          "one of them another name",
          "warning 2:41 'Mid.grow(u8)' overrides 'Base.grow(u8)' but hides the inherited 'Base.grow(u16)': a call "
          "on a 'Mid' that 'grow(u8)' can take runs it, even where 'grow(u16)' fits the arguments better; declare "
          "'grow(u16)' in 'Mid' too, or give one of them another name",
          "warning 3:19 'Low.take(Low@)' hides the inherited 'Base.take(Base@)': a call on a 'Low' that "
          "'take(Low@)' can take runs it, even where 'take(Base@)' fits the arguments better; declare "
          "'take(Base@)' in 'Low' too, or give one of them another name"}},
        {"overrides, every overload declared again, inits, deallocs and statics of another kind",
         "class Base { void init(u8 a) { } void dealloc() { } void show(u8 x) { } void show(u16 x) { }\n"
         "  static u8 make(u8 n) { return n; } u8 size() { return 1; } }\n"
         "class Kid : Base { void init() { super.init(1); } void dealloc() { } void show(u16 x) { }\n"
         "  void show(u8 x) { } u8 size() { return 2; } u8 make(u8 n) { return 3; } }\n",
         {}},
        // An override of one overload takes the calls of the other it does not declare again; a
        // grandparent's overload the parent declared again is the parent's, and is named so.
        {"an override of one of the parent's overloads hiding another",
         "class Node { void grow(u8 by) { } void grow(u16 by) { } }\n"
         "class Leaf : Node { void grow(u16 by) { } }\n"
         "class Mid : Node { void grow(u8 by) { } }\n"
         "class Tip : Mid { void grow(u16 by) { } void grow(u8 by) { } }\n",
         {"warning 2:21 'Leaf.grow(u16)' overrides 'Node.grow(u16)' but hides the inherited 'Node.grow(u8)': a call "
          "on a 'Leaf' that 'grow(u16)' can take runs it, even where 'grow(u8)' fits the arguments better; declare "
          "'grow(u8)' in 'Leaf' too, or give one of them another name",
          "warning 3:20 'Mid.grow(u8)' overrides 'Node.grow(u8)' but hides the inherited 'Node.grow(u16)': a call "
          "on a 'Mid' that 'grow(u8)' can take runs it, even where 'grow(u16)' fits the arguments better; declare "
          "'grow(u16)' in 'Mid' too, or give one of them another name"}},
        // Their calls still reach the parent's method: another number of parameters, or a type no
        // argument of the parent's converts to.
        {"overloads the parent's calls never reach",
         "class Base { u8 kind() { return 1; } void set(u8 n) { } void put(u8 a, u8 b) { } }\n"
         "class Kid : Base { u8 kind(u8 k) { return k; } void set(string s) { } void put(u8 a) { } }\n",
         {}},
    });
}

}  // namespace

namespace {

// Java initialises a static field with `new`; a qz global takes its first value before the
// program runs: one error at the `new`, with the declaration and the line for main that sets the
// place the `new` stands in, as written.
TEST(ObjectHabits, AGlobalMadeByNewIsRefusedWithWhereToMakeIt) {
    // The part of the message that is the same in each case; the declaration and the statement for
    // main around it are built from the global's own text.
    const std::string runs = "takes its first value before the program runs, and 'new' makes its object as it runs: ";
    // Positions here are followed by a colon, unlike in the tables above, and point at the `new`
    // itself: under a cast that is 2:18, behind the `(Box@)`. For the list the suggested store
    // names the entry, `pair[1]`, because the `new` is the second value, and for the cast it keeps
    // the cast.
    expectLocatedDiagnostics({
        {"an object",
         "class Counter { u8 n; void init(u8 k) { n = k; } }\nCounter@ hits = new Counter(3);\nvoid main() { }",
         {"error 2:17: global 'hits' " + runs + "declare 'Counter@ hits;' and create it in main, "
          "'hits = new Counter(3);'"}},
        {"an array",
         "u8@ bytes = new u8[10];\nvoid main() { }",
         {"error 1:13: global 'bytes' " + runs + "declare 'u8@ bytes;' and create it in main, 'bytes = new u8[10];'"}},
        {"a list entry",
         "class Box { u8 v; }\nBox@ pair[2] = {0, new Box()};\nvoid main() { }",
         {"error 2:20: global 'pair' " + runs + "declare 'Box@ pair[2];' and create it in main, "
          "'pair[1] = new Box();'"}},
        {"under a cast",
         "class Box { u8 v; }\nBox@ one = (Box@)new Box();\nvoid main() { }",
         {"error 2:18: global 'one' " + runs + "declare 'Box@ one;' and create it in main, 'one = (Box@)new Box();'"}},
        {"made in main",
         "class Counter { u8 n; }\nCounter@ hits;\nvoid main() { hits = new Counter(); }",
         {}},
    });
}

}  // namespace
