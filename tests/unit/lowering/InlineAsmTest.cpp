// Inline assembly blocks: one Asm instruction each, its text a constant of the module, with the
// names of frame-resident locals and the receiver replaced by placeholders.
#include <gtest/gtest.h>

#include "FrameTestSupport.h"
#include "lowering/AsmIdentifiers.h"

namespace {

// The texts of the Asm instructions of function f, in order, and their clobber masks.
struct AsmSeen {
    std::vector<std::string> texts;
    std::vector<int64_t> clobbers;
    std::vector<uint64_t> constantIds;
};

AsmSeen asmOf(const LoweredProgram& lowered, const std::string& name) {
    AsmSeen seen;
    auto function = functionNamed(lowered, name);
    if (!function) return seen;
    for (const auto& block : function->blocks()) {
        for (const auto& insn : block->instructions()) {
            if (!insn->is(QZIROpcode::Asm)) continue;
            auto constant = lowered.module->constantForId(insn->operands()[0].constantId);
            seen.texts.emplace_back(constant->stringBytes->begin(), constant->stringBytes->end());
            seen.clobbers.push_back(insn->operands()[1].intValue);
            seen.constantIds.push_back(insn->operands()[0].constantId);
        }
    }
    return seen;
}

struct AsmCase {
    const char* name;
    const char* source;  // function "f"
    const char* text;    // the text of its one block
};

const AsmCase kAsmCases[] = {
    // Nothing of the function is in the frame: the lines as they stand in the source, line k of
    // the text k lines below the `asm` keyword (the keyword's own line is empty here), each
    // indented to its column.
    {"plain_text", "void f(void) {\n    asm {\n LDA #$01\n STA $D5F0\n }\n}\n", "\n LDA #$01\n STA $D5F0"},
    // A local named in the text is replaced by its slot's value (parameter %0, memory %1, slot
    // %2); the same name in the comment stays, and so do mnemonics, labels and digits. The
    // front end hands over each line as its tokens separated by blanks, a label's colon kept on it.
    {"local_and_comment",
     "void f(u8 a) {\n    u8 x = a;\n    asm {\n loop: LDA x ; x again\n STA $D5F0 }\n}\n",
     "\n loop: LDA {{QZLOCAL:2}} ; x again\n STA $D5F0"},
    // A parameter is addressed in place: its own value id.
    {"parameter", "void f(u8 a) {\n    asm { LDA a }\n}\n", "          LDA {{QZLOCAL:0}}"},
    // A comment on the last line runs to the end of the text.
    {"trailing_comment", "void f(u8 a) {\n    asm { LDA a ; a\n}\n}\n", "          LDA {{QZLOCAL:0}} ; a"},
    // A local may be named like an instruction: the first word of a line (after a label) is the
    // mnemonic and stays; only operands name storage.
    {"mnemonic_named_locals",
     "void f(u8 lda) {\n    u8 STA = lda;\n    asm {\n STA: LDA lda\n STA STA\n lda STA }\n}\n",
     "\n STA: LDA {{QZLOCAL:0}}\n STA {{QZLOCAL:2}}\n lda {{QZLOCAL:2}}"},
    // A name after '.' is a label, whatever local shares it.
    {"dot_label_named_like_a_local",
     "void f(u8 a) {\n    u8 loop = a;\n    asm {\n .loop: DEC loop\n BNE .loop }\n}\n",
     "\n .loop: DEC {{QZLOCAL:2}}\n BNE .loop"},
    // After " : " a statement starts again: its first word is its mnemonic.
    {"statements_joined_on_a_line", "void f(u8 sta) {\n    asm { LDA sta : sta sta }\n}\n",
     "          LDA {{QZLOCAL:0}} : sta {{QZLOCAL:0}}"},
    // Letters that are digits of a number ("$0c", "$f", "%1") stay, beside locals of their name.
    {"hex_digits_beside_locals", "void f(u8 c) {\n    u8 f = c;\n    asm {\n LDA #$0c\n STA c\n LDA #$f : STA f }\n}\n",
     "\n LDA #$0c\n STA {{QZLOCAL:0}}\n LDA #$f : STA {{QZLOCAL:2}}"},
    // X or Y after ',' at the end of an operand or before ')' is the index register, in either
    // case; alone, the same letters are the locals.
    {"index_registers_beside_locals",
     "void f(u8 x) {\n    u8 y = x;\n    asm {\n LDA x,X\n LDA y, y\n lda (x),y\n lda (y,x)\n STA y }\n}\n",
     "\n LDA {{QZLOCAL:0}},X\n LDA {{QZLOCAL:2}},y\n lda ( {{QZLOCAL:0}} ),y\n lda ( {{QZLOCAL:2}},x )\n STA {{QZLOCAL:2}}"},
    // "__self" outside a method stays as written.
    {"self_outside_method", "void f(u8 a) {\n    asm { LDA a\n LDX __self }\n}\n", "          LDA {{QZLOCAL:0}}\n LDX __self"},
    // Quoted text goes to qza as written, quotes included: a ';', a '}', a " : " and names in it
    // stay text, and so do leading blanks and a backslash (qza reads no escapes). Beside it the
    // parameters a, x and y are reached, and X, Y and the accumulator stay registers.
    {"quoted_text_keeps_semicolon_brace_and_names",
     "void f(u8 a, u8 x, u8 y) {\n    asm {\n .string \"A;B} a x\"\n LDA a ; a\n }\n}\n",
     "\n .string \"A;B} a x\"\n LDA {{QZLOCAL:0}} ; a"},
    {"quoted_blanks_and_backslash_stay", "void f(u8 a) {\n    asm {\n .string \"  HI\\n\"\n .string \"C:\\\"\n }\n}\n",
     "\n .string \"  HI\\n\"\n .string \"C:\\\""},
    {"quoted_colon_is_no_statement_break", "void f(u8 a) {\n    asm { .string \"x : sta\" : STA a }\n}\n",
     "          .string \"x : sta\" : STA {{QZLOCAL:0}}"},
    {"round_block_with_closers_in_quotes", "void f(u8 a) {\n    asm (( .string \"))\" : LDA a ))\n}\n",
     "           .string \"))\" : LDA {{QZLOCAL:0}}"},
    // A character literal is its code, a quote or a ';' as well.
    {"character_literals_are_codes", "void f(u8 x) {\n    asm { CMP #';' : LDA #'\"' : STA x }\n}\n",
     "          CMP #59 : LDA #34 : STA {{QZLOCAL:0}}"},
    {"registers_beside_a_x_y",
     "void f(u8 a, u8 x, u8 y) {\n    asm {\n LDA a,X\n STA y,Y\n LDA (x),Y\n ASL\n TAX\n LDY x\n STA (a,x)\n }\n}\n",
     "\n LDA {{QZLOCAL:0}},X\n STA {{QZLOCAL:2}},Y\n LDA ( {{QZLOCAL:1}} ),Y\n ASL\n TAX\n LDY {{QZLOCAL:1}}\n STA ( {{QZLOCAL:0}},x )"},
};

class InlineAsm : public testing::TestWithParam<AsmCase> {};

TEST_P(InlineAsm, TextWithPlaceholders) {
    const AsmCase& c = GetParam();
    LoweredProgram lowered = lowerSource(c.source);
    ASSERT_TRUE(lowered.module);
    EXPECT_TRUE(lowered.notes().empty()) << lowered.notes().front();
    EXPECT_TRUE(lowered.verifierErrors.empty()) << lowered.verifierErrors.front();
    AsmSeen seen = asmOf(lowered, "f");
    ASSERT_EQ(1u, seen.texts.size());
    EXPECT_EQ(c.text, seen.texts[0]);
}

INSTANTIATE_TEST_SUITE_P(Blocks, InlineAsm, testing::ValuesIn(kAsmCases),
                         [](const testing::TestParamInfo<AsmCase>& info) { return std::string(info.param.name); });

// Two blocks with the same text keep a constant each; the Asm instruction threads the memory
// token and carries the clobber mask unchanged.
TEST(InlineAsmBlocks, EachBlockHasItsOwnConstantAndThreadsMemory) {
    LoweredProgram lowered = lowerSource("void f(void) {\n    asm { NOP }\n    asm { NOP }\n}\n");
    ASSERT_TRUE(lowered.module);
    AsmSeen seen = asmOf(lowered, "f");
    ASSERT_EQ(2u, seen.texts.size());
    EXPECT_EQ(seen.texts[0], seen.texts[1]);
    EXPECT_NE(seen.constantIds[0], seen.constantIds[1]);
    std::vector<std::string> expected = {"%1 = Asm #cpool:0, #" + std::to_string(seen.clobbers[0]) + ":I16, %0",
                                         "%2 = Asm #cpool:1, #" + std::to_string(seen.clobbers[1]) + ":I16, %1"};
    EXPECT_EQ(expected, insnLines(lowered, "f"));
}

TEST(InlineAsmBlocks, ClobberMaskIsCarried) {
    LoweredProgram lowered = lowerSource("void f(void) {\n    asm { NOP }\n}\n");
    ASSERT_TRUE(lowered.program);
    // The mask the front end recorded on the node travels unchanged.
    auto function = functionNamed(lowered, "f");
    ASSERT_TRUE(function);
    const auto& decl = static_cast<const QZFunctionDeclNode&>(*lowered.program->declarations()[0]);
    const auto& node = static_cast<const QZAsmBlockNode&>(*decl.body()->statements()[0]);
    AsmSeen seen = asmOf(lowered, "f");
    ASSERT_EQ(1u, seen.clobbers.size());
    EXPECT_EQ(node.userClobbers(), seen.clobbers[0]);
}

// A name means at the block what it means in qz code there: a local declared after the block
// does not hide the global for the block above it.
TEST(InlineAsmBlocks, ALocalDeclaredAfterTheBlockLeavesTheGlobal) {
    LoweredProgram lowered = lowerClean(
        "u8 count;\nvoid f(void) {\n    asm { INC count }\n    u8 count = 5;\n    asm { INC count }\n}\n");
    AsmSeen seen = asmOf(lowered, "f");
    ASSERT_EQ(2u, seen.texts.size());
    EXPECT_EQ("          INC count", seen.texts[0]);
    EXPECT_EQ(0u, seen.texts[1].find("          INC {{QZLOCAL:")) << seen.texts[1];
}

// An empty block still makes one instruction, with an empty text.
TEST(InlineAsmBlocks, EmptyBlock) {
    LoweredProgram lowered = lowerSource("void f(u8 a) {\n    u8 x = a;\n    asm { }\n}\n");
    ASSERT_TRUE(lowered.module);
    AsmSeen seen = asmOf(lowered, "f");
    ASSERT_EQ(1u, seen.texts.size());
    EXPECT_EQ("", seen.texts[0]);
}

}  // namespace

