// Pinned values in every home: zero page that skips the generator's and the runtime's fixed
// bytes, labelled spill slots and the software-stack frame, and every selector reading and
// writing such homes (a software-stack byte is reached through the frame pointer with Y).
#include "CodegenTestSupport.h"

namespace {

TEST(ZeroPageReserved, FixedBytesAreSkippedWhateverTheRanges) {
    QZ6502FnCtx xl;
    xl.useZpRanges({{0x88, 0xAF}, {0xC0, 0xFF}});
    EXPECT_EQ(QZ6502Backend::tryAllocateZPWidth(1, xl), 0x8E);  // $88-$8D belong to the generated code
    EXPECT_EQ(QZ6502Backend::tryAllocateZPWidth(4, xl), 0x8F);
    EXPECT_EQ(QZ6502Backend::tryAllocateZPWidth(1, xl), 0x94);  // $93 is the reference-count scratch
    EXPECT_EQ(QZ6502Backend::tryAllocateZPWidth(27, xl), 0x95);
    EXPECT_EQ(QZ6502Backend::tryAllocateZPWidth(1, xl), 0xC0);

    QZ6502FnCtx fallback;
    fallback.useZpRanges({});
    EXPECT_EQ(QZ6502Backend::tryAllocateZPWidth(10, fallback), 0xA0);
    EXPECT_EQ(QZ6502Backend::tryAllocateZPWidth(8, fallback), 0xC0);  // $B0-$BF stage the runtime routines
    EXPECT_EQ(QZ6502Backend::tryAllocateZPWidth(6, fallback), 0xC8);

    // A range made only of reserved bytes holds nothing, and the failed walk changes nothing.
    QZ6502FnCtx staging;
    staging.useZpRanges({{0xB0, 0xBF}});
    EXPECT_EQ(QZ6502Backend::tryAllocateZPWidth(1, staging), -1);
    EXPECT_EQ(staging.nextZp, 0xB0u);
    auto value = QZIRValue::initWithValueId(3, u8(), QZIRDefSite::parameterDef());
    QZ6502Backend::allocateSlotsForValue(*value, staging);
    EXPECT_TRUE(staging.zpOverflow);
    EXPECT_TRUE(staging.zpBase.empty());
}

// f() -> U16 with a U16 local x pinned by the lowering: x = 1234 through its address, an
// optional call, then x is read back and returned.
QZIRModulePtr pinnedLocalModule(Calls calls) {
    auto module = QZIRModule::initWithName("m");
    IRFn g(module, "g", QZIRType::voidType(), {});
    g.ret(g.entry);
    IRFn f(module, "f", u16(), {});
    auto x = f.value(u16(), f.entry);
    f.fn->frameInfo().pinnedLocals = {QZIRPinnedLocal::initWithName("x", u16(), 0, x->valueId())};
    f.fn->frameInfo().pinnedLocalSize = 2;
    auto address = f.op(f.entry, QZIROpcode::AddrOf, ptr(), {use(x)});
    f.emit(f.entry, QZIROpcode::Store, std::nullopt, {use(address), imm(u16(), 1234)});
    if (calls != Calls::None)
        f.emit(f.entry, QZIROpcode::Call, std::nullopt, {sym(calls == Calls::Other ? g.symbolId : f.symbolId)});
    auto loaded = f.op(f.entry, QZIROpcode::Load, u16(), {use(address)});
    f.ret(f.entry, {use(loaded)});
    return module;
}

TEST(PinnedLocal, GoldenTextInEachHome) {
    QZMemoryModel noZeroPage;
    noZeroPage.setZpVarsRanges(QZMakeRangeList({{0xF0, 0xF0}}));
    const QZMemoryModel stackNoZeroPage = withSoftStack(noZeroPage);
    // x is stored and loaded at its home, whose address is never built; the loaded value, which
    // no call outlives, in zero page after x, or in the frame where zero page has no room.
    const std::string ret = asmLines({"LDA +1,SP", "STA $B0", "LDA +2,SP", "STA $B1", "ADD SP, #2"});
    struct Case {
        const char* name;
        Calls calls;
        QZMemoryModel model;
        std::string expected;
    };
    const Case cases[] = {
        {"zero page", Calls::None, plainModel(),
         "_f:\n_f__bb_entry:\n" +
             asmLines({"LDA #$D2", "STA $A0", "LDA #$04", "STA $A1", "LDA $A0", "STA $A2", "LDA $A1", "STA $A3",
                       "LDA $A2", "STA $B0", "LDA $A3", "STA $B1", "LDX $B1", "LDA $B0", "RTS"})},
        {"spill slot of a leaf", Calls::None, noZeroPage,
         "_f:\n    ADD SP, #-2\n_f__bb_entry:\n" +
             asmLines({"LDA #$D2", "STA _spill_f_1", "LDA #$04", "STA _spill_f_1+1", "LDA _spill_f_1", "STA +1,SP",
                       "LDA _spill_f_1+1", "STA +2,SP"}) +
             ret + asmLines({"LDX $B1", "LDA $B0", "RTS"})},
        {"software stack of a recursion", Calls::Itself, stackNoZeroPage,
         "_f:\n    ADD SP, #-2\n" +
             asmLines({"; --- software-stack frame push ---", "LDA #$FC", "CMP $8A", "LDA #$9F", "SBC $8B",
                       "BCS .Lssok_0", "JSR __qz_soft_stack_overflow"}) +
             ".Lssok_0:\n" +
             asmLines({"LDY #$00", "LDA $8C", "STA ($8A),Y", "INY",
                       "LDA $8D", "STA ($8A),Y", "LDA $8A", "STA $8C", "LDA $8B", "STA $8D", "CLC", "LDA $8A",
                       "ADC #$04", "STA $8A", "LDA $8B", "ADC #$00", "STA $8B"}) +
             "_f__bb_entry:\n" +
             asmLines({"LDA #$D2", "LDY #$02", "STA ($8C),Y", "LDA #$04", "LDY #$03", "STA ($8C),Y", "JSR _f",
                       "LDY #$02", "LDA ($8C),Y", "STA +1,SP", "LDY #$03", "LDA ($8C),Y", "STA +2,SP"}) +
             ret +
             asmLines({"; --- software-stack frame pop ---", "LDY #$00", "LDA ($8C),Y", "PHA", "INY",
                       "LDA ($8C),Y", "TAX", "LDA $8C", "STA $8A", "LDA $8D", "STA $8B", "PLA", "STA $8C", "STX $8D",
                       "LDX $B1", "LDA $B0", "RTS"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = generate(*pinnedLocalModule(c.calls), c.model);
        ASSERT_TRUE(out.text) << out.messages();
        EXPECT_EQ(functionText(*out.text, "f"), c.expected);
    }
    auto spilled = generate(*pinnedLocalModule(Calls::None), noZeroPage);
    ASSERT_TRUE(spilled.text);
    EXPECT_NE(spilled.text->find("_spill_f_1: .space 2\n"), std::string::npos);

    auto refused = generate(*pinnedLocalModule(Calls::Itself), noZeroPage);
    EXPECT_FALSE(refused.text);
    EXPECT_EQ(refused.messages(),
              "qz6502: function 'f' needs a software-stack frame for a local kept in memory (2 bytes) that doesn't "
              "fit ZP, but the layout declares no [stack] region: a function that calls others keeps such a local "
              "on the software stack; make the local a global, or declare a [stack] region in the layout\n");
}

// An 8-byte array of f, written before a call and read after it. Zero page would be pushed
// around the call, byte by byte; while f cannot be entered again before it returns, one static
// slot holds the array instead and the call pushes nothing. A recursive f keeps one copy per
// level: in zero page, saved around the call.
TEST(PinnedLocal, ArrayOfAFunctionThatCannotBeEnteredAgainTakesAStaticSlot) {
    for (const Calls calls : {Calls::Other, Calls::Itself}) {
        SCOPED_TRACE(calls == Calls::Other ? "calls another function" : "calls itself");
        auto module = QZIRModule::initWithName("m");
        auto layout = QZIRLayout::initWithSize(8, 1, {});
        module->addLayout(layout);
        const QZIRType array = QZIRType::aggWithLayout(layout);
        IRFn g(module, "g", QZIRType::voidType(), {});
        g.ret(g.entry);
        IRFn f(module, "f", u8(), {});
        auto local = f.value(array, f.entry);
        f.fn->frameInfo().pinnedLocals = {QZIRPinnedLocal::initWithName("cells", array, 0, local->valueId())};
        auto address = f.op(f.entry, QZIROpcode::AddrOf, ptr(), {use(local)});
        f.emit(f.entry, QZIROpcode::Store, std::nullopt, {use(address), imm(u8(), 9)});
        f.emit(f.entry, QZIROpcode::Call, std::nullopt, {sym(calls == Calls::Other ? g.symbolId : f.symbolId)});
        f.ret(f.entry, {use(f.op(f.entry, QZIROpcode::Load, u8(), {use(address)}))});
        auto out = generate(*module);
        ASSERT_TRUE(out.text) << out.messages();
        const std::string text = functionText(*out.text, "f");
        const std::string label = "_spill_f_" + std::to_string(local->valueId());
        if (calls == Calls::Other) {
            EXPECT_NE(out.text->find(label + ": .space 8\n"), std::string::npos);
            EXPECT_EQ(text.find("PHA"), std::string::npos) << text;
        } else {
            EXPECT_EQ(out.text->find(label), std::string::npos);
            EXPECT_NE(text.find("    LDA $A0\n    PHA\n"), std::string::npos) << text;
        }
    }
}

// Selectors with operands and results in spill slots and on the software stack.
struct SpillSlotFixture : SelectionFixture {
    explicit SpillSlotFixture(std::vector<QZIRType> params) : SelectionFixture(std::move(params)) {
        bench.ctx.spillLabels[0] = "_spill_f_0";  // parameter 0
        bench.ctx.frameOffsets[1] = 0;            // parameter 1, frame bytes 2 and up
    }

    // One instruction with its result in frame slot +7.
    std::string select(QZIROpcode op, QZIRType type, std::vector<QZIROperand> operands, uint8_t predicate = 0) {
        auto insn = f.emit(f.entry, op, type, std::move(operands), predicate);
        bench.ctx.spFrameBase[insn->result()->valueId()] = 7;
        return bench.select(insn, f.entry);
    }
};

TEST(PinnedHomes, ArithmeticLogicAndComparesReadSpillAndSoftStackBytes) {
    SpillSlotFixture x({u16(), u16()});
    EXPECT_EQ(x.select(QZIROpcode::Add, u16(), {use(0), use(1)}),
              asmLines({"CLC", "LDY #$02", "LDA ($8C),Y", "STA $BF", "LDA _spill_f_0", "ADC $BF", "STA +7,SP",
                        "LDY #$03", "LDA ($8C),Y", "STA $BF", "LDA _spill_f_0+1", "ADC $BF", "STA +8,SP"}));
    EXPECT_EQ(x.select(QZIROpcode::Sub, u16(), {use(1), use(0)}),
              asmLines({"SEC", "LDY #$02", "LDA ($8C),Y", "SBC _spill_f_0", "STA +7,SP", "LDY #$03", "LDA ($8C),Y",
                        "SBC _spill_f_0+1", "STA +8,SP"}));
    EXPECT_EQ(x.select(QZIROpcode::And, u16(), {use(0), use(1)}),
              asmLines({"LDY #$02", "LDA ($8C),Y", "STA $BF", "LDA _spill_f_0", "AND $BF", "STA +7,SP", "LDY #$03",
                        "LDA ($8C),Y", "STA $BF", "LDA _spill_f_0+1", "AND $BF", "STA +8,SP"}));
    EXPECT_EQ(x.select(QZIROpcode::Or, u16(), {use(1), use(0)}),
              asmLines({"LDY #$02", "LDA ($8C),Y", "ORA _spill_f_0", "STA +7,SP", "LDY #$03", "LDA ($8C),Y",
                        "ORA _spill_f_0+1", "STA +8,SP"}));
    const std::string compare = x.select(QZIROpcode::ICmp, boolean(), {use(0), use(1)}, 6);  // ULT
    EXPECT_EQ(compare.substr(0, compare.find(".Licmp0_done:")),
              asmLines({"LDY #$03", "LDA ($8C),Y", "STA $BF", "LDA _spill_f_0+1", "CMP $BF", "BNE .Licmp0_done",
                        "LDY #$02", "LDA ($8C),Y", "STA $BF", "LDA _spill_f_0", "CMP $BF"}));
    // Results go back to the same kinds of home.
    x.bench.ctx.spillLabels[5] = "_spill_f_5";
    auto insn = x.f.emit(x.f.entry, QZIROpcode::Const, u16(), {imm(u16(), 0x1234)});
    x.bench.ctx.frameOffsets[insn->result()->valueId()] = 2;
    EXPECT_EQ(x.bench.select(insn, x.f.entry),
              asmLines({"LDA #$34", "LDY #$04", "STA ($8C),Y", "LDA #$12", "LDY #$05", "STA ($8C),Y"}));
}

TEST(PinnedHomes, SoftStackBytesBeyondYsReachLiftTheFramePointer) {
    SpillSlotFixture x({u8(), u8()});
    x.bench.ctx.frameOffsets[1] = 300;  // frame byte 302 = page 1, offset $2E
    EXPECT_EQ(x.select(QZIROpcode::Add, u8(), {use(1), imm(u8(), 1)}),
              asmLines({"CLC", "INC $8D", "LDY #$2E", "LDA ($8C),Y", "DEC $8D", "ORA #$00", "ADC #$01", "STA +7,SP"}));
}

TEST(PinnedHomes, ReturnsConditionsAndCallResults) {
    auto module = QZIRModule::initWithName("m");
    IRFn g(module, "g", u16(), {});
    g.ret(g.entry, {imm(u16(), 7)});
    IRFn f(module, "f", u16(), {u16(), boolean()});
    SelectionBench bench(f);
    bench.ctx.spillLabels[0] = "_spill_f_0";
    bench.ctx.frameOffsets[1] = 0;
    auto exit = f.block("exit");
    auto branch = f.emit(f.entry, QZIROpcode::CondBranch, std::nullopt, {use(1), blk(exit), blk(exit)});
    EXPECT_EQ(bench.select(branch, f.entry),
              asmLines({"LDY #$02", "LDA ($8C),Y", "LDY #$02", "LDA ($8C),Y", "BEQ .Lcbsk_0", "JMP _f__exit",
                        ".Lcbsk_0:", "JMP _f__exit"}));
    auto call = f.emit(exit, QZIROpcode::Call, u16(), {sym(g.symbolId)});
    bench.ctx.frameOffsets[call->result()->valueId()] = 1;
    EXPECT_EQ(bench.select(call, exit), asmLines({"JSR _g", "STA $B0", "STX $B1", "STY $B2", "LDA $B0", "LDY #$03",
                                                  "STA ($8C),Y", "LDA $B1", "LDY #$04", "STA ($8C),Y"}));
    auto ret = f.emit(exit, QZIROpcode::Return, std::nullopt, {use(0)});
    EXPECT_EQ(bench.select(ret, exit), asmLines({"LDA _spill_f_0", "STA $B0", "LDA _spill_f_0+1", "STA $B1", "LDX $B1",
                                                 "LDA $B0", "RTS"}));
}

}  // namespace

namespace {

// f(): a pinned U16 array local of two elements whose first element's address is put to one
// use; g(p) is a callee that could write through it. The array escapes exactly when the address
// (or one derived from it) can reach code other than f's own loads and stores.
enum class AddressUse { LoadAndStore, CallArgument, DerivedCallArgument, StoredAsValue, Returned, Compared };

struct EscapeCase {
    const char* name;
    AddressUse use;
    bool escapes;
};

class AddressEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(AddressEscape, OnlyAnAddressThatLeavesTheFunctionEscapes) {
    auto module = QZIRModule::initWithName("m");
    IRFn g(module, "g", QZIRType::voidType(), {ptrTo(u16())});
    g.ret(g.entry);
    IRFn f(module, "f", ptrTo(u16()), {});
    auto array = f.value(aggOf({{0, u16()}, {2, u16()}}, 4), f.entry);
    f.fn->frameInfo().pinnedLocals = {QZIRPinnedLocal::initWithName("a", array->type(), 0, array->valueId())};
    f.fn->frameInfo().pinnedLocalSize = 4;
    auto base = f.op(f.entry, QZIROpcode::AddrOf, ptrTo(u16()), {use(array)});
    auto first = f.op(f.entry, QZIROpcode::ElementAddr, ptrTo(u16()), {use(base), imm(u16(), 0)});
    auto second = f.op(f.entry, QZIROpcode::ElementAddr, ptrTo(u16()), {use(first), imm(u16(), 1)});
    std::vector<QZIROperand> returned = {imm(ptrTo(u16()), 0)};
    switch (GetParam().use) {
    case AddressUse::LoadAndStore:
        f.emit(f.entry, QZIROpcode::Store, std::nullopt, {use(second), imm(u16(), 7)});
        f.op(f.entry, QZIROpcode::Load, u16(), {use(first)});
        break;
    case AddressUse::CallArgument: f.emit(f.entry, QZIROpcode::Call, std::nullopt, {sym(g.symbolId), use(first)}); break;
    case AddressUse::DerivedCallArgument:
        f.emit(f.entry, QZIROpcode::Call, std::nullopt, {sym(g.symbolId), use(second)});
        break;
    case AddressUse::StoredAsValue: {
        auto global = f.op(f.entry, QZIROpcode::IntToPtr, ptrTo(ptrTo(u16())), {imm(u16(), 0x0600)});
        f.emit(f.entry, QZIROpcode::Store, std::nullopt, {use(global), use(first)});
        break;
    }
    case AddressUse::Returned: returned = {use(second)}; break;
    case AddressUse::Compared: f.op(f.entry, QZIROpcode::ICmp, boolean(), {use(first), use(second)}); break;
    }
    f.ret(f.entry, returned);

    const auto pinned = QZ6502Backend::pinnedSetForFunction(*f.fn, *module);
    const auto escaping = QZ6502Backend::pinnedValuesWhoseAddressEscapes(*f.fn, pinned);
    EXPECT_EQ(GetParam().escapes, escaping.count(array->valueId()) == 1);
}

INSTANTIATE_TEST_SUITE_P(Uses, AddressEscape,
                         testing::Values(EscapeCase{"LoadAndStore", AddressUse::LoadAndStore, false},
                                         EscapeCase{"CallArgument", AddressUse::CallArgument, true},
                                         EscapeCase{"DerivedCallArgument", AddressUse::DerivedCallArgument, true},
                                         EscapeCase{"StoredAsValue", AddressUse::StoredAsValue, true},
                                         EscapeCase{"Returned", AddressUse::Returned, true},
                                         EscapeCase{"Compared", AddressUse::Compared, false}),
                         [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

// An array whose element address is handed to a callee lives where the callee can write to it:
// the software-stack frame, never zero page that the caller saves and restores around the call.
TEST(AddressEscape, AnArrayPassedToACalleeGetsAFrameHomeWithZeroPageFree) {
    auto module = QZIRModule::initWithName("m");
    IRFn g(module, "g", QZIRType::voidType(), {ptrTo(u16())});
    g.ret(g.entry);
    IRFn f(module, "f", QZIRType::voidType(), {});
    auto array = f.value(aggOf({{0, u16()}, {2, u16()}}, 4), f.entry);
    f.fn->frameInfo().pinnedLocals = {QZIRPinnedLocal::initWithName("a", array->type(), 0, array->valueId())};
    f.fn->frameInfo().pinnedLocalSize = 4;
    auto base = f.op(f.entry, QZIROpcode::AddrOf, ptrTo(u16()), {use(array)});
    f.emit(f.entry, QZIROpcode::Call, std::nullopt, {sym(g.symbolId), use(base)});
    f.ret(f.entry);

    const QZMemoryModel model = withSoftStack();
    QZ6502FnCtx ctx;
    ctx.fn = f.fn.get();
    ctx.useZpRanges({{0xA0, 0xAF}});
    std::vector<QZ6502SpillDecl> spills;
    const auto pinned = QZ6502Backend::pinnedSetForFunction(*f.fn, *module);
    ASSERT_TRUE(QZ6502Backend::placePinnedValues(ctx, pinned, false, model, spills, nullptr));
    EXPECT_EQ(0u, ctx.zpBase.count(array->valueId()));
    EXPECT_EQ(1u, ctx.frameOffsets.count(array->valueId()));
    EXPECT_TRUE(ctx.usesSoftStack);
}

}  // namespace
