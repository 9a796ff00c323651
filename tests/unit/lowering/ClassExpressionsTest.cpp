// Method calls, object creation and member access on hand-built class records: a class
// "Shape" with a vtable, one u16 instance variable and overloads of "scale" in two slots.
#include <gtest/gtest.h>

#include "LoweringTestSupport.h"
#include "frontend/FloatEncoding.h"
#include "frontend/PointerType.h"

namespace {

// Checks the exact instruction text produced when calls, creations and member accesses on a class
// are lowered. ClassFixture fills in by hand the class record, symbols and local that lowering
// consults. A test then builds a small tree of resolved nodes, lowers it through kit.lowering, and
// compares the printed lines, the diagnostics or the returned value. Value numbers follow from the
// setup: %0 is the receiver "s" and %1 the incoming memory token, so the first lowered instruction
// is %2. Changes to the record, such as clearing needsVtable, must come before the lowering call
// that they are meant to affect.
struct ClassFixture {
    // One parameter, the receiver "s".
    KitFixture kit{{QZIRType::ptrToType(QZIRType::voidType(), 0)}};
    QZIRClassInfoPtr shape = std::make_shared<QZIRClassInfo>();
    QZTypePtr shapeType = std::make_shared<QZType>(QZTypeKind::Class, "Shape");
    // Built from shapeType, so it has to stay declared after it: members are initialised in
    // declaration order.
    QZTypePtr shapePointer = QZPointerType::pointerToType(shapeType);
    QZSourceLocation here;

    ClassFixture() {
        QZIRLowering& l = kit.lowering;
        // Four bytes: the vtable pointer takes bytes 0 and 1, the u16 takes bytes 2 and 3. The
        // creation test sees this size again as the constant #4.
        auto layout = QZIRLayout::initWithSize(
            4, 1,
            {QZIRLayoutField::initWithOffset(0, QZIRType::ptrToType(QZIRType::voidType(), 0)),
             QZIRLayoutField::initWithOffset(2, QZIRType::u16Type())});
        // The first layout added to the module, which is why the expected text prints the class as
        // Agg(0).
        l.module->addLayout(layout);
        shape->className = "Shape";
        shape->instanceLayout = layout;
        // Must be set before the method() calls below, which dereference it to type the receiver
        // parameter.
        shape->selfPtrType = QZIRType::ptrToType(QZIRType::aggWithLayout(layout), 0);
        // Field 0 is the vtable pointer, so the first instance variable has index 1; its address
        // is printed as FieldAddr with #1.
        shape->ivarFieldIndex["size"] = 1;
        shape->ivarASTType["size"] = QZType::u16Type();
        // Overloads have a slot each, keyed by their mangled names.
        shape->methodSlot = {{"area", 0}, {"scale_u8", 1}, {"scale_u16", 2}};
        // Makes dispatch through slots the default. Tests that expect a direct call clear the flag
        // first.
        shape->needsVtable = true;
        shape->vtableSymbolId = l.addSymbol(QZIRSymbol::vTableWithName("Shape$vtbl", layout));
        l.classesByName["Shape"] = shape;
        // Symbols are named class, "$", method key. setRatio and init get a symbol here but no
        // entry in methodSlot.
        method("Shape$area", {}, QZIRType::u16Type());
        method("Shape$scale_u8", {QZIRType::u8Type()}, QZIRType::voidType());
        method("Shape$scale_u16", {QZIRType::u16Type()}, QZIRType::voidType());
        method("Shape$setRatio", {QZIRType::f32Type()}, QZIRType::voidType());
        method("Shape$init", {QZIRType::u16Type()}, QZIRType::voidType());
        // The receiver: the function's first parameter, bound to "s".
        l.locals["s"] = kit.param(0);
    }

    // Declares a method symbol with the full parameter list: the receiver in front, the given
    // parameters, then the memory token. For scale_u8 that is self pointer, U8, memory. The
    // printed calls show the token apart, after the calling convention, so it is not among the
    // bracketed arguments.
    void method(const std::string& name, std::vector<QZIRType> params, QZIRType result) {
        params.insert(params.begin(), *shape->selfPtrType);
        params.push_back(QZIRType::memoryType());
        auto function = QZIRFunction::initWithName(name, result, params, QZIRBlock::named("bb_entry"));
        auto symbol = QZIRSymbol::functionWithName(name, function);
        // The variadic flag starts out false; a test that needs a variadic method sets it on the
        // symbol afterwards.
        symbol->attributes = {{"banked", false}, {"cloaked", false}, {"variadic", false}};
        kit.lowering.addSymbol(symbol);
    }

