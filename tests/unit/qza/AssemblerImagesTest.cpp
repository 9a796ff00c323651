// QAAssembler's image and listing operations on assembled sources: the region-C bank images the
// self-check pins, the staging example through writeXEX, and the listing of parsed lines.
#include <gtest/gtest.h>

#include "RunProgram.h"
#include "SegmentFixture.h"
#include "assembler/Assembler.h"

namespace {

// A file that can't be read gives an empty image. Absent patterns would pass on that, so each
// scenario also lists at least one pattern that must be present.
QAImageBytes readImage(const std::string& path) {
    auto content = QZReadFile(path);
    if (!content) return {};
    return QAImageBytes(content->begin(), content->end());
}

// A zero regCLo leaves region C unconfigured, and a zero regCHi with a nonzero regCLo gives an
// 8-bit page selector. The name also becomes the output file name and the test name, so it must be
// unique and hold only letters, digits or underscores.
struct RegionCScenario {
    const char* name;
    uint16_t dataWindowEnd;
    uint16_t regCLo, regCHi;
    const char* source;
    uint16_t entry;
    std::vector<QAImageBytes> present;
    std::vector<QAImageBytes> absent;
};

class RegionCBankImages : public ::testing::TestWithParam<RegionCScenario> {};

TEST_P(RegionCBankImages, StubsSelectPagesPerRegisterFamily) {
    const RegionCScenario& s = GetParam();
    QAAssembler assembler;
    assembler.setBankedMode(true);
    assembler.setHasSplitBanking(true);
    assembler.setCodeBankReg(0x82);
    assembler.setDataBankReg(0x83);
    assembler.setBankWindowStart(0x4000);
    assembler.setBankWindowEnd(0x7FFF);
    assembler.setDataWindowStart(0x6000);
    // An end of $6FFF leaves $7000-$7FFF to region C, while $7FFF makes those addresses part of
    // the data window.
    assembler.setDataWindowEnd(s.dataWindowEnd);
    if (s.regCLo) {
        assembler.setRegCWindowStart(0x7000);
        assembler.setRegCWindowEnd(0x7FFF);
        assembler.setRegCBankRegLo(s.regCLo);
        assembler.setRegCBankRegHi(s.regCHi);
    }
    auto segments = assembler.assembleSource(s.source, "test.s");
    // The error list may be empty even on failure, so it is tested before front() is called.
    ASSERT_TRUE(segments) << (assembler.errors().empty() ? "" : assembler.errors().front());
    ScratchDirectory dir;
    const std::string path = dir.file(std::string(s.name) + ".xex");
    ASSERT_TRUE(assembler.writeBankedXEX(*segments, s.entry, path));
    const QAImageBytes image = readImage(path);
    for (const QAImageBytes& pattern : s.present) EXPECT_GE(findBytes(image, pattern), 0) << s.name;
    for (const QAImageBytes& pattern : s.absent) EXPECT_EQ(findBytes(image, pattern), -1) << s.name;
}

// The patterns are 6502 code: A9 loads a value, 85 stores it in a zero-page register and 60
// returns. In "counters" the $4000 segment gets page 1 through $82, while the two $7000 segments
// get pages 1 and 2 through $84/$85, so each family counts for itself. In "eightBit" the return
// follows the $84 store directly, and the absent pattern is the start of the two-store form. In
// "legacy" $7000 is selected through $83 and no store to $84 may appear.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, RegionCBankImages,
    ::testing::Values(
        RegionCScenario{"sixteenBit", 0x6FFF, 0x84, 0x85, "    .org $4000\n    LDA #$01\n    .org $7000\n    LDA #$02\n",
                        0x4000, {{0xA9, 0x01, 0x85, 0x84, 0xA9, 0x00, 0x85, 0x85, 0x60}}, {}},
        RegionCScenario{"eightBit", 0x6FFF, 0x84, 0, "    .org $7000\n    LDA #$03\n", 0x7000,
                        {{0xA9, 0x01, 0x85, 0x84, 0x60}}, {{0xA9, 0x01, 0x85, 0x84, 0xA9}}},
        RegionCScenario{"counters", 0x6FFF, 0x84, 0x85,
                        "    .org $4000\n    LDA #$10\n    .org $7000\n    LDA #$11\n    .org $7000\n    LDA #$12\n",
                        0x4000,
                        {{0xA9, 0x01, 0x85, 0x82, 0x60},
                         {0xA9, 0x01, 0x85, 0x84, 0xA9, 0x00, 0x85, 0x85, 0x60},
                         {0xA9, 0x02, 0x85, 0x84, 0xA9, 0x00, 0x85, 0x85, 0x60}},
                        {}},
        RegionCScenario{"legacy", 0x7FFF, 0, 0, "    .org $4000\n    LDA #$01\n    .org $7000\n    LDA #$02\n", 0x4000,
                        {{0xA9, 0x01, 0x85, 0x83, 0x60}}, {{0x85, 0x84}}}),
    [](const ::testing::TestParamInfo<RegionCScenario>& info) { return info.param.name; });

