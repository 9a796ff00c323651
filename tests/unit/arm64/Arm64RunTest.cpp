// End to end: hand-built IR through the arm64 backend and the host layer, run as a program.
#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "Arm64RunHelper.h"

namespace {

// The smallest round trip: one generated function calls another, and the result comes back through
// the stub's printer. The other tests rest on the same steps of building a module, linking it and
// comparing what it printed.
TEST(Arm64Run, AddOfTwoAndThreePrintsFive) {
    Arm64TestModule t;
    IRTestFunction add(t.module, "add", i32, {i32, i32});
    // Operands name values by number, and the parameters take the first numbers, so 0 and 1 are
    // the two addends.
    auto sum = add.emit(add.entry, QZIROpcode::Add, i32, {use(0), use(1)});
    add.emit(add.entry, QZIROpcode::Return, std::nullopt, {use(sum->result())});
    // A function is called through a symbol of the module, so it has to be registered before a
    // call can name it.
    const uint64_t addSym = t.symbolOf(add);

    IRTestFunction entry(t.module, "qz_test_entry", QZIRType::voidType(), {});
    auto r = entry.emit(entry.entry, QZIROpcode::Call, i32, {sym(addSym), imm(i32, 2), imm(i32, 3)});
    t.print(entry, entry.entry, use(r->result()));
    entry.emit(entry.entry, QZIROpcode::Return, std::nullopt, {});

    auto run = buildAndRunModule(t.module, "add");
    // ASSERT rather than EXPECT, because after a failed build the status is still -1 and the
    // output empty, and the checks below would only add noise.
    ASSERT_TRUE(run.built) << describe(run);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "5\n");
}

// Recursion with a value that has to outlive a call: the first call's result is kept while the
// second one runs, and so is the parameter, which is read again after the first call.
TEST(Arm64Run, RecursiveFibonacciOfTwentyPrints6765) {
    Arm64TestModule t;
    IRTestFunction fib(t.module, "fib", i32, {i32});
    // The symbol is taken while the body is still empty, because the two recursive calls in that
    // body need it as their callee.
    const uint64_t fibSym = t.symbolOf(fib);
    auto base = fib.block("bb_base"), rec = fib.block("bb_rec");
    // Signed n < 2 selects the base case. The predicate travels as a plain byte in the last
    // argument, after an optional that is left empty here.
    auto small = fib.emit(fib.entry, QZIROpcode::ICmp, QZIRType::boolType(), {use(0), imm(i32, 2)}, std::nullopt,
                          static_cast<uint8_t>(QZIRICmpPredicate::SLT));
    fib.emit(fib.entry, QZIROpcode::CondBranch, std::nullopt, {use(small->result()), blk(base), blk(rec)});
    // The base case returns n itself, so fib(0) is 0 and fib(1) is 1.
    fib.emit(base, QZIROpcode::Return, std::nullopt, {use(0)});
    auto n1 = fib.emit(rec, QZIROpcode::Sub, i32, {use(0), imm(i32, 1)});
    auto f1 = fib.emit(rec, QZIROpcode::Call, i32, {sym(fibSym), use(n1->result())});
    // Reads parameter 0 after a call has already been made, so a backend that left it in a
    // register the callee may overwrite would compute a wrong n - 2.
    auto n2 = fib.emit(rec, QZIROpcode::Sub, i32, {use(0), imm(i32, 2)});
    auto f2 = fib.emit(rec, QZIROpcode::Call, i32, {sym(fibSym), use(n2->result())});
    // Both results meet here: for n = 2 this is fib(1) + fib(0) = 1 + 0.
    auto sum = fib.emit(rec, QZIROpcode::Add, i32, {use(f1->result()), use(f2->result())});
    fib.emit(rec, QZIROpcode::Return, std::nullopt, {use(sum->result())});

    IRTestFunction entry(t.module, "qz_test_entry", QZIRType::voidType(), {});
    auto r = entry.emit(entry.entry, QZIROpcode::Call, i32, {sym(fibSym), imm(i32, 20)});
    t.print(entry, entry.entry, use(r->result()));
    entry.emit(entry.entry, QZIROpcode::Return, std::nullopt, {});

    auto run = buildAndRunModule(t.module, "fib");
    ASSERT_TRUE(run.built) << describe(run);
    EXPECT_EQ(run.output, "6765\n");
}

