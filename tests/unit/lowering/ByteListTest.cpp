// Byte-list initialisers of locals: constant scalars read from their bytes, computed scalars
// stored byte by byte, arrays and structs stored element by element.
#include <gtest/gtest.h>

#include <bit>

#include "FrameTestSupport.h"
#include "frontend/FloatEncoding.h"

namespace {

struct ConstantCase {
    const char* name;
    const char* declaration;  // one local "v" in a function "f(u8 b)"
    const char* constant;     // the Const that v becomes
};

const ConstantCase kConstantCases[] = {
    // The entries are the bytes, least significant first.
    {"u16_two_bytes", "u16 v = {$34, $12};", "Const #4660:U16"},
    {"u32_one_entry", "u32 v = {1};", "Const #1:U32"},
    // Entries past the width still have to fold but are dropped.
    {"u8_extra_entries", "u8 v = {1, 2, 3};", "Const #1:U8"},
    // Bytes are read as an unsigned number: no sign extension.
    {"i8_high_bit", "i8 v = {$FF};", "Const #255:I8"},
    {"i16_high_bit", "i16 v = {$00, $80};", "Const #32768:I16"},
    {"empty_list", "u16 v = {};", "Const #0:U16"},
    // Folded entries: only the low eight bits of each are its byte.
    {"folded_entries", "u16 v = {(1 << 4) | 3, $1FF};", "Const #65299:U16"},
};

class ConstantByteList : public testing::TestWithParam<ConstantCase> {};

TEST_P(ConstantByteList, BecomesOneConstant) {
    const ConstantCase& c = GetParam();
    LoweredProgram lowered =
        lowerAnalysedSource(std::string("void keep(u32 x) { }\nvoid f(u8 b) {\n    ") + c.declaration + "\n    keep(v);\n}\n");
    ASSERT_TRUE(lowered.module);
    EXPECT_TRUE(lowered.notes().empty()) << lowered.notes().front();
    EXPECT_TRUE(lowered.verifierErrors.empty()) << lowered.verifierErrors.front();
    auto lines = insnLines(lowered, "f");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::string::npos, lines[0].find(c.constant)) << lines[0];
    EXPECT_TRUE(functionNamed(lowered, "f")->frameInfo().pinnedLocals.empty());
}

INSTANTIATE_TEST_SUITE_P(Locals, ConstantByteList, testing::ValuesIn(kConstantCases),
                         [](const testing::TestParamInfo<ConstantCase>& info) { return std::string(info.param.name); });

// A float local's entries are the target's 5-byte float image (flag, exponent, fraction),
// not little-endian integer bytes.
TEST(ByteLists, FloatEntriesAreTheTargetImage) {
    QZFloatImage image = QZFloatEncoding::encodeDouble(-2.75);
    ASSERT_EQ(QZFloatEncoding::kFloatSize, image.size());
    std::string list;
    for (uint8_t byte : image) list += (list.empty() ? "" : ", ") + std::to_string(byte);
    LoweredProgram lowered = lowerClean("void keep(float x) { }\n"
                                                 "void f(void) {\n    float v = {" + list + "};\n    keep(v);\n}\n");
    ASSERT_TRUE(lowered.module);
    auto lines = insnLines(lowered, "f");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::string::npos, lines[0].find("F32 = Const")) << lines[0];
    auto function = functionNamed(lowered, "f");
    const auto& insn = function->entryBlock()->instructions()[0];
    ASSERT_EQ(QZIROperandKind::ImmF, insn->operands()[0].kind);
    EXPECT_EQ(-2.75, std::bit_cast<double>(insn->operands()[0].floatRawBytes));
}

// A computed entry keeps the scalar in the frame, written one byte at a time; a missing entry
// writes a zero byte.
TEST(ByteLists, ComputedScalarIsStoredBytewise) {
    LoweredProgram lowered = lowerClean("void f(u8 b) {\n    u16 v = {b};\n}\n");
    ASSERT_TRUE(lowered.module);
    // Parameter %0, memory %1, slot %2.
    std::vector<std::string> expected = {
        "%3:Ptr(U8, unbanked) = AddrOf %2",
        "%4:U16 = Const #0:U16",
        "%5:Ptr(U8, unbanked) = ElementAddr %3, %4",
        "%6 = Store %5, %0, %1",
        "%7:U16 = Const #1:U16",
        "%8:Ptr(U8, unbanked) = ElementAddr %3, %7",
        "%9:U8 = Const #0:U8",
        "%10 = Store %8, %9, %6",
    };
    EXPECT_EQ(expected, insnLines(lowered, "f"));
}

