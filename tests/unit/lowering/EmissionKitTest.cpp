// The emission kit: implicit conversions between source types, conversions to declared IR
// types, the memory-token chain and runtime-helper symbols.
#include <gtest/gtest.h>

#include "LoweringTestSupport.h"
#include "frontend/EnumType.h"
#include "frontend/PointerType.h"

namespace {

// Each call builds a new type object, so the class pointer row below passes two distinct objects
// with the same class name. That row expects no instruction even though the types are not the same
// object.
QZTypePtr classPtr() { return ptr(std::make_shared<QZType>(QZTypeKind::Class, "Obj")); }

// The IR type a value of the source type has, for the parameter that stands for it.
QZIRType irTypeOf(const QZTypePtr& type) {
    // A throwaway fixture serves only the type lookup. The result is dereferenced unchecked, so
    // the source type must be one that has an IR type; auto, used further down, has none. The type
    // is returned by value and so outlives the fixture.
    KitFixture kit;
    return *kit.lowering.irTypeForASTTypeQuiet(type);
}

// One conversion and the exact text it must print. With a single parameter, %0 is the value and %1
// the initial memory token, so the first value a conversion makes is %2.
struct CoerceCase {
    const char* name;
    QZTypePtr from, to;
    const char* expected;  // the one emitted instruction, "" for none
};

// The source's signedness picks the widening: i8 to i16 is SExt, u8 to i16 is ZExt. It also picks
// SIToFp or UIToFp, while for a float turned into an integer the target's signedness decides.
// Integers of equal width but different sign get a Bitcast, and equal types get nothing.
TEST(CoerceValue, ConversionTable) {
    auto u8p = ptr(QZType::u8Type());
    const CoerceCase cases[] = {
        {"i8 to i16", QZType::i8Type(), QZType::i16Type(), "%2:I16 = SExt %0"},
        {"u8 to i16", QZType::u8Type(), QZType::i16Type(), "%2:I16 = ZExt %0"},
        {"bool to u16", QZType::boolType(), QZType::u16Type(), "%2:U16 = ZExt %0"},
        {"i8 to i32", QZType::i8Type(), QZType::i32Type(), "%2:I32 = SExt %0"},
        {"i16 to u8", QZType::i16Type(), QZType::u8Type(), "%2:U8 = Trunc %0"},
        {"u32 to u16", QZType::u32Type(), QZType::u16Type(), "%2:U16 = Trunc %0"},
        {"u16 to i16", QZType::u16Type(), QZType::i16Type(), "%2:I16 = Bitcast %0"},
        {"i8 to u8", QZType::i8Type(), QZType::u8Type(), "%2:U8 = Bitcast %0"},
        {"i16 to i16", QZType::i16Type(), QZType::i16Type(), ""},
        {"float to float", QZType::floatType(), QZType::floatType(), ""},
        {"i16 to float", QZType::i16Type(), QZType::floatType(), "%2:F32 = SIToFp %0"},
        {"u16 to float", QZType::u16Type(), QZType::floatType(), "%2:F32 = UIToFp %0"},
        {"u8 to double", QZType::u8Type(), QZType::doubleType(), "%2:F64 = UIToFp %0"},
        {"float to u8", QZType::floatType(), QZType::u8Type(), "%2:U8 = FpToUI %0"},
        {"float to i16", QZType::floatType(), QZType::i16Type(), "%2:I16 = FpToSI %0"},
        {"double to i32", QZType::doubleType(), QZType::i32Type(), "%2:I32 = FpToSI %0"},
        {"float to double", QZType::floatType(), QZType::doubleType(), "%2:F64 = FpExt %0"},
        {"double to float", QZType::doubleType(), QZType::floatType(), "%2:F32 = FpTrunc %0"},
        {"i16 to pointer", QZType::i16Type(), u8p, "%2:Ptr(U8, unbanked) = IntToPtr %0"},
        {"u8 to pointer", QZType::u8Type(), u8p, "%2:Ptr(U8, unbanked) = IntToPtr %0"},
        {"u16 to pointer", QZType::u16Type(), u8p, ""},
        {"banked pointer to u16", ptr(QZType::u8Type(), QZPointerPlacement::Banked), QZType::u16Type(),
         "%2:U16 = PtrToInt %0"},
        {"pointer to banked pointer", u8p, ptr(QZType::u8Type(), QZPointerPlacement::Banked),
         "%2:Ptr(U8, unbanked) = Bitcast %0"},
        {"class pointer to class pointer", classPtr(), classPtr(), ""},
    };
    for (const auto& c : cases) {
        // A fresh fixture for every row restarts the value numbers and empties the block, so an
        // expected text can name %0 and %2 whatever ran before it.
        KitFixture kit({irTypeOf(c.from)});
        auto result = kit.lowering.coerceValue(kit.param(0), c.from, c.to, QZSourceLocation());
        auto lines = kit.lines();
        // An empty expected text means no conversion. The test reads its first character, which is
        // the terminating zero in that case.
        if (*c.expected) {
            EXPECT_EQ(std::vector<std::string>{c.expected}, lines) << c.name;
            // The caller must go on with the converted value, so getting the parameter back here
            // would mean the new instruction's result was dropped.
            EXPECT_NE(kit.param(0), result) << c.name;
        } else {
            EXPECT_TRUE(lines.empty()) << c.name;
            // Without an instruction the very same value object has to come back, not an equal
            // copy.
            EXPECT_EQ(kit.param(0), result) << c.name;
        }
        // None of these conversions may report anything, including the narrowing ones such as i16
        // to u8 and double to float.
        EXPECT_TRUE(kit.diagnostics.diagnostics().empty()) << c.name;
    }
}

// A conversion to bool takes two instructions: a zero of the source's own type as %2, then the
// comparison as %3. A u8 holding 2 therefore becomes true instead of carrying its bits over.
TEST(CoerceValue, AnIntegerBecomesABoolByComparingWithZero) {
    KitFixture kit({QZIRType::u8Type()});
    kit.lowering.coerceValue(kit.param(0), QZType::u8Type(), QZType::boolType(), QZSourceLocation());
    EXPECT_EQ((std::vector<std::string>{"%2:U8 = Const #0:U8", "%3:Bool = ICmp NE, %0, %2"}), kit.lines());
}

// A null source or target type hands the value back, and a null value gives null, all without
// aborting the lowering. A target with no IR type also hands the value back and emits nothing, but
// it does set the abort flag.
TEST(CoerceValue, MissingPartsAndUnmappableTargetsLeaveTheValue) {
    KitFixture kit({QZIRType::u8Type()});
    EXPECT_EQ(kit.param(0), kit.lowering.coerceValue(kit.param(0), nullptr, QZType::u16Type(), QZSourceLocation()));
    EXPECT_EQ(kit.param(0), kit.lowering.coerceValue(kit.param(0), QZType::u8Type(), nullptr, QZSourceLocation()));
    EXPECT_FALSE(kit.lowering.coerceValue(nullptr, QZType::u8Type(), QZType::u16Type(), QZSourceLocation()));
    // This has to be checked before the auto conversion below, which sets the flag on the same
    // fixture.
    EXPECT_FALSE(kit.lowering.aborted);
    auto wide = QZType::autoType();
    EXPECT_EQ(kit.param(0), kit.lowering.coerceValue(kit.param(0), QZType::i16Type(), wide, QZSourceLocation()));
    EXPECT_TRUE(kit.lines().empty());
    EXPECT_TRUE(kit.lowering.aborted);
}

// The owned list names the values that still have to be released. A pointer conversion makes a
// second value for the same object, so the entry must be replaced: keeping both would release the
// object twice, and keeping neither would leak it.
TEST(CoerceValue, ConvertingAnOwnedPointerMovesTheObligation) {
    KitFixture kit({QZIRType::ptrToType(QZIRType::u8Type(), 0), QZIRType::u16Type()});
    auto& lowering = kit.lowering;
    lowering.registerOwnedTemp(kit.param(0));
    auto converted = lowering.coerceValue(kit.param(0), ptr(QZType::u8Type()),
                                          ptr(QZType::u8Type(), QZPointerPlacement::Banked), QZSourceLocation());
    // The list holds exactly the new value, which shows that the entry for the original parameter
    // was taken out and not merely joined by another.
    EXPECT_EQ(std::vector<QZIRValuePtr>{converted}, lowering.ownedTemps);

    // A value that is not owned leaves the list as it was.
    lowering.coerceValue(kit.param(1), QZType::u16Type(), QZType::u8Type(), QZSourceLocation());
    EXPECT_EQ(std::vector<QZIRValuePtr>{converted}, lowering.ownedTemps);

    // A pointer turned into a number keeps the object owned under the pointer itself.
    lowering.coerceValue(converted, ptr(QZType::u8Type(), QZPointerPlacement::Banked), QZType::u16Type(),
                         QZSourceLocation());
    // The u16 result must not enter the list, neither beside the pointer nor in its place, since a
    // release needs the pointer.
    EXPECT_EQ(std::vector<QZIRValuePtr>{converted}, lowering.ownedTemps);

    // Storing the converted value takes it over: nothing is left to release.
    lowering.emitStore(kit.param(0), converted);
    EXPECT_TRUE(lowering.ownedTemps.empty());
}

// Here the target is an IR type, while the source stays a source type because its signedness
// selects the instruction. The site says whether the value is an argument or a return value.
struct DeclaredCase {
    const char* name;
    QZIRLowering::DeclaredTypeSite site;
    QZTypePtr source;
    QZIRType declared;
    const char* expected;  // "" for none
};

// Both sites give the same instruction for the same pair, for example Trunc for i16 to u8. The
// difference from coerceValue is u16 to a pointer: it passes through unchanged there but gets an
// IntToPtr here.
TEST(ConvertToDeclaredType, ArgumentAndReturnTables) {
    using Site = QZIRLowering::DeclaredTypeSite;
    const QZIRType ptrU8 = QZIRType::ptrToType(QZIRType::u8Type(), 0);
    const DeclaredCase cases[] = {
        {"i16 to u8 param", Site::Argument, QZType::i16Type(), QZIRType::u8Type(), "%2:U8 = Trunc %0"},
        {"u8 to i16 param", Site::Argument, QZType::u8Type(), QZIRType::i16Type(), "%2:I16 = ZExt %0"},
        {"i8 to i16 param", Site::Argument, QZType::i8Type(), QZIRType::i16Type(), "%2:I16 = SExt %0"},
        {"i16 to u16 param", Site::Argument, QZType::i16Type(), QZIRType::u16Type(), "%2:U16 = Bitcast %0"},
        {"i16 to i16 param", Site::Argument, QZType::i16Type(), QZIRType::i16Type(), ""},
        {"i16 to float param", Site::Argument, QZType::i16Type(), QZIRType::f32Type(), "%2:F32 = SIToFp %0"},
        {"u8 to float param", Site::Argument, QZType::u8Type(), QZIRType::f32Type(), "%2:F32 = UIToFp %0"},
        {"float to i16 param", Site::Argument, QZType::floatType(), QZIRType::i16Type(), "%2:I16 = FpToSI %0"},
        {"double to u8 param", Site::Argument, QZType::doubleType(), QZIRType::u8Type(), "%2:U8 = FpToUI %0"},
        {"float to double param", Site::Argument, QZType::floatType(), QZIRType::f64Type(), "%2:F64 = FpExt %0"},
        {"double to float param", Site::Argument, QZType::doubleType(), QZIRType::f32Type(), "%2:F32 = FpTrunc %0"},
        {"float to float param", Site::Argument, QZType::floatType(), QZIRType::f32Type(), ""},
        // An integer given for a pointer (the literal 0) is widened to a whole pointer.
        {"u16 to pointer param", Site::Argument, QZType::u16Type(), ptrU8, "%2:Ptr(U8, unbanked) = IntToPtr %0"},
        {"u8 returned as i16", Site::Return, QZType::u8Type(), QZIRType::i16Type(), "%2:I16 = ZExt %0"},
        {"i8 returned as i16", Site::Return, QZType::i8Type(), QZIRType::i16Type(), "%2:I16 = SExt %0"},
        {"i16 returned as u8", Site::Return, QZType::i16Type(), QZIRType::u8Type(), "%2:U8 = Trunc %0"},
        {"i16 returned as float", Site::Return, QZType::i16Type(), QZIRType::f32Type(), "%2:F32 = SIToFp %0"},
        {"u16 returned as double", Site::Return, QZType::u16Type(), QZIRType::f64Type(), "%2:F64 = UIToFp %0"},
        {"float returned as u8", Site::Return, QZType::floatType(), QZIRType::u8Type(), "%2:U8 = FpToUI %0"},
        // An integer returned as a pointer converts as a cast does, so a returned 0 is the null pointer.
        {"u16 returned as pointer", Site::Return, QZType::u16Type(), ptrU8, "%2:Ptr(U8, unbanked) = IntToPtr %0"},
        {"pointer returned as pointer", Site::Return, ptr(QZType::u8Type()), ptrU8, ""},
    };
    for (const auto& c : cases) {
        KitFixture kit({irTypeOf(c.source)});
        auto result = kit.lowering.convertToDeclaredType(kit.param(0), c.source, c.declared, c.site);
        auto lines = kit.lines();
        if (*c.expected) {
            EXPECT_EQ(std::vector<std::string>{c.expected}, lines) << c.name;
        } else {
            EXPECT_TRUE(lines.empty()) << c.name;
            EXPECT_EQ(kit.param(0), result) << c.name;
        }
    }
}

// Two parameters take %0 and %1, so the initial token is %2. The load consumes %2 and defines both
// its value %3 and the token %4; the store consumes %4 and defines %5. A broken link would let
// memory operations lose their order.
TEST(EmissionKit, MemoryTokensFormOneChainInEmissionOrder) {
    QZIRType ptrU8 = QZIRType::ptrToType(QZIRType::u8Type(), 0);
    KitFixture kit({ptrU8, ptrU8});
    auto& lowering = kit.lowering;
    auto loaded = lowering.emitLoad(kit.param(0), QZIRType::u8Type());
    lowering.emitStore(kit.param(1), loaded);
    EXPECT_EQ((std::vector<std::string>{"%3:U8, %4 = Load %0, %2", "%5 = Store %1, %3, %4"}), kit.lines());
    // The lowering's current token must be the store's, as the next memory operation takes it as
    // input.
    EXPECT_EQ(5u, lowering.memToken->valueId());
    // A value's def site is the index its instruction gets in the current block.
    EXPECT_EQ(0u, loaded->defSite()->insnIndex());
    EXPECT_EQ(lowering.currentBlock, loaded->defSite()->block());

    // Computing a field address and making a constant touch no memory, so they neither take nor
    // define a token and use up just one number apiece, %6 and %7.
    auto field = lowering.emitFieldAddr(kit.param(0), 3, ptrU8);
    auto constant = lowering.emitU16Const(513);
    EXPECT_EQ("%6:Ptr(U8, unbanked) = FieldAddr %0, #3:U8", kit.lines()[2]);
    EXPECT_EQ("%7:U16 = Const #513:U16", kit.lines()[3]);
    // The index counts instructions, not values: Load is 0, Store 1, FieldAddr 2 and this constant
    // 3, although its value number is 7.
    EXPECT_EQ(3u, constant->defSite()->insnIndex());
    EXPECT_TRUE(field);
}

// Values defined at one place share a def site; one at another index, in another block, or in a
// block made after the site's own block was freed gets a site of its own.
TEST(EmissionKit, DefSitesAreSharedOnlyWithinOneLiveBlock) {
    KitFixture kit;
    auto& lowering = kit.lowering;
    auto& function = *lowering.currentFunction;
    auto first = QZIRBlock::init();
    // Two values at index 0 of one block model an instruction with two results, such as a load
    // with its value and token.
    auto a = lowering.newValueIn(function, QZIRType::u8Type(), first, 0);
    auto b = lowering.newValueIn(function, QZIRType::memoryType(), first, 0);
    EXPECT_EQ(a->defSite(), b->defSite());
    auto c = lowering.newValueIn(function, QZIRType::u8Type(), first, 1);
    EXPECT_NE(a->defSite(), c->defSite());

    auto other = QZIRBlock::init();
    // The index repeats that of the value before it, so the block alone tells the two sites apart.
    auto d = lowering.newValueIn(function, QZIRType::u8Type(), other, 1);
    EXPECT_EQ(other, d->defSite()->block());

    // The site of `d` outlives its block.
    other.reset();
    // The new block may be given the address the freed one had, and the index is 1 again. Matching
    // sites by bare address would then wrongly return the site of the dead block.
    auto next = QZIRBlock::init();
    auto e = lowering.newValueIn(function, QZIRType::u8Type(), next, 1);
    EXPECT_NE(d->defSite(), e->defSite());
    EXPECT_EQ(next, e->defSite()->block());
}

TEST(EmissionKit, RuntimeHelperSymbolsAreMadeOnce) {
    KitFixture kit;
    auto& lowering = kit.lowering;
    // The returned number is also the symbol's index in the module's list, which is how it is
    // looked up below.
    uint64_t first = lowering.runtimeHelperSymbolNamed("__qz_alloc");
    EXPECT_EQ(first, lowering.runtimeHelperSymbolNamed("__qz_alloc"));
    // Counted before the second helper is requested, so a size of one proves that the repeated
    // request added nothing.
    ASSERT_EQ(1u, lowering.module->symbols().size());
    const auto& symbol = *lowering.module->symbols()[first];
    EXPECT_EQ(QZIRSymbolKind::Runtime, symbol.kind);
    EXPECT_TRUE(symbol.mayAlloc);
    EXPECT_FALSE(symbol.mayThrow);
    // The clobber set must be present and empty, which differs from having no set at all.
    EXPECT_TRUE(symbol.clobberSet && symbol.clobberSet->clobberedNames().empty());
    // The three attributes are written out as false, so leaving one out would fail the comparison.
    EXPECT_EQ((QZIRAttributes{{"banked", false}, {"cloaked", false}, {"variadic", false}}), symbol.attributes);
    EXPECT_NE(first, lowering.runtimeHelperSymbolNamed("__qz_free"));
}

}  // namespace
