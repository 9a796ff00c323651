// Where values live: frame slots by interference and first fit, zero-page blocks, the leaf test
// and the caller-save sets, checked on the context directly.
#include "CodegenTestSupport.h"

namespace {

QZ6502FnCtx contextFor(const IRFn& f) {
    QZ6502FnCtx ctx;
    ctx.fn = f.fn.get();
    ctx.module = f.module.get();
    return ctx;
}

std::map<uint32_t, uint64_t> entryMapOf(const QZ6502ValueTable<uint64_t>& table) {
    std::map<uint32_t, uint64_t> entries;
    table.forEach([&](uint32_t id, uint64_t value) { entries[id] = value; });
    return entries;
}

// Parameters are read where the caller pushed them, above the frame and the return address: an
// empty frame puts the first at +3.
TEST(FrameSlots, ParametersAreReadWhereTheCallerPushedThem) {
    auto module = QZIRModule::initWithName("m");
    IRFn f(module, "f", QZIRType::voidType(), {u16(), u8(), u32()});
    f.ret(f.entry);
    auto ctx = contextFor(f);
    QZ6502Backend::computeFrameSlotsForCtx(ctx, {});
    EXPECT_EQ(entryMapOf(ctx.spFrameBase), (std::map<uint32_t, uint64_t>{{0, 3}, {1, 5}, {2, 6}}));
    EXPECT_EQ(ctx.spFrameSize, 0u);
}

TEST(FrameSlots, ValuesShareBytesOnlyWhenTheirLifetimesAllow) {
    auto module = QZIRModule::initWithName("m");
    IRFn f(module, "f", QZIRType::voidType(), {ptr()});
    // Two bytes that never live at the same time share one slot (after the live pointer's).
    auto first = f.op(f.entry, QZIROpcode::Const, u8(), {imm(u8(), 1)});
    auto firstUse = f.op(f.entry, QZIROpcode::Add, u8(), {use(first), imm(u8(), 1)});
    // A byte loaded through the pointer never takes the pointer's bytes.
    auto loaded = f.op(f.entry, QZIROpcode::Load, u8(), {use(0)});
    // A wide result written byte by byte after the same byte of its operand is read (an add) may
    // lie on the operand's very bytes when the operand dies there; one whose bytes are written in
    // another order (a shift) never shares with its wide operand.
    auto wide = f.op(f.entry, QZIROpcode::Const, u16(), {imm(u16(), 1)});
    auto wider = f.op(f.entry, QZIROpcode::Add, u16(), {use(wide), imm(u16(), 1)});
    auto shifted = f.op(f.entry, QZIROpcode::Shl, u16(), {use(wider), imm(u8(), 1)});
    f.ret(f.entry, {use(shifted)});
    auto ctx = contextFor(f);
    QZ6502Backend::computeFrameSlotsForCtx(ctx, {});
    EXPECT_EQ(ctx.spFrameBase.at(first->valueId()), 1u);
    EXPECT_EQ(ctx.spFrameBase.at(firstUse->valueId()), 1u);
    EXPECT_EQ(ctx.spFrameBase.at(loaded->valueId()), 1u);
    EXPECT_EQ(ctx.spFrameBase.at(wide->valueId()), 1u);
    EXPECT_EQ(ctx.spFrameBase.at(wider->valueId()), 1u);
    EXPECT_EQ(ctx.spFrameBase.at(shifted->valueId()), 3u);
    EXPECT_EQ(ctx.spFrameSize, 4u);
    EXPECT_EQ(ctx.spFrameBase.at(0), 7u);  // the pointer, read where the caller pushed it
}

TEST(FrameSlots, PhiResultsStayApartFromWhatTheEdgeStillReads) {
    auto module = QZIRModule::initWithName("m");
    IRFn f(module, "f", QZIRType::voidType(), {});
    auto join = f.block("join");
    auto condition = f.op(f.entry, QZIROpcode::Const, boolean(), {imm(boolean(), 1)});
    auto incoming = f.op(f.entry, QZIROpcode::Const, u8(), {imm(u8(), 4)});
    f.emit(f.entry, QZIROpcode::CondBranch, std::nullopt, {use(condition), blk(join), blk(join)});
    auto phi = f.emit(join, QZIROpcode::Phi, u8(), {blk(f.entry), use(incoming)});
    f.ret(join);
    auto ctx = contextFor(f);
    const uint32_t pinned = incoming->valueId() + 100;  // an id that no value has: ignored
    QZ6502Backend::computeFrameSlotsForCtx(ctx, {pinned});
    // The phi lies on the bytes of the value it takes (its copy writes nothing new), never on the
    // condition the branch reads after the copies.
    EXPECT_EQ(ctx.spFrameBase.at(phi->result()->valueId()), ctx.spFrameBase.at(incoming->valueId()));
    EXPECT_NE(ctx.spFrameBase.at(phi->result()->valueId()), ctx.spFrameBase.at(condition->valueId()));
    EXPECT_EQ(ctx.spFrameSize, 2u);
}

// A value a loop carries round a call keeps one frame slot: the phi at the loop's head, the sum
// that the loop's body makes of it after the call and hands back to the phi, lie on the same bytes
// (and so does the value that enters the loop), however the zero page is shared; a wider sum
// (a shift writes its bytes in another order) keeps a slot of its own.
TEST(FrameSlots, AValueALoopCarriesRoundACallKeepsOneSlot) {
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace);
        auto module = QZIRModule::initWithName("m");
        IRFn g(module, "g", QZIRType::voidType(), {});
        g.ret(g.entry);
        IRFn f(module, "f", u32(), {u16()});
        auto head = f.block("head");
        auto body = f.block("body");
        auto exit = f.block("exit");
        auto start = f.op(f.entry, QZIROpcode::Const, u32(), {imm(u32(), 0)});
        f.emit(f.entry, QZIROpcode::Branch, std::nullopt, {blk(head)});
        auto carried = f.emit(head, QZIROpcode::Phi, u32(), {});
        auto small = f.op(head, QZIROpcode::Trunc, u16(), {use(carried->result())});
        auto more = f.op(head, QZIROpcode::ICmp, boolean(), {use(small), use(0)}, 6);  // ULT
        f.emit(head, QZIROpcode::CondBranch, std::nullopt, {use(more), blk(body), blk(exit)});
        f.emit(body, QZIROpcode::Call, std::nullopt, {sym(g.symbolId)});
        auto next = f.op(body, inPlace ? QZIROpcode::Add : QZIROpcode::Shl, u32(),
                         {use(carried->result()), inPlace ? imm(u32(), 1) : imm(u8(), 1)});
        f.emit(body, QZIROpcode::Branch, std::nullopt, {blk(head)});
        carried->setOperands({blk(f.entry), use(start), blk(body), use(next)});
        f.ret(exit, {use(carried->result())});
        for (const bool shared : {true, false}) {
            SCOPED_TRACE(shared);
            auto ctx = contextFor(f);
            ctx.callFreeZeroPage = shared;
            QZ6502Backend::computeFrameSlotsForCtx(ctx, {});
            const uint64_t slot = ctx.spFrameBase.at(carried->result()->valueId());
            if (shared) {
                EXPECT_EQ(ctx.spFrameSize, 4u);  // the sum, made after the call, lives in zero page
                continue;
            }
            EXPECT_EQ(ctx.spFrameBase.at(start->valueId()), slot);
            EXPECT_EQ(ctx.spFrameBase.at(next->valueId()) == slot, inPlace);
        }
    }
}