// A do-while loop whose phis swap two values on every back edge. The back edge is the true edge
// of a conditional branch: the swap must be parallel (a <- b and b <- a at once) and must not
// happen on the exit edge.
TEST(Arm64Run, SwapLoopCopiesPhisInParallelOnTheirOwnEdge) {
    Arm64TestModule t;
    IRTestFunction entry(t.module, "qz_test_entry", QZIRType::voidType(), {});
    auto loop = entry.block("bb_loop"), exit = entry.block("bb_exit");
    entry.emit(entry.entry, QZIROpcode::Branch, std::nullopt, {blk(loop)});
    // The phi results are created ahead of the phis themselves. The body uses i, while the phi for
    // i needs i1, which the body defines, so neither could be built first without these values.
    auto i = entry.value(i32, loop), a = entry.value(i32, loop), b = entry.value(i32, loop);
    auto i1 = entry.emit(loop, QZIROpcode::Add, i32, {use(i), imm(i32, 1)});
    // The test is on the incremented counter: the first pass compares 1 < 2 and goes round again,
    // the second compares 2 < 2 and leaves.
    auto more = entry.emit(loop, QZIROpcode::ICmp, QZIRType::boolType(), {use(i1->result()), imm(i32, 2)},
                           std::nullopt, static_cast<uint8_t>(QZIRICmpPredicate::SLT));
    entry.emit(loop, QZIROpcode::CondBranch, std::nullopt, {use(more->result()), blk(loop), blk(exit)});
    // Phi operands come in pairs of predecessor block and value: 0 on the way in from the entry
    // block, i1 on the way round. The phis go straight into the block's list because their result
    // values already exist.
    loop->phiNodes().push_back(QZIRInsn::make(QZIROpcode::Phi, i, std::vector{blk(entry.entry), imm(i32, 0), blk(loop), use(i1->result())}));
    loop->phiNodes().push_back(QZIRInsn::make(QZIROpcode::Phi, a, std::vector{blk(entry.entry), imm(i32, 1), blk(loop), use(b)}));
    // This is where copying in sequence would show. From (1, 2), storing a <- b first and then b
    // <- a gives (2, 2), while the parallel copy gives (2, 1).
    loop->phiNodes().push_back(QZIRInsn::make(QZIROpcode::Phi, b, std::vector{blk(entry.entry), imm(i32, 2), blk(loop), use(a)}));
    // The exit block has one predecessor, so these phis just carry a and b out of the last pass.
    // If the swap also ran on the exit edge, they would see (1, 2).
    auto ra = entry.emit(exit, QZIROpcode::Phi, i32, {blk(loop), use(a)});
    auto rb = entry.emit(exit, QZIROpcode::Phi, i32, {blk(loop), use(b)});
    t.print(entry, exit, use(ra->result()));
    t.print(entry, exit, use(rb->result()));
    entry.emit(exit, QZIROpcode::Return, std::nullopt, {});

    // Two passes: (1, 2), then the swapped (2, 1), which the exit sees.
    auto run = buildAndRunModule(t.module, "swap");
    ASSERT_TRUE(run.built) << describe(run);
    EXPECT_EQ(run.output, "2\n1\n");
}

// Two stack addresses (high bits set under qemu and on macOS alike) chosen by Select and read
// back through the chosen pointer: a 32-bit select would cut the pointer.
TEST(Arm64Run, SelectOfPointerKeepsTheWholeAddress) {
    Arm64TestModule t;
    IRTestFunction entry(t.module, "qz_test_entry", QZIRType::voidType(), {});
    auto x = entry.emit(entry.entry, QZIROpcode::Const, i32, {imm(i32, 11)});
    auto y = entry.emit(entry.entry, QZIROpcode::Const, i32, {imm(i32, 22)});
    // AddrOf yields the address where a value is stored, so each constant gets a distinct location
    // and the number loaded later tells which pointer was chosen.
    auto px = entry.emit(entry.entry, QZIROpcode::AddrOf, ptrTo(i32), {use(x->result())});
    auto py = entry.emit(entry.entry, QZIROpcode::AddrOf, ptrTo(i32), {use(y->result())});
    // Both outcomes are emitted one after the other into the same block: condition 1 picks px and
    // loads 11, condition 0 picks py and loads 22.
    for (int pick : {1, 0}) {
        auto c = entry.emit(entry.entry, QZIROpcode::Const, QZIRType::boolType(), {imm(QZIRType::boolType(), pick)});
        auto p = entry.emit(entry.entry, QZIROpcode::Select, ptrTo(i32),
                            {use(c->result()), use(px->result()), use(py->result())});
        auto v = entry.emit(entry.entry, QZIROpcode::Load, i32, {use(p->result())});
        t.print(entry, entry.entry, use(v->result()));
    }
    entry.emit(entry.entry, QZIROpcode::Return, std::nullopt, {});

    auto run = buildAndRunModule(t.module, "select_ptr");
    ASSERT_TRUE(run.built) << describe(run);
    EXPECT_EQ(run.output, "11\n22\n");
}

