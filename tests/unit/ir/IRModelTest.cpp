// The IR data model: type equality and widths, the construction rules and their messages.
#include <gtest/gtest.h>

#include "common/AssertionFailure.h"
#include "ir/IRModule.h"
#include "ir/IRVerifier.h"

namespace {

// Runs f and hands back the text of the QZAssertionFailure it throws. If nothing is thrown, the
// marker text comes back instead, so an expected message that never came shows up as a plain
// string mismatch. Exceptions of other types pass through and fail the test.
template <class F>
std::string assertionMessage(F&& f) {
    try {
        f();
    } catch (const QZAssertionFailure& e) {
        return e.what();
    }
    return "<no assertion>";
}

TEST(IRType, EqualityFollowsKindPointeeWindowAndLayoutIdentityOfFields) {
    EXPECT_EQ(QZIRType::i16Type(), QZIRType::i16Type());
    EXPECT_EQ(QZIRType::i16Type().hash(), QZIRType::i16Type().hash());
    // The window is part of a pointer type: the same U8 pointee under two windows gives two
    // different types.
    EXPECT_NE(QZIRType::ptrToType(QZIRType::u8Type(), QZIRPointerWindow::Unbanked),
              QZIRType::ptrToType(QZIRType::u8Type(), QZIRPointerWindow::QZData));
    EXPECT_EQ(QZIRType::ptrToType(QZIRType::u8Type(), 0), QZIRType::ptrToType(QZIRType::u8Type(), 0));
    // A pointer without a pointee is not a pointer to void. The first has no pointee type at all,
    // the second has one whose kind is void.
    EXPECT_NE(QZIRType::ptrToType(std::nullopt, 0), QZIRType::ptrToType(QZIRType::voidType(), 0));

    auto field = QZIRLayoutField::initWithOffset(0, QZIRType::u8Type());
    auto layout = QZIRLayout::initWithSize(2, 1, {field});
    // The copy is a new layout object, but its vector holds the same field pointers, so the
    // aggregate types compare equal. The lookalike has the same offsets, size and alignment but
    // its own field object, and that alone makes its type differ.
    auto copy = std::make_shared<QZIRLayout>(*layout);  // shares the field objects
    auto lookalike = QZIRLayout::initWithSize(2, 1, {QZIRLayoutField::initWithOffset(0, QZIRType::u8Type())});
    EXPECT_EQ(QZIRType::aggWithLayout(layout), QZIRType::aggWithLayout(copy));
    EXPECT_NE(QZIRType::aggWithLayout(layout), QZIRType::aggWithLayout(lookalike));
    // The verifier is stricter: only the very same layout object matches.
    auto a = QZIRType::aggWithLayout(layout), b = QZIRType::aggWithLayout(copy);
    EXPECT_FALSE(QZIRVerifier::typesMatch(&a, &b));
}

TEST(IRType, WidthsAndKindTests) {
    // An aggregate takes its width from its layout, so one without a layout has width 0, and the
    // next line's layout of size 7 gives 7.
    EXPECT_EQ(QZIRType::aggWithLayout(nullptr).byteWidth(), 0u);
    EXPECT_EQ(QZIRType::aggWithLayout(QZIRLayout::initWithSize(7, 1, {})).byteWidth(), 7u);
    EXPECT_EQ(QZIRType::boolType().byteWidth(), 1u);
    EXPECT_EQ(QZIRType::f32Type().byteWidth(), 4u);
    EXPECT_EQ(QZIRType::f64Type().byteWidth(), 8u);
    // Pointers report 0 here, so a caller can't learn a pointer's size from byteWidth().
    EXPECT_EQ(QZIRType::ptrToType(QZIRType::u8Type(), 0).byteWidth(), 0u);
    EXPECT_EQ(QZIRType::memoryType().byteWidth(), 0u);
    // These helpers take the raw kind number, so reordering the enum changes what these calls ask
    // about. Kind 9 is neither signed nor an integer, and 7 is not signed.
    EXPECT_FALSE(QZIRTypeKindIsSigned(9));
    EXPECT_FALSE(QZIRTypeKindIsSigned(7));
    EXPECT_FALSE(QZIRTypeKindIsInteger(9));
    EXPECT_TRUE(QZIRTypeKindIsSigned(5));
    EXPECT_TRUE(QZIRTypeKindIsFloating(8));
    // A number cast to a kind without a width of its own gives 0 instead of an assertion.
    EXPECT_EQ(QZIRType(static_cast<QZIRTypeKind>(13)).byteWidth(), 0u);
    // The constructor that takes only a kind has nowhere to receive a pointee or layout, so it
    // refuses Ptr. Such types are made through ptrToType and aggWithLayout.
    EXPECT_EQ(assertionMessage([] { QZIRType t(QZIRTypeKind::Ptr); }),
              "Invalid parameter not satisfying: kind != QZIRTypeKindPtr && kind != QZIRTypeKindAgg");
}

// A type keeps either a pointee or a layout in one shared room; copying, moving and assigning
// between every pair of kinds keeps each part whole and lets go of it exactly once.
TEST(IRType, CopiesMovesAndAssignmentsAcrossKindsKeepTheirPartsAndReleaseThemOnce) {
    auto layout = QZIRLayout::initWithSize(3, 1, {QZIRLayoutField::initWithOffset(0, QZIRType::u8Type())});
    const std::shared_ptr<const QZIRLayout> shared = layout;
    // Read while layout and shared both hold the object, so whatever the count shows above this at
    // the end belongs to types still alive.
    const long baseline = shared.use_count();
    const auto agg = QZIRType::aggWithLayout(shared);
    const auto pointer = QZIRType::ptrToType(agg, QZIRPointerWindow::QZData);
    // Seven values: two kinds with no part, pointers without and with a pointee, a pointer to a
    // pointer, and aggregates with and without a layout. The loops below try all 49 ordered pairs,
    // a value onto its own kind included.
    std::vector<QZIRType> kinds = {
        QZIRType::voidType(), QZIRType::u16Type(), QZIRType::ptrToType(std::nullopt, 0), pointer,
        QZIRType::ptrToType(pointer, 1), agg, QZIRType::aggWithLayout(nullptr),
    };
    // Compares addresses, not values. A copy that cloned its pointee would still equal the
    // original, but it would fail here because the part must be the same object.
    const auto parts = [](const QZIRType& t) {
        return std::make_pair(t.pointeeType().get(), t.layout().get());
    };
    for (const QZIRType& from : kinds) {
        for (const QZIRType& to : kinds) {
            // The target starts out holding the part of "to", so each assignment has to let go of
            // an old part of one kind before it keeps a new one of perhaps another.
            QZIRType copied = to;
            copied = from;
            EXPECT_EQ(copied, from);
            EXPECT_EQ(parts(copied), parts(from));
            QZIRType moved = to;
            // Moves from a copy, because "from" is a const element of the list that later rounds
            // still need.
            QZIRType source = from;
            moved = std::move(source);
            EXPECT_EQ(moved, from);
            EXPECT_EQ(parts(moved), parts(from));
            QZIRType constructed(std::move(moved));
            EXPECT_EQ(parts(constructed), parts(from));
        }
    }
    // Asking for the part that the kind does not have gives null, even though both parts share one
    // room; the layout must never be read as a pointee.
    EXPECT_EQ(agg.pointeeType(), nullptr);
    EXPECT_EQ(pointer.layout(), nullptr);
    EXPECT_EQ(pointer.pointeeType()->layout(), shared);

    // A type may take the value of its own part, which it alone keeps alive.
    QZIRType chain = QZIRType::ptrToType(QZIRType::ptrToType(agg, 0), 1);
    // The right side lives inside the pointee that this assignment lets go of, so the new value
    // must be secured before the old part is released. The chain shrinks from Ptr(Ptr(agg, 0), 1)
    // to Ptr(agg, 0), and the next step leaves agg.
    chain = *chain.pointeeType();
    EXPECT_EQ(chain, QZIRType::ptrToType(agg, 0));
    chain = *chain.pointeeType();
    EXPECT_EQ(chain, agg);
    QZIRType& self = chain;
    // Self-assignment must keep the layout: releasing first and taking afterwards could drop the
    // reference being assigned.
    chain = self;
    EXPECT_EQ(chain.layout(), shared);

    // The list and chain still hold references to the layout, so both have to give them up before
    // the count is read.
    kinds.clear();
    chain = QZIRType::voidType();
    EXPECT_EQ(shared.use_count(), baseline + 2);  // agg and the pointee inside pointer
}

TEST(IROpcode, ClassificationComesFromTheOneTable) {
    // 54 and 61 lie on either side of the terminator range 55 to 60, so a limit that is off by one
    // fails here.
    for (uint16_t op : {54, 61}) EXPECT_FALSE(QZIROpcodeIsTerminator(op)) << op;
    for (uint16_t op = 55; op <= 60; ++op) EXPECT_TRUE(QZIROpcodeIsTerminator(op)) << op;
    for (uint16_t op : {41, 46, 51, 52, 61, 66, 68, 73, 77}) EXPECT_TRUE(QZIROpcodeTouchesMemory(op)) << op;
    for (uint16_t op : {40, 47, 50, 53, 67, 74, 78, 79}) EXPECT_FALSE(QZIROpcodeTouchesMemory(op)) << op;
    EXPECT_EQ(QZIROpcodeMnemonic(37), "ClassDowncastFailable");
    // A number without a mnemonic gives "?" and no assertion, so the result can always be put into
    // a message.
    EXPECT_EQ(QZIROpcodeMnemonic(79), "?");
}

TEST(IRCallConv, PresetsCompareByValueAndHashByFields) {
    EXPECT_EQ(QZIRCallConv::standard(), QZIRCallConv::standard());
    // The hashes are pinned as exact numbers, so a change in how the fields are packed fails here
    // even if the four presets stay distinct.
    EXPECT_EQ(QZIRCallConv::standard().hash(), 2u);
    EXPECT_EQ(QZIRCallConv::runtimeHelper().hash(), 18u);
    EXPECT_EQ(QZIRCallConv::banked().hash(), 10u);
    EXPECT_EQ(QZIRCallConv::cloaked().hash(), 4u);
    // The kind alone does not decide equality: Standard with both flags false differs from the
    // preset of the same kind.
    EXPECT_NE(QZIRCallConv(QZIRCallConvKind::Standard, false, false), QZIRCallConv::standard());
}

TEST(IRValue, DefSiteOfADestroyedBlockReadsAsParameter) {
    auto block = QZIRBlock::init();
    auto site = QZIRDefSite::initWithBlock(block, 0);
    EXPECT_FALSE(site->isParameter());
    // The site does not keep its block alive. Once the last owner lets go, the site can no longer
    // name a block and answers as a parameter would, so ask only while the block exists.
    block.reset();
    EXPECT_TRUE(site->isParameter());
    // Two calls give two sites that compare unequal, so a parameter is recognised by isParameter()
    // and not by comparing sites.
    EXPECT_NE(QZIRDefSite::parameterDef(), QZIRDefSite::parameterDef());
}

TEST(IRBlock, ConstructionRulesAndTheirMessages) {
    auto b = QZIRBlock::named("bb_x");
    // Both helpers make a fresh instruction on each call, without result or operands; the block
    // checks only the opcode and its own state.
    auto add = [] { return QZIRInsn::make(QZIROpcode::Add, nullptr, std::vector<QZIROperand>{}); };
    auto ret = [] { return QZIRInsn::make(QZIROpcode::Return, nullptr, std::vector<QZIROperand>{}); };

    EXPECT_EQ(assertionMessage([&] { b->appendInstruction(QZIRInsn::make(QZIROpcode::Branch, nullptr,
                                                                       std::vector<QZIROperand>{})); }),
              "Use -setTerminator: for terminator instructions, not -appendInstruction:");
    EXPECT_EQ(assertionMessage([&] { b->setTerminator(add()); }), "Instruction is not a terminator (opcode=2)");
    EXPECT_EQ(assertionMessage([&] { b->appendInstruction(nullptr); }), "Invalid parameter not satisfying: insn != nil");

    b->appendInstruction(add());
    b->setTerminator(ret());
    // With a terminator in place the block is closed to both calls. The refused instructions leave
    // no trace: the count below is still 1.
    EXPECT_EQ(assertionMessage([&] { b->appendInstruction(add()); }),
              "Cannot append instruction to block 'bb_x' after terminator has been set");
    EXPECT_EQ(assertionMessage([&] { b->setTerminator(ret()); }), "Block 'bb_x' already has a terminator");
    EXPECT_EQ(b->instructions().size(), 1u);

    // Taking the terminator away opens the block again, so the same two calls that were just
    // refused now succeed.
    b->resetTerminator();
    b->appendInstruction(add());
    b->setTerminator(ret());
    b->phiNodes().push_back(QZIRInsn::make(QZIROpcode::Phi, nullptr, std::vector<QZIROperand>{}));
    // Two Adds, the Return and the phi make 4: phi nodes are kept apart from instructions() but
    // count here.
    EXPECT_EQ(b->insnCount(), 4u);
}

// The hand-built "add" function of the self-check program and its four misuses.
TEST(IRFunction, BuildChecksShapeAndMisuse) {
    auto module = QZIRModule::initWithName("test");
    auto entry = QZIRBlock::named("bb_entry");
    auto fn = QZIRFunction::initWithName("add", QZIRType::u8Type(),
                                         {QZIRType::u8Type(), QZIRType::u8Type(), QZIRType::memoryType()}, entry);
    module->addFunction(fn);
    QZIRValuePtr params[3];
    QZIRType types[3] = {QZIRType::u8Type(), QZIRType::u8Type(), QZIRType::memoryType()};
    // Allocating an id and registering the value are separate steps. The parameters draw ids 0, 1
    // and 2 in order, and the operands below rely on those numbers.
    for (int i = 0; i < 3; ++i)
        params[i] = QZIRValue::initWithValueId(fn->allocateValueId(), types[i], QZIRDefSite::parameterDef());
    for (auto& p : params) fn->registerValue(p);
    // The sum draws id 3, so the Return below passes 3 as its result and 2, the memory parameter,
    // as its second operand.
    auto s = QZIRValue::initWithValueId(fn->allocateValueId(), QZIRType::u8Type(), QZIRDefSite::initWithBlock(entry, 0));
    fn->registerValue(s);
    entry->appendInstruction(QZIRInsn::make(
        QZIROpcode::Add, s, std::vector{QZIROperand::useWithValueId(0), QZIROperand::useWithValueId(1)}));
    entry->setTerminator(QZIRInsn::make(QZIROpcode::Return, nullptr,
                                        std::vector{QZIROperand::useWithValueId(3), QZIROperand::useWithValueId(2)}));

    EXPECT_EQ(fn->blocks().size(), 1u);
    EXPECT_EQ(entry->instructions().size(), 1u);
    EXPECT_EQ(entry->terminator()->opcode(), 58);
    EXPECT_EQ(s->valueId(), 3u);
    EXPECT_EQ(fn->valueForId(3), s);
    // Ids 0 to 3 are handed out, and registering them did not move the counter.
    EXPECT_EQ(fn->nextValueId(), 4u);

    EXPECT_EQ(assertionMessage([&] {
                  entry->appendInstruction(QZIRInsn::make(QZIROpcode::Add, nullptr, std::vector<QZIROperand>{}));
              }),
              "Cannot append instruction to block 'bb_entry' after terminator has been set");
    EXPECT_EQ(assertionMessage([&] {
                  entry->setTerminator(QZIRInsn::make(QZIROpcode::Return, nullptr, std::vector<QZIROperand>{}));
              }),
              "Block 'bb_entry' already has a terminator");
    EXPECT_EQ(assertionMessage([&] {
                  fn->registerValue(QZIRValue::initWithValueId(0, QZIRType::u8Type(), QZIRDefSite::parameterDef()));
              }),
              "Duplicate value id 0 in function 'add'");
    EXPECT_EQ(assertionMessage([&] {
                  QZIRBlock::init()->setTerminator(
                      QZIRInsn::make(QZIROpcode::Add, nullptr, std::vector<QZIROperand>{}));
              }),
              "Instruction is not a terminator (opcode=2)");
    EXPECT_EQ(assertionMessage([&] { fn->registerValue(nullptr); }), "Invalid parameter not satisfying: value != nil");
    // The entry block is null as well, but the empty name is what gets reported.
    EXPECT_EQ(assertionMessage([&] { QZIRFunction::initWithName("", QZIRType::voidType(), {}, nullptr); }),
              "Invalid parameter not satisfying: name.length > 0");
    EXPECT_EQ(assertionMessage([&] { QZIRPinnedLocal::initWithName("", QZIRType::u8Type(), 0, 0); }),
              "Invalid parameter not satisfying: name.length > 0");
}

// Values are found by id whatever order and spread the ids were registered in: counting up,
// far beyond the others, or first far out and later inside the range the others reached.
TEST(IRFunction, EveryRegisteredValueIsFoundByItsIdAndNoOther) {
    auto fn = QZIRFunction::initWithName("f", QZIRType::voidType(), {}, QZIRBlock::named("bb_entry"));
    // The order matters: 5000 and 4000000000 come before the small ids, so the table meets far
    // values first and has to fill in below them. Storage indexed purely by id would need four
    // billion slots for the second one.
    const uint32_t ids[] = {5000, 4000000000u, 0, 1, 2, 3000, 6000, 4999, 5001, 7};
    std::vector<QZIRValuePtr> registered;
    for (uint32_t id : ids) {
        registered.push_back(QZIRValue::initWithValueId(id, QZIRType::u16Type(), QZIRDefSite::parameterDef()));
        fn->registerValue(registered.back());
    }
    // This sequence misses every id in the list above (7 and 3000 are not in it), so no
    // registration is refused.
    for (uint32_t n = 3; n < 3000; n += 7) {  // 3, 10, 17 ... 2999
        registered.push_back(QZIRValue::initWithValueId(n, QZIRType::u8Type(), QZIRDefSite::parameterDef()));
        fn->registerValue(registered.back());
    }
    for (const auto& value : registered) {
        EXPECT_EQ(fn->valueForId(value->valueId()), value) << value->valueId();
        EXPECT_EQ(fn->borrowedValueForId(value->valueId()), value.get()) << value->valueId();
    }
    // Mostly direct neighbours of registered ids, where a lookup that is off by one or cuts the id
    // short would return the wrong value.
    const uint32_t absent[] = {4, 2998, 3001, 4998, 5002, 5999, 6001, 4000000001u, 3999999999u};
    for (uint32_t id : absent) {
        EXPECT_EQ(fn->valueForId(id), nullptr) << id;
        EXPECT_EQ(fn->borrowedValueForId(id), nullptr) << id;
    }
    // A refused second registration leaves the first value in place.
    EXPECT_THROW(fn->registerValue(QZIRValue::initWithValueId(5000, QZIRType::u8Type(), QZIRDefSite::parameterDef())),
                 QZAssertionFailure);
    // The refused value had the same id but another type; the lookup must still give the very
    // object registered first.
    EXPECT_EQ(fn->valueForId(5000), registered[0]);
    EXPECT_EQ(fn->valueCount(), registered.size());
}

// A value registered far beyond the others, which the table later grows past, is still found
// under its id and still refuses a second value of that id.
TEST(IRFunction, AFarValueTheTableGrowsPastStaysFoundAndUnique) {
    auto fn = QZIRFunction::initWithName("f", QZIRType::voidType(), {}, QZIRBlock::named("bb_entry"));
    auto far = QZIRValue::initWithValueId(1500, QZIRType::u16Type(), QZIRDefSite::parameterDef());
    fn->registerValue(far);
    std::vector<QZIRValuePtr> counted;
    // Counting up passes 1500 without registering it, so the table grows over a place whose value
    // was stored earlier, when that id was still far out.
    for (uint32_t id = 0; id < 2000; ++id) {
        if (id == 1500) continue;
        counted.push_back(QZIRValue::initWithValueId(id, QZIRType::u8Type(), QZIRDefSite::parameterDef()));
        fn->registerValue(counted.back());
    }
    EXPECT_EQ(fn->valueForId(1500), far);
    EXPECT_EQ(fn->borrowedValueForId(1500), far.get());
    for (const auto& value : counted) EXPECT_EQ(fn->valueForId(value->valueId()), value) << value->valueId();
    EXPECT_EQ(fn->valueForId(2000), nullptr);
    EXPECT_EQ(assertionMessage([&] {
                  fn->registerValue(QZIRValue::initWithValueId(1500, QZIRType::u8Type(), QZIRDefSite::parameterDef()));
              }),
              "Duplicate value id 1500 in function 'f'");
    // 1999 counted values and the far one; the refused duplicate adds nothing.
    EXPECT_EQ(fn->valueCount(), 2000u);
}

TEST(IRModule, IdsAreIndexesAndNameLookupFindsTheFirst) {
    auto m = QZIRModule::initWithName("m");
    auto f1 = QZIRSymbol::functionWithName("f", nullptr);
    EXPECT_EQ(m->addSymbol(f1), 0u);
    // The module itself accepts a second symbol of the same name and gives it the next id. Lookup
    // by name keeps answering with the first, so the second is reached only through its id.
    EXPECT_EQ(m->addSymbol(QZIRSymbol::functionWithName("f", nullptr)), 1u);
    EXPECT_EQ(m->symbolForId(2), nullptr);
    EXPECT_EQ(m->symbolForName("f"), f1);
    EXPECT_FALSE(f1->attribute("cloaked"));
    auto layout = QZIRLayout::initWithSize(1, 1, {});
    EXPECT_EQ(m->addLayout(layout), 0u);
    // Adding the same layout object again does not find the earlier entry; it gets a new index.
    EXPECT_EQ(m->addLayout(layout), 1u);
    auto bytes = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{'h', 'i'});
    auto c = QZIRConstant::stringConstantWithBytes(bytes);
    // Compares pointers: the constant shares the caller's byte vector and makes no copy, so a
    // later change to the vector would show in the constant.
    EXPECT_EQ(c->stringBytes, bytes);
    EXPECT_EQ(*c->type, QZIRType::ptrToType(QZIRType::u8Type(), 0));
    // Constants count from 0 on their own, although symbols and layouts have already been added.
    EXPECT_EQ(m->addConstant(c), 0u);
    EXPECT_EQ(m->constantForId(0), c);
}

}  // namespace
