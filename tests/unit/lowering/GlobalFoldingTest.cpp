// Global variables: one data symbol each, initial bytes folded at compile time, little-endian;
// an initialiser that does not fold is an error naming the global, and no module comes out.
#include <gtest/gtest.h>

#include <bit>

#include "FrameTestSupport.h"
#include "common/Format.h"

namespace {

struct FoldCase {
    const char* name;
    const char* declaration;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> doubleBytes(double value) {
    auto bits = std::bit_cast<uint64_t>(value);
    std::vector<uint8_t> out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    return out;
}

const FoldCase kFoldCases[] = {
    {"u16_little_endian", "u16 g = $1234;", {0x34, 0x12}},
    {"u8_cut_to_width", "u8 g = $1FF;", {0xFF}},
    {"i16_minus_one", "i16 g = -1;", {0xFF, 0xFF}},
    {"shift_and_or", "u16 g = (1 << 4) | 3;", {0x13, 0x00}},
    // ">>" of a negative number keeps its sign, as the run time's shift of a signed value does.
    {"arithmetic_shift_right", "u8 g = -8 >> 1;", {0xFC}},
    {"shift_of_negative_then_sum", "i32 g = (-1 >> 31) + 5;", {4, 0, 0, 0}},
    // A u32 beside an i32 computes in i32, so each operand is converted to it first.
    {"mixed_32_bit_division", "i32 g = (u32)4000000000 / (i32)2;", {0x00, 0x94, 0x35, 0xF7}},
    {"mixed_32_bit_comparison", "u8 g = (u32)4000000000 < (i32)0;", {1}},
    {"cast_product_of_a_day", "u32 g = (u32)60 * 60 * 24;", {0x80, 0x51, 0x01, 0x00}},
    // A float standing as a truth is whether it differs from zero.
    {"float_condition", "i32 g = 0.0 ? 1 : 2;", {2, 0, 0, 0}},
    {"and_of_floats", "u8 g = 1.5 && 0.0;", {0}},
    {"or_of_floats", "u8 g = 0.0 || 2.5;", {1}},
    {"double_conditional", "double g = true ? 55.0d : 11.0d;", doubleBytes(55.0)},
    {"conditional_on_a_float", "double g = 0.5 ? 1.5d : 2.5d;", doubleBytes(1.5)},
    // An enum member is a value of its integer type: negated, it is negative; complemented into
    // a wider place, it is the complement of the widened value.
    {"enum_member_negated", "enum Speed = [Stop, Walk = 2, Run = 5];\ni16 g = -Run;", {0xFB, 0xFF}},
    {"enum_member_complemented_wide", "enum Speed = [Stop, Walk = 2, Run = 5];\nu32 g = ~Walk;",
     {0xFD, 0xFF, 0xFF, 0xFF}},
    {"enum_member_by_expression", "enum Two = [a = 2, b = 2 * 3, c];\nu8 g = c;", {7}},
    {"signed_division_truncates", "i16 g = -7 / 2;", {0xFD, 0xFF}},
    {"remainder_takes_left_sign", "i16 g = -7 % 2;", {0xFF, 0xFF}},
    // ~0 is the number -1 (an i8), so the whole is -2, widened to the u16 as in a function.
    {"complement_and_not", "u16 g = ~0 ^ !0;", {0xFE, 0xFF}},
    {"sum_wraps_in_its_type", "u16 g = (u8)250 + (u8)10;", {0x04, 0x00}},
    {"signed_sum_wraps_in_its_type", "i16 g = (i8)100 + (i8)100;", {0xC8, 0xFF}},
    // A cast cuts the value to its type and sign-extends a signed one, as at run time.
    {"cast_cuts_to_its_type", "u16 g = (u8)$1234;", {0x34, 0x00}},
    {"cast_sign_extends", "i16 g = (i8)200;", {0xC8, 0xFF}},
    {"cast_then_shift", "u8 g = ((u8)300) >> 1;", {22}},
    {"unsigned_cast_of_minus_one", "u32 g = (u16)(-1);", {0xFF, 0xFF, 0x00, 0x00}},
    {"bool_cast_tests_zero", "u8 g = (bool)512;", {1}},
    // A float cast to an integer type drops the fraction toward zero, and gives 0 where the type
    // cannot hold the integer part, as the conversion does at run time.
    {"float_cast_truncates", "u8 g = (u8)3.7;", {3}},
    {"negative_float_cast_truncates_up", "i16 g = (i16)-2.5;", {0xFE, 0xFF}},
    {"float_product_cast", "u16 g = (u16)(1.5 * 4.0);", {6, 0}},
    {"float_cast_in_integer_arithmetic", "u16 g = (u16)2.5d * 3 + 1;", {7, 0}},
    {"float_cast_past_its_type", "u8 g = (u8)300.5;", {0}},
    {"negative_float_cast_to_unsigned", "u8 g = (u8)-2.5;", {0}},
    {"float_casts_in_a_list", "u8 g[2] = {(u8)1.9, (u8)(0.5 * 5.0)};", {1, 2}},
    // A comparison of floats compares them in the wider of their types, as at run time.
    {"float_comparison_picks_an_arm", "i32 g = -1.5 < -1 ? -7 : 7;", {0xF9, 0xFF, 0xFF, 0xFF}},
    {"float_comparisons_in_a_list", "u8 g[4] = {1.5 > 1.25, 2.0 == 2, 1.0d != 1.0, (0.5 <= -0.5) + 4};",
     {1, 1, 0, 4}},
    {"float_comparison_under_a_float", "float g = 2.5 >= 2.5 ? 0.5 : 1.5;", doubleBytes(0.5)},
    {"enum_member", "enum colour = [red, green = 7];\nu8 g = green + 1;", {8}},
    {"char_and_bool", "u16 g = 'A' + true;", {0x42, 0x00}},
    {"u32_four_bytes", "u32 g = $01020304;", {0x04, 0x03, 0x02, 0x01}},
    {"array_padded", "u16 g[4] = {1, 2};", {1, 0, 2, 0, 0, 0, 0, 0}},
    {"open_array", "u8 g[] = {7, 8, 9};", {7, 8, 9}},
    {"float_as_binary64", "float g = 1.5;", doubleBytes(1.5)},
    {"double_as_binary64", "double g = 0.25;", doubleBytes(0.25)},
    {"negated_float", "float g = -1.5;", doubleBytes(-1.5)},
    {"integer_for_float", "float g = 3;", doubleBytes(3.0)},
    {"negated_cast_for_double", "double g = -(double)(1 << 4);", doubleBytes(-16.0)},
    // Comparisons and the logical operators fold to 0 or 1, each operand as the value of its type.
    // Structs and arrays of structs: each entry at its field's offset, nested lists for the
    // structs and arrays inside, what a list leaves out zero.
    {"struct_fields_at_offsets", "struct Pt { u8 x; u16 y; }\nPt g = {1, $0203};", {1, 3, 2}},
    {"array_of_nested_structs", "struct Pt { u8 x; u16 y; }\nstruct Seg { Pt a; u8 w; }\nSeg g[2] = {{{1, 2}, 3}, {{4}}};",
     {1, 2, 0, 3, 4, 0, 0, 0}},
    {"array_field_in_struct", "struct Row { u8 c[2]; i16 n; }\nRow g = {{7, 8}, -1 - 1};", {7, 8, 0xFE, 0xFF}},
    {"open_array_of_structs", "struct Pt { u8 x; u8 y; }\nPt g[] = {{1, 2}, {}, {3}};", {1, 2, 0, 0, 3, 0}},
    {"comparisons_and_logic", "u8 g[6] = {1 < 2, 3 >= 4, (i8)-1 < 1, 250 > (u8)-6, 1 && 2, 0 || 0};", {1, 0, 1, 0, 1, 0}},
    // A constant of the other sign is compared by its value, as a variable is: an unsigned one
    // is above every negative number, a signed one below a number past its type. Equality with
    // a negative number tests its bits beside the unsigned value; a u32 beside a signed cast
    // compares as i32, as at run time.
    {"unsigned_ordered_against_negative_numbers",
     "u8 g[8] = {(u8)250 > -1, -1 < (u8)250, (u8)200 >= -3, (u8)200 <= -3, (u16)65535 > -1, -300 >= (u16)65530, "
     "(u32)4294967290 < -70000, -1 != (u32)4294967290};",
     {1, 1, 1, 0, 1, 0, 0, 1}},
    {"signed_ordered_against_numbers_past_its_type", "u8 g[4] = {(i8)-6 < 200, 40000 > (i16)-300, (i8)-1 >= 255, (i32)-1 < 3000000000};",
     {1, 1, 0, 1}},
    {"equality_with_negative_numbers_by_their_bits",
     "u8 g[6] = {(u8)250 == -6, -1 != (u16)65535, (u8)250 == -300, (u32)4294967290 == -6, (u8)250 == (i8)-6, "
     "(u32)4000000000 < (i32)0};",
     {1, 0, 0, 1, 0, 1}},
    {"enum_members_and_typedefs_against_negative_numbers",
     "typedef u8 Byte;\nenum Big = [m250 = 250];\nu8 g[5] = {m250 > -1, -6 >= (Byte)250, m250 == -6, (Byte)250 != -6, "
     "(Byte)m250 <= -1};",
     {1, 0, 1, 0, 0}},
    // sizeof of a type or a value whose width is known, alone, in arithmetic and in a list.
    {"sizeof_struct", "struct Rec { u8 a; u16 b; i32 c; }\nu16 g = sizeof(Rec);", {7, 0}},
    {"sizeof_times", "struct Rec { u8 a; u16 b; i32 c; }\nu16 g = sizeof(Rec) * 8;", {56, 0}},
    {"sizeof_list", "struct Rec { u8 a; u16 b; }\nu8 g[3] = {sizeof(u8), sizeof(u32), sizeof(Rec)};", {1, 4, 3}},
    {"sizeof_of_a_global", "u16 table[] = {1, 2, 3};\nu8 g = sizeof(table) / sizeof(table[0]);", {3}},
    // Two pointers subtract to the elements between them, cut toward zero; a pointer moved by a
    // number steps whole elements.
    {"pointer_distance_counts_elements", "i32 g = (u16@)$FFF0 - (u16@)$FFFE;", {0xF9, 0xFF, 0xFF, 0xFF}},
    {"pointer_distance_of_structs", "struct Rgb { u16 key; u8 tag; }\ni32 g = (Rgb@)$0000 - (Rgb@)$FFFF;",
     {0xAB, 0xAA, 0xFF, 0xFF}},
    {"pointer_moved_by_elements", "u32 g = (u32)((u16@)$0010 + 3);", {22, 0, 0, 0}},
    // A rotate turns within its type's width.
    {"rotate_left_u8", "u8 g = $81 <: 1;", {0x03}},
    {"rotate_right_u8", "u8 g = $81 :> 1;", {0xC0}},
    {"rotate_left_u16", "u16 g = $8001 <: 4;", {0x18, 0x00}},
    {"rotate_by_the_width", "u8 g = $5A <: 8;", {0x5A}},
    // A byte array given a string holds its bytes, and its 0 where it fits.
    {"string_with_its_zero", "u8 g[6] = \"hello\";", {'h', 'e', 'l', 'l', 'o', 0}},
    {"string_filling_the_array", "u8 g[2] = \"hi\";", {'h', 'i'}},
    {"string_sizing_the_array", "i8 g[] = \"ok\";", {'o', 'k', 0}},
};

class GlobalFolding : public testing::TestWithParam<FoldCase> {};

TEST_P(GlobalFolding, InitialBytes) {
    const FoldCase& c = GetParam();
    LoweredProgram lowered = lowerClean(std::string(c.declaration) + "\n");
    ASSERT_TRUE(lowered.module);
    EXPECT_TRUE(lowered.errors().empty()) << lowered.errors().front();
    auto symbol = lowered.module->symbolForName("g");
    ASSERT_TRUE(symbol);
    EXPECT_EQ(QZIRSymbolKind::DataGlobal, symbol->kind);
    EXPECT_FALSE(symbol->attribute("banked"));
    EXPECT_FALSE(symbol->attribute("cloaked"));
    ASSERT_TRUE(symbol->initialBytes);
    EXPECT_EQ(c.bytes, *symbol->initialBytes);
    // The storage is as long as its bytes (floats excepted: the target re-encodes them).
    ASSERT_TRUE(symbol->globalType);
    if (!symbol->globalType->is(QZIRTypeKind::F32) && !symbol->globalType->is(QZIRTypeKind::F64)) {
        EXPECT_EQ(c.bytes.size(), symbol->globalType->byteWidth());
    }
}

INSTANTIATE_TEST_SUITE_P(Globals, GlobalFolding, testing::ValuesIn(kFoldCases),
                         [](const testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

struct UnfoldableCase {
    const char* name;
    const char* source;
    int line;
};

const UnfoldableCase kUnfoldableCases[] = {
    // Unanalysed: the analysis is what turns a string into an array's bytes and types a rotate.
    {"string_for_array", "u8 g[6] = \"hello\";\n", 1},
    {"float_cast_in_integer", "u8 pad;\nu8 g = (float)3;\n", 2},
    {"rotation", "u8 g = 1 <: 2;\n", 1},
    {"other_global", "u8 h = 1;\nu8 g = h;\n", 2},
    {"struct_from_a_global", "struct Pt { u8 x; }\nPt h = {1};\nPt g[1] = {h};\n", 3},
    {"nested_list_for_a_scalar", "struct Pt { u8 x; }\nPt g = {{1}};\n", 2},
};

class UnfoldableGlobal : public testing::TestWithParam<UnfoldableCase> {};

// A global left at zero would start the program with a value nobody wrote: the build fails
// with an error at the global's declaration.
TEST_P(UnfoldableGlobal, IsAnErrorNamingTheGlobal) {
    const UnfoldableCase& c = GetParam();
    LoweredProgram lowered = lowerSource(c.source);
    EXPECT_FALSE(lowered.module);
    int found = 0;
    for (const auto& d : lowered.diagnostics->diagnostics()) {
        if (d.level() != QZDiagnosticLevel::Error) continue;
        EXPECT_EQ("lowering: global 'g' initialiser not constant-foldable: a global's first value is worked out when "
                  "the program is built, from written numbers, characters and strings, sizeof and the addresses of "
                  "globals and functions; declare the global without it and set it in main",
                  d.message());
        EXPECT_EQ(c.line, d.location().line());
        ++found;
    }
    EXPECT_EQ(1, found);
}

INSTANTIATE_TEST_SUITE_P(Globals, UnfoldableGlobal, testing::ValuesIn(kUnfoldableCases),
                         [](const testing::TestParamInfo<UnfoldableCase>& info) { return std::string(info.param.name); });

// A float cast whose integer the 6502's float format and IEEE's give differently would start the
// global with another value on each backend: refused in those words.
TEST(Globals, FloatCastsTheFormatsGiveDifferentlyAreTheirOwnError) {
    LoweredProgram lowered = lowerAnalysedSource("u8 g = (u8)(1.0 / 49.0 * 49.0);\n");
    EXPECT_FALSE(lowered.module);
    ASSERT_EQ(1u, lowered.errors().size());
    EXPECT_EQ("lowering: global 'g' initialiser casts a float to an integer that the 6502 float format and the "
              "arm64 IEEE format give differently: set the global in code",
              lowered.errors().front());
}

// A comparison or a truth of floats that the two formats decide differently is refused in its
// own words, as such a cast is.
TEST(Globals, FloatComparisonsAndTruthsTheFormatsGiveDifferentlyAreTheirOwnError) {
    const std::pair<const char*, const char*> cases[] = {
        {"bool g = 0.1 + 0.2 == 0.3;\n",
         "lowering: global 'g' initialiser compares floats that the 6502 float format and the arm64 IEEE format "
         "give differently: set the global in code"},
        {"u8 g = 1.0e-40 ? 1 : 2;\n",
         "lowering: global 'g' initialiser tests a float for zero that the 6502 float format and the arm64 IEEE "
         "format give differently: set the global in code"},
    };
    for (const auto& [source, message] : cases) {
        LoweredProgram lowered = lowerAnalysedSource(source);
        EXPECT_FALSE(lowered.module) << source;
        ASSERT_EQ(1u, lowered.errors().size()) << source;
        EXPECT_EQ(message, lowered.errors().front()) << source;
    }
}

// A division by zero says so, in an integer initialiser or under a float one.
TEST(Globals, DivisionByZeroIsItsOwnError) {
    for (const char* source : {"u16 g = 10 / 0;\n", "u8 pad;\nfloat g = 1 % (2 - 2);\n"}) {
        LoweredProgram lowered = lowerSource(source);
        EXPECT_FALSE(lowered.module);
        ASSERT_EQ(1u, lowered.errors().size()) << source;
        EXPECT_EQ("lowering: global 'g' initialiser divides by zero", lowered.errors().front());
    }
}

// A float anywhere in a list, or a struct with a float or pointer field there (written or left
// out: the fields after it lie elsewhere on each backend), has no bytes both backends read alike:
// refused in those words. A pointer array of nulls folds.
TEST(Globals, FloatsAndPointersInsideStructListsAreTheirOwnError) {
    for (const char* source : {"float g[2] = {1, 2};\n", "struct R { u8 id; double v; }\nR g[1] = {{1, 2}};\n",
                               "struct N { u8@ name; u8 n; }\nN g = {0, 1};\n",
                               "struct L { u8 id; i8 light; L@ next; }\nL g[2] = {{1, 2}, {3, 4}};\n",
                               "struct F { u8 id; float f; u8 k; }\nstruct W { F inner; }\nW g = {{1}};\n"}) {
        LoweredProgram lowered = lowerSource(source);
        EXPECT_FALSE(lowered.module);
        ASSERT_EQ(1u, lowered.errors().size()) << source;
        EXPECT_EQ("lowering: global 'g' initialiser puts a float, or a struct with a float or pointer field, in a list, "
                  "which a global's initialiser cannot hold: set that element or field in code",
                  lowered.errors().front());
    }
    LoweredProgram nulls = lowerClean("u8@ g[2] = {0, 0};\n");
    ASSERT_TRUE(nulls.module);
    EXPECT_TRUE(nulls.errors().empty()) << nulls.errors().front();
}

// A global's bytes are folded once for both backends: pointer arithmetic counting or stepping in
// elements each backend sizes in its own way is refused as a sizeof of them is, naming the element.
TEST(Globals, PointerArithmeticOverElementsSizedByTheBackendIsItsOwnError) {
    struct Case {
        const char* source;
        const char* element;
    };
    const Case cases[] = {
        {"struct Link { u8@ next; u8 tag; }\ni32 g = (Link@)$0024 - (Link@)$0000;\n", "Link"},
        {"i32 g = (float@)$0010 - (float@)$0000;\n", "float"},
        {"u32 g = (u32)((u8@@)$0010 + 1);\n", "u8@"},
    };
    for (const Case& c : cases) {
        LoweredProgram lowered = lowerSource(c.source);
        EXPECT_FALSE(lowered.module) << c.source;
        ASSERT_EQ(1u, lowered.errors().size()) << c.source;
        EXPECT_EQ(QZFormat("lowering: global 'g' initialiser counts pointers in elements of '%@', which holds a float, "
                           "a pointer or an object, whose size differs between the 6502 and arm64: set the global in code",
                           c.element),
                  lowered.errors().front());
    }
}

TEST(Globals, WithoutInitialiserAreZeroFilled) {
    LoweredProgram lowered = lowerAnalysedSource("u16 g;\nu8 arr[3];\n");
    ASSERT_TRUE(lowered.module);
    ASSERT_TRUE(lowered.module->symbolForName("g"));
    EXPECT_FALSE(lowered.module->symbolForName("g")->initialBytes);
    EXPECT_FALSE(lowered.module->symbolForName("arr")->initialBytes);
}

// The first declaration of a name wins; a global named like a function gets no symbol.
TEST(Globals, OneSymbolPerName) {
    LoweredProgram lowered = lowerSource("u8 g = 1;\nu8 g = 2;\nvoid h(void) { }\nu8 h = 3;\n");
    ASSERT_TRUE(lowered.module);
    size_t gs = 0, hs = 0;
    for (const auto& symbol : lowered.module->symbols()) {
        gs += symbol->name == "g";
        hs += symbol->name == "h";
    }
    EXPECT_EQ(1u, gs);
    EXPECT_EQ(1u, hs);
    EXPECT_EQ(std::vector<uint8_t>{1}, *lowered.module->symbolForName("g")->initialBytes);
    EXPECT_EQ(QZIRSymbolKind::Function, lowered.module->symbolForName("h")->kind);
}

// Functions read and write a global through the address of its symbol.
TEST(Globals, UsesGoThroughTheSymbol) {
    LoweredProgram lowered = lowerAnalysedSource("u16 g = 5;\nvoid f(void) {\n    g = g + 1;\n}\n");
    ASSERT_TRUE(lowered.module);
    auto lines = insnLines(lowered, "f");
    EXPECT_EQ(2u, linesWith(lines, "AddrOf @g").size());
    EXPECT_EQ(1u, linesWith(lines, "Load").size());
    EXPECT_EQ(1u, linesWith(lines, "Store").size());
}

// Folding keeps its own stack: an initialiser nested far deeper than any native stack allows
// folds, and it takes time in proportion to its size.
TEST(Globals, DeepInitialiserFoldsWithoutRecursion) {
    const int depth = 200000;
    QZNodeRef<QZASTNode> node = QZMakeNode<QZLiteralIntNode>(1, QZSourceLocation());
    for (int i = 0; i < depth; ++i) {
        auto one = QZMakeNode<QZLiteralIntNode>(1, QZSourceLocation());
        node = QZMakeNode<QZBinaryExprNode>(QZBinaryOp::Add, node, one, QZSourceLocation());
    }
    int64_t value = 0;
    ASSERT_TRUE(QZIRLowering::tryFoldInitialiserInt(node, &value));
    EXPECT_EQ(depth + 1, value);
    // Unary chains too, and a failure deep inside stops the fold.
    QZNodeRef<QZASTNode> unary = QZMakeNode<QZLiteralIntNode>(5, QZSourceLocation());
    for (int i = 0; i < depth; ++i) unary = QZMakeNode<QZUnaryExprNode>(QZUnaryOp::Negate, unary, QZSourceLocation());
    ASSERT_TRUE(QZIRLowering::tryFoldInitialiserInt(unary, &value));
    EXPECT_EQ(5, value);
    auto bad = QZMakeNode<QZBinaryExprNode>(QZBinaryOp::RotateLeft, node, node, QZSourceLocation());
    EXPECT_FALSE(QZIRLowering::tryFoldInitialiserInt(bad, &value));
    EXPECT_FALSE(QZIRLowering::tryFoldInitialiserInt(nullptr, &value));
}

TEST(Globals, FoldingEdgeValues) {
    auto lit = [](int64_t v) { return QZMakeNode<QZLiteralIntNode>(v, QZSourceLocation()); };
    auto bin = [](QZBinaryOp op, QZNodePtr l, QZNodePtr r) {
        return QZMakeNode<QZBinaryExprNode>(op, l, r, QZSourceLocation());
    };
    const int64_t minValue = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    // The quotient wraps to itself, of which written numbers keep the low 32 bits, as in a body.
    ASSERT_TRUE(QZIRLowering::tryFoldInitialiserInt(bin(QZBinaryOp::Div, lit(minValue), lit(-1)), &value));
    EXPECT_EQ(0, value);
    ASSERT_TRUE(QZIRLowering::tryFoldInitialiserInt(bin(QZBinaryOp::Mod, lit(minValue), lit(-1)), &value));
    EXPECT_EQ(0, value);
    ASSERT_TRUE(QZIRLowering::tryFoldInitialiserInt(bin(QZBinaryOp::Shl, lit(1), lit(65)), &value));
    EXPECT_EQ(2, value);
    EXPECT_FALSE(QZIRLowering::tryFoldInitialiserInt(bin(QZBinaryOp::Mod, lit(1), lit(0)), &value));
    EXPECT_EQ((std::vector<uint8_t>{0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0}), QZIRLowering::packLE(0x1234, 10));
}

}  // namespace