TEST(FrameSlots, PinnedAndStorelessValuesGetNoSlot) {
    auto module = QZIRModule::initWithName("m");
    IRFn f(module, "f", QZIRType::voidType(), {u16()});
    f.ret(f.entry);
    auto ctx = contextFor(f);
    QZ6502Backend::computeFrameSlotsForCtx(ctx, {0});
    EXPECT_TRUE(ctx.spFrameBase.empty());
    EXPECT_EQ(ctx.spFrameSize, 0u);
}

// The frame size of f with `loops` counting loops one after another.
uint64_t frameOfSequentialLoops(uint32_t loops) {
    auto module = QZIRModule::initWithName("m");
    IRFn f = sequentialLoopsFunction(module, loops);
    auto ctx = contextFor(f);
    QZ6502Backend::computeFrameSlotsForCtx(ctx, {});
    return ctx.spFrameSize;
}

// A loop's back-edge value is live around its own loop only: loops one after another reuse the
// same bytes, so the frame does not grow with their number.
TEST(FrameSlots, SequentialLoopsReuseTheSameBytes) {
    const uint64_t one = frameOfSequentialLoops(1);
    EXPECT_LE(one, 3u);
    for (const uint32_t loops : {3u, 120u, 1000u}) EXPECT_EQ(frameOfSequentialLoops(loops), one) << loops;
}

