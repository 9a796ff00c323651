// Memory and address selection: loads and stores of every width through pointers in every kind
// of home (with the data bank selected under banking), block copy and fill, addresses of
// globals and of pinned locals wherever they live, aggregates, field and element addresses.
#include <functional>

#include "CodegenTestSupport.h"

namespace {

// Each case gives the pointer and the result a home, then compares the whole instruction text. The
// cases differ in which registers and scratch bytes the load has to use, so a change in one kind
// of home shows up in its own case.
TEST(MemorySelection, LoadsOfEveryWidthThroughEveryPointerHome) {
    struct Case {
        const char* name;
        QZIRType type;
        bool banking;
        // Assigns homes by value id. It runs after the load has been emitted, because the result's
        // id does not exist before then.
        std::function<void(QZ6502FnCtx&, uint32_t pointer, uint32_t result)> place;
        std::string expected;
    };
    // The pointer takes three bytes, +7 to +9, so the result starts at +10. The third byte is the
    // bank: the banking case copies +9 to __bank_data_reg before the first access through the
    // pointer.
    auto stackPointer = [](QZ6502FnCtx& ctx, uint32_t p, uint32_t r) {
        ctx.spFrameBase[p] = 7;
        ctx.spFrameBase[r] = 10;
    };
    const Case cases[] = {
        {"U16 through a frame slot", u16(), false, stackPointer,
         asmLines({"LDY #$00", "LDA (+7,SP),Y", "STA +10,SP", "INY", "LDA (+7,SP),Y", "STA +11,SP"})},
        {"U16 with banking selects the data bank first", u16(), true, stackPointer,
         asmLines({"LDA +9,SP", "STA __bank_data_reg", "LDY #$00", "LDA (+7,SP),Y", "STA +10,SP", "INY",
                   "LDA (+7,SP),Y", "STA +11,SP"})},
        {"U8 through zero page", u8(), false,
         [](QZ6502FnCtx& ctx, uint32_t p, uint32_t r) {
             // A pointer already in zero page is used where it lies, as ($A0),Y, with no copy.
             ctx.zpBase[p] = 0xA0;
             ctx.spFrameBase[r] = 7;
         },
         asmLines({"LDY #$00", "LDA ($A0),Y", "STA +7,SP"})},
        {"I32 into zero page", i32(), false,
         [](QZ6502FnCtx& ctx, uint32_t p, uint32_t r) {
             // Four bytes go from ($A0) to $C0 through $C3. Storing to zero page leaves Y alone,
             // so INY is enough to step from one byte to the next.
             ctx.zpBase[p] = 0xA0;
             ctx.zpBase[r] = 0xC0;
         },
         asmLines({"LDY #$00", "LDA ($A0),Y", "STA $C0", "INY", "LDA ($A0),Y", "STA $C1", "INY", "LDA ($A0),Y",
                   "STA $C2", "INY", "LDA ($A0),Y", "STA $C3"})},
        {"a spilled pointer is copied to $87/$88 first", u16(), false,
         [](QZ6502FnCtx& ctx, uint32_t p, uint32_t r) {
             // Indirect indexed addressing needs its pointer in zero page, and a spill slot is an
             // absolute label. Only the two address bytes are copied, since banking is off here.
             ctx.spillLabels[p] = "_spill_f_1";
             ctx.spFrameBase[r] = 7;
         },
         asmLines({"LDA _spill_f_1", "STA $87", "LDA _spill_f_1+1", "STA $88", "LDY #$00", "LDA ($87),Y",
                   "STA +7,SP", "INY", "LDA ($87),Y", "STA +8,SP"})},
        {"a result on the software stack sets Y again for each byte", u16(), false,
         [](QZ6502FnCtx& ctx, uint32_t p, uint32_t r) {
             // Frame offset 0 is reached with Y = 2 from the pointer at $8C, so the two result
             // bytes use Y = 2 and 3 while the source uses Y = 0 and 1. The store overwrites the
             // source index, which rules out INY.
             ctx.zpBase[p] = 0xA0;
             ctx.frameOffsets[r] = 0;
         },
         asmLines({"LDY #$00", "LDA ($A0),Y", "LDY #$02", "STA ($8C),Y", "LDY #$01", "LDA ($A0),Y", "LDY #$03",
                   "STA ($8C),Y"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps the homes of one case out of the next, where a
        // leftover entry could decide the selection.
        SelectionFixture x({ptr()});
        auto load = x.f.emit(x.f.entry, QZIROpcode::Load, c.type, {use(0)});
        c.place(x.bench.ctx, 0, load->result()->valueId());
        x.bench.ctx.bankingActive = c.banking;
        EXPECT_EQ(x.select(load), c.expected);
    }
}

TEST(MemorySelection, StoresLoadEachByteBeforeIndexingIt) {
    SelectionFixture x({ptr(), i16()});
    // -2 as a 16-bit value is $FFFE, so the low byte $FE goes to the pointer's address and $FF to
    // the byte after it.
    auto immediate = x.f.emit(x.f.entry, QZIROpcode::Store, std::nullopt, {use(0), imm(i16(), -2)});
    x.bench.ctx.zpBase[0] = 0xA0;
    EXPECT_EQ(x.select(immediate), asmLines({"LDA #$FE", "LDY #$00", "STA ($A0),Y", "LDA #$FF", "INY", "STA ($A0),Y"}));

    // A stored value read from the software stack changes Y, so Y is set for every byte.
    auto soft = x.f.emit(x.f.entry, QZIROpcode::Store, std::nullopt, {use(0), use(1)});
    // Offset 4 plus 2 gives Y = 6 and 7 for the value's bytes, against Y = 0 and 1 for the target.
    // The pointer keeps its home at $A0 from the first store.
    x.bench.ctx.frameOffsets[1] = 4;
    EXPECT_EQ(x.select(soft), asmLines({"LDY #$06", "LDA ($8C),Y", "LDY #$00", "STA ($A0),Y", "LDY #$07",
                                        "LDA ($8C),Y", "LDY #$01", "STA ($A0),Y"}));

    // An untyped immediate stores one byte; a value the function lacks stores nothing.
    QZIROperand untypedNine = QZIROperand::immIWithType(u8(), 9);
    // Clearing the type afterwards leaves an immediate that has a value but no width.
    untypedNine.type.reset();
    auto untyped = x.f.emit(x.f.entry, QZIROpcode::Store, std::nullopt, {use(0), untypedNine});
    EXPECT_EQ(x.select(untyped), asmLines({"LDA #$09", "LDY #$00", "STA ($A0),Y"}));
    auto unknown = x.f.emit(x.f.entry, QZIROpcode::Store, std::nullopt, {use(0), use(77)});
    EXPECT_EQ(x.select(unknown), "");
    // The bank is selected before the stored value is looked up, so the selection remains even
    // though no byte is stored. $A2 is the third byte of the pointer at $A0.
    x.bench.ctx.bankingActive = true;
    EXPECT_EQ(x.select(unknown), asmLines({"LDA $A2", "STA __bank_data_reg"}));
}

// Both routines take their operands in fixed places: the first pointer at $85/$86, a copy's second
// pointer at $87/$88, the count in A (low) and X (high), and a fill's byte in Y. The order of
// loading matters because A is the way into X and Y.
TEST(MemorySelection, BlockCopyAndFill) {
    SelectionFixture x({ptr(), ptr(), u8()});
    auto& ctx = x.bench.ctx;
    ctx.spFrameBase[0] = 7;
    ctx.spFrameBase[1] = 10;
    const std::string pointers = asmLines({"LDA +7,SP", "STA $85", "LDA +8,SP", "STA $86", "LDA +10,SP", "STA $87",
                                           "LDA +11,SP", "STA $88"});
    // 300 is $012C. The low byte $2C waits in Y while the high byte $01 passes through A into X,
    // and TYA then brings it back.
    auto copy300 = x.f.emit(x.f.entry, QZIROpcode::MemCopy, std::nullopt, {use(0), use(1), imm(u16(), 300)});
    EXPECT_EQ(x.select(copy300), pointers + asmLines({"LDA #$2C", "TAY", "LDA #$01", "TAX", "TYA", "JSR __qzc_memcpy"}));
    // A one-byte count has a high byte of 0, which is loaded straight into X, so A keeps the low
    // byte and nothing has to wait.
    auto copy7 = x.f.emit(x.f.entry, QZIROpcode::MemCopy, std::nullopt, {use(0), use(1), imm(u8(), 7)});
    EXPECT_EQ(x.select(copy7), pointers + asmLines({"LDA #$07", "LDX #$00", "JSR __qzc_memcpy"}));

    // Y already holds the fill byte here, so the count's low byte waits on the hardware stack
    // instead. 512 is $0200: $00 is pushed, $02 goes to X, and PLA restores A.
    auto fill = x.f.emit(x.f.entry, QZIROpcode::MemSet, std::nullopt, {use(0), imm(u8(), 0), imm(u16(), 512)});
    EXPECT_EQ(x.select(fill), asmLines({"LDA +7,SP", "STA $85", "LDA +8,SP", "STA $86", "LDA #$00", "TAY", "LDA #$00",
                                        "PHA", "LDA #$02", "TAX", "PLA", "JSR __qzc_memset"}));
    // The push must be matched by the pull in the tracked depth as well. A leftover delta would
    // shift the stack-relative offsets of whatever is selected next.
    EXPECT_EQ(ctx.spDelta, 0);
    // A count read from the software stack would change Y: the fill byte waits in $BF.
    ctx.frameOffsets[2] = 0;
    auto softCount = x.f.emit(x.f.entry, QZIROpcode::MemSet, std::nullopt, {use(0), imm(u8(), 0x55), use(2)});
    EXPECT_EQ(x.select(softCount), asmLines({"LDA +7,SP", "STA $85", "LDA +8,SP", "STA $86", "LDA #$55", "STA $BF",
                                             "LDY #$02", "LDA ($8C),Y", "LDX #$00", "LDY $BF", "JSR __qzc_memset"}));
    // A fill without its count operand selects nothing, not even the copy of the pointer.
    auto tooFew = x.f.emit(x.f.entry, QZIROpcode::MemSet, std::nullopt, {use(0), imm(u8(), 0)});
    EXPECT_EQ(x.select(tooFew), "");
}

// The address of one local is taken again and again while its home is changed, so the same
// instruction shows each way of forming an address. The result is three bytes, with 0 as the bank
// byte in every case that yields code.
TEST(MemorySelection, AddressesOfGlobalsAndPinnedLocals) {
    SelectionFixture x({});
    auto& ctx = x.bench.ctx;
    const uint64_t g = x.module->addSymbol(QZIRSymbol::dataGlobalWithName("g", u16(), false, false, false));
    auto local = x.f.value(u16(), x.f.entry);
    // The target may be a symbol, a value or a block. The result is a new pointer value, which the
    // caller gives a home before selecting.
    auto address = [&](QZIROperand target) { return x.f.emit(x.f.entry, QZIROpcode::AddrOf, ptr(), {target}); };
    auto global = address(sym(g));
    ctx.spFrameBase[global->result()->valueId()] = 7;
    EXPECT_EQ(x.select(global),
              asmLines({"LDA #<_g", "STA +7,SP", "LDA #>_g", "STA +8,SP", "LDA #$00", "STA +9,SP"}));

    auto ofLocal = address(use(local));
    ctx.spFrameBase[ofLocal->result()->valueId()] = 7;
    const uint32_t id = local->valueId();
    // Offset 3 becomes 5, the same 2 added as for loads from the frame. The sum is taken at run
    // time from $8C/$8D, and the carry goes into the high byte.
    ctx.frameOffsets[id] = 3;
    EXPECT_EQ(x.select(ofLocal), asmLines({"CLC", "LDA $8C", "ADC #$05", "STA +7,SP", "LDA $8D", "ADC #$00",
                                           "STA +8,SP", "LDA #$00", "STA +9,SP"}));
    // The homes are cleared one at a time so that just one map knows the local and the outcome
    // does not depend on the order in which the maps are consulted.
    ctx.frameOffsets.clear();
    ctx.spillLabels[id] = "_spill_f_1";
    EXPECT_EQ(x.select(ofLocal), asmLines({"LDA #<_spill_f_1", "STA +7,SP", "LDA #>_spill_f_1", "STA +8,SP",
                                           "LDA #$00", "STA +9,SP"}));
    ctx.spillLabels.clear();
    // A zero-page home has a constant address: $A4 with a high byte of 0.
    ctx.zpBase[id] = 0xA4;
    EXPECT_EQ(x.select(ofLocal),
              asmLines({"LDA #$A4", "STA +7,SP", "LDA #$00", "STA +8,SP", "LDA #$00", "STA +9,SP"}));
    ctx.zpBase.clear();
    EXPECT_EQ(x.select(ofLocal), "");  // a value without a pinned home

    EXPECT_EQ(x.select(address(blk(x.f.entry))), "refused: qz6502: AddrOf operand kind 4 not supported");
}

TEST(MemorySelection, AggregatesFieldsAndElements) {
    const QZIRType pair = aggOf({{0, u8()}, {1, u16()}}, 3);
    // The field at 260 lies past the first 256 bytes, so its offset $0104 needs both bytes of the
    // addition.
    const QZIRType record = aggOf({{0, u8()}, {4, u8()}, {260, u16()}}, 262);
    SelectionFixture x({ptrTo(record), ptrTo(u16()), u8(), ptrTo(QZIRType::voidType()), ptrTo(u8())});
    auto& ctx = x.bench.ctx;
    for (uint32_t p = 0; p < 5; ++p) ctx.spFrameBase[p] = 7 + 3 * p;  // +7, +10, +13 (U8 index), +16, +19
    auto e = x.f.entry;

    // Operands fill the fields in order: value 2 goes to offset 0, and value 1 to offsets 1 and 2.
    // Value 1 is a three-byte pointer, but the field is a u16, so its bank byte at +12 is not
    // copied.
    auto built = x.f.emit(e, QZIROpcode::AggBuild, pair, {use(2), use(1)});
    ctx.zpBase[built->result()->valueId()] = 0xC0;
    EXPECT_EQ(x.select(built), asmLines({"LDA +13,SP", "STA $C0", "LDA +10,SP", "STA $C1", "LDA +11,SP", "STA $C2"}));
    auto field = x.f.emit(e, QZIROpcode::AggExtract, u16(), {use(built->result()), imm(u8(), 1)});
    ctx.zpBase[field->result()->valueId()] = 0xC4;
    EXPECT_EQ(x.select(field), asmLines({"LDA $C1", "STA $C4", "LDA $C2", "STA $C5"}));
    // The pair has fields 0 and 1, so index 2 names no field and nothing is selected.
    auto pastFields = x.f.emit(e, QZIROpcode::AggExtract, u16(), {use(built->result()), imm(u8(), 2)});
    EXPECT_EQ(x.select(pastFields), "");

    // Field 2 of the record is at 260, or $0104: $04 is added to the low byte and $01 with carry
    // to the high byte. The bank byte is copied unchanged.
    auto third = x.f.emit(e, QZIROpcode::FieldAddr, ptr(), {use(0), imm(u8(), 2)});
    ctx.zpBase[third->result()->valueId()] = 0xD0;
    EXPECT_EQ(x.select(third), asmLines({"CLC", "LDA +7,SP", "ADC #$04", "STA $D0", "LDA +8,SP", "ADC #$01", "STA $D1",
                                         "LDA +9,SP", "STA $D2"}));
    // A u16 pointee has no fields to look up, so the offset is 0 and the base address passes
    // through the same addition unchanged.
    auto notAggregate = x.f.emit(e, QZIROpcode::FieldAddr, ptr(), {use(1), imm(u8(), 2)});
    ctx.zpBase[notAggregate->result()->valueId()] = 0xD0;
    EXPECT_EQ(x.select(notAggregate), asmLines({"CLC", "LDA +10,SP", "ADC #$00", "STA $D0", "LDA +11,SP", "ADC #$00",
                                                "STA $D1", "LDA +12,SP", "STA $D2"}));

    auto words = x.f.emit(e, QZIROpcode::ElementAddr, ptr(), {use(1), use(2)});
    ctx.zpBase[words->result()->valueId()] = 0xD0;
    // Two-byte elements: the index shifted once, its high byte 0 for a u8 index.
    EXPECT_EQ(x.select(words), asmLines({"LDA #$00", "STA $B1", "LDA +13,SP", "ASL A", "ROL $B1", "CLC", "ADC +10,SP",
                                         "STA $D0", "LDA $B1", "ADC +11,SP", "STA $D1", "LDA +12,SP", "STA $D2"}));
    // A written index is scaled as the code is generated: -3 elements of 2 bytes back.
    auto back = x.f.emit(e, QZIROpcode::ElementAddr, ptr(), {use(1), imm(i16(), -3)});
    // -3 times 2 is -6, or $FFFA in 16 bits. Adding it modulo 65536 moves the address back, so no
    // separate subtraction is needed.
    ctx.zpBase[back->result()->valueId()] = 0xD0;
    EXPECT_EQ(x.select(back), asmLines({"CLC", "LDA +10,SP", "ADC #$FA", "STA $D0", "LDA +11,SP", "ADC #$FF", "STA $D1",
                                        "LDA +12,SP", "STA $D2"}));
    // A pointer to void steps by one byte, so the index is added without scaling. The index is a
    // u8, so its high byte is the constant 0, which still takes in the carry.
    auto bytes = x.f.emit(e, QZIROpcode::ElementAddr, ptr(), {use(3), use(2)});
    ctx.zpBase[bytes->result()->valueId()] = 0xD0;
    EXPECT_EQ(x.select(bytes), asmLines({"CLC", "LDA +13,SP", "ADC +16,SP", "STA $D0", "LDA #$00", "ADC +17,SP",
                                         "STA $D1", "LDA +18,SP", "STA $D2"}));
    // A base on the software stack is read into the scratch byte before each addition.
    ctx.spFrameBase.erase(4);
    // The base's three bytes are now read with Y = 2, 3 and 4. LDY, LDA and STA leave the carry
    // alone, so it survives from the low addition to the high one.
    ctx.frameOffsets[4] = 0;
    auto softBase = x.f.emit(e, QZIROpcode::ElementAddr, ptr(), {use(4), use(2)});
    ctx.zpBase[softBase->result()->valueId()] = 0xD0;
    EXPECT_EQ(x.select(softBase), asmLines({"CLC", "LDY #$02", "LDA ($8C),Y", "STA $BF", "LDA +13,SP", "ADC $BF",
                                            "STA $D0", "LDY #$03", "LDA ($8C),Y", "STA $BF", "LDA #$00", "ADC $BF",
                                            "STA $D1", "LDY #$04", "LDA ($8C),Y", "STA $D2"}));

    // Three-byte elements from a base on the software stack: the index, kept at $B2/$B3, shifted
    // and added once; the product's low byte waits at $B0 while the base's bytes pass through A.
    const QZIRType odd = aggOf({{0, u8()}}, 171);
    // The fixture has element sizes on both sides of the choice: 3 is reached with a shift and an
    // add, while 171 goes to the routine.
    SelectionFixture z({ptrTo(pair), u16(), ptrTo(odd)});
    z.bench.ctx.frameOffsets[0] = 0;
    z.bench.ctx.spFrameBase[1] = 7;
    z.bench.ctx.spFrameBase[2] = 10;
    auto triples = z.f.emit(z.f.entry, QZIROpcode::ElementAddr, ptr(), {use(0), use(1)});
    z.bench.ctx.zpBase[triples->result()->valueId()] = 0xD0;
    EXPECT_EQ(z.select(triples),
              asmLines({"LDA +8,SP", "STA $B1", "STA $B3", "LDA +7,SP", "STA $B2", "ASL A", "ROL $B1", "CLC",
                        "ADC $B2", "STA $B0", "LDA $B1", "ADC $B3", "STA $B1", "LDA $B0", "CLC", "LDY #$02",
                        "LDA ($8C),Y", "STA $BF", "LDA $B0", "ADC $BF", "STA $D0", "LDY #$03", "LDA ($8C),Y", "STA $BF",
                        "LDA $B1", "ADC $BF", "STA $D1", "LDY #$04", "LDA ($8C),Y", "STA $D2"}));
    // A size whose sequence would be long (171 is 10101011) is multiplied by the routine.
    auto odds = z.f.emit(z.f.entry, QZIROpcode::ElementAddr, ptr(), {use(2), use(1)});
    // The index goes to $B0/$B1 and the size 171, or $00AB, to $B2/$B3. The product is read back
    // from $B0/$B1 and added to the base.
    z.bench.ctx.zpBase[odds->result()->valueId()] = 0xD0;
    EXPECT_EQ(z.select(odds), asmLines({"LDA +7,SP", "STA $B0", "LDA +8,SP", "STA $B1", "LDA #$AB", "STA $B2",
                                        "LDA #$00", "STA $B3", "JSR _u16Mul", "LDA $B0", "CLC", "ADC +10,SP",
                                        "STA $D0", "LDA $B1", "ADC +11,SP", "STA $D1", "LDA +12,SP", "STA $D2"}));

    // 70000 is above 65535, so the size does not fit the 16 bits in which indexes are scaled.
    const QZIRType huge = aggOf({{0, u8()}}, 70000);
    SelectionFixture y({ptrTo(huge), u8()});
    y.bench.ctx.spFrameBase[0] = 7;
    auto refused = y.f.emit(y.f.entry, QZIROpcode::ElementAddr, ptr(), {use(0), use(1)});
    EXPECT_EQ(y.select(refused), "refused: qz6502: ElementAddr with sizeof(elem)=70000 not yet supported");
    // The refusal comes before any instruction is written, so no half-finished sequence is left in
    // the output.
    EXPECT_EQ(y.bench.out, "");
}

TEST(MemorySelection, OpcodesWithoutASelectionAreRefused) {
    SelectionFixture x({u8()});
    x.bench.ctx.spFrameBase[0] = 7;
    // The message is built from the opcode's own number, so the expected text follows the
    // enumeration if it is renumbered.
    for (QZIROpcode op : {QZIROpcode::AggInsert, QZIROpcode::AggLoad, QZIROpcode::AggStore, QZIROpcode::DbgValue}) {
        auto insn = x.f.emit(x.f.entry, op, std::nullopt, {use(0)});
        EXPECT_EQ(x.select(insn), QZFormat("refused: qz6502: opcode %d not yet supported", QZIROpcodeNumber(op)));
    }
}

}  // namespace
