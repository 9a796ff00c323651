// __qzc_memcpy and __qzc_memset: exact byte counts across page boundaries, nothing written past
// the count, and the caller's pointer bytes in $85-$88 left as they were.
#include <gtest/gtest.h>

#include <string>

#include "RuntimeProgram.h"
#include "common/Format.h"

namespace {

constexpr int kBuffer = 640;

uint8_t sourceByte(int i) { return uint8_t(i * 7 + 3); }
uint8_t destinationByte(int i) { return uint8_t(0xE0 ^ i); }

std::string byteList(uint8_t (*byte)(int)) {
    std::string text;
    for (int i = 0; i < kBuffer; ++i) text += QZFormat(i % 16 == 0 ? "\n    .byte $%02X" : ", $%02X", byte(i));
    return text + "\n";
}

// Calls the routine with the destination and source of the buffers below, then prints the
// pointer bytes and every destination byte up to two past the count.
std::string program(const std::string& setup, int count) {
    std::string body = "_qz_main:\n";
    body += "    LDA #<qzt_dst\n    STA $85\n    LDA #>qzt_dst\n    STA $86\n";
    body += "    LDA #<qzt_src\n    STA $87\n    LDA #>qzt_src\n    STA $88\n";
    body += setup;
    body += QZFormat("    LDA #$%02X\n    LDX #$%02X\n", count & 0xFF, count >> 8);
    body += "    JSR qzt_call\n";
    body += "    LDA $85\n    CMP #<qzt_dst\n    BNE .moved\n    LDA $86\n    CMP #>qzt_dst\n    BNE .moved\n";
    body += "    LDA $87\n    CMP #<qzt_src\n    BNE .moved\n    LDA $88\n    CMP #>qzt_src\n    BNE .moved\n";
    body += QZFormat("    LDA #<qzt_dst\n    STA $9C\n    LDA #>qzt_dst\n    STA $9D\n    LDX #%d\n", (count + 2) >> 8);
    body += QZFormat("    LDY #%d\n    STY $9E\n    LDY #$00\n", (count + 2) & 0xFF);
    // print (count + 2) bytes: X full pages, then $9E bytes
    body += ".page:\n    CPX #$00\n    BEQ .tail\n.pageByte:\n    LDA ($9C),Y\n    JSR qzt_hex\n    INY\n    BNE .pageByte\n";
    body += "    INC $9D\n    DEX\n    JMP .page\n";
    body += ".tail:\n    LDX $9E\n    BEQ .done\n.tailByte:\n    LDA ($9C),Y\n    JSR qzt_hex\n    INY\n    DEX\n    BNE .tailByte\n";
    body += ".done:\n    RTS\n.moved:\n    LDA #$3F\n    STA $D5F0\n    RTS\n";
    body += "qzt_src:" + byteList(sourceByte);
    body += "qzt_dst:" + byteList(destinationByte);
    return corpusProgram("", body);
}

std::string expectedDump(int count, uint8_t (*written)(int)) {
    std::string text;
    for (int i = 0; i < count + 2; ++i) text += QZFormat("%02X", i < count ? written(i) : destinationByte(i));
    return text;
}

class BlockRoutines : public ::testing::TestWithParam<int> {};

TEST_P(BlockRoutines, CopyMovesExactlyTheCount) {
    const int count = GetParam();
    RuntimeRun run = runBanked(program("", count) + "qzt_call:\n    JMP __qzc_memcpy\n");
    ASSERT_EQ(run.assemblerStatus, 0) << run.assemblerErrors;
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expectedDump(count, sourceByte));
}

TEST_P(BlockRoutines, FillWritesExactlyTheCount) {
    const int count = GetParam();
    RuntimeRun run = runBanked(program("    LDY #$5C\n", count) + "qzt_call:\n    JMP __qzc_memset\n");
    ASSERT_EQ(run.assemblerStatus, 0) << run.assemblerErrors;
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expectedDump(count, [](int) -> uint8_t { return 0x5C; }));
}

INSTANTIATE_TEST_SUITE_P(Counts, BlockRoutines, ::testing::Values(0, 1, 2, 255, 256, 257, 600));

}  // namespace