// Groups of values, each all alive together at its block's return, in blocks that never meet:
// every pair within a group interferes, no pair across groups does. The parameters are the group
// size and the number of groups: up to 2048 values the interference is a bit matrix; 40 groups
// of 60 (2400 values) make it a list of pairs.
struct ManyPairsCase {
    uint32_t groupSize;
    uint32_t groups;
};

class FrameSlotsManyPairs : public ::testing::TestWithParam<ManyPairsCase> {};

TEST_P(FrameSlotsManyPairs, GroupMembersNeverOverlapAndTheGroupsShareBytes) {
    const uint32_t n = GetParam().groupSize;
    auto module = QZIRModule::initWithName("m");
    IRFn f(module, "f", QZIRType::voidType(), {});
    auto group = [&](const QZIRBlockPtr& block, bool mixedWidths) {
        std::vector<QZIRValuePtr> values;
        std::vector<QZIROperand> reads;
        for (uint32_t i = 0; i < n; ++i) {
            const QZIRType type = mixedWidths && i % 2 == 0 ? u16() : u8();
            values.push_back(f.op(block, QZIROpcode::Const, type, {imm(type, i)}));
            reads.push_back(use(values.back()));
        }
        f.ret(block, reads);
        return values;
    };
    std::vector<std::vector<QZIRValuePtr>> groups;
    for (uint32_t g = 0; g < GetParam().groups; ++g)
        groups.push_back(group(g == 0 ? f.entry : f.block("other" + std::to_string(g)), g % 2 == 0));
    auto ctx = contextFor(f);
    QZ6502Backend::computeFrameSlotsForCtx(ctx, {});

    auto width = [](const QZIRValuePtr& v) { return v->type() == u16() ? 2u : 1u; };
    for (const auto& values : groups) {
        for (size_t a = 0; a < values.size(); ++a) {
            const uint64_t startA = ctx.spFrameBase.at(values[a]->valueId());
            for (size_t b = a + 1; b < values.size(); ++b) {
                const uint64_t startB = ctx.spFrameBase.at(values[b]->valueId());
                ASSERT_TRUE(startA + width(values[a]) <= startB || startB + width(values[b]) <= startA)
                    << "values " << a << " and " << b << " overlap";
            }
        }
    }
    // First fit: each group packs from the first slot in order, over the other groups' bytes.
    uint64_t frameEnd = 1;
    for (const auto& values : groups) {
        uint64_t next = 1;
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(ctx.spFrameBase.at(values[i]->valueId()), next) << i;
            next += width(values[i]);
        }
        frameEnd = std::max(frameEnd, next);
    }
    EXPECT_EQ(ctx.spFrameSize, frameEnd - 1);
    EXPECT_EQ(ctx.spFrameBase.size(), size_t{n} * GetParam().groups);
}

INSTANTIATE_TEST_SUITE_P(FrameSlots, FrameSlotsManyPairs,
                         ::testing::Values(ManyPairsCase{12, 2}, ManyPairsCase{78, 2}, ManyPairsCase{60, 40}));

// Values that are all alive at once and need more bytes than any frame may have: up to a couple
// of thousand values the frame is laid out whole and its size is the true one; beyond that the walk
// stops as soon as the live bytes pass the budget, however many values there are, and the frame
// size it reports (a lower bound) is over the budget, so function emission refuses it at once.
TEST(FrameSlots, LiveBytesBeyondTheBudgetStopTheAssignmentAtOnceOnlyForThousandsOfValues) {
    {
        auto module = QZIRModule::initWithName("m");
        IRFn f(module, "f", QZIRType::voidType(), {});
        std::vector<QZIROperand> reads;
        for (uint32_t i = 0; i < 120; ++i)
            reads.push_back(use(f.op(f.entry, QZIROpcode::Const, u16(), {imm(u16(), i)})));
        f.ret(f.entry, reads);
        auto ctx = contextFor(f);
        QZ6502Backend::computeFrameSlotsForCtx(ctx, {});
        EXPECT_EQ(ctx.spFrameSize, 240u);
        EXPECT_FALSE(ctx.spFrameSizeIsLowerBound);
    }
    for (const uint32_t count : {5000u, 20000u}) {
        SCOPED_TRACE(count);
        auto module = QZIRModule::initWithName("m");
        IRFn f(module, "f", QZIRType::voidType(), {});
        std::vector<QZIROperand> reads;
        for (uint32_t i = 0; i < count; ++i)
            reads.push_back(use(f.op(f.entry, QZIROpcode::Const, u16(), {imm(u16(), i)})));
        f.ret(f.entry, reads);
        auto ctx = contextFor(f);
        QZ6502Backend::computeFrameSlotsForCtx(ctx, {});
        EXPECT_GT(ctx.spFrameSize, 119u);
        EXPECT_LE(ctx.spFrameSize, 121u);
        EXPECT_TRUE(ctx.spFrameSizeIsLowerBound);
    }
}

