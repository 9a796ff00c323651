// Golden texts of instruction selection, one table per family. Each case is a function f whose
// parameters take the frame slots from +7 in order, one instruction on them, and a return
// without value; the expected text is the entry block up to the epilogue.
//
// Slots follow the frame rules: a result of 2 bytes or more never shares bytes with its wide
// operands, while a one-byte result (or one whose operands are one byte wide) may reuse the
// slot of an operand that is dead after the instruction - here the first parameter's, +7.
#include "CodegenTestSupport.h"
#include "frontend/FloatEncoding.h"

namespace {

struct SelectionCase {
    const char* name;
    std::vector<QZIRType> params;
    QZIROpcode opcode;
    QZIRType resultType;
    std::vector<QZIROperand> operands;
    uint8_t predicate;
    std::string expected;  // the block's lines, or the error message when `refused`
    bool refused = false;
};

std::string lines(std::initializer_list<const char*> items) {
    std::string text;
    for (const char* item : items) text += std::string(item[0] == '.' ? "" : "    ") + item + "\n";
    return text;
}

void runCases(const std::vector<SelectionCase>& cases) {
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto module = QZIRModule::initWithName("m");
        IRFn f(module, "f", QZIRType::voidType(), c.params);
        f.emit(f.entry, c.opcode, c.resultType, c.operands, c.predicate);
        f.ret(f.entry);
        auto out = generate(*module);
        if (c.refused) {
            EXPECT_FALSE(out.text);
            EXPECT_EQ(out.messages(), c.expected + "\n");
            continue;
        }
        ASSERT_TRUE(out.text) << out.messages();
        EXPECT_EQ(blockBody(*out.text, "_f__bb_entry"), c.expected);
    }
}

// The staging of operands at $B0 and after, for `count` bytes of each operand slot list.
std::string stage(uint64_t firstSlot, uint64_t width, uint64_t stagingAt) {
    std::string text;
    for (uint64_t b = 0; b < width; ++b)
        text += QZFormat("    LDA +%lu,SP\n    STA $%02lX\n", firstSlot + b, stagingAt + b);
    return text;
}

std::string unstage(uint64_t resultSlot, uint64_t width) {
    std::string text;
    for (uint64_t b = 0; b < width; ++b) text += QZFormat("    LDA $%02lX\n    STA +%lu,SP\n", 0xB0 + b, resultSlot + b);
    return text;
}

TEST(SelectionGolden, IntegerArithmetic) {
    std::string negate = "    CLC\n";
    for (int b = 0; b < 4; ++b)
        negate += QZFormat("    LDA +%d,SP\n    EOR #$FF\n    ADC #$%02X\n    STA +%d,SP\n", 7 + b, b == 0 ? 1 : 0, 11 + b);
    runCases({
        {"U16 add of two values", {u16(), u16()}, QZIROpcode::Add, u16(), {use(0), use(1)}, 0,
         lines({"CLC", "LDA +7,SP", "ADC +9,SP", "STA +11,SP", "LDA +8,SP", "ADC +10,SP", "STA +12,SP"})},
        {"I16 add of the immediate 1000", {i16()}, QZIROpcode::Add, i16(), {use(0), imm(i16(), 1000)}, 0,
         lines({"CLC", "LDA +7,SP", "ADC #$E8", "STA +9,SP", "LDA +8,SP", "ADC #$03", "STA +10,SP"})},
        {"I8 subtraction of 1", {i8()}, QZIROpcode::Sub, i8(), {use(0), imm(i8(), 1)}, 0,
         lines({"SEC", "LDA +7,SP", "SBC #$01", "STA +7,SP"})},
        {"U32 negation", {u32()}, QZIROpcode::Neg, u32(), {use(0)}, 0, negate},
        {"U16 constant", {}, QZIROpcode::Const, u16(), {imm(u16(), 0x1234)}, 0,
         lines({"LDA #$34", "STA +7,SP", "LDA #$12", "STA +8,SP"})},
        {"I16 division", {i16(), i16()}, QZIROpcode::SDiv, i16(), {use(0), use(1)}, 0,
         stage(7, 2, 0xB0) + stage(9, 2, 0xB2) + "    JSR _i16Div\n" + unstage(11, 2)},
        {"U8 remainder", {u8(), u8()}, QZIROpcode::URem, u8(), {use(0), use(1)}, 0,
         stage(7, 1, 0xB0) + stage(8, 1, 0xB1) + "    JSR _u8Mod\n" + unstage(7, 1)},
        {"the result type picks the routine's sign", {u16(), u16()}, QZIROpcode::UDiv, i16(), {use(0), use(1)}, 0,
         stage(7, 2, 0xB0) + stage(9, 2, 0xB2) + "    JSR _i16Div\n" + unstage(11, 2)},
        {"U32 multiply", {u32(), u32()}, QZIROpcode::Mul, u32(), {use(0), use(1)}, 0,
         stage(7, 4, 0xB0) + stage(11, 4, 0xB4) + "    JSR _u32Mul\n" + unstage(15, 4)},
        {"pointer-wide multiply", {ptr(), ptr()}, QZIROpcode::Mul, ptr(), {use(0), use(1)}, 0,
         "qz6502: Mul at width 3 not yet supported", true},
        {"Copy has no selection", {u8()}, QZIROpcode::Copy, u8(), {use(0)}, 0, "qz6502: opcode 1 not yet supported",
         true},
    });
}