// Rotates turn within the result's width, the count taken modulo that width.
TEST(Arm64Run, RotatesTurnWithinTheResultWidth) {
    // One rotate: the operand and count as given, and the number expected once the result has been
    // widened to 32 bits, which is why the i8 pattern 0x80 is listed as -128.
    struct Case {
        QZIROpcode op;
        QZIRType type;
        int64_t value, count;
        int expected;
    };
    // Bits leaving one end return at the other: u8 0x81 turned left by 1 is 0x03, and a count of 9
    // gives the same because 9 mod 8 is 1. For u16, 17 acts as 1 and moves bit 0 to bit 15; for
    // i32, 36 acts as 4 and turns 0x10 into 1. A count of 0 must leave the value alone.
    const Case cases[] = {
        {QZIROpcode::Rol, QZIRType::u8Type(), 0x81, 1, 0x03},
        {QZIROpcode::Rol, QZIRType::u8Type(), 0x81, 9, 0x03},
        {QZIROpcode::Ror, QZIRType::u8Type(), 0x01, 1, 0x80},
        {QZIROpcode::Ror, QZIRType::i8Type(), 0x01, 1, -128},
        {QZIROpcode::Rol, QZIRType::u16Type(), 0x8001, 4, 0x0018},
        {QZIROpcode::Ror, QZIRType::u16Type(), 0x0001, 17, 0x8000},
        {QZIROpcode::Rol, QZIRType::u32Type(), 0x80000001, 4, 0x18},
        {QZIROpcode::Ror, QZIRType::i32Type(), 0x10, 36, 1},
        {QZIROpcode::Rol, QZIRType::u8Type(), 0x5A, 0, 0x5A},
    };
    Arm64TestModule t;
    IRTestFunction entry(t.module, "qz_test_entry", QZIRType::voidType(), {});
    std::string expected;
    for (const auto& c : cases) {
        auto v = entry.emit(entry.entry, QZIROpcode::Const, c.type, {imm(c.type, c.value)});
        auto r = entry.emit(entry.entry, c.op, c.type, {use(v->result()), imm(c.type, c.count)});
        // Picks the widening that keeps the printed number equal to the narrow one. U32 falls to
        // the SExt side, but it already has 32 bits, so there is nothing to extend.
        const bool isUnsigned = c.type.is(QZIRTypeKind::U8) || c.type.is(QZIRTypeKind::U16);
        auto w = entry.emit(entry.entry, isUnsigned ? QZIROpcode::ZExt : QZIROpcode::SExt, i32, {use(r->result())});
        t.print(entry, entry.entry, use(w->result()));
        // The expected text grows in the same loop that emits the prints, so line n of the output
        // belongs to entry n of the table.
        expected += std::to_string(c.expected) + "\n";
    }
    entry.emit(entry.entry, QZIROpcode::Return, std::nullopt, {});

    auto run = buildAndRunModule(t.module, "rotate");
    ASSERT_TRUE(run.built) << describe(run);
    EXPECT_EQ(run.output, expected);
}