TEST(ZeroPage, BlocksNeverStraddleRangesAndTheCursorOnlyMovesOn) {
    QZ6502FnCtx ctx;
    ctx.useZpRanges({{0xA0, 0xAF}, {0xC0, 0xFF}});
    EXPECT_EQ(ctx.nextZp, 0xA0u);
    EXPECT_EQ(QZ6502Backend::tryAllocateZPWidth(14, ctx), 0xA0);
    EXPECT_EQ(QZ6502Backend::tryAllocateZPWidth(4, ctx), 0xC0);
    EXPECT_EQ(QZ6502Backend::tryAllocateZPWidth(1, ctx), 0xC4);
    // A block that fits nowhere leaves the cursor for a smaller one.
    EXPECT_EQ(QZ6502Backend::tryAllocateZPWidth(100, ctx), -1);
    EXPECT_EQ(QZ6502Backend::tryAllocateZPWidth(59, ctx), 0xC5);
    EXPECT_EQ(QZ6502Backend::tryAllocateZPWidth(1, ctx), -1);

    QZ6502FnCtx fallback;
    fallback.useZpRanges({});
    EXPECT_EQ(fallback.nextZp, 0xA0u);
}

TEST(ZeroPage, DirectAllocationRecordsTheHomeOrMarksOverflow) {
    QZ6502FnCtx ctx;
    ctx.useZpRanges({{0xF0, 0xF2}});
    auto value = QZIRValue::initWithValueId(3, u16(), QZIRDefSite::parameterDef());
    EXPECT_EQ(QZ6502Backend::allocateSlotsForValue(*value, ctx), 0xF0u);
    EXPECT_EQ(QZ6502Backend::operandForValueId(3, 1, ctx), "$F1");
    EXPECT_EQ(QZ6502Backend::indirectBaseForValueId(3, ctx), "($F0)");
    auto other = QZIRValue::initWithValueId(4, u16(), QZIRDefSite::parameterDef());
    QZ6502Backend::allocateSlotsForValue(*other, ctx);
    EXPECT_TRUE(ctx.zpOverflow);
    EXPECT_EQ(QZ6502Backend::slotForValueId(4, ctx), -1);
}

TEST(Operands, StackOperandsFollowTheDepthCorrection) {
    QZ6502FnCtx ctx;
    std::string out;
    ctx.out = &out;
    ctx.spFrameBase[5] = 9;
    ctx.spFrameBase[6] = 7;
    EXPECT_EQ(QZ6502Backend::operandForValueId(5, 1, ctx), "+10,SP");
    QZ6502Backend::emitPHA(ctx);
    QZ6502Backend::emitPHA(ctx);
    EXPECT_EQ(QZ6502Backend::operandForValueId(5, 1, ctx), "+12,SP");
    EXPECT_EQ(QZ6502Backend::indirectBaseForValueId(6, ctx), "(+9,SP)");
    QZ6502Backend::emitAddSP(2, ctx);
    EXPECT_EQ(ctx.spDelta, 0);
    EXPECT_EQ(out, "    PHA\n    PHA\n    ADD SP, #2\n");
    EXPECT_EQ(QZ6502Backend::operandForValueId(9, 0, ctx), std::nullopt);
    EXPECT_FALSE(QZ6502Backend::valueOnSPFrame(9, ctx));
    EXPECT_EQ(QZ6502Backend::byteWidthForType(ptr()), 3u);
    EXPECT_EQ(QZ6502Backend::byteWidthForType(QZIRType::aggWithLayout(nullptr)), 0u);
    EXPECT_EQ(QZ6502Backend::byteWidthForType(QZIRType::f32Type()), 5u);
    EXPECT_EQ(QZ6502Backend::byteWidthForType(QZIRType::memoryType()), 0u);
}