// An array takes one store per element, the missing ones zero; an open array takes its length
// from the list.
TEST(ByteLists, ArrayElementsAreStoredAndPadded) {
    LoweredProgram lowered = lowerClean("void f(u8 b) {\n    u8 a[4] = {1, b};\n    u8 o[] = {b, b, b};\n}\n");
    ASSERT_TRUE(lowered.module);
    auto function = functionNamed(lowered, "f");
    const auto& frame = function->frameInfo();
    ASSERT_EQ(2u, frame.pinnedLocals.size());
    EXPECT_EQ(4u + 3u, frame.pinnedLocalSize);
    auto lines = insnLines(lowered, "f");
    auto stores = linesWith(lines, "Store");
    ASSERT_EQ(7u, stores.size());
    // Slots a %2, o %3. a: 1, b, 0, 0 at indices 0 to 3.
    std::vector<std::string> expectedA = {
        "%4:Ptr(U8, unbanked) = AddrOf %2",
        "%5:U16 = Const #0:U16",
        "%6:Ptr(U8, unbanked) = ElementAddr %4, %5",
        "%7:U8 = Const #1:U8",
        "%8 = Store %6, %7, %1",
        "%9:U16 = Const #1:U16",
        "%10:Ptr(U8, unbanked) = ElementAddr %4, %9",
        "%11 = Store %10, %0, %8",
        "%12:U16 = Const #2:U16",
        "%13:Ptr(U8, unbanked) = ElementAddr %4, %12",
        "%14:U8 = Const #0:U8",
        "%15 = Store %13, %14, %11",
        "%16:U16 = Const #3:U16",
        "%17:Ptr(U8, unbanked) = ElementAddr %4, %16",
        "%18:U8 = Const #0:U8",
        "%19 = Store %17, %18, %15",
    };
    ASSERT_GE(lines.size(), expectedA.size());
    EXPECT_EQ(expectedA, std::vector<std::string>(lines.begin(), lines.begin() + expectedA.size()));
}

// A struct takes one store per field through its field address, in order; a field without an
// entry is stored zero, so it never keeps what the frame held.
TEST(ByteLists, StructFieldsAreStoredInOrder) {
    LoweredProgram lowered = lowerClean("struct T { u8 a; u16 b; u8 c; }\n"
                                                 "void f(u8 x) {\n    T t = {x, 300};\n}\n");
    ASSERT_TRUE(lowered.module);
    auto lines = insnLines(lowered, "f");
    auto fields = linesWith(lines, "FieldAddr");
    ASSERT_EQ(3u, fields.size());
    EXPECT_NE(std::string::npos, fields[0].find("Ptr(U8, unbanked) = FieldAddr %3, #0:U8"));
    EXPECT_NE(std::string::npos, fields[1].find("Ptr(U16, unbanked) = FieldAddr %3, #1:U8"));
    EXPECT_NE(std::string::npos, fields[2].find("Ptr(U8, unbanked) = FieldAddr %3, #2:U8"));
    EXPECT_EQ(3u, linesWith(lines, "Store").size());
}

struct FailureCase {
    const char* name;
    const char* source;
    const char* note;
};

const FailureCase kFailureCases[] = {
    {"pointer_target", "void f(void) {\n    u8@ p = {1, 2};\n}\n",
     "lowering: byte-list initialiser only supported for sized scalars"},
    // A list inside a list is no expression.
    {"nested_list", "void f(void) {\n    u8 a[2] = {{1}, 2};\n}\n",
     "lowering: a nested list initialises only a struct or an array"},
    // A list inside a scalar's list never folds, so the scalar is written byte by byte, where
    // the inner list cannot be lowered.
    {"nested_scalar_list", "void f(void) {\n    u16 v = {{1}, 2};\n}\n",
     "lowering: unsupported expression kind 12"},
};

class ByteListFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ByteListFailure, IsALoweringError) {
    const FailureCase& c = GetParam();
    LoweredProgram lowered = lowerSource(c.source);
    EXPECT_FALSE(lowered.module);
    EXPECT_EQ(std::vector<std::string>{c.note}, lowered.errors());
}

INSTANTIATE_TEST_SUITE_P(Locals, ByteListFailure, testing::ValuesIn(kFailureCases),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
