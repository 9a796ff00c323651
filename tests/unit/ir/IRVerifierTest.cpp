// The IR verifier: one bad module per rule, each rejected with exactly the expected messages, and
// well-formed modules that verify clean.
#include <gtest/gtest.h>

#include <functional>

#include "IRTestBuilder.h"
#include "ir/IRParser.h"
#include "ir/IRVerifier.h"

namespace {

// A function "f" of one U8 parameter with a well-formed body, ready to be broken.
struct Fixture {
    // Members are built in declaration order, and the builder below takes m in its initializer, so
    // m has to stay first. Swapping the two would hand the builder a module pointer that does not
    // exist yet.
    QZIRModulePtr m = QZIRModule::initWithName("v");
    // The builder numbers the parameters first: %0 is the U8 and %1 the memory token it adds
    // itself, so the first value a case makes is %2. The expected messages name these ids, so
    // another parameter here would shift them. No symbol is added for f, which leaves symbol id 0
    // free for the cases.
    IRTestFunction f{m, "f", QZIRType::voidType(), {QZIRType::u8Type()}};
};

// One row of the table: build breaks a fresh fixture in place, and messages holds the full text
// the verifier must then report, in order.
struct VerifierCase {
    const char* name;
    std::function<void(Fixture&)> build;
    std::vector<std::string> messages;  // empty: the module must verify
};

// The table is a function-local static, built on the first call and shared afterwards. The build
// functions capture nothing and work on the fixture they are given, so one case leaves no trace in
// the next.
const std::vector<VerifierCase>& cases() {
    static const std::vector<VerifierCase> table = {
        {"well formed straight line",
         [](Fixture& x) {
             // Straight line: Const makes %2, Add makes %3, and Return gets the token %1 appended
             // by emit. The empty braces on the Return therefore still satisfy the rule that it
             // needs a Mem input.
             auto& f = x.f;
             auto c = f.emit(f.entry, QZIROpcode::Const, QZIRType::u8Type(), {imm(QZIRType::u8Type(), 1)});
             f.emit(f.entry, QZIROpcode::Add, QZIRType::u8Type(), {use(0), use(c->result())});
             f.emit(f.entry, QZIROpcode::Return, std::nullopt, {});
         },
         {}},
        {"well formed diamond with phi and frame",
         [](Fixture& x) {
             // A clean module for the rules on phis, pinned locals and dominance together, so that
             // a check grown too strict shows up here as an unexpected message.
             auto& f = x.f;
             // The pinned local is a value that no instruction defines. It carries a parameter
             // definition site and is registered by hand, which is what lets AddrOf take it below,
             // while the result of a Const is refused in the 12.7 case.
             auto local = QZIRValue::initWithValueId(f.fn->allocateValueId(), QZIRType::i16Type(),
                                                     QZIRDefSite::parameterDef());
             f.fn->registerValue(local);
             f.fn->frameInfo().pinnedLocals = {QZIRPinnedLocal::initWithName("x", QZIRType::i16Type(), 0, 2),
                                               QZIRPinnedLocal::initWithName(
                                                   "p", QZIRType::ptrToType(QZIRType::u8Type(), 0), 2, 2)};
             // The i16 counts 2 and the pointer 0, so the declared size must be 2 + 0 = 2.
             // Declaring 4 would be a §12.11 violation.
             f.fn->frameInfo().pinnedLocalSize = 2;  // pointers count 0
             auto t = f.block("bb_t"), e = f.block("bb_e"), j = f.block("bb_j");
             auto cond = f.emit(f.entry, QZIROpcode::ICmp, QZIRType::boolType(), {use(0), use(0)});
             f.emit(f.entry, QZIROpcode::AddrOf, QZIRType::ptrToType(QZIRType::i16Type(), 0), {use(local)});
             // Taking the address of the parameter %0 is accepted too, although it is not listed
             // among the pinned locals.
             f.emit(f.entry, QZIROpcode::AddrOf, QZIRType::ptrToType(QZIRType::u8Type(), 0), {use(0)});
             f.emit(f.entry, QZIROpcode::CondBranch, std::nullopt, {use(cond->result()), blk(t), blk(e)});
             f.emit(t, QZIROpcode::Branch, std::nullopt, {blk(j)});
             f.emit(e, QZIROpcode::Branch, std::nullopt, {blk(j)});
             // The pairs follow the order of the predecessors: bb_t comes before bb_e in the block
             // list, so its pair comes first. The 12.4 case shows that pairs are compared by
             // position.
             f.emit(j, QZIROpcode::Phi, QZIRType::u8Type(), {blk(t), use(0), blk(e), use(0)});
             f.emit(j, QZIROpcode::Return, std::nullopt, {});
         },
         {}},
        {"12.1 value defined twice",
         [](Fixture& x) {
             auto& f = x.f;
             // This result is %2. The next instruction is made directly instead of through emit,
             // because emit would allocate a new id, and the case needs the same value as the
             // result of two instructions.
             auto v = f.emit(f.entry, QZIROpcode::Const, QZIRType::u8Type(), {imm(QZIRType::u8Type(), 1)});
             f.entry->appendInstruction(QZIRInsn::make(QZIROpcode::Const, v->result(),
                                                       std::vector{imm(QZIRType::u8Type(), 2)}));
             // A parameter id reused by a result is not counted against the parameter.
             f.entry->appendInstruction(QZIRInsn::make(
                 QZIROpcode::Const, QZIRValue::initWithValueId(0, QZIRType::u8Type(), QZIRDefSite::parameterDef()),
                 std::vector{imm(QZIRType::u8Type(), 2)}));
             f.emit(f.entry, QZIROpcode::Return, std::nullopt, {});
         },
         {"§12.1: value %2 in function 'f' is defined 2 times"}},
        {"12.2 operand and result types differ",
         [](Fixture& x) {
             auto& f = x.f;
             // The Sub mixes U8 %0 with I16 %2 and yields I16. It draws two messages: the operands
             // differ from each other, and the result differs from the first operand even though
             // it matches the second.
             auto w = f.emit(f.entry, QZIROpcode::Const, QZIRType::i16Type(), {imm(QZIRType::i16Type(), 1)});
             f.emit(f.entry, QZIROpcode::Sub, QZIRType::i16Type(), {use(0), use(w->result())});
             // A shift may have a count of another type than the shifted value, so the same mix of
             // types must add no third message.
             f.emit(f.entry, QZIROpcode::Shl, QZIRType::i16Type(), {use(0), use(w->result())});  // not checked
             f.emit(f.entry, QZIROpcode::Return, std::nullopt, {});
         },
         {"§12.2: Sub in 'f' has operands of different types", "§12.2: Sub in 'f' result type differs from operand type"}},
        {"12.3 missing, second and trailing terminators",
         [](Fixture& x) {
             // Two blocks break the rule in different ways. bb_open is left empty, and bb_twice
             // ends properly but then gets something more. The messages follow the order in which
             // the blocks were added.
             auto& f = x.f;
             auto open = f.block("bb_open");
             auto twice = f.block("bb_twice");
             f.emit(f.entry, QZIROpcode::CondBranch, std::nullopt, {use(0), blk(open), blk(twice)});
             f.emit(twice, QZIROpcode::Return, std::nullopt, {});
             // emit would pass this Unreachable to setTerminator, so it is pushed into the plain
             // instruction list, where it counts as the second terminator beside the Return.
             twice->instructions().push_back(QZIRInsn::make(QZIROpcode::Unreachable, nullptr, std::vector<QZIROperand>{}));
             // The message about an instruction after the terminator rests on this flag, which is
             // set by hand here because the push above went straight into the list.
             twice->setHasInstructionAfterTerminator(true);
         },
         {"§12.3: block 'bb_open' in 'f' has no terminator", "§12.3: block 'bb_twice' in 'f' contains a second terminator",
          "§12.3: block 'bb_twice' in 'f' has an instruction after its terminator"}},
        {"12.4 phi pairs against predecessors",
         [](Fixture& x) {
             auto& f = x.f;
             auto j = f.block("bb_j");
             // Both targets equal: bb_j has bb_entry twice as predecessor.
             f.emit(f.entry, QZIROpcode::CondBranch, std::nullopt, {use(0), blk(j), blk(j)});
             auto k = f.block("bb_k");
             // Well formed: bb_entry reaches bb_j along two edges, so the phi needs two pairs,
             // both naming bb_entry. One pair per distinct predecessor would not be enough.
             f.emit(j, QZIROpcode::Phi, QZIRType::u8Type(), {blk(f.entry), use(0), blk(f.entry), use(0)});
             // Three operands make one whole pair with one left over (3 / 2 = 1), which the
             // message reports as 1 operand against 2 predecessors.
             f.emit(j, QZIROpcode::Phi, QZIRType::u8Type(), {blk(f.entry), use(0), use(0)});  // 1 pair of 2
             // The number of pairs is right here, so the comparison goes on to the blocks: pair 0
             // names bb_k where predecessor 0 is bb_entry. Pair 1 matches and adds nothing.
             f.emit(j, QZIROpcode::Phi, QZIRType::u8Type(), {blk(k), use(0), blk(f.entry), use(0)});
             f.emit(j, QZIROpcode::Branch, std::nullopt, {blk(k)});
             f.emit(k, QZIROpcode::Return, std::nullopt, {});
         },
         {"§12.4: phi in 'f/bb_j' has 1 operand(s) but block has 2 pred(s)",
          "§12.4: phi in 'f/bb_j' pair 0 refs 'bb_k' but pred 0 is 'bb_entry'"}},
        {"12.5 memory token consumed twice in one block",
         [](Fixture& x) {
             auto& f = x.f;
             auto other = f.block("bb_other");
             // The token is %1. emit moves f.mem on after every memory operation, so the case
             // keeps the old id and puts it back to make a later operation consume it again.
             uint32_t token = f.mem;
             f.emit(f.entry, QZIROpcode::Retain, std::nullopt, {use(0)});
             // Without this reset the Release would take the token that the Retain produced, and
             // the chain would be correct.
             f.mem = token;
             f.emit(f.entry, QZIROpcode::Release, std::nullopt, {use(0)});
             f.emit(f.entry, QZIROpcode::Branch, std::nullopt, {blk(other)});
             // %1 is now consumed three times in the function but twice in bb_entry and once in
             // bb_other. The message says 2, since uses are counted block by block.
             f.mem = token;  // once more in another block: no violation there
             f.emit(other, QZIROpcode::Return, std::nullopt, {});
         },
         {"§12.5: memory token %1 in 'f/bb_entry' is consumed 2 times within a single block"}},
        {"12.6 memory operations off the token",
         [](Fixture& x) {
             // Both instructions are made directly, because emit would append the token and, for
             // the Store, create the memory result.
             auto& f = x.f;
             f.entry->appendInstruction(
                 QZIRInsn::make(QZIROpcode::Store, nullptr, std::vector{use(0), use(0)}));
             // A Return must take the token but yields none, so it draws one message where the
             // Store draws two. In the messages op=42 with 2 operands is the Store and op=58 with
             // 0 operands is this Return.
             f.entry->setTerminator(QZIRInsn::make(QZIROpcode::Return, nullptr, std::vector<QZIROperand>{}));
         },
         {"§12.6: Op in 'f/bb_entry' (op=42, 2 operands) touches memory but has no Mem input",
          "§12.6: Op in 'f/bb_entry' (op=42) touches memory but produces no Mem output",
          "§12.6: Op in 'f/bb_entry' (op=58, 0 operands) touches memory but has no Mem input"}},
        {"12.7 AddrOf of a result and of an immediate",
         [](Fixture& x) {
             // Three bad operands of AddrOf, reported in instruction order: the result of an
             // ordinary instruction, an immediate, and an id that was never registered.
             auto& f = x.f;
             auto c = f.emit(f.entry, QZIROpcode::Const, QZIRType::u8Type(), {imm(QZIRType::u8Type(), 1)});
             auto ptr = QZIRType::ptrToType(QZIRType::u8Type(), 0);
             f.emit(f.entry, QZIROpcode::AddrOf, ptr, {use(c->result())});
             f.emit(f.entry, QZIROpcode::AddrOf, ptr, {imm(QZIRType::u8Type(), 1)});
             // %77 has no value behind it. It gets the same message as %2 and no further one from
             // the dominance rule.
             f.emit(f.entry, QZIROpcode::AddrOf, ptr, {use(77)});
             f.emit(f.entry, QZIROpcode::Return, std::nullopt, {});
         },
         {"§12.7: AddrOf in 'f/bb_entry' targets %2 which is not a Sym or pinned local",
          "§12.7: AddrOf in 'f/bb_entry' has non-Sym non-Use operand",
          "§12.7: AddrOf in 'f/bb_entry' targets %77 which is not a Sym or pinned local"}},
        {"12.8 unresolved symbol",
         [](Fixture& x) {
             auto& f = x.f;
             // The module has no symbols, so no id can resolve. The largest one also shows that
             // the id is printed as an unsigned number and not as -1.
             f.emit(f.entry, QZIROpcode::AddrOf, QZIRType::ptrToType(QZIRType::u8Type(), 0),
                    {sym(UINT64_MAX)});
             f.emit(f.entry, QZIROpcode::Return, std::nullopt, {});
         },
         {"§12.8: instruction in 'f/bb_entry' references unresolved symbol id 18446744073709551615"}},
        {"12.9 call kind against callee attributes",
         [](Fixture& x) {
             // Symbols get their ids in the order they are added: 0 is both, 1 is plain, 2 is bk.
             // The calls below refer to them by these numbers, so the order of the addSymbol calls
             // matters.
             auto& f = x.f;
             auto both = QZIRSymbol::functionWithName("both", nullptr);
             both->attributes = {{"cloaked", true}, {"banked", true}};
             auto plain = QZIRSymbol::functionWithName("plain", nullptr);
             auto banked = QZIRSymbol::functionWithName("bk", nullptr);
             banked->attributes = {{"banked", true}};
             x.m->addSymbol(both);
             x.m->addSymbol(plain);
             x.m->addSymbol(banked);
             // The callee is cloaked and banked at once, yet a plain Call draws a single message,
             // for cloaked. The banked complaint is left to the call of bk below.
             f.emit(f.entry, QZIROpcode::Call, std::nullopt, {sym(0)}, QZIRCallConv::standard());
             f.emit(f.entry, QZIROpcode::CallCloaked, std::nullopt, {sym(1)}, QZIRCallConv::cloaked());
             f.emit(f.entry, QZIROpcode::CallBanked, std::nullopt, {sym(1)}, QZIRCallConv::banked());
             // The indirect form is held to the same attribute and reported under the name
             // CallBanked, which is why that message is expected twice.
             f.emit(f.entry, QZIROpcode::CallBankedIndirect, std::nullopt, {sym(1)});
             f.emit(f.entry, QZIROpcode::Call, std::nullopt, {sym(2)}, QZIRCallConv::standard());
             // The matching pair: a banked call of a banked callee adds no message.
             f.emit(f.entry, QZIROpcode::CallBanked, std::nullopt, {sym(2)}, QZIRCallConv::banked());
             f.emit(f.entry, QZIROpcode::Return, std::nullopt, {});
         },
         {"§12.9: plain Call in 'f' targets 'both' which is cloaked",
          "§12.9: CallCloaked in 'f' targets 'plain' whose attributes say cloaked: false",
          "§12.9: CallBanked in 'f' targets 'plain' whose attributes say banked: false",
          "§12.9: CallBanked in 'f' targets 'plain' whose attributes say banked: false",
          "§12.9: plain Call in 'f' targets 'bk' which is banked"}},
        {"12.10 unreachable blocks, loops included",
         [](Fixture& x) {
             // bb_loop has two predecessors, bb_island and itself, and is still reported.
             // Reachability has to be walked from the entry, since a test for having predecessors
             // would miss it.
             auto& f = x.f;
             auto island = f.block("bb_island");
             auto loop = f.block("bb_loop");
             f.emit(f.entry, QZIROpcode::Return, std::nullopt, {});
             f.emit(island, QZIROpcode::Branch, std::nullopt, {blk(loop)});
             f.emit(loop, QZIROpcode::Branch, std::nullopt, {blk(loop)});
         },
         {"§12.10: block 'bb_island' in 'f' is unreachable from entry",
          "§12.10: block 'bb_loop' in 'f' is unreachable from entry"}},
        {"12.11 frame size differs from the pinned locals",
         [](Fixture& x) {
             auto& f = x.f;
             // The sum is taken from the type: an i32 counts 4, and the last argument, 9, has no
             // influence on it. The declared 2 therefore stands against 4.
             f.fn->frameInfo().pinnedLocals = {QZIRPinnedLocal::initWithName("x", QZIRType::i32Type(), 0, 9)};
             f.fn->frameInfo().pinnedLocalSize = 2;
             f.emit(f.entry, QZIROpcode::Return, std::nullopt, {});
         },
         {"§12.11: function 'f' declares frame size 2 but pinned locals sum to 4"}},
        {"12.12 uses that their definitions do not dominate",
         [](Fixture& x) {
             auto& f = x.f;
             // The ids in the messages come from this order: the comparison makes %2, the constant
             // in bb_t %3, and the value reserved for bb_e %4.
             auto t = f.block("bb_t"), e = f.block("bb_e"), j = f.block("bb_j");
             auto cond = f.emit(f.entry, QZIROpcode::ICmp, QZIRType::boolType(), {use(0), use(0)});
             f.emit(f.entry, QZIROpcode::CondBranch, std::nullopt, {use(cond->result()), blk(t), blk(e)});
             auto onlyT = f.emit(t, QZIROpcode::Const, QZIRType::u8Type(), {imm(QZIRType::u8Type(), 1)});
             f.emit(t, QZIROpcode::Branch, std::nullopt, {blk(j)});
             // Used before it is defined in its own block.
             auto later = QZIRValue::initWithValueId(f.fn->allocateValueId(), QZIRType::u8Type(),
                                                     QZIRDefSite::parameterDef());
             // The value is registered before its Const exists so that the Add can name it first.
             // Its site says parameter, yet the message places the definition in bb_e, where the
             // Const that yields it stands.
             f.fn->registerValue(later);
             f.emit(e, QZIROpcode::Add, QZIRType::u8Type(), {use(later), use(0)});
             e->appendInstruction(QZIRInsn::make(QZIROpcode::Const, later, std::vector{imm(QZIRType::u8Type(), 2)}));
             f.emit(e, QZIROpcode::Branch, std::nullopt, {blk(j)});
             // A phi takes the value along the edge from bb_e, which bb_t's definition does not
             // dominate; the join itself is dominated by neither arm.
             f.emit(j, QZIROpcode::Phi, QZIRType::u8Type(), {blk(t), use(onlyT->result()), blk(e), use(onlyT->result())});
             // This use gives the same text as the bad phi pair above, since a phi use is reported
             // under the block of the phi. Both messages are expected, as equal ones are not
             // merged.
             f.emit(j, QZIROpcode::Add, QZIRType::u8Type(), {use(onlyT->result()), use(0)});
             f.emit(j, QZIROpcode::Return, std::nullopt, {});
         },
         {"§12.12: %4 in 'f/bb_e' is used where its definition in 'bb_e' does not dominate the use",
          "§12.12: %3 in 'f/bb_j' is used where its definition in 'bb_t' does not dominate the use",
          "§12.12: %3 in 'f/bb_j' is used where its definition in 'bb_t' does not dominate the use"}},
        {"12.13 a Load through a value that is no pointer",
         [](Fixture& x) {
             auto& f = x.f;
             // A second memory value, made and registered by hand and passed to the Load
             // explicitly. With tokens in place on both sides of the Load, the one thing left to
             // report is its address %0, a U8.
             auto mem = QZIRValue::initWithValueId(f.fn->allocateValueId(), QZIRType::memoryType(),
                                                   QZIRDefSite::parameterDef());
             f.fn->registerValue(mem);
             auto load = f.emit(f.entry, QZIROpcode::Load, QZIRType::u8Type(), {use(0), use(mem)});
             load->setMemoryResult(QZIRValue::initWithValueId(f.fn->allocateValueId(), QZIRType::memoryType(),
                                                              QZIRDefSite::parameterDef()));
             f.fn->registerValue(load->memoryResult());
             // The operand given here is a memory token, which does not count as a returned value,
             // so the void function draws no §12.14 message.
             f.emit(f.entry, QZIROpcode::Return, std::nullopt, {use(load->memoryResult())});
         },
         {"§12.13: Load in 'f/bb_entry' reads through %0, which is not a pointer"}},
        {"12.14 a value returned from a function that returns nothing",
         [](Fixture& x) {
             auto& f = x.f;
             // With the appended token the operands are %0 and %1. The message names the type of
             // %0 alone, so the token is left out when the returned value is compared with the
             // signature.
             f.emit(f.entry, QZIROpcode::Return, std::nullopt, {use(0)});
         },
         {"§12.14: Return in 'f/bb_entry' gives U8 but the function returns nothing"}},
    };
    return table;
}

TEST(IRVerifier, EachRuleRejectsItsViolationAndGoodModulesPass) {
    for (const auto& c : cases()) {
        // A new fixture for every row, because build changes it and the ids have to start from %2
        // again.
        Fixture x;
        c.build(x);
        std::vector<std::string> messages;
        bool ok = QZIRVerifier::verifyModule(*x.m, &messages);
        // The returned flag and the list must agree: true goes with an empty list. These are
        // EXPECT checks, so a failing row does not keep the later ones from running.
        EXPECT_EQ(ok, c.messages.empty()) << c.name;
        EXPECT_EQ(messages, c.messages) << c.name;
    }
}

TEST(IRVerifier, ModuleWithoutFunctionsVerifiesAndMessagesKeepFunctionOrder) {
    // The list starts with an old entry to prove that verifyModule clears it instead of appending.
    // The second call below relies on that too.
    std::vector<std::string> messages{"stale"};
    EXPECT_TRUE(QZIRVerifier::verifyModule(QZIRModule("empty"), &messages));
    EXPECT_TRUE(messages.empty());

    auto m = QZIRModule::initWithName("two");
    IRTestFunction a(m, "a", QZIRType::voidType(), {});
    IRTestFunction b(m, "b", QZIRType::voidType(), {});
    a.block("bb_x");  // no terminators anywhere
    EXPECT_FALSE(QZIRVerifier::verifyModule(*m, &messages));
    // Messages are grouped by function first and by rule within a function: both §12.3 messages of
    // a come before its §12.10 one, and b follows. bb_entry is missing from the unreachable list
    // because it is where the walk starts.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "§12.3: block 'bb_entry' in 'a' has no terminator",
                            "§12.3: block 'bb_x' in 'a' has no terminator",
                            "§12.10: block 'bb_x' in 'a' is unreachable from entry",
                            "§12.3: block 'bb_entry' in 'b' has no terminator",
                        }));
}