TEST(Operands, ImmediateBytes) {
    QZ6502FnCtx ctx;
    std::string out;
    ctx.out = &out;
    QZ6502Backend::loadOperandByte(imm(i16(), -2), 0, ctx);
    QZ6502Backend::loadOperandByte(imm(i16(), -2), 1, ctx);
    QZ6502Backend::loadOperandByte(imm(u32(), 4294967295), 3, ctx);
    QZ6502Backend::loadOperandByte(QZIROperand::immFWithType(QZIRType::f64Type(), 0x3FF0000000000000ull), 7, ctx);
    EXPECT_FALSE(QZ6502Backend::loadOperandByte(sym(0), 0, ctx));
    EXPECT_EQ(out, "    LDA #$FE\n    LDA #$FF\n    LDA #$FF\n    LDA #$3F\n");
    EXPECT_EQ(QZ6502Backend::blockLabelForFn(*QZIRFunction::initWithName("f", QZIRType::voidType(), {},
                                                                         QZIRBlock::init()),
                                             *QZIRBlock::init()),
              "_f__bb_?");
}

TEST(CallerSaves, OnlyZeroPageValuesNeededAfterTheCall) {
    auto module = QZIRModule::initWithName("m");
    IRFn g(module, "g", QZIRType::voidType(), {});
    g.ret(g.entry);
    IRFn f(module, "f", QZIRType::voidType(), {});
    auto a = f.op(f.entry, QZIROpcode::Const, u16(), {imm(u16(), 1)});
    auto b = f.op(f.entry, QZIROpcode::Const, u8(), {imm(u8(), 1)});
    auto call = f.emit(f.entry, QZIROpcode::Call, std::nullopt, {sym(g.symbolId)});
    f.op(f.entry, QZIROpcode::Add, u16(), {use(a), use(b)});
    f.ret(f.entry);
    auto ctx = contextFor(f);
    std::string out;
    ctx.out = &out;
    ctx.zpBase[a->valueId()] = 0xA0;
    ctx.zpBase[b->valueId()] = 0xA2;
    EXPECT_EQ(QZ6502Backend::saveBytesForCall(*call, ctx), (std::vector<uint64_t>{0xA0, 0xA1, 0xA2}));
    QZ6502Backend::emitCallerSaveFor(*call, ctx);
    EXPECT_EQ(ctx.spDelta, 3);
    QZ6502Backend::emitCallerRestoreFor(*call, ctx);
    EXPECT_EQ(ctx.spDelta, 0);
    EXPECT_EQ(out, "    LDA $A0\n    PHA\n    LDA $A1\n    PHA\n    LDA $A2\n    PHA\n"
                   "    PLA\n    STA $A2\n    PLA\n    STA $A1\n    PLA\n    STA $A0\n");
}

// With every call of the program in view, only a value that some call outlives takes a frame slot,
// one per level of a recursion; the others live in zero page after the function's pinned values,
// which every function shares, so no call saves them.
TEST(FrameSlots, OnlyValuesThatACallOutlivesTakeFrameSlots) {
    auto module = QZIRModule::initWithName("m");
    IRFn g(module, "g", u16(), {u16()});
    g.ret(g.entry, {use(0)});
    IRFn f(module, "f", u16(), {u16()});
    auto before = f.op(f.entry, QZIROpcode::Const, u16(), {imm(u16(), 1)});
    auto sum = f.op(f.entry, QZIROpcode::Add, u16(), {use(0), use(before)});
    auto kept = f.op(f.entry, QZIROpcode::Const, u8(), {imm(u8(), 7)});
    auto call = f.emit(f.entry, QZIROpcode::Call, u16(), {sym(g.symbolId), use(sum)});
    auto after = f.op(f.entry, QZIROpcode::Add, u16(), {use(call->result()), use(kept)});
    f.ret(f.entry, {use(after)});
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared);
        auto ctx = contextFor(f);
        ctx.callFreeZeroPage = shared;
        ASSERT_EQ(QZ6502Backend::tryAllocateZPWidth(2, ctx), 0xA0);  // a pinned value's home
        QZ6502Backend::computeFrameSlotsForCtx(ctx, {});
        if (!shared) {
            // Inline assembly somewhere in the program: every value keeps a frame slot.
            EXPECT_EQ(ctx.spFrameBase.size(), 6u);
            EXPECT_TRUE(ctx.callFreeValues.empty());
            continue;
        }
        EXPECT_EQ(ctx.spFrameBase.at(kept->valueId()), 1u);
        EXPECT_EQ(ctx.spFrameSize, 1u);
        EXPECT_EQ(ctx.spFrameBase.at(0), 4u);  // the parameter, above the 1-byte frame and the return address
        for (const auto& value : {before, sum, call->result(), after}) {
            ASSERT_TRUE(ctx.zpBase.lookup(value->valueId()));
            EXPECT_GE(ctx.zpBase.at(value->valueId()), 0xA2u);
            EXPECT_TRUE(ctx.callFreeValues.count(value->valueId()));
        }
        // An add's result lies on its operand's bytes where the operand dies there.
        EXPECT_EQ(ctx.zpBase.at(before->valueId()), ctx.zpBase.at(sum->valueId()));
        EXPECT_EQ(ctx.zpBase.at(call->result()->valueId()), ctx.zpBase.at(after->valueId()));
        EXPECT_EQ(QZ6502Backend::saveBytesForCall(*call, ctx), std::vector<uint64_t>{});
    }
}