// Twelve integer and ten double arguments: the ones beyond eight registers travel on the stack as
// the platform passes them, between generated functions and to and from C.
TEST(Arm64Run, ArgumentsBeyondTheRegistersTravelOnTheStack) {
    Arm64TestModule t;
    const QZIRType f64 = QZIRType::f64Type();
    std::vector<QZIRType> params;
    // The integers become values 0 to 11 and the doubles 12 to 21; the loops below depend on this
    // numbering. Each kind has eight argument registers of its own, so four integers and two
    // doubles go to the stack.
    for (int k = 0; k < 12; ++k) params.push_back(i32);
    for (int k = 0; k < 10; ++k) params.push_back(f64);
    IRTestFunction many(t.module, "qz_test_many", i32, params);
    // sum of p_k * (k + 1) for the integers, plus the doubles' sum truncated.
    auto acc = many.emit(many.entry, QZIROpcode::Const, i32, {imm(i32, 0)});
    for (uint32_t k = 0; k < 12; ++k) {
        // The weight k + 1 makes the sum depend on position. If the last two integers, 11 and 12,
        // arrived exchanged, they would add 11 * 12 + 12 * 11 = 264 instead of 121 + 144 = 265.
        auto m = many.emit(many.entry, QZIROpcode::Mul, i32, {use(k), imm(i32, k + 1)});
        acc = many.emit(many.entry, QZIROpcode::Add, i32, {use(acc->result()), use(m->result())});
    }
    // The first addition takes two parameters at once, so the loop after it starts at value 14 and
    // ends at 21, the last double.
    auto fsum = many.emit(many.entry, QZIROpcode::FAdd, f64, {use(12), use(13)});
    for (uint32_t k = 14; k < 22; ++k) fsum = many.emit(many.entry, QZIROpcode::FAdd, f64, {use(fsum->result()), use(k)});
    // The doubles are whole hundreds from 100 to 1000, so their sum is exact and the conversion to
    // an integer loses nothing.
    auto whole = many.emit(many.entry, QZIROpcode::FpToSI, i32, {use(fsum->result())});
    auto total = many.emit(many.entry, QZIROpcode::Add, i32, {use(acc->result()), use(whole->result())});
    many.emit(many.entry, QZIROpcode::Return, std::nullopt, {use(total->result())});
    const uint64_t manySym = t.symbolOf(many);

    IRTestFunction entry(t.module, "qz_test_entry", QZIRType::voidType(), {});
    // Operand 0 of a call is the callee and the arguments follow it, which lets the same list be
    // reused below with another callee.
    std::vector<QZIROperand> args{sym(manySym)};
    for (int k = 0; k < 12; ++k) args.push_back(imm(i32, k + 1));
    for (int k = 0; k < 10; ++k) args.push_back(QZIROperand::immFWithType(f64, std::bit_cast<uint64_t>(100.0 * (k + 1))));
    auto r = entry.emit(entry.entry, QZIROpcode::Call, i32, args);
    t.print(entry, entry.entry, use(r->result()));
    // Only the callee changes: the identical arguments now go to a C function of the stub, so the
    // generated caller must place them where the C compiler looks for them.
    args[0] = sym(t.module->addSymbol(QZIRSymbol::runtimeHelperWithName("qz_c_many", nullptr, false, false)));
    auto c = entry.emit(entry.entry, QZIROpcode::Call, i32, args);
    t.print(entry, entry.entry, use(c->result()));
    entry.emit(entry.entry, QZIROpcode::Return, std::nullopt, {});

    // sum k^2 for k = 1..12 is 650; the doubles add up to 5500. The stub's main prints the last
    // line, calling the generated function from C.
    auto run = buildAndRunModule(t.module, "many_args");
    ASSERT_TRUE(run.built) << describe(run);
    // One line for each direction: generated to generated, generated to C, and C to generated.
    // Each is 650 + 5500.
    EXPECT_EQ(run.output, "6150\n6150\n6150\n");
}

