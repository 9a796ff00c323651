// Declaration forms, the type grammar, enums (negative values included) and the prescan.
#include <gtest/gtest.h>

#include "ParseHelpers.h"
#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/EnumType.h"
#include "frontend/FunctionType.h"
#include "frontend/Lexer.h"
#include "frontend/PointerType.h"
#include "frontend/StructType.h"

namespace {

QZTypePtr globalType(const ParsedProgram& p) {
    auto var = p.decls().empty() ? nullptr : QZNodeCast<QZVariableDeclNode>(p.decls()[0]);
    return var ? var->declaredType() : nullptr;
}

struct TypeCase {
    const char* declaration;
    QZPointerPlacement defaultPlacement;
    const char* displayName;
    uint64_t width;
};

TEST(ParserTypes, QualifiersApplyToTheInnermostPointer) {
    QZPointerType::setHeapPointerWidth(2);
    const TypeCase cases[] = {
        {"u8 @ p;", QZPointerPlacement::Main, "u8@", 2},
        {"banked:u8@ p;", QZPointerPlacement::Main, "banked:u8@", 3},
        {"BANKED:u8@ p;", QZPointerPlacement::Main, "banked:u8@", 3},
        {"raw:u8@ p;", QZPointerPlacement::Main, "raw:u8@", 3},
        {"shadow:u8@ p;", QZPointerPlacement::Main, "shadow:u8@", 2},
        {"weak:Obj@ p;", QZPointerPlacement::Main, "weak:Obj@", 2},
        {"weak:banked:Obj@ p;", QZPointerPlacement::Main, "weak:banked:Obj@", 3},
        {"banked:main:u8@ p;", QZPointerPlacement::Main, "u8@", 2},
        {"banked:u8@@ p;", QZPointerPlacement::Main, "banked:u8@@", 2},
        {"banked:u8 p;", QZPointerPlacement::Main, "u8", 1},
        {"u8@ p;", QZPointerPlacement::Heap, "u8@", 2},
        {"string s;", QZPointerPlacement::Heap, "u8@", 2},
        {"banked:string s;", QZPointerPlacement::Main, "u8@", 2},
        {"string@ s;", QZPointerPlacement::Banked, "banked:u8@@", 3},
        {"u8[10] a;", QZPointerPlacement::Main, "u8[10]", 10},
        {"u8[] a;", QZPointerPlacement::Main, "u8[]", 0},
        {"u16 a[4];", QZPointerPlacement::Main, "u16[4]", 8},
        {"i16@[3] a;", QZPointerPlacement::Main, "i16@[3]", 6},
        {"Shape s;", QZPointerPlacement::Main, "Shape", 0},
        {"Point pt;", QZPointerPlacement::Main, "Point", 3},
    };
    for (const auto& c : cases) {
        ParsedProgram p = parseSource(std::string(c.declaration) +
                                          " class Obj { } protocol Shape { } struct Point { u16 x; u8 y; }",
                                      c.defaultPlacement);
        EXPECT_FALSE(p.diagnostics->hasFatalError()) << c.declaration << ": " << p.firstError();
        QZTypePtr type = globalType(p);
        ASSERT_TRUE(type) << c.declaration;
        EXPECT_EQ(c.displayName, type->displayName()) << c.declaration;
        EXPECT_EQ(c.width, type->byteWidth()) << c.declaration;
    }
}

TEST(ParserTypes, HeapDefaultAndPlacementsOfEachLevel) {
    ParsedProgram p = parseSource("u8@@ pp;", QZPointerPlacement::Heap);
    auto outer = std::dynamic_pointer_cast<QZPointerType>(globalType(p));
    ASSERT_TRUE(outer);
    EXPECT_EQ(QZPointerPlacement::Main, outer->placement());
    auto inner = std::dynamic_pointer_cast<QZPointerType>(outer->pointeeType());
    ASSERT_TRUE(inner);
    EXPECT_EQ(QZPointerPlacement::Heap, inner->placement());
}

TEST(ParserTypes, ProtocolNamesGiveAFreshConstrainedClassType) {
    ParsedProgram p = parseSource("Shape a; Shape b; protocol Shape { }");
    ASSERT_EQ(3u, p.decls().size());
    auto a = QZNodeCast<QZVariableDeclNode>(p.decls()[0])->declaredType();
    auto b = QZNodeCast<QZVariableDeclNode>(p.decls()[1])->declaredType();
    EXPECT_EQ(QZTypeKind::Class, a->kind());
    EXPECT_EQ("Shape", a->protocolConstraint().value_or(""));
    EXPECT_NE(a, b);
}

TEST(ParserTypes, UnknownTypeNameIsALocatedError) {
    ParsedProgram p = parseSource("void f(void) {\n  u8 ok;\n}\nvoid g(Strng s) { }");
    EXPECT_EQ("4:8: unknown type 'Strng'", p.firstErrorLocated());
    ParsedProgram typedefCase = parseSource("typedef Bogus Alias;");
    EXPECT_EQ("1:9: unknown type 'Bogus'", typedefCase.firstErrorLocated());
    // A name declared anywhere in the file is known from the start.
    ParsedProgram later = parseSource("void g(Later s) { } struct Later { u8 a; }");
    EXPECT_FALSE(later.diagnostics->hasFatalError()) << later.firstError();
}

TEST(ParserTypes, ArraySizeMustBeAConstantIntegerExpression) {
    EXPECT_EQ("1:4: Array size must be a constant integer expression ('N' is not a constant — check for "
              "typos or missing #define)",
              parseSource("u8[N] a;").firstErrorLocated());
    // Every size that does not fold is reported, each at its own place.
    ParsedProgram several = parseSource("void f(u8 n) {\n  u8 a[n * 2];\n  u16 b[n];\n  u8 c[4 / 0];\n}");
    std::vector<std::string> errors;
    for (const auto& d : several.diagnostics->diagnostics())
        if (d.level() == QZDiagnosticLevel::Error) errors.push_back(QZFormat("%lu:%lu: %@", d.location().line(), d.location().column(), d.message()));
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "2:10: Array size must be a constant integer expression",
                          "3:9: Array size must be a constant integer expression ('n' is not a constant — check for "
                          "typos or missing #define)",
                          "4:10: Array size divides by zero"}));
    // Inside a body a local may stand for the name: a global's size is not taken for it.
    EXPECT_EQ("4:8: Array size must be a constant integer expression",
              parseSource("u8 t[4];\nvoid f(void) {\n  u16 t[8];\n  u8 c[sizeof(t)];\n}").firstErrorLocated());
    EXPECT_EQ("1:23: Array size compares floats that the 6502 float format and the arm64 IEEE format give differently",
              parseSource("u8 x[0.1 + 0.2 == 0.3 ? 1 : 2];").firstErrorLocated());
}