TEST(SelectionGolden, FloatArithmetic) {
    const QZIRType f32 = QZIRType::f32Type(), f64 = QZIRType::f64Type();
    std::string one32, one64;
    const auto image32 = QZFloatEncoding::encodeDouble(1.0), image64 = QZFloatEncoding::encodeDoubleDouble(1.0);
    for (size_t i = 0; i < image32.size(); ++i) one32 += QZFormat("    LDA #$%02X\n    STA +%lu,SP\n", image32[i], 7 + i);
    for (size_t i = 0; i < image64.size(); ++i) one64 += QZFormat("    LDA #$%02X\n    STA +%lu,SP\n", image64[i], 7 + i);
    runCases({
        {"F32 addition", {f32, f32}, QZIROpcode::FAdd, f32, {use(0), use(1)}, 0,
         stage(7, 5, 0xB0) + stage(12, 5, 0xB5) + "    JSR _fpAdd\n" + unstage(17, 5)},
        {"F64 division", {f64, f64}, QZIROpcode::FDiv, f64, {use(0), use(1)}, 0,
         stage(7, 8, 0xB0) + stage(15, 8, 0xB8) + "    JSR _dpDiv\n" + unstage(23, 8)},
        {"F32 negation flips the flag byte's sign bit", {f32}, QZIROpcode::FNeg, f32, {use(0)}, 0,
         "    LDA +7,SP\n    EOR #$01\n    STA +12,SP\n" +
             std::string("    LDA +8,SP\n    STA +13,SP\n    LDA +9,SP\n    STA +14,SP\n") +
             "    LDA +10,SP\n    STA +15,SP\n    LDA +11,SP\n    STA +16,SP\n"},
        {"F32 constant in the 5-byte image", {}, QZIROpcode::Const, f32,
         {QZIROperand::immFWithType(f32, 0x3FF0000000000000ull)}, 0, one32},
        {"F64 constant in the 8-byte image", {}, QZIROpcode::Const, f64,
         {QZIROperand::immFWithType(f64, 0x3FF0000000000000ull)}, 0, one64},
    });
}

