// Module assembly: the header lines, the region directive, the banked layout, the indirect-jump
// stub, the choice of the entry function and the data section after the code.
#include "CodegenTestSupport.h"

namespace {

// Builds a model from its main ranges, an optional name and the entry address. A missing name and
// an empty one stay distinct, and the header prints them differently. Banking is left for the
// caller to set.
QZMemoryModel modelWithRanges(QZRangeList ranges, std::optional<std::string> name, uint16_t entry) {
    QZMemoryModel model;
    model.setMainRegionRanges(QZMakeRangeList(std::move(ranges)));
    model.setName(std::move(name));
    model.setEntryAddress(entry);
    return model;
}

// The module is empty, so the whole output is the header and can be compared exactly. The memory
// model and region lines depend on the main ranges: without them only the header and a blank line
// remain, even when banking is set.
TEST(ModuleAssembly, HeaderAndRegionLines) {
    auto empty = QZIRModule::initWithName("m");
    // The banking flag alone does not select the banked layout. Without a window start this model
    // prints the same region lines as an unbanked one.
    QZMemoryModel bankingWithoutWindow = modelWithRanges({{0x2000, 0x9BFF}}, "xe", 0x2000);
    bankingWithoutWindow.setHasBanking(true);
    // The opposite gap: banking and a window start, but no main ranges.
    QZMemoryModel bankingWithoutRanges;
    bankingWithoutRanges.setHasBanking(true);
    bankingWithoutRanges.setBankWindowStart(0x4000);
    struct Case {
        const char* name;
        QZMemoryModel model;
        std::string expected;
    };
    // Ranges are printed in the order given, separated by commas, and addresses with four
    // hexadecimal digits, as $0600 shows.
    const Case cases[] = {
        {"no main ranges", plainModel(), kHeader + "\n"},
        {"banking needs main ranges", bankingWithoutRanges, kHeader + "\n"},
        {"two ranges", modelWithRanges({{0x2000, 0x9BFF}, {0xA000, 0xBFFF}}, "xl", 0x2000),
         kHeader + "; memory model: xl (entry $2000)\n.code_regions $2000-$9BFF, $A000-$BFFF\n\n"},
        {"unnamed model", modelWithRanges({{0x2000, 0x9BFF}}, std::nullopt, 0x2000),
         kHeader + "; memory model: (unnamed) (entry $2000)\n.code_regions $2000-$9BFF\n\n"},
        {"empty name", modelWithRanges({{0x2000, 0x9BFF}}, "", 0x0600),
         kHeader + "; memory model:  (entry $0600)\n.code_regions $2000-$9BFF\n\n"},
        {"banking flag without a window", bankingWithoutWindow,
         kHeader + "; memory model: xe (entry $2000)\n.code_regions $2000-$9BFF\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = generate(*empty, c.model);
        ASSERT_TRUE(out.text);
        EXPECT_EQ(*out.text, c.expected);
    }
}

// With ranges, the banking flag and both ends of a window, the region directive is replaced by a
// comment and the code follows without an origin. The function makes an indirect call, which is
// what would call for the stub.
TEST(ModuleAssembly, BankedLayoutKeepsTheEntryInMainMemoryWithoutTheStub) {
    auto module = QZIRModule::initWithName("m");
    IRFn f(module, "f", QZIRType::voidType(), {ptr()});
    f.emit(f.entry, QZIROpcode::CallIndirect, std::nullopt, {use(0)});
    f.ret(f.entry);
    QZMemoryModel banked = modelWithRanges({{0x2000, 0x5FFF}}, "qz", 0x2000);
    banked.setHasBanking(true);
    banked.setBankWindowStart(0x6000);
    banked.setBankWindowEnd(0x9FFF);
    auto out = generate(*module, banked);
    ASSERT_TRUE(out.text) << out.messages();
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // output begins with the text. What follows the function's label is left open.
    EXPECT_EQ(out.text->rfind(kHeader +
                                  "; memory model: qz (entry $2000)\n"
                                  "; (banked: unified .code_regions provided by the runtime harness — task #121)\n\n"
                                  "; --- unbanked code + data (continues the harness region flow — no .org) ---\n"
                                  "    .part function 'f'\n"
                                  "_f:\n",
                              0),
              0u);
    // The colon limits the search to a definition of the label.
    EXPECT_EQ(out.text->find("__qz_indjmp:"), std::string::npos);
    // The indirect call stores 0 in _qc_bank first and then goes through __qz_indcall.
    EXPECT_NE(out.text->find("    LDA #$00\n    STA _qc_bank\n    JSR __qz_indcall\n"), std::string::npos);
    // The four leading spaces matter: the layout's own comment line contains the word .org, and a
    // search without them would find it there.
    EXPECT_EQ(out.text->find("    .org"), std::string::npos);
}

// With main ranges, each function and global of the main region opens with a ".part" line
// naming it as its writer knows it and where it was declared, so that qza can say what fills
// the region; the strings and the tables are one part each. The runtime and main fill the start
// of the first range, so a global larger than the largest of the other ranges is refused at its
// declaration, even where the first range is larger; one that fills that range exactly is placed.
TEST(ModuleAssembly, MainRegionPartsAndGlobalsTooLargeForIt) {
    const auto file = std::make_shared<const std::string>("prog.qz");
    auto module = QZIRModule::initWithName("m");
    IRFn method(module, "Box$fill", QZIRType::voidType(), {});
    // The declaration supplies the file, line and column of the .part line. The part is named
    // Box.fill, while the label keeps the $ of the function's name.
    method.fn->setDeclaration({file, 7, 5});
    method.ret(method.entry);
    // 0x1000 bytes, or 4096. This one size is tried against both models below, so only the ranges
    // decide the outcome.
    auto table = QZIRSymbol::dataGlobalWithName(
        "table", QZIRType::aggWithLayout(QZIRLayout::initWithSize(0x1000, 1, {})), false, false, false);
    table->declaration = {file, 2, 4};
    module->addSymbol(table);
    module->addSymbol(QZIRSymbol::stringLitWithName("str0", std::make_shared<std::vector<uint8_t>>(
                                                                 std::vector<uint8_t>{'H', 0})));
    module->addSymbol(QZIRSymbol::stringLitWithName("str1", std::make_shared<std::vector<uint8_t>>(
                                                                 std::vector<uint8_t>{'i', 0})));
    // The second range, $4000 to $4FFF, holds exactly 4096 bytes. The first has just 1024, so the
    // table can be placed only by the size of the second.
    const QZMemoryModel fits = modelWithRanges({{0x2000, 0x23FF}, {0x4000, 0x4FFF}}, "m", 0x2000);
    auto out = generate(*module, fits);
    ASSERT_TRUE(out.text) << out.messages();
    EXPECT_NE(out.text->find("    .part function 'Box.fill' (prog.qz:7:5)\n_Box$fill:\n"), std::string::npos);
    EXPECT_NE(out.text->find("    .part global 'table' (prog.qz:2:4)\n_table: .space 4096\n"), std::string::npos);
    // The second string's label comes directly after the first string's bytes, with no .part line
    // between them.
    EXPECT_NE(out.text->find("    .part string literals\n_str0: .byte $48,$00\n_str1:"), std::string::npos);

    // The first range has 16384 bytes, which would hold the table, but it does not count. The
    // second ends at $6FFE and has 4095 bytes, one too few.
    const QZMemoryModel tooSmall = modelWithRanges({{0x2000, 0x5FFF}, {0x6000, 0x6FFE}}, "m", 0x2000);
    auto refused = generate(*module, tooSmall);
    EXPECT_FALSE(refused.text);
    // Exactly one diagnostic is expected, so the refusal must not set off further errors.
    ASSERT_EQ(refused.diagnostics.diagnostics().size(), 1u);
    const auto error = refused.diagnostics.diagnostics().front();
    EXPECT_EQ(error.message(),
              "qz6502: global 'table' takes 4096 bytes, more than the 4095 one global can take in the 6502's main "
              "memory (the range $6000-$6FFE; the runtime and 'main' fill the start of $2000-$5FFF), where the "
              "program's data lives: create it with new in main, on the heap, which has banks of its own");
    EXPECT_EQ(error.location().filename(), "prog.qz");
    EXPECT_EQ(error.location().line(), 2);
}

// The default model has no main ranges, so no .part lines appear and the text can be compared in
// full. Each function gets its own label and then one for its entry block.
TEST(ModuleAssembly, FunctionsInModuleOrderWithLabelsAndDirectCalls) {
    auto module = QZIRModule::initWithName("m");
    IRFn helper(module, "f", QZIRType::voidType(), {});
    helper.ret(helper.entry);
    IRFn main(module, "main", QZIRType::voidType(), {});
    main.emit(main.entry, QZIROpcode::Call, std::nullopt, {sym(helper.symbolId)});
    main.ret(main.entry);
    auto out = generate(*module);
    ASSERT_TRUE(out.text);
    EXPECT_EQ(*out.text, kHeader + "\n_f:\n_f__bb_entry:\n    RTS\n\n"
                                   "_main:\n_main__bb_entry:\n    JSR _f\n    RTS\n\n");
    EXPECT_EQ(out.text->find("_qcall"), std::string::npos);
}

// The module grows step by step, and each step changes the answer: no function gives null, then
// the first function with a body is chosen, and finally a main with a body.
TEST(ModuleAssembly, EntryFunction) {
    auto module = QZIRModule::initWithName("m");
    EXPECT_EQ(QZ6502Backend::entryFunctionOf(*module), nullptr);
    auto declaredMain = QZIRFunction::initWithName("main", QZIRType::voidType(), {}, QZIRBlock::init());
    // Without blocks this main is only a declaration, so its name must not make it the entry.
    declaredMain->blocks().clear();
    module->addFunction(declaredMain);
    IRFn first(module, "first", QZIRType::voidType(), {});
    first.ret(first.entry);
    EXPECT_EQ(QZ6502Backend::entryFunctionOf(*module), first.fn);
    IRFn main(module, "main", QZIRType::voidType(), {});
    main.ret(main.entry);
    // A main with a body wins although first was added before it.
    EXPECT_EQ(QZ6502Backend::entryFunctionOf(*module), main.fn);
}

// The data follows in a fixed order: spill slots, globals and strings, vtables, the __dbank_
// constants and last the plain-name aliases of the globals.
TEST(ModuleAssembly, DataSectionFollowsTheCode) {
    auto module = QZIRModule::initWithName("m");
    IRFn f(module, "f", QZIRType::voidType(), {});
    auto local = f.value(u16(), f.entry);
    auto pinned = QZIRPinnedLocal::initWithName("x", u16(), 0, local->valueId());
    // The local's address may be held by a pointer, so it needs bytes in memory. Here it gets a
    // static slot of two bytes, the size of a u16.
    pinned->setEscapesViaPointer(true);
    f.fn->frameInfo().pinnedLocals = {pinned};
    f.ret(f.entry);
    auto counter = QZIRSymbol::dataGlobalWithName("counter", u16(), false, false, false);
    // Initial bytes are written as they stand, low byte first, so these two make the word $1234.
    counter->initialBytes = std::vector<uint8_t>{0x34, 0x12};
    module->addSymbol(counter);
    auto wide = QZIRSymbol::dataGlobalWithName("wide", u32(), false, false, false);
    // One initial byte for a four-byte type: the remaining three are filled with zeros.
    wide->initialBytes = std::vector<uint8_t>{0x07};
    module->addSymbol(wide);
    module->addSymbol(QZIRSymbol::dataGlobalWithName("buffer", QZIRType::aggWithLayout(QZIRLayout::initWithSize(100, 1, {})),
                                                     false, false, false));
    // Without a type there is no size to reserve, so this global gets no data line. Its alias is
    // still written.
    module->addSymbol(QZIRSymbol::dataGlobalWithName("untyped", std::nullopt, false, false, false));
    module->addSymbol(QZIRSymbol::stringLitWithName("str0", std::make_shared<std::vector<uint8_t>>(
                                                                 std::vector<uint8_t>{'H', 'i', 0})));
    auto vtable = QZIRSymbol::vTableWithName("C$vtbl", nullptr);
    // Each entry takes three bytes, a $00 byte and then a word with the method's address. The
    // empty name keeps its place as $0000, so C$n remains the third entry.
    vtable->vtableEntryNames = {"C$m", "", "C$n"};
    module->addSymbol(vtable);
    IRFn dealloc(module, "C$dealloc", QZIRType::voidType(), {});
    dealloc.ret(dealloc.entry);
    auto out = generate(*module);
    ASSERT_TRUE(out.text) << out.messages();
    // If the marker is missing, find returns npos and substr throws, which fails the test. The
    // comparison runs to the end of the output, so extra lines at the end are caught too.
    const std::string data = out.text->substr(out.text->find("; Pinned-local spill slots"));
    EXPECT_EQ(data,
              "; Pinned-local spill slots\n"
              "_spill_f_1: .space 2\n"
              "; Module data\n"
              "_counter: .byte $34,$12\n"
              "_wide: .byte $07,$00,$00,$00\n"
              "_buffer: .space 100\n"
              "_str0: .byte $48,$69,$00\n"
              "_C$vtbl:\n"
              "    .byte $00\n    .word _C$m\n"
              "    .byte $00\n    .word $0000\n"
              "    .byte $00\n    .word _C$n\n"
              "__dbank_C$dealloc = $00\n"
              "counter = _counter\n"
              "wide = _wide\n"
              "buffer = _buffer\n"
              "untyped = _untyped\n");
}

// A global named like an instruction in any case keeps only its underscored label: the
// assembler cannot take "cmp = _cmp", and support code never names it. Registers and other
// words are names to the assembler and keep their alias.
TEST(ModuleAssembly, GlobalsNamedLikeInstructionsGetNoAlias) {
    auto module = QZIRModule::initWithName("m");
    // The first three names are instructions in lower, upper and mixed case. The other four are
    // registers and directive words.
    for (const char* name : {"cmp", "LDA", "Psh", "x", "a", "org", "byte"})
        module->addSymbol(QZIRSymbol::dataGlobalWithName(name, u16(), false, false, false));
    auto out = generate(*module);
    ASSERT_TRUE(out.text) << out.messages();
    // Comparing everything from the first label on also proves that cmp, LDA and Psh have no alias
    // line, while all seven keep their storage.
    const std::string data = out.text->substr(out.text->find("_cmp: "));
    EXPECT_EQ(data,
              "_cmp: .space 2\n_LDA: .space 2\n_Psh: .space 2\n_x: .space 2\n_a: .space 2\n"
              "_org: .space 2\n_byte: .space 2\n"
              "x = _x\na = _a\norg = _org\nbyte = _byte\n");
}

}  // namespace
