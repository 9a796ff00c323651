// Conversion ranks between argument and parameter types, autobox and unbox choices.
#include <gtest/gtest.h>

#include "FakeClassRelations.h"
#include "TypeShorthands.h"
#include "frontend/ArrayType.h"
#include "frontend/EnumType.h"
#include "frontend/FunctionType.h"
#include "frontend/PointerType.h"
#include "frontend/StructType.h"
#include "sema/ConversionRanks.h"

namespace {

// Checks the numbers QZConversionRank gives when an argument of one type meets a parameter of
// another, where 0 is the exact match and a larger number a worse one. The tests build types and a
// set of class relations, then compare the results with ranks written out by hand. Ranks are
// mostly taken through rank(), which treats the argument as a plain value; the literal test calls
// QZConversionRank itself, since there the value decides as well. Each test that needs class
// relations makes its own, so no state passes between tests.
QZTypePtr protocolType(const std::string& name) {
    auto t = classType(name);
    // The constraint repeats the class name, so this type differs from classType(name) by the
    // constraint alone.
    t->setProtocolConstraint(name);
    return t;
}

// Number, String, Base and Other all sit directly under Object, which makes Base and Other an
// unrelated pair. Derived is the one class below Base and the one that conforms to Drawable.
// Changing the tree moves the expected ranks of the upcast, array and boxing tests together.
FakeClassRelations libraryClasses() {
    FakeClassRelations classes;
    classes.add("Object").add("Number", "Object").add("String", "Object").add("Base", "Object");
    classes.add("Derived", "Base", {"Drawable"}).add("Other", "Object");
    return classes;
}

// Passes false for the literal flag, so the 0 beside it is not read as a null pointer: an i16
// going to an Object pointer ranks 8 through here, while a literal 0 ranks 20 for a class pointer.
int64_t rank(const QZTypePtr& from, const QZTypePtr& to, const QZClassRelations& classes) {
    return QZConversionRank(from, to, false, 0, classes);
}

// Widening that keeps the sign ranks ahead of widening that changes it: u8 to u16 is 2, u8 to i16
// is 3. Any integer reaches float at 4 and double at 5, so an integer parameter it can widen to
// wins over both. Narrowing is X, and bool goes nowhere but to itself and the two 8-bit kinds.
TEST(ConversionRanks, EveryScalarKindPair) {
    // The position in this list is the row and column number in the table. A new kind needs a row
    // and a column in the same place and a larger array size, or the loops, which run to
    // kinds.size(), index past the table.
    const std::vector<QZTypePtr> kinds = {QZType::i8Type(),  QZType::u8Type(),   QZType::i16Type(),
                                          QZType::u16Type(), QZType::i32Type(),  QZType::u32Type(),
                                          QZType::boolType(), QZType::floatType(), QZType::doubleType()};
    // Rows: argument type, columns: parameter type, both in the order above.
    const int64_t expected[9][9] = {
        /* i8     */ {0, X, 2, X, 2, X, X, 4, 5},
        /* u8     */ {X, 0, 3, 2, 3, 2, X, 4, 5},
        /* i16    */ {X, X, 0, X, 2, X, X, 4, 5},
        /* u16    */ {X, X, X, 0, 3, 2, X, 4, 5},
        /* i32    */ {X, X, X, X, 0, X, X, 4, 5},
        /* u32    */ {X, X, X, X, X, 0, X, 4, 5},
        /* bool   */ {1, 1, X, X, X, X, 0, X, X},
        /* float  */ {X, X, X, X, X, X, X, 0, 3},
        /* double */ {X, X, X, X, X, X, X, X, 0},
    };
    FakeClassRelations classes = libraryClasses();
    // With from = 1 and to = 3 the pair is u8 to u16, checked against expected[1][3], which is 2.
    for (size_t from = 0; from < kinds.size(); ++from) {
        for (size_t to = 0; to < kinds.size(); ++to) {
            EXPECT_EQ(rank(kinds[from], kinds[to], classes), expected[from][to])
                << kinds[from]->displayName() << " -> " << kinds[to]->displayName();
        }
    }
}

// One literal, the type it carries, the parameter it is given to and the expected rank. Value and
// type are separate fields because the rank may follow the value where the type alone would
// refuse.
struct LiteralCase {
    // 64 bits wide so that 4294967295 and negative values such as -40000 fit in the same field.
    int64_t value;
    QZTypePtr literalType;  // the type the literal is given by its value
    QZTypePtr param;
    int64_t rank;
};

// The literal's own type ranks 0; otherwise a value that fits ranks by the size of the parameter:
// 1 for 8 bits, 2 for 16, 3 for 32. So a literal 5 ties i32 with u32 at 3, while a u8 variable
// prefers u32 at 2. The 32-bit kinds also take 4294967295 for i32 at 3, a pair that is X for plain
// values.
TEST(ConversionRanks, IntegerLiteralsRankByWhetherTheyFit) {
    // Left empty on purpose of the null cases: a literal 0 still ranks 20 for a pointer to Base,
    // so that rank does not depend on the class being known here.
    FakeClassRelations classes;
    const std::vector<LiteralCase> cases = {
        {5, QZType::u8Type(), QZType::u8Type(), 0},     {5, QZType::u8Type(), QZType::i8Type(), 1},
        {5, QZType::u8Type(), QZType::i16Type(), 2},    {5, QZType::u8Type(), QZType::u16Type(), 2},
        {5, QZType::u8Type(), QZType::i32Type(), 3},    {5, QZType::u8Type(), QZType::u32Type(), 3},
        {5, QZType::u8Type(), QZType::floatType(), 4},  {5, QZType::u8Type(), QZType::doubleType(), 5},
        {300, QZType::u16Type(), QZType::u8Type(), X},  {300, QZType::u16Type(), QZType::i16Type(), 2},
        {70000, QZType::u32Type(), QZType::u16Type(), X},
        {70000, QZType::u32Type(), QZType::u32Type(), 0},
        {4294967295LL, QZType::u32Type(), QZType::i32Type(), 3},
        {-40000, QZType::i32Type(), QZType::i32Type(), 0},
        {200, QZType::u8Type(), QZType::i8Type(), X},   // does not fit, and u8 -> i8 does not widen
        {-1, QZType::i8Type(), QZType::u8Type(), X},
        {-1, QZType::i8Type(), QZType::i16Type(), 2},
        {1, QZType::u8Type(), QZType::boolType(), X},
        // The edges of each range: the last value that fits and the first that does not. A
        // literal given a wider type than its value needs still ranks by its value.
        {255, QZType::i16Type(), QZType::u8Type(), 1},   {256, QZType::u16Type(), QZType::u8Type(), X},
        {127, QZType::u8Type(), QZType::i8Type(), 1},    {128, QZType::u8Type(), QZType::i8Type(), X},
        {-128, QZType::i16Type(), QZType::i8Type(), 1},  {-129, QZType::i16Type(), QZType::i8Type(), X},
        {65535, QZType::i32Type(), QZType::u16Type(), 2}, {65536, QZType::u32Type(), QZType::u16Type(), X},
        {32767, QZType::u16Type(), QZType::i16Type(), 2}, {32768, QZType::u16Type(), QZType::i16Type(), X},
        {-32768, QZType::i32Type(), QZType::i16Type(), 2}, {-32769, QZType::i32Type(), QZType::i16Type(), X},
        {0, QZType::i8Type(), QZType::u8Type(), 1},       {-1, QZType::i16Type(), QZType::u16Type(), X},
        // 0 is also the null pointer, ranked behind every other conversion, variadic candidates
        // included; no other value is.
        {0, QZType::u8Type(), ptr(QZType::u8Type()), 20},
        {0, QZType::u8Type(), ptr(std::make_shared<QZType>(QZTypeKind::Class, "Base")), 20},
        {1, QZType::u8Type(), ptr(QZType::u8Type()), X},
    };
    for (const LiteralCase& c : cases) {
        // True marks the argument as a literal and c.value is then taken into account: 255 typed
        // i16 ranks 1 for u8, though i16 to u8 is X without the flag.
        EXPECT_EQ(QZConversionRank(c.literalType, c.param, true, c.value, classes), c.rank)
            << c.value << " -> " << c.param->displayName();
    }
}

TEST(ConversionRanks, StructsAndEnumsMatchOnlyThemselves) {
    FakeClassRelations classes;
    // S and T both have no fields, so their layouts are equal; the X between them shows that equal
    // layout is not enough to match.
    auto s = QZStructType::structNamed("S", {});
    auto t = QZStructType::structNamed("T", {});
    auto e = QZEnumType::enumNamed("E", {{"a", 0}});
    auto f = QZEnumType::enumNamed("F", {{"b", 0}});
    EXPECT_EQ(rank(s, s, classes), 0);
    EXPECT_EQ(rank(s, t, classes), X);
    EXPECT_EQ(rank(e, e, classes), 0);
    EXPECT_EQ(rank(e, f, classes), X);
    // An enum reaches an integer as the integer holding its members (u8 here): that one first,
    // then as it widens, and a narrower or other-signed one last.
    EXPECT_EQ(rank(e, QZType::u8Type(), classes), 1);
    EXPECT_EQ(rank(e, QZType::u32Type(), classes), 2);
    EXPECT_EQ(rank(e, QZType::i8Type(), classes), 3);
    // 300 is above 255, so W needs an integer wider than u8 and a u8 parameter would narrow it.
    // That puts it at 3, where E with its single member 0 ranks 1.
    EXPECT_EQ(rank(QZEnumType::enumNamed("W", {{"far", 300}}), QZType::u8Type(), classes), 3);
    // The way back is closed: an integer does not become an enum, even when it has the width that
    // holds the members.
    EXPECT_EQ(rank(QZType::u8Type(), e, classes), X);
    // Behind a pointer the pointee must be the same struct or enum.
    EXPECT_EQ(rank(ptr(s), ptr(s), classes), 0);
    EXPECT_EQ(rank(ptr(s), ptr(t), classes), X);
    EXPECT_EQ(rank(ptr(e), ptr(f), classes), X);
}

TEST(ConversionRanks, PointerPairs) {
    FakeClassRelations classes = libraryClasses();
    EXPECT_EQ(rank(ptr(QZType::u8Type()), ptr(QZType::i16Type()), classes), X);
    // Both directions to and from a void pointer cost the same 5, which keeps such an overload
    // behind one with the exact pointer type at 0.
    EXPECT_EQ(rank(ptr(QZType::u8Type()), ptr(QZType::voidType()), classes), 5);
    EXPECT_EQ(rank(ptr(QZType::voidType()), ptr(QZType::u8Type()), classes), 5);
    // A pointer passed by itself may change its placement at no cost. An array of banked pointers
    // may not become an array of plain ones, as the array test below expects, because there the
    // bytes are copied as they are.
    EXPECT_EQ(rank(ptr(QZType::u8Type(), QZPointerPlacement::Banked), ptr(QZType::u8Type()), classes), 0);
    // The untyped `pointer` and a typed one pass for each other as a pointer to nothing does,
    // behind the exact pointer: `m(pointer)` beside `m(u8@)` is no tie for a u8@.
    EXPECT_EQ(rank(QZType::pointerType(), ptr(QZType::u8Type()), classes), 5);
    EXPECT_EQ(rank(ptr(QZType::u8Type()), QZType::pointerType(), classes), 5);
    EXPECT_EQ(rank(QZType::pointerType(), QZType::pointerType(), classes), 0);
    // An address does not turn into an integer by itself, whatever the integer's width.
    EXPECT_EQ(rank(ptr(QZType::u8Type()), QZType::u16Type(), classes), X);
    // A null type on either side gives X, so both have to be tested before they are read.
    EXPECT_EQ(rank(nullptr, QZType::u8Type(), classes), X);
    EXPECT_EQ(rank(QZType::u8Type(), nullptr, classes), X);
}

// An array parameter copies the caller's array byte for byte: the elements must be laid out
// alike, and the array must hold at least the parameter's count.
TEST(ConversionRanks, ArraysPassToArraysOfTheirOwnElements) {
    FakeClassRelations classes = libraryClasses();
    // The element is taken by value and the lambda moves its own copy on, so u8, s and the others
    // can be used again in later rows of the table.
    auto array = [](QZTypePtr element, uint64_t count) { return QZArrayType::arrayOfType(std::move(element), count); };
    auto u8 = QZType::u8Type(), u16 = QZType::u16Type();
    auto s = QZStructType::structNamed("S", {}), t = QZStructType::structNamed("T", {});
    auto e = QZEnumType::enumNamed("E", {{"a", 0}});
    struct Case {
        const char* name;
        QZTypePtr from, to;
        int64_t rank;
    };
    // No element is converted during the copy, which is why an enum held in a u8 is X here
    // although a single one passes to u8 at 1. The row length belongs to the element type: with
    // rows of 4 bytes the second row starts at byte 4, while a parameter with rows of 3 would look
    // for it at byte 3. Pointers to Derived keep their size as pointers to Base, so they pass at
    // the usual upcast rank 1.
    const std::vector<Case> cases = {
        {"the same array", array(u8, 3), array(u8, 3), 0},
        {"a longer one gives its first elements", array(u8, 4), array(u8, 3), 0},
        {"a shorter one would be read past", array(u8, 2), array(u8, 3), X},
        {"wider elements", array(u8, 3), array(u16, 3), X},
        {"narrower elements", array(u16, 3), array(u8, 3), X},
        {"elements of the other sign", array(QZType::i8Type(), 3), array(u8, 3), X},
        {"an enum's members for bytes", array(e, 3), array(u8, 3), X},
        {"the same struct", array(s, 2), array(s, 2), 0},
        {"another struct", array(s, 2), array(t, 2), X},
        {"rows of the same length", array(array(u8, 3), 2), array(array(u8, 3), 2), 0},
        {"rows of another length", array(array(u8, 4), 2), array(array(u8, 3), 2), X},
        {"subclass objects for the parent's", array(ptr(classType("Derived")), 2), array(ptr(classType("Base")), 2), 1},
        {"objects of an unrelated class", array(ptr(classType("Other")), 2), array(ptr(classType("Base")), 2), X},
        {"pointers to other elements", array(ptr(u8), 2), array(ptr(u16), 2), X},
        {"pointers of another width", array(ptr(u8, QZPointerPlacement::Banked), 2), array(ptr(u8), 2), X},
    };
    for (const Case& c : cases) EXPECT_EQ(rank(c.from, c.to, classes), c.rank) << c.name;
}

// An array given for a pointer is a pointer to its first element, ranked as that pointer is (one
// step behind an array parameter of its own type), so overloads on pointers of several element
// types choose by it. A pointer to rows or to pointers reads them as the target says, so their
// layout must match as an array parameter's does.
TEST(ConversionRanks, ArraysPassAsPointersToTheirFirstElements) {
    FakeClassRelations classes = libraryClasses();
    auto array = [](QZTypePtr element, uint64_t count) { return QZArrayType::arrayOfType(std::move(element), count); };
    auto u8 = QZType::u8Type(), u16 = QZType::u16Type();
    // A quad row takes 4 times 2 bytes, 8 in all, and a tri row 3 times 4, 12 in all, so stepping
    // from row to row through the wrong pointer would land inside another row.
    auto quad = array(u16, 4), tri = array(QZType::u32Type(), 3);
    auto base = classType("Base"), derived = classType("Derived");
    struct Case {
        const char* name;
        QZTypePtr from, to;
        int64_t rank;
    };
    // Each accepted rank is the pointer's own plus one: an exact pointer gives 0 + 1 = 1, Derived
    // objects for the parent's 1 + 1 = 2, the untyped pointer 5 + 1 = 6. Just one level of array
    // falls away, so rows of u16 do not pass as a u16 pointer. The last two rows start from
    // pointers and show that the same layout check applies without an array.
    const std::vector<Case> cases = {
        {"bytes for a byte pointer", array(u8, 3), ptr(u8), 1},
        {"bytes for a 16-bit pointer", array(u8, 3), ptr(u16), X},
        {"bytes for the untyped pointer", array(u8, 3), QZType::pointerType(), 6},
        {"bytes for a pointer to nothing", array(u8, 3), ptr(QZType::voidType()), 6},
        {"bytes for a banked byte pointer", array(u8, 3), ptr(u8, QZPointerPlacement::Banked), 1},
        {"rows for a pointer to such rows", array(quad, 3), ptr(quad), 1},
        {"rows for a pointer to other rows", array(quad, 3), ptr(tri), X},
        {"rows for a pointer to longer rows", array(quad, 3), ptr(array(u16, 5)), X},
        {"rows for a pointer to their elements", array(quad, 3), ptr(u16), X},
        {"rows for the untyped pointer", array(quad, 3), QZType::pointerType(), 6},
        {"objects for a pointer to such objects", array(ptr(derived), 2), ptr(ptr(derived)), 1},
        {"objects for a pointer to the parent's", array(ptr(derived), 2), ptr(ptr(base)), 2},
        {"objects for a pointer to a subclass's", array(ptr(base), 2), ptr(ptr(derived)), X},
        {"pointers for a pointer to other pointers", array(ptr(u16), 2), ptr(ptr(u8)), X},
        {"the array for an array parameter of its own type", array(u8, 3), array(u8, 3), 0},
        {"a pointer to rows for a pointer to other rows", ptr(quad), ptr(tri), X},
        {"a pointer to pointers for a pointer to other pointers", ptr(ptr(u16)), ptr(ptr(u8)), X},
    };
    for (const Case& c : cases) EXPECT_EQ(rank(c.from, c.to, classes), c.rank) << c.name;
}

TEST(ConversionRanks, FunctionPointersMatchOnlyTheirSignature) {
    FakeClassRelations classes;
    auto binary = QZFunctionType::functionWithReturnTypes({QZType::u16Type()}, {QZType::u16Type(), QZType::u16Type()},
                                                          false);
    // Built by a second call from equal lists, so the 0 below comes from equal signatures and not
    // from passing one variable twice.
    auto sameBinary = QZFunctionType::functionWithReturnTypes({QZType::u16Type()},
                                                              {QZType::u16Type(), QZType::u16Type()}, false);
    auto unary = QZFunctionType::functionWithReturnTypes({QZType::u8Type()}, {QZType::u8Type()}, false);
    // Differs from binary in the last flag alone, which is enough for X.
    auto variadic = QZFunctionType::functionWithReturnTypes({QZType::u16Type()},
                                                            {QZType::u16Type(), QZType::u16Type()}, true);
    EXPECT_EQ(rank(ptr(sameBinary), ptr(binary), classes), 0);
    EXPECT_EQ(rank(ptr(unary), ptr(binary), classes), X);
    EXPECT_EQ(rank(ptr(variadic), ptr(binary), classes), X);
    // This answers a different question from the rank: unary to binary is X above, yet true here
    // because both sides point to functions. A source that points to u8 gives false.
    EXPECT_TRUE(QZPointeeCheckedOnAssign(ptr(unary), ptr(binary)));
    EXPECT_FALSE(QZPointeeCheckedOnAssign(ptr(QZType::u8Type()), ptr(binary)));
}

TEST(ConversionRanks, ClassesUpcastAndProtocols) {
    FakeClassRelations classes = libraryClasses();
    // Each class is ranked both behind a pointer and, for Base and Derived, as a bare class type;
    // the upcast is 1 in both forms and the downcast X.
    auto base = classType("Base"), derived = classType("Derived"), other = classType("Other");
    EXPECT_EQ(rank(ptr(derived), ptr(derived), classes), 0);
    EXPECT_EQ(rank(ptr(derived), ptr(base), classes), 1);
    EXPECT_EQ(rank(ptr(base), ptr(derived), classes), X);
    EXPECT_EQ(rank(ptr(other), ptr(base), classes), X);
    EXPECT_EQ(rank(derived, base, classes), 1);
    EXPECT_EQ(rank(base, derived, classes), X);
    EXPECT_EQ(rank(base, base, classes), 0);
    EXPECT_EQ(rank(ptr(derived), ptr(protocolType("Drawable")), classes), 1);
    // Conformance is declared by Derived and does not reach up to its parent.
    EXPECT_EQ(rank(ptr(base), ptr(protocolType("Drawable")), classes), X);
    // A value typed by the protocol itself passes on to the same protocol.
    EXPECT_EQ(rank(ptr(protocolType("Drawable")), ptr(protocolType("Drawable")), classes), 0);
}

// Boxing ranks 8 and unboxing 9, behind the scalar widenings, which end at 5. With i16 given, a
// double parameter is therefore chosen before an Object pointer.
TEST(ConversionRanks, AutoboxIntoNumberAndUnboxOutOfIt) {
    FakeClassRelations classes = libraryClasses();
    auto objectPtr = ptr(classType("Object"));
    auto numberPtr = ptr(classType("Number"));
    EXPECT_EQ(rank(QZType::i16Type(), objectPtr, classes), 8);
    EXPECT_EQ(rank(QZType::floatType(), numberPtr, classes), 8);
    // double and bool have no place in a Number, so they fail in both directions, here and in the
    // unboxing checks below.
    EXPECT_EQ(rank(QZType::doubleType(), objectPtr, classes), X);
    EXPECT_EQ(rank(QZType::boolType(), objectPtr, classes), X);
    EXPECT_EQ(rank(QZType::i16Type(), ptr(classType("Base")), classes), X);
    // A string pointer only boxes when a checker boxes without ranking: pointer pairs end early.
    EXPECT_EQ(rank(ptr(QZType::u8Type()), ptr(classType("String")), classes), X);
    EXPECT_EQ(QZAutoboxClassName(ptr(QZType::u8Type()), ptr(classType("String")), classes), "String");
    // The box is a Number even though the target is Object: the result names the class that gets
    // created, not the one asked for.
    EXPECT_EQ(QZAutoboxClassName(QZType::u8Type(), objectPtr, classes), "Number");

    // Unboxing starts from a Number or from its parent Object, which may hold one; Base is neither
    // and gives X.
    EXPECT_EQ(rank(numberPtr, QZType::i16Type(), classes), 9);
    EXPECT_EQ(rank(objectPtr, QZType::floatType(), classes), 9);
    EXPECT_EQ(rank(numberPtr, QZType::boolType(), classes), X);
    EXPECT_EQ(rank(numberPtr, QZType::doubleType(), classes), X);
    EXPECT_EQ(rank(ptr(classType("Base")), QZType::u8Type(), classes), X);

    // Object is present but Number is not, so there is no class to box into or unbox from. The
    // pointer type made above serves again, as the relations are passed in with each call.
    FakeClassRelations bare;
    bare.add("Object");
    EXPECT_EQ(rank(QZType::i16Type(), objectPtr, bare), X);
    EXPECT_EQ(rank(objectPtr, QZType::i16Type(), bare), X);
}

TEST(ConversionRanks, NumberAccessorsByTargetKind) {
    const std::vector<std::pair<QZTypePtr, const char*>> cases = {
        {QZType::i8Type(), "asI8"},   {QZType::u8Type(), "asU8"},   {QZType::i16Type(), "asI16"},
        {QZType::u16Type(), "asU16"}, {QZType::i32Type(), "asI32"}, {QZType::u32Type(), "asU32"},
        {QZType::floatType(), "asFloat"}};
    for (const auto& [type, accessor] : cases) EXPECT_EQ(QZNumberAccessorForType(type), accessor);
    // bool, double and a null type yield an empty result, not a default name. These are the same
    // two kinds that unboxing refuses above.
    EXPECT_FALSE(QZNumberAccessorForType(QZType::boolType()));
    EXPECT_FALSE(QZNumberAccessorForType(QZType::doubleType()));
    EXPECT_FALSE(QZNumberAccessorForType(nullptr));
}

}  // namespace
