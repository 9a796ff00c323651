// The banked heap (support/6502/asm/heap/heap-core.asm) as the corpus harness uses it: where
// blocks land, reuse after free, freed neighbours merging back into whole banks, bank changes,
// zero-filled payloads, and the requests it must refuse with a message instead of corrupting
// memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RuntimeProgram.h"
#include "common/Format.h"

namespace {

std::string alloc(int bytes) {
    return QZFormat("    LDA #$%02X\n    LDX #$%02X\n    JSR _heap_alloc16\n    JSR qzt_pointer\n", bytes & 0xFF,
                    bytes >> 8);
}

TEST(Heap, BlocksAreCutInOrderFromTheFrontOfTheBank) {
    // a block is a 4-byte header and the request rounded up to 4 bytes, at least 12 bytes in
    // all: 10 bytes take 16, 1 byte 12, 17 bytes 24 and 0 bytes 12
    RuntimeRun run = runBankedMain(alloc(10) + alloc(1) + alloc(17) + alloc(0));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "01:A004 01:A014 01:A020 01:A038 ");
}

TEST(Heap, AFreedBlockServesTheNextRequestOfItsSizeZeroFilled) {
    std::string main = alloc(12) + alloc(20);
    // scribble over the first payload's 12 bytes, free it (the block behind it is in use, so it
    // stays a block of its own) and allocate 9 bytes, which fit it; print its 12 bytes
    main += "    LDA #$04\n    LDX #$A0\n    LDY #$01\n    STA $98\n    STX $99\n    STY __bank_data_reg\n"
            "    LDY #$0B\n    LDA #$77\n.fill:\n    STA ($98),Y\n    DEY\n    BPL .fill\n    LDA #$00\n"
            "    STA __bank_data_reg\n";
    main += "    LDA #$04\n    LDX #$A0\n    LDY #$01\n    JSR _heap_free\n";
    main += alloc(9);
    main += "    STA $98\n    STX $99\n    STY __bank_data_reg\n    LDY #$00\n.dump:\n    LDA ($98),Y\n"
            "    JSR qzt_hex\n    INY\n    CPY #$0C\n    BNE .dump\n    LDA #$00\n    STA __bank_data_reg\n";
    RuntimeRun run = runBankedMain(main);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "01:A004 01:A014 01:A004 000000000000000000000000");
}

TEST(Heap, ARequestTheBankCannotHoldGoesToTheNextAndTheRestServesSmallerOnes) {
    // 4096-byte requests take 4100 bytes: two fit the 12288 bytes of a bank, the third goes to
    // bank 2; the 4088 bytes bank 1 has left serve the next small request.
    RuntimeRun run = runBankedMain(alloc(4096) + alloc(4096) + alloc(4096) + alloc(1));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "01:A004 01:B008 02:A004 01:C00C ");
}

// Allocates without printing and keeps the pointer in three zero-page bytes from `at`.
std::string allocInto(int bytes, int at) {
    return QZFormat("    LDA #$%02X\n    LDX #$%02X\n    JSR _heap_alloc16\n    STA $%02X\n    STX $%02X\n    STY $%02X\n",
                    bytes & 0xFF, bytes >> 8, at, at + 1, at + 2);
}

std::string freeFrom(int at) {
    return QZFormat("    LDA $%02X\n    LDX $%02X\n    LDY $%02X\n    JSR _heap_free\n", at, at + 1, at + 2);
}

std::string sortedWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (c != ' ') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    std::sort(words.begin(), words.end());
    std::string joined;
    for (const std::string& w : words) joined += w + " ";
    return joined;
}

TEST(Heap, FreedBlocksMergeSoEveryBankServesAWholeBankRequestAgain) {
    // Seven blocks of several sizes, the last in bank 2 (bank 1 has 7720 bytes left for it,
    // 8004 needed); whatever the order they are freed in, free neighbours merge and each bank
    // is one free block again, so sixteen requests of a whole bank fit.
    const std::vector<int> sizes = {64, 10, 300, 64, 4096, 1, 8000};
    const std::vector<std::pair<const char*, std::vector<int>>> orders = {
        {"first to last", {0, 1, 2, 3, 4, 5, 6}},
        {"last to first", {6, 5, 4, 3, 2, 1, 0}},
        {"odd ones first", {1, 3, 5, 0, 2, 4, 6}},
        {"from the middle out", {3, 2, 4, 1, 5, 0, 6}},
    };
    std::string want;
    for (int bank = 1; bank <= 16; ++bank) want += QZFormat("%02X:A004 ", bank);
    for (const auto& [name, order] : orders) {
        std::string main;
        for (size_t i = 0; i < sizes.size(); ++i) main += allocInto(sizes[i], 0xD0 + 3 * static_cast<int>(i));
        for (int i : order) main += freeFrom(0xD0 + 3 * i);
        for (int bank = 1; bank <= 16; ++bank) main += alloc(0x2FFC);
        RuntimeRun run = runBankedMain(main);
        EXPECT_EQ(run.status, 0) << name << ": " << run.out;
        EXPECT_EQ(sortedWords(run.out), want) << name;
    }
}