// A zero-page local is memory reached through its address: the callee may use the same bytes
// for its own locals, so it is saved even though its value id is not used after the call.
TEST(CallerSaves, ZeroPageLocalsReadThroughTheirAddressAreSaved) {
    auto module = QZIRModule::initWithName("m");
    IRFn g(module, "g", u8(), {});
    g.ret(g.entry, {imm(u8(), 1)});
    IRFn f(module, "f", u8(), {});
    auto local = f.value(u8(), f.entry);
    auto address = f.op(f.entry, QZIROpcode::AddrOf, ptr(), {use(local)});
    auto call = f.emit(f.entry, QZIROpcode::Call, u8(), {sym(g.symbolId)});
    f.ret(f.entry, {use(f.op(f.entry, QZIROpcode::Load, u8(), {use(address)}))});
    auto ctx = contextFor(f);
    ctx.zpBase[local->valueId()] = 0xA0;
    ctx.zpBase[call->result()->valueId()] = 0xA1;  // the call's own result is never saved
    EXPECT_EQ(QZ6502Backend::saveBytesForCall(*call, ctx), (std::vector<uint64_t>{0xA0}));
}

// A release may free its object and run the class's dealloc, compiled code that may reuse the
// zero page: the zero-page bytes are saved around it as around a call, written around the JSR.
// A retain never frees, so it saves nothing.
TEST(CallerSaves, ReleasesSaveTheZeroPageAsCallsDo) {
    auto module = QZIRModule::initWithName("m");
    IRFn f(module, "f", QZIRType::voidType(), {ptr()});
    auto local = f.value(u8(), f.entry);
    auto address = f.op(f.entry, QZIROpcode::AddrOf, ptr(), {use(local)});
    auto retain = f.emit(f.entry, QZIROpcode::Retain, std::nullopt, {use(0), use(0)});
    auto release = f.emit(f.entry, QZIROpcode::Release, std::nullopt, {use(0), use(0)});
    auto autorelease = f.emit(f.entry, QZIROpcode::Autorelease, std::nullopt, {use(0), use(0)});
    f.ret(f.entry, {use(f.op(f.entry, QZIROpcode::Load, u8(), {use(address)}))});
    auto ctx = contextFor(f);
    std::string out;
    ctx.out = &out;
    ctx.zpBase[local->valueId()] = 0xA0;
    ctx.spFrameBase[0] = 7;
    EXPECT_EQ(QZ6502Backend::saveBytesForCall(*retain, ctx), std::vector<uint64_t>{});
    EXPECT_EQ(QZ6502Backend::saveBytesForCall(*release, ctx), (std::vector<uint64_t>{0xA0}));
    EXPECT_EQ(QZ6502Backend::saveBytesForCall(*autorelease, ctx), (std::vector<uint64_t>{0xA0}));
    ASSERT_TRUE(QZ6502Backend::emitInsn(*release, *f.entry, ctx, nullptr));
    EXPECT_EQ(ctx.spDelta, 0);
    // The pointer's bytes are read one deeper while the saved byte is on the stack.
    EXPECT_EQ(out, "    LDA $A0\n    PHA\n    LDA +8,SP\n    STA $93\n    LDA +9,SP\n    TAX\n    LDA +10,SP\n"
                   "    TAY\n    LDA $93\n    JSR __qzc_release\n    PLA\n    STA $A0\n");
    EXPECT_FALSE(QZ6502Backend::functionIsLeaf(*f.fn));
}

