// A conditional with an object among its arms, given to an object place: each arm must be what
// the place takes written alone, and is refused at the arm with the message it would get there.
// Beside an object stands another object, the null pointer 0 or a cast to an object pointer;
// a number, a truth or an instance held by value is refused wherever the conditional goes,
// alike on every backend.
#include <gtest/gtest.h>

#include "LocatedErrors.h"
#include "frontend/PointerType.h"

namespace {

const std::string kHead =
    "protocol Named { u8 name(); }\n"
    "protocol Sized { u8 size(); }\n"
    "class Item { u8 id; }\n"
    "class Animal { u8 legs; }\n"
    "class Dog : Animal <Named, Sized> { u8 name() { return 1; } u8 size() { return 2; } }\n"
    "class Cat : Animal <Named> { u8 name() { return 3; } }\n"
    "class Robot <Named, Sized> { u8 name() { return 4; } u8 size() { return 5; } }\n"
    "void take(Item@ p) { }\n"
    "u8 nm(Named@ n) { return n.name(); }\n"
    "void f(bool c, Item@ a, u16 n, Dog@ d, Cat@ k, Robot@ r, weak:Item@ wa) {\n"
    "  Item it;\n";
// The line the case's own line takes in the source above.
constexpr int kLine = 12;

// The case's line inside f, and the errors it gives as "column of `arm`: message"; `arm` is
// found in the line from its `nth` occurrence on.
LocatedCase caseOf(const std::string& name, const std::string& line,
                   const std::vector<std::pair<std::string, std::string>>& armsAndMessages) {
    std::string source = kHead + "  " + line + "\n}\n";
    std::vector<std::string> errors;
    size_t from = 0;
    for (const auto& [arm, message] : armsAndMessages) {
        const size_t at = line.find(arm, from);
        EXPECT_NE(at, std::string::npos) << name << ": no '" << arm << "' in the line";
        from = at + 1;
        errors.push_back(std::to_string(kLine) + ":" + std::to_string(at + 3) + ": " + message);
    }
    return {name, source, errors};
}

}  // namespace

TEST(ConditionalObjectPlaces, EachArmIsWhatThePlaceTakes) {
    expectLocatedErrors({
        caseOf("two classes apart sharing two protocols, to either protocol",
               "Named@ n1 = c ? d : r; Sized@ s1 = c ? r : d; Named@ n2; n2 = c ? r : d;", {}),
        caseOf("the argument of a protocol parameter", "u8 v = nm(c ? r : d) + nm(c ? k : d);", {}),
        caseOf("subclasses that take a protocol their parent does not", "Named@ n = c ? k : d;", {}),
        caseOf("the nearest class in common stays for auto and comparisons",
               "auto x = c ? k : d; u8 l = x.legs + (c ? d : k).legs; bool same = (c ? d : k) == d;", {}),
        caseOf("an arm that does not take the protocol is refused at that arm",
               "Sized@ s = c ? d : k;", {{"k;", "initialiser: 'Cat' does not conform to protocol 'Sized'"}}),
        caseOf("so in an argument", "u8 v = nm(c ? a : d);",
               {{"a :", "argument 1 of 'nm': 'Item' does not conform to protocol 'Named'"}}),
        caseOf("an arm of a class apart", "Dog@ g = c ? d : k;", {{"k;", "initialiser: 'Cat' is not a subclass of 'Dog'"}}),
        caseOf("nested conditionals are looked through", "Named@ n = c ? (c ? d : r) : a;",
               {{"a;", "initialiser: 'Item' does not conform to protocol 'Named'"}}),
        caseOf("a weak read arm and the null pointer", "Item@ x = c ? wa : 0; Item@ y = c ? 0 : wa;", {}),
        caseOf("sentinels made by a cast", "Item@ x = c ? (Item@)-1 : a; Item@ y = c ? a : (Item@)0;", {}),
    });
}