TEST(SelectionGolden, Logic) {
    runCases({
        {"AND of two stack values goes through X and $BF", {u16(), u16()}, QZIROpcode::And, u16(), {use(0), use(1)}, 0,
         lines({"LDA +7,SP", "LDX +9,SP", "STX $BF", "AND $BF", "STA +11,SP", "LDA +8,SP", "LDX +10,SP", "STX $BF",
                "AND $BF", "STA +12,SP"})},
        {"OR with an immediate", {u16()}, QZIROpcode::Or, u16(), {use(0), imm(u16(), 0x0180)}, 0,
         lines({"LDA +7,SP", "ORA #$80", "STA +9,SP", "LDA +8,SP", "ORA #$01", "STA +10,SP"})},
        {"XOR with -1", {u16()}, QZIROpcode::Xor, u16(), {use(0), imm(i16(), -1)}, 0,
         lines({"LDA +7,SP", "EOR #$FF", "STA +9,SP", "LDA +8,SP", "EOR #$FF", "STA +10,SP"})},
        {"NOT of a byte", {u8()}, QZIROpcode::Not, u8(), {use(0)}, 0, lines({"LDA +7,SP", "EOR #$FF", "STA +7,SP"})},
    });
}

TEST(SelectionGolden, ShiftsAndRotates) {
    runCases({
        {"I32 arithmetic shift right uses the unsigned prefix", {i32(), u8()}, QZIROpcode::AShr, i32(),
         {use(0), use(1)}, 0, stage(7, 4, 0xB0) + stage(11, 1, 0xB4) + "    JSR _u32AShr\n" + unstage(11, 4)},
        {"U8 rotate left by an immediate", {u8()}, QZIROpcode::Rol, u8(), {use(0), imm(u8(), 3)}, 0,
         stage(7, 1, 0xB0) + "    LDA #$03\n    STA $B1\n    JSR _u8Rol\n" + unstage(7, 1)},
        {"U16 logical shift right", {u16(), u16()}, QZIROpcode::LShr, u16(), {use(0), use(1)}, 0,
         stage(7, 2, 0xB0) + stage(9, 1, 0xB2) + "    JSR _u16LShr\n" + unstage(11, 2)},
        {"pointer-wide shift", {ptr(), u8()}, QZIROpcode::Shl, ptr(), {use(0), use(1)}, 0,
         "qz6502: Shl at width 3 not yet supported", true},
        // A u8 shifted left by 8 and typed u16: the operand is zero-extended before staging.
        {"u8 operand of a u16 shift", {u8()}, QZIROpcode::Shl, u16(), {use(0), imm(u8(), 8)}, 0,
         stage(7, 1, 0xB0) + "    LDA #$00\n    STA $B1\n    LDA #$08\n    STA $B2\n    JSR _u16Shl\n" +
             unstage(7, 2)},
        {"i8 operand of an i16 arithmetic shift is sign-extended", {i8()}, QZIROpcode::AShr, i16(),
         {use(0), imm(u8(), 1)}, 0,
         stage(7, 1, 0xB0) + lines({"LDA #$00", "BIT $B0", "BPL .Lse0_done", "LDA #$FF", ".Lse0_done:", "STA $B1",
                                    "LDA #$01", "STA $B2", "JSR _u16AShr"}) +
             unstage(7, 2)},
    });
}

TEST(SelectionGolden, NegationWiderThanItsOperand) {
    runCases({
        {"u8 negated as u16 reads a zero high byte", {u8()}, QZIROpcode::Neg, u16(), {use(0)}, 0,
         lines({"CLC", "LDA +7,SP", "EOR #$FF", "ADC #$01", "STA +7,SP", "LDA #$00", "EOR #$FF", "ADC #$00",
                "STA +8,SP"})},
        {"i8 negated as i16 reads its sign extension", {i8()}, QZIROpcode::Neg, i16(), {use(0)}, 0,
         lines({"LDA +7,SP", "STA $BF", "LDA #$00", "BIT $BF", "BPL .Lse0_done", "LDA #$FF", ".Lse0_done:",
                "STA $BF", "CLC", "LDA +7,SP", "EOR #$FF", "ADC #$01", "STA +7,SP", "LDA $BF", "EOR #$FF", "ADC #$00",
                "STA +8,SP"})},
    });
}

