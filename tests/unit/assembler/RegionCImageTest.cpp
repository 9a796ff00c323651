// The region-C scenarios end to end: assemble, write the banked image, find the bank-select
// stubs the loader runs before each bank-window segment.
#include <gtest/gtest.h>

#include <unistd.h>

#include "AssemblerTestSupport.h"
#include "common/Files.h"

namespace {

// Checks the bank-select code that banked assembly puts into a written image. Each Scenario
// supplies window settings, a source and byte patterns; the parameterized test configures a fresh
// assembler, writes a temporary file, reads it back and searches the raw bytes. The search returns
// the first offset or -1, so a match at offset 0 still counts as found.
long findBytes(const std::string& data, const std::vector<uint8_t>& pattern) {
    if (data.size() < pattern.size()) return -1;
    for (size_t at = 0; at + pattern.size() <= data.size(); ++at)
        if (std::equal(pattern.begin(), pattern.end(), reinterpret_cast<const uint8_t*>(data.data()) + at))
            return static_cast<long>(at);
    return -1;
}

struct Scenario {
    const char* name;
    bool regionC;
    // Zero means no high register: the expected stub then writes only the low one and returns.
    uint16_t regCHigh;
    uint16_t dataWindowEnd;
    const char* source;
    uint16_t entry;
    std::vector<std::vector<uint8_t>> present;
    std::vector<std::vector<uint8_t>> absent;
};

class RegionCImage : public ::testing::TestWithParam<Scenario> {};

TEST_P(RegionCImage, StubsSelectTheRightPages) {
    const auto& s = GetParam();
    QAAssembler assembler;
    assembler.setBankedMode(true);
    assembler.setHasSplitBanking(true);
    assembler.setCodeBankReg(0x82);
    assembler.setDataBankReg(0x83);
    assembler.setBankWindowStart(0x4000);
    assembler.setBankWindowEnd(0x7FFF);
    assembler.setDataWindowStart(0x6000);
    assembler.setDataWindowEnd(s.dataWindowEnd);
    // Without region C these setters are skipped, and the data window reaches $7FFF, so a segment
    // at $7000 is expected to select its bank through $83 instead of $84.
    if (s.regionC) {
        assembler.setRegCWindowStart(0x7000);
        assembler.setRegCWindowEnd(0x7FFF);
        assembler.setRegCBankRegLo(0x84);
        assembler.setRegCBankRegHi(s.regCHigh);
    }
    const auto segments = assembler.assembleSource(s.source, "test.s");
    ASSERT_TRUE(segments) << s.name;
    const std::string path = QZTemporaryDirectory() + "/qa-" + std::to_string(getpid()) + "-" + s.name + ".xex";
    ASSERT_TRUE(assembler.writeBankedXEX(*segments, s.entry, path)) << s.name;
    const auto image = QZReadFile(path);
    // Removed before any check on the contents, so a failed read or pattern leaves no file behind.
    QZRemoveFile(path);
    ASSERT_TRUE(image.ok());
    for (const auto& pattern : s.present) EXPECT_GE(findBytes(*image, pattern), 0) << s.name;
    for (const auto& pattern : s.absent) EXPECT_EQ(findBytes(*image, pattern), -1) << s.name;
}

// Patterns are 6502 code: A9 01 85 84 A9 00 85 85 60 loads 1, stores it in $84, stores 0 in $85
// and returns. In "counters" the $4000 segment gets bank 1 through $82, while the two $7000
// segments get 1 and 2 through $84, so the numbering is separate per window.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, RegionCImage,
    ::testing::Values(
        Scenario{"sixteen", true, 0x85, 0x6FFF, "    .org $4000\n    LDA #$01\n    .org $7000\n    LDA #$02\n", 0x4000,
                 {bytes({0xA9, 0x01, 0x85, 0x84, 0xA9, 0x00, 0x85, 0x85, 0x60})}, {}},
        Scenario{"eight", true, 0, 0x6FFF, "    .org $7000\n    LDA #$03\n", 0x7000,
                 {bytes({0xA9, 0x01, 0x85, 0x84, 0x60})}, {bytes({0xA9, 0x01, 0x85, 0x84, 0xA9})}},
        Scenario{"counters", true, 0x85, 0x6FFF,
                 "    .org $4000\n    LDA #$10\n    .org $7000\n    LDA #$11\n    .org $7000\n    LDA #$12\n", 0x4000,
                 {bytes({0xA9, 0x01, 0x85, 0x82, 0x60}), bytes({0xA9, 0x01, 0x85, 0x84, 0xA9, 0x00, 0x85, 0x85, 0x60}),
                  bytes({0xA9, 0x02, 0x85, 0x84, 0xA9, 0x00, 0x85, 0x85, 0x60})},
                 {}},
        Scenario{"legacy", false, 0, 0x7FFF, "    .org $4000\n    LDA #$01\n    .org $7000\n    LDA #$02\n", 0x4000,
                 {bytes({0xA9, 0x01, 0x85, 0x83, 0x60})}, {bytes({0x85, 0x84})}}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
