// support/atari/layouts/qz.lnk as the self-check program holds it: every row of the qz layout
// expectations, read with the layout reader.
#include <gtest/gtest.h>

#include "target/LinkerScriptParser.h"
#include "target/MemoryModel.h"

namespace {

TEST(ShippedLayout, QzLayoutMeetsEveryRow) {
    auto parsed = QZLinkerScriptParser::parseFile("support/atari/layouts/qz.lnk");
    ASSERT_TRUE(parsed.ok());
    const QZMemoryModel& model = **parsed;
    EXPECT_EQ(model.entryAddress(), 0x2400);
    EXPECT_EQ(model.systemStart(), 0x2400);
    EXPECT_EQ(model.systemEnd(), 0x3FFF);
    EXPECT_EQ(model.screenStart(), 0x4000);
    EXPECT_EQ(model.screenEnd(), 0x5FFF);
    ASSERT_TRUE(model.mainRegionRanges());
    ASSERT_EQ(model.mainRegionRanges()->size(), 2u);
    EXPECT_EQ((*model.mainRegionRanges())[0].start, 0xA000);
    EXPECT_EQ((*model.mainRegionRanges())[0].end, 0xCFFF);
    EXPECT_EQ((*model.mainRegionRanges())[1].start, 0xD800);
    EXPECT_EQ((*model.mainRegionRanges())[1].end, 0xFFF9);
    EXPECT_TRUE(model.hasBanking());
    EXPECT_EQ(model.bankWindowStart(), 0x6000);
    EXPECT_EQ(model.bankWindowEnd(), 0x9FFF);
    ASSERT_TRUE(model.zpVarsRanges());
    ASSERT_EQ(model.zpVarsRanges()->size(), 2u);
    EXPECT_EQ((*model.zpVarsRanges())[0].start, 0x8F);
    EXPECT_EQ((*model.zpVarsRanges())[0].end, 0xAF);
    EXPECT_EQ((*model.zpVarsRanges())[1].start, 0xC0);
    EXPECT_EQ((*model.zpVarsRanges())[1].end, 0xFF);
    EXPECT_EQ(model.zpTmpStart(), 0x8B);
    EXPECT_EQ(model.zpHPStart(), 0x8D);
    EXPECT_TRUE(model.stackRangeSet());
    EXPECT_EQ(model.stackRangeStart(), 0x0500);
    EXPECT_EQ(model.stackRangeEnd(), 0x07FF);
    // The bank-select registers of the qz machine, which qza takes from the layout.
    EXPECT_EQ(model.codeBankReg(), 0xD5C0);
    EXPECT_EQ(model.dataBankReg(), 0xD5C1);
}

}  // namespace