// A type's name in an array's size or an enum member is no typo: the message says what it names
// and how its size or a member is written, at the name.
TEST(ParserTypes, ATypesNameInAConstantIsToldAsAType) {
    const std::string types = "typedef u8 Byte;\nstruct Point { u8 x; u8 y; }\nenum Colour = [Red, Green];\n";
    const std::string byte = "'Byte' is the name of a type (a typedef of 'u8'), not a value: declare a variable of "
                             "it, or write sizeof(Byte) for its size";
    struct TypeNameCase {
        const char* source;
        std::string error;
    };
    const TypeNameCase cases[] = {
        {"u8 table[Byte];", "4:10: " + byte},
        {"void f() { u8 buf[2 * Point]; }",
         "4:23: 'Point' is the name of a struct, not a value: declare a variable of it, or write sizeof(Point) for "
         "its size"},
        {"u8 hues[Colour];",
         "4:9: 'Colour' is the name of an enum, not a value: write one of its members alone ('Red'), or "
         "sizeof(Colour) for its size"},
        {"enum Widths = [Narrow = Byte, Wide];", "4:25: " + byte},
        {"enum Widths = [Narrow = 1 - Byte];", "4:29: " + byte},
    };
    for (const auto& c : cases) {
        ParsedProgram p = parseSource(types + c.source);
        std::vector<std::string> errors;
        for (const auto& d : p.diagnostics->diagnostics())
            if (d.level() == QZDiagnosticLevel::Error)
                errors.push_back(QZFormat("%lu:%lu: %@", d.location().line(), d.location().column(), d.message()));
        EXPECT_EQ(errors, std::vector<std::string>{c.error}) << c.source;
    }
}

TEST(ParserTypes, NegativeArraySizeIsReportedAsNegative) {
    // What "#define LOW 5", "#define HIGH 3" and "u8 span[HIGH - LOW];" leave for the parser: the
    // size folds, but below zero, and is never read as a count of 2^64 - 2 elements.
    ParsedProgram p = parseSource("u8 span[3 - 5];\nvoid f() {\n  u16 back[-1];\n  u8 ok[5 - 3];\n}");
    std::vector<std::string> errors;
    for (const auto& d : p.diagnostics->diagnostics())
        if (d.level() == QZDiagnosticLevel::Error) errors.push_back(QZFormat("%lu:%lu: %@", d.location().line(), d.location().column(), d.message()));
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "1:11: Array size -2 is negative: give the array a size of at least 1",
                          "3:12: Array size -1 is negative: give the array a size of at least 1"}));
}

