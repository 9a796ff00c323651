// The IR text printer: whole-module texts for each family of instructions, and the markers it
// prints for inconsistent modules.
#include <gtest/gtest.h>

#include <cstring>

#include "IRTestBuilder.h"
#include "ir/IRPrinter.h"

namespace {

// Copies the double's bytes into an integer of the same size, because float immediates are built
// from their raw 64-bit pattern. Going through memcpy keeps this defined behaviour, where reading
// the double through an integer pointer would not be. For example, 1.0 gives 0x3ff0000000000000.
uint64_t bitsOf(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// With no layouts, symbols or functions the braces still get their own lines. The quote inside a"b
// is copied as it stands, so the printed name can't be read back by simply matching quotes.
TEST(IRPrinter, EmptyModulePrintsTwoLinesWithNameUnescaped) {
    EXPECT_EQ(QZIRPrinter::stringFromModule(QZIRModule("a\"b")), "module \"a\"b\" {\n}\n");
}

// The symbol line shows the source-level signature, while the function line adds the memory token:
// a trailing Mem parameter, here %2, and a Mem in the result. The test passes only the two U8
// parameters and one return operand; the token is threaded in by the helper.
TEST(IRPrinter, AddFunctionWithAttributedSymbol) {
    auto m = QZIRModule::initWithName("test");
    IRTestFunction f(m, "add", QZIRType::u8Type(), {QZIRType::u8Type(), QZIRType::u8Type()}, true);
    // Index 0 exists because the final true above gave the function a symbol; the tests that omit
    // that argument get no symbol line. The attributes are listed with cloaked first, but the
    // expected text has them in alphabetical order.
    m->symbols()[0]->attributes = {{"cloaked", false}, {"banked", true}};
    auto s = f.emit(f.entry, QZIROpcode::Add, QZIRType::u8Type(), {use(0), use(1)});
    f.emit(f.entry, QZIROpcode::Return, std::nullopt, {use(s->result())});
    EXPECT_EQ(QZIRPrinter::stringFromModule(*m),
              "module \"test\" {\n"
              "  symbol add: function (U8, U8) -> U8\n"
              "    attributes: { banked: true, cloaked: false }\n"
              "  function add(%0: U8, %1: U8, %2: Mem) -> (U8, Mem) {\n"
              "    bb_entry:\n"
              "      preds: -\n"
              "      %3:U8 = Add %0, %1\n"
              "      Return %3, %2\n"
              "  }\n"
              "}\n");
}

// Symbols print in the order they were added. Details such as the runtime helper's clobber set and
// flags, or the vtable's entry names, don't reach the text, so a change to them would not be
// caught here.
TEST(IRPrinter, EverySymbolKind) {
    auto m = QZIRModule::initWithName("syms");
    // A null signature falls back to an empty parameter list and a Void result instead of a
    // marker.
    auto declared = QZIRSymbol::functionWithName("ext", nullptr);
    declared->attributes = {{"variadic", true}, {"cloaked", false}, {"banked", false}};
    m->addSymbol(declared);
    auto g = QZIRSymbol::dataGlobalWithName("g", QZIRType::i16Type(), false, false, false);
    // Bytes print as two-digit uppercase hex, so 1 and 255 become #$01 and #$FF. When there are no
    // bytes the bracketed list is left out altogether, as the stringlit named empty shows.
    g->initialBytes = std::vector<uint8_t>{1, 255};
    g->attributes = {{"banked", false}};
    m->addSymbol(g);
    m->addSymbol(QZIRSymbol::dataGlobalWithName("untyped", std::nullopt, false, false, false));
    m->addSymbol(QZIRSymbol::runtimeHelperWithName("_qz_retain", std::make_shared<QZIRClobberSet>(
                                                                      std::vector<std::string>{"A"}), true, false));
    m->addSymbol(QZIRSymbol::zpEquateWithName("ptr1", 0x80));
    m->addSymbol(QZIRSymbol::stringLitWithName("str0", std::make_shared<std::vector<uint8_t>>(
                                                            std::vector<uint8_t>{'h', 'i', 0})));
    m->addSymbol(QZIRSymbol::stringLitWithName("empty", std::make_shared<std::vector<uint8_t>>()));
    auto vt = QZIRSymbol::vTableWithName("vt_A", QZIRLayout::initWithSize(4, 1, {}));
    vt->vtableEntryNames = {"A_f", ""};
    vt->attributes = {{"cloaked", false}};
    m->addSymbol(vt);
    auto odd = QZIRSymbol::vTableWithName("odd", nullptr);
    // The kind is overwritten after construction with a value that has no printed form. Such a
    // symbol yields no line at all, and since it sits between vt_A and p, the test also shows that
    // the symbols after it still print.
    odd->kind = static_cast<QZIRSymbolKind>(9);
    m->addSymbol(odd);
    // Pointer types print from the inside out: the inner pointer has no pointee type and shows
    // Void with window qz_data, and the outer one, with window 3, shows xl_flat.
    auto ptr = QZIRSymbol::dataGlobalWithName(
        "p", QZIRType::ptrToType(QZIRType::ptrToType(std::nullopt, QZIRPointerWindow::QZData), 3), false, false,
        false);
    m->addSymbol(ptr);
    EXPECT_EQ(QZIRPrinter::stringFromModule(*m),
              "module \"syms\" {\n"
              "  symbol ext: function () -> Void\n"
              "    attributes: { banked: false, cloaked: false, variadic: true }\n"
              "  symbol g: dataglobal I16 init [#$01, #$FF]\n"
              "    attributes: { banked: false }\n"
              "  symbol untyped: dataglobal ?\n"
              "  symbol _qz_retain: runtime () -> Void\n"
              "  symbol ptr1: zpequate $0080\n"
              "  symbol str0: stringlit [#$68, #$69, #$00]\n"
              "  symbol empty: stringlit\n"
              "  symbol vt_A: vtable\n"
              "    attributes: { cloaked: false }\n"
              "  symbol p: dataglobal Ptr(Ptr(Void, qz_data), xl_flat)\n"
              "}\n");
}

// A counting loop over a frame-resident local: phis, memory operations, compares and branches.
TEST(IRPrinter, LoopWithPhiFrameAndMemory) {
    // Value numbers and memory tokens follow the order of the emit calls, not the control flow.
    // Parameters take %0 and %1, the local %2, and the first emitted instruction %3, so moving or
    // adding an emit renumbers everything after it in the expected text.
    auto m = QZIRModule::initWithName("loop");
    IRTestFunction f(m, "count", QZIRType::voidType(), {QZIRType::u8Type()});
    // The local is allocated and registered before anything is emitted, which is what gives it %2.
    // The pinned entry refers to it by value id, and the frame line prints that value, its type
    // and its offset as (%2:I16 @0); the name x is not printed.
    auto local = QZIRValue::initWithValueId(f.fn->allocateValueId(), QZIRType::i16Type(), QZIRDefSite::parameterDef());
    f.fn->registerValue(local);
    f.fn->frameInfo().pinnedLocals = {QZIRPinnedLocal::initWithName("x", QZIRType::i16Type(), 0, local->valueId())};
    f.fn->frameInfo().pinnedLocalSize = 2;
    // Blocks are created up front so that branches can name targets that have no instructions yet.
    // Their creation order is also the order in which they print.
    auto head = f.block("bb_1_loop");
    auto body = f.block("bb_2_body");
    auto exit = f.block("bb_3_exit");

    auto addr = f.emit(f.entry, QZIROpcode::AddrOf, QZIRType::ptrToType(QZIRType::i16Type(), 0), {use(local)});
    auto zero = f.emit(f.entry, QZIROpcode::Const, QZIRType::u8Type(), {imm(QZIRType::u8Type(), 0)});
    f.emit(f.entry, QZIROpcode::Branch, std::nullopt, {blk(head)});

    // The phi starts without operands because the value arriving from the loop body doesn't exist
    // yet, but it must be emitted now so that the compare and the additions can use its result,
    // %5.
    auto phi = f.emit(head, QZIROpcode::Phi, QZIRType::u8Type(), {});
    // The nullopt fills the calling convention slot, and the predicate travels behind it as a raw
    // byte. It prints ahead of the operands, as in ICmp ULT, %5, %0.
    auto cmp = f.emit(head, QZIROpcode::ICmp, QZIRType::boolType(), {use(phi->result()), use(0)}, std::nullopt,
                      static_cast<uint8_t>(QZIRICmpPredicate::ULT));
    f.emit(head, QZIROpcode::CondBranch, std::nullopt, {use(cmp->result()), blk(body), blk(exit)});

    // A load has two results, the value and a new memory token. Here it reads token %1 and defines
    // %7 and %8; the store then consumes %8 and defines %11. The token is always the last operand
    // printed.
    auto load = f.emit(body, QZIROpcode::Load, QZIRType::i16Type(), {use(addr->result())});
    auto one = f.emit(body, QZIROpcode::Const, QZIRType::i16Type(), {imm(QZIRType::i16Type(), -5)});
    auto sum = f.emit(body, QZIROpcode::Add, QZIRType::i16Type(), {use(load->result()), use(one->result())});
    f.emit(body, QZIROpcode::Store, std::nullopt, {use(addr->result()), use(sum->result())});
    auto next = f.emit(body, QZIROpcode::Add, QZIRType::u8Type(), {use(phi->result()), imm(QZIRType::u8Type(), 1)});
    f.emit(body, QZIROpcode::Branch, std::nullopt, {blk(head)});
    // The loop header's phi is completed from its back edge once the body exists.
    phi->setOperands({blk(f.entry), use(zero->result()), blk(body), use(next->result())});
    // A return without a value still prints the current memory token. That is %11, from the store
    // emitted most recently, even though the store is in another block.
    f.emit(exit, QZIROpcode::Return, std::nullopt, {});

    EXPECT_EQ(QZIRPrinter::stringFromModule(*m),
              "module \"loop\" {\n"
              "  function count(%0: U8, %1: Mem) -> Mem {\n"
              "    frame: { pinned: [(%2:I16 @0)], size: 2 }\n"
              "    bb_entry:\n"
              "      preds: -\n"
              "      %3:Ptr(I16, unbanked) = AddrOf %2\n"
              "      %4:U8 = Const #0:U8\n"
              "      Branch bb_1_loop\n"
              "    bb_1_loop:\n"
              "      preds: bb_entry, bb_2_body\n"
              "      %5:U8 = Phi [(bb_entry, %4), (bb_2_body, %12)]\n"
              "      %6:Bool = ICmp ULT, %5, %0\n"
              "      CondBranch %6, bb_2_body, bb_3_exit\n"
              "    bb_2_body:\n"
              "      preds: bb_1_loop\n"
              "      %7:I16, %8 = Load %3, %1\n"
              "      %9:I16 = Const #-5:I16\n"
              "      %10:I16 = Add %7, %9\n"
              "      %11 = Store %3, %10, %8\n"
              "      %12:U8 = Add %5, #1:U8\n"
              "      Branch bb_1_loop\n"
              "    bb_3_exit:\n"
              "      preds: bb_1_loop\n"
              "      Return %11\n"
              "  }\n"
              "}\n");
}

// The function is checked on its own, so the module serves to resolve symbol operands. The symbol
// f is added first and the caller gets no symbol, which makes sym(0) print as @f.
TEST(IRPrinter, CallsOfEveryConventionAndDispatch) {
    auto m = QZIRModule::initWithName("calls");
    auto callee = QZIRSymbol::functionWithName("f", nullptr);
    m->addSymbol(callee);
    IRTestFunction f(m, "caller", QZIRType::i16Type(), {QZIRType::ptrToType(QZIRType::voidType(), 0)});
    auto a = f.emit(f.entry, QZIROpcode::Const, QZIRType::i16Type(), {imm(QZIRType::i16Type(), 7)});
    // The first operand is the callee and the rest are arguments, which print in brackets,
    // followed by the convention and the incoming memory token. Each call emitted through the
    // helper takes the token of the one before it: this call defines %4, the cloaked call reads %4
    // and defines %5, and so on.
    auto r = f.emit(f.entry, QZIROpcode::Call, QZIRType::i16Type(), {sym(0), use(a->result()), use(0)},
                    QZIRCallConv::standard());
    f.emit(f.entry, QZIROpcode::CallCloaked, std::nullopt, {sym(0)}, QZIRCallConv::cloaked());
    f.emit(f.entry, QZIROpcode::CallBanked, std::nullopt, {sym(0)}, QZIRCallConv::banked());
    f.emit(f.entry, QZIROpcode::CallIndirect, std::nullopt, {use(0)}, QZIRCallConv::inlineConv());
    f.emit(f.entry, QZIROpcode::Call, std::nullopt, {sym(0)}, QZIRCallConv::runtimeHelper());
    // With no convention set the text says CallConv::Standard, so it can't be told apart from a
    // call that was given the standard one.
    f.emit(f.entry, QZIROpcode::CallBankedIndirect, std::nullopt, {use(0)});  // no convention at all
    // A dispatch prints its operands as a flat list, without brackets, and leaves out the
    // convention even though one is passed.
    f.emit(f.entry, QZIROpcode::VTblDispatch, std::nullopt, {use(0), imm(QZIRType::u16Type(), 3), use(a->result())},
           QZIRCallConv::standard());
    // A call that lost its operands prints its mnemonic alone.
    f.entry->appendInstruction(QZIRInsn::make(QZIROpcode::Call, nullptr, std::vector{sym(0)}));
    // The bare call above was appended straight to the block, bypassing the helper, so it neither
    // consumed nor produced a memory token. The return therefore still carries %10 from the
    // dispatch.
    f.emit(f.entry, QZIROpcode::Return, std::nullopt, {use(r->result())});
    EXPECT_EQ(QZIRPrinter::stringFromFunction(*f.fn, *m),
              "  function caller(%0: Ptr(Void, unbanked), %1: Mem) -> (I16, Mem) {\n"
              "    bb_entry:\n"
              "      preds: -\n"
              "      %2:I16 = Const #7:I16\n"
              "      %3:I16, %4 = Call @f, [%2, %0], CallConv::Standard, %1\n"
              "      %5 = CallCloaked @f, [], CallConv::Cloaked, %4\n"
              "      %6 = CallBanked @f, [], CallConv::Banked, %5\n"
              "      %7 = CallIndirect %0, [], CallConv::Inline, %6\n"
              "      %8 = Call @f, [], CallConv::RuntimeHelper, %7\n"
              "      %9 = CallBankedIndirect %0, [], CallConv::Standard, %8\n"
              "      %10 = VTblDispatch %0, #3:U16, %2, %9\n"
              "      Call\n"
              "      Return %3, %10\n"
              "  }\n");
}

TEST(IRPrinter, FloatsAggregatesAndConversions) {
    auto m = QZIRModule::initWithName("fa");
    auto f0 = QZIRLayoutField::initWithOffset(0, QZIRType::u8Type());
    auto f1 = QZIRLayoutField::initWithOffset(1, QZIRType::i16Type());
    auto layout = QZIRLayout::initWithSize(3, 1, {f0, f1});
    // This unrelated layout takes index 0 so that the aggregate's own layout lands at index 1.
    // Agg(1) in the text then proves that the number is looked up in the module and isn't just a
    // default of zero. Layout lines give size and alignment but no fields.
    m->addLayout(QZIRLayout::initWithSize(1, 1, {}));
    m->addLayout(layout);
    auto agg = QZIRType::aggWithLayout(layout);
    IRTestFunction f(m, "fa", agg, {QZIRType::f32Type()});
    // Even an F32 constant is stored and printed as the bits of a double, so 1.0 shows as
    // 3ff0000000000000 and not as the 32-bit pattern 3f800000.
    auto c = f.emit(f.entry, QZIROpcode::Const, QZIRType::f32Type(),
                    {QZIROperand::immFWithType(QZIRType::f32Type(), bitsOf(1.0))});
    auto s = f.emit(f.entry, QZIROpcode::FAdd, QZIRType::f32Type(), {use(0), use(c->result())});
    auto d = f.emit(f.entry, QZIROpcode::FpExt, QZIRType::f64Type(), {use(s->result())});
    auto lt = f.emit(f.entry, QZIROpcode::FCmp, QZIRType::boolType(),
                     {use(d->result()), QZIROperand::immFWithType(QZIRType::f64Type(), bitsOf(-2.5))}, std::nullopt,
                     static_cast<uint8_t>(QZIRFCmpPredicate::OLT));
    auto i = f.emit(f.entry, QZIROpcode::FpToSI, QZIRType::i16Type(), {use(d->result())});
    auto b = f.emit(f.entry, QZIROpcode::ZExt, QZIRType::u8Type(), {use(lt->result())});
    auto built = f.emit(f.entry, QZIROpcode::AggBuild, agg, {use(b->result()), use(i->result())});
    // The field is chosen by index, not by byte offset, and the index is itself a typed immediate.
    // Index 1 is the I16 field, which matches the result type.
    f.emit(f.entry, QZIROpcode::AggExtract, QZIRType::i16Type(), {use(built->result()), imm(QZIRType::u16Type(), 1)});
    f.emit(f.entry, QZIROpcode::Const, QZIRType::i8Type(), {imm(QZIRType::i8Type(), -1)});
    f.emit(f.entry, QZIROpcode::Return, std::nullopt, {use(built->result())});
    EXPECT_EQ(QZIRPrinter::stringFromModule(*m),
              "module \"fa\" {\n"
              "  layout 0: size 1, align 1\n"
              "  layout 1: size 3, align 1\n"
              "  function fa(%0: F32, %1: Mem) -> (Agg(1), Mem) {\n"
              "    bb_entry:\n"
              "      preds: -\n"
              "      %2:F32 = Const #fp3ff0000000000000:F32\n"
              "      %3:F32 = FAdd %0, %2\n"
              "      %4:F64 = FpExt %3\n"
              "      %5:Bool = FCmp OLT, %4, #fpc004000000000000:F64\n"
              "      %6:I16 = FpToSI %4\n"
              "      %7:U8 = ZExt %5\n"
              "      %8:Agg(1) = AggBuild %7, %6\n"
              "      %9:I16 = AggExtract %8, #1:U16\n"
              "      %10:I8 = Const #-1:I8\n"
              "      Return %8, %1\n"
              "  }\n"
              "}\n");
}

// Every inconsistency prints a marker in place; the rest of the text is written as usual.
TEST(IRPrinter, MarkersForInconsistentModules) {
    // The module is assembled by hand because the helper would register values and add memory
    // tokens, hiding the cases wanted here.
    auto m = QZIRModule::initWithName("bad");
    auto entry = QZIRBlock::init();  // unnamed
    auto fn = QZIRFunction::initWithName("bad", QZIRType::voidType(), {QZIRType::u8Type(), QZIRType::memoryType()},
                                         entry);
    m->addFunction(fn);
    // Printed numbers are assigned by the printer and need not equal value ids. Id 1 is the first
    // one it knows and prints as %0, and id 9 prints as %1. Parameter 0 has no value registered
    // here and also shows %0, while id 42, defined nowhere, becomes %?42.
    fn->registerValue(QZIRValue::initWithValueId(1, QZIRType::memoryType(), QZIRDefSite::parameterDef()));
    // A nonzero size is enough to bring out the frame line, even with no pinned locals.
    fn->frameInfo().pinnedLocalSize = 4;
    // It has the same size and alignment as the layout added to the module but is a different
    // object. The expected Agg(?) shows that layouts are matched by identity, not by content.
    auto lookalike = QZIRLayout::initWithSize(0, 1, {});
    m->addLayout(QZIRLayout::initWithSize(0, 1, {}));
    auto v = QZIRValue::initWithValueId(9, QZIRType::aggWithLayout(lookalike), QZIRDefSite::initWithBlock(entry, 0));
    auto gone = QZIRBlock::named("bb_gone");
    auto opnds = std::vector{use(42), sym(7), blk(gone), QZIROperand::constAggWithConstantId(3)};
    // A valid use operand is built first and its kind is then overwritten, since no factory would
    // produce kind 8. It prints as a lone question mark.
    opnds.push_back(QZIROperand::useWithValueId(1));
    opnds.back().kind = static_cast<QZIROperandKind>(8);
    entry->appendInstruction(QZIRInsn::make(QZIROpcode::Select, v, opnds));
    // Dropping the block after the operand was made leaves the branch target without a block to
    // name, so it prints bb_? and not bb_gone.
    gone.reset();
    // The opcode goes in as a raw number through the constructor, because 200 is not a named
    // opcode. The whole instruction then prints as a question mark.
    entry->appendInstruction(std::make_shared<QZIRInsn>(200, nullptr, std::vector<QZIROperand>{}));
    // Predicates outside the named ranges print as P and the number, here P12, and P6 for the
    // float compare below.
    entry->appendInstruction(QZIRInsn::make(QZIROpcode::ICmp, nullptr, std::vector<QZIROperand>{}, uint8_t{12}));
    entry->appendInstruction(QZIRInsn::make(QZIROpcode::FCmp, nullptr, std::vector<QZIROperand>{}, uint8_t{6}));
    // Phis live in a separate list and print before the other instructions, although this one is
    // added after several of them. Operands are read in block and value pairs, so the third one
    // has no partner and is dropped.
    entry->phiNodes().push_back(QZIRInsn::make(QZIROpcode::Phi, nullptr, std::vector{blk(entry), use(1), use(1)}));
    auto untyped = imm(QZIRType::u8Type(), 1);
    untyped.type.reset();
    entry->appendInstruction(QZIRInsn::make(QZIROpcode::Const, nullptr, std::vector{untyped}));
    EXPECT_EQ(QZIRPrinter::stringFromModule(*m),
              "module \"bad\" {\n"
              "  layout 0: size 0, align 1\n"
              "  function bad(%0: U8, %0: Mem) -> Mem {\n"
              "    frame: { pinned: [], size: 4 }\n"
              "    bb_?:\n"
              "      preds: -\n"
              "      Phi [(bb_?, %0)]\n"
              "      %1:Agg(?) = Select %?42, @<unresolved-7>, bb_?, #cpool:3, ?\n"
              "      ?\n"
              "      ICmp P12\n"
              "      FCmp P6\n"
              "      Const #1:?\n"
              "  }\n"
              "}\n");
}

// Branches are emitted in the order b, a, entry so that emission order differs from block order.
// The result for a is still bb_entry then bb_b, which follows the function's block list. Both
// edges from a to itself are left out.
TEST(IRPrinter, PredecessorsAreListedOnceInBlockOrderWithoutSelfLoops) {
    auto m = QZIRModule::initWithName("p");
    IRTestFunction f(m, "p", QZIRType::voidType(), {QZIRType::boolType()});
    auto a = f.block("bb_a");
    auto b = f.block("bb_b");
    f.emit(b, QZIROpcode::CondBranch, std::nullopt, {use(0), blk(a), blk(b)});
    f.emit(a, QZIROpcode::CondBranch, std::nullopt, {use(0), blk(a), blk(a)});
    f.emit(f.entry, QZIROpcode::CondBranch, std::nullopt, {use(0), blk(b), blk(a)});
    auto preds = QZIRPrinter::predsForBlock(*a, *f.fn);
    EXPECT_EQ(preds, (std::vector<std::string>{"bb_entry", "bb_b"}));
    std::string text = QZIRPrinter::stringFromFunction(*f.fn, *m);
    // Only the header and predecessor lines are searched for, so other changes to the text don't
    // break this test. On failure the full text is printed to show what came out instead.
    EXPECT_NE(text.find("    bb_a:\n      preds: bb_entry, bb_b\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    bb_b:\n      preds: bb_entry\n"), std::string::npos) << text;
}

}  // namespace
