// End to end: hand-built IR is generated, joined with a small harness and the runtime helpers it
// calls, assembled by qza and run under qzs; the program prints the entry function's result.
#include <functional>

#include "EndToEndRunner.h"

namespace {

// main() -> U16 returning callee(argument).
void addMainCalling(const QZIRModulePtr& module, const IRFn& callee, QZIROperand argument) {
    // The callee must already be built in the same module, because its symbolId is set when its
    // IRFn is constructed. The argument has to carry the callee's parameter type: the call passes
    // the operand on as it is given.
    IRFn main(module, "main", u16(), {});
    auto result = main.op(main.entry, QZIROpcode::Call, u16(), {sym(callee.symbolId), argument});
    main.ret(main.entry, {use(result)});
}

// With fib(n) = n for n < 2, the tenth value is 55. In each level n and the first call's result
// are still needed after a nested call has used the same code, so a value kept in a place shared
// between levels would spoil the sum.
TEST(EndToEnd, RecursiveFibonacciOfTenPrints55) {
    auto module = QZIRModule::initWithName("fib");
    IRFn fib(module, "fib", u16(), {u16()});
    auto base = fib.block("bb_1_base");
    auto recurse = fib.block("bb_2_recurse");
    // Value 0 is the parameter n. The base case covers both 0 and 1, so n - 2 never goes below
    // zero: fib(2) calls fib(1) and fib(0) and returns 1 + 0.
    auto small = fib.op(fib.entry, QZIROpcode::ICmp, boolean(), {use(0), imm(u16(), 2)}, 6);  // ULT
    fib.emit(fib.entry, QZIROpcode::CondBranch, std::nullopt, {use(small), blk(base), blk(recurse)});
    // This return is emitted before the two calls so that it takes the memory token current in the
    // entry block. Emitted after them, it would name a token defined in the recursing block, which
    // never runs before this one.
    fib.ret(base, {use(0)});
    auto n1 = fib.op(recurse, QZIROpcode::Sub, u16(), {use(0), imm(u16(), 1)});
    auto r1 = fib.op(recurse, QZIROpcode::Call, u16(), {sym(fib.symbolId), use(n1)});
    auto n2 = fib.op(recurse, QZIROpcode::Sub, u16(), {use(0), imm(u16(), 2)});
    auto r2 = fib.op(recurse, QZIROpcode::Call, u16(), {sym(fib.symbolId), use(n2)});
    auto sum = fib.op(recurse, QZIROpcode::Add, u16(), {use(r1), use(r2)});
    fib.ret(recurse, {use(sum)});
    addMainCalling(module, fib, imm(u16(), 10));
    ProgramRun run = runModule(*module);
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.output, "55\n");
}

// swap(n): a, b := 1, 2, then n times a, b := b, a; returns a * 10 + b. The loop header's phis
// read each other on the back edge, so the copies must act as one parallel assignment. With a
// body constant, the body defines a 16-bit value of its own (the step, 1) while the phis' old
// values are still to be read by the back edge's copies, so it must not take their bytes.
QZIRModulePtr swapLoopModule(int64_t rounds, bool bodyConstant = false) {
    // The round count becomes a u8 immediate in main, so it must lie in 0 to 255. With 0 the first
    // header test already fails and the phis keep their entry values, which gives 12.
    auto module = QZIRModule::initWithName("swap");
    IRFn f(module, "swap", u16(), {u8()});
    auto header = f.block("bb_1_while_header");
    auto body = f.block("bb_2_while_body");
    auto exit = f.block("bb_3_while_exit");
    f.emit(f.entry, QZIROpcode::Branch, std::nullopt, {blk(header)});
    // The phis start without operands because their back-edge values do not exist yet: a reads b,
    // and i reads the sum computed in the body. They are filled in once all of these are defined.
    auto a = f.emit(header, QZIROpcode::Phi, u16(), {});
    auto b = f.emit(header, QZIROpcode::Phi, u16(), {});
    auto i = f.emit(header, QZIROpcode::Phi, u8(), {});
    auto more = f.op(header, QZIROpcode::ICmp, boolean(), {use(i->result()), use(0)}, 6);  // ULT
    f.emit(header, QZIROpcode::CondBranch, std::nullopt, {use(more), blk(body), blk(exit)});
    QZIROperand step = imm(u8(), 1);
    // Both variants add 1 to the counter. Here the 1 is first made as a 16-bit value and then
    // truncated, which puts an extra two-byte value into the body without changing the result.
    if (bodyConstant) {
        auto wideOne = f.op(body, QZIROpcode::Const, u16(), {imm(u16(), 1)});
        step = use(f.op(body, QZIROpcode::Trunc, u8(), {use(wideOne)}));
    }
    auto next = f.op(body, QZIROpcode::Add, u8(), {use(i->result()), step});
    f.emit(body, QZIROpcode::Branch, std::nullopt, {blk(header)});
    // Operands come in pairs of predecessor block and incoming value. After one round a = 2 and b
    // = 1. Copies done one after the other would set a = 2 and then b from the new a, also 2, and
    // the program would print 22 instead of 21.
    a->setOperands({blk(f.entry), imm(u16(), 1), blk(body), use(b->result())});
    b->setOperands({blk(f.entry), imm(u16(), 2), blk(body), use(a->result())});
    i->setOperands({blk(f.entry), imm(u8(), 0), blk(body), use(next)});
    // Ten times a is built from additions as 8a + 2a. For a = 2 and b = 1 the values are 4, 8, 16,
    // 20 and finally 21, so the two printed digits show a and b separately.
    auto a2 = f.op(exit, QZIROpcode::Add, u16(), {use(a->result()), use(a->result())});
    auto a4 = f.op(exit, QZIROpcode::Add, u16(), {use(a2), use(a2)});
    auto a8 = f.op(exit, QZIROpcode::Add, u16(), {use(a4), use(a4)});
    auto a10 = f.op(exit, QZIROpcode::Add, u16(), {use(a8), use(a2)});
    auto result = f.op(exit, QZIROpcode::Add, u16(), {use(a10), use(b->result())});
    f.ret(exit, {use(result)});
    addMainCalling(module, f, imm(u8(), rounds));
    return module;
}

