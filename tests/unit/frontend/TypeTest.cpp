/*
 * Checks the front end's type model: names, byte widths, signedness, layout, ownership and the
 * rules for combining types. Most tests build types through the factory functions and compare them
 * with tables of expected values, and primitive types are compared by address because they are
 * shared singletons. The heap pointer width is state shared by the whole class, so tests that
 * change it rely on the fixture to put it back. Later tests bring in the type table, which owns
 * registered structs and resolves names, including those that end with a block.
 */
#include <gtest/gtest.h>

#include "common/AssertionFailure.h"
#include "frontend/ArrayType.h"
#include "frontend/EnumType.h"
#include "frontend/FunctionType.h"
#include "frontend/PointerType.h"
#include "frontend/StructType.h"
#include "frontend/TargetWidths.h"
#include "frontend/Type.h"
#include "frontend/TypeTable.h"

namespace {

// Restores the class-wide heap pointer width after each test.
class TypeModel : public testing::Test {
protected:
    // Without this, a test that leaves the width at 3 or 4 would change the pointer sizes that
    // later tests in the same process expect, such as the 2 bytes of pointerType().
    void TearDown() override { QZPointerType::setHeapPointerWidth(2); }
};

struct PrimitiveCase {
    QZTypePtr type;
    QZTypeKind kind;
    const char* name;
    uint64_t width;
    bool isSigned, isInteger, isFloating, isPointerLike;
};

TEST_F(TypeModel, PrimitiveSingletons) {
    // The 2 bytes expected for "pointer" hold while the heap pointer width is 2; the other widths
    // here do not depend on that setting.
    const PrimitiveCase cases[] = {
        {QZType::i8Type(), QZTypeKind::I8, "i8", 1, true, true, false, false},
        {QZType::u8Type(), QZTypeKind::U8, "u8", 1, false, true, false, false},
        {QZType::i16Type(), QZTypeKind::I16, "i16", 2, true, true, false, false},
        {QZType::u16Type(), QZTypeKind::U16, "u16", 2, false, true, false, false},
        {QZType::i32Type(), QZTypeKind::I32, "i32", 4, true, true, false, false},
        {QZType::u32Type(), QZTypeKind::U32, "u32", 4, false, true, false, false},
        {QZType::boolType(), QZTypeKind::Bool, "bool", 1, false, true, false, false},
        {QZType::floatType(), QZTypeKind::Float, "float", 5, false, false, true, false},
        {QZType::doubleType(), QZTypeKind::Double, "double", 8, false, false, true, false},
        {QZType::voidType(), QZTypeKind::Void, "void", 0, false, false, false, false},
        {QZType::autoType(), QZTypeKind::Auto, "auto", 0, false, false, false, false},
        {QZType::pointerType(), QZTypeKind::Pointer, "pointer", 2, false, false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.kind, c.type->kind()) << c.name;
        EXPECT_EQ(c.name, c.type->displayName());
        EXPECT_EQ(c.name, c.type->description());
        EXPECT_EQ(c.width, c.type->byteWidth()) << c.name;
        EXPECT_EQ(c.isSigned, c.type->isSigned()) << c.name;
        EXPECT_EQ(c.isInteger, c.type->isInteger()) << c.name;
        EXPECT_EQ(c.isFloating, c.type->isFloating()) << c.name;
        EXPECT_EQ(c.isPointerLike, c.type->isPointerLike()) << c.name;
    }
    // Compares the pointers, not the contents: two calls must return the same object, which lets
    // other tests identify a primitive type by address.
    EXPECT_EQ(QZType::u8Type(), QZType::u8Type());
    EXPECT_TRUE(QZType::voidType()->isVoid());
    EXPECT_TRUE(QZType::autoType()->isAuto());
    // A class value has no size of its own here; the pointer to it is what takes up space.
    const QZType classType(QZTypeKind::Class, "Foo");
    EXPECT_EQ(0u, classType.byteWidth());
    EXPECT_FALSE(classType.isInteger());
}

struct PointerCase {
    QZPointerPlacement placement;
    bool weak;
    const char* name;
    uint64_t widths[3];  // with heap pointer width 2, 3, 4
};

TEST_F(TypeModel, PointerPlacementsWidthsAndNames) {
    const auto foo = std::make_shared<QZType>(QZTypeKind::Class, "Foo");
    // Heap pointers follow the configured width fully, while main and shadow ones follow it up to
    // 3 and banked and raw ones stay at 3. So with width 4 a heap pointer takes 4 bytes and a main
    // one 3. The weak mark changes the name but not the size. The last row uses a number with no
    // named placement, which reads and measures like main.
    const PointerCase cases[] = {
        {QZPointerPlacement::Main, false, "Foo@", {2, 3, 3}},
        {QZPointerPlacement::Shadow, false, "shadow:Foo@", {2, 3, 3}},
        {QZPointerPlacement::Banked, false, "banked:Foo@", {3, 3, 3}},
        {QZPointerPlacement::Heap, false, "Foo@", {2, 3, 4}},
        {QZPointerPlacement::Raw, false, "raw:Foo@", {3, 3, 3}},
        {QZPointerPlacement::Banked, true, "weak:banked:Foo@", {3, 3, 3}},
        {QZPointerPlacement::Heap, true, "weak:Foo@", {2, 3, 4}},
        {static_cast<QZPointerPlacement>(7), false, "Foo@", {2, 3, 3}},
    };
    for (int64_t width = 2; width <= 4; ++width) {
        QZPointerType::setHeapPointerWidth(width);
        // The singleton was made once, yet its width follows the current setting, so the width is
        // looked up when asked for and not stored in the type.
        EXPECT_EQ(uint64_t(width), QZType::pointerType()->byteWidth());
        for (const auto& c : cases) {
            const auto pointer = QZPointerType::pointerToType(foo, c.placement, c.weak);
            EXPECT_EQ(c.name, pointer->displayName());
            // The widths array starts at heap width 2, so width 4 reads entry 2.
            EXPECT_EQ(c.widths[width - 2], pointer->byteWidth()) << c.name << " width " << width;
            EXPECT_TRUE(pointer->isPointerLike());
            EXPECT_EQ(QZTypeKind::Pointer, pointer->kind());
        }
    }
    // The heap width is still 4 from the loop; the defaults checked here do not depend on it.
    const auto plain = QZPointerType::pointerToType(QZType::u8Type());
    EXPECT_EQ(QZPointerPlacement::Main, plain->placement());
    EXPECT_FALSE(plain->isWeak());
    EXPECT_EQ("u8@", plain->displayName());
}

TEST_F(TypeModel, InvalidHeapPointerWidthFailsAndKeepsTheWidth) {
    // Starting from 3 instead of the default 2 tells a kept width apart from one that was reset to
    // the default.
    QZPointerType::setHeapPointerWidth(3);
    for (int64_t bad : {0, 1, 5, -1}) {
        EXPECT_THROW(QZPointerType::setHeapPointerWidth(bad), QZAssertionFailure);
        EXPECT_EQ(3, QZPointerType::heapPointerWidth());
    }
    // The loop has already shown that 5 throws; this second call is there to read the message.
    try {
        QZPointerType::setHeapPointerWidth(5);
    } catch (const QZAssertionFailure& failure) {
        EXPECT_STREQ("heapPointerWidth must be 2, 3, or 4, got 5", failure.what());
    }
}

TEST_F(TypeModel, ArraysAndFunctions) {
    const auto array = QZArrayType::arrayOfType(QZType::i16Type(), 10);
    EXPECT_EQ("i16[10]", array->displayName());
    // Ten elements of 2 bytes each.
    EXPECT_EQ(20u, array->byteWidth());
    EXPECT_TRUE(array->isPointerLike());
    // A count of 0 means the size is not known yet: the brackets stay empty and the width is 0.
    const auto unsized = QZArrayType::arrayOfType(QZType::floatType(), 0);
    EXPECT_EQ("float[]", unsized->displayName());
    EXPECT_EQ(0u, unsized->byteWidth());
    // The count can be filled in later, and the width follows it: 3 floats of 5 bytes make 15. The
    // display name was fixed when the type was made, so it still shows empty brackets.
    unsized->setElementCount(3);
    EXPECT_EQ(15u, unsized->byteWidth());
    EXPECT_EQ("float[]", unsized->displayName());

    using F = QZFunctionType;
    // The comma before the dots is written even when there are no parameters, and an empty return
    // list leaves nothing before the parenthesis.
    EXPECT_EQ("u8(,...)", F::functionWithReturnTypes({QZType::u8Type()}, {}, true)->displayName());
    const auto multi = F::functionWithReturnTypes({QZType::u8Type(), QZType::i16Type()},
                                                  {array, QZType::pointerType()}, false);
    EXPECT_EQ("u8,i16(i16[10],pointer)", multi->displayName());
    EXPECT_EQ(2u, multi->byteWidth());
    EXPECT_EQ("(u8,...)", F::functionWithReturnTypes({}, {QZType::u8Type()}, true)->displayName());
}

TEST_F(TypeModel, StructLayoutIsPackedAndForwardDeclarationsFillIn) {
    auto field = [](const char* name, QZTypePtr type) {
        return std::make_shared<QZStructField>(name, std::move(type));
    };
    const auto s = QZStructType::structNamed("S", {});
    EXPECT_EQ(0u, s->byteWidth());
    // Taken while the struct is still empty, to check below that the pointer sees the fields added
    // afterwards.
    const auto pointerToS = QZPointerType::pointerToType(s);

    // The name "a" is used twice on purpose, for the lookup check below.
    std::vector<QZStructFieldPtr> fields = {field("a", QZType::u8Type()),
                                            field("b", QZType::i16Type()),
                                            field("c", QZType::floatType()),
                                            field("a", QZType::u8Type())};
    s->replaceFields(fields);
    // Offsets are running sums with no alignment gaps: 0, then 0 + 1 = 1, 1 + 2 = 3 and 3 + 5 = 8.
    // The last u8 brings the total to 9, so the i16 sits at an odd offset.
    EXPECT_EQ(0u, fields[0]->byteOffset());
    EXPECT_EQ(1u, fields[1]->byteOffset());
    EXPECT_EQ(3u, fields[2]->byteOffset());
    EXPECT_EQ(8u, fields[3]->byteOffset());
    EXPECT_EQ(9u, s->byteWidth());
    // With duplicate names the first field wins, and lookup respects case.
    EXPECT_EQ(fields[0], s->fieldNamed("a"));
    EXPECT_EQ(nullptr, s->fieldNamed("A"));
    EXPECT_EQ("S", s->displayName());
    // replaceFields changes the struct in place, so every pointer made to the forward declaration
    // reaches the full layout without being updated.
    EXPECT_EQ(s, pointerToS->pointeeType());
    EXPECT_EQ(9u, pointerToS->pointeeType()->byteWidth());
}

// A struct that contains itself by value (directly, through an array or through another
// struct) is a program error for the analysis to report; measuring it must still end. Each
// struct counts 0 inside its own measurement, so the width stays finite.
TEST_F(TypeModel, StructContainingItselfHasAFiniteWidth) {
    auto field = [](const char* name, QZTypePtr type) {
        return std::make_shared<QZStructField>(name, std::move(type));
    };
    const auto direct = QZStructType::structNamed("D", {});
    direct->replaceFields({field("a", QZType::u8Type()), field("self", direct)});
    // One byte for "a" plus 0 for the struct met again inside itself.
    EXPECT_EQ(1u, direct->byteWidth());

    const auto viaArray = QZStructType::structNamed("A", {});
    viaArray->replaceFields({field("n", QZType::u16Type()),
                             field("many", QZArrayType::arrayOfType(viaArray, 4))});
    // Two bytes for "n", and four elements that each count 0.
    EXPECT_EQ(2u, viaArray->byteWidth());
    // Laying the fields out again measures the struct inside its own layout as well.
    viaArray->replaceFields(viaArray->fields());
    EXPECT_EQ(2u, viaArray->fields()[1]->byteOffset());

    // The cycle runs through two structs, so Inner is made while Outer is still empty and Outer is
    // then filled with it.
    const auto outer = QZStructType::structNamed("Outer", {});
    const auto inner = QZStructType::structNamed("Inner", {field("back", outer)});
    outer->replaceFields({field("x", QZType::i32Type()), field("in", inner)});
    // Measured from Outer, the way back through Inner counts 0, leaving the 4 bytes of "x".
    // Measured from Inner, Outer counts its 4 bytes and the nested Inner counts 0.
    EXPECT_EQ(4u, outer->byteWidth());
    EXPECT_EQ(4u, inner->byteWidth());
    // A pointer to the struct has its own width and needs no guard.
    EXPECT_EQ(2u, QZPointerType::pointerToType(outer)->byteWidth());

    // Break the reference cycles so that leak checkers stay quiet.
    for (const auto& s : {direct, viaArray, outer}) s->replaceFields({});
}

// A backend's widths size a type as that backend lays it out: its pointers, floats and doubles,
// also inside structs and arrays at any depth; the front end's own widths are its byteWidth.
TEST_F(TypeModel, TargetWidthsSizeTypesAsTheBackendLaysThemOut) {
    auto field = [](const char* name, QZTypePtr type) {
        return std::make_shared<QZStructField>(name, std::move(type));
    };
    const QZTypePtr text = QZPointerType::pointerToType(QZType::u8Type());
    const auto named = QZStructType::structNamed(
        "Named", {field("a", QZType::u8Type()), field("name", text), field("b", QZType::u8Type())});
    const auto reading = QZStructType::structNamed(
        "Reading", {field("level", QZType::floatType()), field("exact", QZType::doubleType()),
                    field("names", QZArrayType::arrayOfType(named, 2))});
    const auto plain = QZStructType::structNamed("Plain", {field("x", QZType::u16Type())});
    // Pointers take 8 bytes, floats 4 and doubles 8. The front end's own float is 5 bytes, so a
    // mix-up of the two shows up in the sums.
    const QZTargetWidths wide(8, 4, 8);
    struct SizeCase {
        QZTypePtr type;
        uint64_t frontEnd, wide;
    };
    // The wide layout is packed as well: Named is 1 + 8 + 1 = 10, three of them are 30, and
    // Reading is 4 + 8 + 2 * 10 = 32. The front end column uses the pointer's own byteWidth, so it
    // holds for whatever heap width is set.
    const SizeCase cases[] = {
        {QZType::u32Type(), 4, 4},
        {text, text->byteWidth(), 8},
        {QZType::floatType(), 5, 4},
        {named, 2 + text->byteWidth(), 10},
        {QZArrayType::arrayOfType(named, 3), 3 * (2 + text->byteWidth()), 30},
        {reading, 5 + 8 + 2 * (2 + text->byteWidth()), 4 + 8 + 20},
        {plain, 2, 2},
    };
    for (const auto& c : cases) {
        // A default-made QZTargetWidths must agree with byteWidth for each type.
        EXPECT_EQ(c.frontEnd, QZTargetWidths().sizeOf(*c.type)) << c.type->displayName();
        EXPECT_EQ(c.wide, wide.sizeOf(*c.type)) << c.type->displayName();
    }
    // A struct holding itself by value counts nothing inside itself, as byteWidth does.
    const auto direct = QZStructType::structNamed("D", {});
    direct->replaceFields({field("p", text), field("self", direct)});
    // The pointer's 8 bytes plus 0 for the nested struct.
    EXPECT_EQ(8u, wide.sizeOf(*direct));
    direct->replaceFields({});
}

// The table owns the program's structs; a pointer to one does not, so the list node's cycle
// (struct -> field -> pointer -> struct) owns nothing and goes with the table. A struct no table
// owns is held by its pointers, which therefore never dangle.
TEST_F(TypeModel, PointersDoNotOwnTableStructs) {
    // Observes the struct without keeping it alive, so it tells whether something else still owns
    // it once the block ends.
    std::weak_ptr<QZType> node;
    {
        QZTypeTable table;
        const auto list = QZStructType::structNamed("Node", {});
        // Registered before the pointer is made, so the struct already has its owner by then.
        table.registerType(list, "Node");
        const auto next = QZPointerType::pointerToType(list);
        list->replaceFields({std::make_shared<QZStructField>("value", QZType::u8Type()),
                             std::make_shared<QZStructField>("next", next)});
        const auto callback = QZFunctionType::functionWithReturnTypes({list}, {next}, false);
        EXPECT_EQ(list, next->pointeeType());
        EXPECT_EQ(list, callback->returnTypes().at(0));
        EXPECT_EQ("Node(Node@)", callback->displayName());
        node = list;
    }
    // The table and the local pointers are gone. If the pointer inside the struct owned it, the
    // cycle would keep the struct alive and this would fail.
    EXPECT_TRUE(node.expired());

    std::shared_ptr<QZPointerType> loose;
    {
        const auto unowned = QZStructType::structNamed("Loose", {});
        unowned->replaceFields({std::make_shared<QZStructField>("a", QZType::u16Type())});
        // No table holds this struct, so the pointer has to keep it alive once the local variable
        // goes out of scope.
        loose = QZPointerType::pointerToType(unowned);
    }
    ASSERT_NE(nullptr, loose->pointeeType());
    EXPECT_EQ(2u, loose->pointeeType()->byteWidth());
}

// Each composed level counts one, and the name of a type made of huge parts stays bounded.
TEST_F(TypeModel, ComposedDepthAndBoundedDisplayNames) {
    QZTypePtr type = QZType::u8Type();
    // Each pass wraps the previous type, giving u8@@@ with depth 3.
    for (int i = 0; i < 3; ++i) type = QZPointerType::pointerToType(type);
    EXPECT_EQ(3u, type->composedDepth());
    EXPECT_EQ(4u, QZArrayType::arrayOfType(type, 2)->composedDepth());
    // A function counts one more than its deepest part: the array parameter has depth 4, which
    // gives 5, and the u8 return type adds nothing.
    EXPECT_EQ(5u, QZFunctionType::functionWithReturnTypes(
                      {QZType::u8Type()}, {QZArrayType::arrayOfType(type, 2)}, false)
                      ->composedDepth());
    // A struct starts again at 0.
    EXPECT_EQ(0u, QZStructType::structNamed("S", {})->composedDepth());

    const auto longName = QZStructType::structNamed(std::string(3000, 'n'), {});
    const auto pointer = QZPointerType::pointerToType(longName);
    // The name is cut at the limit and three dots are added, so the longest result is the limit
    // plus 3.
    EXPECT_EQ(QZType::kMaxDisplayNameLength + 3, pointer->displayName().size());
    EXPECT_EQ("...", pointer->displayName().substr(QZType::kMaxDisplayNameLength));
    // Joining 5000 names that are already at the limit must still give a name of the same bounded
    // length.
    std::vector<QZTypePtr> params(5000, pointer);
    EXPECT_EQ(QZType::kMaxDisplayNameLength + 3,
              QZFunctionType::functionWithReturnTypes({}, params, false)->displayName().size());
}

struct EnumCase {
    QZEnumType::Members members;
    QZTypePtr underlying;
};

TEST_F(TypeModel, EnumUnderlyingTypes) {
    // The smallest type that holds every member is chosen. Without negative members the steps are
    // u8 up to 255, u16 up to 65535, then u32, which is also used for values too big for it, such
    // as 1 << 40. One negative member moves the choice to signed types, so -5 with 40000 needs i32
    // because 40000 is above the i16 maximum of 32767.
    const EnumCase cases[] = {
        {{}, QZType::u8Type()},
        {{{"a", 0}, {"b", 255}}, QZType::u8Type()},
        {{{"a", 0}, {"b", 256}}, QZType::u16Type()},
        {{{"a", 65536}}, QZType::u32Type()},
        {{{"a", int64_t(1) << 40}}, QZType::u32Type()},
        {{{"a", -1}, {"b", 127}}, QZType::i8Type()},
        {{{"a", -1}, {"b", 128}}, QZType::i16Type()},
        {{{"a", -32769}}, QZType::i32Type()},
        {{{"a", -5}, {"b", 40000}}, QZType::i32Type()},
    };
    for (const auto& c : cases) {
        const auto e = QZEnumType::enumNamed("E", c.members);
        // Compares addresses, so the underlying type has to be the shared singleton itself.
        EXPECT_EQ(c.underlying, e->underlyingType()) << c.underlying->displayName();
        EXPECT_EQ(c.underlying->byteWidth(), e->byteWidth());
        EXPECT_TRUE(e->isInteger());
        // Signed exactly when a member is negative, so a variable widens as its constants do.
        EXPECT_EQ(c.underlying->isSigned(), e->isSigned()) << c.underlying->displayName();
    }
    const auto e = QZEnumType::enumNamed("Colour", {});
    // New members must lead to a new choice of underlying type: the empty enum was u8, while -1
    // together with 300 needs i16.
    e->replaceMembers({{"red", -1}, {"blue", 300}});
    EXPECT_EQ(QZType::i16Type(), e->underlyingType());
    EXPECT_EQ(std::optional<int64_t>(300), e->valueForMember("blue"));
    // An unknown member gives an empty optional, which stays distinct from a member whose value is
    // 0.
    EXPECT_EQ(std::nullopt, e->valueForMember("green"));
    EXPECT_EQ("Colour", e->displayName());
}

TEST_F(TypeModel, WideningTableOfIntegerKinds) {
    // The wider operand sets the width, and the result is signed if either operand is signed. So
    // i8 with u16 gives i16, and u8 with i8 gives i8. For two unsigned operands of equal width the
    // first one wins, which is why u8 with bool is u8 but bool with u8 is bool.
    const QZTypePtr t[] = {QZType::i8Type(),  QZType::u8Type(),  QZType::i16Type(),
                           QZType::u16Type(), QZType::i32Type(), QZType::u32Type(),
                           QZType::boolType()};
    // Rows a, columns b, as indexes into t; a signed result is always the singleton.
    const int expected[7][7] = {
        {0, 0, 2, 2, 4, 4, 0}, {0, 1, 2, 3, 4, 5, 1}, {2, 2, 2, 2, 4, 4, 2},
        {2, 3, 2, 3, 4, 5, 3}, {4, 4, 4, 4, 4, 4, 4}, {4, 5, 4, 5, 4, 5, 5},
        {0, 6, 2, 3, 4, 5, 6},
    };
    for (int a = 0; a < 7; ++a)
        for (int b = 0; b < 7; ++b)
            EXPECT_EQ(t[expected[a][b]], QZType::widenType(t[a], t[b]))
                << t[a]->displayName() << " with " << t[b]->displayName();

    // Unsigned ties give the first operand object itself.
    const auto e1 = QZEnumType::enumNamed("E", {{"x", 1}});
    EXPECT_EQ(e1, QZType::widenType(e1, QZType::u8Type()));
    EXPECT_EQ(QZType::u8Type(), QZType::widenType(QZType::u8Type(), e1));
    const auto banked = QZPointerType::pointerToType(QZType::u8Type(), QZPointerPlacement::Banked);
    // A pointer wins over an integer even as the second operand, and the same pointer object comes
    // back with its placement intact.
    EXPECT_EQ(banked, QZType::widenType(QZType::i8Type(), banked));
    EXPECT_EQ(QZType::doubleType(), QZType::widenType(QZType::floatType(), QZType::doubleType()));
    // A floating operand wins over an integer one.
    EXPECT_EQ(QZType::floatType(), QZType::widenType(QZType::i32Type(), QZType::floatType()));
}

TEST_F(TypeModel, Compatibility) {
    const auto foo = std::make_shared<QZType>(QZTypeKind::Class, "Foo");
    const auto bar = std::make_shared<QZType>(QZTypeKind::Class, "Bar");
    // The names differ, so compatibility looks at the kind and leaves telling classes apart to
    // other code.
    EXPECT_TRUE(foo->isCompatibleWithType(*bar));  // same kind
    // Numbers are compatible with each other across integer, enum and floating types, but not with
    // pointers.
    EXPECT_TRUE(QZType::u8Type()->isCompatibleWithType(*QZType::doubleType()));
    EXPECT_TRUE(QZEnumType::enumNamed("E", {})->isCompatibleWithType(*QZType::floatType()));
    EXPECT_FALSE(QZType::u8Type()->isCompatibleWithType(*QZType::pointerType()));
    EXPECT_FALSE(foo->isCompatibleWithType(*QZType::voidType()));
}

TEST_F(TypeModel, TypeTableSeedAndRegistration) {
    QZTypeTable table;
    for (const char* name : {"i8", "u8", "i16", "u16", "i32", "u32", "bool", "float", "double",
                             "void", "pointer", "auto"}) {
        ASSERT_TRUE(table.isTypeName(name)) << name;
        EXPECT_EQ(name, table.typeForName(name)->displayName());
        EXPECT_EQ(table.typeForName(name), table.scalarTypeForKeyword(name));
    }
    // The name "string" stands for the character type u8, not for a pointer to it.
    EXPECT_EQ(QZType::u8Type(), table.typeForName("string"));
    const auto object = table.typeForName("Object");
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(QZTypeKind::Class, object->kind());
    // Each table makes its own Object class, unlike the primitives, which all tables share.
    EXPECT_NE(object, QZTypeTable().typeForName("Object"));
    EXPECT_EQ(nullptr, table.typeForName("Foo"));
    EXPECT_FALSE(table.isTypeName("I8"));

    const auto first = QZStructType::structNamed("Foo", {});
    const auto second = QZEnumType::enumNamed("Foo", {});
    // Registering a name again replaces what it held, even when the kind of type differs.
    table.registerType(first, "Foo");
    table.registerType(second, "Foo");
    EXPECT_EQ(second, table.typeForName("Foo"));
}

// A typedef of a block holds its name until the block ends, then the name holds what it held
// before, or nothing; a struct named so lives on, since pointers to it do not own it.
TEST_F(TypeModel, TypeTableBlockTypedefsEndWithTheirBlock) {
    QZTypeTable table;
    table.registerType(QZType::u8Type(), "Unit");
    std::weak_ptr<QZType> pair;
    {
        const auto shape = QZStructType::structNamed("Pair", {});
        pair = shape;
        // The last argument is the block depth. "Unit" now has three layers: u8 outside any block,
        // u32 at depth 1 and u16 at depth 2, and lookup gives the innermost.
        table.registerTypeInBlock(QZType::u32Type(), "Unit", 1);
        table.registerTypeInBlock(shape, "Pair", 2);
        table.registerTypeInBlock(QZType::u16Type(), "Unit", 2);
    }
    EXPECT_EQ(QZType::u16Type(), table.typeForName("Unit"));
    EXPECT_TRUE(table.isTypeOfAnOpenBlock("Pair"));
    // Ends depth 2 and keeps depth 1, so "Unit" falls back to u32 and "Pair", which held nothing
    // before, disappears.
    table.endBlocksDeeperThan(1);
    EXPECT_EQ(QZType::u32Type(), table.typeForName("Unit"));
    EXPECT_FALSE(table.isTypeName("Pair"));
    EXPECT_FALSE(table.isTypeOfAnOpenBlock("Pair"));
    // The local pointer to the struct is gone and so is its name, so the table itself must still
    // be holding it.
    EXPECT_FALSE(pair.expired());
    EXPECT_TRUE(table.isTypeOfAnOpenBlock("Unit"));
    table.endBlocksDeeperThan(0);
    EXPECT_EQ(QZType::u8Type(), table.typeForName("Unit"));
    // The name is still known, but it now comes from the registration made outside any block.
    EXPECT_FALSE(table.isTypeOfAnOpenBlock("Unit"));
}

}  // namespace
