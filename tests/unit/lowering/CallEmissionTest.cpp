// Call emission: the opcode and convention a callee's attributes choose, operand orders, and
// the set-up of a fresh object.
#include <gtest/gtest.h>

#include "LoweringTestSupport.h"
#include "frontend/PointerType.h"

namespace {

// Registers a callee that has a name and attributes but no function behind it, which is enough for
// tests that look only at the emitted call. The returned id is what emitCall takes, and it belongs
// to the lowering it was added to.
uint64_t addFunctionSymbol(QZIRLowering& lowering, const std::string& name, QZIRAttributes attributes) {
    auto symbol = QZIRSymbol::functionWithName(name, nullptr);
    symbol->attributes = std::move(attributes);
    return lowering.addSymbol(symbol);
}

// The parameter is %0 and the incoming memory %1, so a call without a result defines just %2, its
// new memory. In the last case the attributes are present but false, which counts as absent: the
// opcode stays Call and the requested convention comes through unchanged.
TEST(EmitCall, CalleeAttributesChooseTheCallingSequence) {
    struct Case {
        QZIRAttributes attributes;
        QZIRCallConv requested;
        const char* expected;
    };
    const Case cases[] = {
        {{}, QZIRCallConv::standard(), "%2 = Call @g, [%0], CallConv::Standard, %1"},
        {{{"banked", true}}, QZIRCallConv::standard(), "%2 = CallBanked @g, [%0], CallConv::Banked, %1"},
        {{{"cloaked", true}}, QZIRCallConv::standard(), "%2 = CallCloaked @g, [%0], CallConv::Cloaked, %1"},
        // Cloaked wins over banked, and either over the convention asked for.
        {{{"cloaked", true}, {"banked", true}}, QZIRCallConv::banked(),
         "%2 = CallCloaked @g, [%0], CallConv::Cloaked, %1"},
        {{{"cloaked", false}, {"banked", false}}, QZIRCallConv::cloaked(),
         "%2 = Call @g, [%0], CallConv::Cloaked, %1"},
    };
    for (const auto& c : cases) {
        // The lowering notes the attributes of the symbols it adds; one the module got directly
        // is read where it stands, with the same outcome.
        for (bool addedByLowering : {true, false}) {
            // A new fixture for each pass restarts the value numbers, so one expected line serves
            // both ways of adding the symbol.
            KitFixture kit({QZIRType::u8Type()});
            auto symbol = QZIRSymbol::functionWithName("g", nullptr);
            symbol->attributes = c.attributes;
            uint64_t id = addedByLowering ? kit.lowering.addSymbol(symbol) : kit.lowering.module->addSymbol(symbol);
            auto result = kit.lowering.emitCall(id, c.requested, {kit.param(0)}, std::nullopt);
            EXPECT_FALSE(result);
            EXPECT_EQ(std::vector<std::string>{c.expected}, kit.lines()) << addedByLowering;
            // The call's own memory value has become the current token, which the next memory
            // operation will take as its input.
            EXPECT_EQ(2u, kit.lowering.memToken->valueId());
        }
    }
}

// A call with a result defines two values, the result %2 and then the memory %3. The second call
// shows both in use: %2 as its argument and %3 as its incoming memory.
TEST(EmitCall, ResultBeforeMemoryAndTheChainContinues) {
    KitFixture kit({QZIRType::u8Type()});
    auto& lowering = kit.lowering;
    uint64_t g = addFunctionSymbol(lowering, "g", {});
    auto result = lowering.emitCall(g, QZIRCallConv::standard(), {}, QZIRType::u16Type());
    // A void result type acts like nullopt: the call defines only its memory, %4.
    lowering.emitCall(g, QZIRCallConv::standard(), {result}, QZIRType::voidType());
    lowering.emitCall(99, QZIRCallConv::banked(), {}, std::nullopt);  // no symbol: a plain call
    EXPECT_EQ((std::vector<std::string>{"%2:U16, %3 = Call @g, [], CallConv::Standard, %1",
                                        "%4 = Call @g, [%2], CallConv::Standard, %3",
                                        "%5 = Call @<unresolved-99>, [], CallConv::Banked, %4"}),
              kit.lines());
}

// Three parameters take %0 to %2, so the memory starts at %3. A dispatch lists the receiver, the
// slot number as a U16 constant, the arguments and the memory; an indirect call lists the target
// pointer, the bracketed arguments, the convention and the memory.
TEST(EmitCall, DispatchAndIndirectOperandOrders) {
    QZIRType object = QZIRType::ptrToType(QZIRType::voidType(), 0);
    KitFixture kit({object, QZIRType::u8Type(), QZIRType::i16Type()});
    auto& lowering = kit.lowering;
    lowering.emitVTblDispatch(kit.param(0), 3, {kit.param(1), kit.param(2)}, QZIRType::boolType());
    lowering.emitCallIndirect(kit.param(0), {kit.param(2)}, std::nullopt);
    EXPECT_EQ((std::vector<std::string>{"%4:Bool, %5 = VTblDispatch %0, #3:U16, %1, %2, %3",
                                        "%6 = CallIndirect %0, [%2], CallConv::Standard, %5"}),
              kit.lines());
    // The printed dispatch shows no convention, so it is read from the instruction itself, the
    // first one in the block.
    auto insn = lowering.currentBlock->instructions()[0];
    EXPECT_EQ(QZIRCallConv::standard(), *insn->callConv());
}

// One variable of each shape the zeroing treats differently: an integer, a pointer and a struct
// with a single scalar field. Field indices start at 1 whether or not a vtable is needed, as field
// 0 is where the vtable pointer goes. The symbol id 0 is replaced by the test that needs a vtable.
QZIRClassInfoPtr classWithIvars(bool needsVtable) {
    auto info = std::make_shared<QZIRClassInfo>();
    info->className = "Thing";
    info->needsVtable = needsVtable;
    info->vtableSymbolId = 0;
    auto point = QZStructType::structNamed("P", {std::make_shared<QZStructField>("x", QZType::u8Type())});
    info->ivarFieldIndex = {{"count", 1}, {"owner", 2}, {"where", 3}};
    info->ivarASTType = {{"count", QZType::i16Type()},
                         {"owner", QZPointerType::pointerToType(QZType::u8Type())},
                         {"where", point}};
    return info;
}

// Every instance variable starts at zero, the scalars inside a struct one included.
TEST(ObjectSetUp, ZeroesEveryInstanceVariable) {
    QZIRType object = QZIRType::ptrToType(QZIRType::voidType(), 0);
    KitFixture kit({object});
    // An integer takes a zero of its own type, while a pointer takes a U16 zero turned into a
    // pointer. The struct is not stored whole: its address %9 leads to a second FieldAddr for x.
    // The memory runs from %1 through the stores %4 and %8 to %12.
    kit.lowering.emitZeroInitIvarsFor(kit.param(0), classWithIvars(false));
    EXPECT_EQ((std::vector<std::string>{
                  "%2:Ptr(I16, unbanked) = FieldAddr %0, #1:U8",
                  "%3:I16 = Const #0:I16",
                  "%4 = Store %2, %3, %1",
                  "%5:Ptr(Ptr(U8, unbanked), unbanked) = FieldAddr %0, #2:U8",
                  "%6:U16 = Const #0:U16",
                  "%7:Ptr(U8, unbanked) = IntToPtr %6",
                  "%8 = Store %5, %7, %4",
                  "%9:Ptr(Agg(0), unbanked) = FieldAddr %0, #3:U8",
                  "%10:Ptr(U8, unbanked) = FieldAddr %9, #0:U8",
                  "%11:U8 = Const #0:U8",
                  "%12 = Store %10, %11, %8",
              }),
              kit.lines());
}

TEST(ObjectSetUp, VtablePointerOnlyWhereTheClassNeedsOne) {
    QZIRType object = QZIRType::ptrToType(QZIRType::voidType(), 0);
    KitFixture kit({object});
    auto& lowering = kit.lowering;
    lowering.emitVtableInitFor(kit.param(0), classWithIvars(false));
    EXPECT_TRUE(kit.lines().empty());
    auto info = classWithIvars(true);
    // The id has to come from this kit's lowering, since the AddrOf refers to the symbol through
    // it.
    info->vtableSymbolId = addFunctionSymbol(lowering, "Thing$vtbl", {});
    lowering.emitVtableInitFor(kit.param(0), info);
    EXPECT_EQ((std::vector<std::string>{"%2:Ptr(Ptr(Void, unbanked), qz_data) = FieldAddr %0, #0:U8",
                                        "%3:Ptr(Void, unbanked) = AddrOf @Thing$vtbl", "%4 = Store %2, %3, %1"}),
              kit.lines());
    // A null object or null class info emits nothing, so the count stays at the three lines from
    // before.
    lowering.emitVtableInitFor(nullptr, info);
    lowering.emitZeroInitIvarsFor(kit.param(0), nullptr);
    EXPECT_EQ(3u, kit.lines().size());
}

}  // namespace

