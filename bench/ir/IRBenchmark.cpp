// Printing, verifying and reading generated modules: each benchmark runs at N and 2N
// instructions (up to 100,000 and 200,000) and reports the complexity fit, which should be
// linear (time per instruction about constant).
#include <benchmark/benchmark.h>

#include "ir/IRModule.h"
#include "ir/IRParser.h"
#include "ir/IRPrinter.h"
#include "ir/IRVerifier.h"

namespace {

// A module of about `count` instructions: functions of 40 blocks each, every block a short
// chain of arithmetic, a load/store pair on the memory token and a branch to the next block,
// with a loop back edge that a phi at the loop head picks up.
QZIRModulePtr generateModule(int64_t count) {
    auto module = QZIRModule::initWithName("bench");
    // The ten are seven arithmetic instructions, a load, a store and the terminator. The
    // arithmetic loop below takes insnsPerBlock - 3, so a change to the fixed three must change
    // that subtraction too.
    const int blocksPerFunction = 40, insnsPerBlock = 10;
    int64_t made = 0;
    // The count is checked only between functions, so the last one is always finished and the
    // total overshoots. A function adds 40 * 10 + 1 = 401 to `made`, so a request for 50,000 gives
    // 125 functions and 50,125 counted instructions. A larger N means more functions, not larger
    // ones.
    for (int f = 0; made < count; ++f) {
        std::string name = "fn" + std::to_string(f);
        auto entry = QZIRBlock::named("bb_entry");
        auto fn = QZIRFunction::initWithName(name, QZIRType::u16Type(),
                                             {QZIRType::ptrToType(QZIRType::u16Type(), 0), QZIRType::u16Type(),
                                              QZIRType::memoryType()},
                                             entry);
        module->addSymbol(QZIRSymbol::functionWithName(name, fn));
        module->addFunction(fn);
        // The parameters must be registered first and in order: the code below refers to them by
        // the literal ids 0 (the pointer), 1 (the u16) and 2 (the memory token), which the start
        // values of `mem` and `acc` repeat.
        auto site = QZIRDefSite::parameterDef();
        for (const auto& t : fn->paramTypes())
            fn->registerValue(QZIRValue::initWithValueId(fn->allocateValueId(), t, site));
        uint32_t mem = 2, acc = 1;
        std::vector<QZIRBlockPtr> blocks{entry};
        for (int b = 1; b < blocksPerFunction; ++b) {
            // All blocks exist before any is filled, because a block's branch names the next one.
            // The entry was already handed to initWithName, so only the others are appended here.
            blocks.push_back(QZIRBlock::named("bb_" + std::to_string(b)));
            fn->blocks().push_back(blocks.back());
        }
        // Allocates the next id and registers the value under it at once, so ids follow the order
        // of the calls.
        auto value = [&](const QZIRType& t, const QZIRBlockPtr& b) {
            auto v = QZIRValue::initWithValueId(fn->allocateValueId(), t, QZIRDefSite::initWithBlock(b, 0));
            fn->registerValue(v);
            return v;
        };
        QZIRInsnPtr headPhi;
        for (int b = 0; b < blocksPerFunction; ++b) {
            auto& block = blocks[b];
            if (b == 1) {  // loop head: entry and the last block come in
                // The phi starts without operands because the value from the back edge does not
                // exist until the last block is built; setOperands fills them in after the loop.
                // From here on `acc` continues from the phi, and the entry's own chain feeds only
                // the entry's store.
                headPhi = QZIRInsn::make(QZIROpcode::Phi, value(QZIRType::u16Type(), block), std::vector<QZIROperand>{});
                block->phiNodes().push_back(headPhi);
                acc = headPhi->result()->valueId();
                ++made;
            }
            // Each instruction reads the result of the one before, giving Xor 0, Add 1, Xor 2 and
            // so on up to Xor 6, one dependency chain through the block.
            for (int i = 0; i < insnsPerBlock - 3; ++i) {
                auto r = value(QZIRType::u16Type(), block);
                block->appendInstruction(QZIRInsn::make(
                    i % 2 ? QZIROpcode::Add : QZIROpcode::Xor, r,
                    std::vector{QZIROperand::useWithValueId(acc), QZIROperand::immIWithType(QZIRType::u16Type(), i)}));
                acc = r->valueId();
            }
            auto loaded = value(QZIRType::u16Type(), block);
            auto m1 = value(QZIRType::memoryType(), block);
            auto load = QZIRInsn::make(QZIROpcode::Load, loaded,
                                       std::vector{QZIROperand::useWithValueId(0), QZIROperand::useWithValueId(mem)});
            // The load yields two results, the value and a new memory token. The store takes that
            // token and yields the next, which `mem` carries into the following block, so the
            // memory operations form a single chain in block order.
            load->setMemoryResult(m1);
            block->appendInstruction(load);
            auto m2 = value(QZIRType::memoryType(), block);
            auto store = QZIRInsn::make(QZIROpcode::Store, nullptr,
                                        std::vector{QZIROperand::useWithValueId(0), QZIROperand::useWithValueId(acc),
                                                    QZIROperand::useWithValueId(m1->valueId())});
            store->setMemoryResult(m2);
            block->appendInstruction(store);
            mem = m2->valueId();
            if (b + 1 < blocksPerFunction) {
                block->setTerminator(QZIRInsn::make(QZIROpcode::Branch, nullptr,
                                                    std::vector{QZIROperand::blockWithRef(blocks[b + 1])}));
            } else {
                // The last block needs a condition for its branch back to the loop head, so it
                // holds one compare more than the other blocks; `made` does not count it.
                auto more = value(QZIRType::boolType(), block);
                block->appendInstruction(QZIRInsn::make(QZIROpcode::ICmp, more,
                                                        std::vector{QZIROperand::useWithValueId(acc),
                                                                    QZIROperand::useWithValueId(1)},
                                                        uint8_t{6}));
                block->setTerminator(QZIRInsn::make(
                    QZIROpcode::CondBranch, nullptr,
                    std::vector{QZIROperand::useWithValueId(more->valueId()), QZIROperand::blockWithRef(blocks[1]),
                                QZIROperand::blockWithRef(blocks[0])}));
            }
            made += insnsPerBlock;
        }
        // Operands come in pairs of predecessor block and incoming value: parameter 1 from the
        // entry, and from the last block the final `acc`, which by now is the result of its
        // seventh arithmetic instruction.
        headPhi->setOperands({QZIROperand::blockWithRef(blocks[0]), QZIROperand::useWithValueId(1),
                              QZIROperand::blockWithRef(blocks.back()), QZIROperand::useWithValueId(acc)});
    }
    return module;
}

// One function whose entry ends in a Switch over `count` blocks: a terminator as wide as the
// function, where finding each target's predecessors and successors must not cost its square.
QZIRModulePtr generateWideSwitch(int64_t count) {
    auto module = QZIRModule::initWithName("wide");
    auto entry = QZIRBlock::named("bb_entry");
    auto fn = QZIRFunction::initWithName("wide", QZIRType::voidType(), {QZIRType::u16Type(), QZIRType::memoryType()},
                                         entry);
    module->addSymbol(QZIRSymbol::functionWithName("wide", fn));
    module->addFunction(fn);
    auto site = QZIRDefSite::parameterDef();
    for (const auto& t : fn->paramTypes()) fn->registerValue(QZIRValue::initWithValueId(fn->allocateValueId(), t, site));
    // Operand 0 is the selector, the u16 parameter with id 0; the block references follow. For a
    // count of 25,000 the Switch has 25,001 operands.
    std::vector<QZIROperand> targets{QZIROperand::useWithValueId(0)};
    for (int64_t i = 0; i < count; ++i) {
        auto block = QZIRBlock::named("bb_" + std::to_string(i));
        fn->blocks().push_back(block);
        // Each target only returns the memory token, parameter id 1, so nearly all the work lies
        // in the control flow edges.
        block->setTerminator(QZIRInsn::make(QZIROpcode::Return, nullptr, std::vector{QZIROperand::useWithValueId(1)}));
        targets.push_back(QZIROperand::blockWithRef(block));
    }
    entry->setTerminator(QZIRInsn::make(QZIROpcode::Switch, nullptr, targets));
    return module;
}

void BM_PrintWideSwitch(benchmark::State& state) {
    auto module = generateWideSwitch(state.range(0));
    // Here N is the number of switch targets, not of instructions as in the module benchmarks.
    // DoNotOptimize keeps the unused string from being optimised away.
    for (auto _ : state) benchmark::DoNotOptimize(QZIRPrinter::stringFromModule(*module));
    state.SetComplexityN(state.range(0));
}

void BM_VerifyWideSwitch(benchmark::State& state) {
    auto module = generateWideSwitch(state.range(0));
    // One vector serves all iterations, so creating it stays outside the timing.
    std::vector<std::string> messages;
    for (auto _ : state) benchmark::DoNotOptimize(QZIRVerifier::verifyModule(*module, &messages));
    state.SetComplexityN(state.range(0));
}

void BM_PrintModule(benchmark::State& state) {
    auto module = generateModule(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(QZIRPrinter::stringFromModule(*module));
    state.SetComplexityN(state.range(0));
}

void BM_VerifyModule(benchmark::State& state) {
    auto module = generateModule(state.range(0));
    std::vector<std::string> messages;
    for (auto _ : state) benchmark::DoNotOptimize(QZIRVerifier::verifyModule(*module, &messages));
    state.SetComplexityN(state.range(0));
}

void BM_ReadModule(benchmark::State& state) {
    // The text is printed once before the timing starts, and the module it came from is released
    // at the end of this statement. The timed loop therefore covers reading the text and
    // destroying what the reader returns.
    std::string text = QZIRPrinter::stringFromModule(*generateModule(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(QZIRParser::moduleFromString(text));
    state.SetComplexityN(state.range(0));
    // Bytes are reported as well as the fit over N, which gives a reading rate that does not
    // depend on how many characters an instruction prints to.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

// The fit uses the requested N, not the number made. The overshoot is at most 400 instructions,
// under 1% even at 50,000, so it hardly bends the curve.
BENCHMARK(BM_PrintModule)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_VerifyModule)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ReadModule)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// These runs grow a single function, which the module benchmarks keep at 40 blocks. A cost that
// rose with the square of the targets would take four times as long at each doubling instead of
// twice.
BENCHMARK(BM_PrintWideSwitch)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_VerifyWideSwitch)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
