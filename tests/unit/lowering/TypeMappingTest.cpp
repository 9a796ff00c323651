// Source types to IR types and layouts; the abandon note of a type without IR form.
#include <gtest/gtest.h>

#include "LoweringTestSupport.h"
#include "frontend/ArrayType.h"
#include "frontend/EnumType.h"
#include "frontend/FunctionType.h"
#include "frontend/PointerType.h"
#include "ir/IRPrinter.h"

namespace {

QZTypePtr classType(const std::string& name) { return std::make_shared<QZType>(QZTypeKind::Class, name); }

// Field order fixes the offsets, and repeated names stay separate fields. Each call makes a new
// struct object, so the tests of sharing pass the same object again.
std::shared_ptr<QZStructType> structOf(const std::string& name, std::vector<std::pair<std::string, QZTypePtr>> fields) {
    std::vector<QZStructFieldPtr> list;
    for (auto& [fieldName, type] : fields) list.push_back(std::make_shared<QZStructField>(fieldName, type));
    return QZStructType::structNamed(name, std::move(list));
}

struct MappingFixture : testing::Test {
    KitFixture kit;
    QZIRLowering& lowering = kit.lowering;

    // An absent IR type comes back as "none", so success and failure compare as plain strings.
    std::string mapped(const QZTypePtr& type) {
        auto irType = lowering.irTypeForASTType(type, QZSourceLocation("t.qz", 3, 7));
        return irType ? QZIRPrinter::stringFromType(irType, *lowering.module) : "none";
    }
    std::vector<std::string> reported() const {
        std::vector<std::string> out;
        for (const auto& d : kit.diagnostics.diagnostics()) out.push_back(d.message());
        return out;
    }
};

TEST_F(MappingFixture, MapsEveryMappableKind) {
    auto point = structOf("Point", {{"x", QZType::u16Type()}, {"y", QZType::u8Type()}});
    // The rows share one module, so their order sets the aggregate numbers: Point is laid out
    // first as Agg(0), the pointer to it finds that layout again, and the array gets Agg(1). A new
    // aggregate row ahead of them would shift both. Suit goes up to 3 and fits U8, whereas 300 is
    // over 255 and takes Wide to U16. Banked placement leaves no trace in the printed pointer
    // type.
    const std::pair<QZTypePtr, const char*> cases[] = {
        {QZType::i8Type(), "I8"},
        {QZType::u8Type(), "U8"},
        {QZType::i16Type(), "I16"},
        {QZType::u16Type(), "U16"},
        {QZType::i32Type(), "I32"},
        {QZType::u32Type(), "U32"},
        {QZType::boolType(), "Bool"},
        {QZType::floatType(), "F32"},
        {QZType::doubleType(), "F64"},
        {QZType::voidType(), "Void"},
        {ptr(QZType::u8Type()), "Ptr(U8, unbanked)"},
        {ptr(QZType::i16Type(), QZPointerPlacement::Banked), "Ptr(I16, unbanked)"},
        // A pointer to a floating value steps by its element, as any scalar pointer does.
        {ptr(QZType::floatType()), "Ptr(F32, unbanked)"},
        {ptr(QZType::doubleType()), "Ptr(F64, unbanked)"},
        // Pointers to classes without a record and untyped pointers carry no pointee type.
        {ptr(classType("Ghost")), "Ptr(Void, unbanked)"},
        {QZType::pointerType(), "Ptr(Void, unbanked)"},
        {ptr(ptr(QZType::u8Type())), "Ptr(Ptr(U8, unbanked), unbanked)"},
        {point, "Agg(0)"},
        {ptr(point), "Ptr(Agg(0), unbanked)"},
        {QZArrayType::arrayOfType(QZType::u16Type(), 3), "Agg(1)"},
        // An enum is the integer that holds its members.
        {QZEnumType::enumNamed("Suit", {{"hearts", 0}, {"spades", 3}}), "U8"},
        {QZEnumType::enumNamed("Wide", {{"near", 1}, {"far", 300}}), "U16"},
        {ptr(QZEnumType::enumNamed("Suit", {{"hearts", 0}})), "Ptr(U8, unbanked)"},
    };
    for (const auto& [type, expected] : cases) EXPECT_EQ(expected, mapped(type)) << type->displayName();
    EXPECT_TRUE(reported().empty());
    EXPECT_FALSE(lowering.aborted);
}

// The U16 pointee tells the record's own type from the Ptr(Void) that a pointer to an unknown
// class falls back to. The class type and a pointer to it both give the self pointer, and a
// banked, weak pointer gives the same.
TEST_F(MappingFixture, ClassesMapToTheirRecordsSelfPointer) {
    auto record = std::make_shared<QZIRClassInfo>();
    record->className = "Obj";
    record->selfPtrType = QZIRType::ptrToType(QZIRType::u16Type(), 0);
    lowering.classesByName["Obj"] = record;
    EXPECT_EQ("Ptr(U16, unbanked)", mapped(classType("Obj")));
    EXPECT_EQ("Ptr(U16, unbanked)", mapped(ptr(classType("Obj"), QZPointerPlacement::Banked, true)));
}

TEST_F(MappingFixture, TypesWithoutIRFormAreLocatedErrors) {
    // An empty expected text stands for the general message, built below from the type's display
    // name and kind number.
    const std::pair<QZTypePtr, const char*> cases[] = {
        {QZFunctionType::functionWithReturnTypes({}, {}, false), ""},
        {QZType::autoType(), ""},
        {classType("Ghost"), "lowering: unknown class type 'Ghost'"},
        {std::make_shared<QZType>(QZTypeKind::Array, "u8[]"), "lowering: array type 'u8[]' has no element info"},
        {QZArrayType::arrayOfType(QZType::autoType(), 2),
         "lowering: array 'auto[2]' has an unsupported element type"},
        {std::make_shared<QZType>(QZTypeKind::Struct, "S"), "lowering: struct marker 'S' has no fields"},
    };
    for (const auto& [type, expected] : cases) {
        // A new kit for each row keeps the abandon flag and the messages of one failure out of the
        // next.
        KitFixture fresh;
        auto result = fresh.lowering.irTypeForASTType(type, QZSourceLocation("t.qz", 3, 7));
        EXPECT_FALSE(result) << type->displayName();
        EXPECT_TRUE(fresh.lowering.aborted);
        auto diagnostics = fresh.diagnostics.diagnostics();
        // One failure gives one message: the array of auto reports the array and not its element
        // as well.
        ASSERT_EQ(1u, diagnostics.size());
        EXPECT_EQ(QZDiagnosticLevel::Error, diagnostics[0].level());
        EXPECT_TRUE(fresh.diagnostics.hasFatalError());
        EXPECT_EQ(3u, diagnostics[0].location().line());
        std::string text = *expected ? expected
                                     : "lowering: unsupported type '" + type->displayName() + "' (kind " +
                                           std::to_string(static_cast<int64_t>(type->kind())) + ")";
        EXPECT_EQ(text, diagnostics[0].message());
    }
}

TEST_F(MappingFixture, QuietMappingReportsNothingAndKeepsTheAbandonFlag) {
    auto suit = QZType::autoType();
    // Starting from false, the failed mapping must not set the flag; starting from true, it must
    // not clear an earlier abandonment.
    for (bool wasAborted : {false, true}) {
        lowering.aborted = wasAborted;
        EXPECT_FALSE(lowering.irTypeForASTTypeQuiet(suit));
        EXPECT_EQ(wasAborted, lowering.aborted);
    }
    EXPECT_FALSE(lowering.irTypeForASTTypeQuiet(nullptr));
    EXPECT_TRUE(reported().empty());
    EXPECT_EQ(&kit.diagnostics, lowering.diag);
    EXPECT_EQ("U8", QZIRPrinter::stringFromType(lowering.irTypeForASTTypeQuiet(QZType::u8Type()), *lowering.module));
}

TEST_F(MappingFixture, StructLayoutIsPackedAtSourceWidthsAndShared) {
    auto s = structOf("S", {{"a", QZType::u8Type()}, {"b", QZType::floatType()}});
    auto layout = lowering.layoutForStructType(s);
    ASSERT_TRUE(layout);
    ASSERT_EQ(2u, layout->fields().size());
    // There is no padding: a takes byte 0 and b starts at byte 1 despite its width, so the size is
    // 1 + 5 = 6.
    EXPECT_EQ(0u, layout->fields()[0]->byteOffset());
    EXPECT_TRUE(layout->fields()[0]->type().is(QZIRTypeKind::U8));
    EXPECT_EQ(1u, layout->fields()[1]->byteOffset());
    EXPECT_TRUE(layout->fields()[1]->type().is(QZIRTypeKind::F32));
    EXPECT_EQ(6u, layout->size());  // a float field counts its 5 target bytes
    EXPECT_EQ(1u, layout->alignment());
    // The second request gives back the same object and adds no table entry. The empty struct is
    // laid out after that count and has size 0, which is not a failure.
    EXPECT_EQ(layout, lowering.layoutForStructType(s));
    EXPECT_EQ(1u, lowering.module->layoutTable().size());
    EXPECT_EQ(0u, lowering.layoutForStructType(structOf("Empty", {}))->size());
}

// A failure is not remembered as a layout: the second use reports again, and the table keeps no
// half-built entry. Only the struct is reported, without a further message for its field.
TEST_F(MappingFixture, StructWithUnmappableFieldFailsAgainOnEveryUse) {
    auto s = structOf("S", {{"a", QZType::u8Type()}, {"e", QZType::autoType()}});
    EXPECT_EQ("none", mapped(s));
    EXPECT_EQ("none", mapped(s));
    EXPECT_EQ((std::vector<std::string>{"lowering: struct 'S' contains an unsupported field type",
                                        "lowering: struct 'S' contains an unsupported field type"}),
              reported());
    EXPECT_TRUE(lowering.module->layoutTable().empty());
}

// Each struct holds the one before by value (directly or in an array): the layouts are made
// innermost first without recursing once per level, so a chain thousands deep cannot exhaust
// the stack; each level is made once and shared.
TEST_F(MappingFixture, StructChainThousandsDeepIsLaidOutWithoutRecursion) {
    const int depth = 3000;
    // S0 is one byte and each level puts its one-byte v behind the inner value, so level k has
    // size k + 1: the last, S2999, has 3000 bytes with v at offset 2999. Wrapping the inner struct
    // in an array of one element changes no size.
    std::vector<std::shared_ptr<QZStructType>> chain{structOf("S0", {{"v", QZType::u8Type()}})};
    for (int level = 1; level < depth; ++level) {
        QZTypePtr inner = chain.back();
        if (level % 100 == 0) inner = QZArrayType::arrayOfType(inner, 1);
        chain.push_back(structOf("S" + std::to_string(level), {{"inner", inner}, {"v", QZType::u8Type()}}));
    }
    auto layout = lowering.layoutForStructType(chain.back());
    ASSERT_TRUE(layout);
    EXPECT_EQ(uint32_t(depth), layout->size());
    ASSERT_EQ(2u, layout->fields().size());
    EXPECT_EQ(uint32_t(depth - 1), layout->fields()[1]->byteOffset());
    EXPECT_EQ(layout, lowering.layoutForStructType(chain.back()));
    EXPECT_EQ(lowering.layoutForStructType(chain[1234]), lowering.layoutForStructType(chain[1234]));
    // There are 3000 structs, and one array at each of the levels 100, 200 and so on up to 2900,
    // which makes 29: 3000 + 30 - 1 = 3029. The repeated requests above, for the last level and an
    // inner one, have added nothing.
    EXPECT_EQ(size_t(depth + depth / 100 - 1), lowering.module->layoutTable().size());  // arrays too
}

// An array becomes an aggregate with one field per element, here at offsets 0, 2 and 4. With no
// elements it is still a layout, of size 0, and not a null result.
TEST_F(MappingFixture, ArrayAndTupleLayouts) {
    auto array = lowering.layoutForArrayType(QZArrayType::arrayOfType(QZType::u16Type(), 3));
    ASSERT_TRUE(array);
    ASSERT_EQ(3u, array->fields().size());
    EXPECT_EQ(4u, array->fields()[2]->byteOffset());
    EXPECT_EQ(6u, array->size());
    auto open = lowering.layoutForArrayType(QZArrayType::arrayOfType(QZType::u8Type(), 0));
    EXPECT_EQ(0u, open->size());
    EXPECT_TRUE(open->fields().empty());

    std::vector<QZTypePtr> types{QZType::u8Type(), QZType::u16Type()};
    auto first = lowering.layoutForTupleReturnTypes(types);
    auto second = lowering.layoutForTupleReturnTypes(types);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);  // tuple layouts are never shared
    EXPECT_EQ(1u, first->fields()[1]->byteOffset());
    EXPECT_EQ(3u, first->size());
    // Two arrays and two separate tuple layouts make 4.
    EXPECT_EQ(4u, lowering.module->layoutTable().size());
    // An empty list and an unmappable type both give null without a message, so a caller has to
    // check the result itself.
    EXPECT_FALSE(lowering.layoutForTupleReturnTypes({}));
    EXPECT_FALSE(lowering.layoutForTupleReturnTypes({QZType::autoType()}));
    EXPECT_TRUE(reported().empty());
}