TEST(SelectionGolden, Conversions) {
    const QZIRType f32 = QZIRType::f32Type(), f64 = QZIRType::f64Type();
    runCases({
        {"sign extension of a stack byte", {i8()}, QZIROpcode::SExt, i16(), {use(0)}, 0,
         lines({"LDA +7,SP", "STA +7,SP", "LDA +7,SP", "STA $BF", "LDA #$00", "BIT $BF", "BPL .Lse0_done", "LDA #$FF",
                ".Lse0_done:", "STA +8,SP"})},
        {"sign extension of a negative immediate", {}, QZIROpcode::SExt, i16(), {imm(i8(), -2)}, 0,
         lines({"LDA #$FE", "STA +7,SP", "LDA #$FF", "STA +8,SP"})},
        {"zero extension of U8 to U32", {u8()}, QZIROpcode::ZExt, u32(), {use(0)}, 0,
         lines({"LDA +7,SP", "STA +7,SP", "LDA #$00", "STA +8,SP", "LDA #$00", "STA +9,SP", "LDA #$00",
                "STA +10,SP"})},
        {"bit cast of U16 to a pointer takes bank 0, as null must", {u16()}, QZIROpcode::Bitcast, ptr(), {use(0)}, 0,
         lines({"LDA +7,SP", "STA +9,SP", "LDA +8,SP", "STA +10,SP", "LDA #$00", "STA +11,SP"})},
        {"integer to pointer takes bank 0", {u16()}, QZIROpcode::IntToPtr, ptr(), {use(0)}, 0,
         lines({"LDA +7,SP", "STA +9,SP", "LDA +8,SP", "STA +10,SP", "LDA #$00", "STA +11,SP"})},
        {"truncation of I32 to I8", {i32()}, QZIROpcode::Trunc, i8(), {use(0)}, 0, lines({"LDA +7,SP", "STA +7,SP"})},
        {"pointer to integer", {ptr()}, QZIROpcode::PtrToInt, u16(), {use(0)}, 0,
         lines({"LDA +7,SP", "STA +10,SP", "LDA +8,SP", "STA +11,SP"})},
        {"F64 to I16 keeps the double and gives 0 where the i32 does not fit an i16", {f64}, QZIROpcode::FpToSI, i16(), {use(0)}, 0,
         stage(7, 8, 0xB0) + "    JSR _dpToI32\n" +
             lines({"LDA #$00", "BIT $B1", "BPL .Lse1_done", "LDA #$FF"}) + ".Lse1_done:\n" +
             lines({"STA $BF", "LDA $B2", "CMP $BF", "BNE .Lfit0_zero", "LDA $B3", "CMP $BF", "BNE .Lfit0_zero",
                    "JMP .Lfit0_done"}) +
             ".Lfit0_zero:\n" + lines({"LDA #$00", "STA $B0", "STA $B1"}) + ".Lfit0_done:\n" + unstage(15, 2)},
        {"F32 to U32 has its own unsigned routine", {f32}, QZIROpcode::FpToUI, u32(), {use(0)}, 0,
         stage(7, 5, 0xB0) + "    JSR _fpToU32\n" + unstage(12, 4)},
        {"F64 to U32 keeps the double", {f64}, QZIROpcode::FpToUI, u32(), {use(0)}, 0,
         stage(7, 8, 0xB0) + "    JSR _dpToU32\n" + unstage(15, 4)},
        {"U16 to F32", {u16()}, QZIROpcode::UIToFp, f32, {use(0)}, 0,
         stage(7, 2, 0xB0) + "    JSR _u16ToFp\n" + unstage(9, 5)},
        {"I32 to F64", {i32()}, QZIROpcode::SIToFp, f64, {use(0)}, 0,
         stage(7, 4, 0xB0) + "    JSR _i32ToDp\n" + unstage(11, 8)},
        {"F32 widened", {f32}, QZIROpcode::FpExt, f64, {use(0)}, 0,
         stage(7, 5, 0xB0) + "    JSR _fpToDp\n" + unstage(12, 8)},
        {"a downcast yields the pointer unchanged", {ptr(), u8()}, QZIROpcode::ClassDowncastFailable, ptr(),
         {use(0), use(1)}, 0, lines({"LDA +7,SP", "STA +10,SP", "LDA +8,SP", "STA +11,SP", "LDA +9,SP", "STA +12,SP"})},
        {"Select has no selection", {boolean(), u8(), u8()}, QZIROpcode::Select, u8(), {use(0), use(1), use(2)}, 0,
         "qz6502: opcode 40 not yet supported", true},
    });
}