namespace {

// A pointer given for an aggregate parameter passes the aggregate loaded through it, with no
// integer conversion chosen from the pointer's width.
TEST(DirectCall, AggregateParameterGivenAPointerReceivesTheLoadedAggregate) {
    auto layout = QZIRLayout::initWithSize(3, 1, {});
    QZIRType aggregate = QZIRType::aggWithLayout(layout);
    KitFixture kit({QZIRType::ptrToType(aggregate, 0)});
    QZIRLowering& lowering = kit.lowering;
    lowering.module->addLayout(layout);
    // The last parameter type is the memory, which no source argument matches; the call has one
    // argument to pass.
    auto function = QZIRFunction::initWithName("f", QZIRType::voidType(), {aggregate, QZIRType::memoryType()},
                                               QZIRBlock::named("bb_entry"));
    lowering.addSymbol(QZIRSymbol::functionWithName("f", function));
    // Binding the name to %0 lets the identifier lower without an instruction of its own, so the
    // load is the first line.
    lowering.locals["p"] = kit.param(0);
    auto argument = QZMakeNode<QZIdentifierNode>("p", QZSourceLocation("t.qz", 2, 3));
    // The source type says pointer to u8 while the IR value points to the aggregate; the load
    // still has to yield Agg(0).
    argument->setResolvedType(QZPointerType::pointerToType(QZType::u8Type(), QZPointerPlacement::Main));
    QZCallExprNode call("f", QZNodeList{argument}, QZSourceLocation("t.qz", 2, 1));
    call.setResolvedType(QZType::voidType());
    lowering.lowerCallExpr(call);
    // The load defines the aggregate %2 and a new memory %3, and the call takes both.
    EXPECT_EQ((std::vector<std::string>{"%2:Agg(0), %3 = Load %0, %1", "%4 = Call @f, [%2], CallConv::Standard, %3"}),
              kit.lines());
    EXPECT_FALSE(lowering.aborted);
}

// Puts the lowering in the state it has inside a method of Derived: %0 is the receiver, %1 the u8
// local `a` and %2 the memory. The methods are registered under Base alone, so a bare name is
// found only by climbing to the parent class.
struct MethodBodyFixture : testing::Test {
    KitFixture kit{{QZIRType::ptrToType(QZIRType::voidType(), 0), QZIRType::u8Type()}};
    // Refers into kit, so it must be declared after it: members are initialised in declaration
    // order.
    QZIRLowering& lowering = kit.lowering;