TEST(Heap, RequestsTakeTheirSizeNotAPowerOfTwo) {
    // 4200 bytes take a 4204-byte block: two to a bank, 32 in the heap, and the 33rd stops
    std::string main;
    for (int i = 0; i < 33; ++i) main += alloc(4200);
    RuntimeRun run = runBankedMain(main);
    EXPECT_EQ(run.status, 3);
    std::string want;
    for (int bank = 1; bank <= 16; ++bank) want += QZFormat("%02X:A004 %02X:B070 ", bank, bank);
    EXPECT_EQ(run.out, want);
    EXPECT_EQ(run.err, "qz: heap out of memory\n");
    // qzs lists the calls the runtime stopped in, for the sweep to name the qz function.
    EXPECT_EQ(run.calls.rfind("qzs: calls on the stack: $", 0), 0u) << run.calls;
}

TEST(Heap, ABlockMergedWithItsNeighboursCannotBeFreedAgain) {
    // a, b and c side by side: a and c freed, then b, which merges with both; a second free of
    // any of the three stops the run
    for (int again : {0, 1, 2}) {
        std::string main = allocInto(20, 0xD0) + allocInto(20, 0xD3) + allocInto(20, 0xD6);
        main += freeFrom(0xD0) + freeFrom(0xD6) + freeFrom(0xD3) + freeFrom(0xD0 + 3 * again);
        RuntimeRun run = runBankedMain(main);
        EXPECT_EQ(run.status, 3) << again;
        EXPECT_EQ(run.out, "") << again;
        EXPECT_EQ(run.err, "qz: free or release of a heap block that is not allocated\n") << again;
    }
}

TEST(Heap, AWholeBankIsTheLargestRequest) {
    RuntimeRun run = runBankedMain(alloc(0x2FFC) + alloc(0x2FFC) + alloc(0x2FFD));
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "01:A004 02:A004 ");
    EXPECT_EQ(run.err, "qz: heap request larger than a heap bank\n");
}

TEST(Heap, RunningOutOfBanksStopsTheRun) {
    std::string main;
    for (int bank = 1; bank <= 17; ++bank) main += alloc(0x2000);
    RuntimeRun run = runBankedMain(main);
    EXPECT_EQ(run.status, 3);
    std::string want;
    for (int bank = 1; bank <= 16; ++bank) want += QZFormat("%02X:A004 ", bank);
    EXPECT_EQ(run.out, want);
    EXPECT_EQ(run.err, "qz: heap out of memory\n");
}

TEST(Heap, ArrayByteCountsAreCheckedBeyondSixteenBits) {
    auto array = [](int count, int size) {
        return QZFormat("    LDA #$%02X\n    LDX #$%02X\n    LDY #%d\n    JSR _heap_alloc_array\n    JSR qzt_pointer\n",
                        count & 0xFF, count >> 8, size);
    };
    // 100 floats are 500 bytes (a 504-byte block); 8192 doubles would be 65536 bytes, which a
    // 16-bit count wraps to 0, and 16400 u32s 65600 bytes, which it wraps to 64: each is a
    // request larger than a bank.
    RuntimeRun run = runBankedMain(array(100, 5) + array(3, 3) + array(0x2000, 8));
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "01:A004 01:A1FC ");
    EXPECT_EQ(run.err, "qz: heap request larger than a heap bank\n");
    RuntimeRun wrapped = runBankedMain(array(16400, 4));
    EXPECT_EQ(wrapped.status, 3);
    EXPECT_EQ(wrapped.out, "");
    EXPECT_EQ(wrapped.err, "qz: heap request larger than a heap bank\n");
    RuntimeRun wide = runBankedMain(array(0x1FFF, 8));
    EXPECT_EQ(wide.status, 3);
    EXPECT_EQ(wide.out, "");
    EXPECT_EQ(wide.err, "qz: heap request larger than a heap bank\n");
}

std::string newBoxOf(int count, int stride) {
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
    RuntimeRun run =
        runBankedMain(newBoxOf(56, 1) + newBoxOf(1, 56) + newBoxOf(0, 900) + newBoxOf(7, 8), boxRoutine(GetParam()));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "01:A004 01:A048 01:A08C 01:A0D0 ");
}

TEST_P(ClassAllocation, OversizedInstancesStopTheRunInsteadOfOverrunningTheBlock) {
    for (auto [count, stride] : std::vector<std::pair<int, int>>{{57, 1}, {1, 57}, {300, 1}, {8, 8}, {2, 256}, {255, 255}}) {
        RuntimeRun run = runBankedMain(newBoxOf(count, stride), boxRoutine(GetParam()));
        EXPECT_EQ(run.status, 3) << count << " x " << stride;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "qz: class allocation larger than the 54 field bytes of its 64-byte block\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Heap, ClassAllocation, ::testing::Bool());

TEST(Heap, FreeingABlockTwiceStopsTheRun) {
    std::string main = alloc(8) + "    JSR _heap_free\n    LDA $C4\n    LDX $C5\n    LDY $C6\n    JSR _heap_free\n";
    RuntimeRun run = runBankedMain(main);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "01:A004 ");
    EXPECT_EQ(run.err, "qz: free or release of a heap block that is not allocated\n");
}

TEST(Heap, NullAndAddressesOutsideTheHeapAreNotFreed) {
    std::string main = "    LDA #$00\n    TAX\n    TAY\n    JSR _heap_free\n";
    main += "    LDA #<qzt_static\n    LDX #>qzt_static\n    LDY #$00\n    JSR _heap_free\n";
    main += alloc(8);
    RuntimeRun run = runBankedMain(main + "    RTS\nqzt_static: .byte 1, 2, 3, 4\n");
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
    RuntimeRun run = runBankedMain(main);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "01:A004 01:A004 M");
}

}  // namespace
