// A type's name written where a value stands is refused at the name, in words saying what the
// name is and how a value is had from it; where a type may stand (a class's name before a dot, a
// cast, sizeof, new, a declaration) it is read as the type, through a typedef of a class too.
#include <gtest/gtest.h>

#include "LocatedErrors.h"

namespace {

// Six lines of types every case names; a case's own code starts on line 7.
const std::string kTypes =
    "typedef u8 Byte;\n"
    "enum Colour = [Red, Green = 5, Blue];\n"
    "struct Point { u8 x; }\n"
    "class Meter { u8 reading; static u8 twice(u8 n) { return n * 2; } }\n"
    "typedef Meter Gauge;\n"
    "protocol Shape { u8 area(); }\n";

// The advice follows what the typedef stands for: a number can be declared or measured with
// sizeof, while a typedef of a class is answered with 'new' instead.
const std::string kByte = "'Byte' is the name of a type (a typedef of 'u8'), not a value: declare a variable of it, "
                          "or write sizeof(Byte) for its size";
// The member offered is the first one of the enum, here Red.
const std::string kColour = "'Colour' is the name of an enum, not a value: write one of its members alone ('Red'), or "
                            "sizeof(Colour) for its size";
const std::string kPoint = "'Point' is the name of a struct, not a value: declare a variable of it, or write "
                           "sizeof(Point) for its size";
// A class gets neither a variable nor sizeof as advice, only 'new', because its objects are made
// that way.
const std::string kMeter = "'Meter' is the name of a class, not a value: make an object of it with 'new Meter(...)'";

std::vector<LocatedCase> withTypes(std::vector<LocatedCase> cases) {
    for (LocatedCase& c : cases) c.source = kTypes + c.source;
    return cases;
}

// The position is that of the name itself, not of the statement or operator around it: in 'u8 v =
// Byte + 1' it is column 17, the B of Byte. A conversion around the name does not move it, as the
// widened product and the operand of (u16) show. The case with '!Byte' and '-Point' expects two
// errors, so the first refusal must not stop the analysis, and the others expect one, so a refused
// name must not set off further errors.
TEST(TypeNamesAsValues, EachPlaceAValueStandsRefusesTheNameThere) {
    expectLocatedDiagnostics(withTypes({
        {"a sum", "u8 f() { u8 v = Byte + 1; return v; }", {"error 7:17: " + kByte}},
        {"a product widened", "u16 f() { u16 s = Byte * 2; return s; }", {"error 7:19: " + kByte}},
        {"an argument", "void g(u8 c) { }\nvoid f() { g(Colour); }", {"error 8:14: " + kColour}},
        {"a return", "u8 f() { return Byte; }", {"error 7:17: " + kByte}},
        {"an assignment", "void f() { u8 x = 0; x = Point; }", {"error 7:26: " + kPoint}},
        {"an initialiser of the struct", "void f() { Point p = Point; }", {"error 7:22: " + kPoint}},
        {"a condition", "void f() { if (Meter) { } }", {"error 7:16: " + kMeter}},
        {"a loop's condition", "void f() { while (Point) { } }", {"error 7:19: " + kPoint}},
        {"a conditional", "u8 f() { return Colour ? 1 : 2; }", {"error 7:17: " + kColour}},
        {"a comparison", "bool f(u8 c) { return c == Colour; }", {"error 7:28: " + kColour}},
        {"a class in a sum", "u16 f() { return Meter + 1; }", {"error 7:18: " + kMeter}},
        {"a class as an object", "void f() { Meter@ m = Meter; }", {"error 7:23: " + kMeter}},
        {"a for-in", "void f() { for (c in Colour) { } }", {"error 7:22: " + kColour}},
        {"an index", "void f() { u8 a[4]; a[Byte] = 1; }", {"error 7:23: " + kByte}},
        {"a subscripted name", "u8 f() { return Byte[1]; }", {"error 7:17: " + kByte}},
        {"negated and inverted", "i16 f() { if (!Byte) return 1; return -Point; }",
         {"error 7:16: " + kByte, "error 7:40: " + kPoint}},
        {"an address", "void f() { pointer p = &Byte; }", {"error 7:25: " + kByte}},
        {"a compound assignment", "void f() { u8 x = 1; x += Byte; }", {"error 7:27: " + kByte}},
        {"a cast's operand", "u16 f() { return (u16)Byte; }", {"error 7:23: " + kByte}},
        {"a global's initialiser", "u8 next = Byte * 2;", {"error 7:11: " + kByte}},
        {"a list element", "void f() { u8 a[2] = {Byte, 1}; }", {"error 7:23: " + kByte}},
        {"a static call's argument", "u8 f() { return Meter.twice(Byte); }", {"error 7:29: " + kByte}},
    }));
}

// These names need other words than the four shared messages. Gauge is followed to its class for
// the advice, yet 'new' is offered with the name the program wrote. A protocol has no objects of
// its own, so neither 'new' nor sizeof is suggested. An enum without members has none to offer and
// gets the wording used for a struct.
TEST(TypeNamesAsValues, TheMessageSaysWhatTheNameNames) {
    expectLocatedDiagnostics(withTypes({
        {"a typedef of a class",
         "u16 f() { return Gauge + 1; }",
         {"error 7:18: 'Gauge' is the name of a type (a typedef of 'Meter'), not a value: make an object of it with "
          "'new Gauge(...)'"}},
        {"a protocol",
         "void g(u8 c) { }\nvoid f() { g(Shape); }",
         {"error 8:14: 'Shape' is the name of a protocol, not a value: its values are objects of the classes that "
          "conform to it"}},
        {"a typedef of an array",
         "typedef u16[2] Pair;\nu16 f() { return Pair; }",
         {"error 8:18: 'Pair' is the name of a type (a typedef of 'u16[2]'), not a value: declare a variable of it, "
          "or write sizeof(Pair) for its size"}},
        {"an enum without members",
         "enum Empty = [];\nu8 f() { return Empty; }",
         {"error 8:17: 'Empty' is the name of an enum, not a value: declare a variable of it, or write sizeof(Empty) "
          "for its size"}},
    }));
}

// What follows the dot chooses the message. Green is a member of Colour, so it is told to stand
// alone; Purple is not, so the enum's general message is used. For a struct or a typedef of a
// number the field is not considered, and the name before the dot is refused at column 17. Through
// a class, the static function twice can be reached but the field reading cannot, and that error
// points at the dot, column 22.
TEST(TypeNamesAsValues, ANameBeforeADot) {
    expectLocatedDiagnostics(withTypes({
        {"a member through its enum",
         "u8 f() { return Colour.Green; }",
         {"error 7:17: 'Colour.Green' names a member through its enum, and an enum's members are written alone: "
          "write 'Green'"}},
        {"no such member: the enum's own words", "u8 f() { return Colour.Purple; }", {"error 7:17: " + kColour}},
        {"a struct's field", "u8 f() { return Point.x; }", {"error 7:17: " + kPoint}},
        {"a typedef's member", "u8 f() { return Byte.x; }", {"error 7:17: " + kByte}},
        {"a class's field through a typedef of it",
         "u8 f() { return Gauge.reading; }",
         {"error 7:22: 'Gauge.reading' names the class, and 'reading' belongs to each 'Gauge' object: reach it "
          "through an object ('item.reading' for an 'Gauge@ item'), or keep one value shared by all in a global "
          "declared outside the class"}},
    }));
}

// In front of parentheses the name is looked up as a function, so the error is the one for an
// undeclared function. The note at the same position adds that a type has this name, and its
// advice depends on the type: a cast for a number, 'new' for a class.
TEST(TypeNamesAsValues, ACallOfATypesNameSaysHowToConvert) {
    expectLocatedDiagnostics(withTypes({
        {"a typedef of a number",
         "u8 f(u16 w) { return Byte(w); }",
         {"error 7:22: Call to undeclared function 'Byte'",
          "note 7:22: 'Byte' is the name of a type: a value is converted to it with a cast, '(Byte)x'"}},
        {"a typedef of a class",
         "void f() { Gauge@ g = Gauge(); }",
         {"error 7:23: Call to undeclared function 'Gauge'",
          "note 7:23: an object is made with 'new': write 'new Gauge(...)'"}},
    }));
}

// The counterpart of the refusals: the same names must give no diagnostic at all. A Gauge@
// returned as a Meter@ is accepted because the typedef names the same class, and Green appears
// alone, the way an enum's member has to be written.
TEST(TypeNamesAsValues, WhereATypeStandsItIsReadAsTheType) {
    expectLocatedDiagnostics(withTypes({
        {"casts, sizeof and declarations",
         "u16 f(u16 w) { Byte b = (Byte)w; Colour c = (Colour)5; Point p; p.x = b;\n"
         "  return sizeof(Byte) + sizeof(Colour) + sizeof(Point) + c + Green; }",
         {}},
        {"static calls, through a typedef of the class too",
         "u8 f() { return Meter.twice(2) + Gauge.twice(3); }",
         {}},
        {"new through a typedef of the class", "Meter@ f() { Gauge@ g = new Gauge(); return g; }", {}},
    }));
}

// Passing without errors is not enough here, so the declaration itself is inspected. It must hold
// the class's real name and a link to that class, not the typedef's name, so that code reading the
// parent need not know about typedefs.
TEST(TypeNamesAsValues, AParentNamedThroughATypedefIsTheClass) {
    QZAnalyzedSource a = analyzeSource(kTypes + "class Dial : Gauge { u8 turns; }\n");
    ASSERT_TRUE(a.analyzer);
    EXPECT_TRUE(a.errors().empty()) << a.engine->renderAll();
    auto dial = a.classDecl("Dial");
    // dial is dereferenced below, so a missing declaration has to end the test here. The same
    // holds for the parent class two lines further on.
    ASSERT_TRUE(dial);
    // value_or turns a missing parent name into an ordinary mismatch instead of an access to an
    // empty optional.
    EXPECT_EQ(dial->parentName().value_or(""), "Meter");
    ASSERT_TRUE(dial->parentClass());
    EXPECT_EQ(dial->parentClass()->className(), "Meter");
}

}  // namespace

