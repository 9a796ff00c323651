// Print -> read -> print: golden texts in the printer's format read back to the very same text
// and verify clean; a hand-built loop survives the trip as well.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "IRTestBuilder.h"
#include "ir/IRParser.h"
#include "ir/IRPrinter.h"
#include "ir/IRVerifier.h"

namespace {

std::string readGolden(const std::string& name) {
    std::ifstream in("tests/unit/ir/golden/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Reads the text, checks it verifies, prints it, reads that again and prints it again.
void expectStableTrip(const std::string& text, const std::string& label) {
    auto first = QZIRParser::moduleFromString(text);
    ASSERT_TRUE(first.module) << label;
    EXPECT_FALSE(first.error) << label << ": " << first.error->message;
    std::vector<std::string> messages;
    EXPECT_TRUE(QZIRVerifier::verifyModule(*first.module, &messages)) << label << ": " << messages.front();
    std::string printed = QZIRPrinter::stringFromModule(*first.module);
    EXPECT_EQ(printed, text) << label;
    auto second = QZIRParser::moduleFromString(printed);
    ASSERT_TRUE(second.module) << label;
    EXPECT_EQ(QZIRPrinter::stringFromModule(*second.module), printed) << label;
}

TEST(IRRoundTrip, GoldenTextsReadBackToTheSameText) {
    for (const char* name : {"straight.ir", "branches.ir", "loop.ir", "calls.ir", "symbols.ir"}) {
        std::string text = readGolden(name);
        ASSERT_FALSE(text.empty()) << name;
        expectStableTrip(text, name);
    }
}

// A loop whose header phi names a value defined further down: the reader must wait for the
// definition instead of giving the use a dead id.
TEST(IRRoundTrip, HandBuiltLoopWithBackEdgePhi) {
    auto m = QZIRModule::initWithName("hand");
    IRTestFunction f(m, "spin", QZIRType::u16Type(), {QZIRType::u16Type()}, true);
    auto head = f.block("bb_head");
    auto exit = f.block("bb_exit");
    auto zero = f.emit(f.entry, QZIROpcode::Const, QZIRType::u16Type(), {imm(QZIRType::u16Type(), 0)});
    f.emit(f.entry, QZIROpcode::Branch, std::nullopt, {blk(head)});
    auto phi = f.emit(head, QZIROpcode::Phi, QZIRType::u16Type(), {});
    auto next = f.emit(head, QZIROpcode::Add, QZIRType::u16Type(), {use(phi->result()), imm(QZIRType::u16Type(), 1)});
    auto more = f.emit(head, QZIROpcode::ICmp, QZIRType::boolType(), {use(next->result()), use(0)}, std::nullopt,
                       static_cast<uint8_t>(QZIRICmpPredicate::ULT));
    f.emit(head, QZIROpcode::CondBranch, std::nullopt, {use(more->result()), blk(head), blk(exit)});
    phi->setOperands({blk(f.entry), use(zero->result()), blk(head), use(next->result())});
    f.emit(exit, QZIROpcode::Return, std::nullopt, {use(next->result())});

    std::vector<std::string> messages;
    ASSERT_TRUE(QZIRVerifier::verifyModule(*m, &messages)) << messages.front();
    std::string text = QZIRPrinter::stringFromModule(*m);
    EXPECT_NE(text.find("%3:U16 = Phi [(bb_entry, %2), (bb_head, %4)]"), std::string::npos) << text;
    expectStableTrip(text, "hand-built loop");
}

}  // namespace

namespace {

// The verifier fixtures of the self-check: positive files verify and survive the trip, negative
// files still read into a module that the verifier rejects by rule number.
TEST(IRVerifierFixtures, PositiveVerifyAndNegativeCiteARule) {
    for (const char* name : {"straight.ir", "branches.ir", "loop.ir", "calls.ir"}) {
        std::ifstream in(std::string("tests/ir-verifier/positive/") + name);
        std::stringstream ss;
        ss << in.rdbuf();
        expectStableTrip(ss.str(), name);
    }
    for (const char* name :
         {"redefined_value.ir", "missing_terminator.ir", "phi_arity.ir", "unresolved_symbol.ir", "frame_size.ir"}) {
        std::ifstream in(std::string("tests/ir-verifier/negative/") + name);
        std::stringstream ss;
        ss << in.rdbuf();
        auto r = QZIRParser::moduleFromString(ss.str());
        ASSERT_TRUE(r.module) << name;
        std::vector<std::string> messages;
        EXPECT_FALSE(QZIRVerifier::verifyModule(*r.module, &messages)) << name;
        ASSERT_FALSE(messages.empty()) << name;
        EXPECT_NE(messages.front().find("§12."), std::string::npos) << name;
    }
}

}  // namespace
