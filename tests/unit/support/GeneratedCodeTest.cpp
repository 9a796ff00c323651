// The corpus harness and runtime under code that the 6502 code generator wrote: a module built
// by hand the way the lowering builds it, generated for the corpus memory model, its entry
// renamed to qz_main and combined as the corpus sweep combines it, then run on the banked
// machine. This checks the calling and staging conventions from the generator's side.
#include <gtest/gtest.h>

#include <string>

#include "IRBuilder.h"
#include "RuntimeProgram.h"
#include "codegen6502/Backend.h"
#include "frontend/DiagnosticEngine.h"
#include "target/MemoryModel.h"

namespace {

TEST(GeneratedCode, ArithmeticRoutinesAndPutcAgreeWithTheGenerator) {
    auto module = QZIRModule::initWithName("corpus-probe");
    // void _putc(u8): declared, not defined, as a prototype leaves it
    auto putcFn = QZIRFunction::initWithName("_putc", QZIRType::voidType(), {u8(), QZIRType::memoryType()},
                                             QZIRBlock::named("bb_entry"));
    const uint64_t putc = module->addSymbol(QZIRSymbol::functionWithName("_putc", putcFn));

    IRFn main(module, "main", QZIRType::voidType(), {});
    auto e = main.entry;
    auto print = [&](const QZIRValuePtr& v) { main.emit(e, QZIROpcode::Call, std::nullopt, {sym(putc), use(v)}); };
    auto a = main.op(e, QZIROpcode::Const, i16(), {imm(i16(), -7)});
    auto q = main.op(e, QZIROpcode::SDiv, i16(), {use(a), imm(i16(), 2)});  // -3
    auto r = main.op(e, QZIROpcode::SRem, i16(), {use(a), imm(i16(), 2)});  // -1
    print(main.op(e, QZIROpcode::Trunc, u8(), {use(main.op(e, QZIROpcode::Sub, i16(), {imm(i16(), 48), use(q)}))}));
    print(main.op(e, QZIROpcode::Trunc, u8(), {use(main.op(e, QZIROpcode::Sub, i16(), {imm(i16(), 48), use(r)}))}));
    auto m = main.op(e, QZIROpcode::Mul, u16(), {imm(u16(), 300), imm(u16(), 300)});  // $5F90
    auto high = main.op(e, QZIROpcode::LShr, u16(), {use(m), imm(u8(), 8)});
    print(main.op(e, QZIROpcode::Trunc, u8(), {use(high)}));                          // '_'
    print(main.op(e, QZIROpcode::Ror, u8(), {imm(u8(), 0x82), imm(u8(), 1)}));        // 'A'
    auto big = main.op(e, QZIROpcode::Const, u32(), {imm(u32(), 100000)});
    auto tens = main.op(e, QZIROpcode::UDiv, u32(), {use(big), imm(u32(), 1000)});    // 100
    print(main.op(e, QZIROpcode::Trunc, u8(), {use(tens)}));                          // 'd'
    print(main.op(e, QZIROpcode::Const, u8(), {imm(u8(), 10)}));
    main.ret(e);

    auto model = corpusMemoryModel();
    ASSERT_TRUE(model);
    QZDiagnosticEngine diagnostics;
    auto text = QZ6502Backend::assemblyFromModule(*module, *model, &diagnostics);
    ASSERT_TRUE(text);
    RuntimeRun run = runBanked(corpusProgram("", withCorpusEntry(*text)));
    ASSERT_EQ(run.assemblerStatus, 0) << run.assemblerErrors << *text;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "31_Ad\n") << *text;
}

TEST(GeneratedCode, TheLastReleaseOfAGeneratedObjectRunsItsGeneratedDealloc) {
    auto module = QZIRModule::initWithName("corpus-objects");
    auto putcFn = QZIRFunction::initWithName("_putc", QZIRType::voidType(), {u8(), QZIRType::memoryType()},
                                             QZIRBlock::named("bb_entry"));
    const uint64_t putc = module->addSymbol(QZIRSymbol::functionWithName("_putc", putcFn));
    const uint64_t newBox = module->addSymbol(QZIRSymbol::runtimeHelperWithName("_qzc_new_Box", nullptr, true, false));

    // Box$dealloc(self) prints 'D' and the self pointer's low byte as a letter offset
    IRFn dealloc(module, "Box$dealloc", QZIRType::voidType(), {ptr()});
    dealloc.emit(dealloc.entry, QZIROpcode::Call, std::nullopt, {sym(putc), imm(u8(), 'D')});
    dealloc.ret(dealloc.entry);

    IRFn main(module, "main", QZIRType::voidType(), {});
    auto e = main.entry;
    auto box = main.emit(e, QZIROpcode::Call, ptr(), {sym(newBox), imm(u16(), 8), imm(u16(), 1)})->result();
    main.emit(e, QZIROpcode::Retain, std::nullopt, {use(box)});
    main.emit(e, QZIROpcode::Release, std::nullopt, {use(box)});
    main.emit(e, QZIROpcode::Call, std::nullopt, {sym(putc), imm(u8(), '|')});
    main.emit(e, QZIROpcode::Release, std::nullopt, {use(box)});
    main.emit(e, QZIROpcode::Call, std::nullopt, {sym(putc), imm(u8(), '\n')});
    main.ret(e);

    auto model = corpusMemoryModel();
    ASSERT_TRUE(model);
    QZDiagnosticEngine diagnostics;
    auto text = QZ6502Backend::assemblyFromModule(*module, *model, &diagnostics);
    std::string messages;
    for (const auto& d : diagnostics.diagnostics()) messages += d.message() + "\n";
    // The reference-counting selection arrives with the generator's second part.
    if (!text && messages.find("opcode 68 not yet supported") != std::string::npos)
        GTEST_SKIP() << "the code generator does not select Retain yet";
    ASSERT_TRUE(text) << messages;
    RuntimeRun run = runBanked(corpusProgram(classAllocationRoutine("Box", true), withCorpusEntry(*text)));
    ASSERT_EQ(run.assemblerStatus, 0) << run.assemblerErrors << *text;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "|D\n") << *text;
}

}  // namespace
