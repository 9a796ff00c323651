// End to end: whole aggregates, float immediates, indirect and virtual calls and reference
// counting, each run as a program and checked by what it prints.
#include <gtest/gtest.h>

#include "Arm64RunHelper.h"

namespace {

// Type shorthands shared by the tests below, next to the i32, ptrTo and aggOf they also use. They
// are constants, and each test builds its own module, so no test depends on another having run.
const QZIRType f64 = QZIRType::f64Type();
const QZIRType f32 = QZIRType::f32Type();
const QZIRType u8 = QZIRType::u8Type();
const QZIRType boolean = QZIRType::boolType();

// A 22-byte aggregate built, chosen by a phi, nested in another aggregate, extracted field by
// field, and passed to a function whose six integer parameters leave it no room in registers.
TEST(Arm64RunValues, AggregatesMoveWhole) {
    Arm64TestModule t;
    // The four fields take 4 + 8 + 8 + 2 = 22 bytes, so they are laid end to end with no padding.
    // The odd sizes matter: a copy that moves only whole 8-byte words, or only the first 16 bytes,
    // would lose the i16 at the end.
    const QZIRType big = aggOf({i32, ptrTo(i32), f64, QZIRType::i16Type()});
    const QZIRType pair = aggOf({i32, f64});

    // Parameters 0 to 5 are integers, 6 is the aggregate and 7 is an integer placed after it. With
    // six registers of x0 to x7 taken, two remain, and 22 bytes would need three. The trailing
    // integer checks that caller and callee still agree on positions after the aggregate.
    std::vector<QZIRType> params(6, i32);
    params.push_back(big);
    params.push_back(i32);
    IRTestFunction pick(t.module, "pick", pair, params);
    auto sum = pick.emit(pick.entry, QZIROpcode::AggExtract, i32, {use(6), imm(i32, 0)});
    // Index 6 is skipped because it is the aggregate, whose field 0 already started the sum. For
    // the call below this gives 8 + 1 + 2 + 3 + 4 + 5 + 6 + 100 = 129.
    for (uint32_t k : {0u, 1u, 2u, 3u, 4u, 5u, 7u})
        sum = pick.emit(pick.entry, QZIROpcode::Add, i32, {use(sum->result()), use(k)});
    auto d = pick.emit(pick.entry, QZIROpcode::AggExtract, f64, {use(6), imm(i32, 2)});
    // Doubling makes the returned double differ from the one passed in, so 9.500 can only come
    // from pick's own result: 4.75 * 2.0.
    auto twice = pick.emit(pick.entry, QZIROpcode::FMul, f64, {use(d->result()), immF(f64, 2.0)});
    auto result = pick.emit(pick.entry, QZIROpcode::AggBuild, pair, {use(sum->result()), use(twice->result())});
    pick.emit(pick.entry, QZIROpcode::Return, std::nullopt, {use(result->result())});
    // The symbol id is what sym() needs to name pick as a call target, so it is taken before the
    // caller is built.
    const uint64_t pickSym = t.symbolOf(pick);

    IRTestFunction f(t.module, "qz_test_entry", QZIRType::voidType(), {});
    // All three blocks are created before any branch is emitted, since branches and phis refer to
    // blocks that are filled later.
    auto bt = f.block("bb_t"), bf = f.block("bb_f"), join = f.block("bb_join");
    auto target = f.emit(f.entry, QZIROpcode::Const, i32, {imm(i32, 99)});
    // The address of target's storage goes into both aggregates. Loading through it after the phi
    // shows that all 8 bytes of the pointer survived, not just its lower half.
    auto p = f.emit(f.entry, QZIROpcode::AddrOf, ptrTo(i32), {use(target->result())});
    auto first = f.emit(f.entry, QZIROpcode::AggBuild, big,
                        {imm(i32, 7), use(p->result()), immF(f64, 2.5), imm(QZIRType::i16Type(), -3)});
    // The condition is constant 1, so control goes through bb_t and the phi must yield second. The
    // values in first all differ from those in second, apart from the shared pointer, so a phi
    // that took the wrong edge would show up as 7, 2.500 and -3.
    auto yes = f.emit(f.entry, QZIROpcode::Const, boolean, {imm(boolean, 1)});
    f.emit(f.entry, QZIROpcode::CondBranch, std::nullopt, {use(yes->result()), blk(bt), blk(bf)});
    auto second = f.emit(bt, QZIROpcode::AggBuild, big,
                         {imm(i32, 8), use(p->result()), immF(f64, 4.75), imm(QZIRType::i16Type(), -5)});
    f.emit(bt, QZIROpcode::Branch, std::nullopt, {blk(join)});
    f.emit(bf, QZIROpcode::Branch, std::nullopt, {blk(join)});
    // Phi operands come in pairs, a predecessor block followed by the value that arrives from it.
    // Here the value is a full 22-byte aggregate.
    auto chosen = f.emit(join, QZIROpcode::Phi, big, {blk(bt), use(second->result()), blk(bf), use(first->result())});
    auto a = use(chosen->result());
    auto f0 = f.emit(join, QZIROpcode::AggExtract, i32, {a, imm(i32, 0)});
    t.print(f, join, use(f0->result()));
    auto f1 = f.emit(join, QZIROpcode::AggExtract, ptrTo(i32), {a, imm(i32, 1)});
    auto pointed = f.emit(join, QZIROpcode::Load, i32, {use(f1->result())});
    t.print(f, join, use(pointed->result()));
    auto f2 = f.emit(join, QZIROpcode::AggExtract, f64, {a, imm(i32, 2)});
    t.printDouble(f, join, use(f2->result()));
    auto f3 = f.emit(join, QZIROpcode::AggExtract, QZIRType::i16Type(), {a, imm(i32, 3)});
    // The i16 is sign-extended before printing because print is given an i32; zero extension would
    // show 65531 instead of -5.
    auto wide = f.emit(join, QZIROpcode::SExt, i32, {use(f3->result())});
    t.print(f, join, use(wide->result()));

    // With fields laid end to end, the i8 pushes the inner aggregate to offset 1, so the copies in
    // and out of outer cannot count on aligned addresses.
    const QZIRType outer = aggOf({QZIRType::i8Type(), big});
    auto nest = f.emit(join, QZIROpcode::AggBuild, outer, {imm(QZIRType::i8Type(), 1), a});
    auto inner = f.emit(join, QZIROpcode::AggExtract, big, {use(nest->result()), imm(i32, 1)});
    auto innerD = f.emit(join, QZIROpcode::AggExtract, f64, {use(inner->result()), imm(i32, 2)});
    t.printDouble(f, join, use(innerD->result()));

    // A direct call takes the callee's symbol as its first operand and the arguments after it, in
    // parameter order: 1 to 6, the aggregate, then 100.
    std::vector<QZIROperand> args{sym(pickSym)};
    for (int k = 1; k <= 6; ++k) args.push_back(imm(i32, k));
    args.push_back(a);
    args.push_back(imm(i32, 100));
    auto picked = f.emit(join, QZIROpcode::Call, pair, args);
    auto p0 = f.emit(join, QZIROpcode::AggExtract, i32, {use(picked->result()), imm(i32, 0)});
    t.print(f, join, use(p0->result()));
    auto p1 = f.emit(join, QZIROpcode::AggExtract, f64, {use(picked->result()), imm(i32, 1)});
    t.printDouble(f, join, use(p1->result()));
    f.emit(join, QZIROpcode::Return, std::nullopt, {});

    auto run = buildAndRunModule(t.module, "aggregates");
    // A failed build ends the test here with the helper's description, since there would be no
    // meaningful output to compare.
    ASSERT_TRUE(run.built) << describe(run);
    // The whole output is compared as one string, so the order of the prints counts as much as
    // their values. Doubles appear with three decimals.
    EXPECT_EQ(run.output, "8\n99\n4.750\n-5\n4.750\n129\n9.500\n");
}

// Float immediates keep their value in every position: an F32 phi, float arithmetic, a compare,
// a conversion and a returned constant.
TEST(Arm64RunValues, FloatImmediatesArriveAsTheirValue) {
    Arm64TestModule t;
    IRTestFunction half(t.module, "half", f64, {});
    half.emit(half.entry, QZIROpcode::Return, std::nullopt, {immF(f64, 0.5)});
    const uint64_t halfSym = t.symbolOf(half);

    auto g = QZIRSymbol::dataGlobalWithName("gf", f32, false, false, false);
    // The global is an f32, yet its initial bytes are the 8-byte pattern of the double 1.5, lowest
    // byte first. That pattern is 0x3FF8000000000000, whose low four bytes are zero, so copying
    // just those into the f32 would read back as 0.0. The expected 1.500 requires the value to be
    // narrowed, not cut.
    const uint64_t raw = std::bit_cast<uint64_t>(1.5);
    g->initialBytes = std::vector<uint8_t>();
    for (int i = 0; i < 8; ++i) g->initialBytes->push_back(static_cast<uint8_t>(raw >> (8 * i)));
    const uint64_t gSym = t.module->addSymbol(g);

    IRTestFunction f(t.module, "qz_test_entry", QZIRType::voidType(), {});
    auto bt = f.block("bb_t"), bf = f.block("bb_f"), join = f.block("bb_join");
    // The condition is constant 0, so the path runs through bb_f and the phi gives 2.25.
    auto no = f.emit(f.entry, QZIROpcode::Const, boolean, {imm(boolean, 0)});
    f.emit(f.entry, QZIROpcode::CondBranch, std::nullopt, {use(no->result()), blk(bt), blk(bf)});
    f.emit(bt, QZIROpcode::Branch, std::nullopt, {blk(join)});
    f.emit(bf, QZIROpcode::Branch, std::nullopt, {blk(join)});
    // The phi is an f32 while its incoming immediates are typed f64. Each must be converted to
    // single precision on its edge; writing the double's bits into a 4-byte value would give a
    // different number.
    auto ph = f.emit(join, QZIROpcode::Phi, f32, {blk(bt), immF(f64, 1.5), blk(bf), immF(f64, 2.25)});
    auto e = join;
    // Each f32 result in this test is widened before printing, because printDouble is handed an
    // f64.
    auto widened = f.emit(e, QZIROpcode::FpExt, f64, {use(ph->result())});
    t.printDouble(f, e, use(widened->result()));
    auto d = f.emit(e, QZIROpcode::Const, f64, {immF(f64, 2.5)});
    auto sum = f.emit(e, QZIROpcode::FAdd, f64, {use(d->result()), immF(f64, 0.5)});
    t.printDouble(f, e, use(sum->result()));
    // Another f64 immediate aimed at an f32, this time through Const. The multiplication then
    // takes an immediate typed f32, so both forms meet in one operation: 1.5 * 4.0 = 6.0.
    auto c = f.emit(e, QZIROpcode::Const, f32, {immF(f64, 1.5)});
    auto product = f.emit(e, QZIROpcode::FMul, f32, {use(c->result()), immF(f32, 4.0)});
    auto productWide = f.emit(e, QZIROpcode::FpExt, f64, {use(product->result())});
    t.printDouble(f, e, use(productWide->result()));
    // The integer immediate has to be converted as a signed number, giving -7.000, and not have
    // its bits taken as a double.
    auto converted = f.emit(e, QZIROpcode::SIToFp, f64, {imm(i32, -7)});
    t.printDouble(f, e, use(converted->result()));
    // The immediate is the left operand here, so the operands cannot be swapped without changing
    // the predicate too: 1.0 < 2.5 holds and prints 1.
    auto less = f.emit(e, QZIROpcode::FCmp, boolean, {immF(f64, 1.0), use(d->result())}, std::nullopt,
                       static_cast<uint8_t>(QZIRFCmpPredicate::OLT));
    auto lessWide = f.emit(e, QZIROpcode::ZExt, i32, {use(less->result())});
    t.print(f, e, use(lessWide->result()));
    // Conversion to integer cuts toward zero, so 3.7 gives 3 and not 4.
    auto truncated = f.emit(e, QZIROpcode::FpToSI, i32, {immF(f64, 3.7)});
    t.print(f, e, use(truncated->result()));
    auto halfValue = f.emit(e, QZIROpcode::Call, f64, {sym(halfSym)});
    t.printDouble(f, e, use(halfValue->result()));
    auto gp = f.emit(e, QZIROpcode::AddrOf, ptrTo(f32), {sym(gSym)});
    auto gv = f.emit(e, QZIROpcode::Load, f32, {use(gp->result())});
    auto gw = f.emit(e, QZIROpcode::FpExt, f64, {use(gv->result())});
    t.printDouble(f, e, use(gw->result()));
    f.emit(e, QZIROpcode::Return, std::nullopt, {});

    auto run = buildAndRunModule(t.module, "float_immediates");
    ASSERT_TRUE(run.built) << describe(run);
    EXPECT_EQ(run.output, "2.250\n3.000\n6.000\n-7.000\n1\n3\n0.500\n1.500\n");
}

// An indirect call and a virtual call pass a double, an aggregate and integers by the same rules
// the callee receives them with.
TEST(Arm64RunValues, IndirectAndVirtualCallsFollowTheCallingConvention) {
    Arm64TestModule t;
    const QZIRType two = aggOf({i32, i32});
    IRTestFunction mix(t.module, "mix", i32, {f64, two, i32});
    // Each parameter feeds a different part of the sum, so an argument in the wrong place changes
    // the result: the double is cut to an integer, the aggregate's two fields are multiplied, and
    // the last integer is added.
    auto whole = mix.emit(mix.entry, QZIROpcode::FpToSI, i32, {use(0)});
    auto x = mix.emit(mix.entry, QZIROpcode::AggExtract, i32, {use(1), imm(i32, 0)});
    auto y = mix.emit(mix.entry, QZIROpcode::AggExtract, i32, {use(1), imm(i32, 1)});
    auto xy = mix.emit(mix.entry, QZIROpcode::Mul, i32, {use(x->result()), use(y->result())});
    auto s1 = mix.emit(mix.entry, QZIROpcode::Add, i32, {use(whole->result()), use(xy->result())});
    auto s2 = mix.emit(mix.entry, QZIROpcode::Add, i32, {use(s1->result()), use(2)});
    mix.emit(mix.entry, QZIROpcode::Return, std::nullopt, {use(s2->result())});
    const uint64_t mixSym = t.symbolOf(mix);

    // The object starts with a pointer, filled with the vtable's address below, and carries an i32
    // after it. Dispatch depends on that first field, and meth reads the second through FieldAddr
    // index 1.
    const QZIRType object = aggOf({ptrTo(u8), i32});
    IRTestFunction meth(t.module, "meth", i32, {ptrTo(object), f64, i32});
    auto field = meth.emit(meth.entry, QZIROpcode::FieldAddr, ptrTo(i32), {use(0), imm(i32, 1)});
    auto held = meth.emit(meth.entry, QZIROpcode::Load, i32, {use(field->result())});
    auto tens = meth.emit(meth.entry, QZIROpcode::FpToSI, i32, {use(1)});
    auto scaled = meth.emit(meth.entry, QZIROpcode::Mul, i32, {use(tens->result()), imm(i32, 10)});
    auto m1 = meth.emit(meth.entry, QZIROpcode::Add, i32, {use(scaled->result()), use(2)});
    auto m2 = meth.emit(meth.entry, QZIROpcode::Add, i32, {use(m1->result()), use(held->result())});
    meth.emit(meth.entry, QZIROpcode::Return, std::nullopt, {use(m2->result())});
    // The returned id is dropped because nothing calls meth by symbol; the vtable refers to it by
    // name.
    t.symbolOf(meth);
    auto vt = QZIRSymbol::vTableWithName("vt_Thing", nullptr);
    // meth stands at index 1, the same number the dispatch below passes as its slot. The string
    // must match the function's name, and moving the entry means changing both places.
    vt->vtableEntryNames = {"", "meth"};
    const uint64_t vtSym = t.module->addSymbol(vt);

    IRTestFunction f(t.module, "qz_test_entry", QZIRType::voidType(), {});
    auto e = f.entry;
    auto pair = f.emit(e, QZIROpcode::AggBuild, two, {imm(i32, 3), imm(i32, 4)});
    auto fp = f.emit(e, QZIROpcode::AddrOf, ptrTo(u8), {sym(mixSym)});
    // fp is just a pointer to u8 and says nothing about mix's parameters, so the operand types are
    // what tell which arguments are doubles, aggregates or integers. They have to match mix's
    // signature exactly: f64, two, i32.
    auto r1 = f.emit(e, QZIROpcode::CallIndirect, i32,
                     {use(fp->result()), immF(f64, 2.5), use(pair->result()), imm(i32, 5)});
    t.print(f, e, use(r1->result()));
    auto table = f.emit(e, QZIROpcode::AddrOf, ptrTo(u8), {sym(vtSym)});
    auto thing = f.emit(e, QZIROpcode::AggBuild, object, {use(table->result()), imm(i32, 40)});
    // Dispatch takes the object by address, so the aggregate value needs a place in memory first.
    auto self = f.emit(e, QZIROpcode::AddrOf, ptrTo(object), {use(thing->result())});
    // The operands are the object, the slot, then the remaining arguments. The slot is not passed
    // on: meth receives self, 1.5 and 2 as its parameters 0, 1 and 2.
    auto r2 = f.emit(e, QZIROpcode::VTblDispatch, i32, {use(self->result()), imm(i32, 1), immF(f64, 1.5), imm(i32, 2)});
    t.print(f, e, use(r2->result()));
    f.emit(e, QZIROpcode::Return, std::nullopt, {});

    // mix: 2 + 3 * 4 + 5; meth: 1 * 10 + 2 + 40.
    auto run = buildAndRunModule(t.module, "indirect_calls");
    ASSERT_TRUE(run.built) << describe(run);
    EXPECT_EQ(run.output, "19\n52\n");
}

// An aggregate result wider than 16 bytes comes back whole, from a direct and an indirect call:
// x0 to x7 carry it like an argument of its size.
TEST(Arm64RunValues, WideAggregateResultsComeBackWhole) {
    Arm64TestModule t;
    // 34 bytes fill five 8-byte registers, the last one only partly. The fields after the double,
    // a 4-byte, a 2-byte and an 8-byte one, lie past the first 16 bytes, where a two-register
    // return would lose them.
    const QZIRType wide = aggOf({i32, ptrTo(i32), f64, i32, QZIRType::i16Type(), ptrTo(i32)});  // 34 bytes
    IRTestFunction make(t.module, "make", wide, {i32, ptrTo(i32)});
    // The doubled value makes field 3 depend on the argument, so the two calls below, with 21 and
    // 4, must show 42 and 8 there.
    auto doubled = make.emit(make.entry, QZIROpcode::Add, i32, {use(0), use(0)});
    auto built = make.emit(make.entry, QZIROpcode::AggBuild, wide,
                           {use(0), use(1), immF(f64, 6.25), use(doubled->result()),
                            imm(QZIRType::i16Type(), -9), use(1)});
    make.emit(make.entry, QZIROpcode::Return, std::nullopt, {use(built->result())});
    const uint64_t makeSym = t.symbolOf(make);

    IRTestFunction f(t.module, "qz_test_entry", QZIRType::voidType(), {});
    auto e = f.entry;
    auto target = f.emit(e, QZIROpcode::Const, i32, {imm(i32, 77)});
    auto p = f.emit(e, QZIROpcode::AddrOf, ptrTo(i32), {use(target->result())});
    // Emits code that prints all six fields of a result in order. The lambda runs while the module
    // is being built, so each use appends a fresh set of instructions to the entry block at that
    // point.
    auto printAll = [&](const QZIRValuePtr& r) {
        auto a = f.emit(e, QZIROpcode::AggExtract, i32, {use(r), imm(i32, 0)});
        t.print(f, e, use(a->result()));
        auto b = f.emit(e, QZIROpcode::AggExtract, ptrTo(i32), {use(r), imm(i32, 1)});
        // Both pointer fields are followed, not printed, since an address changes from run to run.
        // They point at target, which belongs to the calling function and is still live, so 77 is
        // expected each time.
        t.print(f, e, use(f.emit(e, QZIROpcode::Load, i32, {use(b->result())})->result()));
        auto c = f.emit(e, QZIROpcode::AggExtract, f64, {use(r), imm(i32, 2)});
        t.printDouble(f, e, use(c->result()));
        auto d = f.emit(e, QZIROpcode::AggExtract, i32, {use(r), imm(i32, 3)});
        t.print(f, e, use(d->result()));
        auto g = f.emit(e, QZIROpcode::AggExtract, QZIRType::i16Type(), {use(r), imm(i32, 4)});
        t.print(f, e, use(f.emit(e, QZIROpcode::SExt, i32, {use(g->result())})->result()));
        auto h = f.emit(e, QZIROpcode::AggExtract, ptrTo(i32), {use(r), imm(i32, 5)});
        t.print(f, e, use(f.emit(e, QZIROpcode::Load, i32, {use(h->result())})->result()));
    };
    printAll(f.emit(e, QZIROpcode::Call, wide, {sym(makeSym), imm(i32, 21), use(p->result())})->result());
    auto fp = f.emit(e, QZIROpcode::AddrOf, ptrTo(u8), {sym(makeSym)});
    // Same callee, reached through its address and with a different first argument, so a result
    // left over from the direct call could not pass for this one.
    printAll(f.emit(e, QZIROpcode::CallIndirect, wide, {use(fp->result()), imm(i32, 4), use(p->result())})->result());
    f.emit(e, QZIROpcode::Return, std::nullopt, {});

    auto run = buildAndRunModule(t.module, "wide_results");
    ASSERT_TRUE(run.built) << describe(run);
    EXPECT_EQ(run.output, "21\n77\n6.250\n42\n-9\n77\n4\n77\n6.250\n8\n-9\n77\n");
}

// An aggregate result too large for x0 to x7 is written by the callee straight into the
// caller's result slot, whose address the caller passes in x8; the callee keeps that address
// across its own calls.
TEST(Arm64RunValues, AggregateResultsBeyondTheRegistersComeBackThroughMemory) {
    Arm64TestModule t;
    // Nine doubles and an i32 make 9 * 8 + 4 = 76 bytes, or ten 8-byte pieces, two more than x0 to
    // x7 can hold.
    std::vector<QZIRType> fields(9, f64);
    fields.push_back(i32);
    const QZIRType huge = aggOf(fields);  // 76 bytes
    IRTestFunction make(t.module, "make_huge", huge, {f64, i32});
    std::vector<QZIROperand> values;
    // Field k holds the first argument plus k, so every double differs and a shifted copy is
    // noticed. With 0.5 the fields run from 0.5 to 8.5, with 10.0 from 10.0 to 18.0.
    for (int k = 0; k < 9; ++k)
        values.push_back(use(make.emit(make.entry, QZIROpcode::FAdd, f64, {use(0), immF(f64, k)})->result()));
    // A call in between, which must not lose the result's address.
    make.emit(make.entry, QZIROpcode::Call, std::nullopt, {sym(t.printI32), use(1)});
    values.push_back(use(1));
    auto built = make.emit(make.entry, QZIROpcode::AggBuild, huge, values);
    make.emit(make.entry, QZIROpcode::Return, std::nullopt, {use(built->result())});
    const uint64_t makeSym = t.symbolOf(make);

    IRTestFunction f(t.module, "qz_test_entry", QZIRType::voidType(), {});
    auto e = f.entry;
    // Prints the first double, the last double and the integer behind it, which shows that the
    // result is complete at both ends.
    auto printEnds = [&](const QZIRValuePtr& r) {
        t.printDouble(f, e, use(f.emit(e, QZIROpcode::AggExtract, f64, {use(r), imm(i32, 0)})->result()));
        t.printDouble(f, e, use(f.emit(e, QZIROpcode::AggExtract, f64, {use(r), imm(i32, 8)})->result()));
        t.print(f, e, use(f.emit(e, QZIROpcode::AggExtract, i32, {use(r), imm(i32, 9)})->result()));
    };
    printEnds(f.emit(e, QZIROpcode::Call, huge, {sym(makeSym), immF(f64, 0.5), imm(i32, 7)})->result());
    auto fp = f.emit(e, QZIROpcode::AddrOf, ptrTo(u8), {sym(makeSym)});
    printEnds(f.emit(e, QZIROpcode::CallIndirect, huge, {use(fp->result()), immF(f64, 10.0), imm(i32, -3)})->result());
    f.emit(e, QZIROpcode::Return, std::nullopt, {});

    auto run = buildAndRunModule(t.module, "huge_results");
    ASSERT_TRUE(run.built) << describe(run);
    EXPECT_EQ(run.output, "7\n0.500\n8.500\n7\n-3\n10.000\n18.000\n-3\n");
}

// Aggregate and double phis that swap on a loop's back edge: the parallel copy stages whole
// aggregates and all 8 bytes of a double.
TEST(Arm64RunValues, WidePhisSwapInParallel) {
    Arm64TestModule t;
    // 14 bytes is no whole number of 8-byte words, so staging the swap must handle a short tail:
    // the i16 sits in the last two bytes.
    const QZIRType triple = aggOf({i32, f64, QZIRType::i16Type()});  // 14 bytes
    IRTestFunction f(t.module, "qz_test_entry", QZIRType::voidType(), {});
    auto loop = f.block("bb_loop"), exit = f.block("bb_exit");
    auto first = f.emit(f.entry, QZIROpcode::AggBuild, triple, {imm(i32, 1), immF(f64, 1.5), imm(QZIRType::i16Type(), -1)});
    auto second = f.emit(f.entry, QZIROpcode::AggBuild, triple, {imm(i32, 2), immF(f64, 2.5), imm(QZIRType::i16Type(), -2)});
    f.emit(f.entry, QZIROpcode::Branch, std::nullopt, {blk(loop)});
    // The phi results are created ahead of their instructions because they depend on each other
    // and on i1, which is computed inside the loop. The phis themselves are attached once all
    // those values exist.
    auto i = f.value(i32, loop), a = f.value(triple, loop), b = f.value(triple, loop);
    auto x = f.value(f64, loop), y = f.value(f64, loop);
    // i goes 0, then 1. The first pass computes 1 < 2 and takes the back edge, the second computes
    // 2 < 2 and leaves, so the back edge is taken exactly once.
    auto i1 = f.emit(loop, QZIROpcode::Add, i32, {use(i), imm(i32, 1)});
    auto more = f.emit(loop, QZIROpcode::ICmp, boolean, {use(i1->result()), imm(i32, 2)}, std::nullopt,
                       static_cast<uint8_t>(QZIRICmpPredicate::SLT));
    f.emit(loop, QZIROpcode::CondBranch, std::nullopt, {use(more->result()), blk(loop), blk(exit)});
    auto phi = [&](const QZIRValuePtr& v, QZIROperand init, QZIROperand back) {
        // Each phi has two incoming pairs: the initial value from the entry block and the next one
        // from the loop itself.
        loop->phiNodes().push_back(QZIRInsn::make(QZIROpcode::Phi, v, std::vector{blk(f.entry), init, blk(loop), back}));
    };
    phi(i, imm(i32, 0), use(i1->result()));
    // a takes b while b takes a, and both must read the values from before the edge. Copying one
    // after the other would set a to second and then b to that new a, printing 2, 2.500 and -2
    // twice.
    phi(a, use(first->result()), use(b));
    phi(b, use(second->result()), use(a));
    // The same swap with doubles: x and y start as 0.25 and 0.75 and must leave the loop as 0.75
    // and 0.25.
    phi(x, immF(f64, 0.25), use(y));
    phi(y, immF(f64, 0.75), use(x));
    // Two passes: the exit sees both pairs swapped once.
    for (const auto& v : {a, b}) {
        t.print(f, exit, use(f.emit(exit, QZIROpcode::AggExtract, i32, {use(v), imm(i32, 0)})->result()));
        t.printDouble(f, exit, use(f.emit(exit, QZIROpcode::AggExtract, f64, {use(v), imm(i32, 1)})->result()));
        auto s = f.emit(exit, QZIROpcode::AggExtract, QZIRType::i16Type(), {use(v), imm(i32, 2)});
        t.print(f, exit, use(f.emit(exit, QZIROpcode::SExt, i32, {use(s->result())})->result()));
    }
    t.printDouble(f, exit, use(x));
    t.printDouble(f, exit, use(y));
    f.emit(exit, QZIROpcode::Return, std::nullopt, {});

    auto run = buildAndRunModule(t.module, "wide_phis");
    ASSERT_TRUE(run.built) << describe(run);
    EXPECT_EQ(run.output, "2\n2.500\n-2\n1\n1.500\n-1\n0.750\n0.250\n");
}

// An immediate takes the width and form of where it goes: stored through a pointer to a pointer
// it clears all 8 bytes; arriving in a U8 phi it is cut to the type's range.
TEST(Arm64RunValues, ImmediatesTakeTheirDestinationsWidthAndForm) {
    Arm64TestModule t;
    IRTestFunction f(t.module, "qz_test_entry", QZIRType::voidType(), {});
    auto e = f.entry;
    auto target = f.emit(e, QZIROpcode::Const, i32, {imm(i32, 5)});
    auto host = f.emit(e, QZIROpcode::AddrOf, ptrTo(i32), {use(target->result())});
    // cell is the address of the storage that holds host, itself a pointer, so a store through
    // cell replaces an 8-byte address.
    auto cell = f.emit(e, QZIROpcode::AddrOf, ptrTo(ptrTo(i32)), {use(host->result())});
    // The immediate is typed i32 but the destination is a pointer. A 4-byte store would leave the
    // upper half of target's address behind, and the loaded pointer would then be null only if
    // that half happened to be zero.
    f.emit(e, QZIROpcode::Store, std::nullopt, {use(cell->result()), imm(i32, 0)});
    auto back = f.emit(e, QZIROpcode::Load, ptrTo(i32), {use(cell->result())});
    auto isNull = f.emit(e, QZIROpcode::ICmp, boolean, {use(back->result()), imm(i32, 0)}, std::nullopt,
                         static_cast<uint8_t>(QZIRICmpPredicate::EQ));
    t.print(f, e, use(f.emit(e, QZIROpcode::ZExt, i32, {use(isNull->result())})->result()));

    auto join = f.block("bb_join");
    f.emit(e, QZIROpcode::Branch, std::nullopt, {blk(join)});
    // 300 does not fit in a u8 and must arrive as 300 - 256 = 44. The phi has one incoming pair
    // because bb_join has a single predecessor.
    auto ph = f.emit(join, QZIROpcode::Phi, u8, {blk(e), imm(u8, 300)});
    // Checks that later code sees the cut value as well: 44 > 100 is false and prints 0, while an
    // uncut 300 would print 1.
    auto big = f.emit(join, QZIROpcode::ICmp, boolean, {use(ph->result()), imm(u8, 100)}, std::nullopt,
                      static_cast<uint8_t>(QZIRICmpPredicate::UGT));
    t.print(f, join, use(f.emit(join, QZIROpcode::ZExt, i32, {use(ph->result())})->result()));
    t.print(f, join, use(f.emit(join, QZIROpcode::ZExt, i32, {use(big->result())})->result()));
    f.emit(join, QZIROpcode::Return, std::nullopt, {});

    auto run = buildAndRunModule(t.module, "immediate_widths");
    ASSERT_TRUE(run.built) << describe(run);
    EXPECT_EQ(run.output, "1\n44\n0\n");
}

// The 32-bit count in the four bytes below an object: retain raises it, release lowers it and
// frees the object at 0, and it goes on past 255 (an object shared by 300 holders is still
// freed); null pointers, sandbox addresses, sentinels made of negative numbers and the count
// 0xFFFFFFFF of an object whose dealloc runs are left alone.
TEST(Arm64RunValues, ReferenceCountsLiveInTheFourBytesBelowTheObject) {
    Arm64TestModule t;
    IRTestFunction f(t.module, "qz_test_entry", QZIRType::voidType(), {});
    auto e = f.entry;
    auto countOf = [&](const QZIRValuePtr& object) {
        // Element -1 of an i32 pointer is 4 bytes below the object, where the count is kept.
        return f.emit(e, QZIROpcode::ElementAddr, ptrTo(i32), {use(object), imm(i32, -1)})->result();
    };
    auto printCount = [&](const QZIRValuePtr& object) {
        t.print(f, e, use(f.emit(e, QZIROpcode::Load, i32, {use(countOf(object))})->result()));
    };
    // A new object starts with a count of 1: the retain prints 2 and the release prints 1 again.
    auto o = f.emit(e, QZIROpcode::Call, ptrTo(i32), {sym(t.newObject)})->result();
    f.emit(e, QZIROpcode::Retain, std::nullopt, {use(o)});
    printCount(o);
    f.emit(e, QZIROpcode::Release, std::nullopt, {use(o)});
    printCount(o);
    // This drops the last reference, and the expected output has dealloc right here, before the
    // next count. The object must not be used after this line.
    f.emit(e, QZIROpcode::Autorelease, std::nullopt, {use(o)});

    auto sandboxed = f.emit(e, QZIROpcode::IntToPtr, ptrTo(i32), {imm(QZIRType::u16Type(), 0x600)})->result();
    // 0x5FC is 0x600 - 4, the word where the count would be if the sandbox address were an object.
    // It is set to 1 so that a release that did act on it would bring it to 0; the 1 printed
    // afterwards shows that it was left alone.
    auto countWord = f.emit(e, QZIROpcode::IntToPtr, ptrTo(i32), {imm(QZIRType::u16Type(), 0x5FC)})->result();
    f.emit(e, QZIROpcode::Store, std::nullopt, {use(countWord), imm(i32, 1)});
    f.emit(e, QZIROpcode::Release, std::nullopt, {use(sandboxed)});
    printCount(sandboxed);
    auto null = f.emit(e, QZIROpcode::IntToPtr, ptrTo(i32), {imm(QZIRType::u16Type(), 0)})->result();
    f.emit(e, QZIROpcode::Release, std::nullopt, {use(null)});
    // Sentinels made of negative numbers lie above every block: nothing below them is read.
    for (int64_t sentinel : {-1, -2, -4, -44}) {
        // The i16 source is signed, so -1 becomes an address with all bits set and the others lie
        // just below it. These calls print nothing; what counts is that the program carries on and
        // the later lines still appear.
        auto p = f.emit(e, QZIROpcode::IntToPtr, ptrTo(i32), {imm(QZIRType::i16Type(), sentinel)})->result();
        f.emit(e, QZIROpcode::Retain, std::nullopt, {use(p)});
        f.emit(e, QZIROpcode::Release, std::nullopt, {use(p)});
    }

    auto shared = f.emit(e, QZIROpcode::Call, ptrTo(i32), {sym(t.newObject)})->result();
    // Writing 255 directly saves making hundreds of retains. The next retain must give 256, where
    // a count held in one byte would wrap to 0, and the release must bring it back to 255 without
    // freeing the object.
    f.emit(e, QZIROpcode::Store, std::nullopt, {use(countOf(shared)), imm(i32, 255)});
    f.emit(e, QZIROpcode::Retain, std::nullopt, {use(shared)});
    printCount(shared);
    f.emit(e, QZIROpcode::Release, std::nullopt, {use(shared)});
    printCount(shared);

    // Storing -1 sets the count to 0xFFFFFFFF, which prints as -1 because it is loaded as a signed
    // i32. The object is never freed after this, so dealloc appears just once in the output, for
    // the first object.
    f.emit(e, QZIROpcode::Store, std::nullopt, {use(countOf(shared)), imm(i32, -1)});
    f.emit(e, QZIROpcode::Release, std::nullopt, {use(shared)});
    f.emit(e, QZIROpcode::Retain, std::nullopt, {use(shared)});
    printCount(shared);
    f.emit(e, QZIROpcode::Return, std::nullopt, {});

    auto run = buildAndRunModule(t.module, "refcount");
    ASSERT_TRUE(run.built) << describe(run);
    EXPECT_EQ(run.output, "2\n1\ndealloc\n1\n256\n255\n-1\n");
}

}  // namespace