// Every kind of call makes a non-leaf: a banked or cloaked callee may call back, and a second
// activation would share the first one's static spill slots.
TEST(Leaf, EveryKindOfCallMakesANonLeaf) {
    auto module = QZIRModule::initWithName("m");
    IRFn g(module, "g", QZIRType::voidType(), {});
    g.ret(g.entry);
    EXPECT_TRUE(QZ6502Backend::functionIsLeaf(*g.fn));
    for (QZIROpcode op : {QZIROpcode::Call, QZIROpcode::CallCloaked, QZIROpcode::CallBanked}) {
        IRFn caller(module, "c", QZIRType::voidType(), {});
        caller.emit(caller.entry, op, std::nullopt, {sym(g.symbolId)});
        caller.ret(caller.entry);
        EXPECT_FALSE(QZ6502Backend::functionIsLeaf(*caller.fn)) << static_cast<int>(op);
    }
    for (QZIROpcode op : {QZIROpcode::CallIndirect, QZIROpcode::CallBankedIndirect, QZIROpcode::VTblDispatch}) {
        IRFn caller(module, "i", QZIRType::voidType(), {ptr()});
        caller.emit(caller.entry, op, std::nullopt, {use(0), imm(u8(), 0)});
        caller.ret(caller.entry);
        EXPECT_FALSE(QZ6502Backend::functionIsLeaf(*caller.fn)) << static_cast<int>(op);
    }
}

}  // namespace

namespace {

TEST(Pinning, AddressTakenValuesAndInlineAssemblyLocalsArePinnedAndPlaced) {
    auto module = QZIRModule::initWithName("m");
    IRFn f(module, "f", QZIRType::voidType(), {u16(), u8()});
    auto text = std::make_shared<std::vector<uint8_t>>();
    const std::string source = "lda {{QZLOCAL:1}}\nsta {{QZLOCAL:x}}\n{{QZLOCAL:{{QZLOCAL:40}}";
    text->assign(source.begin(), source.end());
    const uint64_t constant = module->addConstant(QZIRConstant::stringConstantWithBytes(text));
    f.emit(f.entry, QZIROpcode::Asm, std::nullopt, {QZIROperand::constAggWithConstantId(constant)});
    f.op(f.entry, QZIROpcode::AddrOf, ptr(), {use(0)});
    f.ret(f.entry);
    const std::set<uint32_t> pinned = QZ6502Backend::pinnedSetForFunction(*f.fn, *module);
    EXPECT_EQ(pinned, (std::set<uint32_t>{0, 1, 40}));

    auto ctx = contextFor(f);
    std::vector<QZ6502SpillDecl> spills;
    QZ6502Backend::computeFrameSlotsForCtx(ctx, pinned);
    ASSERT_TRUE(QZ6502Backend::placePinnedValues(ctx, pinned, true, plainModel(), spills, nullptr));
    // Parameters first, in order; the id no value has is skipped.
    EXPECT_EQ(entryMapOf(ctx.zpBase), (std::map<uint32_t, uint64_t>{{0, 0xA0}, {1, 0xA2}}));
    EXPECT_TRUE(spills.empty());
    EXPECT_FALSE(ctx.spFrameBase.count(0));
}

TEST(Pinning, ZeroPageExhaustionMovesPinnedValuesToSpillSlotsInALeaf) {
    auto module = QZIRModule::initWithName("m");
    IRFn f(module, "main", QZIRType::voidType(), {});
    auto big = f.value(u32(), f.entry);
    auto small = f.value(u8(), f.entry);
    f.fn->frameInfo().pinnedLocals = {QZIRPinnedLocal::initWithName("big", u32(), 0, big->valueId()),
                                      QZIRPinnedLocal::initWithName("small", u8(), 4, small->valueId())};
    f.ret(f.entry);
    QZMemoryModel model;
    model.setZpVarsRanges(QZMakeRangeList({{0xF0, 0xF2}}));
    auto out = generate(*module, model);
    ASSERT_TRUE(out.text) << out.messages();
    // Value 0 is the memory token. The 4-byte local does not fit the 3 bytes; the 1-byte one
    // still takes $F0.
    EXPECT_NE(out.text->find("_spill_main_1: .space 4\n"), std::string::npos);
    EXPECT_EQ(out.text->find("_spill_main_2"), std::string::npos);
}

}  // namespace