// A typedef in a block hides a variable of its name from the blocks around it or the file only
// until the block ends: inside, the name is the type, refused where a value stands; after, the
// variable again, and in another function nothing at all.
TEST(TypeNamesAsValues, ATypedefOfABlockHidesOuterNamesUntilItEnds) {
    // The variable Level is a u8 and the typedef a u16, so the type named in the message shows
    // which of the two was found.
    const std::string level = "'Level' is the name of a type (a typedef of 'u16'), not a value: declare a variable "
                              "of it, or write sizeof(Level) for its size";
    const std::string mark = "'Mark' is the name of a type (a typedef of 'u8'), not a value: declare a variable of "
                             "it, or write sizeof(Mark) for its size";
    expectLocatedErrors({
        {"a global, in the block",
         "u8 Level = 7;\nu16 f() {\n  { typedef u16 Level; return Level + 1; }\n}",
         {"3:31: " + level}},
        {"a global, in a block inside",
         "u8 Level = 7;\nu16 f() {\n  { typedef u16 Level; if (1) { return Level; } }\n  return 0;\n}",
         {"3:40: " + level}},
        {"a local of the block around",
         "u8 f() {\n  u8 Mark = 5;\n  while (Mark) { typedef u8 Mark; u8 v = Mark; }\n  return 0;\n}",
         {"3:42: " + mark}},
        {"a parameter",
         "u8 f(u8 Mark) {\n  if (Mark) { typedef u8 Mark; return Mark * 2; }\n  return 0;\n}",
         {"2:39: " + mark}},
        {"a class's field, in a method",
         "class Tank { u8 Mark; u8 m() {\n  { typedef u8 Mark; return Mark; }\n} }",
         {"2:29: " + mark}},
        {"a global object, by a typedef of its class",
         "class Meter { u8 reading; }\nMeter@ Gauge;\nu8 f() {\n  { typedef Meter Gauge; return Gauge.reading; }\n}",
         {"4:38: 'Gauge.reading' names the class, and 'reading' belongs to each 'Gauge' object: reach it through an "
          "object ('item.reading' for an 'Gauge@ item'), or keep one value shared by all in a global declared outside "
          "the class"}},
        {"the variable again after the block",
         "u8 Level = 7;\nu16 f() {\n  { typedef u16 Level; Level w = 1; }\n  return Level + 1;\n}",
         {}},
        {"the variable again after a switch's block",
         "u16 Tag = 7;\nu16 f(u8 k) {\n  switch (k) { case 1: typedef u8 Tag; break; }\n  return Tag;\n}",
         {"3:3: 'switch' is not supported: write an if / else if chain"}},
        {"nothing in another function",
         "void f() { typedef u16 Level; }\nu16 g() {\n  return Level + 1;\n}",
         {"3:10: Undefined identifier 'Level'"}},
    });
}
