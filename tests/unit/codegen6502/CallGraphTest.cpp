// Which functions can be entered again while they run: a direct cycle, a call through a function
// pointer to a function whose address is taken, a call through a method table slot, a release
// that may run a dealloc; and what a dealloc's own releases do not count for.
#include "CodegenTestSupport.h"
#include "codegen6502/CallGraph.h"

TEST(CallGraph, FunctionsOnCyclesAreReentrant) {
    auto module = QZIRModule::initWithName("m");
    IRFn main(module, "main", QZIRType::voidType(), {});
    IRFn even(module, "even", QZIRType::voidType(), {});
    IRFn odd(module, "odd", QZIRType::voidType(), {});
    IRFn leaf(module, "leaf", QZIRType::voidType(), {});
    IRFn viaPointer(module, "viaPointer", QZIRType::voidType(), {});
    IRFn method(module, "K$visit", QZIRType::voidType(), {ptr()});
    IRFn dealloc(module, "K$dealloc", QZIRType::voidType(), {ptr()});
    IRFn releaser(module, "drop", QZIRType::voidType(), {ptr()});

    main.emit(main.entry, QZIROpcode::Call, std::nullopt, {sym(even)});
    main.emit(main.entry, QZIROpcode::Call, std::nullopt, {sym(leaf)});
    main.ret(main.entry);
    even.emit(even.entry, QZIROpcode::Call, std::nullopt, {sym(odd)});
    even.ret(even.entry);
    odd.emit(odd.entry, QZIROpcode::Call, std::nullopt, {sym(even)});
    odd.ret(odd.entry);
    leaf.ret(leaf.entry);
    // Takes its own address and calls through a pointer.
    auto self = viaPointer.op(viaPointer.entry, QZIROpcode::AddrOf, ptr(), {sym(viaPointer)});
    viaPointer.emit(viaPointer.entry, QZIROpcode::CallIndirect, std::nullopt, {use(self)});
    viaPointer.ret(viaPointer.entry);
    // The method in slot 0 of a table dispatches through slot 0 again.
    method.emit(method.entry, QZIROpcode::VTblDispatch, std::nullopt,
                {use(0), QZIROperand::immIWithType(u8(), 0)});
    method.ret(method.entry);
    auto table = QZIRSymbol::functionWithName("K$vtable", nullptr);
    table->kind = QZIRSymbolKind::VTable;
    table->vtableEntryNames = {"K$visit"};
    module->addSymbol(table);
    // A dealloc's release is put off by the runtime, so it does not reach the dealloc again; a
    // release elsewhere may run the dealloc, which calls back.
    dealloc.emit(dealloc.entry, QZIROpcode::Release, std::nullopt, {use(0)});
    dealloc.emit(dealloc.entry, QZIROpcode::Call, std::nullopt, {sym(leaf)});
    dealloc.ret(dealloc.entry);
    releaser.emit(releaser.entry, QZIROpcode::Release, std::nullopt, {use(0)});
    releaser.ret(releaser.entry);

    const QZ6502CallGraph graph(*module);
    for (const char* name : {"even", "odd", "viaPointer", "K$visit"}) EXPECT_TRUE(graph.isReentrant(name)) << name;
    for (const char* name : {"main", "leaf", "K$dealloc", "drop"}) EXPECT_FALSE(graph.isReentrant(name)) << name;
    EXPECT_TRUE(graph.sameCycle("even", "odd"));
    EXPECT_FALSE(graph.sameCycle("main", "even"));
    EXPECT_EQ(graph.calleesOf("main"), (std::set<std::string>{"even", "leaf"}));
    EXPECT_EQ(graph.calleesOf("drop"), (std::set<std::string>{"K$dealloc"}));
    EXPECT_EQ(graph.calleesOf("K$dealloc"), (std::set<std::string>{"leaf"}));
}