TEST(ParserTypes, ArraySizesFoldIntegerConstantExpressions) {
    struct SizeCase {
        const char* source;
        uint64_t count;
    };
    const SizeCase cases[] = {
        // What "#define W 40", "#define H 24" leave for the parser.
        {"u8 grid[40 * 24];", 960},
        {"u8 table[10 / 2];", 5},
        {"u16 w[(3 + 1) << 1];", 8},
        {"struct Rec { u8 a; u16 b; }\nu8 raw[sizeof(Rec) * 2];", 6},
        {"u8 words[sizeof(u32)];", 4},
        {"enum Dir = [North, East, South, West, Count];\nu8 steps[Count];", 4},
        {"enum Size = [Rows = 3];\nstruct Board { u8 cells[Rows * 4]; }\nBoard b;", 12},
        // A right shift of a negative number keeps its sign, as at run time.
        {"i8 half[(-8 >> 1) + 5];", 1},
        {"i8 sign[(-1 >> 31) + 5];", 4},
        {"u8 cut[(u8)300];", 44},
        // An unsigned value is above every negative number; equality with one tests the bits the
        // number has beside it; a u32 beside a signed cast compares as i32: as at run time.
        {"u8 above[((u8)250 > -1) + 1];", 2},
        {"u8 below[(-6 >= (u16)65530) + 1];", 1},
        {"u8 bits[((u8)250 == -6) + (-1 != (u16)65535) + ((u8)250 == -300) + 1];", 2},
        {"enum Big = [m250 = 250];\nu8 member[(m250 == -6) + (m250 > -1) + 1];", 3},
        {"typedef u8 Byte;\nu8 named[((Byte)250 != -6) + ((Byte)250 < -1) + 1];", 1},
        {"u8 wide[((u32)4000000000 < (i32)0) + 1];", 2},
        // An operator's result is compared as the type it computes in holds it, while its own value
        // stays the number it means (`Run * 100` sizes 500 bytes).
        {"enum Bits = [Low = $0F, High = $F0, Top = $80];\n"
         "u8 ops[((Low | High) == -1) + ((Low + High) == -1) + (((u8)1 << 7) == -128) + ((true ? Top : Low) == -128) + 1];",
         5},
        {"u8 unsigned[(((u8)0 - 1) > -1) + 1];", 2},
        {"enum Speed = [Stop, Run = 5];\nu8 kept[Run * 100 + ((Run * 100) / 2 == 122) - 1];", 500},
        {"enum Speed = [Stop, Run = 5];\nu8 tested[(Run + 251) ? 1 : 2];", 2},
        // ... typed as the analysis types it: a written number shifted by a member, or a
        // complement, beside a wider operand (or cast to one) computes in the wider type; a
        // conditional of an unsigned member and a negative number holds both.
        {"enum Flag = [Shift = 9];\n"
         "u8 shifted[((1 << Shift) == 512) + (((1 << Shift) - 1) == $1FF) + (((1 << Shift) * 2) == 1024) + "
         "!((1 << Shift) & $FF00) + 1];",
         4},
        {"enum Ready = [On = 1];\nenum Nibble = [Low = $0F];\n"
         "u8 turned[((~On & $FFFF) == $FFFE) + (~(u8)1 < (i16)0) + ((u16)~(u8)1 == $FFFE) + "
         "(((1 ? ~Low : 0) & $FF00) != 0) + 1];",
         5},
        {"enum Flag = [Shift = 9];\nu8 rows[1024 / (((1 << Shift) == 512) ? (1 << Shift) : 0)];", 2},
        {"enum Bits = [High = $F0];\nenum Slope = [Neg = -3];\n"
         "u8 picked[((1 ? High : -1) == 240) + ((0 ? Neg : High) == 240) + ((1 ? High : -1) > 0) + 1];",
         4},
        {"u8 measured[(sizeof(u8) - 2 > 0) + 1];", 2},
        // A shift is computed in the type of the value shifted, whatever the count's type.
        {"u8 counted[(((u8)200 >> (i8)0) == 200) + (((u8)1 << (u16)9) == 0) + (((i8)-128 >> (u16)1) == -64) + 1];",
         4},
        // Written numbers keep their low 32 bits past those, as in a body.
        {"u8 cut[((-4294967295) == 1) + ((4294967295 + 1) == 0) + 1];", 3},
        {"u8 low[65536 * 65536 + 2];", 2},
        // A written float standing as a truth is whether it differs from zero.
        {"u8 pick[0.0 ? 1 : 2];", 2},
        {"u8 both[0.5 && 2.5 ? 3 : 4];", 3},
        {"u8 either[-0.0 || 0.0 ? 3 : 4];", 4},
        // Floats compare, and cast to an integer, as at run time.
        {"u8 sizes[1.5 > 1.25 ? 2 : 3];", 2},
        {"u8 neg[-1.5 < -1 ? 5 : 6];", 5},
        {"u8 same[1.0d == 1.0 ? 7 : 8];", 7},
        {"u8 s[(i32)2.9 + 1];", 3},
        {"u8 t[(u8)-2.5 + 1];", 1},
        // A global array's size, as sizeof of the global anywhere gives it.
        {"u16 table[12];\nu8 copy[sizeof(table)];", 24},
        {"u8 a[3], b[5];\nu8 c[sizeof(b) - sizeof(a)];", 2},
        // Two pointers subtract to the elements between them, cut toward zero.
        {"u8 gap[(u16@)$0110 - (u16@)$0100];", 8},
        {"u8 odd[(u16@)$0100 - (u16@)$00F1];", 7},
        {"struct Rgb { u16 key; u8 tag; }\nu8 rows[(Rgb@)$0130 - (Rgb@)$0100];", 16},
    };
    for (const auto& c : cases) {
        ParsedProgram p = parseSource(c.source);
        ASSERT_FALSE(p.diagnostics->hasFatalError()) << c.source << ": " << p.firstError();
        QZTypePtr type;
        for (const auto& decl : p.decls()) {
            if (auto var = QZNodeCast<QZVariableDeclNode>(decl)) type = var->declaredType();
        }
        if (auto record = std::dynamic_pointer_cast<QZStructType>(type)) type = record->fields().front()->fieldType();
        auto array = std::dynamic_pointer_cast<QZArrayType>(type);
        ASSERT_TRUE(array) << c.source;
        EXPECT_EQ(c.count, array->elementCount()) << c.source;
    }
}