    void SetUp() override {
        auto base = std::make_shared<QZIRClassInfo>();
        base->className = "Base";
        auto derived = std::make_shared<QZIRClassInfo>();
        derived->className = "Derived";
        derived->parent = base;
        lowering.currentClassInfo = derived;
        lowering.currentSelf = kit.param(0);
        lowering.locals["a"] = kit.param(1);
        addFunctionSymbol(lowering, "Base$m", {});
        addFunctionSymbol(lowering, "Base$s", {{"static", true}});
        addFunctionSymbol(lowering, "Base$c", {{"cloaked", true}});
    }

    // Lowers the call `name(a)` with a void result. `indirect` and `resolved` set on the node what
    // semantic analysis would otherwise have left there.
    QZIRValuePtr callNamed(const std::string& name, bool indirect = false,
                           std::optional<std::string> resolved = std::nullopt) {
        auto argument = QZMakeNode<QZIdentifierNode>("a", QZSourceLocation("t.qz", 2, 3));
        argument->setResolvedType(QZType::u8Type());
        QZCallExprNode call(name, QZNodeList{argument}, QZSourceLocation("t.qz", 2, 1));
        call.setResolvedType(QZType::voidType());
        call.setIsIndirectCall(indirect);
        call.setResolvedMangledName(std::move(resolved));
        return lowering.lowerCallExpr(call);
    }
};

// The receiver %0 goes in front of the argument for m and c, but the static s gets %1 alone. The
// attributes still choose the opcode, as CallCloaked for c shows.
TEST_F(MethodBodyFixture, BareNamesReachMethodsOfTheClassChain) {
    callNamed("m");
    callNamed("s");
    callNamed("c");
    EXPECT_EQ((std::vector<std::string>{"%3 = Call @Base$m, [%0, %1], CallConv::Standard, %2",
                                        "%4 = Call @Base$s, [%1], CallConv::Standard, %3",
                                        "%5 = CallCloaked @Base$c, [%0, %1], CallConv::Cloaked, %4"}),
              kit.lines());
    EXPECT_FALSE(lowering.aborted);
    // No class in the chain has this name, so the lowering reports it and sets aborted; the check
    // just before shows that the three good calls had not.
    callNamed("zz");
    EXPECT_TRUE(lowering.aborted);
    EXPECT_EQ("lowering: call to unknown function 'zz'", kit.diagnostics.diagnostics().at(0).message());
}

// A variadic method called by its bare name reads its extras from the shared buffer, like any
// other variadic call: the call passes the receiver alone.
TEST_F(MethodBodyFixture, BareCallOfAVariadicMethodPacksItsExtras) {
    // Only the receiver and the memory are declared, so `a` is an extra. It is widened from U8 to
    // U32, stored at index 0 of the buffer, and the call takes that store's memory %7, which keeps
    // the store ahead of it.
    std::vector<QZIRType> params{QZIRType::ptrToType(QZIRType::voidType(), 0), QZIRType::memoryType()};
    auto function = QZIRFunction::initWithName("Base$v", QZIRType::voidType(), params, QZIRBlock::named("bb_entry"));
    auto symbol = QZIRSymbol::functionWithName("Base$v", function);
    symbol->attributes = {{"variadic", true}};
    lowering.addSymbol(symbol);
    callNamed("v");
    EXPECT_EQ((std::vector<std::string>{"%3:Ptr(U8, unbanked) = AddrOf @__qzc_va_buf", "%4:U16 = Const #0:U16",
                                        "%5:Ptr(U8, unbanked) = ElementAddr %3, %4", "%6:U32 = ZExt %1",
                                        "%7 = Store %5, %6, %2", "%8 = Call @Base$v, [%0], CallConv::Standard, %7"}),
              kit.lines());
}

TEST_F(MethodBodyFixture, CallsThroughAFunctionPointerVariable) {
    // The same %0 is also the current receiver, but here it appears only as the call target: the
    // argument list holds %1 and no receiver.
    lowering.locals["fp"] = kit.param(0);
    callNamed("fp", true);
    EXPECT_EQ(std::vector<std::string>{"%3 = CallIndirect %0, [%1], CallConv::Standard, %2"}, kit.lines());
}

TEST_F(MethodBodyFixture, IntrinsicsNeverReachTheSymbolLookup) {
    // The name m alone would reach Base$m; the resolved name's `__intrinsic_` prefix takes the
    // call elsewhere first. The message gives the rest of that name, and no instruction is
    // emitted.
    callNamed("m", false, "__intrinsic_bank");
    EXPECT_TRUE(kit.lines().empty());
    EXPECT_EQ("lowering: unsupported intrinsic 'bank'", kit.diagnostics.diagnostics().at(0).message());
}

}  // namespace
