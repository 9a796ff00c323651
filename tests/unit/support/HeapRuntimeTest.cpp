// The banked heap (support/6502/asm/heap/heap-core.asm) as the corpus harness uses it: where
// blocks land, reuse after free, bank changes, zero-filled payloads, and the requests it must
// refuse with a message instead of corrupting memory.
#include <gtest/gtest.h>

#include <string>

#include "RuntimeProgram.h"
#include "common/Format.h"

namespace {

std::string alloc(int bytes) {
    return QZFormat("    LDA #$%02X\n    LDX #$%02X\n    JSR _heap_alloc16\n    JSR qzt_pointer\n", bytes & 0xFF,
                    bytes >> 8);
}

RuntimeRun runMain(const std::string& main, const std::string& allocationText = "") {
    RuntimeRun run = runBanked(corpusProgram(allocationText, "_qz_main:\n" + main + "    RTS\n"));
    EXPECT_EQ(run.assemblerStatus, 0) << run.assemblerErrors;
    return run;
}

TEST(Heap, BlocksAreCarvedInOrderWithTheirClassCapacity) {
    // 10 bytes take the 16-byte class, 1 byte the 4-byte class, 17 bytes the 32-byte class;
    // each block has a 4-byte header in front of its payload.
    RuntimeRun run = runMain(alloc(10) + alloc(1) + alloc(17) + alloc(0));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "01:A004 01:A018 01:A020 01:A044 ");
}

TEST(Heap, AFreedBlockServesTheNextRequestOfItsClassZeroFilled) {
    std::string main = alloc(12);
    // scribble over the payload, free it, allocate 9 bytes (same class) and print 16 bytes
    main += "    STA $98\n    STX $99\n    STY __bank_data_reg\n    LDY #$0F\n    LDA #$77\n.fill:\n"
            "    STA ($98),Y\n    DEY\n    BPL .fill\n    LDA #$00\n    STA __bank_data_reg\n";
    main += "    LDA $C4\n    LDX $C5\n    LDY $C6\n    JSR _heap_free\n";
    main += alloc(20);  // another class: carved fresh
    main += alloc(9);   // the freed 16-byte block
    main += "    STA $98\n    STX $99\n    STY __bank_data_reg\n    LDY #$00\n.dump:\n    LDA ($98),Y\n"
            "    JSR qzt_hex\n    INY\n    CPY #$10\n    BNE .dump\n    LDA #$00\n    STA __bank_data_reg\n";
    RuntimeRun run = runMain(main);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "01:A004 01:A018 01:A004 00000000000000000000000000000000");
}

TEST(Heap, ABlockThatDoesNotFitTheBankGoesToTheNextBank) {
    // 4096-byte blocks take 4100 bytes: two fit the 12288 bytes of a bank, the third does not;
    // carving then goes on in the new bank.
    RuntimeRun run = runMain(alloc(4096) + alloc(4096) + alloc(4096) + alloc(1));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "01:A004 01:B008 02:A004 02:B008 ");
}

TEST(Heap, AWholeBankIsTheLargestRequest) {
    RuntimeRun run = runMain(alloc(0x2FFC) + alloc(0x2FFC) + alloc(0x2FFD));
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "01:A004 02:A004 qz: heap request larger than a heap bank\n");
}

TEST(Heap, RunningOutOfBanksStopsTheRun) {
    std::string main;
    for (int bank = 1; bank <= 17; ++bank) main += alloc(0x2000);
    RuntimeRun run = runMain(main);
    EXPECT_EQ(run.status, 3);
    std::string want;
    for (int bank = 1; bank <= 16; ++bank) want += QZFormat("%02X:A004 ", bank);
    EXPECT_EQ(run.out, want + "qz: heap out of memory\n");
}

TEST(Heap, ArrayByteCountsAreCheckedBeyondSixteenBits) {
    auto array = [](int count, int size) {
        return QZFormat("    LDA #$%02X\n    LDX #$%02X\n    LDY #%d\n    JSR _heap_alloc_array\n    JSR qzt_pointer\n",
                        count & 0xFF, count >> 8, size);
    };
    // 100 floats are 500 bytes (the 512 class); 8192 doubles would be 65536 bytes, which a
    // 16-bit count wraps to 0.
    RuntimeRun run = runMain(array(100, 5) + array(3, 3) + array(0x2000, 8));
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "01:A004 01:A208 qz: array larger than 65535 bytes\n");
    RuntimeRun wide = runMain(array(0x1FFF, 8));
    EXPECT_EQ(wide.status, 3);
    EXPECT_EQ(wide.out, "qz: heap request larger than a heap bank\n");
}