TEST(ParserDeclarations, EnumValuesCountOnFromExplicitOnesIncludingNegatives) {
    struct EnumCase {
        const char* source;
        std::vector<int64_t> values;
    };
    const EnumCase cases[] = {
        {"enum e = [a, b, c];", {0, 1, 2}},
        {"enum e = {a, b = 5, c}", {0, 5, 6}},
        {"enum e = [a = -1, b, c];", {-1, 0, 1}},
        {"enum e = [a = -128, b = 127];", {-128, 127}},
        {"enum e = [a = $10 b c];", {16, 17, 18}},
        // A member given an expression takes its value, as the expression has anywhere.
        {"enum e = [ten = 1+2+3+4];", {10}},
        {"enum e = [a = 2, b = 2*3, c];", {2, 6, 7}},
        {"enum e = [f1 = 'A', f2];", {65, 66}},
        {"enum e = [m = -1-1, n];", {-2, -1}},
        {"enum e = [s = 1 << 4, t = s | 1, u = (t + 1) * 2];", {16, 17, 36}},
        {"enum e = [h = -8 >> 1, k = (u8)300, q = 3 > 2 ? 7 : 9];", {-4, 44, 7}},
        {"enum e = [w = sizeof(u32) * 2];", {8}},
        {"enum e = [above = (u8)250 > -1, bits = (u8)250 == -6, wide = (u32)4000000000 < (i32)0];", {1, 1, 1}},
        {"enum e = [m = ((u8)$0F | (u8)$F0) == -1, n = ((u8)0 - 1) > -1, o = ((u8)1 << 7) == -128];", {1, 1, 1}},
        {"enum e = [a = (i32)7.9, b = 2.5 >= 2.5 ? 10 : 20, c, d = (i8)-2.5];", {7, 10, 11, -2}},
        {"enum Flag = [Shift = 9];\nenum Ready = [On = 1];\nenum Bits = [High = $F0];\n"
         "enum e = [s = (1 << Shift) == 512, m = (~On & $FFFF) == $FFFE, p = (1 ? High : -1) == 240];",
         {1, 1, 1}},
        {"enum e = [a = 4294967295 + 3, b = -4294967295, c = (u8)200 >> (i8)0, d = (((u8)1 << (u16)9) == 0) + 4];",
         {2, 1, 200, 5}},
    };
    for (const auto& c : cases) {
        ParsedProgram p = parseSource(c.source);
        EXPECT_FALSE(p.diagnostics->hasFatalError()) << c.source << ": " << p.firstError();
        // The last enum's members; the enums before it serve their expressions.
        auto en = QZNodeCast<QZEnumDeclNode>(p.decls().at(0));
        for (const auto& decl : p.decls()) {
            if (auto later = QZNodeCast<QZEnumDeclNode>(decl)) en = later;
        }
        ASSERT_TRUE(en) << c.source;
        std::vector<int64_t> values, explicitValues;
        for (const auto& m : en->members()) {
            values.push_back(m->resolvedValue());
            explicitValues.push_back(m->explicitValue().value_or(999));
        }
        EXPECT_EQ(c.values, values) << c.source;
        EXPECT_EQ(c.values, explicitValues) << c.source;
    }
    ParsedProgram signedEnum = parseSource("enum e = [a = -1, b = 127];");
    auto type = std::dynamic_pointer_cast<QZEnumType>(signedEnum.typeTable->typeForName("e"));
    ASSERT_TRUE(type);
    EXPECT_EQ(QZTypeKind::I8, type->underlyingType()->kind());
}