TEST(TypeQueries, StructFieldLookupAndStrongPointers) {
    auto s = structOf("S", {{"a", QZType::u8Type()}, {"b", QZType::u16Type()}, {"a", QZType::i32Type()}});
    // Starting at 99 shows that index 0 was really written. The name a occurs at 0 as u8 and at 2
    // as i32, and the first match wins. Either output may be null when the caller does not need
    // it.
    uint64_t index = 99;
    QZTypePtr type;
    EXPECT_TRUE(QZIRLowering::structType(*s, "a", &index, &type));
    EXPECT_EQ(0u, index);
    EXPECT_EQ(QZTypeKind::U8, type->kind());
    EXPECT_TRUE(QZIRLowering::structType(*s, "b", &index, nullptr));
    EXPECT_EQ(1u, index);
    EXPECT_FALSE(QZIRLowering::structType(*s, "c", nullptr, nullptr));

    // A pointer counts as strong only if it is typed, points to a class and is not weak; a bare
    // class type and null are answered with false.
    EXPECT_TRUE(QZIRLowering::astTypeIsClassPointer(ptr(classType("Obj"))));
    EXPECT_FALSE(QZIRLowering::astTypeIsClassPointer(ptr(classType("Obj"), QZPointerPlacement::Main, true)));
    EXPECT_FALSE(QZIRLowering::astTypeIsClassPointer(QZType::pointerType()));
    EXPECT_FALSE(QZIRLowering::astTypeIsClassPointer(classType("Obj")));
    EXPECT_FALSE(QZIRLowering::astTypeIsClassPointer(ptr(QZType::u8Type())));
    EXPECT_FALSE(QZIRLowering::astTypeIsClassPointer(nullptr));

    // The child has no pointer field of its own, so the first answer has to come from its parent.
    // Making the parent's owner weak turns the answer to false.
    auto parent = std::make_shared<QZIRClassInfo>();
    parent->ivarASTType["owner"] = ptr(classType("Obj"));
    auto child = std::make_shared<QZIRClassInfo>();
    child->parent = parent;
    child->ivarASTType["count"] = QZType::u8Type();
    EXPECT_TRUE(QZIRLowering::classHasStrongPointerIvar(child));
    parent->ivarASTType["owner"] = ptr(classType("Obj"), QZPointerPlacement::Main, true);
    EXPECT_FALSE(QZIRLowering::classHasStrongPointerIvar(child));
}

}  // namespace
