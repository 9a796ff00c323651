// Function emission: the prologue, the parameter copies into every kind of home, the frame
// budget, the software-stack frame and abandoning a function.
#include "CodegenTestSupport.h"

namespace {

// The parameters are read where the caller pushed them, above the return address, and the sum,
// which no call outlives, lives in zero page: the function takes no frame at all.
TEST(FunctionEmission, AddOfTwoU16IsTheReferenceFrame) {
    auto module = QZIRModule::initWithName("m");
    IRFn f(module, "add", u16(), {u16(), u16()});
    auto sum = f.op(f.entry, QZIROpcode::Add, u16(), {use(0), use(1)});
    f.ret(f.entry, {use(sum)});
    auto g = generate(*module);
    ASSERT_TRUE(g.text) << g.messages();
    EXPECT_EQ(*g.text, kHeader + "\n"
                                 "_add:\n"
                                 "_add__bb_entry:\n"
                                 "    CLC\n"
                                 "    LDA +3,SP\n"
                                 "    ADC +5,SP\n"
                                 "    STA $A0\n"
                                 "    LDA +4,SP\n"
                                 "    ADC +6,SP\n"
                                 "    STA $A1\n"
                                 "    LDA $A0\n"
                                 "    STA $B0\n"
                                 "    LDA $A1\n"
                                 "    STA $B1\n"
                                 "    LDX $B1\n"
                                 "    LDA $B0\n"
                                 "    RTS\n"
                                 "\n");
}

TEST(FunctionEmission, EmptyFunctionAndParametersWithoutUses) {
    auto module = QZIRModule::initWithName("m");
    IRFn f(module, "f", QZIRType::voidType(), {});
    f.ret(f.entry);
    IRFn g(module, "g", QZIRType::voidType(), {u8(), u16()});
    g.ret(g.entry);
    auto out = generate(*module);
    ASSERT_TRUE(out.text) << out.messages();
    EXPECT_EQ(functionText(*out.text, "f"), "_f:\n_f__bb_entry:\n    RTS\n");
    // Parameters stay where the caller pushed them: neither a frame nor copies.
    EXPECT_EQ(functionText(*out.text, "g"), "_g:\n_g__bb_entry:\n    RTS\n");
}

TEST(FunctionEmission, FunctionWithoutBlocksGetsOnlyItsPrologue) {
    auto module = QZIRModule::initWithName("m");
    auto fn = QZIRFunction::initWithName("ext", QZIRType::voidType(), {u16(), QZIRType::memoryType()},
                                         QZIRBlock::named("bb_entry"));
    fn->blocks().clear();
    fn->registerValue(QZIRValue::initWithValueId(fn->allocateValueId(), u16(), QZIRDefSite::parameterDef()));
    module->addFunction(fn);
    auto out = generate(*module);
    ASSERT_TRUE(out.text);
    EXPECT_EQ(functionText(*out.text, "ext"), "_ext:\n");
}

// A frame of `frame` bytes beside the given parameters: an aggregate constant fills the frame
// (a function that inline assembly may call, here its own, keeps every value in a frame slot),
// and the parameters, read where the caller pushed them, go to a call.
QZIRModulePtr moduleWithFrame(uint64_t frame, const std::vector<QZIRType>& params) {
    auto module = QZIRModule::initWithName("m");
    IRFn sink(module, "sink", QZIRType::voidType(), {});
    sink.ret(sink.entry);
    IRFn f(module, "big", QZIRType::voidType(), params);
    const std::string text = "    JSR _big";
    const uint64_t constant = module->addConstant(
        QZIRConstant::stringConstantWithBytes(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end())));
    f.emit(f.entry, QZIROpcode::Asm, std::nullopt, {QZIROperand::constAggWithConstantId(constant)});
    auto layout = QZIRLayout::initWithSize(static_cast<uint32_t>(frame), 1, {});
    module->addLayout(layout);
    f.op(f.entry, QZIROpcode::Const, QZIRType::aggWithLayout(layout), {imm(u8(), 0)});
    std::vector<QZIROperand> args = {sym(sink.symbolId)};
    for (uint32_t k = 0; k < params.size(); ++k) args.push_back(use(k));
    f.emit(f.entry, QZIROpcode::Call, std::nullopt, args);
    f.ret(f.entry);
    return module;
}

