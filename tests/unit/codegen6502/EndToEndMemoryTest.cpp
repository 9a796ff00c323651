// End to end on the processor: loads and stores of globals through their addresses, element
// and field addresses, block copy and fill, aggregates, pinned locals in zero page, spill slots
// and the software stack (recursion included), and calls across code banks on the banked
// machine.
#include <cstring>
#include <functional>

#include "EndToEndRunner.h"
#include "frontend/FloatEncoding.h"

namespace {

// Returns the id that addSymbol gives the new symbol, which callers wrap in sym() to take the
// global's address. The bytes are laid down low byte first, so {0xE8, 0x03} is the word 1000.
// Callers that pass an empty list write the global before they read it, so their results do not
// depend on its initial contents.
uint64_t addGlobal(IRFn& f, const std::string& name, QZIRType type, std::vector<uint8_t> bytes) {
    auto global = QZIRSymbol::dataGlobalWithName(name, std::move(type), false, false, false);
    global->initialBytes = std::move(bytes);
    return f.module->addSymbol(global);
}

struct MemoryCase {
    const char* name;
    // Appends instructions to main's entry block and returns the value main is to return. That
    // value must be a u16, the result type main is declared with, and the block must be left
    // without a terminator because the test loop adds the return.
    std::function<QZIRValuePtr(IRFn&)> build;
    const char* printed;
};

TEST(EndToEndMemory, GlobalsElementsFieldsAndBlocks) {
    using Op = QZIROpcode;
    // The word sits at the odd offset 1, between two single bytes, so the record has no padding
    // and an access at a wrong offset picks up a neighbour.
    const QZIRType record = aggOf({{0, u8()}, {1, u16()}, {3, u8()}}, 4);
    // A pointer field given two bytes, as an object's vtable pointer is, with a byte after it.
    const QZIRType narrowPointer = aggOf({{0, ptr()}, {2, u8()}}, 3);
    const MemoryCase cases[] = {
        {"a global read, changed and written back",
         [](IRFn& f) {
             auto e = f.entry;
             // The initial word is 0x03E8, 1000, and 1000 + 234 gives 1234. The second load goes
             // through the same pointer, so the result depends on the store having reached memory.
             auto p = f.op(e, Op::AddrOf, ptrTo(u16()), {sym(addGlobal(f, "g", u16(), {0xE8, 0x03}))});
             auto v = f.op(e, Op::Load, u16(), {use(p)});
             f.emit(e, Op::Store, std::nullopt, {use(p), use(f.op(e, Op::Add, u16(), {use(v), imm(u16(), 234)}))});
             return f.op(e, Op::Load, u16(), {use(p)});
         },
         "1234\n"},
        {"a 32-bit value through a pointer",
         [](IRFn& f) {
             auto e = f.entry;
             auto p = f.op(e, Op::AddrOf, ptrTo(u32()), {sym(addGlobal(f, "g", u32(), {}))});
             f.emit(e, Op::Store, std::nullopt, {use(p), imm(u32(), 100000)});
             // 100000 is 0x000186A0. Truncation keeps the low word 0x86A0, which is 34464.
             return f.op(e, Op::Trunc, u16(), {use(f.op(e, Op::Load, u32(), {use(p)}))});
         },
         "34464\n"},
        {"the fourth element of a word array",
         [](IRFn& f) {
             auto e = f.entry;
             // Ten raw bytes without declared fields, read as five words. Element 3 starts at byte
             // 3 * 2 = 6 and holds 40, 1, so it reads 40 + 256 = 296; the nonzero high byte makes
             // a load of one byte show.
             const uint64_t words =
                 addGlobal(f, "words", aggOf({}, 10), {10, 0, 20, 0, 30, 0, 40, 1, 50, 0});
             auto p = f.op(e, Op::AddrOf, ptrTo(u16()), {sym(words)});
             auto element = f.op(e, Op::ElementAddr, ptrTo(u16()), {use(p), use(f.op(e, Op::Const, u8(), {imm(u8(), 3)}))});
             return f.op(e, Op::Load, u16(), {use(element)});
         },
         "296\n"},
        {"a field of a record",
         [&record](IRFn& f) {
             auto e = f.entry;
             // Field 1 covers bytes 1 and 2, 0x39 and 0x30, which make 0x3039 or 12345. The 7 and
             // 9 around it would change the number if the address were one byte off.
             auto p = f.op(e, Op::AddrOf, ptrTo(record), {sym(addGlobal(f, "rec", record, {7, 0x39, 0x30, 9}))});
             auto field = f.op(e, Op::FieldAddr, ptrTo(u16()), {use(p), imm(u8(), 1)});
             return f.op(e, Op::Load, u16(), {use(field)});
         },
         "12345\n"},
        {"a three-byte pointer stored into a two-byte field leaves the byte after it",
         [&narrowPointer](IRFn& f) {
             auto e = f.entry;
             // The pointer's bytes are address $1234, low byte first, then bank 5. Storing three
             // bytes into the narrow field would put that 5 over the 0x77 which follows it.
             auto banked = f.op(e, Op::AddrOf, ptrTo(ptr()), {sym(addGlobal(f, "banked", ptr(), {0x34, 0x12, 0x05}))});
             auto p = f.op(e, Op::AddrOf, ptrTo(narrowPointer),
                           {sym(addGlobal(f, "obj", narrowPointer, {0, 0, 0x77}))});
             auto slot = f.op(e, Op::FieldAddr, ptrTo(ptr()), {use(p), imm(u8(), 0)});
             f.emit(e, Op::Store, std::nullopt, {use(slot), use(f.op(e, Op::Load, ptr(), {use(banked)}))});
             // The immediate of FieldAddr is a field index, not an offset: index 1 here is the
             // byte at offset 2.
             auto after = f.op(e, Op::FieldAddr, ptrTo(u8()), {use(p), imm(u8(), 1)});
             auto kept = f.op(e, Op::ZExt, u16(), {use(f.op(e, Op::Load, u8(), {use(after)}))});
             auto low = f.op(e, Op::PtrToInt, u16(), {use(f.op(e, Op::Load, ptr(), {use(slot)}))});
             // The difference is 0 when the low two bytes arrived as $1234, so the sum is the
             // untouched neighbour alone, 0x77 or 119. One printed number thus checks both the
             // stored address and the byte after it.
             return f.op(e, Op::Add, u16(), {use(kept), use(f.op(e, Op::Sub, u16(), {use(low), imm(u16(), 0x1234)}))});
         },
         "119\n"},
        {"a pointer read from a two-byte field has bank 0, whatever the byte after it",
         [&narrowPointer](IRFn& f) {
             auto e = f.entry;
             auto p = f.op(e, Op::AddrOf, ptrTo(narrowPointer),
                           {sym(addGlobal(f, "obj", narrowPointer, {0x34, 0x12, 0x77}))});
             auto slot = f.op(e, Op::FieldAddr, ptrTo(ptr()), {use(p), imm(u8(), 0)});
             auto whole = f.op(e, Op::PtrToInt, u32(), {use(f.op(e, Op::Load, ptr(), {use(slot)}))});
             // Shifting 0x001234 right by 8 leaves 0x0012, which is 18. Had the neighbour 0x77
             // been taken for the bank, the result would be 0x7712, or 30482.
             return f.op(e, Op::Trunc, u16(), {use(f.op(e, Op::LShr, u32(), {use(whole), imm(u8(), 8)}))});
         },
         "18\n"},
        {"a block copied, then its first byte filled",
         [](IRFn& f) {
             auto e = f.entry;
             auto src = f.op(e, Op::AddrOf, ptrTo(u8()), {sym(addGlobal(f, "src", aggOf({}, 4), {1, 2, 3, 4}))});
             auto dst = f.op(e, Op::AddrOf, ptrTo(u16()), {sym(addGlobal(f, "dst", aggOf({}, 4), {}))});
             f.emit(e, Op::MemCopy, std::nullopt, {use(dst), use(src), imm(u16(), 4)});
             // The fill must come after the copy, which would otherwise overwrite it. It covers
             // one byte, so dst becomes 0x11, 2, 3, 4 and its first word is 0x0211, or 529.
             f.emit(e, Op::MemSet, std::nullopt, {use(dst), imm(u8(), 0x11), imm(u8(), 1)});
             return f.op(e, Op::Load, u16(), {use(dst)});
         },
         "529\n"},
        {"an aggregate built and taken apart",
         [&record](IRFn& f) {
             auto e = f.entry;
             auto a = f.op(e, Op::Const, u8(), {imm(u8(), 5)});
             auto b = f.op(e, Op::Const, u16(), {imm(u16(), 300)});
             // The operands follow the order of the fields. 300 is 0x012C, so extracting field 1
             // needs both of its bytes, and the 5 on either side exposes a wrong offset.
             auto built = f.op(e, Op::AggBuild, record, {use(a), use(b), use(a)});
             return f.op(e, Op::AggExtract, u16(), {use(built), imm(u8(), 1)});
         },
         "300\n"},
        {"an aggregate of bytes built from a value whose bytes the result may reuse",
         [](IRFn& f) {
             // c takes z's byte when z dies, and the result may start on that byte: each field
             // must still be read before the field written ahead of it overwrites it.
             auto e = f.entry;
             auto z = f.op(e, Op::Const, u8(), {imm(u8(), 9)});
             auto a = f.op(e, Op::Const, u8(), {imm(u8(), 4)});
             auto b = f.op(e, Op::Const, u8(), {imm(u8(), 7)});
             // c is 9 + 1 = 10 and becomes the last field. If the result started on c's byte and a
             // were written there first, the last field would come out as 4 instead of 10.
             auto c = f.op(e, Op::Add, u8(), {use(z), imm(u8(), 1)});
             auto bytes = aggOf({{0, u8()}, {1, u8()}, {2, u8()}}, 3);
             auto built = f.op(e, Op::AggBuild, bytes, {use(a), use(b), use(c)});
             auto last = f.op(e, Op::AggExtract, u8(), {use(built), imm(u8(), 2)});
             return f.op(e, Op::ZExt, u16(), {use(last)});
         },
         "10\n"},
    };
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new module for each case lets several cases reuse global names such as "g" and "obj".
        auto module = QZIRModule::initWithName("memory");
        IRFn main(module, "main", u16(), {});
        // The argument is evaluated before ret runs, so the instructions that build emits come
        // ahead of the return in the entry block.
        main.ret(main.entry, {use(c.build(main))});
        ProgramRun run = runModule(*module);
        EXPECT_EQ(run.failure, "");
        EXPECT_EQ(run.output, c.printed);
    }
}

