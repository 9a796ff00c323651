// What the corpus sweep, the self-check and the assembler expect of the shipped qz layout, held
// against both the shipped file and the synthetic qz layout the self-check writes.
#include <gtest/gtest.h>

#include "TempDir.h"
#include "target/LinkerScriptParser.h"

namespace {

// Both ends of a range are part of it, and a key may hold several ranges split by commas: main
// becomes {0xA000, 0xCFFF} and {0xD800, 0xFFF9}, in that order. The bank register is $82 here,
// while the shipped layout is expected to use $D5C0 and $D5C1, so expectQzModel leaves register
// addresses out.
const char* kSyntheticQzLayout =
    "[zp]\n"
    "bankReg = $82-$84\n"
    "tmp     = $8B-$8C\n"
    "hp      = $8D-$8E\n"
    "vars    = $8F-$AF, $C0-$FF\n"
    "runtime = $B0-$BF\n"
    "[memory]\n"
    "system  = $2400-$3FFF\n"
    "screen  = $4000-$5FFF\n"
    "main    = $A000-$CFFF, $D800-$FFF9\n"
    "[banking]\n"
    "window    = $6000-$9FFF\n"
    "pageSize  = $4000\n"
    "registers = $82\n"
    "[stack]\n"
    "range   = $0500-$07FF\n"
    "grows   = up\n"
    "[entry]\n"
    "address = $2400\n";

// Keep only values here that both layouts must share. A failed ASSERT leaves just this helper, so
// the calling test still runs its own checks afterwards.
void expectQzModel(const QZMemoryModel& m) {
    EXPECT_EQ(m.entryAddress(), 0x2400);
    EXPECT_EQ(m.systemStart(), 0x2400);
    EXPECT_EQ(m.systemEnd(), 0x3FFF);
    EXPECT_EQ(m.screenStart(), 0x4000);
    EXPECT_EQ(m.screenEnd(), 0x5FFF);
    ASSERT_NE(m.mainRegionRanges(), nullptr);
    EXPECT_EQ(*m.mainRegionRanges(), (QZRangeList{{0xA000, 0xCFFF}, {0xD800, 0xFFF9}}));
    EXPECT_TRUE(m.hasBanking());
    EXPECT_EQ(m.bankWindowStart(), 0x6000);
    EXPECT_EQ(m.bankWindowEnd(), 0x9FFF);
    ASSERT_NE(m.zpVarsRanges(), nullptr);
    EXPECT_EQ(*m.zpVarsRanges(), (QZRangeList{{0x8F, 0xAF}, {0xC0, 0xFF}}));
    EXPECT_EQ(m.zpTmpStart(), 0x8B);
    EXPECT_EQ(m.zpHPStart(), 0x8D);
    EXPECT_TRUE(m.stackRangeSet());
    EXPECT_EQ(m.stackRangeStart(), 0x0500);
    EXPECT_EQ(m.stackRangeEnd(), 0x07FF);
}

TEST(QzLayout, SyntheticLayoutMeetsTheExpectations) {
    TempDir dir;
    auto read = QZLinkerScriptParser::parseFile(dir.write("qznew.lnk", kSyntheticQzLayout));
    ASSERT_TRUE(read.ok()) << read.error().message;
    expectQzModel(*read.value());
}

TEST(QzLayout, ShippedLayoutMeetsTheExpectations) {
    // The path is relative, so this test passes only when run from the tree root.
    auto read = QZLinkerScriptParser::parseFile("support/atari/layouts/qz.lnk");
    ASSERT_TRUE(read.ok()) << read.error().message;
    const QZMemoryModel& m = *read.value();
    expectQzModel(m);

    // Single 16 KB window switched by whole-bank registers.
    EXPECT_FALSE(m.hasSplitBanking());
    EXPECT_FALSE(m.hasRegionCBanking());
    // The page fills the window exactly: $9FFF - $6000 + 1 = $4000.
    EXPECT_EQ(m.bankPageSize(), 0x4000);
    EXPECT_EQ(m.codeBankReg(), 0xD5C0);
    EXPECT_EQ(m.dataBankReg(), 0xD5C1);
    EXPECT_EQ(m.kind(), QZMemoryModelKind::QZ);
    EXPECT_EQ(m.name(), "qz");
    EXPECT_EQ(m.banks(), nullptr);
    EXPECT_EQ(m.symbolsFile(), "atari.sym");
    EXPECT_EQ(m.zpTmpEnd(), 0x8C);
    EXPECT_EQ(m.zpHPEnd(), 0x8E);
    EXPECT_TRUE(m.stackGrowsUp());

    // The corpus front end takes the buffer addresses from here.
    ASSERT_NE(m.buffers(), nullptr);
    // A missing name makes at() throw, which fails the test. The two 64-byte buffers adjoin and
    // end at $04FF, just below the stack range.
    EXPECT_EQ(m.buffers()->at("printf"), (QZAddressRange{0x0480, 0x04BF}));
    EXPECT_EQ(m.buffers()->at("stdio_fmt"), (QZAddressRange{0x04C0, 0x04FF}));
}

}  // namespace