// Memory through the sandbox: a store through a 6502 address lands in the sandbox, MemSet and
// MemCopy rebase their 6502 addresses, and a negative element index steps backwards. A program
// with functions of its own named memcpy and memset gets the same bytes: its copies never reach
// them.
TEST(Arm64Run, SandboxAddressesReachTheSameBytes) {
  // The second pass adds the clashing functions; the rest of the module and the expected output
  // stay the same.
  for (const bool ownRoutines : {false, true}) {
    Arm64TestModule t;
    if (ownRoutines) {
        for (const char* name : {"memcpy", "memset"}) {
            // These functions return without touching memory. If a MemSet or MemCopy were routed
            // to them, the bytes at 0x0600 and 0x0700 would not be written and the printed 7 would
            // be missing.
            IRTestFunction own(t.module, name, QZIRType::voidType(), {});
            own.emit(own.entry, QZIROpcode::Return, std::nullopt, {});
        }
    }
    const QZIRType u8 = QZIRType::u8Type(), u16 = QZIRType::u16Type();
    IRTestFunction entry(t.module, "qz_test_entry", QZIRType::voidType(), {});
    auto e = entry.entry;
    auto dst = entry.emit(e, QZIROpcode::IntToPtr, ptrTo(u8), {imm(u16, 0x0600)});
    auto src = entry.emit(e, QZIROpcode::IntToPtr, ptrTo(u8), {imm(u16, 0x0700)});
    // Four bytes of 7 are set but only two are copied, so a copy that ran too far would show up as
    // a 7 in the fourth byte of dst.
    entry.emit(e, QZIROpcode::MemSet, std::nullopt, {use(src->result()), imm(u8, 7), imm(u16, 4)});
    entry.emit(e, QZIROpcode::MemCopy, std::nullopt, {use(dst->result()), use(src->result()), imm(u16, 2)});
    // dst is now 7, 7, 0, 0; an immediate U8 store writes its one byte only.
    entry.emit(e, QZIROpcode::Store, std::nullopt, {use(dst->result()), imm(u8, 0x55)});
    // Element 2 of a u8 pointer at 0x0600 is the address 0x0602, which receives the 9.
    auto third = entry.emit(e, QZIROpcode::ElementAddr, ptrTo(u8), {use(dst->result()), imm(QZIRType::i16Type(), 2)});
    entry.emit(e, QZIROpcode::Store, std::nullopt, {use(third->result()), imm(u8, 9)});
    // The index is a signed 16-bit -1 and leads from 0x0602 to 0x0601, which still holds the
    // copied 7. Read as unsigned 65535, it would point far past that byte.
    auto back = entry.emit(e, QZIROpcode::ElementAddr, ptrTo(u8), {use(third->result()), imm(QZIRType::i16Type(), -1)});
    // 0x0603 is never written. It has to read as 0, which also shows that the store of 9 next to
    // it stayed one byte wide.
    auto fourth = entry.emit(e, QZIROpcode::ElementAddr, ptrTo(u8), {use(dst->result()), imm(QZIRType::i16Type(), 3)});
    // Reads back in the order 0x0600, 0x0601, 0x0602, 0x0603, giving 0x55 = 85, then 7, 9 and 0.
    for (auto p : {dst, back, third, fourth}) {
        auto v = entry.emit(e, QZIROpcode::Load, u8, {use(p->result())});
        auto w = entry.emit(e, QZIROpcode::ZExt, i32, {use(v->result())});
        t.print(entry, e, use(w->result()));
    }
    entry.emit(e, QZIROpcode::Return, std::nullopt, {});

    if (ownRoutines) {
        // Looks at the assembly text itself: no call may go to a name starting with _mem. The
        // prefix covers both routines, whose names carry the platform's leading underscore.
        EXPECT_EQ(QZArm64Backend::assemblyFromModule(t.module).find("    bl _mem"), std::string::npos);
    }
    // The name is also the build directory, so the two passes need different ones to keep their
    // files apart.
    auto run = buildAndRunModule(t.module, ownRoutines ? "sandbox-own" : "sandbox");
    ASSERT_TRUE(run.built) << describe(run);
    EXPECT_EQ(run.output, "85\n7\n9\n0\n") << ownRoutines;
  }
}

// A module with an instruction the backend cannot translate does not build.
TEST(Arm64Run, UntranslatableInstructionFailsTheBuild) {
    Arm64TestModule t;
    IRTestFunction entry(t.module, "qz_test_entry", QZIRType::voidType(), {});
    // Asks for an aggregate insert whose operands and result are all plain i32.
    entry.emit(entry.entry, QZIROpcode::AggInsert, i32, {imm(i32, 0), imm(i32, 0), imm(i32, 0)});
    entry.emit(entry.entry, QZIROpcode::Return, std::nullopt, {});

    auto run = buildAndRunModule(t.module, "untranslatable");
    EXPECT_FALSE(run.built);
    // The message is made of the launch error and the link step's captured error output. Finding
    // the backend's marker in it ties the failure to this instruction and not to, say, a stub that
    // does not compile.
    EXPECT_NE(run.buildMessage.find("// unsupported opcode 50"), std::string::npos) << run.buildMessage;
}

}  // namespace