std::string newBox(int count, int stride) {
    return QZFormat("    LDA #$%02X\n    PHA\n    LDA #$%02X\n    PHA\n    LDA #$%02X\n    PHA\n    LDA #$%02X\n    PHA\n"
                    "    JSR __qzc_new_Box\n    JSR qzt_pointer\n    PLA\n    PLA\n    PLA\n    PLA\n",
                    stride >> 8, stride & 0xFF, count >> 8, count & 0xFF);
}

// Both shapes of class allocation routine: through _heap_alloc_object, and as the corpus sweep
// writes it, through _heap_alloc16 with a fixed 64-byte request.
std::string boxRoutine(bool sweepShape) {
    return sweepShape ? sweepClassAllocationRoutine("Box", false) : classAllocationRoutine("Box", false);
}

class ClassAllocation : public ::testing::TestWithParam<bool> {};

TEST_P(ClassAllocation, InstancesGetA64ByteBlockWhenTheirFieldsFit) {
    RuntimeRun run = runMain(newBox(56, 1) + newBox(1, 56) + newBox(0, 900) + newBox(7, 8), boxRoutine(GetParam()));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "01:A004 01:A048 01:A08C 01:A0D0 ");
}

TEST_P(ClassAllocation, OversizedInstancesStopTheRunInsteadOfOverrunningTheBlock) {
    for (auto [count, stride] : std::vector<std::pair<int, int>>{{57, 1}, {1, 57}, {300, 1}, {8, 8}, {2, 256}, {255, 255}}) {
        RuntimeRun run = runMain(newBox(count, stride), boxRoutine(GetParam()));
        EXPECT_EQ(run.status, 3) << count << " x " << stride;
        EXPECT_EQ(run.out, "qz: class allocation larger than the 54 field bytes of its 64-byte block\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Heap, ClassAllocation, ::testing::Bool());

TEST(Heap, FreeingABlockTwiceStopsTheRun) {
    std::string main = alloc(8) + "    JSR _heap_free\n    LDA $C4\n    LDX $C5\n    LDY $C6\n    JSR _heap_free\n";
    RuntimeRun run = runMain(main);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "01:A004 qz: free or release of a heap block that is not allocated\n");
}

TEST(Heap, NullAndAddressesOutsideTheHeapAreNotFreed) {
    std::string main = "    LDA #$00\n    TAX\n    TAY\n    JSR _heap_free\n";
    main += "    LDA #<qzt_static\n    LDX #>qzt_static\n    LDY #$00\n    JSR _heap_free\n";
    main += alloc(8);
    RuntimeRun run = runMain(main + "    RTS\nqzt_static: .byte 1, 2, 3, 4\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "01:A004 ");
}

}  // namespace

namespace {

// The runtime names that inline assembly may call: _heap_alloc, _heap_free, _retain, _release
// and _qcall_main.
TEST(Heap, InlineAssemblyHelperNamesReachTheRuntime) {
    std::string main = "    LDA #$08\n    LDX #$00\n    JSR _heap_alloc\n    JSR qzt_pointer\n";
    main += "    JSR _retain\n    LDA $C4\n    LDX $C5\n    LDY $C6\n    JSR _release\n";
    main += "    LDA $C4\n    LDX $C5\n    LDY $C6\n    JSR _release\n";
    main += "    LDA #$08\n    LDX #$00\n    JSR _heap_alloc\n    JSR qzt_pointer\n    JSR _heap_free\n";
    main += "    LDA #<qzt_in_main\n    STA _qcall_vec\n    LDA #>qzt_in_main\n    STA _qcall_vec+1\n"
            "    LDA #$07\n    STA _qc_bank\n    JSR _qcall_main\n";
    main += "    RTS\nqzt_in_main:\n    LDA #$4D\n    STA $D5F0\n";
    RuntimeRun run = runMain(main);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "01:A004 01:A004 M");
}

}  // namespace