TEST(ConditionalObjectPlaces, ANumberOrAnInstanceBesideAnObjectIsRefusedAtItsArm) {
    const std::string toItem = "cannot convert 'u8' to 'Item@'";
    expectLocatedErrors({
        caseOf("an initialiser", "Item@ x = c ? a : 5;", {{"5", "initialiser: " + toItem}}),
        caseOf("the number first", "Item@ x = c ? 5 : a;", {{"5", "initialiser: " + toItem}}),
        // A number that fills two bytes is one whatever the width of a pointer.
        caseOf("a wide number, first or second", "Item@ x = c ? 300 : a; Item@ y = c ? a : 300;",
               {{"300", "initialiser: cannot convert 'u16' to 'Item@'"},
                {"300", "initialiser: cannot convert 'u16' to 'Item@'"}}),
        caseOf("a variable", "Item@ x = c ? n : a; Item@ y = c ? a : n;",
               {{"n :", "initialiser: cannot convert 'u16' to 'Item@'"},
                {"n;", "initialiser: cannot convert 'u16' to 'Item@'"}}),
        caseOf("a truth", "Item@ x = c ? a : true;", {{"true", "initialiser: cannot convert 'bool' to 'Item@'"}}),
        caseOf("an assignment", "Item@ x = a; x = c ? 9 : a;", {{"9", "assignment: " + toItem}}),
        caseOf("an argument", "take(c ? 4 : a);", {{"4", "argument 1 of 'take': " + toItem}}),
        caseOf("a list entry", "Item@[2] xs = {c ? a : 3, a};", {{"3", "initialiser: " + toItem}}),
        caseOf("a weak place", "weak:Item@ w = c ? 7 : a;", {{"7", "initialiser: cannot convert 'u8' to 'weak:Item@'"}}),
        caseOf("a protocol place", "Named@ m = c ? d : 6;", {{"6", "initialiser: cannot convert 'u8' to 'Named@'"}}),
        caseOf("a field read on it", "u8 v = (c ? a : 5).id;", {{"5", "conditional: " + toItem}}),
        caseOf("auto", "auto x = c ? 5 : a;", {{"5", "conditional: " + toItem}}),
        caseOf("a comparison", "bool e = (c ? a : 2) == a;", {{"2", "conditional: " + toItem}}),
        caseOf("an instance held by value", "Item@ x = c ? a : it;",
               {{"it;", "initialiser: cannot convert 'Item' to 'Item@'"}}),
        caseOf("the null pointer stays accepted in either order", "Item@ x = c ? a : 0; Item@ y = c ? 0 : a; bool e = (c ? a : 0) == a;", {}),
    });
}

TEST(ConditionalObjectPlaces, AReturnTakesEachArm) {
    expectLocatedErrors({
        {"a number", kHead + "}\nItem@ g(bool c, Item@ a) {\n  return c ? a : 5;\n}\n",
         {"14:18: return: cannot convert 'u8' to 'Item@'"}},
        {"a protocol", kHead + "}\nNamed@ g(bool c, Dog@ d, Robot@ r) {\n  return c ? r : d;\n}\n", {}},
    });
}

// Where a pointer is wider than a u16 (three bytes with its bank), a u16 beside an object was
// read as the wider arm's pointer and compiled; where it is as wide, the u16 won and was refused.
TEST(ConditionalObjectPlaces, AWideNumberIsRefusedWhateverTheWidthOfAPointer) {
    const int64_t width = QZPointerType::heapPointerWidth();
    for (int64_t pointerBytes : {2, 3}) {
        QZPointerType::setHeapPointerWidth(pointerBytes);
        expectLocatedErrors({
            caseOf("a wide number and a u16 variable, first",
                   "Item@ x = c ? 300 : a; Item@ y = c ? n : a; auto z = c ? n : a;",
                   {{"300", "initialiser: cannot convert 'u16' to 'Item@'"},
                    {"n :", "initialiser: cannot convert 'u16' to 'Item@'"},
                    {"n :", "conditional: cannot convert 'u16' to 'Item@'"}}),
        });
    }
    QZPointerType::setHeapPointerWidth(width);
}

TEST(ConditionalObjectPlaces, AnOverloadTakesTheConditionalAsItsArmsFit) {
    expectLocatedErrors({
        {"the protocol's overload, not the number's",
         kHead + "}\nu8 ov(Named@ n) { return n.name(); }\nu8 ov(u16 x) { return 9; }\n"
                 "u8 g(bool c, Dog@ d, Robot@ r) {\n  return ov(c ? r : d) + ov(c ? d : r);\n}\n",
         {}},
        {"an arm no overload takes", kHead + "}\nu8 ov(Named@ n) { return n.name(); }\nu8 ov(u16 x) { return 9; }\n"
                 "u8 g(bool c, Dog@ d, Item@ a) {\n  return ov(c ? a : d);\n}\n",
         {"16:10: No overload of 'ov' matches argument types (Object@)"}},
    });
}