TEST(SelectionGolden, Compares) {
    const QZIRType f32 = QZIRType::f32Type();
    runCases({
        {"signed I16 less-than", {i16(), i16()}, QZIROpcode::ICmp, boolean(), {use(0), use(1)}, 2,
         lines({"LDA +10,SP", "EOR #$80", "STA $BF", "LDA +8,SP", "EOR #$80", "CMP $BF", "BNE .Licmp0_done",
                "LDA +7,SP", "CMP +9,SP", ".Licmp0_done:", "BCC .Licmp1_set", "LDA #$00", "BRA .Licmp1_store",
                ".Licmp1_set:", "LDA #$01", ".Licmp1_store:", "STA +7,SP"})},
        {"signed I16 greater-equal against an immediate", {i16()}, QZIROpcode::ICmp, boolean(),
         {use(0), imm(i16(), -3)}, 5,
         lines({"LDA +8,SP", "EOR #$80", "CMP #$7F", "BNE .Licmp0_done", "LDA +7,SP", "CMP #$FD", ".Licmp0_done:",
                "BCS .Licmp1_set", "LDA #$00", "BRA .Licmp1_store", ".Licmp1_set:", "LDA #$01", ".Licmp1_store:",
                "STA +7,SP"})},
        {"unsigned U8 greater-than 10", {u8()}, QZIROpcode::ICmp, boolean(), {use(0), imm(u8(), 10)}, 7,
         lines({"LDA +7,SP", "CMP #$0A", ".Licmp0_done:", "BCC .Licmp1_flip", "BEQ .Licmp1_flip", "LDA #$01",
                "BRA .Licmp1_store", ".Licmp1_flip:", "LDA #$00", ".Licmp1_store:", "STA +7,SP"})},
        {"unsigned less-or-equal", {u8(), u8()}, QZIROpcode::ICmp, boolean(), {use(0), use(1)}, 8,
         lines({"LDA +7,SP", "CMP +8,SP", ".Licmp0_done:", "BCC .Licmp1_flip", "BEQ .Licmp1_flip", "LDA #$00",
                "BRA .Licmp1_store", ".Licmp1_flip:", "LDA #$01", ".Licmp1_store:", "STA +7,SP"})},
        {"equality", {u8(), u8()}, QZIROpcode::ICmp, boolean(), {use(0), use(1)}, 0,
         lines({"LDA +7,SP", "CMP +8,SP", ".Licmp0_done:", "BEQ .Licmp1_set", "LDA #$00", "BRA .Licmp1_store",
                ".Licmp1_set:", "LDA #$01", ".Licmp1_store:", "STA +7,SP"})},
        {"an unknown predicate", {u8(), u8()}, QZIROpcode::ICmp, boolean(), {use(0), use(1)}, 10,
         "qz6502: ICmp predicate 10 not yet supported", true},
        {"F32 greater-or-equal", {f32, f32}, QZIROpcode::FCmp, boolean(), {use(0), use(1)}, 5,
         stage(7, 5, 0xB0) + stage(12, 5, 0xB5) +
             lines({"JSR _fpCmp", "CMP #$02", "BCC .Lfcmp0_t", "LDA #0", "JMP .Lfcmp0_d", ".Lfcmp0_t:", "LDA #1",
                    ".Lfcmp0_d:", "STA +7,SP"})},
    });
}

}  // namespace
