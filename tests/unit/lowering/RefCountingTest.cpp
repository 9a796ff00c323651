// Reference counting of temporaries: borrowed and owned expressions, the end of a statement's
// temporaries, and which callees return an owned object.
#include <gtest/gtest.h>

#include "LoweringTestSupport.h"
#include "frontend/PointerType.h"

namespace {

QZSourceLocation here() { return QZSourceLocation("t.qz", 1, 1); }

// Without a mangled name the callee is judged by its written name, so the two arguments let a test
// set the names apart.
QZNodeRef<QZCallExprNode> call(const std::string& name, std::optional<std::string> mangled = std::nullopt) {
    auto node = QZMakeNode<QZCallExprNode>(name, QZNodeList{}, here());
    node->setResolvedMangledName(std::move(mangled));
    return node;
}

QZNodeRef<QZMethodCallExprNode> methodCall(const std::string& name, std::optional<std::string> mangled) {
    auto receiver = QZMakeNode<QZIdentifierNode>("o", here());
    auto node = QZMakeNode<QZMethodCallExprNode>(receiver, name, QZNodeList{}, here());
    node->setResolvedMangledName(std::move(mangled));
    return node;
}

// Borrowed means that a strong store has to retain the value. False covers results that already
// carry a reference as well as operands that need none, such as the null node and the integer
// literal.
TEST(OwnedTemporaries, BorrowedAndOwnedExpressions) {
    KitFixture kit;
    auto& lowering = kit.lowering;
    // Methods follow the same rule as functions: build is listed and build_i8 is not, so the same
    // method call turns from owned to borrowed once it resolves to build_i8.
    lowering.returnsRetainedNames = {"make", "make_u8", "build"};
    auto id = QZMakeNode<QZIdentifierNode>("x", here());
    const std::pair<QZNodePtr, bool> cases[] = {
        {nullptr, false},
        {call("make"), false},
        {call("make", "make_u8"), false},
        {call("make", "make_u16"), true},  // the resolved name decides
        {call("other"), true},
        {methodCall("build", std::nullopt), false},
        {methodCall("build", "build_i8"), true},
        {id, true},
        {QZMakeNode<QZSubscriptExprNode>(id, id, here()), true},
        {QZMakeNode<QZMemberAccessNode>(id, "f", true, here()), true},
        {QZMakeNode<QZCastExprNode>(QZType::u8Type(), id, here()), true},
        // a read through '@' reads the place the pointer reaches, as a named read does
        {QZMakeNode<QZUnaryExprNode>(QZUnaryOp::Deref, id, here()), true},
        {QZMakeNode<QZUnaryExprNode>(QZUnaryOp::AddressOf, id, here()), false},
        {QZMakeNode<QZNewExprNode>("Obj", QZNodeList{}, here()), false},
        {QZMakeNode<QZTernaryExprNode>(id, id, id, here()), false},
        {QZMakeNode<QZLiteralIntNode>(1, here()), false},
    };
    int row = 0;
    for (const auto& [node, borrowed] : cases) EXPECT_EQ(borrowed, lowering.arcRhsIsBorrowed(node)) << "row " << row++;
    EXPECT_FALSE(lowering.calleeReturnsRetained(std::nullopt));
    EXPECT_TRUE(lowering.calleeReturnsRetained(std::string("build")));
}

// Values are registered in the order 1, 0, 1 and null is ignored; the consume removes both entries
// of 1, and the last registration leaves 0, 1. The flush threads memory through the releases: %0
// is released on token %2 giving %3, then %1 on %3 giving %4.
TEST(OwnedTemporaries, StatementEndReleasesInRegistrationOrder) {
    QZIRType object = QZIRType::ptrToType(QZIRType::voidType(), 0);
    KitFixture kit({object, object});
    auto& lowering = kit.lowering;
    lowering.registerOwnedTemp(kit.param(1));
    lowering.registerOwnedTemp(kit.param(0));
    lowering.registerOwnedTemp(kit.param(1));
    lowering.registerOwnedTemp(nullptr);
    lowering.consumeOwnedTemp(kit.param(1));  // every occurrence leaves
    lowering.registerOwnedTemp(kit.param(1));
    lowering.flushOwnedTempsFrom(lowering.currentBlock);
    EXPECT_EQ((std::vector<std::string>{"%3 = Release %0, %2", "%4 = Release %1, %3"}), kit.lines());
    EXPECT_TRUE(lowering.ownedTemps.empty());

    // A statement that ended its block (a return) releases nothing more.
    lowering.registerOwnedTemp(kit.param(0));
    // The block now has its terminator, so the flush emits nothing but still empties the list;
    // otherwise the entry would carry over into the next statement. The count stays 2 because
    // lines() does not show the terminator.
    lowering.emitTerminator(QZIROpcode::Return, {QZIROperand::useWithValueId(lowering.memToken->valueId())});
    lowering.flushOwnedTempsFrom(lowering.currentBlock);
    EXPECT_EQ(2u, kit.lines().size());
    EXPECT_TRUE(lowering.ownedTemps.empty());
}

// Parameter 1 plays the result of the owned call and is pending release. Storing it takes it off
// the list without an instruction, so its reference moves to the variable; if it stayed listed,
// the statement's end would release what the variable still holds. Parameter 0 is borrowed and
// gets the one Retain, on token %2.
TEST(OwnedTemporaries, StrongStoreRetainsBorrowedAndTakesOverOwned) {
    QZIRType object = QZIRType::ptrToType(QZIRType::voidType(), 0);
    KitFixture kit({object, object});
    auto& lowering = kit.lowering;
    auto classPtr = QZPointerType::pointerToType(std::make_shared<QZType>(QZTypeKind::Class, "Obj"));
    auto borrowed = QZMakeNode<QZIdentifierNode>("p", here());
    borrowed->setResolvedType(classPtr);
    auto owned = call("make");
    owned->setResolvedType(classPtr);
    lowering.returnsRetainedNames = {"make"};
    lowering.registerOwnedTemp(kit.param(1));
    lowering.takeReferenceForStrongStore(kit.param(0), borrowed);
    lowering.takeReferenceForStrongStore(kit.param(1), owned);
    EXPECT_EQ(std::vector<std::string>{"%3 = Retain %0, %2"}, kit.lines());
    EXPECT_TRUE(lowering.ownedTemps.empty());
}

// The source is lowered once to get a parsed and annotated tree. The set is then computed on a
// second, bare lowering object that has not seen the program, so its class table is filled by hand
// first.
std::set<std::string> returnsRetained(const std::string& source) {
    LoweredProgram lowered = lowerSource(source);
    QZIRLowering lowering;
    for (const auto& decl : lowered.program->declarations()) {
        if (auto cls = QZNodeCast<QZClassDeclNode>(decl)) lowering.classDeclsByName[cls->className()] = cls;
    }
    lowering.computeReturnsRetainedForProgram(*lowered.program);
    return lowering.returnsRetainedNames;
}

// The least set is built up from nothing: f qualifies because its local o holds a reference of its
// own, and g, which returns f(), follows once f is in. This keeps out self, m1 and m2, since each
// would need itself or the other to be in already. In half the arm a is borrowed, but the
// conditional takes a reference to it, so the joined value is owned whichever arm runs.
TEST(ReturnsRetained, LeastSetOfCalleesWhoseReturnsAreAllOwned) {
    const std::string prelude = "class Obj { }\nObj@ other(void);\n";
    // A strong local, also through a later pass for a caller declared first.
    EXPECT_EQ((std::set<std::string>{"f", "g"}),
              returnsRetained(prelude + "Obj@ g(void) { return f(); }\n"
                                        "Obj@ f(void) { Obj@ o = other(); return o; }\n"));
    // Parameters, borrowed calls, self-dependence and mutual dependence never qualify.
    EXPECT_TRUE(returnsRetained(prelude + "Obj@ p(Obj@ a) { return a; }\n"
                                          "Obj@ b(void) { return other(); }\n"
                                          "Obj@ self(void) { return self(); }\n"
                                          "Obj@ m1(void) { return m2(); }\n"
                                          "Obj@ m2(void) { return m1(); }\n")
                    .empty());
    // A conditional with an owned arm makes its function return retained; a bare return
    // disqualifies a candidate.
    EXPECT_EQ((std::set<std::string>{"both", "half"}),
              returnsRetained(prelude + "Obj@ both(bool c) { Obj@ x = other(); Obj@ y = other(); return c ? x : y; }\n"
                                        "Obj@ half(bool c, Obj@ a) { Obj@ x = other(); return c ? x : a; }\n"
                                        "Obj@ bare(void) { return; }\n"
                                        "u8 value(void) { return 1; }\n"));
}

// A deleted object is released by its delete alone (the runtime's delete, which first makes sure
// it is a live heap block): the strong local that held it holds null afterwards, as after storing
// 0 into it, so the end of its scope releases nothing more.
TEST(DeleteStatement, TheLocalOfADeletedObjectHoldsNull) {
    // Here make is only declared, so nothing shows that it returns retained, and its result is
    // retained on the way into o.
    LoweredProgram lowered = lowerSource("class Obj { }\n"
                                         "Obj@ make(void);\n"
                                         "void once(void) {\n"
                                         "    Obj@ o = make();\n"
                                         "    delete o;\n"
                                         "}\n");
    EXPECT_TRUE(lowered.verifierErrors.empty()) << lowered.verifierErrors.front();
    // The delete takes %1, the object, while the Release at the end of the scope is still emitted
    // but takes %5, the pointer made from constant 0. Memory runs %0, %2, %3, %6, %7, which fixes
    // the order of call, retain, delete and release.
    EXPECT_NE(std::string::npos, lowered.text.find("  function once(%0: Mem) -> Mem {\n"
                                                   "    bb_entry:\n"
                                                   "      preds: -\n"
                                                   "      %1:Ptr(Agg(0), unbanked), %2 = Call @make, [], "
                                                   "CallConv::Standard, %0\n"
                                                   "      %3 = Retain %1, %2\n"
                                                   "      %4:U8 = Const #0:U8\n"
                                                   "      %5:Ptr(Agg(0), unbanked) = IntToPtr %4\n"
                                                   "      %6 = Call @_qzc_delete, [%1], CallConv::Standard, %3\n"
                                                   "      %7 = Release %5, %6\n"
                                                   "      Return %7\n"
                                                   "  }\n"))
        << lowered.text;
}

}  // namespace
