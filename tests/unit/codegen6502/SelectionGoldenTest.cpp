// Golden texts of instruction selection, one table per family. Each case is a function f whose
// parameters are read where its caller pushed them (from +3 in order), one instruction on them,
// and a return without value; the expected text is the entry block up to the epilogue. The
// result, which no call outlives, lives in zero page from $A0.
#include "CodegenTestSupport.h"
#include "frontend/FloatEncoding.h"

namespace {

// Pins the exact assembly text the 6502 backend selects for one instruction at a time. The tests
// fill tables of rows, and runCases turns each row into a fresh module with one function,
// generates its text and compares the entry block, or the error message, character by character.
// Rows share no state. Because the comparison is literal, label numbers, spacing and the spelling
// of constants are part of what is checked, so a harmless change of instruction order in the
// backend also shows up here. The helper lines() builds most expected texts; loops build those
// that repeat one pattern per byte.
struct SelectionCase {
    const char* name;
    // The widths add up to the stack offsets in the expected text: two u16 values are read at +3
    // and +5, two u32 values at +3 and +7. The number in use(n) counts along this list, and rows
    // that leave it empty work on immediates alone.
    std::vector<QZIRType> params;
    QZIROpcode opcode;
    // May differ from the operand types, and then decides both the width and the routine: UDiv on
    // two u16 values typed i16 expects _i16Div, and a u8 operand under a u16 result is extended to
    // two bytes first.
    QZIRType resultType;
    std::vector<QZIROperand> operands;
    // Has a meaning in the compare rows alone; the other tables pass 0. The integer rows use 0 for
    // equality, 2 and 5 for signed less-than and greater-equal, 7 and 8 for unsigned greater-than
    // and less-or-equal, while 10 must be refused.
    uint8_t predicate;
    std::string expected;  // the block's lines, or the error message when `refused`
    // Defaults to false so that ordinary rows can end at the expected text; a row that must fail
    // writes true as its last element.
    bool refused = false;
};

// Joins the items into text shaped like the generator's output, one line per item with a newline
// after the last one too. For example, {"CLC", ".Lse0_done:"} becomes an indented CLC line
// followed by the label at the left margin.
std::string lines(std::initializer_list<const char*> items) {
    std::string text;
    // Only the first character decides the indent: a label starts with a dot, whereas a branch
    // such as "BPL .Lse0_done" starts with its mnemonic and is indented. The std::string around
    // the choice is needed because two plain character pointers cannot be joined with +.
    for (const char* item : items) text += std::string(item[0] == '.' ? "" : "    ") + item + "\n";
    return text;
}

// Runs the rows in order. A wrong text is reported and the next row still runs, but a row that
// unexpectedly generates nothing ends the whole table, since the ASSERT below returns from this
// function.
void runCases(const std::vector<SelectionCase>& cases) {
    for (const SelectionCase& c : cases) {
        // The rows share the same EXPECT lines, so without the name in the trace a failure would
        // not tell which row it came from.
        SCOPED_TRACE(c.name);
        // A new module per row keeps earlier rows out of the output. The expected labels depend on
        // that: .Lse0_done and .Licmp0_done appear in several rows, numbered from 0 again each
        // time.
        auto module = QZIRModule::initWithName("m");
        // The name "f" and the entry block together make the label _f__bb_entry that is looked up
        // below, so renaming the function means changing that label as well.
        IRFn f(module, "f", QZIRType::voidType(), c.params);
        // The return does not read this result, yet the expected texts store it. The rows
        // therefore rely on an instruction with an unused result still being selected in full.
        f.emit(f.entry, c.opcode, c.resultType, c.operands, c.predicate);
        f.ret(f.entry);
        auto out = generate(*module);
        if (c.refused) {
            EXPECT_FALSE(out.text);
            // Comparing the whole message text means that a second, additional error would fail
            // the row too. The newline is added here, so refused rows give their message without
            // one.
            EXPECT_EQ(out.messages(), c.expected + "\n");
            // A refused row has no text, so it must not reach the dereference of out.text below.
            continue;
        }
        // Has to be an ASSERT: an EXPECT would carry on and dereference an empty result on the
        // next line.
        ASSERT_TRUE(out.text) << out.messages();
        EXPECT_EQ(blockBody(*out.text, "_f__bb_entry"), c.expected);
    }
}

// Adds and subtracts work inline from the low byte up, setting the carry once before the first
// byte so that it ripples through the rest. Immediates are split the same way: 1000 is $03E8,
// giving #$E8 and then #$03. Multiply, divide and remainder go through a routine instead, with the
// operands packed one after the other from $B0 and the result read back from $B0. For U32 the
// operands fill $B0-$B3 and $B4-$B7.
TEST(SelectionGolden, IntegerArithmetic) {
    // The carry is cleared once, outside the loop; clearing it per byte would cut the chain
    // between the bytes.
    std::string negate = "    CLC\n";
    // Negation inverts the bytes and adds 1 at the lowest, while the others add 0 to take in the
    // carry. Negating 0 shows why they must: $00 becomes $FF, plus 1 is $00 with carry, and the
    // carry turns each higher $FF into $00 as well.
    for (int b = 0; b < 4; ++b)
        negate += QZFormat("    LDA +%d,SP\n    EOR #$FF\n    ADC #$%02X\n    STA $%02X\n", 3 + b, b == 0 ? 1 : 0, 0xA0 + b);
    runCases({
        {"U16 add of two values", {u16(), u16()}, QZIROpcode::Add, u16(), {use(0), use(1)}, 0,
         lines({"CLC", "LDA +3,SP", "ADC +5,SP", "STA $A0", "LDA +4,SP", "ADC +6,SP", "STA $A1"})},
        {"I16 add of the immediate 1000", {i16()}, QZIROpcode::Add, i16(), {use(0), imm(i16(), 1000)}, 0,
         lines({"CLC", "LDA +3,SP", "ADC #$E8", "STA $A0", "LDA +4,SP", "ADC #$03", "STA $A1"})},
        {"I8 subtraction of 1", {i8()}, QZIROpcode::Sub, i8(), {use(0), imm(i8(), 1)}, 0,
         lines({"SEC", "LDA +3,SP", "SBC #$01", "STA $A0"})},
        {"U32 negation", {u32()}, QZIROpcode::Neg, u32(), {use(0)}, 0, negate},
        {"U16 constant", {}, QZIROpcode::Const, u16(), {imm(u16(), 0x1234)}, 0,
         lines({"LDA #$34", "STA $A0", "LDA #$12", "STA $A1"})},
        {"I16 division", {i16(), i16()}, QZIROpcode::SDiv, i16(), {use(0), use(1)}, 0,
         lines({"LDA +3,SP", "STA $B0", "LDA +4,SP", "STA $B1", "LDA +5,SP", "STA $B2", "LDA +6,SP",
                "STA $B3", "JSR _i16Div", "LDA $B0", "STA $A0", "LDA $B1", "STA $A1"})},
        {"U8 remainder", {u8(), u8()}, QZIROpcode::URem, u8(), {use(0), use(1)}, 0,
         lines({"LDA +3,SP", "STA $B0", "LDA +4,SP", "STA $B1", "JSR _u8Mod", "LDA $B0", "STA $A0"})},
        {"the result type picks the routine's sign", {u16(), u16()}, QZIROpcode::UDiv, i16(), {use(0), use(1)}, 0,
         lines({"LDA +3,SP", "STA $B0", "LDA +4,SP", "STA $B1", "LDA +5,SP", "STA $B2", "LDA +6,SP",
                "STA $B3", "JSR _i16Div", "LDA $B0", "STA $A0", "LDA $B1", "STA $A1"})},
        {"U32 multiply", {u32(), u32()}, QZIROpcode::Mul, u32(), {use(0), use(1)}, 0,
         lines({"LDA +3,SP", "STA $B0", "LDA +4,SP", "STA $B1", "LDA +5,SP", "STA $B2", "LDA +6,SP",
                "STA $B3", "LDA +7,SP", "STA $B4", "LDA +8,SP", "STA $B5", "LDA +9,SP", "STA $B6",
                "LDA +10,SP", "STA $B7", "JSR _u32Mul", "LDA $B0", "STA $A0", "LDA $B1", "STA $A1",
                "LDA $B2", "STA $A2", "LDA $B3", "STA $A3"})},
        {"pointer-wide multiply", {ptr(), ptr()}, QZIROpcode::Mul, ptr(), {use(0), use(1)}, 0,
         "qz6502: Mul at width 3 not yet supported", true},
        {"Copy has no selection", {u8()}, QZIROpcode::Copy, u8(), {use(0)}, 0, "qz6502: opcode 1 not yet supported",
         true},
    });
}

// An F32 takes five bytes and an F64 eight, so the second operand starts at +8 or +11 and is
// staged from $B5 or $B8. Two F64 operands fill $B0-$BF completely, including $BF, which the
// inline sequences of other tables use as a scratch byte. Negation needs no routine: it toggles
// one bit of the first byte and copies the other four.
TEST(SelectionGolden, FloatArithmetic) {
    const QZIRType f32 = QZIRType::f32Type(), f64 = QZIRType::f64Type();
    std::string one32, one64;
    // The immediates below carry the bits of the double 1.0 for both types, matching the 1.0
    // encoded here. Since the expected bytes come from the encoder itself, these rows check where
    // the image goes and that it is stored in order, not whether the encoding is right.
    const auto image32 = QZFloatEncoding::encodeDouble(1.0), image64 = QZFloatEncoding::encodeDoubleDouble(1.0);
    // The image's size sets the number of LDA/STA pairs, so five bytes end at $A4 and the eight of
    // the F64 loop below end at $A7. A byte equal to the one before it is still loaded again.
    for (size_t i = 0; i < image32.size(); ++i) one32 += QZFormat("    LDA #$%02X\n    STA $%02lX\n", image32[i], 0xA0 + i);
    for (size_t i = 0; i < image64.size(); ++i) one64 += QZFormat("    LDA #$%02X\n    STA $%02lX\n", image64[i], 0xA0 + i);
    runCases({
        {"F32 addition", {f32, f32}, QZIROpcode::FAdd, f32, {use(0), use(1)}, 0,
         lines({"LDA +3,SP", "STA $B0", "LDA +4,SP", "STA $B1", "LDA +5,SP", "STA $B2", "LDA +6,SP",
                "STA $B3", "LDA +7,SP", "STA $B4", "LDA +8,SP", "STA $B5", "LDA +9,SP", "STA $B6",
                "LDA +10,SP", "STA $B7", "LDA +11,SP", "STA $B8", "LDA +12,SP", "STA $B9", "JSR _fpAdd",
                "LDA $B0", "STA $A0", "LDA $B1", "STA $A1", "LDA $B2", "STA $A2", "LDA $B3", "STA $A3",
                "LDA $B4", "STA $A4"})},
        {"F64 division", {f64, f64}, QZIROpcode::FDiv, f64, {use(0), use(1)}, 0,
         lines({"LDA +3,SP", "STA $B0", "LDA +4,SP", "STA $B1", "LDA +5,SP", "STA $B2", "LDA +6,SP",
                "STA $B3", "LDA +7,SP", "STA $B4", "LDA +8,SP", "STA $B5", "LDA +9,SP", "STA $B6",
                "LDA +10,SP", "STA $B7", "LDA +11,SP", "STA $B8", "LDA +12,SP", "STA $B9", "LDA +13,SP",
                "STA $BA", "LDA +14,SP", "STA $BB", "LDA +15,SP", "STA $BC", "LDA +16,SP", "STA $BD",
                "LDA +17,SP", "STA $BE", "LDA +18,SP", "STA $BF", "JSR _dpDiv", "LDA $B0", "STA $A0",
                "LDA $B1", "STA $A1", "LDA $B2", "STA $A2", "LDA $B3", "STA $A3", "LDA $B4", "STA $A4",
                "LDA $B5", "STA $A5", "LDA $B6", "STA $A6", "LDA $B7", "STA $A7"})},
        {"F32 negation flips the flag byte's sign bit", {f32}, QZIROpcode::FNeg, f32, {use(0)}, 0,
         lines({"LDA +3,SP", "EOR #$01", "STA $A0", "LDA +4,SP", "STA $A1", "LDA +5,SP", "STA $A2",
                "LDA +6,SP", "STA $A3", "LDA +7,SP", "STA $A4"})},
        {"F32 constant in the 5-byte image", {}, QZIROpcode::Const, f32,
         {QZIROperand::immFWithType(f32, 0x3FF0000000000000ull)}, 0, one32},
        {"F64 constant in the 8-byte image", {}, QZIROpcode::Const, f64,
         {QZIROperand::immFWithType(f64, 0x3FF0000000000000ull)}, 0, one64},
    });
}

// These work byte by byte with no carry between bytes, so no CLC or SEC appears. With two stack
// operands the right one travels through X, which leaves the left one untouched in A. An immediate
// is used directly: 0x0180 gives #$80 and then #$01, and -1 gives #$FF twice, the same operation
// as NOT.
TEST(SelectionGolden, Logic) {
    runCases({
        {"AND of two stack values goes through X and $BF", {u16(), u16()}, QZIROpcode::And, u16(), {use(0), use(1)}, 0,
         lines({"LDA +3,SP", "LDX +5,SP", "STX $BF", "AND $BF", "STA $A0", "LDA +4,SP", "LDX +6,SP",
                "STX $BF", "AND $BF", "STA $A1"})},
        {"OR with an immediate", {u16()}, QZIROpcode::Or, u16(), {use(0), imm(u16(), 0x0180)}, 0,
         lines({"LDA +3,SP", "ORA #$80", "STA $A0", "LDA +4,SP", "ORA #$01", "STA $A1"})},
        {"XOR with -1", {u16()}, QZIROpcode::Xor, u16(), {use(0), imm(i16(), -1)}, 0,
         lines({"LDA +3,SP", "EOR #$FF", "STA $A0", "LDA +4,SP", "EOR #$FF", "STA $A1"})},
        {"NOT of a byte", {u8()}, QZIROpcode::Not, u8(), {use(0)}, 0, lines({"LDA +3,SP", "EOR #$FF", "STA $A0"})},
    });
}

// The value is staged at the width of the result, and the count follows as a single byte: $B1
// after a U8, $B2 after a U16, $B4 after a U32. A u16 count gives only its low byte, so the
// logical shift reads +5 and not +6. In the i8 row, BIT copies bit 7 of the staged byte into the
// sign flag: for -2 ($FE) the branch is not taken, $B1 becomes $FF, and the routine sees $FFFE.
TEST(SelectionGolden, ShiftsAndRotates) {
    runCases({
        {"I32 arithmetic shift right uses the unsigned prefix", {i32(), u8()}, QZIROpcode::AShr, i32(),
         {use(0), use(1)}, 0, lines({"LDA +3,SP", "STA $B0", "LDA +4,SP", "STA $B1", "LDA +5,SP", "STA $B2", "LDA +6,SP",
                "STA $B3", "LDA +7,SP", "STA $B4", "JSR _u32AShr", "LDA $B0", "STA $A0", "LDA $B1",
                "STA $A1", "LDA $B2", "STA $A2", "LDA $B3", "STA $A3"})},
        {"U8 rotate left by an immediate", {u8()}, QZIROpcode::Rol, u8(), {use(0), imm(u8(), 3)}, 0,
         lines({"LDA +3,SP", "STA $B0", "LDA #$03", "STA $B1", "JSR _u8Rol", "LDA $B0", "STA $A0"})},
        {"U16 logical shift right", {u16(), u16()}, QZIROpcode::LShr, u16(), {use(0), use(1)}, 0,
         lines({"LDA +3,SP", "STA $B0", "LDA +4,SP", "STA $B1", "LDA +5,SP", "STA $B2", "JSR _u16LShr",
                "LDA $B0", "STA $A0", "LDA $B1", "STA $A1"})},
        {"pointer-wide shift", {ptr(), u8()}, QZIROpcode::Shl, ptr(), {use(0), use(1)}, 0,
         "qz6502: Shl at width 3 not yet supported", true},
        // A u8 shifted left by 8 and typed u16: the operand is zero-extended before staging.
        {"u8 operand of a u16 shift", {u8()}, QZIROpcode::Shl, u16(), {use(0), imm(u8(), 8)}, 0,
         lines({"LDA +3,SP", "STA $B0", "LDA #$00", "STA $B1", "LDA #$08", "STA $B2", "JSR _u16Shl",
                "LDA $B0", "STA $A0", "LDA $B1", "STA $A1"})},
        {"i8 operand of an i16 arithmetic shift is sign-extended", {i8()}, QZIROpcode::AShr, i16(),
         {use(0), imm(u8(), 1)}, 0,
         lines({"LDA +3,SP", "STA $B0", "LDA #$00", "BIT $B0", "BPL .Lse0_done", "LDA #$FF", ".Lse0_done:",
                "STA $B1", "LDA #$01", "STA $B2", "JSR _u16AShr", "LDA $B0", "STA $A0", "LDA $B1", "STA $A1"})},
    });
}

// The missing high byte must be filled in before it is inverted. For a u8 of 5, $05 becomes $FA
// plus 1, $FB without carry, and the zero high byte becomes $FF, giving $FFFB. For an i8 of -128,
// the extension $FF is kept in $BF until its turn; the low byte gives $80 and the high byte $00,
// so the result is 128, which an i8 could not hold.
TEST(SelectionGolden, NegationWiderThanItsOperand) {
    runCases({
        {"u8 negated as u16 reads a zero high byte", {u8()}, QZIROpcode::Neg, u16(), {use(0)}, 0,
         lines({"CLC", "LDA +3,SP", "EOR #$FF", "ADC #$01", "STA $A0", "LDA #$00", "EOR #$FF", "ADC #$00",
                "STA $A1"})},
        {"i8 negated as i16 reads its sign extension", {i8()}, QZIROpcode::Neg, i16(), {use(0)}, 0,
         lines({"LDA +3,SP", "STA $BF", "LDA #$00", "BIT $BF", "BPL .Lse0_done", "LDA #$FF", ".Lse0_done:",
                "STA $BF", "CLC", "LDA +3,SP", "EOR #$FF", "ADC #$01", "STA $A0", "LDA $BF", "EOR #$FF",
                "ADC #$00", "STA $A1"})},
    });
}

// Widening copies the bytes there are and then fills the rest with zeros or with the sign, chosen
// by the source type. The sign byte is worked out once: in the I8 to pointer row the same A is
// stored to both $A1 and $A2. A constant needs no test, so -2 becomes #$FE and #$FF directly.
// Narrowing reads just the low bytes.
TEST(SelectionGolden, Conversions) {
    const QZIRType f32 = QZIRType::f32Type(), f64 = QZIRType::f64Type();
    // The F64 to I16 row converts to 32 bits and then requires $B2 and $B3 to equal the sign
    // extension of $B1. 1000 is $000003E8, so both match $00 and it is kept; 40000 is $00009C40,
    // whose $9C calls for $FF above it, so the result becomes 0. The labels .Lfit0 and .Lse1 there
    // draw on one counter, so an additional label earlier in the sequence would renumber the later
    // ones.
    runCases({
        {"sign extension of a stack byte", {i8()}, QZIROpcode::SExt, i16(), {use(0)}, 0,
         lines({"LDA +3,SP", "STA $A0", "LDA +3,SP", "STA $BF", "LDA #$00", "BIT $BF", "BPL .Lse0_done",
                "LDA #$FF", ".Lse0_done:", "STA $A1"})},
        {"sign extension of a negative immediate", {}, QZIROpcode::SExt, i16(), {imm(i8(), -2)}, 0,
         lines({"LDA #$FE", "STA $A0", "LDA #$FF", "STA $A1"})},
        {"zero extension of U8 to U32", {u8()}, QZIROpcode::ZExt, u32(), {use(0)}, 0,
         lines({"LDA +3,SP", "STA $A0", "LDA #$00", "STA $A1", "LDA #$00", "STA $A2", "LDA #$00", "STA $A3"})},
        {"bit cast of U16 to a pointer takes bank 0, as null must", {u16()}, QZIROpcode::Bitcast, ptr(), {use(0)}, 0,
         lines({"LDA +3,SP", "STA $A0", "LDA +4,SP", "STA $A1", "LDA #$00", "STA $A2"})},
        {"integer to pointer takes bank 0", {u16()}, QZIROpcode::IntToPtr, ptr(), {use(0)}, 0,
         lines({"LDA +3,SP", "STA $A0", "LDA +4,SP", "STA $A1", "LDA #$00", "STA $A2"})},
        // A signed number made a pointer is extended by its sign through the bank byte, as a
        // global's initialiser holds it: (u8@)-1 is $FFFFFF.
        {"I16 to pointer extends its sign into the bank byte", {i16()}, QZIROpcode::IntToPtr, ptr(), {use(0)}, 0,
         lines({"LDA +3,SP", "STA $A0", "LDA +4,SP", "STA $A1", "LDA +4,SP", "STA $BF", "LDA #$00", "BIT $BF",
                "BPL .Lse0_done", "LDA #$FF", ".Lse0_done:", "STA $A2"})},
        {"I8 to pointer extends its sign into the address and bank bytes", {i8()}, QZIROpcode::IntToPtr, ptr(),
         {use(0)}, 0,
         lines({"LDA +3,SP", "STA $A0", "LDA +3,SP", "STA $BF", "LDA #$00", "BIT $BF", "BPL .Lse0_done",
                "LDA #$FF", ".Lse0_done:", "STA $A1", "STA $A2"})},
        {"U8 to pointer takes zeros above it", {u8()}, QZIROpcode::IntToPtr, ptr(), {use(0)}, 0,
         lines({"LDA +3,SP", "STA $A0", "LDA #$00", "STA $A1", "LDA #$00", "STA $A2"})},
        {"truncation of I32 to I8", {i32()}, QZIROpcode::Trunc, i8(), {use(0)}, 0, lines({"LDA +3,SP", "STA $A0"})},
        {"pointer to integer", {ptr()}, QZIROpcode::PtrToInt, u16(), {use(0)}, 0,
         lines({"LDA +3,SP", "STA $A0", "LDA +4,SP", "STA $A1"})},
        {"F64 to I16 keeps the double and gives 0 where the i32 does not fit an i16", {f64}, QZIROpcode::FpToSI, i16(), {use(0)}, 0,
         lines({"LDA +3,SP", "STA $B0", "LDA +4,SP", "STA $B1", "LDA +5,SP", "STA $B2", "LDA +6,SP",
                "STA $B3", "LDA +7,SP", "STA $B4", "LDA +8,SP", "STA $B5", "LDA +9,SP", "STA $B6",
                "LDA +10,SP", "STA $B7", "JSR _dpToI32", "LDA #$00", "BIT $B1", "BPL .Lse1_done",
                "LDA #$FF", ".Lse1_done:", "STA $BF", "LDA $B2", "CMP $BF", "BNE .Lfit0_zero", "LDA $B3",
                "CMP $BF", "BNE .Lfit0_zero", "JMP .Lfit0_done", ".Lfit0_zero:", "LDA #$00", "STA $B0",
                "STA $B1", ".Lfit0_done:", "LDA $B0", "STA $A0", "LDA $B1", "STA $A1"})},
        {"F32 to U32 has its own unsigned routine", {f32}, QZIROpcode::FpToUI, u32(), {use(0)}, 0,
         lines({"LDA +3,SP", "STA $B0", "LDA +4,SP", "STA $B1", "LDA +5,SP", "STA $B2", "LDA +6,SP",
                "STA $B3", "LDA +7,SP", "STA $B4", "JSR _fpToU32", "LDA $B0", "STA $A0", "LDA $B1",
                "STA $A1", "LDA $B2", "STA $A2", "LDA $B3", "STA $A3"})},
        {"F64 to U32 keeps the double", {f64}, QZIROpcode::FpToUI, u32(), {use(0)}, 0,
         lines({"LDA +3,SP", "STA $B0", "LDA +4,SP", "STA $B1", "LDA +5,SP", "STA $B2", "LDA +6,SP",
                "STA $B3", "LDA +7,SP", "STA $B4", "LDA +8,SP", "STA $B5", "LDA +9,SP", "STA $B6",
                "LDA +10,SP", "STA $B7", "JSR _dpToU32", "LDA $B0", "STA $A0", "LDA $B1", "STA $A1",
                "LDA $B2", "STA $A2", "LDA $B3", "STA $A3"})},
        {"U16 to F32", {u16()}, QZIROpcode::UIToFp, f32, {use(0)}, 0,
         lines({"LDA +3,SP", "STA $B0", "LDA +4,SP", "STA $B1", "JSR _u16ToFp", "LDA $B0", "STA $A0",
                "LDA $B1", "STA $A1", "LDA $B2", "STA $A2", "LDA $B3", "STA $A3", "LDA $B4", "STA $A4"})},
        {"I32 to F64", {i32()}, QZIROpcode::SIToFp, f64, {use(0)}, 0,
         lines({"LDA +3,SP", "STA $B0", "LDA +4,SP", "STA $B1", "LDA +5,SP", "STA $B2", "LDA +6,SP",
                "STA $B3", "JSR _i32ToDp", "LDA $B0", "STA $A0", "LDA $B1", "STA $A1", "LDA $B2", "STA $A2",
                "LDA $B3", "STA $A3", "LDA $B4", "STA $A4", "LDA $B5", "STA $A5", "LDA $B6", "STA $A6",
                "LDA $B7", "STA $A7"})},
        // The double image continues the float's fraction with zeros: no runtime call.
        {"F32 widened", {f32}, QZIROpcode::FpExt, f64, {use(0)}, 0,
         lines({"LDA +3,SP", "STA $A0", "LDA +4,SP", "STA $A1", "LDA +5,SP", "STA $A2", "LDA +6,SP", "STA $A3",
                "LDA +7,SP", "STA $A4", "LDA #$00", "STA $A5", "LDA #$00", "STA $A6", "LDA #$00", "STA $A7"})},
        {"a downcast yields the pointer unchanged", {ptr(), u8()}, QZIROpcode::ClassDowncastFailable, ptr(),
         {use(0), use(1)}, 0, lines({"LDA +3,SP", "STA $A0", "LDA +4,SP", "STA $A1", "LDA +5,SP", "STA $A2"})},
        {"Select has no selection", {boolean(), u8(), u8()}, QZIROpcode::Select, u8(), {use(0), use(1), use(2)}, 0,
         "qz6502: opcode 40 not yet supported", true},
    });
}

// Signed compares flip the top bit of both high bytes, which puts negative numbers below positive
// ones for the unsigned CMP. The low bytes are compared only when the high bytes are equal. For
// the immediate -3, $FFFD, the high byte becomes $FF with its top bit flipped, $7F, and the low
// byte stays $FD. Carry clear then means less, carry set greater or equal.
TEST(SelectionGolden, Compares) {
    const QZIRType f32 = QZIRType::f32Type();
    // Greater-than and less-or-equal also need BEQ, because CMP sets the carry on equality: 10
    // against 10 must leave through the flip label, while 11 falls through. One-byte compares
    // still print .Licmp0_done although nothing jumps to it. In the float row _fpCmp answers in A,
    // and predicate 5 holds for 0 and 1 but not for 2 or above; its constants are printed as #0
    // and #1 there, not as #$00 and #$01.
    runCases({
        {"signed I16 less-than", {i16(), i16()}, QZIROpcode::ICmp, boolean(), {use(0), use(1)}, 2,
         lines({"LDA +6,SP", "EOR #$80", "STA $BF", "LDA +4,SP", "EOR #$80", "CMP $BF", "BNE .Licmp0_done",
                "LDA +3,SP", "CMP +5,SP", ".Licmp0_done:", "BCC .Licmp1_set", "LDA #$00",
                "BRA .Licmp1_store", ".Licmp1_set:", "LDA #$01", ".Licmp1_store:", "STA $A0"})},
        {"signed I16 greater-equal against an immediate", {i16()}, QZIROpcode::ICmp, boolean(),
         {use(0), imm(i16(), -3)}, 5,
         lines({"LDA +4,SP", "EOR #$80", "CMP #$7F", "BNE .Licmp0_done", "LDA +3,SP", "CMP #$FD",
                ".Licmp0_done:", "BCS .Licmp1_set", "LDA #$00", "BRA .Licmp1_store", ".Licmp1_set:",
                "LDA #$01", ".Licmp1_store:", "STA $A0"})},
        {"unsigned U8 greater-than 10", {u8()}, QZIROpcode::ICmp, boolean(), {use(0), imm(u8(), 10)}, 7,
         lines({"LDA +3,SP", "CMP #$0A", ".Licmp0_done:", "BCC .Licmp1_flip", "BEQ .Licmp1_flip",
                "LDA #$01", "BRA .Licmp1_store", ".Licmp1_flip:", "LDA #$00", ".Licmp1_store:", "STA $A0"})},
        {"unsigned less-or-equal", {u8(), u8()}, QZIROpcode::ICmp, boolean(), {use(0), use(1)}, 8,
         lines({"LDA +3,SP", "CMP +4,SP", ".Licmp0_done:", "BCC .Licmp1_flip", "BEQ .Licmp1_flip",
                "LDA #$00", "BRA .Licmp1_store", ".Licmp1_flip:", "LDA #$01", ".Licmp1_store:", "STA $A0"})},
        {"equality", {u8(), u8()}, QZIROpcode::ICmp, boolean(), {use(0), use(1)}, 0,
         lines({"LDA +3,SP", "CMP +4,SP", ".Licmp0_done:", "BEQ .Licmp1_set", "LDA #$00",
                "BRA .Licmp1_store", ".Licmp1_set:", "LDA #$01", ".Licmp1_store:", "STA $A0"})},
        {"an unknown predicate", {u8(), u8()}, QZIROpcode::ICmp, boolean(), {use(0), use(1)}, 10,
         "qz6502: ICmp predicate 10 not yet supported", true},
        {"F32 greater-or-equal", {f32, f32}, QZIROpcode::FCmp, boolean(), {use(0), use(1)}, 5,
         lines({"LDA +3,SP", "STA $B0", "LDA +4,SP", "STA $B1", "LDA +5,SP", "STA $B2", "LDA +6,SP",
                "STA $B3", "LDA +7,SP", "STA $B4", "LDA +8,SP", "STA $B5", "LDA +9,SP", "STA $B6",
                "LDA +10,SP", "STA $B7", "LDA +11,SP", "STA $B8", "LDA +12,SP", "STA $B9", "JSR _fpCmp",
                "CMP #$02", "BCC .Lfcmp0_t", "LDA #0", "JMP .Lfcmp0_d", ".Lfcmp0_t:", "LDA #1",
                ".Lfcmp0_d:", "STA $A0"})},
    });
}

}  // namespace