// The models that put pinned values into each home.
struct Homes {
    const char* name;
    QZMemoryModel model;
};

// Runs the same modules under two memory models, so that a pinned value is reached by different
// addressing while the printed result must stay the same.
std::vector<Homes> everyHome() {
    QZMemoryModel noZeroPage;
    // The zero-page range for variables starts and ends at $F0, which leaves no room for the
    // two-byte values pinned by these tests.
    noZeroPage.setZpVarsRanges(QZMakeRangeList({{0xF0, 0xF0}}));
    // A static spill slot serves a function that cannot be entered again. A recursive one needs
    // storage per activation, so the model also gets a software-stack region.
    const QZMemoryModel softStack = withSoftStack(noZeroPage);
    return {{"zero page", plainModel()}, {"spill slots or the software stack", softStack}};
}

// sum(n) = n + sum(n - 1) with n copied into an address-taken local before the recursive call
// and read back after it: every activation needs a local of its own.
QZIRModulePtr recursiveSumModule() {
    auto module = QZIRModule::initWithName("sum");
    IRFn sum(module, "sum", u16(), {u8()});
    auto base = sum.block("bb_1_base");
    auto recurse = sum.block("bb_2_recurse");
    auto x = sum.value(u16(), sum.entry);
    // x has no defining instruction; this entry ties its value id to a two-byte local at frame
    // offset 0. The frame size set next must cover it, hence 2.
    sum.fn->frameInfo().pinnedLocals = {QZIRPinnedLocal::initWithName("x", u16(), 0, x->valueId())};
    sum.fn->frameInfo().pinnedLocalSize = 2;
    auto p = sum.op(sum.entry, QZIROpcode::AddrOf, ptrTo(u16()), {use(x)});
    // The store sits in the entry block, so it also runs in the last activation, where n is 0. If
    // the activations shared one x, each would read back that 0 after its call and sum(10) would
    // print 0 instead of 55.
    sum.emit(sum.entry, QZIROpcode::Store, std::nullopt, {use(p), use(sum.op(sum.entry, QZIROpcode::ZExt, u16(), {use(0)}))});
    auto done = sum.op(sum.entry, QZIROpcode::ICmp, boolean(), {use(0), imm(u8(), 0)}, 0);  // EQ
    // The first target is taken when the condition holds, so n == 0 goes to base. The recurse
    // block therefore sees n of at least 1, and its n - 1 cannot wrap below zero.
    sum.emit(sum.entry, QZIROpcode::CondBranch, std::nullopt, {use(done), blk(base), blk(recurse)});
    sum.ret(base, {imm(u16(), 0)});
    auto less = sum.op(recurse, QZIROpcode::Sub, u8(), {use(0), imm(u8(), 1)});
    auto rest = sum.op(recurse, QZIROpcode::Call, u16(), {sym(sum.symbolId), use(less)});
    // This load must stay behind the call, since it is what tests that x survived the deeper
    // activations. The pointer p has to live across the call as well.
    auto mine = sum.op(recurse, QZIROpcode::Load, u16(), {use(p)});
    sum.ret(recurse, {use(sum.op(recurse, QZIROpcode::Add, u16(), {use(mine), use(rest)}))});
    IRFn main(module, "main", u16(), {});
    main.ret(main.entry, {use(main.op(main.entry, QZIROpcode::Call, u16(), {sym(sum.symbolId), imm(u8(), 10)}))});
    return module;
}