// An even number of rounds restores 12 and an odd number leaves 21. Zero rounds takes only the
// entry edge's copies, while 4 and 5 show that repeated back edges keep both values intact.
TEST(EndToEnd, SwapLoopExchangesBothValuesEachRound) {
    const std::pair<int64_t, const char*> cases[] = {{0, "12\n"}, {1, "21\n"}, {4, "12\n"}, {5, "21\n"}};
    for (const bool bodyConstant : {false, true}) {
        for (const auto& [rounds, expected] : cases) {
            SCOPED_TRACE(testing::Message() << rounds << " rounds, body constant " << bodyConstant);
            ProgramRun run = runModule(*swapLoopModule(rounds, bodyConstant));
            // The failure text is compared as well as the output, so a program that did not
            // assemble or run reports the tool's messages and the generated assembly, not just a
            // missing number.
            EXPECT_EQ(run.failure, "");
            EXPECT_EQ(run.output, expected);
        }
    }
}

// The operand is a byte but the result is 16 bits wide, so the shift itself has to widen. 1
// shifted by 8 is 256, with the low byte zero and the operand in the high byte; a shift done in 8
// bits would lose the bit and print 0.
TEST(EndToEnd, ByteShiftedLeftByEightInASixteenBitResult) {
    auto module = QZIRModule::initWithName("shift");
    IRFn f(module, "widen", u16(), {u8()});
    auto shifted = f.op(f.entry, QZIROpcode::Shl, u16(), {use(0), imm(u8(), 8)});
    f.ret(f.entry, {use(shifted)});
    addMainCalling(module, f, imm(u8(), 1));
    ProgramRun run = runModule(*module);
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.output, "256\n");
}

// Straight-line programs whose 16-bit result checks one selected sequence on the processor.
struct ArithmeticCase {
    const char* name;
    // Emits its instructions into the entry block of the function it is given and returns the
    // value that main will return. It must not end the block, since the test adds the return
    // afterwards.
    std::function<QZIRValuePtr(IRFn&)> build;
    // The output is unsigned decimal with a newline, so a negative 16-bit result appears as its
    // two's complement value: -5 is 65531.
    const char* printed;
};

// Emits the constant as an instruction with a result of its own, so that its user sees a value
// rather than an immediate operand.
QZIRValuePtr constant(IRFn& f, QZIRType type, int64_t value) {
    return f.op(f.entry, QZIROpcode::Const, type, {imm(type, value)});
}

// Both operands are values here, never immediates. The braced operand list is evaluated left to
// right, so the constant for a is emitted before the one for b.
QZIRValuePtr compare(IRFn& f, QZIRType type, int64_t a, int64_t b, QZIRICmpPredicate predicate) {
    auto flag = f.op(f.entry, QZIROpcode::ICmp, boolean(), {use(constant(f, type, a)), use(constant(f, type, b))},
                     static_cast<uint8_t>(predicate));
    // main returns u16, so the flag is widened and the program prints 1 for true and 0 for false.
    return f.op(f.entry, QZIROpcode::ZExt, u16(), {use(flag)});
}

