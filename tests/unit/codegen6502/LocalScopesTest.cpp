// What the scopes of a recursive function's locals give its software-stack frame and its caller
// saves: arrays whose scopes never overlap share bytes, a local whose scope holds no call takes
// one static slot for every level, and a zero-page local is saved only around the calls made
// while it is in scope.
#include "CodegenTestSupport.h"

namespace {

// f() calls itself; its 8-byte arrays a and b are each written, then (when the case says so) f
// is called, then the array is read: a's instructions first, then b's. Each scope covers the
// instructions of its own array alone (or, `overlapping`, both arrays' instructions).
struct ScopeCase {
    const char* name;
    bool aHasScope;
    bool overlapping;
    bool callWhileAInScope;
    bool bEscapes;
    // Expected: a's and b's offsets in the software-stack frame (-1: a static slot), the frame.
    int64_t aOffset;
    int64_t bOffset;
    uint64_t frame;
};

const ScopeCase kScopeCases[] = {
    {"apart", true, false, true, false, 0, 0, 8},
    {"overlapping", true, true, true, false, 0, 8, 16},
    {"one_in_scope_all_through", false, false, true, false, 0, 8, 16},
    // A pointer to b may be read anywhere: b keeps bytes of its own.
    {"escaping", true, false, true, true, 0, 8, 16},
    // No other level can run while a is in scope: one static copy serves them all.
    {"no_call_in_scope", true, false, false, false, -1, 0, 8},
};

class SoftStackSharing : public testing::TestWithParam<ScopeCase> {};

TEST_P(SoftStackSharing, ArraysOfScopesApartShareBytes) {
    const ScopeCase& c = GetParam();
    auto module = QZIRModule::initWithName("m");
    auto layout = QZIRLayout::initWithSize(8, 1, {});
    module->addLayout(layout);
    const QZIRType array = QZIRType::aggWithLayout(layout);
    IRFn f(module, "f", u8(), {});
    auto a = f.value(array, f.entry);
    auto b = f.value(array, f.entry);
    auto aLocal = QZIRPinnedLocal::initWithName("a", array, 0, a->valueId());
    auto bLocal = QZIRPinnedLocal::initWithName("b", array, 8, b->valueId());
    bLocal->setEscapesViaPointer(c.bEscapes);
    f.fn->frameInfo().pinnedLocals = {aLocal, bLocal};
    f.fn->frameInfo().pinnedLocalSize = 16;

    auto useArray = [&](const QZIRValuePtr& local, bool call) {
        const uint32_t first = f.fn->nextValueId();
        auto address = f.op(f.entry, QZIROpcode::AddrOf, ptr(), {use(local)});
        f.emit(f.entry, QZIROpcode::Store, std::nullopt, {use(address), imm(u8(), 9)});
        if (call) f.emit(f.entry, QZIROpcode::Call, std::nullopt, {sym(f)});
        f.op(f.entry, QZIROpcode::Load, u8(), {use(address)});
        return QZIRLocalScope{first, f.fn->nextValueId()};
    };
    const QZIRLocalScope aScope = useArray(a, c.callWhileAInScope);
    const QZIRLocalScope bScope = useArray(b, true);
    f.ret(f.entry, {imm(u8(), 0)});
    if (c.aHasScope) {
        aLocal->noteScopeBegin(aScope.begin);
        aLocal->noteScopeEnd(c.overlapping ? bScope.end : aScope.end);
    }
    bLocal->noteScopeBegin(c.overlapping ? aScope.begin : bScope.begin);
    bLocal->noteScopeEnd(bScope.end);

    QZ6502FnCtx ctx;
    ctx.fn = f.fn.get();
    ctx.reentrant = true;
    std::vector<QZ6502SpillDecl> spills;
    const auto pinned = QZ6502Backend::pinnedSetForFunction(*f.fn, *module);
    ASSERT_TRUE(QZ6502Backend::placePinnedValues(ctx, pinned, false, withSoftStack(), spills, nullptr));
    auto offsetOf = [&](const QZIRValuePtr& value) -> int64_t {
        if (ctx.spillLabels.lookup(value->valueId())) return -1;
        const uint64_t* offset = ctx.frameOffsets.lookup(value->valueId());
        return offset ? static_cast<int64_t>(*offset) : -2;
    };
    EXPECT_EQ(c.aOffset, offsetOf(a));
    EXPECT_EQ(c.bOffset, offsetOf(b));
    EXPECT_EQ(c.frame, ctx.frameLocalsSize);
    EXPECT_TRUE(ctx.usesSoftStack);
}

INSTANTIATE_TEST_SUITE_P(Cases, SoftStackSharing, testing::ValuesIn(kScopeCases),
                         [](const testing::TestParamInfo<ScopeCase>& info) { return std::string(info.param.name); });

// A u8 local in zero page, of a function that calls g before the local's declaration and after
// its scope has ended, and once inside it: only that call saves the local's byte.
TEST(CallerSaves, AZeroPageLocalIsSavedOnlyAroundCallsInItsScope) {
    auto module = QZIRModule::initWithName("m");
    IRFn g(module, "g", QZIRType::voidType(), {});
    g.ret(g.entry);
    IRFn f(module, "f", u8(), {});
    auto x = f.value(u8(), f.entry);
    auto local = QZIRPinnedLocal::initWithName("x", u8(), 0, x->valueId());
    f.fn->frameInfo().pinnedLocals = {local};
    f.fn->frameInfo().pinnedLocalSize = 1;
    auto before = f.emit(f.entry, QZIROpcode::Call, std::nullopt, {sym(g)});
    local->noteScopeBegin(f.fn->nextValueId());
    auto address = f.op(f.entry, QZIROpcode::AddrOf, ptr(), {use(x)});
    f.emit(f.entry, QZIROpcode::Store, std::nullopt, {use(address), imm(u8(), 5)});
    auto inside = f.emit(f.entry, QZIROpcode::Call, std::nullopt, {sym(g)});
    auto loaded = f.op(f.entry, QZIROpcode::Load, u8(), {use(address)});
    local->noteScopeEnd(f.fn->nextValueId());
    auto after = f.emit(f.entry, QZIROpcode::Call, std::nullopt, {sym(g)});
    f.ret(f.entry, {use(loaded)});

    QZ6502FnCtx ctx;
    ctx.fn = f.fn.get();
    ctx.useZpRanges({{0xA0, 0xAF}});
    std::vector<QZ6502SpillDecl> spills;
    const auto pinned = QZ6502Backend::pinnedSetForFunction(*f.fn, *module);
    ASSERT_TRUE(QZ6502Backend::placePinnedValues(ctx, pinned, false, plainModel(), spills, nullptr));
    ASSERT_EQ(0xA0u, *ctx.zpBase.lookup(x->valueId()));
    EXPECT_TRUE(QZ6502Backend::saveBytesForCall(*before, ctx).empty());
    EXPECT_EQ(std::vector<uint64_t>{0xA0}, QZ6502Backend::saveBytesForCall(*inside, ctx));
    EXPECT_TRUE(QZ6502Backend::saveBytesForCall(*after, ctx).empty());
}

}  // namespace
