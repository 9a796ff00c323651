// Print -> read -> print: golden texts in the printer's format read back to the very same text
// and verify clean; a hand-built loop survives the trip as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "IRTestBuilder.h"
#include "common/Arena.h"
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
    for (const char* name : {"straight.ir", "branches.ir", "loop.ir", "calls.ir", "symbols.ir", "printed_forms.ir"}) {
        std::string text = readGolden(name);
        ASSERT_FALSE(text.empty()) << name;
        expectStableTrip(text, name);
    }
}

// Texts the reader takes without a message that once printed to something that read back
// differently (found by fuzzing): each must print, read and print the same.
TEST(IRRoundTrip, AcceptedTextsPrintToTextsThatReadBackTheSame) {
    const char* const texts[] = {
        // a body without any label: the entry block has no name of its own
        "module \"m\" {\n  function main(%0: Mem) -> Mem {\n  }\n}\n",
    };
    for (const char* text : texts) {
        auto first = QZIRParser::moduleFromString(text);
        ASSERT_TRUE(first.module) << text;
        ASSERT_FALSE(first.error) << text << first.error->message;
        const std::string printed = QZIRPrinter::stringFromModule(*first.module);
        auto second = QZIRParser::moduleFromString(printed);
        ASSERT_TRUE(second.module) << printed;
        EXPECT_FALSE(second.error) << printed << second.error->message;
        EXPECT_EQ(QZIRPrinter::stringFromModule(*second.module), printed) << text;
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

// Objects made inside an arena scope (as the lowering makes a module) outlive the scope, print
// as the same objects made on the heap do, and parts kept after their module is gone stay whole.
TEST(IRRoundTrip, ModulesCarvedFromAnArenaOutliveItAndReadAsHeapOnes) {
    for (const char* name : {"straight.ir", "branches.ir", "loop.ir", "calls.ir", "symbols.ir", "printed_forms.ir"}) {
        const std::string text = readGolden(name);
        auto onHeap = QZIRParser::moduleFromString(text);
        ASSERT_TRUE(onHeap.module) << name;
        QZIRModulePtr carved;
        {
            QZArenaScope scope;
            carved = QZIRParser::moduleFromString(text).module;
        }
        ASSERT_TRUE(carved) << name;
        EXPECT_EQ(QZIRPrinter::stringFromModule(*carved), QZIRPrinter::stringFromModule(*onHeap.module)) << name;
        EXPECT_TRUE(QZIRVerifier::verifyModule(*carved)) << name;

        std::vector<QZIRBlockPtr> blocks;
        std::vector<std::string> blockTexts;
        std::vector<QZIRValuePtr> values;
        std::vector<std::string> valueTexts;
        for (const auto& fn : carved->functions()) {
            for (const auto& block : fn->blocks()) {
                blocks.push_back(block);
                blockTexts.push_back(block->name().value_or("") + " " + std::to_string(block->insnCount()));
            }
            for (uint32_t id = 0; id < fn->nextValueId(); ++id) {
                if (auto value = fn->valueForId(id)) {
                    values.push_back(value);
                    valueTexts.push_back(value->description());
                }
            }
        }
        ASSERT_FALSE(values.empty()) << name;
        carved.reset();
        for (size_t i = 0; i < blocks.size(); ++i)
            EXPECT_EQ(blocks[i]->name().value_or("") + " " + std::to_string(blocks[i]->insnCount()), blockTexts[i]);
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(values[i]->description(), valueTexts[i]) << name;
            const auto& site = values[i]->defSite();
            if (!site->isParameter()) {
                EXPECT_TRUE(std::count(blocks.begin(), blocks.end(), site->block())) << name;
            }
        }
    }
}

}  // namespace

namespace {

// The fixture files of a directory ending in ".ir", sorted, as the self-check lists them.
std::vector<std::string> fixtureFilesIn(const std::string& dir) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.size() > 3 && name.ends_with(".ir")) paths.push_back(dir + "/" + name);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The verifier fixtures of the self-check: positive files verify and survive the trip, negative
// files still read into a module (perhaps with the reader's own message) that the verifier rejects by the rule their first line names
// ("(rule 12.N)"), and every rule has a negative fixture.
TEST(IRVerifierFixtures, PositiveVerifyAndNegativeCiteTheirRule) {
    auto positives = fixtureFilesIn("tests/ir-verifier/positive");
    ASSERT_GE(positives.size(), 4u);
    for (const auto& path : positives) expectStableTrip(readText(path), path);

    std::set<std::string> rulesCovered;
    for (const auto& path : fixtureFilesIn("tests/ir-verifier/negative")) {
        std::string text = readText(path);
        auto open = text.find("(rule ");
        ASSERT_NE(open, std::string::npos) << path;
        std::string rule = text.substr(open + 6, text.find(')', open) - open - 6);
        auto r = QZIRParser::moduleFromString(text);
        ASSERT_TRUE(r.module) << path;
        // The reader may refuse a fault it can see itself (an unknown symbol), with a located
        // message; the module still comes back for the verifier.
        if (r.error) {
            EXPECT_TRUE(r.error->message.starts_with("line ")) << path << ": " << r.error->message;
        }
        std::vector<std::string> messages;
        EXPECT_FALSE(QZIRVerifier::verifyModule(*r.module, &messages)) << path;
        bool cited = std::any_of(messages.begin(), messages.end(),
                                 [&](const std::string& m) { return m.starts_with("§" + rule + ":"); });
        EXPECT_TRUE(cited) << path << " does not cite " << rule;
        rulesCovered.insert(rule);
    }
    for (int n = 1; n <= 11; ++n) EXPECT_TRUE(rulesCovered.count("12." + std::to_string(n))) << "12." << n;
}

}  // namespace