// twice(a) = a + a with a pinned by an address taken (and a call, in the non-leaf form): the
// parameter's bytes are read from its pinned home by the addition.
QZIRModulePtr pinnedTwiceModule(bool withCall) {
    auto module = QZIRModule::initWithName("twice");
    IRFn g(module, "g", QZIRType::voidType(), {});
    g.ret(g.entry);
    IRFn twice(module, "twice", u16(), {u16()});
    // The address itself is not used; taking it is what pins the parameter.
    twice.op(twice.entry, QZIROpcode::AddrOf, ptrTo(u16()), {use(0)});
    // With the call, a must keep its value while g runs, because the addition reads it afterwards.
    // Without it the function is a leaf.
    if (withCall) twice.emit(twice.entry, QZIROpcode::Call, std::nullopt, {sym(g.symbolId)});
    twice.ret(twice.entry, {use(twice.op(twice.entry, QZIROpcode::Add, u16(), {use(0), use(0)}))});
    IRFn main(module, "main", u16(), {});
    main.ret(main.entry, {use(main.op(main.entry, QZIROpcode::Call, u16(), {sym(twice.symbolId), imm(u16(), 321)}))});
    return module;
}

TEST(EndToEndMemory, PinnedValuesInEveryHome) {
    for (const Homes& homes : everyHome()) {
        SCOPED_TRACE(homes.name);
        Machine machine = flatMachine();
        // Replaces the memory model of the flat machine, so code generation and the run use the
        // homes under test.
        machine.model = homes.model;
        ProgramRun sum = runModule(*recursiveSumModule(), machine);
        EXPECT_EQ(sum.failure, "");
        EXPECT_EQ(sum.output, "55\n");
        for (bool withCall : {false, true}) {
            ProgramRun twice = runModule(*pinnedTwiceModule(withCall), machine);
            EXPECT_EQ(twice.failure, "");
            EXPECT_EQ(twice.output, "642\n");
        }
    }
}