// A pointer difference or a pointer moved by a number folds as each backend computes it at run
// time: a pointer made of an integer holds the integer's value extended by its sign to the
// pointer's width, the 6502's 3 bytes (bank byte and address, moved within its 16-bit address)
// and arm64's 8; each counts in its own layout of the element (a pointer field takes 3 bytes on
// the 6502, 8 on arm64). Pointers are ordered as unsigned numbers.
TEST(ParserDeclarations, EnumMembersFoldPointerArithmeticAsEachBackendRunsIt) {
    struct Member {
        const char* expression;
        int64_t on6502;
        int64_t onArm64;
    };
    const Member members[] = {
        {"(u16@)$FFF0 - (u16@)$FFFE", -7, -7},
        {"(u8@)$FFF0 - (u8@)$FFFF", -15, -15},
        {"(u8@)$0000 - (u8@)$FFFF", -65535, -65535},
        {"(u8@)$010000 - (u8@)$00FFFF", 1, 1},
        {"(u32@)$000000 - (u32@)$FFFFFF", -4194303, -4194303},
        {"(Rgb@)$0000 - (Rgb@)$FFFF", -21845, -21845},
        {"(u16@)$FFFFFFF0 - (u16@)$FFFFFFFF", -7, -7},
        {"(u8@)$FFFFFFF0 - (u8@)$0000", 16777200, -16},
        {"(Link@)$0024 - (Link@)$0000", 9, 4},
        {"(u32)((u16@)$0010 + 3)", 22, 22},
        {"(u32)(2 + (Rgb@)$0100)", 262, 262},
        {"(u32)((u8@)$01FFFF + 1)", 0x10000, 0x20000},
        {"(u8@)(i16)-2 - (u8@)$FFFE", 0xFF0000, -0x10000},
        {"(u8@)-1 == (u8@)(i16)-1", 1, 1},
        {"(u8@)-1 == (u8@)$FFFF", 0, 0},
        {"(u8@)-1 > (u8@)1", 1, 1},
        // A u32 made a pointer is extended from its bit 31 on arm64, so a sentinel kept in one
        // comes back as the -1 it was, as the 6502's three bytes do.
        {"(u8@)-1 > (u8@)$FFFFFFFF", 0, 0},
        {"(u8@)-1 == (u8@)(u32)$FFFFFFFF", 1, 1},
        {"(u8@)(i16)-2 == (u8@)(u32)$FFFFFFFE", 1, 1},
        {"(u8@)(u32)$7FFFFFF0 > (u8@)$FFFF", 1, 1},
        {"(u8@)(u8)255 < (u8@)(i8)-1", 1, 1},
        {"(u8@)-1 > 0", 1, 1},
        {"0 < (pointer)-2", 1, 1},
        {"(u8@)-2 >= 0", 1, 1},
    };
    std::string source = "struct Rgb { u16 key; u8 tag; }\nstruct Link { u8@ next; u8 tag; }\nenum e = [";
    for (size_t i = 0; i < std::size(members); ++i)
        source += QZFormat("%@m%lu = %@", i == 0 ? "" : ", ", static_cast<uint64_t>(i), members[i].expression);
    source += "];\n";
    const int64_t width = QZPointerType::heapPointerWidth();
    for (const bool arm64 : {false, true}) {
        QZPointerType::setHeapPointerWidth(arm64 ? 2 : 3);
        QZDiagnosticEngine engine;
        QZLexer lexer(source, "test.qz", engine);
        QZParser parser(lexer.tokenise(), std::make_shared<QZTypeTable>(), engine);
        if (arm64) parser.setTargetWidths(QZTargetWidths(8, 4, 8));
        auto program = parser.parse();
        ASSERT_FALSE(engine.hasFatalError()) << (engine.diagnostics().empty() ? "" : engine.diagnostics()[0].message());
        QZNodeRef<QZEnumDeclNode> en;
        for (const auto& decl : program->declarations())
            if (auto found = QZNodeCast<QZEnumDeclNode>(decl)) en = found;
        ASSERT_TRUE(en);
        ASSERT_EQ(std::size(members), en->members().size());
        for (size_t i = 0; i < std::size(members); ++i)
            EXPECT_EQ(arm64 ? members[i].onArm64 : members[i].on6502, en->members()[i]->resolvedValue())
                << members[i].expression << (arm64 ? " on arm64" : " on the 6502");
    }
    QZPointerType::setHeapPointerWidth(width);
}