    // Makes a fresh node on each call, though all of them name the same local and so lower to %0.
    // The local itself is an untyped pointer; the class comes from the type resolved on the node.
    QZNodePtr receiver() {
        auto node = QZMakeNode<QZIdentifierNode>("s", here);
        node->setResolvedType(shapePointer);
        return node;
    }

    static QZNodePtr literal(int64_t value, const QZTypePtr& type) {
        auto node = QZMakeNode<QZLiteralIntNode>(value, QZSourceLocation());
        node->setResolvedType(type);
        return node;
    }

    // Builds a call on "s" with the result type void; a test that uses the result replaces that
    // type. Without a mangled name the plain name serves as the key, as "area" does for
    // Shape$area.
    QZNodeRef<QZMethodCallExprNode> call(const std::string& name, QZNodeList args,
                                               std::optional<std::string> mangled = std::nullopt) {
        auto node = QZMakeNode<QZMethodCallExprNode>(receiver(), name, std::move(args), here);
        node->setResolvedMangledName(std::move(mangled));
        node->setResolvedType(QZType::voidType());
        return node;
    }
};

// Both calls say "scale", so only the mangled name separates them: scale_u8 goes to slot 1 and
// scale_u16 to slot 2. The memory token shows the order: the first dispatch takes %1 and yields
// %4, which the second takes. Each stop uses the token current at its own null test, %1 and then
// %4, and both refer to the one string @str_0.
TEST(MethodCalls, OverloadsDispatchThroughTheirOwnSlots) {
    ClassFixture f;
    f.kit.lowering.lowerExpression(f.call("scale", {ClassFixture::literal(3, QZType::u8Type())}, "scale_u8"));
    f.kit.lowering.lowerExpression(f.call("scale", {ClassFixture::literal(300, QZType::u16Type())}, "scale_u16"));
    // Each dispatch runs once its receiver is known not to be null (a null one stops the run,
    // naming the method).
    // (Blocks: the test, the first dispatch, the first stop, the second dispatch, the second stop.)
    EXPECT_EQ((std::vector<std::string>{"%2:U8 = Const #3:U8", "%3:Bool = ICmp NE, %0, #0:Ptr(Void, unbanked)",
                                        "%4 = VTblDispatch %0, #1:U16, %2, %1", "%5:U16 = Const #300:U16",
                                        "%6:Bool = ICmp NE, %0, #0:Ptr(Void, unbanked)",
                                        "%7:Ptr(U8, unbanked) = AddrOf @str_0",
                                        "%8 = Call @_qzc_null_receiver, [%7], CallConv::Standard, %1",
                                        "%9 = VTblDispatch %0, #2:U16, %5, %4",
                                        "%10:Ptr(U8, unbanked) = AddrOf @str_0",
                                        "%11 = Call @_qzc_null_receiver, [%10], CallConv::Standard, %4"}),
              f.kit.functionLines());
}

// With no vtable the expected text has neither a null test nor a dispatch, just a call to the
// symbol with %0 as its argument. The call yields two values, the result %2 and the new memory
// token %3.
TEST(MethodCalls, ClassWithoutVtableCallsDirectlyWithTheObjectFirst) {
    ClassFixture f;
    f.shape->needsVtable = false;
    auto node = f.call("area", {});
    // Replaces the void type given by call(), because this test needs a value back.
    node->setResolvedType(QZType::u16Type());
    auto value = f.kit.lowering.lowerExpression(node);
    ASSERT_TRUE(value);
    EXPECT_EQ((std::vector<std::string>{"%2:U16, %3 = Call @Shape$area, [%0], CallConv::Standard, %1"}), f.kit.lines());
}

// "Drawable" has no class record and "draw" has no slot in Shape, so the number can only come from
// the node. Slot 5 also lies outside Shape's own slots 0 to 2, which rules out a match by
// accident.
TEST(MethodCalls, ProtocolReceiverDispatchesByTheRecordedSlot) {
    ClassFixture f;
    auto protocolPointer = QZPointerType::pointerToType(std::make_shared<QZType>(QZTypeKind::Class, "Drawable"));
    auto receiver = QZMakeNode<QZIdentifierNode>("s", QZSourceLocation());
    receiver->setResolvedType(protocolPointer);
    auto node = QZMakeNode<QZMethodCallExprNode>(receiver, "draw", QZNodeList{}, QZSourceLocation());
    node->setResolvedVirtualSlot(5);
    node->setResolvedType(QZType::voidType());
    f.kit.lowering.lowerExpression(node);
    EXPECT_EQ((std::vector<std::string>{"%2:Bool = ICmp NE, %0, #0:Ptr(Void, unbanked)",
                                        "%3 = VTblDispatch %0, #5:U16, %1", "%4:Ptr(U8, unbanked) = AddrOf @str_0",
                                        "%5 = Call @_qzc_null_receiver, [%4], CallConv::Standard, %1"}),
              f.kit.functionLines());
}

TEST(MethodCalls, FloatArgumentPassesUnchanged) {
    ClassFixture f;
    f.shape->needsVtable = false;
    // 0.5 as a 64-bit IEEE double is 3fe0000000000000: sign 0, exponent field 1022, fraction 0.
    // The constant prints these double bits although its type is F32.
    auto ratio = QZMakeNode<QZLiteralFloatNode>(QZFloatEncoding::encodeDouble(0.5), QZSourceLocation());
    ratio->setResolvedType(QZType::floatType());
    f.kit.lowering.lowerExpression(f.call("setRatio", {ratio}));
    EXPECT_EQ((std::vector<std::string>{"%2:F32 = Const #fp3fe0000000000000:F32",
                                        "%3 = Call @Shape$setRatio, [%0, %2], CallConv::Standard, %1"}),
              f.kit.lines());
}

// "missing" has neither a slot nor a Shape$missing symbol. Lowering must set aborted and report
// once, writing the name with a dot, not with the "$" used in symbols.
TEST(MethodCalls, UnknownMethodAbandons) {
    ClassFixture f;
    f.kit.lowering.lowerExpression(f.call("missing", {}));
    EXPECT_TRUE(f.kit.lowering.aborted);
    // An assertion, because the next check indexes element 0 and must not run on an empty list.
    ASSERT_EQ(1u, f.kit.diagnostics.diagnostics().size());
    EXPECT_EQ("lowering: method 'Shape.missing' not found", f.kit.diagnostics.diagnostics()[0].message());
}

TEST(MethodCalls, VariadicExtrasBeyondTheBufferAreALocatedError) {
    ClassFixture f;
    f.shape->needsVtable = false;
    f.method("Shape$log", {QZIRType::u8Type()}, QZIRType::voidType());
    // method() has just set this flag to false, so it is changed here, before the call is lowered.
    f.kit.lowering.module->symbolForId(*f.kit.lowering.symbolIdForName("Shape$log"))->attributes["variadic"] = true;
    QZNodeList args;
    // Of the 18 arguments the first fills the fixed u8 parameter, leaving 17 extras, one more than
    // the buffer holds. The receiver is not counted.
    for (int i = 0; i < 18; ++i) args.push_back(ClassFixture::literal(i, QZType::u8Type()));
    EXPECT_FALSE(f.kit.lowering.lowerExpression(f.call("log", args)));
    auto diagnostics = f.kit.diagnostics.diagnostics();
    ASSERT_EQ(1u, diagnostics.size());
    EXPECT_EQ("lowering: variadic call passes 17 extra arguments; the argument buffer holds 16",
              diagnostics[0].message());
    EXPECT_TRUE(f.kit.diagnostics.errorCount() == 1);
}

// The tokens fix the order: allocation (%6), vtable store (%9), zeroing of "size" (%12), then init
// (%14), so init runs on an object whose fields are already set. The argument 9 is evaluated
// before the allocation, but widened only just before init, whose parameter is u16. The result of
// the expression is the allocated pointer %5, since init returns void.
TEST(ObjectCreation, AllocatesStoresTheVtableAndCallsInit) {
    ClassFixture f;
    auto node = QZMakeNode<QZNewExprNode>("Shape", QZNodeList{ClassFixture::literal(9, QZType::u8Type())},
                                                QZSourceLocation());
    node->setResolvedInitMangledName("init");
    node->setResolvedType(f.shapePointer);
    auto object = f.kit.lowering.lowerExpression(node);
    ASSERT_TRUE(object);
    EXPECT_EQ((std::vector<std::string>{
                  "%2:U8 = Const #9:U8",
                  "%3:U16 = Const #1:U16",
                  "%4:U16 = Const #4:U16",
                  "%5:Ptr(Agg(0), unbanked), %6 = Call @_qzc_new_Shape, [%4, %3], CallConv::Standard, %1",
                  "%7:Ptr(Ptr(Void, unbanked), qz_data) = FieldAddr %5, #0:U8",
                  "%8:Ptr(Void, unbanked) = AddrOf @Shape$vtbl",
                  "%9 = Store %7, %8, %6",
                  "%10:Ptr(U16, unbanked) = FieldAddr %5, #1:U8",
                  "%11:U16 = Const #0:U16",
                  "%12 = Store %10, %11, %9",
                  "%13:U16 = ZExt %2",
                  "%14 = Call @Shape$init, [%5, %13], CallConv::Standard, %12",
              }),
              f.kit.lines());
    // The new object is an owned temporary of its statement.
    EXPECT_TRUE(f.kit.lowering.isOwnedTemp(object));
}

TEST(MemberAccess, CompoundAssignmentEvaluatesTheObjectOnce) {
    ClassFixture f;
    auto member = QZMakeNode<QZMemberAccessNode>(f.call("area", {}), "size", true, QZSourceLocation());
    // Overrides the void type from call(), so that "size" is looked up on a Shape pointer. The
    // cast is needed because base() returns a general node.
    QZStaticNodeCast<QZMethodCallExprNode>(member->base())->setResolvedType(f.shapePointer);
    member->setResolvedType(QZType::u16Type());
    // Also needed by the count below: a dispatch would print VTblDispatch, and the text searched
    // for would not appear.
    f.shape->needsVtable = false;
    // A method returning the object (typed here as Shape@ for the test) stands for a base with
    // side effects: o().size += 1 calls it once.
    auto assign = QZMakeNode<QZAssignExprNode>(QZAssignOp::AddAssign, member,
                                                     ClassFixture::literal(1, QZType::u16Type()), QZSourceLocation());
    assign->setResolvedType(QZType::u16Type());
    ASSERT_TRUE(f.kit.lowering.lowerExpression(assign));
    size_t calls = 0;
    // Adds 1 for each line containing the call. Lowering the base once for the read and again for
    // the write would give 2.
    for (const auto& line : f.kit.lines()) calls += line.find("Call @Shape$area") != std::string::npos;
    EXPECT_EQ(1u, calls);
}

TEST(MemberAccess, CompoundPropertyAssignmentEvaluatesTheReceiverOnce) {
    // o().size += 1 on a property arrives as o().size = o().size + 1, the getter read sharing
    // the receiver node with the target: the receiver is lowered once, its value feeds the
    // getter and the setter.
    ClassFixture f;
    f.shape->needsVtable = false;
    // "size" is an instance variable as well, yet the expected lines contain no FieldAddr: the
    // resolved accessors take precedence over the field.
    f.method("Shape$size", {}, QZIRType::u16Type());
    f.method("Shape$setSize", {QZIRType::u16Type()}, QZIRType::voidType());
    auto getter = QZMakeNode<QZMethodDeclNode>("size", std::vector<QZTypePtr>{QZType::u16Type()}, QZParamList{},
                                                     false, false, nullptr, QZSourceLocation());
    auto setter = QZMakeNode<QZMethodDeclNode>(
        "setSize", std::vector<QZTypePtr>{},
        QZParamList{QZMakeNode<QZParamNode>(QZType::u16Type(), "v", QZSourceLocation())}, false, false, nullptr,
        QZSourceLocation());
    // This one node is the base of both read and target. The sharing is what the test relies on;
    // two equal but separate nodes would not express a single evaluation.
    auto object = f.call("area", {});
    object->setResolvedType(f.shapePointer);
    auto read = QZMakeNode<QZMemberAccessNode>(object, "size", true, QZSourceLocation());
    read->setResolvedGetterMethod(getter);
    read->setResolvedGetterClass("Shape");
    read->setResolvedType(QZType::u16Type());
    auto sum = QZMakeNode<QZBinaryExprNode>(QZBinaryOp::Add, read, ClassFixture::literal(1, QZType::u16Type()),
                                                  QZSourceLocation());
    sum->setResolvedType(QZType::u16Type());
    auto target = QZMakeNode<QZMemberAccessNode>(object, "size", true, QZSourceLocation());
    target->setResolvedType(QZType::u16Type());
    auto assign = QZMakeNode<QZAssignExprNode>(QZAssignOp::Assign, target, sum, QZSourceLocation());
    // The setter is recorded on the assignment, whereas the getter is recorded on the member
    // access that reads.
    assign->setResolvedSetterMethod(setter);
    assign->setResolvedSetterClass("Shape");
    assign->setResolvedType(QZType::voidType());
    ASSERT_TRUE(f.kit.lowering.lowerExpression(assign));
    // The lent result is held once, for the statement, since the accessors run on it.
    EXPECT_EQ((std::vector<std::string>{"%2:Ptr(Agg(0), unbanked), %3 = Call @Shape$area, [%0], CallConv::Standard, %1",
                                        "%4 = Retain %2, %3",
                                        "%5:U16, %6 = Call @Shape$size, [%2], CallConv::Standard, %4",
                                        "%7:U16 = Const #1:U16", "%8:U16 = Add %5, %7",
                                        "%9 = Call @Shape$setSize, [%2, %8], CallConv::Standard, %6"}),
              f.kit.lines());
}

// The old pointer must be loaded before the store overwrites it. Retaining the new value before
// releasing the old one matters when both are the same object: releasing first could drop its last
// reference and destroy it before it is stored again.
TEST(MemberAccess, StrongIvarStoreRetainsNewReleasesOldThenStores) {
    ClassFixture f;
    f.shape->ivarFieldIndex["next"] = 2;
    f.shape->ivarASTType["next"] = f.shapePointer;
    auto member = QZMakeNode<QZMemberAccessNode>(f.receiver(), "next", true, QZSourceLocation());
    member->setResolvedType(f.shapePointer);
    auto assign = QZMakeNode<QZAssignExprNode>(QZAssignOp::Assign, member, f.receiver(), QZSourceLocation());
    assign->setResolvedType(f.shapePointer);
    ASSERT_TRUE(f.kit.lowering.lowerExpression(assign));
    EXPECT_EQ((std::vector<std::string>{"%2:Ptr(Ptr(Agg(0), unbanked), unbanked) = FieldAddr %0, #2:U8",
                                        "%3:Ptr(Agg(0), unbanked), %4 = Load %2, %1", "%5 = Retain %0, %4",
                                        "%6 = Release %3, %5", "%7 = Store %2, %0, %6"}),
              f.kit.lines());
}

TEST(Identifiers, GlobalStructReadAsAWholeLoadsItsBytes) {
    // No parameters here, so the memory token is %0 and the first instruction is %1.
    KitFixture kit;
    auto pair = QZStructType::structNamed("Pair", {std::make_shared<QZStructField>("lo", QZType::u8Type())});
    auto layout = kit.lowering.layoutForStructType(pair);
    ASSERT_TRUE(layout);
    auto global = QZIRSymbol::dataGlobalWithName("g", QZIRType::aggWithLayout(layout), false, false, false);
    // Lowering finds a global by name through this map, which holds the symbol id returned by
    // addSymbol.
    kit.lowering.globalsByName["g"] = kit.lowering.addSymbol(global);
    QZIdentifierNode read("g", QZSourceLocation());
    read.setResolvedType(pair);
    auto value = kit.lowering.lowerIdentifier(read);
    ASSERT_TRUE(value);
    // The value is the aggregate itself, not its address: %1 is the address of "g", and the load
    // from it yields the bytes as %2 and a new memory token %3.
    EXPECT_TRUE(value->type().is(QZIRTypeKind::Agg));
    EXPECT_EQ((std::vector<std::string>{"%1:Ptr(Agg(0), unbanked) = AddrOf @g", "%2:Agg(0), %3 = Load %1, %0"}),
              kit.lines());
}

}  // namespace