// A float widened to a double right before its store (a float given to a variadic call) is
// stored by the shared routine: the float's five bytes, then three zeros over what the double's
// place held, the address read from its zero-page home or from the copy pointer.
QZIRModulePtr widenedStoreModule(float single) {
    auto module = QZIRModule::initWithName("widened");
    IRFn main(module, "main", u16(), {});
    // Widening a float to the double parameter is exact, so the pattern is that of the float's own
    // value: 1.1f gives the double equal to 1.1f, not the one nearest 1.1.
    auto bitsOf = [](double value) {
        std::vector<uint8_t> bytes(8);
        std::memcpy(bytes.data(), &value, 8);  // a float global's initial bytes are its binary64 pattern
        return bytes;
    };
    auto e = main.entry;
    auto from = main.op(e, QZIROpcode::AddrOf, ptrTo(QZIRType::f32Type()),
                        {sym(addGlobal(main, "single", QZIRType::f32Type(), bitsOf(single)))});
    auto value = main.op(e, QZIROpcode::Load, QZIRType::f32Type(), {use(from)});
    // The destination starts out as another number so that a byte the store fails to write, above
    // all one of the trailing zeros, changes the sum of words.
    const uint64_t wide = addGlobal(main, "wide", QZIRType::f64Type(), bitsOf(0.1));  // no zero byte
    auto to = main.op(e, QZIROpcode::AddrOf, ptrTo(QZIRType::f64Type()), {sym(wide)});
    main.emit(e, QZIROpcode::Store, std::nullopt,
              {use(to), use(main.op(e, QZIROpcode::FpExt, QZIRType::f64Type(), {use(value)}))});
    // The sum of the double's four 16-bit words.
    auto words = main.op(e, QZIROpcode::AddrOf, ptrTo(u16()), {sym(wide)});
    QZIRValuePtr sum;
    for (int64_t k = 0; k < 4; ++k) {
        auto element = main.op(e, QZIROpcode::ElementAddr, ptrTo(u16()),
                               {use(words), use(main.op(e, QZIROpcode::Const, u8(), {imm(u8(), k)}))});
        auto word = main.op(e, QZIROpcode::Load, u16(), {use(element)});
        // The first word starts the sum, as there is no earlier value to add to. The u16 additions
        // wrap, so main returns the total modulo 65536.
        sum = sum ? main.op(e, QZIROpcode::Add, u16(), {use(sum), use(word)}) : word;
    }
    main.ret(e, {use(sum)});
    return module;
}