namespace {

// Inside an instance method "__self" is the receiver (its first parameter). (An instance
// variable named in the block is refused by the analysis: it has no fixed address.)
TEST(InlineAsmInMethods, SelfIsTheReceiver) {
    LoweredProgram lowered = lowerClean("class C {\n    u8 n;\n"
                                                 "    void poke() {\n        asm { LDA __self\n STA $D5F0 }\n    }\n}\n");
    ASSERT_TRUE(lowered.module);
    AsmSeen seen = asmOf(lowered, "C$poke");
    ASSERT_EQ(1u, seen.texts.size());
    EXPECT_EQ("              LDA {{QZLOCAL:0}}\n STA $D5F0", seen.texts[0]);
}

// Inside a static method an instance variable is one of the static instance: its symbol and
// the variable's byte offset, counting the 2-byte vtable pointer first.
TEST(InlineAsmInMethods, StaticMethodNamesStaticInstanceVariables) {
    LoweredProgram lowered = lowerClean("class C {\n    u16 a;\n    u8 n;\n"
                                                 "    static void poke() {\n        asm { LDA n\n STA a }\n    }\n}\n");
    ASSERT_TRUE(lowered.module);
    auto symbols = lowered.module->symbols();
    uint64_t data = symbols.size();
    for (uint64_t i = 0; i < symbols.size(); ++i) {
        if (symbols[i]->name == "__sdata_C") data = i;
    }
    ASSERT_LT(data, symbols.size());
    AsmSeen seen = asmOf(lowered, "C$poke");
    ASSERT_EQ(1u, seen.texts.size());
    std::string id = std::to_string(data);
    EXPECT_EQ("              LDA {{QZIVAR:" + id + ":4}}\n STA {{QZIVAR:" + id + ":2}}", seen.texts[0]);
}

// Text from the source is not trusted to be plain ASCII: NUL bytes and the bytes of multi-byte
// characters end a name and are copied as they stand, never read past the end.
TEST(InlineAsmText, NulAndNonAsciiBytesAreCopied) {
    const std::string line("LDA x\0y\xC3\xA9z ; w", 14);
    std::set<std::string> words;
    qzCollectAsmIdentifiers(line, words);
    EXPECT_EQ((std::set<std::string>{"LDA", "x", "y", "z"}), words);

    QZIRLowering lowering;
    lowering.pinnedLocals["x"] = QZIRPinnedLocal::initWithName("x", QZIRType::u8Type(), 0, 7);
    lowering.pinnedLocals["w"] = QZIRPinnedLocal::initWithName("w", QZIRType::u8Type(), 1, 8);
    EXPECT_EQ(std::string("LDA {{QZLOCAL:7}}\0y\xC3\xA9z ; w", 26), lowering.asmTextWithPlaceholders(line));
    EXPECT_EQ(std::string("\0;", 2), lowering.asmTextWithPlaceholders(std::string("\0;", 2)));
}

}  // namespace