TEST(AssemblerImages, ShadowRangesFromTheSourceSplitTheXexImage) {
    QAAssembler assembler;
    // The 256 bytes fill $2000-$20FF, and the shadow range cuts the 32 bytes $2080-$209F out of
    // the middle. That leaves two main pieces of 128 and 96 bytes.
    auto segments = assembler.assembleSource(
        "    .shadow_ranges $2080-$209F\n    .shadow_stage $6000\n    .org $2000\n    .space 256\n", "shadow.s");
    ASSERT_TRUE(segments);
    ScratchDirectory dir;
    const std::string path = dir.file("shadow.xex");
    ASSERT_TRUE(assembler.writeXEX(*segments, 0x2000, path));
    const QAImageBytes image = readImage(path);
    // Main pieces $2000-$207F and $20A0-$20FF, then the staging segment $6000-$6098 whose table
    // entry says source $6079, target $2080, length 32, then INITAD and RUNAD.
    EXPECT_EQ(findBytes(image, {0xFF, 0xFF, 0x00, 0x20, 0x7F, 0x20}), 0);
    EXPECT_GE(findBytes(image, {0xA0, 0x20, 0xFF, 0x20}), 0);
    EXPECT_GE(findBytes(image, {0x00, 0x60, 0x98, 0x60, 0x08, 0x78}), 0);
    // The second half of the 12-byte table is all zero and follows the single entry.
    EXPECT_GE(findBytes(image, {0x79, 0x60, 0x80, 0x20, 0x20, 0x00, 0, 0, 0, 0, 0, 0}), 0);
    // The loader calls the INITAD address as soon as that segment is loaded, so the code at $6000
    // runs before the program starts at $2000 through RUNAD.
    EXPECT_GE(findBytes(image, {0xE2, 0x02, 0xE3, 0x02, 0x00, 0x60, 0xE0, 0x02, 0xE1, 0x02, 0x00, 0x20}), 0);
    // Each segment has a 4-byte header. In the staging segment 109 bytes come before the table,
    // which puts the table at $606D and the 32 staged bytes at $6079. The total is 403 bytes.
    EXPECT_EQ(image.size(), 2 + (4 + 128) + (4 + 96) + (4 + 109 + 12 + 32) + 6 + 6u);
}

TEST(AssemblerImages, FailedWriterLeavesNoFile) {
    QAAssembler assembler;
    // The second .org goes back to $2001, which the first .byte line has already filled.
    // Assembling accepts this, and the overlap is refused only when the PRG is written.
    auto segments = assembler.assembleSource("    .org $2000\n    .byte 1, 2\n    .org $2001\n    .byte 3\n", "o.s");
    ASSERT_TRUE(segments);
    ScratchDirectory dir;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(assembler.writePRG(*segments, 0x2000, dir.file("o.prg")));
    const std::string messages = ::testing::internal::GetCapturedStderr();
    // Both lines that place a byte at the shared address are named.
    EXPECT_EQ(messages, "qza: error: o.s:4: bytes at $2001 overlap the bytes o.s:2 placed there (segments "
                        "$2000-$2001 and $2001-$2001); a PRG image holds one byte per address\n");
    EXPECT_TRUE(assembler.imageRefused());
    // The scratch directory must stay empty, so a refused write leaves no partial file behind.
    EXPECT_EQ(QZListDirectory(dir.path())->size(), 0u);
}

TEST(AssemblerImages, ListingOfParsedLines) {
    QAAssembler assembler;
    ASSERT_TRUE(assembler.assembleSource(".org $2000\nLDA #1\nlabel:", "l.s"));
    // The .org line and the instruction show their address in different columns, and a line with
    // only a label shows no address.
    EXPECT_EQ(assembler.generateListing(),
              "       2000          .org $2000\n"
              "  2000               LDA #1\n"
              "                     label:\n");
}

}  // namespace