// A written number computed past 32 bits keeps its low 32 bits in an array's size and an enum
// member as in a body, which says so at the operator.
TEST(ParserDeclarations, WrittenNumbersPastThirtyTwoBitsAreWarnedOfWhereTheyFold) {
    ParsedProgram p = parseSource("u8 a[65536 * 65536 + 2];\nenum e = [m = -4294967295, n = ~$FFFFFFFF + 1];\n"
                                  "void f(void) { u8 b[((4294967295 + 1) == 0) + 1]; }\n");
    std::vector<std::string> warnings;
    for (const auto& d : p.diagnostics->diagnostics())
        warnings.push_back(QZFormat("%lu:%lu: %@", d.location().line(), d.location().column(), d.message()));
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "1:12: '65536 * 65536' is 4294967296, which no integer type holds (u32 and i32 are the "
                            "widest): it computes as 0",
                            "2:15: '-4294967295' is -4294967295, which no integer type holds (u32 and i32 are the "
                            "widest): it computes as 1",
                            "3:34: '4294967295 + 1' is 4294967296, which no integer type holds (u32 and i32 are the "
                            "widest): it computes as 0"}));
}

// What does not fold is refused at the member, never given another value silently; a value no
// integer type holds, or members no one type holds, are refused too.
TEST(ParserDeclarations, EnumMembersThatDoNotFoldAreRefused) {
    struct RefusedCase {
        const char* source;
        std::string error;
    };
    const RefusedCase cases[] = {
        {"enum e = [a = x, b];",
         "1:15: Enum member 'a' must be an integer constant: numbers, characters, earlier members, sizeof and casts, with the "
         "operators over them"},
        {"enum e = [a = f(), b];",
         "1:15: Enum member 'a' must be an integer constant: numbers, characters, earlier members, sizeof and casts, with the "
         "operators over them"},
        {"enum e = [a = 4 / (2 - 2)];", "1:17: Enum member 'a' divides by zero"},
        {"enum e = [a = 1.5];",
         "1:15: Enum member 'a' must be an integer constant: numbers, characters, earlier members, sizeof and casts, "
         "with the operators over them"},
        {"enum e = [a = 0.1 + 0.2 == 0.3 ? 1 : 2];",
         "1:32: Enum member 'a' compares floats that the 6502 float format and the arm64 IEEE format give "
         "differently"},
        // Counted on past the widest: refused as the same value written out is.
        {"enum e = [a = 4294967294, b, c];", "1:30: Enum member 'c' is 4294967296, which no integer type holds (u32 "
                                             "and i32 are the widest)"},
        {"enum e = [a = 5000000000];", "1:15: Enum member 'a' is 5000000000, which no integer type holds (u32 and "
                                       "i32 are the widest)"},
        {"enum e = [a = -1, b = 3000000000];",
         "1:6: Enum 'e' has members from -1 ('a') to 3000000000 ('b'), which no one integer type holds: i32 ends at "
         "2147483647 and u32 holds no negative value"},
    };
    for (const auto& c : cases) {
        ParsedProgram p = parseSource(c.source);
        std::vector<std::string> errors;
        for (const auto& d : p.diagnostics->diagnostics())
            if (d.level() == QZDiagnosticLevel::Error)
                errors.push_back(QZFormat("%lu:%lu: %@", d.location().line(), d.location().column(), d.message()));
        EXPECT_EQ(errors, std::vector<std::string>{c.error}) << c.source;
    }
}

