// Call selection: argument pushes with the stack-depth correction, the result convention, the
// argument drop in ADD SP steps, caller saves around every kind of direct call, cross-bank and
// indirect calls.
#include "CodegenTestSupport.h"

namespace {

struct Caller {
    QZIRModulePtr module = QZIRModule::initWithName("m");
    std::unique_ptr<IRFn> callee, caller;

    Caller(QZIRType calleeResult, std::vector<QZIRType> callerParams) {
        callee = std::make_unique<IRFn>(module, "g", calleeResult, std::vector<QZIRType>{});
        callee->ret(callee->entry);
        caller = std::make_unique<IRFn>(module, "f", QZIRType::voidType(), std::move(callerParams));
    }

    std::string body() {
        auto out = generate(*module);
        EXPECT_TRUE(out.text) << out.messages();
        return out.text ? blockBody(*out.text, "_f__bb_entry") : "";
    }
};

TEST(CallSelection, ArgumentsArePushedLastFirstWithTheDepthCorrection) {
    Caller c(QZIRType::voidType(), {u8(), u16()});
    c.caller->emit(c.caller->entry, QZIROpcode::Call, std::nullopt, {sym(c.callee->symbolId), use(0), use(1)});
    c.caller->ret(c.caller->entry);
    // The parameters lie where f's caller pushed them: b's bytes at +4/+5 and a's at +3 all read
    // as +5 once the earlier pushes are counted.
    EXPECT_EQ(c.body(), "    LDA +5,SP\n    PHA\n    LDA +5,SP\n    PHA\n    LDA +5,SP\n    PHA\n"
                        "    JSR _g\n    ADD SP, #3\n");
}

TEST(CallSelection, ThreeHundredArgumentBytesAreDroppedInSignedByteSteps) {
    Caller c(QZIRType::voidType(), {});
    std::vector<QZIROperand> args = {sym(c.callee->symbolId)};
    for (int k = 0; k < 75; ++k) args.push_back(imm(u32(), k));
    c.caller->emit(c.caller->entry, QZIROpcode::Call, std::nullopt, args);
    c.caller->ret(c.caller->entry);
    const std::string body = c.body();
    EXPECT_NE(body.find("    JSR _g\n    ADD SP, #127\n    ADD SP, #127\n    ADD SP, #46\n"), std::string::npos);
    // The last argument goes first, its most significant byte leading.
    EXPECT_EQ(body.rfind("    LDA #$00\n    PHA\n    LDA #$00\n    PHA\n    LDA #$00\n    PHA\n    LDA #$4A\n    PHA\n", 0),
              0u);
}

TEST(CallSelection, ResultsComeFromRegistersOrStaging) {
    struct Case {
        const char* name;
        QZIRType type;
        std::string expected;
    };
    std::string f64;
    // The results, which no call outlives, live in zero page.
    for (int i = 0; i < 8; ++i) f64 += QZFormat("    LDA $%02X\n    STA $%02X\n", 0xB0 + i, 0xA0 + i);
    const Case cases[] = {
        {"I32 in A, X, Y and $89", i32(),
         "    JSR _g\n    STA $A0\n    TXA\n    STA $A1\n    TYA\n    STA $A2\n    LDA $89\n    STA $A3\n"},
        {"pointer in A, X and Y", ptr(), "    JSR _g\n    STA $A0\n    TXA\n    STA $A1\n    TYA\n    STA $A2\n"},
        {"F64 from $B0 upwards", QZIRType::f64Type(), "    JSR _g\n" + f64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Caller call(c.type, {});
        call.caller->op(call.caller->entry, QZIROpcode::Call, c.type, {sym(call.callee->symbolId)});
        call.caller->ret(call.caller->entry);
        EXPECT_EQ(call.body(), c.expected);
    }
}

// A struct wider than the staging bytes comes back in the result room, declared as wide as the
// widest such result. One nothing reads stays there; one read later is copied at once into a
// home outside the hardware stack (a static slot here, since f cannot be entered again).
TEST(CallSelection, AggregateResultsBeyondTheStagingAreaComeThroughTheResultRoom) {
    auto layout = QZIRLayout::initWithSize(20, 1, {});
    const QZIRType type = QZIRType::aggWithLayout(layout);
    {
        Caller call(type, {});
        call.module->addLayout(layout);
        call.caller->op(call.caller->entry, QZIROpcode::Call, type, {sym(call.callee->symbolId)});
        call.caller->ret(call.caller->entry);
        auto out = generate(*call.module);
        ASSERT_TRUE(out.text) << out.messages();
        EXPECT_EQ(blockBody(*out.text, "_f__bb_entry"), "    JSR _g\n");
        EXPECT_NE(out.text->find("__qz_struct_result: .space 20\n"), std::string::npos);
    }
    {
        Caller call(type, {ptr()});
        call.module->addLayout(layout);
        auto result = call.caller->op(call.caller->entry, QZIROpcode::Call, type, {sym(call.callee->symbolId)});
        call.caller->emit(call.caller->entry, QZIROpcode::Call, std::nullopt, {sym(call.callee->symbolId)});
        call.caller->emit(call.caller->entry, QZIROpcode::Store, std::nullopt, {use(0), use(result), use(0)});
        call.caller->ret(call.caller->entry);
        const std::string body = call.body();
        EXPECT_EQ(body.find("    JSR _g\n    LDA #<_spill_f_"), 0u) << body;
        EXPECT_NE(body.find("    LDA #<(__qz_struct_result)\n    STA $87\n    LDA #>(__qz_struct_result)\n    STA $88\n"
                            "    LDY #$00\n.Lcopy_0:\n    LDA ($87),Y\n    STA ($85),Y\n    INY\n    CPY #$14\n"),
                  std::string::npos)
            << body;
        EXPECT_EQ(body.find("PHA"), std::string::npos) << body;
    }
}

// A pinned U16 local in zero page at $A0, live across a call of each direct kind: a banked or
// cloaked callee is an ordinary function too and may use the same zero page.
TEST(CallSelection, LiveZeroPageBytesAreSavedAroundEveryDirectCall) {
    for (QZIROpcode opcode : {QZIROpcode::Call, QZIROpcode::CallCloaked, QZIROpcode::CallBanked}) {
        SCOPED_TRACE(static_cast<int>(opcode));
        Caller c(u8(), {});
        auto local = c.caller->value(u16(), c.caller->entry);
        c.caller->fn->frameInfo().pinnedLocals = {QZIRPinnedLocal::initWithName("x", u16(), 0, local->valueId())};
        // Neither the call's result nor an argument whose last use is the call is saved: no call
        // outlives them, so they live in zero page after x, the result in the dead argument's byte.
        auto arg = c.caller->op(c.caller->entry, QZIROpcode::Const, u8(), {imm(u8(), 5)});
        auto result = c.caller->op(c.caller->entry, opcode, u8(), {sym(c.callee->symbolId), use(arg)});
        (void)result;
        c.caller->op(c.caller->entry, QZIROpcode::Add, u16(), {use(local), use(local)});
        c.caller->ret(c.caller->entry);
        const std::string body = c.body();
        EXPECT_NE(body.find("    LDA $A0\n    PHA\n    LDA $A1\n    PHA\n"
                            "    LDA $A2\n    PHA\n    JSR _g\n    STA $A2\n    ADD SP, #1\n"
                            "    PLA\n    STA $A1\n    PLA\n    STA $A0\n"),
                  std::string::npos)
            << body;
    }
}

TEST(CallSelection, CrossBankCallsGoThroughTheTrampoline) {
    Caller c(QZIRType::voidType(), {});
    c.caller->emit(c.caller->entry, QZIROpcode::Call, std::nullopt, {sym(c.callee->symbolId)});
    c.caller->ret(c.caller->entry);
    const QZ6502BankMap banks = {{"f", 0}, {"g", 2}};
    struct Case {
        uint64_t currentBank;
        const char* call;
    };
    const Case cases[] = {
        {0, "    LDA #<_g\n    STA _qcall_vec\n    LDA #>_g\n    STA _qcall_vec+1\n    LDA #$02\n    STA _qc_bank\n"
            "    JSR _qcall\n"},
        {2, "    JSR _g\n"},
    };
    for (const Case& k : cases) {
        std::string into;
        std::vector<QZ6502SpillDecl> spills;
        ASSERT_TRUE(QZ6502Backend::emitFunction(*c.caller->fn, *c.module, plainModel(), spills, true, k.currentBank,
                                                &banks, 0, into, nullptr));
        EXPECT_EQ(blockBody(into, "_f__bb_entry"), k.call);
    }
}

TEST(CallSelection, IndirectAndVirtualCalls) {
    Caller c(QZIRType::voidType(), {ptr()});
    c.caller->emit(c.caller->entry, QZIROpcode::CallIndirect, std::nullopt, {use(0)});
    c.caller->emit(c.caller->entry, QZIROpcode::VTblDispatch, std::nullopt, {use(0), imm(u8(), 84)});
    c.caller->ret(c.caller->entry);
    auto out = generate(*c.module);
    ASSERT_TRUE(out.text) << out.messages();
    // The stub comes once, right after the header and before the first function, although the
    // call is in the second.
    EXPECT_EQ(out.text->find("__qz_indjmp:\n    JMP ($85)\n_g:\n"), out.text->find("__qz_indjmp:"));
    EXPECT_EQ(out.text->rfind("; Generated by QZ6502Backend — DO NOT EDIT\n\n__qz_indjmp:\n", 0), 0u);
    EXPECT_EQ(blockBody(*out.text, "_f__bb_entry"),
              // the pointer read where f's caller pushed it, at +3
              "    LDA +3,SP\n    STA $85\n    LDA +4,SP\n    STA $86\n    JSR __qz_indjmp\n"
              // the receiver pushed as the first argument, then the object's bank selected
              "    LDA +5,SP\n    PHA\n    LDA +5,SP\n    PHA\n    LDA +5,SP\n    PHA\n"
              "    LDA +8,SP\n    STA __bank_data_reg\n"
              "    LDY #$00\n    LDA (+6,SP),Y\n    STA $85\n    INY\n    LDA (+6,SP),Y\n    STA $86\n"
              "    LDY #$FC\n    LDA ($85),Y\n    INY\n    LDA ($85),Y\n    PHA\n    INY\n    LDA ($85),Y\n"
              "    STA $86\n    PLA\n    STA $85\n    JSR __qz_indjmp\n    ADD SP, #3\n");
}

TEST(CallSelection, VirtualSlotBeyondAByteIndexIsRefused) {
    Caller c(QZIRType::voidType(), {ptr()});
    c.caller->emit(c.caller->entry, QZIROpcode::VTblDispatch, std::nullopt, {use(0), imm(u8(), 85)});
    c.caller->ret(c.caller->entry);
    auto out = generate(*c.module);
    EXPECT_FALSE(out.text);
    EXPECT_EQ(out.messages(),
              "qz6502: vtable slot 85 exceeds the 85-method 8-bit index limit (slot*3 must fit a byte)\n");
}

}  // namespace
