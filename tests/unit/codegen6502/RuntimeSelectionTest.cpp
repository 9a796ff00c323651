// Reference counting, weak references, the bank registers and inline assembly: the register
// conventions of the runtime calls, the stack-depth correction of bank save and restore, and
// the replacement of inline-assembly placeholders, with an error for one that names nothing
// usable.
#include "CodegenTestSupport.h"
#include "codegen6502/ProgramLabels.h"

namespace {

struct InlineAsmFixture : SelectionFixture {
    using SelectionFixture::SelectionFixture;

    QZIRInsnPtr inlineAsm(const std::string& text) {
        auto bytes = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
        const uint64_t constant = module->addConstant(QZIRConstant::stringConstantWithBytes(bytes));
        return f.emit(f.entry, QZIROpcode::Asm, std::nullopt, {QZIROperand::constAggWithConstantId(constant)});
    }
};

TEST(RuntimeSelection, RetainReleaseAndAutoreleasePassThePointerInAXY) {
    InlineAsmFixture x({ptr()});
    x.bench.ctx.spFrameBase[0] = 7;
    const std::string pointer = asmLines({"LDA +7,SP", "STA $93", "LDA +8,SP", "TAX", "LDA +9,SP", "TAY", "LDA $93"});
    EXPECT_EQ(x.select(x.f.emit(x.f.entry, QZIROpcode::Retain, std::nullopt, {use(0)})),
              pointer + "    JSR __qzc_retain\n");
    EXPECT_EQ(x.select(x.f.emit(x.f.entry, QZIROpcode::Release, std::nullopt, {use(0)})),
              pointer + "    JSR __qzc_release\n");
    EXPECT_EQ(x.select(x.f.emit(x.f.entry, QZIROpcode::Autorelease, std::nullopt, {use(0)})),
              pointer + "    JSR __qzc_release\n");
}

TEST(RuntimeSelection, WeakReferences) {
    InlineAsmFixture x({ptr(), ptr()});
    auto& ctx = x.bench.ctx;
    ctx.spFrameBase[0] = 7;
    ctx.zpBase[1] = 0xA0;
    // The place's three bytes (the bank selects where the runtime clears it) in $85-$87, the
    // object in A/X/Y as retain takes it.
    EXPECT_EQ(x.select(x.f.emit(x.f.entry, QZIROpcode::WeakRegister, std::nullopt, {use(0), use(1)})),
              asmLines({"LDA +7,SP", "STA $85", "LDA +8,SP", "STA $86", "LDA +9,SP", "STA $87", "LDA $A0", "STA $93",
                        "LDA $A1", "TAX", "LDA $A2", "TAY", "LDA $93", "JSR __qzc_weak_register"}));
    EXPECT_EQ(x.select(x.f.emit(x.f.entry, QZIROpcode::WeakUnregister, std::nullopt, {use(0)})),
              asmLines({"LDA +7,SP", "STA $93", "LDA +8,SP", "TAX", "LDA +9,SP", "TAY", "LDA $93",
                        "JSR __qzc_weak_unregister"}));
    EXPECT_EQ(ctx.spDelta, 0);
    // What the place is to hold (0 for an object whose dealloc runs) comes back in A/X/Y.
    auto held = x.f.emit(x.f.entry, QZIROpcode::WeakRegister, ptr(), {use(0), use(1)});
    ctx.zpBase[held->result()->valueId()] = 0xC8;
    EXPECT_EQ(x.select(held), asmLines({"LDA +7,SP", "STA $85", "LDA +8,SP", "STA $86", "LDA +9,SP", "STA $87",
                                        "LDA $A0", "STA $93", "LDA $A1", "TAX", "LDA $A2", "TAY", "LDA $93",
                                        "JSR __qzc_weak_register", "STA $C8", "TXA", "STA $C9", "TYA", "STA $CA"}));

    auto loaded = x.f.emit(x.f.entry, QZIROpcode::WeakLoad, ptr(), {use(1)});
    ctx.zpBase[loaded->result()->valueId()] = 0xC0;
    const std::string call =
        asmLines({"LDA $A0", "STA $93", "LDA $A1", "TAX", "LDA $A2", "TAY", "LDA $93", "JSR __qzc_weak_load"});
    EXPECT_EQ(x.select(loaded), call + asmLines({"STA $C0", "TXA", "STA $C1", "TYA", "STA $C2"}));
    auto oneByte = x.f.emit(x.f.entry, QZIROpcode::WeakLoad, u8(), {use(1)});
    ctx.zpBase[oneByte->result()->valueId()] = 0xC4;
    EXPECT_EQ(x.select(oneByte), call + asmLines({"STA $C4", "TXA"}));
    // A result on the software stack: each store changes Y, so the registers are parked first.
    ctx.zpBase.erase(loaded->result()->valueId());
    ctx.frameOffsets[loaded->result()->valueId()] = 0;
    EXPECT_EQ(x.select(loaded), call + asmLines({"STA $B0", "STX $B1", "STY $B2", "LDA $B0", "LDY #$02",
                                                 "STA ($8C),Y", "LDA $B1", "LDY #$03", "STA ($8C),Y", "LDA $B2",
                                                 "LDY #$04", "STA ($8C),Y"}));
}

TEST(RuntimeSelection, BankRegisters) {
    InlineAsmFixture x({u8()});
    auto& ctx = x.bench.ctx;
    ctx.spFrameBase[0] = 7;
    EXPECT_EQ(x.select(x.f.emit(x.f.entry, QZIROpcode::BankSave, std::nullopt, {})),
              asmLines({"LDA __bank_code_reg", "PHA", "LDA __bank_data_reg", "PHA"}));
    // Between save and restore every stack-relative operand is two larger.
    EXPECT_EQ(QZ6502Backend::operandForValueId(0, 0, ctx), "+9,SP");
    EXPECT_EQ(x.select(x.f.emit(x.f.entry, QZIROpcode::BankRestore, std::nullopt, {})),
              asmLines({"PLA", "STA __bank_data_reg", "PLA", "STA __bank_code_reg"}));
    EXPECT_EQ(ctx.spDelta, 0);

    auto select = [&](int64_t window, QZIROperand bank) {
        return x.select(x.f.emit(x.f.entry, QZIROpcode::BankSelectFor, std::nullopt, {imm(u8(), window), bank}));
    };
    EXPECT_EQ(select(2, imm(u8(), 5)), asmLines({"LDA #$05", "STA __bank_data_reg"}));
    EXPECT_EQ(select(1, use(0)), asmLines({"LDA +7,SP", "STA __bank_code_reg"}));
    EXPECT_EQ(select(3, imm(u8(), 5)), "");
}

TEST(RuntimeSelection, InlineAssemblyPlaceholders) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"a local in zero page", "lda {{QZLOCAL:1}}", asmLines({"; inline asm", "lda $A2"})},
        {"a local in a spill slot", "sta {{QZLOCAL:2}}+1", asmLines({"; inline asm", "sta _spill_f_2+1"})},
        {"two on one line, replacements of other lengths",
         "lda {{QZLOCAL:2}}\n  adc {{QZLOCAL:1}} ; {{QZLOCAL:1}}",
         asmLines({"; inline asm", "lda _spill_f_2", "  adc $A2 ; $A2"})},
        {"an instance variable", "lda {{QZIVAR:3:4}}", asmLines({"; inline asm", "lda ___sdata_C+4"})},
        {"blank lines go, indentation stays", "\n\tldx #0\n\n  inx\n", asmLines({"; inline asm", "\tldx #0", "  inx"})},
        {"no placeholder: the text as it stands", "nop ; {{QZLOCAL:x}}",
         asmLines({"; inline asm", "nop ; {{QZLOCAL:x}}"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InlineAsmFixture x({u8(), u8(), u16()});
        // Symbol 0 is the function itself; the static instance gets id 3.
        for (int k = 0; k < 2; ++k) x.module->addSymbol(QZIRSymbol::dataGlobalWithName("g", u8(), false, false, false));
        x.module->addSymbol(QZIRSymbol::dataGlobalWithName("__sdata_C", u8(), false, false, false));
        x.bench.ctx.zpBase[1] = 0xA2;
        x.bench.ctx.spillLabels[2] = "_spill_f_2";
        EXPECT_EQ(x.select(x.inlineAsm(c.text)), c.expected);
    }
}

// A block with its qz place stands between two marks that name it, so that an error qza finds in
// the text can be told at the block.
TEST(RuntimeSelection, InlineAssemblyWithItsPlaceIsMarked) {
    InlineAsmFixture x({u8()});
    QZIRInsnPtr block = x.inlineAsm("  ldx #0\n.loop:\n  dex");
    block->setDbgLoc({std::make_shared<const std::string>("dir/p.qz"), 12, 5});
    EXPECT_EQ(x.select(block),
              "    ; inline asm from dir/p.qz:12:5\n      ldx #0\n    .loop~a1:\n      dex\n    ; end of inline asm\n");
}

TEST(RuntimeSelection, UnresolvablePlaceholdersAreErrors) {
    InlineAsmFixture x({u8()});
    x.bench.ctx.spFrameBase[0] = 7;
    x.bench.ctx.frameOffsets[1] = 0;
    const std::pair<const char*, const char*> cases[] = {
        {"lda {{QZLOCAL:0}}", "{{QZLOCAL:0}}"},  // a hardware-stack slot has no fixed address
        {"lda {{QZLOCAL:1}}", "{{QZLOCAL:1}}"},  // nor has a software-stack slot
        {"lda {{QZLOCAL:99999999999999999999}}", "{{QZLOCAL:99999999999999999999}}"},
        {"lda {{QZIVAR:5:0}}", "{{QZIVAR:5:0}}"},
    };
    for (const auto& [text, placeholder] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(x.select(x.inlineAsm(text)),
                  QZFormat("refused: qz6502: function 'f' has an inline-assembly placeholder %s that cannot be resolved",
                           placeholder));
        EXPECT_EQ(x.bench.out, "");
    }
}

TEST(RuntimeSelection, InlineAssemblyNamingARuntimeNameOfAGlobalIsAnError) {
    // Beside the globals heap_end, tmp, count and _count, the plain name heap_end is the
    // runtime's own and _count the label of count (neither global has an alias), while tmp is
    // the global's alias.
    InlineAsmFixture x({u8()});
    x.module->addSymbol(QZIRSymbol::dataGlobalWithName("heap_end", u8(), false, false, false));
    x.module->addSymbol(QZIRSymbol::dataGlobalWithName("tmp", u8(), false, false, false));
    x.module->addSymbol(QZIRSymbol::dataGlobalWithName("count", u8(), false, false, false));
    x.module->addSymbol(QZIRSymbol::dataGlobalWithName("_count", u8(), false, false, false));
    const QZ6502DefinedNames names(*x.module);
    x.bench.ctx.definedNames = &names;
    EXPECT_EQ(x.select(x.inlineAsm("lda heap_end\nsta tmp")),
              "refused: qz6502: inline assembly in 'f' names 'heap_end', which is a name the 6502 runtime uses for "
              "its own symbol, not the global 'heap_end': rename the global");
    EXPECT_EQ(x.bench.out, "");
    // The plain name of '_count' would be the label of 'count'.
    EXPECT_EQ(x.select(x.inlineAsm("lda _count")),
              "refused: qz6502: inline assembly in 'f' names '_count', which is the label of 'count', not the global "
              "'_count': rename the global");
    // The global's own label, the other global, a comment, and names that only contain it pass.
    for (const char* text : {"lda _heap_end$0", "lda tmp ; heap_end", "lda xheap_end", "lda heap_end2", "lda count"})
        EXPECT_EQ(x.select(x.inlineAsm(text)), asmLines({"; inline asm", text})) << text;
}

TEST(RuntimeSelection, MalformedInstructionsWriteNothing) {
    InlineAsmFixture x({ptr()});
    x.bench.ctx.spFrameBase[0] = 7;
    EXPECT_EQ(x.select(x.f.emit(x.f.entry, QZIROpcode::Asm, std::nullopt, {})), "");
    const std::vector<uint8_t> invalid = {'n', 'o', 'p', 0xC3};
    const uint64_t bad =
        x.module->addConstant(QZIRConstant::stringConstantWithBytes(std::make_shared<std::vector<uint8_t>>(invalid)));
    EXPECT_EQ(x.select(x.f.emit(x.f.entry, QZIROpcode::Asm, std::nullopt, {QZIROperand::constAggWithConstantId(bad)})),
              "");
    auto bare = QZIRInsn::make(QZIROpcode::Retain, nullptr, std::vector<QZIROperand>{use(0)}, 0);
    EXPECT_EQ(x.select(bare), "");
}

}  // namespace