namespace {

// Frames far beyond the 12-bit offsets of loads, stores and adds: late slots, an aggregate, an
// address of a slot and stack parameters are all still reached.
TEST(Arm64Run, LargeFramesReachEverySlot) {
    Arm64TestModule t;
    // With ten integer parameters, values 8 and 9 arrive on the stack, above a frame that the
    // constants below make large.
    IRTestFunction far(t.module, "far", i32, std::vector<QZIRType>(10, i32));
    QZIRValuePtr last;
    for (int k = 0; k < 700; ++k) last = far.emit(far.entry, QZIROpcode::Const, i32, {imm(i32, k)})->result();
    // Adds the tenth parameter, from the caller's side of the frame, to the last of the 700
    // constants, so both ends of the frame are read: 1009 + 699 = 1708.
    auto s = far.emit(far.entry, QZIROpcode::Add, i32, {use(9), use(last)});
    far.emit(far.entry, QZIROpcode::Return, std::nullopt, {use(s->result())});
    const uint64_t farSym = t.symbolOf(far);

    IRTestFunction f(t.module, "qz_test_entry", QZIRType::voidType(), {});
    auto e = f.entry;
    // These results are not used again; they are there to push the values that follow deep into
    // the frame.
    for (int k = 0; k < 600; ++k) f.emit(e, QZIROpcode::Const, i32, {imm(i32, k)});
    const QZIRType pair = aggOf({i32, QZIRType::f64Type()});
    auto agg = f.emit(e, QZIROpcode::AggBuild, pair, {imm(i32, 31), immF(QZIRType::f64Type(), 0.25)});
    // The 31 passes through a whole-aggregate copy, a field extract, an address and a load. Each
    // step works on a late slot, and a wrong offset in one of them would change the printed
    // number.
    auto copy = f.emit(e, QZIROpcode::Copy, pair, {use(agg->result())});
    auto field = f.emit(e, QZIROpcode::AggExtract, i32, {use(copy->result()), imm(i32, 0)});
    auto address = f.emit(e, QZIROpcode::AddrOf, ptrTo(i32), {use(field->result())});
    auto loaded = f.emit(e, QZIROpcode::Load, i32, {use(address->result())});
    t.print(f, e, use(loaded->result()));
    std::vector<QZIROperand> args{sym(farSym)};
    // Arguments 1000 to 1009 differ from one another, so a read from the wrong stack position
    // would change the sum.
    for (int k = 0; k < 10; ++k) args.push_back(imm(i32, 1000 + k));
    auto r = f.emit(e, QZIROpcode::Call, i32, args);
    t.print(f, e, use(r->result()));
    f.emit(e, QZIROpcode::Return, std::nullopt, {});

    auto run = buildAndRunModule(t.module, "large_frames");
    ASSERT_TRUE(run.built) << describe(run);
    EXPECT_EQ(run.output, "31\n1708\n");
}

}  // namespace

