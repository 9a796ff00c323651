// The assembler object: symbol files, platform symbols, predefined symbols, bank-register
// symbols and the message lists across assemblies.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "AssemblerTestSupport.h"
#include "assembler/AtariMemoryMap.h"
#include "common/Files.h"

namespace {

// Checks a QAAssembler as an object that keeps state from one call to the next. Symbol files are
// written to a scratch directory and looked up through platformSymbols(), which keeps the table of
// its first call, so the file settings have to come before it. The other tests run sources through
// assembleSource() and then read symbols, messages or line addresses from the same object. They
// tell apart what a new assembly clears, the message lists, from what it keeps, such as macros.
class SymbolFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = QZTemporaryDirectory() + "/qa_sym_" + std::to_string(getpid());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        // An expectation that ends the test at once needs a void function, so a failed write is
        // only recorded here and the path is returned all the same.
        EXPECT_FALSE(QZWriteFileAtomically(path, text).has_value());
        return path;
    }
    std::string dir;
};

// Hexadecimal and decimal values count; each line that is no entry is left out and named.
TEST_F(SymbolFiles, HexadecimalAndDecimalValuesCount) {
    const auto path = write("a.sym", "; comment\nFOO = 12\nBAR = $1F ; note\nBAZ=$ 2a\nQUX = $\nNOEQ\n  \nX = $1G\n");
    std::vector<std::string> problems;
    const auto table = QAAssembler::loadSymbolsFromFile(path, &problems);
    EXPECT_EQ(table, (std::map<std::string, int64_t>{{"BAR", 0x1F}, {"BAZ", 0x2A}, {"FOO", 12}}));
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].substr(path.size()), ":5: 'QUX = $' is no symbol: a line of a symbol file is NAME = VALUE, "
                                               "the value $ and hexadecimal digits or decimal digits (at most "
                                               "4294967295)");
    EXPECT_EQ(problems[1].substr(path.size(), 10), ":6: 'NOEQ'");
    EXPECT_EQ(problems[2].substr(path.size(), 12), ":8: 'X = $1G");
    EXPECT_TRUE(QAAssembler::loadSymbolsFromFile(dir + "/missing.sym").empty());
}

TEST_F(SymbolFiles, EmptyResultFallsBackToTheBuiltInTable) {
    QAAssembler assembler;
    // The file's one entry has no number as its value, so the table read from it is empty.
    assembler.setSymbolsFiles(std::vector<std::string>{write("c.sym", "; only\nFOO = nothing\n")});
    EXPECT_EQ(assembler.platformSymbols().find("RUNAD"), std::optional<int64_t>(0x02E0));
    EXPECT_EQ(QAAtariMemoryMap::entries().size(), 147u);
}

TEST_F(SymbolFiles, LaterFilesWinAndTheSingleFileWinsOverAll) {
    QAAssembler assembler;
    // The empty file name between the two does not keep 2.sym from being read: A ends as 2.
    assembler.setSymbolsFiles(std::vector<std::string>{write("1.sym", "A = $1\nB = $1\n"), "", write("2.sym", "A = $2\n")});
    assembler.setSymbolsFile(write("3.sym", "B = $3\n"));
    const auto& table = assembler.platformSymbols();
    EXPECT_EQ(table.find("A"), std::optional<int64_t>(2));
    EXPECT_EQ(table.find("B"), std::optional<int64_t>(3));
    // Names from files replace the built-in table instead of adding to it.
    EXPECT_FALSE(table.find("RUNAD"));
    // Cached: later changes of the settings have no effect.
    assembler.setSymbolsFile(std::nullopt);
    EXPECT_EQ(assembler.platformSymbols().find("B"), std::optional<int64_t>(3));
}

TEST(AssemblerObject, PredefinedAndBankRegisterSymbols) {
    QAAssembler assembler;
    assembler.defineSymbol("N", "12");
    auto outcome = assembleWith(assembler, ".org $2000\nLDA #N\n");
    EXPECT_EQ(outcome.firstBytes(), bytes({0xA9, 0x0C}));
    EXPECT_EQ(assembler.symbols().find("__bank_code_reg"), std::optional<int64_t>(130));
    EXPECT_EQ(assembler.symbols().find("__bank_data_reg"), std::optional<int64_t>(131));

    QAAssembler banked;
    banked.setCodeBankReg(0x84);
    banked.setDataBankReg(0x85);
    // Even an empty source installs the bank-register symbols.
    banked.assembleSource("", "t.s");
    EXPECT_EQ(banked.symbols().find("__bank_code_reg"), std::optional<int64_t>(132));
    EXPECT_EQ(banked.symbols().find("__bank_data_reg"), std::optional<int64_t>(133));
}

TEST(AssemblerObject, MessageListsAreCopiesAndResetPerAssembly) {
    QAAssembler assembler;
    EXPECT_TRUE(assembler.errors().empty());
    assembleWith(assembler, ".org $2000\nLDA #300\n");
    // The list is copied here, so the next assembly, which empties the assembler's own list,
    // leaves this one at one error.
    const auto errors = assembler.errors();
    ASSERT_EQ(errors.size(), 1u);
    const auto second = assembleWith(assembler, ".org $2000\nNOP\n");
    EXPECT_TRUE(second.segments);
    EXPECT_TRUE(assembler.errors().empty());
    EXPECT_EQ(errors.size(), 1u);
}

TEST(AssemblerObject, MacrosAndBranchLabelsCarryOverBetweenAssemblies) {
    QAAssembler assembler;
    // The 200 bytes put far beyond the 127 a branch reaches forward, which takes one long branch.
    assembleWith(assembler, ".macro two\n NOP\n NOP\n.org $2000\nBNE far\n.space 200\nfar: NOP\n");
    EXPECT_EQ(assembler.longBranchCounter(), 1u);
    const auto outcome = assembleWith(assembler, ".org $2000\ntwo\n");
    EXPECT_EQ(outcome.firstBytes(), bytes({0xEA, 0xEA}));
}

TEST(AssemblerObject, ParsedLineAddressesFollowThePlacement) {
    QAAssembler assembler;
    assembleWith(assembler, ".org $2000\nNOP\nLDA $1234\n.byte 1\n.org $3000\nRTS\n");
    // An .org line has the address before its own change: 0 for the first, $2005 for the second.
    EXPECT_EQ(assembler.parsedLineAddresses(),
              (std::vector<uint16_t>{0x0000, 0x2000, 0x2001, 0x2004, 0x2005, 0x3000}));
}

}  // namespace