// A constant right operand reaches the selector as an immediate: the sign flip of its top byte
// is folded into the compare's operand.
QZIRValuePtr compareWithImmediate(IRFn& f, QZIRType type, int64_t a, int64_t b, QZIRICmpPredicate predicate) {
    // For 5 > -5 the top bytes are $00 and $FF; with their sign bits flipped they are $80 and $7F,
    // and an unsigned comparison then orders them correctly.
    auto flag = f.op(f.entry, QZIROpcode::ICmp, boolean(), {use(constant(f, type, a)), imm(type, b)},
                     static_cast<uint8_t>(predicate));
    return f.op(f.entry, QZIROpcode::ZExt, u16(), {use(flag)});
}

TEST(EndToEnd, SelectedSequencesComputeTheRightValues) {
    using P = QZIRICmpPredicate;
    // The operands are chosen so that a wrong method changes the printed number. -3 is 65533 when
    // read as unsigned, so an unsigned comparison with 2 gives the opposite answer, and $0102
    // against $0101 has equal high bytes, which leaves the decision to the low ones.
    const ArithmeticCase cases[] = {
        {"signed less-than across zero", [](IRFn& f) { return compare(f, i16(), -3, 2, P::SLT); }, "1\n"},
        {"signed greater-than across zero", [](IRFn& f) { return compare(f, i16(), -3, 2, P::SGT); }, "0\n"},
        {"signed less-than a positive immediate", [](IRFn& f) { return compareWithImmediate(f, i16(), -3, 2, P::SLT); },
         "1\n"},
        {"signed greater-than a negative immediate",
         [](IRFn& f) { return compareWithImmediate(f, i16(), 5, -5, P::SGT); }, "1\n"},
        {"signed greater-or-equal a negative immediate, below it",
         [](IRFn& f) { return compareWithImmediate(f, i16(), -300, -5, P::SGE); }, "0\n"},
        {"signed byte less-or-equal a positive immediate",
         [](IRFn& f) { return compareWithImmediate(f, i8(), -100, 5, P::SLE); }, "1\n"},
        {"signed byte greater-than a negative immediate",
         [](IRFn& f) { return compareWithImmediate(f, i8(), 100, -1, P::SGT); }, "1\n"},
        {"unsigned less-or-equal when equal", [](IRFn& f) { return compare(f, u16(), 300, 300, P::ULE); }, "1\n"},
        {"unsigned greater-than in the low byte", [](IRFn& f) { return compare(f, u16(), 0x0102, 0x0101, P::UGT); },
         "1\n"},
        {"sign extension of -5", [](IRFn& f) { return f.op(f.entry, QZIROpcode::SExt, i16(), {use(constant(f, i8(), -5))}); },
         "65531\n"},
        {"i8 -5 negated as i16",
         [](IRFn& f) { return f.op(f.entry, QZIROpcode::Neg, i16(), {use(constant(f, i8(), -5))}); }, "5\n"},
        {"carry into the high byte",
         [](IRFn& f) { return f.op(f.entry, QZIROpcode::Add, u16(), {use(constant(f, u16(), 255)), imm(u16(), 1)}); },
         "256\n"},
        {"borrow from the high byte",
         [](IRFn& f) {
             return f.op(f.entry, QZIROpcode::Sub, u16(), {use(constant(f, u16(), 1000)), use(constant(f, u16(), 1))});
         },
         "999\n"},
        {"logic on stack-held operands",
         [](IRFn& f) {
             // $0F0F and $00FF give $000F, the OR makes it $100F, and inverting all bits gives
             // $EFF0, which is 61424. Both bytes change along the way, so a mistake in either
             // shows.
             auto x = f.op(f.entry, QZIROpcode::And, u16(), {use(constant(f, u16(), 0x0F0F)), use(constant(f, u16(), 0x00FF))});
             auto y = f.op(f.entry, QZIROpcode::Or, u16(), {use(x), use(constant(f, u16(), 0x1000))});
             return f.op(f.entry, QZIROpcode::Xor, u16(), {use(y), imm(u16(), 0xFFFF)});
         },
         "61424\n"},
        {"truncation keeps the low byte",
         [](IRFn& f) {
             // $1234 keeps $34, which is 52. A high byte left over from the wide value would print
             // 4660 instead.
             auto low = f.op(f.entry, QZIROpcode::Trunc, u8(), {use(constant(f, u16(), 0x1234))});
             return f.op(f.entry, QZIROpcode::ZExt, u16(), {use(low)});
         },
         "52\n"},
    };
    for (const ArithmeticCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh module because each defines its own main, and so one case's code
        // cannot affect the next.
        auto module = QZIRModule::initWithName("arith");
        IRFn main(module, "main", u16(), {});
        auto result = c.build(main);
        main.ret(main.entry, {use(result)});
        ProgramRun run = runModule(*module);
        EXPECT_EQ(run.failure, "");
        EXPECT_EQ(run.output, c.printed);
    }
}

}  // namespace
