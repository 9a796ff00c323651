// Terminators and the phi copies they write on each edge: jumps, the two-way branch, returns with
// the result convention, and the parallel assignment of a block's phis.
#include "CodegenTestSupport.h"

namespace {

TEST(Terminators, ConditionalBranchSkipsOneJumpAndNumbersItsLabel) {
    auto module = QZIRModule::initWithName("m");
    IRFn f(module, "f", QZIRType::voidType(), {boolean()});
    auto yes = f.block("yes"), no = f.block("no");
    f.emit(f.entry, QZIROpcode::CondBranch, std::nullopt, {use(0), blk(yes), blk(no)});
    f.emit(yes, QZIROpcode::CondBranch, std::nullopt, {use(0), blk(no), blk(no)});
    f.ret(no);
    auto out = generate(*module);
    ASSERT_TRUE(out.text);
    EXPECT_EQ(blockBody(*out.text, "_f__bb_entry"),
              "    LDA +3,SP\n    LDA +3,SP\n    BEQ .Lcbsk_0\n    JMP _f__yes\n.Lcbsk_0:\n    JMP _f__no\n");
    EXPECT_NE(out.text->find("    BEQ .Lcbsk_1\n"), std::string::npos);
}

TEST(Terminators, ReturnsStageTheirResultAndLoadTheRegisters) {
    auto agg16 = QZIRLayout::initWithSize(16, 1, {}), agg17 = QZIRLayout::initWithSize(17, 1, {});
    struct Case {
        const char* name;
        QZIRType type;
        bool immediate;
        std::string expected;  // from the staging to RTS, or the refusal
        bool refused = false;
    };
    // A plain parameter is returned from where the caller pushed it (+3 up); the struct
    // parameter, copied into a home of its own, from zero page.
    std::string stage16;
    for (int i = 0; i < 16; ++i) stage16 += QZFormat("    LDA $%02X\n    STA $%02X\n", 0xA0 + i, 0xB0 + i);
    // 17 bytes do not fit below the staging bytes, so that parameter's home starts at $C0, and
    // the result is copied from there into the result room.
    const std::string room17 =
        "    LDA #$C0\n    STA $87\n    LDA #$00\n    STA $88\n    LDA #<(__qz_struct_result)\n    STA $85\n"
        "    LDA #>(__qz_struct_result)\n    STA $86\n    LDY #$00\n.Lcopy_1:\n    LDA ($87),Y\n    STA ($85),Y\n"
        "    INY\n    CPY #$11\n    BNE .Lcopy_1\n";
    const Case cases[] = {
        {"U16 value", u16(), false, "    LDA +3,SP\n    STA $B0\n    LDA +4,SP\n    STA $B1\n"
                                    "    LDX $B1\n    LDA $B0\n    RTS\n"},
        {"I32 value", i32(), false,
         "    LDA +3,SP\n    STA $B0\n    LDA +4,SP\n    STA $B1\n    LDA +5,SP\n    STA $B2\n    LDA +6,SP\n"
         "    STA $B3\n    LDA $B3\n    STA $89\n    LDY $B2\n    LDX $B1\n    LDA $B0\n    RTS\n"},
        {"pointer value", ptr(), false,
         "    LDA +3,SP\n    STA $B0\n    LDA +4,SP\n    STA $B1\n    LDA +5,SP\n    STA $B2\n"
         "    LDY $B2\n    LDX $B1\n    LDA $B0\n    RTS\n"},
        {"16-byte aggregate stays staged", QZIRType::aggWithLayout(agg16), false, stage16 + "    RTS\n"},
        {"I16 immediate", i16(), true, "    LDX #$12\n    LDA #$34\n    RTS\n"},
        {"17-byte aggregate goes to the result room", QZIRType::aggWithLayout(agg17), false, room17 + "    RTS\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto module = QZIRModule::initWithName("m");
        module->addLayout(agg16);
        module->addLayout(agg17);
        IRFn f(module, "f", c.type, c.immediate ? std::vector<QZIRType>{} : std::vector<QZIRType>{c.type});
        f.ret(f.entry, {c.immediate ? imm(c.type, 0x1234) : use(0)});
        auto out = generate(*module);
        if (c.refused) {
            EXPECT_FALSE(out.text);
            EXPECT_EQ(out.messages(), c.expected + "\n");
            continue;
        }
        ASSERT_TRUE(out.text) << out.messages();
        const std::string body = functionText(*out.text, "f");
        const size_t start = body.find("_f__bb_entry:\n") + 14;
        EXPECT_EQ(body.substr(start), c.expected);
    }
}

TEST(Terminators, UnreachableAndRefusedTerminators) {
    auto module = QZIRModule::initWithName("m");
    IRFn f(module, "f", QZIRType::voidType(), {});
    f.emit(f.entry, QZIROpcode::Unreachable, std::nullopt, {});
    auto out = generate(*module);
    ASSERT_TRUE(out.text);
    EXPECT_EQ(functionText(*out.text, "f"), "_f:\n_f__bb_entry:\n    BRK\n");

    auto refused = QZIRModule::initWithName("m");
    IRFn g(refused, "g", QZIRType::voidType(), {u8()});
    g.emit(g.entry, QZIROpcode::Switch, std::nullopt, {use(0)});
    auto failed = generate(*refused);
    EXPECT_FALSE(failed.text);
    EXPECT_EQ(failed.messages(), "qz6502: opcode 57 not yet supported\n");
}

// A loop header with phis x, y; `backEdge` gives their incoming operands from the latch.
struct PhiLoop {
    QZIRModulePtr module = QZIRModule::initWithName("m");
    IRFn f{module, "f", QZIRType::voidType(), {u8(), u8()}};
    QZIRBlockPtr header = f.block("header");
    QZIRBlockPtr latch = f.block("latch");
    QZIRInsnPtr x = f.emit(header, QZIROpcode::Phi, u8(), {});
    QZIRInsnPtr y = f.emit(header, QZIROpcode::Phi, u8(), {});

    std::string latchBody(QZIROperand toX, QZIROperand toY) {
        f.emit(f.entry, QZIROpcode::Branch, std::nullopt, {blk(header)});
        f.emit(header, QZIROpcode::CondBranch, std::nullopt, {use(x->result()), blk(latch), blk(latch)});
        f.emit(latch, QZIROpcode::Branch, std::nullopt, {blk(header)});
        x->setOperands({blk(f.entry), use(0), blk(latch), toX});
        y->setOperands({blk(f.entry), use(1), blk(latch), toY});
        auto out = generate(*module);
        EXPECT_TRUE(out.text) << out.messages();
        return out.text ? blockBody(*out.text, "_f__latch") : "";
    }
};

TEST(PhiCopies, IndependentCopiesRunInListOrder) {
    PhiLoop loop;
    const std::string body = loop.latchBody(use(0), QZIROperand::immIWithType(u8(), 7));
    EXPECT_EQ(body.find("PHA"), std::string::npos);
    EXPECT_NE(body.find("    LDA #$07\n    STA "), std::string::npos);
    EXPECT_LT(body.find("    LDA +3,SP\n"), body.find("    LDA #$07\n"));
}

TEST(PhiCopies, ACopyWaitsUntilNoOtherCopyReadsWhatItOverwrites) {
    PhiLoop loop;
    // x := 7 and y := x: y must take x's old value, so x is written after y, without the stack.
    const std::string body = loop.latchBody(QZIROperand::immIWithType(u8(), 7), use(loop.x->result()));
    EXPECT_EQ(body, "    LDA $A0\n    STA $A1\n    LDA #$07\n    STA $A0\n    JMP _f__header\n");
}

TEST(PhiCopies, PhisThatReadEachOtherAreAssignedInParallel) {
    PhiLoop loop;
    const std::string body = loop.latchBody(use(loop.y->result()), use(loop.x->result()));
    // x lives at $A0 and y at $A1 (no call outlives them). Both old values are pushed before
    // either phi is written, then pulled back crosswise: y takes the old x, x the old y.
    EXPECT_EQ(body, "    LDA $A1\n    PHA\n    LDA $A0\n    PHA\n"
                    "    PLA\n    STA $A1\n    PLA\n    STA $A0\n    JMP _f__header\n");
}

}  // namespace