TEST(EndToEndMemory, AWidenedFloatIsStoredAsItsDouble) {
    for (const Homes& homes : everyHome()) {
        // An inexact fraction, a small negative number, and a product too large for a float, which
        // becomes infinity.
        for (float single : {1.1f, -3.0e-5f, 1.0e30f * 1.0e30f}) {
            SCOPED_TRACE(std::string(homes.name) + " " + std::to_string(single));
            const QZFloatImage image = QZFloatEncoding::encodeDoubleDouble(single);
            uint64_t sum = 0;
            // Pairs the bytes low first, as the generated program's word loads do. This total does
            // not wrap, so it is reduced modulo 65536 before it is compared with the output.
            for (size_t k = 0; k < image.size(); k += 2) sum += image[k] | (image[k + 1] << 8);
            Machine machine = flatMachine();
            machine.model = homes.model;
            auto module = widenedStoreModule(single);
            auto generated = generate(*module, machine.model);
            ASSERT_TRUE(generated.text) << generated.messages();
            // Checks the text as well as the output, since a store done inline could print the
            // same sum without using the shared routine.
            EXPECT_NE(generated.text->find("JSR __qzc_store_fp_as_dp"), std::string::npos);
            // Without zero page for it, the address is copied to the copy pointer first.
            const bool copied = generated.text->find("LDX #$87\n    JSR __qzc_store_fp_as_dp") != std::string::npos;
            // The copy is expected exactly when the address has no zero-page home, so an unneeded
            // copy fails the test just as a missing one does.
            EXPECT_EQ(copied, std::string(homes.name) != "zero page");
            ProgramRun run = runModule(*module, machine);
            EXPECT_EQ(run.failure, "");
            EXPECT_EQ(run.output, std::to_string(sum % 65536) + "\n");
        }
    }
}

TEST(EndToEndBanked, CallsAcrossCodeBanksReturnThroughTheTrampoline) {
    auto module = QZIRModule::initWithName("banked");
    // g(a) = a * 3 in one bank, f(a) = g(a) + G in another, main in main memory.
    IRFn g(module, "g", u16(), {u16()});
    g.ret(g.entry, {use(g.op(g.entry, QZIROpcode::Mul, u16(), {use(0), imm(u16(), 3)}))});
    IRFn f(module, "f", u16(), {u16()});
    auto fromG = f.op(f.entry, QZIROpcode::Call, u16(), {sym(g.symbolId), use(0)});
    auto address = f.op(f.entry, QZIROpcode::AddrOf, ptrTo(u16()), {sym(addGlobal(f, "G", u16(), {7, 0}))});
    // f goes on after g returns, so its own bank must be selected again by then or these
    // instructions would not be the ones executed.
    auto global = f.op(f.entry, QZIROpcode::Load, u16(), {use(address)});
    f.ret(f.entry, {use(f.op(f.entry, QZIROpcode::Add, u16(), {use(fromG), use(global)}))});
    IRFn main(module, "main", u16(), {});
    main.ret(main.entry, {use(main.op(main.entry, QZIROpcode::Call, u16(), {sym(f.symbolId), imm(u16(), 20)}))});

    Machine machine = bankedMachine();
    auto generated = generate(*module, machine.model);
    ASSERT_TRUE(generated.text) << generated.messages();
    // Confirms that f really was placed in a switched bank; otherwise the right output could come
    // from plain calls.
    EXPECT_NE(generated.text->find("; --- code bank 2 (via $D5C0) ---\n    .org $6000\n_f:\n"), std::string::npos);
    EXPECT_NE(generated.text->find("    JSR _qcall\n"), std::string::npos);
    ProgramRun run = runModule(*module, machine);
    EXPECT_EQ(run.failure, "");
    // g(20) is 20 * 3 = 60, and f adds the 7 held in G.
    EXPECT_EQ(run.output, "67\n");
}

}  // namespace