namespace {

// Narrow integers and conversions, each printed as a 32-bit number: canonical forms, division by
// zero, float-to-integer range tests, compares, and operations whose signedness differs from
// their type's (they see the type's own bits).
TEST(Arm64Run, ScalarOperationsGiveTheTypesResults) {
    const QZIRType i8 = QZIRType::i8Type(), u8 = QZIRType::u8Type(), i16 = QZIRType::i16Type(),
                   u16 = QZIRType::u16Type(), f64 = QZIRType::f64Type(), boolean = QZIRType::boolType();
    using Build = std::function<QZIRValuePtr(IRTestFunction&, const QZIRBlockPtr&)>;
    // The helpers below return recipes, not values: a recipe emits its instructions only when the
    // loop calls it with a function and a block. They capture by copy because the helper's own
    // parameters are gone by then.
    auto constant = [](QZIRType type, int64_t v) -> Build {
        return [=](IRTestFunction& f, const QZIRBlockPtr& b) {
            return f.emit(b, QZIROpcode::Const, type, {imm(type, v)})->result();
        };
    };
    // Covers operations whose result has the operand type, and through resultType those where it
    // differs, such as a compare that gives a bool or a u16 result from i8 operands.
    auto binary = [](QZIROpcode op, QZIRType type, int64_t a, int64_t c, uint8_t predicate = 0,
                     std::optional<QZIRType> resultType = std::nullopt) -> Build {
        return [=](IRTestFunction& f, const QZIRBlockPtr& b) {
            // The operands go through Const instead of standing in the operation as immediates, so
            // it works on stored values of the narrow type.
            auto x = f.emit(b, QZIROpcode::Const, type, {imm(type, a)})->result();
            auto y = f.emit(b, QZIROpcode::Const, type, {imm(type, c)})->result();
            return f.emit(b, op, resultType.value_or(type), {use(x), use(y)}, std::nullopt, predicate)->result();
        };
    };
    auto convert = [](QZIROpcode op, QZIRType from, int64_t v, QZIRType to) -> Build {
        return [=](IRTestFunction& f, const QZIRBlockPtr& b) {
            auto x = f.emit(b, QZIROpcode::Const, from, {imm(from, v)})->result();
            return f.emit(b, op, to, {use(x)})->result();
        };
    };
    auto fromDouble = [&](QZIROpcode op, double v, QZIRType to) -> Build {
        return [=](IRTestFunction& f, const QZIRBlockPtr& b) {
            auto x = f.emit(b, QZIROpcode::Const, f64, {immF(f64, v)})->result();
            return f.emit(b, op, to, {use(x)})->result();
        };
    };
    // One scalar check: the label shown in a mismatch, the recipe that emits it, and the number
    // expected after widening to i32.
    struct Case {
        const char* name;
        Build build;
        int expected;
    };
    // Narrow results wrap to their type: 300 as u8 is 300 - 256 = 44. Division by zero gives 0 and
    // the remainder gives back the dividend, 7. Unsigned operations on signed types use the type's
    // own bits, so i16 -1 urem 10 is 65535 % 10 = 5. With a wider result the operand is extended
    // first: i8 -1 becomes 0xFFFF in u16, and shifted right by 1 that is 32767. Doubles outside
    // the target's range convert to 0.
    const Case cases[] = {
        {"u8 300", constant(u8, 300), 44},
        {"i8 200", constant(i8, 200), -56},
        {"i8 100 + 100", binary(QZIROpcode::Add, i8, 100, 100), -56},
        {"u16 0x8001 << 1", binary(QZIROpcode::Shl, u16, 0x8001, 1), 2},
        {"sdiv by zero", binary(QZIROpcode::SDiv, i32, 7, 0), 0},
        {"srem by zero", binary(QZIROpcode::SRem, i32, 7, 0), 7},
        {"i16 -7 / 2", binary(QZIROpcode::SDiv, i16, -7, 2), -3},
        {"i16 -7 % 2", binary(QZIROpcode::SRem, i16, -7, 2), -1},
        {"i8 -1 lshr 1", binary(QZIROpcode::LShr, i8, -1, 1), 127},
        {"i8 -2 udiv 2", binary(QZIROpcode::UDiv, i8, -2, 2), 127},
        {"i16 -1 urem 10", binary(QZIROpcode::URem, i16, -1, 10), 5},
        {"u8 0x80 ashr 1", binary(QZIROpcode::AShr, u8, 0x80, 1), 0xC0},
        // An operand of another type than the result is first taken to the result's width.
        {"i8 -1 lshr 1 as u16", binary(QZIROpcode::LShr, i8, -1, 1, 0, u16), 32767},
        {"i16 -1 lshr 4 as u8", binary(QZIROpcode::LShr, i16, -1, 4, 0, u8), 15},
        {"i8 -2 udiv 2 as u16", binary(QZIROpcode::UDiv, i8, -2, 2, 0, u16), 32767},
        {"u16 65534 sdiv 2 as i16", binary(QZIROpcode::SDiv, u16, 65534, 2, 0, i16), -1},
        {"u16 65533 srem 2 as i16", binary(QZIROpcode::SRem, u16, 65533, 2, 0, i16), -1},
        {"u16 0x80 ashr 1 as i8", binary(QZIROpcode::AShr, u16, 0x80, 1, 0, i8), -64},
        // Counts of the width or more shift everything out; past 31 too.
        {"i32 5 shl 33", binary(QZIROpcode::Shl, i32, 5, 33), 0},
        {"i32 -1 lshr 32", binary(QZIROpcode::LShr, i32, -1, 32), 0},
        {"i32 -8 ashr 33", binary(QZIROpcode::AShr, i32, -8, 33), -1},
        {"i32 8 ashr 40", binary(QZIROpcode::AShr, i32, 8, 40), 0},
        {"i8 3 shl -1", binary(QZIROpcode::Shl, i8, 3, -1), 0},
        {"i16 -2 ashr 16", binary(QZIROpcode::AShr, i16, -2, 16), -1},
        {"u8 0x80 shl 8", binary(QZIROpcode::Shl, u8, 0x80, 8), 0},
        {"zext i8 -1", convert(QZIROpcode::ZExt, i8, -1, i32), 255},
        {"sext u8 200", convert(QZIROpcode::SExt, u8, 200, i32), -56},
        {"sext u16 0x8000", convert(QZIROpcode::SExt, u16, 0x8000, i32), -32768},
        {"trunc 0x1FF to u8", convert(QZIROpcode::Trunc, i32, 0x1FF, u8), 255},
        {"uitofp i8 -1", [&](IRTestFunction& f, const QZIRBlockPtr& b) {
             // The unsigned conversion sees the eight bits of -1 as 255. Going back to i32 lets
             // the double be printed by the same integer routine as the other cases.
             auto d = convert(QZIROpcode::UIToFp, i8, -1, f64)(f, b);
             return f.emit(b, QZIROpcode::FpToSI, i32, {use(d)})->result();
         }, 255},
        {"sitofp u16 0xFFFE", [&](IRTestFunction& f, const QZIRBlockPtr& b) {
             // The opposite mix: a signed conversion reads the sixteen bits 0xFFFE of an unsigned
             // type as -2.
             auto d = convert(QZIROpcode::SIToFp, u16, 0xFFFE, f64)(f, b);
             return f.emit(b, QZIROpcode::FpToSI, i32, {use(d)})->result();
         }, -2},
        {"fptosi 300.0 to i8", fromDouble(QZIROpcode::FpToSI, 300.0, i8), 0},
        {"fptosi -1.5 to i32", fromDouble(QZIROpcode::FpToSI, -1.5, i32), -1},
        {"fptoui -1.0 to u8", fromDouble(QZIROpcode::FpToUI, -1.0, u8), 0},
        {"u8 200 ugt 100", binary(QZIROpcode::ICmp, u8, 200, 100, 7, boolean), 1},
        {"u8 200 sgt 100", binary(QZIROpcode::ICmp, u8, 200, 100, 3, boolean), 1},
        {"i8 -1 ult 1", binary(QZIROpcode::ICmp, i8, -1, 1, 6, boolean), 0},
        {"select on u16 256",
         [](IRTestFunction& f, const QZIRBlockPtr& b) {
             // The low byte of 256 is zero, so a select that tested only that byte would pick 2;
             // the condition counts as true when any of its bits is set.
             auto c = f.emit(b, QZIROpcode::Const, QZIRType::u16Type(), {imm(QZIRType::u16Type(), 256)})->result();
             return f.emit(b, QZIROpcode::Select, i32, {use(c), imm(i32, 1), imm(i32, 2)})->result();
         },
         1},
    };
    Arm64TestModule t;
    IRTestFunction f(t.module, "qz_test_entry", QZIRType::voidType(), {});
    std::string expected;
    for (const auto& c : cases) {
        auto v = c.build(f, f.entry);
        // Widening follows the signedness of the result's type: the u8 result 0xC0 prints as 192,
        // while the i8 result of 100 + 100 prints as -56.
        const bool isSigned = QZIRTypeKindIsSigned(v->type().kindNumber());
        auto w = f.emit(f.entry, isSigned ? QZIROpcode::SExt : QZIROpcode::ZExt, i32, {use(v)});
        t.print(f, f.entry, use(w->result()));
        // Each expected line carries its label, for example "44  u8 300"; the program prints only
        // the number, so the loop below adds the label to the actual lines.
        expected += std::to_string(c.expected) + "  " + c.name + "\n";
    }
    f.emit(f.entry, QZIROpcode::Return, std::nullopt, {});

    auto run = buildAndRunModule(t.module, "scalars");
    ASSERT_TRUE(run.built) << describe(run);
    // Name each line so that a difference shows which case it is.
    std::string actual, line;
    size_t k = 0;
    for (char ch : run.output) {
        if (ch != '\n') {
            line += ch;
            continue;
        }
        // Output with more lines than there are cases gets "?" as its label, which keeps the index
        // inside the table. Missing lines simply leave the actual text shorter, and the comparison
        // fails.
        actual += line + "  " + (k < std::size(cases) ? cases[k].name : "?") + "\n";
        line.clear();
        ++k;
    }
    EXPECT_EQ(actual, expected);
}

}  // namespace