TEST(ParserDeclarations, ForwardEntriesAreFilledInPlace) {
    ParsedProgram p = parseSource("void f(void) { Point p; } struct Point { u16 x; u8 y; };");
    EXPECT_FALSE(p.diagnostics->hasFatalError()) << p.firstError();
    auto local = QZNodeCast<QZVariableDeclNode>(bodyOfFirstFunction(p).at(0));
    ASSERT_TRUE(local);
    EXPECT_EQ(p.typeTable->typeForName("Point"), local->declaredType());
    auto point = std::dynamic_pointer_cast<QZStructType>(local->declaredType());
    ASSERT_TRUE(point);
    ASSERT_EQ(2u, point->fields().size());
    EXPECT_EQ(2u, point->fields()[1]->byteOffset());
}

// The ordinary list node: its struct points to itself, and still goes with the compilation.
TEST(ParserDeclarations, SelfReferringStructsAreFreedWithTheirProgram) {
    std::weak_ptr<QZType> node, pair;
    {
        ParsedProgram p = parseSource(
            "struct P { u8 a; P@ next; } struct Q { R@ r; } struct R { Q@ q; P p; } P@ head;");
        EXPECT_FALSE(p.diagnostics->hasFatalError()) << p.firstError();
        auto list = std::dynamic_pointer_cast<QZStructType>(p.typeTable->typeForName("P"));
        ASSERT_TRUE(list);
        auto next = std::dynamic_pointer_cast<QZPointerType>(list->fieldNamed("next")->fieldType());
        ASSERT_TRUE(next);
        EXPECT_EQ(list, next->pointeeType());
        EXPECT_EQ(3u, list->byteWidth());
        node = list;
        pair = p.typeTable->typeForName("Q");
    }
    EXPECT_TRUE(node.expired());
    EXPECT_TRUE(pair.expired());
}

TEST(ParserDeclarations, StructForms) {
    ParsedProgram bracketed = parseSource("struct P [ u16 x; u8 y, z; ]");
    auto st = QZNodeCast<QZStructDeclNode>(bracketed.decls().at(0));
    ASSERT_TRUE(st);
    EXPECT_EQ(3u, st->fields().size());
    EXPECT_EQ("z", st->fields()[2]->varName());

    ParsedProgram named = parseSource("typedef struct Tag { u16 x; } Alias; Alias a; Tag b;");
    EXPECT_FALSE(named.diagnostics->hasFatalError()) << named.firstError();
    auto td = QZNodeCast<QZTypedefNode>(named.decls().at(0));
    ASSERT_TRUE(td);
    ASSERT_TRUE(td->structDecl());
    EXPECT_EQ("Tag", td->structDecl()->structName().value_or(""));
    EXPECT_NE(named.typeTable->typeForName("Tag"), named.typeTable->typeForName("Alias"));
    EXPECT_EQ(2u, named.typeTable->typeForName("Alias")->byteWidth());
}

TEST(ParserDeclarations, TypedefForms) {
    ParsedProgram p = parseSource(
        "typedef u16 Word; typedef u8 Handler(void); typedef void Log(string fmt, ...); Word w;");
    EXPECT_FALSE(p.diagnostics->hasFatalError()) << p.firstError();
    ASSERT_EQ(4u, p.decls().size());
    auto handler = std::dynamic_pointer_cast<QZFunctionType>(p.typeTable->typeForName("Handler"));
    ASSERT_TRUE(handler);
    EXPECT_TRUE(handler->paramTypes().empty());
    auto log = std::dynamic_pointer_cast<QZFunctionType>(p.typeTable->typeForName("Log"));
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->isVarArgs());
    EXPECT_EQ(1u, log->paramTypes().size());
    auto w = QZNodeCast<QZVariableDeclNode>(p.decls()[3]);
    EXPECT_EQ("u16", w->declaredType()->displayName());
    // A typedef name is a type only after its typedef.
    EXPECT_EQ("Expected type in declaration", parseSource("Word w; typedef u16 Word;").firstError());
}