// Aggregate types are compared by the identity of their layout object and not by its contents, so
// code that builds operand types has to share one layout.
TEST(IRVerifier, AggregateOperandsMatchOnlyOverTheSameLayoutObject) {
    Fixture x;
    auto& f = x.f;
    auto l1 = QZIRLayout::initWithSize(2, 1, {});
    auto l2 = QZIRLayout::initWithSize(2, 1, {});  // equal by value, another object
    auto a = f.emit(f.entry, QZIROpcode::Const, QZIRType::aggWithLayout(l1), {});
    auto b = f.emit(f.entry, QZIROpcode::Const, QZIRType::aggWithLayout(l2), {});
    // The result type uses l1 like the first operand, so just the mismatch between the operands is
    // reported, without a second message about the result.
    f.emit(f.entry, QZIROpcode::Or, QZIRType::aggWithLayout(l1), {use(a->result()), use(b->result())});
    // The control: the same operation over one layout object passes, which shows that it is not
    // the aggregate type itself that is refused.
    f.emit(f.entry, QZIROpcode::Or, QZIRType::aggWithLayout(l1), {use(a->result()), use(a->result())});
    f.emit(f.entry, QZIROpcode::Return, std::nullopt, {});
    std::vector<std::string> messages;
    EXPECT_FALSE(QZIRVerifier::verifyModule(*x.m, &messages));
    EXPECT_EQ(messages, (std::vector<std::string>{"§12.2: Or in 'f' has operands of different types"}));
}

}  // namespace

// An instruction that reads its own result reads a value that does not exist yet: the reader
// takes the text, and the verifier refuses it as a use its definition does not come before.
TEST(IRVerifier, InstructionUsingItsOwnResultIsRefused) {
    // %2 is defined and used at the same position in bb_entry, so a check that accepted a
    // definition at or before the use would let it pass. The definition has to come strictly
    // earlier.
    const char* text =
        "module \"self\" {\n"
        "  function f(%0: U8, %1: Mem) -> (U8, Mem) {\n"
        "    bb_entry:\n"
        "      %2:U8 = Add %2, %0\n"
        "      Return %2, %1\n"
        "  }\n"
        "}\n";
    auto read = QZIRParser::moduleFromString(text);
    ASSERT_TRUE(read.module);
    std::vector<std::string> messages;
    EXPECT_FALSE(QZIRVerifier::verifyModule(*read.module, &messages));
    // ASSERT and not EXPECT, because messages[0] is read next and an empty list would make that
    // invalid.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("%2 in 'f/bb_entry' is used where its definition in 'bb_entry' does not dominate the "
                               "use"),
              std::string::npos)
        << messages[0];
}