// Inline assembly may JSR to a function it names without saving the zero page of the function
// that holds it: the named one and all it calls are reached from assembly, and do not share zero
// page for the values no call outlives; the function that holds the block, and one no assembly
// reaches, are not.
TEST(CallGraph, WhatInlineAssemblyMayReachIsKnown) {
    auto module = QZIRModule::initWithName("m");
    IRFn runner(module, "run", QZIRType::voidType(), {});
    IRFn tick(module, "tick", QZIRType::voidType(), {});
    IRFn inner(module, "inner", QZIRType::voidType(), {});
    IRFn apart(module, "apart", QZIRType::voidType(), {});
    const std::string text = "again:\n    JSR _tick ; tick's a qz function\n    DEX\n    BNE again\n";
    const uint64_t constant = module->addConstant(
        QZIRConstant::stringConstantWithBytes(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end())));
    runner.emit(runner.entry, QZIROpcode::Asm, std::nullopt, {QZIROperand::constAggWithConstantId(constant)});
    runner.emit(runner.entry, QZIROpcode::Call, std::nullopt, {sym(apart)});
    runner.ret(runner.entry);
    tick.emit(tick.entry, QZIROpcode::Call, std::nullopt, {sym(inner)});
    tick.ret(tick.entry);
    inner.ret(inner.entry);
    apart.ret(apart.entry);
    const QZ6502CallGraph graph(*module);
    EXPECT_TRUE(graph.holdsInlineAssembly());
    EXPECT_FALSE(graph.reachedFromAssembly("run"));
    EXPECT_TRUE(graph.reachedFromAssembly("tick"));
    EXPECT_TRUE(graph.reachedFromAssembly("inner"));
    EXPECT_FALSE(graph.reachedFromAssembly("apart"));
}

// What may run more than once in a run: a function called in a loop, all it calls, a recursive
// one, and one only inline assembly calls (the assembly may call it in a loop of its own, which
// the graph does not see), with all it calls; not the entry, nor what it calls outside a loop.
TEST(CallGraph, FunctionsCalledInALoopOrRecursivelyRunRepeatedly) {
    auto module = QZIRModule::initWithName("m");
    IRFn main(module, "main", QZIRType::voidType(), {});
    IRFn looped(module, "looped", QZIRType::voidType(), {});
    IRFn below(module, "below", QZIRType::voidType(), {});
    IRFn once(module, "once", QZIRType::voidType(), {});
    IRFn self(module, "self", QZIRType::voidType(), {});
    IRFn byAsm(module, "byAsm", QZIRType::voidType(), {});
    IRFn underAsm(module, "underAsm", QZIRType::voidType(), {});
    const std::string text = "    JSR _byAsm\n";
    const uint64_t constant = module->addConstant(
        QZIRConstant::stringConstantWithBytes(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end())));
    main.emit(main.entry, QZIROpcode::Asm, std::nullopt, {QZIROperand::constAggWithConstantId(constant)});
    auto loop = main.block("loop");
    auto done = main.block("done");
    main.emit(main.entry, QZIROpcode::Call, std::nullopt, {sym(once)});
    main.emit(main.entry, QZIROpcode::Branch, std::nullopt, {blk(loop)});
    main.emit(loop, QZIROpcode::Call, std::nullopt, {sym(looped)});
    auto again = main.op(loop, QZIROpcode::Const, boolean(), {imm(boolean(), 0)});
    main.emit(loop, QZIROpcode::CondBranch, std::nullopt, {use(again), blk(loop), blk(done)});
    main.emit(done, QZIROpcode::Call, std::nullopt, {sym(self)});
    main.ret(done);
    looped.emit(looped.entry, QZIROpcode::Call, std::nullopt, {sym(below)});
    looped.ret(looped.entry);
    below.ret(below.entry);
    once.ret(once.entry);
    self.emit(self.entry, QZIROpcode::Call, std::nullopt, {sym(self)});
    self.ret(self.entry);
    byAsm.emit(byAsm.entry, QZIROpcode::Call, std::nullopt, {sym(underAsm)});
    byAsm.ret(byAsm.entry);
    underAsm.ret(underAsm.entry);

    const QZ6502CallGraph graph(*module);
    for (const char* name : {"looped", "below", "self", "byAsm", "underAsm"})
        EXPECT_TRUE(graph.runsRepeatedly(name)) << name;
    for (const char* name : {"main", "once"}) EXPECT_FALSE(graph.runsRepeatedly(name)) << name;
}