TEST(FunctionEmission, FrameBudgetCountsSlotsParametersAndTheReachOfTheLastParameterByte) {
    struct Case {
        uint64_t frame;
        std::vector<QZIRType> params;
        const char* error;  // none when the frame fits
    };
    const std::vector<QZIRType> nine16(9, u16());
    std::vector<QZIRType> nineteen = nine16;
    nineteen.push_back(u8());
    const Case cases[] = {
        {100, nine16, nullptr},                           // last parameter byte at +120
        {119, {}, nullptr},                               // slots alone reach +119
        {100, nineteen, nullptr},                         // 119 together: the last parameter byte at +121
        {63, std::vector<QZIRType>(28, u16()), nullptr},  // 119 together
        {101, nineteen,
         "qz6502: function 'big' SP frame 101 + params 19 = 120 exceeds 119-byte budget; make some of "
         "its locals globals, pass fewer parameter bytes, or split the function into smaller functions"},
        {120, {},
         "qz6502: function 'big' SP frame 120 + params 0 = 120 exceeds 119-byte budget; make some of "
         "its locals globals, pass fewer parameter bytes, or split the function into smaller functions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        auto module = moduleWithFrame(c.frame, c.params);
        auto out = generate(*module);
        if (!c.error) {
            ASSERT_TRUE(out.text) << out.messages();
            EXPECT_NE(out.text->find(QZFormat("_big:\n    ADD SP, #-%lu\n", c.frame)), std::string::npos);
            continue;
        }
        EXPECT_FALSE(out.text);
        ASSERT_EQ(out.diagnostics.diagnostics().size(), 1u);
        const QZDiagnostic d = out.diagnostics.diagnostics()[0];
        EXPECT_EQ(d.message(), c.error);
        EXPECT_EQ(d.level(), QZDiagnosticLevel::Error);
        EXPECT_EQ(d.location().filename(), "<qz6502-backend>");
        EXPECT_EQ(d.location().line(), 0u);
        // Nothing of the function was written before the refusal.
        std::string into;
        std::vector<QZ6502SpillDecl> spills;
        EXPECT_FALSE(QZ6502Backend::emitFunction(*module->functions()[1], *module, plainModel(), spills, false, 0,
                                                 nullptr, 0, into, nullptr));
        EXPECT_EQ(into, "");
    }
}

// A frame over the budget is refused with the size the function would need. Only values by the
// thousand, alive at once, stop slot assignment early; the size is then a lower bound, and the
// message says so, with the same remedy.
TEST(FunctionEmission, AFrameOverTheBudgetIsReportedWithTheBytesItNeeds) {
    const char* const remedy =
        "exceeds 119-byte budget; make some of its locals globals, pass fewer parameter bytes, or split the "
        "function into smaller functions";
    struct Case {
        uint32_t values;
        std::string message;
    };
    const Case cases[] = {
        {70, std::string("qz6502: function 'big' SP frame 140 + params 0 = 140 ") + remedy},
        {200, std::string("qz6502: function 'big' SP frame 400 + params 0 = 400 ") + remedy},
        {3000, std::string("qz6502: function 'big' SP frame of at least 120 + params 0 ") + remedy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        // Every value outlives the call, so each takes two bytes of the frame.
        auto module = QZIRModule::initWithName("m");
        IRFn g(module, "g", QZIRType::voidType(), {});
        g.ret(g.entry);
        IRFn f(module, "big", QZIRType::voidType(), {});
        std::vector<QZIROperand> reads;
        for (uint32_t i = 0; i < c.values; ++i) {
            auto value = f.op(f.entry, QZIROpcode::Const, u16(), {imm(u16(), i)});
            reads.push_back(use(f.op(f.entry, QZIROpcode::Xor, u16(), {use(value), imm(u16(), 1)})));
        }
        f.emit(f.entry, QZIROpcode::Call, std::nullopt, {sym(g.symbolId)});
        f.ret(f.entry, reads);
        auto out = generate(*module);
        EXPECT_FALSE(out.text);
        ASSERT_EQ(out.diagnostics.diagnostics().size(), 1u);
        EXPECT_EQ(out.diagnostics.diagnostics()[0].message(), c.message);
    }
}

// The budget sees the frame and the parameters; bytes pushed for a call's arguments push the
// frame's slots further out, and an operand beyond +127 would only fail in the assembler.
TEST(FunctionEmission, PushesThatCarryASlotBeyondReachAreRefused) {
    for (const auto& [arguments, error] : std::vector<std::pair<int, const char*>>{
             {19, nullptr},
             {20, "qz6502: function 'f' reaches +128,SP with 20 bytes pushed, beyond the +127 reach of "
                  "stack-relative addressing (SP frame 108); the arguments of one call and the caller's frame "
                  "must fit in 127 bytes of hardware stack"}}) {
        SCOPED_TRACE(arguments);
        auto module = QZIRModule::initWithName("m");
        IRFn g(module, "g", QZIRType::voidType(), {});
        g.ret(g.entry);
        // A 107-byte aggregate at +1..+107 and a byte at +108, both alive across the call, the
        // byte passed first: the later arguments go first, then the byte is read at +108 plus
        // those bytes.
        IRFn f(module, "f", QZIRType::voidType(), {});
        auto aggregate = f.op(f.entry, QZIROpcode::AggBuild, aggOf({}, 107), {});
        auto byte = f.op(f.entry, QZIROpcode::Const, u8(), {imm(u8(), 7)});
        std::vector<QZIROperand> ops = {sym(g.symbolId), use(byte)};
        for (int k = 0; k < arguments; ++k) ops.push_back(imm(u8(), k));
        f.emit(f.entry, QZIROpcode::Call, std::nullopt, ops);
        f.emit(f.entry, QZIROpcode::Call, std::nullopt, {sym(g.symbolId), use(aggregate), use(byte)});
        f.ret(f.entry);
        auto out = generate(*module);
        if (!error) {
            EXPECT_TRUE(out.text) << out.messages();
            continue;
        }
        EXPECT_FALSE(out.text);
        EXPECT_EQ(out.messages(), std::string(error) + "\n");
    }
}

// A function whose parameter 0 is a pinned local.
QZIRModulePtr pinnedParameterModule(bool escapes, Calls calls) {
    auto module = QZIRModule::initWithName("m");
    IRFn sink(module, "sink", QZIRType::voidType(), {});
    sink.ret(sink.entry);
    IRFn f(module, "f", QZIRType::voidType(), {u16()});
    auto local = QZIRPinnedLocal::initWithName("p", u16(), 0, 0);
    local->setEscapesViaPointer(escapes);
    f.fn->frameInfo().pinnedLocals = {local};
    if (calls == Calls::Other) f.emit(f.entry, QZIROpcode::Call, std::nullopt, {sym(sink.symbolId)});
    if (calls == Calls::Itself) f.emit(f.entry, QZIROpcode::Call, std::nullopt, {sym(f.symbolId), use(0)});
    f.ret(f.entry);
    return module;
}

TEST(FunctionEmission, PinnedParameterIsCopiedIntoItsOwnHome) {
    const QZMemoryModel withStack = withSoftStack();
    struct Case {
        const char* name;
        bool escapes;
        Calls calls;
        QZMemoryModel model;
        const char* expected;  // the function text from the frame allocation to the first block
    };
    const Case cases[] = {
        {"zero page", false, Calls::None, plainModel(),
         "    LDA +3,SP\n    STA $A0\n    LDA +4,SP\n    STA $A1\n_f__bb_entry:\n"},
        {"spill slot of a leaf", true, Calls::None, plainModel(),
         "    LDA +3,SP\n    STA _spill_f_0\n    LDA +4,SP\n    STA _spill_f_0+1\n_f__bb_entry:\n"},
        {"software stack of a recursion", true, Calls::Itself, withStack,
         "    ; --- software-stack frame push ---\n"
         "    LDA #$FC\n    CMP $8A\n    LDA #$9F\n    SBC $8B\n    BCS .Lssok_0\n"
         "    JSR __qz_soft_stack_overflow\n.Lssok_0:\n"
         "    LDY #$00\n    LDA $8C\n    STA ($8A),Y\n    INY\n    LDA $8D\n    STA ($8A),Y\n"
         "    LDA $8A\n    STA $8C\n    LDA $8B\n    STA $8D\n"
         "    CLC\n    LDA $8A\n    ADC #$04\n    STA $8A\n    LDA $8B\n    ADC #$00\n    STA $8B\n"
         "    LDY #$02\n    LDA +3,SP\n    STA ($8C),Y\n"
         "    LDY #$03\n    LDA +4,SP\n    STA ($8C),Y\n"
         "_f__bb_entry:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto module = pinnedParameterModule(c.escapes, c.calls);
        auto out = generate(*module, c.model);
        ASSERT_TRUE(out.text) << out.messages();
        const std::string text = functionText(*out.text, "f");
        EXPECT_EQ(text.substr(0, text.find("_f__bb_entry:\n") + 14), std::string("_f:\n") + c.expected);
        EXPECT_EQ(text.find("STA $00\n"), std::string::npos);
    }
}

TEST(FunctionEmission, SoftwareStackFrameWarnsAndEveryReturnPopsIt) {
    const QZMemoryModel withStack = withSoftStack();
    auto module = pinnedParameterModule(true, Calls::Itself);
    auto out = generate(*module, withStack);
    ASSERT_TRUE(out.text);
    // The warning, and the note of what a level of the recursion takes.
    ASSERT_EQ(out.diagnostics.diagnostics().size(), 2u);
    EXPECT_EQ(out.diagnostics.diagnostics()[0].level(), QZDiagnosticLevel::Warning);
    EXPECT_EQ(out.diagnostics.diagnostics()[0].message(),
              "qz6502: function 'f' uses a software stack (2 bytes of locals kept in memory don't fit ZP, and it "
              "calls other functions): each call pushes and pops that frame in the [stack] region; a local that "
              "need not be one per call can be a global instead");
    EXPECT_NE(functionText(*out.text, "f")
                  .find("    ; --- software-stack frame pop ---\n"
                        "    LDY #$00\n    LDA ($8C),Y\n    PHA\n    INY\n    LDA ($8C),Y\n    TAX\n"
                        "    LDA $8C\n    STA $8A\n    LDA $8D\n    STA $8B\n    PLA\n    STA $8C\n    STX $8D\n"
                        "    RTS\n"),
              std::string::npos);
}

// The frame fits while the stack pointer is at most the region's end + 1 - the frame size: a
// 4-byte frame in $9000-$9FFF may start at $9FFC (its last byte is $9FFF), not at $9FFD. The
// bounds check runs before the push writes anything, and a frame larger than the whole region
// is refused before any text of the function is written, naming the local that cannot fit.
TEST(FunctionEmission, SoftwareStackFramesAreBoundedByTheRegion) {
    auto module = pinnedParameterModule(true, Calls::Itself);
    for (const auto& [end, fits] : std::vector<std::pair<uint16_t, bool>>{{0x9003, true}, {0x9002, false}}) {
        QZMemoryModel model = withSoftStack();
        model.setStackRangeEnd(end);
        auto out = generate(*module, model);
        EXPECT_EQ(bool(out.text), fits) << end;
        if (fits) continue;
        EXPECT_EQ(out.messages(),
                  "qz6502: the local 'p' of function 'f' takes 2 bytes, more than the 1 a software-stack frame "
                  "holds (the 3-byte [stack] region $9000-$9002 of the memory layout, less the frame's own 2): 'f' "
                  "can be entered again while it runs (it calls itself or lies on a cycle of calls), so each call "
                  "keeps its own copy there; make 'p' a global\n");
        std::string into;
        std::vector<QZ6502SpillDecl> spills;
        EXPECT_FALSE(QZ6502Backend::emitFunction(*module->functions().back(), *module, model, spills, false, 0,
                                                 nullptr, 0, into, nullptr));
        EXPECT_EQ(into, "");
    }
}

TEST(FunctionEmission, PinnedValueThatFitsNowhereIsRefused) {
    auto module = pinnedParameterModule(true, Calls::Itself);
    auto out = generate(*module);
    EXPECT_FALSE(out.text);
    EXPECT_EQ(out.messages(),
              "qz6502: function 'f' needs a software-stack frame for a local kept in memory (2 bytes) that doesn't "
              "fit ZP, but the layout declares no [stack] region: a function that calls others keeps such a local "
              "on the software stack; make the local a global, or declare a [stack] region in the layout\n");
}

TEST(FunctionEmission, AFailingFunctionDropsTheWholeModule) {
    auto module = QZIRModule::initWithName("m");
    IRFn first(module, "first", QZIRType::voidType(), {});
    first.ret(first.entry);
    IRFn second(module, "second", QZIRType::voidType(), {u8()});
    second.op(second.entry, QZIROpcode::Copy, u8(), {use(0)});
    second.ret(second.entry);
    IRFn third(module, "third", QZIRType::voidType(), {});
    third.op(third.entry, QZIROpcode::Copy, u8(), {imm(u8(), 1)});
    third.ret(third.entry);
    auto out = generate(*module);
    EXPECT_FALSE(out.text);
    // Only the second function's refusal: the third is never reached.
    EXPECT_EQ(out.messages(), "qz6502: opcode 1 not yet supported\n");
    EXPECT_FALSE(QZ6502Backend::assemblyFromModule(*module, plainModel(), nullptr));

    std::string into;
    std::vector<QZ6502SpillDecl> spills;
    EXPECT_FALSE(QZ6502Backend::emitFunction(*second.fn, *module, plainModel(), spills, false, 0, nullptr, 0, into,
                                             nullptr));
    EXPECT_EQ(into, "_second:\n    ADD SP, #-1\n_second__bb_entry:\n");
}

}  // namespace
