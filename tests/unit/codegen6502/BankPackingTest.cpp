// Code-bank packing: the size estimate of assembly text, the functions that must stay in main
// memory, next-fit packing into banks, the error for a function larger than the window, and the
// banked text with one origin per bank and cross-bank calls through the trampoline.
#include "CodegenTestSupport.h"

namespace {

QZMemoryModel bankedModel(uint16_t windowStart, uint16_t windowEnd) {
    QZMemoryModel model;
    model.setName(std::string("qz"));
    model.setMainRegionRanges(QZMakeRangeList({{0x2400, 0x5FFF}}));
    model.setEntryAddress(0x2400);
    model.setHasBanking(true);
    model.setBankWindowStart(windowStart);
    model.setBankWindowEnd(windowEnd);
    model.setCodeBankReg(0xD5C0);
    return model;
}

// A function whose rendered text measures exactly `estimate` bytes: RTS makes 1 (the function
// has no frame), the inline ".space" the rest.
std::unique_ptr<IRFn> sizedFunction(const QZIRModulePtr& module, const std::string& name, uint64_t estimate) {
    auto f = std::make_unique<IRFn>(module, name, QZIRType::voidType(), std::vector<QZIRType>{});
    const std::string text = QZFormat(".space %lu", estimate - 1);
    auto bytes = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
    const uint64_t constant = module->addConstant(QZIRConstant::stringConstantWithBytes(bytes));
    f->emit(f->entry, QZIROpcode::Asm, std::nullopt, {QZIROperand::constAggWithConstantId(constant)});
    f->ret(f->entry);
    return f;
}

TEST(BankPacking, SizeEstimateOfAssemblyLines) {
    const std::pair<const char*, uint64_t> cases[] = {
        {"    LDA #$01", 2},         {"    LDA $80", 2},         {"    LDA $0080", 3},
        {"    STA $D01A,X", 3},      {"    LDA +3,SP", 2},       {"    LDA (+3,SP),Y", 2},
        {"    JMP ($85)", 3},        {"    JSR _f", 3},          {"    LDA _g", 3},
        {"    BNE .L1", 5},          {"    bne .L1", 5},         {"    PSH #4", 2},
        {"    ADD SP, #2", 2},       {"    RTS", 1},             {"    RTS ; done", 1},
        {"_f:", 0},                  {"loop: INX", 1},         {"    ; only a comment", 0},
        {"    .byte $01,$02,$03", 3}, {"    .word _a,_b", 4},   {"    .space 10", 10},
        {"    .space 0x10", 16},     {"    .space $10", 0},      {"    .space 010", 8},
        {"    .org $6000", 0},       {"x: ; comment", 0},      {"    .space -5", 0},
        {"", 0},
    };
    for (const auto& [text, bytes] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(QZ6502Backend::asmByteSize(text), bytes);
    }
    EXPECT_EQ(QZ6502Backend::asmByteSize("_f:\n    PSH #0\n    LDA #$01\n    RTS\n"), 5u);
}

TEST(BankPacking, NextFitInModuleOrder) {
    struct Case {
        const char* name;
        std::vector<uint64_t> estimates;
        uint16_t windowEnd;
        bool eachOwnBank;
        std::vector<uint64_t> banks;
    };
    const Case cases[] = {
        {"6144 bytes per bank: a later small function never goes back", {3000, 3000, 100, 1000, 40}, 0x7FFF, false,
         {1, 1, 1, 2, 2}},
        {"a third of 200 opens the second bank", {3000, 3000, 200, 1000, 40}, 0x7FFF, false, {1, 1, 2, 2, 2}},
        {"one bank per function when asked", {10, 10, 10}, 0x7FFF, true, {1, 2, 3}},
        {"a 2048-byte window holds 2048", {1000, 1000, 100}, 0x67FF, false, {1, 1, 2}},
        {"a 2049-byte window holds 1", {10, 10}, 0x6800, false, {1, 2}},
        {"between capacity and window: alone in its bank", {100, 7000, 100}, 0x7FFF, false, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto module = QZIRModule::initWithName("m");
        IRFn main(module, "main", QZIRType::voidType(), {});
        main.ret(main.entry);
        std::vector<std::unique_ptr<IRFn>> functions;
        for (size_t k = 0; k < c.estimates.size(); ++k)
            functions.push_back(sizedFunction(module, QZFormat("f%lu", k), c.estimates[k]));
        QZMemoryModel model = bankedModel(0x6000, c.windowEnd);
        model.setBankEachUserFunction(c.eachOwnBank);
        auto packing = QZ6502Backend::packCodeBanks(*module, model, nullptr);
        ASSERT_TRUE(packing);
        EXPECT_EQ(packing->bankMap.at("main"), 0u);
        std::vector<uint64_t> banks;
        for (const auto& f : functions) banks.push_back(packing->bankMap.at(f->fn->name()));
        EXPECT_EQ(banks, c.banks);
        EXPECT_EQ(packing->bankCount, c.banks.back());
    }
}

TEST(BankPacking, EntryAndAddressTakenFunctionsStayInMainMemory) {
    auto module = QZIRModule::initWithName("m");
    auto first = sizedFunction(module, "first", 100);
    auto taken = sizedFunction(module, "taken", 100);
    auto other = sizedFunction(module, "other", 100);
    const uint64_t global = module->addSymbol(QZIRSymbol::dataGlobalWithName("g", u8(), false, false, false));
    IRFn user(module, "user", QZIRType::voidType(), {});
    user.op(user.entry, QZIROpcode::AddrOf, ptr(), {sym(taken->symbolId)});
    user.op(user.entry, QZIROpcode::AddrOf, ptr(), {sym(global)});
    // Each call counts 16 bytes more for the trampoline it may become.
    user.emit(user.entry, QZIROpcode::Call, std::nullopt, {sym(other->symbolId)});
    user.ret(user.entry);
    EXPECT_EQ(QZ6502Backend::mustStayUnbankedFunctionsIn(*module), (std::set<std::string>{"taken"}));
    // Without a "main", the first function with blocks is the entry.
    auto packing = QZ6502Backend::packCodeBanks(*module, bankedModel(0x6000, 0x7FFF), nullptr);
    ASSERT_TRUE(packing);
    EXPECT_EQ(packing->bankMap, (QZ6502BankMap{{"first", 0}, {"taken", 0}, {"other", 1}, {"user", 1}}));
    EXPECT_EQ(packing->codeBankReg, 0xD5C0);
}

// A block that uses a function's label as a value (a dispatch table's .word, the halves of its
// address) takes the function's address: a block of any bank may jump through it, so the
// function stays in main memory. A JSR or JMP to it does not: that is a call.
TEST(BankPacking, AFunctionABlockUsesAsAValueStaysInMainMemory) {
    auto module = QZIRModule::initWithName("m");
    auto first = sizedFunction(module, "first", 100);
    auto listed = sizedFunction(module, "listed", 100);
    auto halved = sizedFunction(module, "halved", 100);
    auto called = sizedFunction(module, "called", 100);
    auto tmp = sizedFunction(module, "tmp", 100);
    IRFn user(module, "user", QZIRType::voidType(), {});
    auto cased = sizedFunction(module, "cased", 100);
    // qza reaches a label by a name in another case (".word _CASED" is cased's address).
    const std::string text =
        "    JSR _called\n    JMP _called\n.table: .word _listed, _tmp$0, _CASED\n    LDA #<_halved\n";
    auto bytes = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
    const uint64_t constant = module->addConstant(QZIRConstant::stringConstantWithBytes(bytes));
    user.emit(user.entry, QZIROpcode::Asm, std::nullopt, {QZIROperand::constAggWithConstantId(constant)});
    user.ret(user.entry);
    EXPECT_EQ(QZ6502Backend::mustStayUnbankedFunctionsIn(*module), (std::set<std::string>{"listed", "halved", "tmp", "cased"}));
}

// Every access through a pointer selects the pointer's bank once banking is on, which makes a
// function of many such accesses far longer than it renders without banking: the packing sizes
// it as emitted, so no bank's text outgrows the window (2048 bytes: no reserve). Each function
// here is about 930 bytes without banking and 1470 with it: two would share a bank on the first
// measure and overflow it.
TEST(BankPacking, BanksHoldTheirFunctionsAsEmittedWithBanking) {
    auto module = QZIRModule::initWithName("m");
    IRFn main(module, "main", QZIRType::voidType(), {});
    main.ret(main.entry);
    std::vector<std::unique_ptr<IRFn>> functions;
    for (int k = 0; k < 4; ++k) {
        auto f = std::make_unique<IRFn>(module, QZFormat("g%d", k), QZIRType::voidType(),
                                        std::vector<QZIRType>{ptr(), ptr()});
        for (int n = 0; n < 36; ++n) {
            auto sum = f->op(f->entry, QZIROpcode::Add, u8(),
                             {use(f->op(f->entry, QZIROpcode::Load, u8(), {use(0)})),
                              use(f->op(f->entry, QZIROpcode::Load, u8(), {use(1)}))});
            f->emit(f->entry, QZIROpcode::Store, std::nullopt, {use(0), use(sum)});
        }
        f->ret(f->entry);
        functions.push_back(std::move(f));
    }
    const QZMemoryModel model = bankedModel(0x6000, 0x67FF);
    auto out = generate(*module, model);
    ASSERT_TRUE(out.text) << out.messages();
    const std::string& text = *out.text;
    size_t banks = 0;
    for (size_t start = text.find("    .org $6000\n"); start != std::string::npos; ++banks) {
        const size_t end = text.find("    .org $6000\n", start + 1);
        const std::string bank = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_LE(QZ6502Backend::asmByteSize(bank), 2048u) << bank.substr(0, 200);
        start = end;
    }
    EXPECT_GE(banks, 2u);
}

TEST(BankPacking, AFunctionLargerThanTheWindowIsRefused) {
    auto module = QZIRModule::initWithName("m");
    IRFn main(module, "main", QZIRType::voidType(), {});
    main.ret(main.entry);
    auto huge = sizedFunction(module, "huge", 9000);
    auto out = generate(*module, bankedModel(0x6000, 0x7FFF));
    EXPECT_FALSE(out.text);
    EXPECT_EQ(out.messages(),
              "qz6502: function 'huge' (~9000 bytes) exceeds the 8192-byte code bank: a function's code must fit in "
              "one bank; split the function into smaller functions\n");
}

TEST(BankPacking, BankedTextHasOneOriginPerBankAndCallsAcrossThroughTheTrampoline) {
    auto module = QZIRModule::initWithName("m");
    auto a = sizedFunction(module, "a", 5000);
    auto b = sizedFunction(module, "b", 5000);
    IRFn dealloc(module, "C$dealloc", QZIRType::voidType(), {});
    dealloc.ret(dealloc.entry);
    IRFn main(module, "main", QZIRType::voidType(), {});
    main.emit(main.entry, QZIROpcode::Call, std::nullopt, {sym(a->symbolId)});
    main.emit(main.entry, QZIROpcode::Call, std::nullopt, {sym(b->symbolId)});
    main.ret(main.entry);
    auto vtable = QZIRSymbol::vTableWithName("C$vtbl", nullptr);
    vtable->vtableEntryNames = {"b", "main"};
    module->addSymbol(vtable);
    auto out = generate(*module, bankedModel(0x6000, 0x7FFF));
    ASSERT_TRUE(out.text) << out.messages();
    const std::string& text = *out.text;
    auto at = [&](const std::string& piece) { return text.find(piece); };
    EXPECT_NE(at(asmLines({"LDA #<_a", "STA _qcall_vec", "LDA #>_a", "STA _qcall_vec+1", "LDA #$01", "STA _qc_bank",
                           "JSR _qcall", "LDA #<_b", "STA _qcall_vec", "LDA #>_b", "STA _qcall_vec+1", "LDA #$02",
                           "STA _qc_bank", "JSR _qcall"})),
              std::string::npos);
    // Unbanked code, then the data, then the banks in order, each with its origin.
    const size_t data = at("; Module data\n");
    const size_t bank1 = at("; --- code bank 1 (via $D5C0) ---\n    .org $6000\n_a:\n");
    const size_t bank2 = at("; --- code bank 2 (via $D5C0) ---\n    .org $6000\n_b:\n");
    EXPECT_LT(at("_main:\n"), data);
    EXPECT_LT(data, bank1);
    EXPECT_LT(bank1, bank2);
    EXPECT_NE(bank2, std::string::npos);
    EXPECT_NE(at("_C$vtbl:\n    .byte $02\n    .word _b\n    .byte $00\n    .word _main\n"), std::string::npos);
    EXPECT_NE(at("__dbank_C$dealloc = $02\n"), std::string::npos);
    // The small dealloc fits behind b in bank 2: the text holds no third bank.
    EXPECT_EQ(at("code bank 3"), std::string::npos);
}

}  // namespace
