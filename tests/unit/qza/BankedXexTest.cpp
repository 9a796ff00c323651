// The banked XEX writer: stub bytes per register family, bank counters, size checks, cloaked
// segments and the order of the image's parts.
#include <gtest/gtest.h>

#include "SegmentFixture.h"
#include "assembler/BankedXex.h"
#include "assembler/ShadowStaging.h"

namespace {

// A segment for $02E2-$02E3 that holds $03FD, low byte first. Loading it makes the loader call the
// stub at that address.
const QAImageBytes kInitad = {0xE2, 0x02, 0xE3, 0x02, 0xFD, 0x03};

// Stub segment, INITAD segment, the stub segment again.
QAImageBytes stubBlock(const QAImageBytes& stub) {
    // The header holds the first and last address, both inclusive and low byte first. A 9-byte
    // stub at $03FD ends at $0405, which gives 05 04.
    QAImageBytes segment = {0xFD, 0x03, uint8_t((0x3FD + stub.size() - 1) & 0xFF), uint8_t((0x3FD + stub.size() - 1) >> 8)};
    segment.insert(segment.end(), stub.begin(), stub.end());
    return concat({segment, kInitad, segment});
}

class BankedXexTest : public ::testing::Test {
protected:
    // The writer is created inside the call, so a test fills in settings and list first. The
    // result is empty when the writer refuses the segments, and the reason is then in messages.
    std::optional<QAImageBytes> build(uint16_t entry = 0x2000) {
        QABankedXex writer(settings, messages);
        return writer.imageBytes(list.segments(), entry);
    }
    QAImageWriterSettings settings;
    SegmentList list;
    std::ostringstream messages;
};

TEST_F(BankedXexTest, DefaultSettingsOneBankedSegment) {
    list.add(0x4000, {0x11, 0x22, 0x33, 0x44});
    auto image = build(0x4000);
    ASSERT_TRUE(image);
    // Bank 1 is selected with its low byte in $82 and its high byte in $83. The stub after the
    // data puts bank 0 back and writes only $82, because $83 already holds zero.
    QAImageBytes expected = concat({{0xFF, 0xFF},
                                    stubBlock({0xA9, 0x01, 0x85, 0x82, 0xA9, 0x00, 0x85, 0x83, 0x60}),
                                    {0x00, 0x40, 0x03, 0x40, 0x11, 0x22, 0x33, 0x44},
                                    stubBlock({0xA9, 0x00, 0x85, 0x82, 0x60}),
                                    {0xE0, 0x02, 0xE1, 0x02, 0x00, 0x40}});
    EXPECT_EQ(*image, expected);
    EXPECT_EQ(messages.str(), "");
}

// The counter moves on for each segment, whether or not its number is used. The four segments take
// 1, 2, 3 and 4, but the second selects its own bank 5 and the third is empty, so only banks 1, 5
// and 4 are selected.
TEST_F(BankedXexTest, PlainCounterBankNumbersAndEmptySegments) {
    list.add(0x4000, {0x01});
    list.add(0x4000, {0x02}).bankNumber = 5;  // selects 5, the plain counter still advances
    list.add(0x4000, {});                       // writes nothing but takes bank 3
    list.add(0x4000, {0x03});
    auto image = build();
    ASSERT_TRUE(image);
    EXPECT_GE(findBytes(*image, {0xA9, 0x01, 0x85, 0x82, 0xA9, 0x00, 0x85, 0x83, 0x60}), 0);
    // The stubs for banks 5 and 4 leave out the $83 store because the first stub has already set
    // the high byte to zero.
    EXPECT_GE(findBytes(*image, {0xA9, 0x05, 0x85, 0x82, 0x60}), 0);
    EXPECT_GE(findBytes(*image, {0xA9, 0x04, 0x85, 0x82, 0x60}), 0);
    EXPECT_EQ(findBytes(*image, {0xA9, 0x03, 0x85, 0x82}), -1);
    EXPECT_EQ(findBytes(*image, {0xA9, 0x02, 0x85, 0x82}), -1);
}

TEST_F(BankedXexTest, HighBankByteGoesToTheDataRegisterOnlyWhenItChanges) {
    list.add(0x4000, {0x01}).bankNumber = 0x102;
    list.add(0x4000, {0x02}).bankNumber = 0x103;
    auto image = build();
    ASSERT_TRUE(image);
    // Bank $102 is split into 2 for $82 and 1 for $83. The restoring stub loads zero once and
    // stores it in both registers. This clears the high byte, so the stub for $103 has to write 1
    // to $83 again.
    QAImageBytes expected = concat({{0xFF, 0xFF},
                                    stubBlock({0xA9, 0x02, 0x85, 0x82, 0xA9, 0x01, 0x85, 0x83, 0x60}),
                                    {0x00, 0x40, 0x00, 0x40, 0x01},
                                    stubBlock({0xA9, 0x00, 0x85, 0x82, 0x85, 0x83, 0x60}),
                                    stubBlock({0xA9, 0x03, 0x85, 0x82, 0xA9, 0x01, 0x85, 0x83, 0x60}),
                                    {0x00, 0x40, 0x00, 0x40, 0x02},
                                    stubBlock({0xA9, 0x00, 0x85, 0x82, 0x85, 0x83, 0x60}),
                                    {0xE0, 0x02, 0xE1, 0x02, 0x00, 0x20}});
    EXPECT_EQ(*image, expected);
}

TEST_F(BankedXexTest, AbsoluteRegisterStore) {
    QAImageBytes buffer;
    // The return value is the number of bytes added. A register above $FF needs the three-byte
    // absolute store 8D with the address low byte first, while $00FF still fits the two-byte
    // zero-page form.
    EXPECT_EQ(QABankedXex::emitBankRegStore(buffer, 0xD500), 3u);
    EXPECT_EQ(QABankedXex::emitBankRegStore(buffer, 0x00FF), 2u);
    EXPECT_EQ(buffer, (QAImageBytes{0x8D, 0x00, 0xD5, 0x85, 0xFF}));
    settings.codeBankReg = 0xD500;
    list.add(0x4000, {0xEA});
    auto image = build();
    ASSERT_TRUE(image);
    // Each register gets its own form of store: $D500 is written with the absolute one and $83
    // still with the short one.
    EXPECT_GE(findBytes(*image, {0xA9, 0x01, 0x8D, 0x00, 0xD5, 0xA9, 0x00, 0x85, 0x83, 0x60}), 0);
}

// The data half is selected through $83 and the code half through $82, each with a counter that
// starts at 1. The first code segment therefore gets page 1 although a data segment came before
// it, and the second gets page 2.
TEST_F(BankedXexTest, SplitWindowUsesPerHalfCountersAndRegisters) {
    settings.hasSplitBanking = true;
    settings.dataWindowStart = 0x6000;
    settings.dataWindowEnd = 0x6FFF;
    list.add(0x6000, {0x01});
    list.add(0x4000, {0x02});
    list.add(0x4000, {0x03});
    auto image = build();
    ASSERT_TRUE(image);
    EXPECT_GE(findBytes(*image, concat({stubBlock({0xA9, 0x01, 0x85, 0x83, 0x60}), {0x00, 0x60, 0x00, 0x60, 0x01},
                                        stubBlock({0xA9, 0x00, 0x85, 0x83, 0x60})})),
              0);
    EXPECT_GE(findBytes(*image, concat({stubBlock({0xA9, 0x01, 0x85, 0x82, 0x60}), {0x00, 0x40, 0x00, 0x40, 0x02},
                                        stubBlock({0xA9, 0x00, 0x85, 0x82, 0x60})})),
              0);
    EXPECT_GE(findBytes(*image, {0xA9, 0x02, 0x85, 0x82, 0x60}), 0);
}

TEST_F(BankedXexTest, SplitHalfOverflowErrors) {
    settings.hasSplitBanking = true;
    settings.dataWindowStart = 0x6000;
    settings.dataWindowEnd = 0x6FFF;
    // The code half runs from $4000 up to the data window at $6000, which is 8192 bytes, so 8193
    // is the smallest size that fails.
    list.add(0x4000, 8193, 0xEA);
    EXPECT_FALSE(build());
    EXPECT_EQ(messages.str(),
              "qza: banked code segment at $4000 is 8193 bytes — exceeds the 8192B split-bank code half "
              "($4000-$5FFF). The packer's size estimate drifted from qza's actual emit (often a long-branch "
              "rewrite inside a function); the segment overflows into the $83-selected data window where the "
              "per-bank XEX preload would put unrelated bytes at runtime, and JMP/JSR/branch into the overflow "
              "BRKs.\n");

    // The data case needs its own list and stream, because the fixture's already hold the
    // oversized code segment and its message. The data half $6000-$6FFF holds 4096 bytes, so 4097
    // is again one too many.
    SegmentList data;
    data.add(0x6000, 4097, 0xEA);
    std::ostringstream dataMessages;
    QABankedXex writer(settings, dataMessages);
    EXPECT_FALSE(writer.imageBytes(data.segments(), 0x2000));
    EXPECT_EQ(dataMessages.str(),
              "qza: banked data segment at $6000 is 4097 bytes — exceeds the 4096B split-bank data half "
              "($6000-$6FFF). Code likely overflowed the code half and bled into the data window; rebuild with -O3 "
              "(smaller main) or split the function across banks.\n");
}

TEST_F(BankedXexTest, SegmentLargerThanTheWindowIsAnError) {
    // $4001 is 16385 bytes, one more than the whole window $4000-$7FFF. Split banking is not
    // turned on here, so the limit is the full page and not a half.
    list.add(0x4000, 0x4001, 0xEA);
    EXPECT_FALSE(build());
    EXPECT_EQ(messages.str(), "qza: banked segment at $4000 is 16385 bytes — exceeds the 16384B bank page size\n");
}

TEST_F(BankedXexTest, RegionCWithSixteenAndEightBitSelector) {
    settings.hasSplitBanking = true;
    settings.dataWindowStart = 0x6000;
    settings.dataWindowEnd = 0x6FFF;
    settings.regCWindowStart = 0x7000;
    settings.regCWindowEnd = 0x7FFF;
    settings.regCBankRegLo = 0x84;
    settings.regCBankRegHi = 0x85;
    list.add(0x7000, {0x01});
    list.add(0x7000, {0x02});
    auto image = build();
    ASSERT_TRUE(image);
    // The 16-bit selector writes the page to $84 and the high byte to $85. The restoring stub
    // clears both with a single load of zero.
    EXPECT_GE(findBytes(*image, concat({stubBlock({0xA9, 0x01, 0x85, 0x84, 0xA9, 0x00, 0x85, 0x85, 0x60}),
                                        {0x00, 0x70, 0x00, 0x70, 0x01},
                                        stubBlock({0xA9, 0x00, 0x85, 0x84, 0x85, 0x85, 0x60})})),
              0);
    EXPECT_GE(findBytes(*image, {0xA9, 0x02, 0x85, 0x84, 0xA9, 0x00, 0x85, 0x85, 0x60}), 0);

    // A zero high register switches to the 8-bit selector. The same segments then go through a new
    // writer with its own message stream.
    settings.regCBankRegHi = 0;
    std::ostringstream eightBitMessages;
    QABankedXex eightBit(settings, eightBitMessages);
    auto small = eightBit.imageBytes(list.segments(), 0x7000);
    ASSERT_TRUE(small);
    EXPECT_GE(findBytes(*small, concat({stubBlock({0xA9, 0x01, 0x85, 0x84, 0x60}), {0x00, 0x70, 0x00, 0x70, 0x01},
                                        stubBlock({0xA9, 0x00, 0x85, 0x84, 0x60})})),
              0);
    // No store to $85 may remain anywhere in the image, in the selecting or the restoring stubs.
    EXPECT_EQ(findBytes(*small, {0x85, 0x85}), -1);
}

// No region C is configured and the data window reaches $7FFF, so $7000 belongs to the data half.
// It gets page 1 through $83 even though a code segment comes first.
TEST_F(BankedXexTest, LegacySplitRoutesDataHalfThroughTheDataRegister) {
    settings.hasSplitBanking = true;
    settings.dataWindowStart = 0x6000;
    settings.dataWindowEnd = 0x7FFF;
    list.add(0x4000, {0xA9, 0x01});
    list.add(0x7000, {0xA9, 0x02});
    auto image = build(0x4000);
    ASSERT_TRUE(image);
    EXPECT_GE(findBytes(*image, {0xA9, 0x01, 0x85, 0x83, 0x60}), 0);
    EXPECT_EQ(findBytes(*image, {0x85, 0x84}), -1);
}

TEST_F(BankedXexTest, PortbBankBits) {
    // The mask $6C has bits 2, 3, 5 and 6 set, and the bank's bits are placed in them from the
    // lowest up. Bank 5 is binary 101, so bits 2 and 5 are set, which gives $24.
    EXPECT_EQ(QABankedXex::portbBankBits(5, 0x6C), 0x24);
    EXPECT_EQ(QABankedXex::portbBankBits(0x1F, 0x6C), 0x6C);  // bit 4 of the bank is dropped
    // With no mask bits there is nowhere to put the bank, so the result is zero.
    EXPECT_EQ(QABankedXex::portbBankBits(3, 0), 0);
}

TEST_F(BankedXexTest, PortbFamilyForBankedAndNumberedCloakedSegments) {
    settings.xeBankMask = 0x6C;
    list.add(0x4000, {0x01}).bankNumber = 5;
    QAImageSegment& cloaked = list.add(0x4000, {0x02});
    cloaked.isCloaked = true;
    cloaked.cloakedBankIndex = 1;
    auto image = build();
    ASSERT_TRUE(image);
    const QAImageBytes mainRam = QABankedXex::mainRamStub();
    // The stubs read $D301, keep only the bits in $83, add the bank bits and write the value back.
    // Cloaked bank 1 gives $04 and bank 5 gives $24. The cloaked segment comes before the banked
    // one although it was added later, and main RAM is selected once at the start and once at the
    // end.
    QAImageBytes expected = concat({{0xFF, 0xFF},
                                    stubBlock(mainRam),
                                    stubBlock({0xAD, 0x01, 0xD3, 0x29, 0x83, 0x09, 0x04, 0x8D, 0x01, 0xD3, 0x60}),
                                    {0x00, 0x40, 0x00, 0x40, 0x02},
                                    stubBlock({0xAD, 0x01, 0xD3, 0x29, 0x83, 0x09, 0x24, 0x8D, 0x01, 0xD3, 0x60}),
                                    {0x00, 0x40, 0x00, 0x40, 0x01},
                                    stubBlock(mainRam),
                                    {0xE0, 0x02, 0xE1, 0x02, 0x00, 0x20}});
    EXPECT_EQ(*image, expected);
}

// Cloaked segments without a bank number and those with one are counted in separate messages. Both
// kinds are left out and the build still succeeds.
TEST_F(BankedXexTest, CloakedSegmentsAreIgnoredWithoutMask) {
    list.add(0x4000, {0x01}).isCloaked = true;
    list.add(0x4100, {0x02}).isCloaked = true;
    QAImageSegment& numbered = list.add(0x4000, {0x03});
    numbered.isCloaked = true;
    numbered.cloakedBankIndex = 2;
    list.add(0x2000, {0x60});
    auto image = build();
    ASSERT_TRUE(image);
    EXPECT_EQ(messages.str(),
              "qza: cloaked segments are only supported on xe-family targets (xeBankMask = 0); ignoring 2 "
              "segment(s)\n"
              "qza: numbered-bank cloaked segments are only supported on xe-family targets (xeBankMask = 0); "
              "ignoring 1 segment(s)\n");
    // Only the $2000 segment and the run address are left, with no bank stubs around them.
    EXPECT_EQ(*image, (QAImageBytes{0xFF, 0xFF, 0x00, 0x20, 0x00, 0x20, 0x60, 0xE0, 0x02, 0xE1, 0x02, 0x00, 0x20}));
}

TEST_F(BankedXexTest, CloakedOverflowIntoScreenRam) {
    settings.xeBankMask = 0x0C;
    // The segment is much smaller than the window, but its start address counts too: $102 bytes
    // from $7F00 end at $8001, two bytes past $7FFF.
    QAImageSegment& plain = list.add(0x7F00, 0x102, 0xEA);
    plain.isCloaked = true;
    EXPECT_FALSE(build());
    EXPECT_EQ(messages.str(),
              "qza: cloaked image at $7F00 is 258 bytes — overflows the cloaked bank window ($4000-$7FFF) by 2 "
              "bytes into screen RAM. Reduce -fauto-cloak appetite or shrink the :cloaked surface.\n");
}

TEST_F(BankedXexTest, MainRegionOverflowAndUncheckedLowPieces) {
    // This segment is larger than 8192 bytes as well, yet the expected text names only the one at
    // $A000.
    list.add(0x2000, 0x7000, 0xEA);  // outside the main region: unchecked
    // $A000-$BFFF holds $2000 bytes, so $2001 runs over by one.
    list.add(0xA000, 0x2001, 0xEA);
    EXPECT_FALSE(build());
    EXPECT_EQ(messages.str(),
              "qza: main code segment at $A000 is 8193 bytes — overflows the 8192B main region ($A000-$BFFF) by 1 "
              "bytes. The program will load under qzs (flat 64 KB) but crash on real hardware.\n");
}

// The banked XEX allows an overlap, since segments load one after another, and only warns about
// it. The two segments for $02E2 cover the same bytes but cause no warning: each sets an init
// address that the loader calls before it goes on, so both must stay, in their order.
TEST_F(BankedXexTest, OverlappingMainSegmentsAreWrittenWithAWarning) {
    list.add(0x2000, 0x10, 0xEA);
    list.add(0x2008, 0x10, 0xEA);
    list.add(0x02E2, {0x00, 0x20});
    list.add(0x02E2, {0x08, 0x20});
    auto image = build();
    ASSERT_TRUE(image);
    EXPECT_EQ(messages.str(), "qza: warning: segment $2000-$200F overlaps segment $2008-$2017\n");
    EXPECT_GE(findBytes(*image, {0xE2, 0x02, 0xE3, 0x02, 0x00, 0x20, 0xE2, 0x02, 0xE3, 0x02, 0x08, 0x20}), 0);
}

TEST_F(BankedXexTest, ShadowStagingComesFirstBetweenMainRamStubs) {
    settings.shadowRanges = {{0xC000, 0xCFFF}};
    // $C000 lies inside the shadow range, so that segment goes into the staging block at $3000 and
    // is not written directly to its own address.
    settings.shadowStageBase = 0x3000;
    list.add(0x4000, {0x01});
    list.add(0xC000, {0x60});
    auto image = build();
    ASSERT_TRUE(image);
    const QAImageBytes mainRam = stubBlock(QABankedXex::mainRamStub());
    QAImageBytes staging;
    // The expected block comes from the same staging function, so this test checks where the block
    // is placed and not what its bytes are.
    ASSERT_TRUE(QAShadowStaging::appendShadowStagingTo(staging, {{0xC000, {0x60}}}, 0x3000, messages));
    // The $4000 segment was added first, but its select stub comes only after the staging block
    // and the second main RAM stub.
    QAImageBytes prefix = concat({{0xFF, 0xFF}, mainRam, staging, mainRam,
                                  stubBlock({0xA9, 0x01, 0x85, 0x82, 0xA9, 0x00, 0x85, 0x83, 0x60})});
    // The size check stops the test before the next line could read past the end of a shorter
    // image.
    ASSERT_GE(image->size(), prefix.size());
    EXPECT_EQ(QAImageBytes(image->begin(), image->begin() + long(prefix.size())), prefix);
}

}  // namespace