TEST(ParserDeclarations, GlobalsFunctionsAndAnnotations) {
    // Each name of a top-level declaration is a global of its own, its array suffix its own.
    ParsedProgram several = parseSource("u8 a[2], b = 1, c[3][4];\nu8[5] d, e;");
    ASSERT_EQ(several.firstError(), "Expected ';' but found '['");
    several = parseSource("u8 a[2], b = 1, c[3];\nu8[5] d, e;");
    ASSERT_EQ(5u, several.decls().size());
    std::vector<std::string> globals;
    for (const QZNodePtr& decl : several.decls()) {
        auto var = QZNodeCast<QZVariableDeclNode>(decl);
        ASSERT_TRUE(var && var->isGlobal());
        globals.push_back(var->varName() + ":" + var->declaredType()->displayName() + (var->initialiser() ? "=" : ""));
    }
    EXPECT_EQ(globals, (std::vector<std::string>{"a:u8[2]", "b:u8=", "c:u8[3]", "d:u8[5]", "e:u8[5]"}));

    ParsedProgram annotated = parseSource(
        "void h(void) : IRQ, qzcstack, needsos, cloaked(bank2), banked;"
        "void k(void) : naked, hwstack, main, mystery { }");
    auto h = QZNodeCast<QZFunctionDeclNode>(annotated.decls().at(0));
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->isIrq());
    EXPECT_FALSE(h->body());
    EXPECT_EQ(QZStackConvention::QzcStack, h->stackConvention());
    EXPECT_TRUE(h->needsOS());
    EXPECT_EQ(QZFunctionPlacement::Banked, h->placement());
    EXPECT_EQ("bank2", h->cloakedRegionId().value_or(""));
    EXPECT_EQ(":banked is incompatible with :irq / :vbi (handlers must sit at a stable address)",
              annotated.firstError());
    // The error stops the parse after the first declaration.
    EXPECT_EQ(1u, annotated.decls().size());

    ParsedProgram k = parseSource("void k(void) : naked, hwstack, main, mystery { }");
    auto kf = QZNodeCast<QZFunctionDeclNode>(k.decls().at(0));
    EXPECT_TRUE(kf->isNaked());
    EXPECT_EQ(QZStackConvention::HwStack, kf->stackConvention());
    EXPECT_EQ(QZFunctionPlacement::Main, kf->placement());
    EXPECT_FALSE(k.diagnostics->hasFatalError());
    ASSERT_EQ(1u, k.diagnostics->warningCount());
    EXPECT_EQ("Unknown annotation 'mystery'", k.diagnostics->diagnostics()[0].message());
}

TEST(ParserDeclarations, ClassesProtocolsAndUse) {
    ParsedProgram p = parseSource(
        "use Stdio;"
        "class Dog : Animal <Named, Pet> { static u8 count; weak:Dog@ friend;"
        "  static Dog@ make(void) : banked { return 0; } void release(void) { } }"
        "class Animal { } protocol Named { string name(void); } protocol Pet { }");
    EXPECT_FALSE(p.diagnostics->hasFatalError()) << p.firstError();
    ASSERT_EQ(5u, p.decls().size());
    EXPECT_EQ("Stdio", QZNodeCast<QZUseDeclNode>(p.decls()[0])->className());
    auto dog = QZNodeCast<QZClassDeclNode>(p.decls()[1]);
    ASSERT_TRUE(dog);
    EXPECT_EQ("Animal", dog->parentName().value_or(""));
    EXPECT_EQ((std::vector<std::string>{"Named", "Pet"}), dog->protocolNames());
    ASSERT_EQ(2u, dog->ivars().size());
    ASSERT_EQ(2u, dog->methods().size());
    EXPECT_TRUE(dog->methods()[0]->isStatic());
    EXPECT_EQ(QZFunctionPlacement::Banked, dog->methods()[0]->placement());
    EXPECT_EQ("release", dog->methods()[1]->methodName());
    EXPECT_TRUE(QZNodeCast<QZClassDeclNode>(p.decls()[2])->protocolNames().empty());
    auto named = QZNodeCast<QZProtocolDeclNode>(p.decls()[3]);
    ASSERT_EQ(1u, named->methods().size());
    EXPECT_FALSE(named->methods()[0]->body());

    ParsedProgram withBody = parseSource("protocol P { void m(void) { } }");
    EXPECT_EQ("1:14: protocol method 'm' must be a signature only — no body", withBody.firstErrorLocated());
    auto proto = QZNodeCast<QZProtocolDeclNode>(withBody.decls().at(0));
    EXPECT_FALSE(proto->methods().at(0)->body());

    // An instance variable is refused token by token until the next signature.
    ParsedProgram withIvar = parseSource("protocol P { u8 x; void m(void); } u8 after;");
    EXPECT_EQ(3u, withIvar.diagnostics->errorCount());
    ASSERT_EQ(1u, withIvar.decls().size());
    EXPECT_EQ(1u, QZNodeCast<QZProtocolDeclNode>(withIvar.decls()[0])->methods().size());
}

}  // namespace
