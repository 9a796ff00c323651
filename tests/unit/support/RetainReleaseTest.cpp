// __qzc_retain and __qzc_release over the banked heap: counts, the dealloc named by the object's
// descriptor called in its own code bank with the object as argument, nested deaths, the block
// freed afterwards, and what is left alone; the chains of weak places the objects keep.
#include <gtest/gtest.h>

#include <string>

#include "RuntimeProgram.h"
#include "common/Format.h"

namespace {

// The dealloc lives in code bank 1: it prints "[", its argument (bank, address), the code bank
// it runs in, releases the object held in the first three field bytes, and prints "]".
const char* const kBankedDealloc = R"(
    .org $6000
_Box$dealloc:
    LDA #$5B
    STA $D5F0
    LDA +5,SP
    JSR qzt_hex
    LDA +4,SP
    JSR qzt_hex
    LDA +3,SP
    JSR qzt_hex
    JSR qzt_space
    LDA __bank_code_reg
    JSR qzt_hex
    LDA +5,SP
    STA __bank_data_reg
    LDA +3,SP
    STA $C0
    LDA +4,SP
    STA $C1
    LDY #$00
    LDA ($C0),Y
    STA $93
    INY
    LDA ($C0),Y
    TAX
    INY
    LDA ($C0),Y
    TAY
    LDA $93
    JSR __qzc_release
    LDA #$5D
    STA $D5F0
    RTS
__dbank_Box$dealloc = $01
)";

// Allocates a Box and keeps its pointer at zero page `at`.
std::string newBoxAt(int at) {
    return QZFormat("    LDA #$00\n    PHA\n    LDA #$01\n    PHA\n    LDA #$00\n    PHA\n    LDA #$08\n    PHA\n"
                    "    JSR __qzc_new_Box\n    JSR qzt_pointer\n    STA $%02X\n    STX $%02X\n    STY $%02X\n"
                    "    PLA\n    PLA\n    PLA\n    PLA\n",
                    at, at + 1, at + 2);
}

std::string call(const char* routine, int at) {
    return QZFormat("    LDA $%02X\n    LDX $%02X\n    LDY $%02X\n    JSR %s\n", at, at + 1, at + 2, routine);
}

const char* const kMark = "    LDA #$7C\n    STA $D5F0\n";

// _qz_main in a program whose Box has a banked dealloc, with qzt_static after it.
RuntimeRun runWithBoxes(const std::string& main, bool sweepShape = false) {
    const std::string routine =
        sweepShape ? sweepClassAllocationRoutine("Box", true) : classAllocationRoutine("Box", true);
    return runBankedMain(main, routine, std::string("qzt_static: .byte 0, 0, 0, 0\n") + kBankedDealloc);
}

// Both shapes of the class allocation routine: through _heap_alloc_object, and as the corpus
// sweep writes it.
class LastRelease : public ::testing::TestWithParam<bool> {};

TEST_P(LastRelease, CallsTheDeallocInItsBankThenFreesTheBlock) {
    std::string main = newBoxAt(0xD0) + newBoxAt(0xD3);
    // the first box holds the second in its first field
    main += "    LDA $D2\n    STA __bank_data_reg\n    LDA $D0\n    STA $C0\n    LDA $D1\n    STA $C1\n"
            "    LDY #$00\n    LDA $D3\n    STA ($C0),Y\n    INY\n    LDA $D4\n    STA ($C0),Y\n    INY\n"
            "    LDA $D5\n    STA ($C0),Y\n    LDA #$00\n    STA __bank_data_reg\n";
    main += call("__qzc_retain", 0xD0) + call("__qzc_release", 0xD0) + kMark;
    main += call("__qzc_release", 0xD0) + kMark;
    main += "    LDA __bank_code_reg\n    JSR qzt_hex\n    JSR qzt_space\n";
    // both blocks are free again, merged with the rest of the bank: the next two boxes take the
    // same places. The second box's dealloc, which the first one's release starts, is put off
    // until the first has returned and its block is free.
    main += newBoxAt(0xD6) + newBoxAt(0xD6);
    RuntimeRun run = runWithBoxes(main, GetParam());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "01:A004 01:A048 |[01A004 01][01A048 01]|00 01:A004 01:A048 ");
}

INSTANTIATE_TEST_SUITE_P(RetainRelease, LastRelease, ::testing::Bool());

TEST(RetainRelease, ReleasingAFreedObjectStopsTheRun) {
    std::string main = newBoxAt(0xD0) + call("__qzc_release", 0xD0) + kMark + call("__qzc_release", 0xD0);
    RuntimeRun run = runWithBoxes(main);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "01:A004 [01A004 01]|");
    EXPECT_EQ(run.err, "qz: free or release of a heap block that is not allocated\n");
}

TEST(RetainRelease, NullAndObjectsOutsideTheHeapAreLeftAlone) {
    std::string main = "    LDA #$00\n    TAX\n    TAY\n    JSR __qzc_retain\n    LDA #$00\n    TAX\n    TAY\n"
                       "    JSR __qzc_release\n";
    main += "    LDA #<qzt_static\n    LDX #>qzt_static\n    LDY #$00\n    JSR __qzc_release\n";
    main += "    LDA #<qzt_static\n    LDX #>qzt_static\n    LDY #$00\n    JSR __qzc_release\n";
    main += "    LDA qzt_static\n    JSR qzt_hex\n" + std::string(kMark);
    main += newBoxAt(0xD0);
    RuntimeRun run = runWithBoxes(main);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "00|01:A004 ");
}

// `count` (1 to 65535) calls of the routine on the object kept at zero page `at`; `tag` makes
// the loop's label unique.
std::string repeat(const char* routine, int at, unsigned count, const char* tag) {
    return QZFormat("    LDA #$%02X\n    STA $C8\n    LDA #$%02X\n    STA $C9\n.%s:\n", count & 0xFF, count >> 8, tag) +
           call(routine, at) +
           QZFormat("    LDA $C8\n    BNE .%s_low\n    DEC $C9\n.%s_low:\n    DEC $C8\n    LDA $C8\n    ORA $C9\n"
                    "    BNE .%s\n",
                    tag, tag, tag);
}

TEST(RetainRelease, ACountPastItsHeaderByteGoesOnInTheOverflowTableAndFallsBackToZero) {
    // 300 retains and 300 releases leave the count at 1; the next release frees the object,
    // whose block the next box takes.
    std::string main =
        newBoxAt(0xD0) + repeat("__qzc_retain", 0xD0, 300, "up") + repeat("__qzc_release", 0xD0, 300, "down");
    main += std::string(kMark) + newBoxAt(0xD3) + call("__qzc_release", 0xD0) + newBoxAt(0xD6);
    RuntimeRun run = runWithBoxes(main);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "01:A004 |01:A048 [01A004 01]01:A004 ");
}

TEST(RetainRelease, MoreObjectsHeldPastTheHeaderByteThanTheOverflowTableHoldsStopTheRun) {
    std::string main;
    for (int box = 0; box < 9; ++box) {
        const int at = 0xD0 + 3 * box;
        main += newBoxAt(at) + repeat("__qzc_retain", at, 255, QZFormat("box%d", box).c_str());
        if (box == 7) main += kMark;
    }
    RuntimeRun run = runWithBoxes(main);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "01:A004 01:A048 01:A08C 01:A0D0 01:A114 01:A158 01:A19C 01:A1E0 |01:A224 ");
    EXPECT_EQ(run.err, "qz: more than 8 objects held over 254 times at once\n");
}

// Registers the place `place` (a label) with the object kept at zero page `at`, then stores the
// three bytes the register gives back into it, as generated code does.
std::string registerPlace(const char* place, int at) {
    return QZFormat("    LDA #<%s\n    STA $85\n    LDA #>%s\n    STA $86\n    LDA #$00\n    STA $87\n", place, place) +
           call("__qzc_weak_register", at) + QZFormat("    STA %s\n    STX %s+1\n    STY %s+2\n", place, place, place);
}

std::string printPlace(const char* place) {
    return QZFormat("    LDA %s\n    LDX %s+1\n    LDY %s+2\n    JSR qzt_pointer\n", place, place, place);
}

std::string placeInAXY(const char* place) {
    return QZFormat("    LDA #<%s\n    LDX #>%s\n    LDY #$00\n", place, place);
}

RuntimeRun runWeak(const std::string& main) {
    std::string body = "_qz_main:\n" + main + "    RTS\n" + "qzt_static: .byte 0, 0, 0, 0\n" +
                       "qzt_p1: .byte 0, 0, 0\nqzt_p2: .byte 0, 0, 0\nqzt_p3: .byte 0, 0, 0\nqzt_p4: .byte 0, 0, 0\n"
                       "qzt_places: .space 600\n";
    RuntimeRun run = runBanked(corpusProgram(classAllocationRoutine("Box", true), body + kBankedDealloc, true));
    EXPECT_EQ(run.assemblerStatus, 0) << run.assemblerErrors;
    return run;
}

TEST(WeakReferences, TheDeathOfAnObjectClearsEveryPlaceRegisteredWithItAlone) {
    std::string main = newBoxAt(0xD0) + newBoxAt(0xD3);
    main += registerPlace("qzt_p1", 0xD0) + registerPlace("qzt_p2", 0xD0) + registerPlace("qzt_p3", 0xD3);
    main += call("__qzc_release", 0xD0) + kMark;
    main += printPlace("qzt_p1") + printPlace("qzt_p2") + printPlace("qzt_p3") + kMark;
    // an unregistered place is left as it is when its object dies; a load reads the place
    main += placeInAXY("qzt_p3") + "    JSR __qzc_weak_unregister\n" + call("__qzc_release", 0xD3) + kMark;
    main += placeInAXY("qzt_p3") + "    JSR __qzc_weak_load\n    JSR qzt_pointer\n";
    RuntimeRun run = runWeak(main);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "01:A004 01:A048 [01A004 01]|00:0000 00:0000 01:A048 |[01A048 01]|01:A048 ");
}

TEST(WeakReferences, APlaceMovesWithItsStoresAndZeroTakesItOut) {
    // The place moves from the first box to the second, and 0 takes it out of the second's chain.
    std::string main = newBoxAt(0xD0) + newBoxAt(0xD3);
    main += registerPlace("qzt_p1", 0xD0) + registerPlace("qzt_p1", 0xD3) + registerPlace("qzt_p2", 0xD3);
    main += call("__qzc_release", 0xD0) + printPlace("qzt_p1") + kMark;
    main += "    LDA #$00\n    STA $D6\n    STA $D7\n    STA $D8\n" + registerPlace("qzt_p1", 0xD6);
    main += registerPlace("qzt_p3", 0xD3) + registerPlace("qzt_p3", 0xD3) + call("__qzc_release", 0xD3);
    main += printPlace("qzt_p1") + printPlace("qzt_p2") + printPlace("qzt_p3") + kMark;
    // both boxes' blocks are free again (the entries stay, as spares): the next two boxes take them
    main += newBoxAt(0xD0) + newBoxAt(0xD3);
    RuntimeRun run = runWeak(main);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "01:A004 01:A048 [01A004 01]01:A048 |[01A048 01]00:0000 00:0000 00:0000 |01:A004 01:A048 ");
}

TEST(WeakReferences, APlaceHoldingADyingObjectWalksNoChainOfIt) {
    // A dying object's head bytes may link the pending deallocs: here they lead to a block that
    // reads as an entry of the place. Unregistering the place leaves them alone.
    std::string main = newBoxAt(0xD0);
    main += "    LDA $D2\n    STA __bank_data_reg\n    LDA $D0\n    STA $C0\n    LDX $D1\n    STX $C1\n"
            "    LDY #56\n    LDA #<qzt_fake\n    STA ($C0),Y\n    INY\n    LDA #>qzt_fake\n    STA ($C0),Y\n"
            "    INY\n    LDA #$00\n    STA ($C0),Y\n    DEX\n    STX $C1\n    LDY #$FF\n    LDA #$FF\n    STA ($C0),Y\n"
            "    LDA #$00\n    STA __bank_data_reg\n";
    main += "    LDA $D0\n    STA qzt_p1\n    LDA $D1\n    STA qzt_p1+1\n    LDA $D2\n    STA qzt_p1+2\n";
    main += placeInAXY("qzt_p1") + "    JSR __qzc_weak_unregister\n";
    main += "    LDA $D2\n    STA __bank_data_reg\n    INC $C1\n    LDY #57\n    LDA ($C0),Y\n    SEC\n"
            "    SBC #>qzt_fake\n    PHA\n    LDA #$00\n    STA __bank_data_reg\n    PLA\n    JSR qzt_hex\n";
    RuntimeRun run = runWeak(main + "    RTS\nqzt_fake: .byte <qzt_p1, >qzt_p1, 0, 0, 0, 0\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "01:A004 00");
}

TEST(WeakReferences, AnObjectHeldPastItsHeaderByteIsKeptByAWeakPlace) {
    // Held 301 times, the object's header says $FE and the rest is in the overflow table: a weak
    // store takes it as any live object, and the place clears only when the last hold goes.
    std::string main = newBoxAt(0xD0) + repeat("__qzc_retain", 0xD0, 300, "up") + registerPlace("qzt_p1", 0xD0);
    main += printPlace("qzt_p1") + kMark + repeat("__qzc_release", 0xD0, 300, "down");
    main += printPlace("qzt_p1") + kMark + call("__qzc_release", 0xD0) + printPlace("qzt_p1");
    RuntimeRun run = runWeak(main);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "01:A004 01:A004 |01:A004 |[01A004 01]00:0000 ");
}

// `count` rounds of storing the box at $D0 into a weak place and 0 after it, then a new box.
std::string storeAndClear(unsigned count) {
    return newBoxAt(0xD0) + "    LDA #$00\n    STA $D6\n    STA $D7\n    STA $D8\n" +
           QZFormat("    LDA #$%02X\n    STA $CA\n    LDA #$%02X\n    STA $CB\n.round:\n", count & 0xFF, count >> 8) +
           registerPlace("qzt_p1", 0xD0) + registerPlace("qzt_p1", 0xD6) +
           "    LDA $CA\n    BNE .low\n    DEC $CB\n.low:\n    DEC $CA\n    LDA $CA\n    ORA $CB\n    BNE .round\n" +
           printPlace("qzt_p1") + newBoxAt(0xD3);
}

TEST(WeakReferences, StoringAnObjectAndZeroOverAndOverTakesNoMoreHeap) {
    // The entry a store of 0 lets go serves the next store: 40,000 rounds leave the heap as one
    // round does, and the next box lands where it lands after one.
    RuntimeRun once = runWeak(storeAndClear(1));
    RuntimeRun many = runWeak(storeAndClear(40000));
    EXPECT_EQ(once.status, 0) << once.err;
    EXPECT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(many.out, once.out);
    EXPECT_NE(once.out.find("00:0000 01:"), std::string::npos) << once.out;
}

// Asks the heap for `bytes` of payload and keeps the block's pointer at zero page `at`.
std::string allocAt(unsigned bytes, int at) {
    return QZFormat("    LDA #$%02X\n    LDX #$%02X\n    JSR _heap_alloc16\n    STA $%02X\n    STX $%02X\n    STY $%02X\n",
                    bytes & 0xFF, bytes >> 8, at, at + 1, at + 2);
}

std::string freeAt(int at) { return call("_heap_free", at); }

// The banks after the first taken whole, one block each.
const char* const kTakeTheOtherBanks =
    "    LDA #15\n    STA $CD\n.bank:\n    LDA #$FC\n    LDX #$2F\n    JSR _heap_alloc16\n    DEC $CD\n    BNE .bank\n";

TEST(WeakReferences, PlacesWithNoRoomForATableShareOneBucketUntilTheTableDoublesIntoTheHeap) {
    // The first bank holds the box, five 16-byte blocks and one block of the rest; the other
    // banks are taken whole. With the first 16-byte block freed, the first store's entry takes
    // it and the heap has no block for a table of any size: the table is one bucket outside the
    // heap. Two more blocks freed take two more entries (the third of them finds no room to
    // double the table into). The places are found in the one list: p2 leaves its object's
    // chain, so the death clears p1 and p3 alone.
    std::string main = newBoxAt(0xD0);
    for (int block = 0; block < 5; ++block) main += allocAt(12, 0xD9 + 3 * block);
    main += allocAt(0x2F68, 0xE8) + kTakeTheOtherBanks;
    main += freeAt(0xD9) + registerPlace("qzt_p1", 0xD0) + freeAt(0xDF) + freeAt(0xE5);
    main += registerPlace("qzt_p2", 0xD0) + registerPlace("qzt_p3", 0xD0) + kMark;
    main += placeInAXY("qzt_p2") + "    JSR __qzc_weak_unregister\n" + call("__qzc_release", 0xD0);
    main += printPlace("qzt_p1") + printPlace("qzt_p2") + printPlace("qzt_p3") + kMark;
    // The rest of the first bank freed (and p2, which has no entry, set to 0): the box's block
    // is taken again, the three entries come back from the spares, two more from the heap, and
    // at the fifth place the table doubles into the heap, right behind them, where the next box
    // would land otherwise.
    main += "    LDA #$00\n    STA qzt_p2\n    STA qzt_p2+1\n    STA qzt_p2+2\n" + freeAt(0xE8) + newBoxAt(0xD0);
    for (const char* place : {"qzt_p1", "qzt_p2", "qzt_p3", "qzt_p4", "qzt_places"}) {
        main += registerPlace(place, 0xD0);
    }
    main += newBoxAt(0xD3) + kMark;
    main += placeInAXY("qzt_p2") + "    JSR __qzc_weak_unregister\n";
    main += placeInAXY("qzt_p4") + "    JSR __qzc_weak_unregister\n" + call("__qzc_release", 0xD0);
    for (const char* place : {"qzt_p1", "qzt_p2", "qzt_p3", "qzt_p4", "qzt_places"}) main += printPlace(place);
    RuntimeRun run = runWeak(main);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "01:A004 |[01A004 01]00:0000 01:A004 00:0000 |01:A004 01:A0C4 |"
              "[01A004 01]00:0000 01:A004 00:0000 01:A004 00:0000 ");
}

// The stack page below S is painted; later, the deepest byte written since is printed as a
// depth below that S (the most what ran in between took, its calls included).
const char* const kPaintStack =
    "    TSX\n    STX $CC\n    LDA #$A5\n.paint:\n    STA $0100,X\n    DEX\n    BNE .paint\n    STA $0100\n";
const char* const kPrintStackDepth =
    "    LDX #$00\n.scan:\n    LDA $0100,X\n    CMP #$A5\n    BNE .found\n    INX\n    BNE .scan\n.found:\n"
    "    STX $C0\n    LDA $CC\n    SEC\n    SBC $C0\n    JSR qzt_hex\n";

// The first bank holds the box, a block of 36 bytes and one block of the rest; the other banks
// are taken whole. With the 36-byte block freed, the first store's entry takes 16 bytes of it
// and the place table of 4 buckets the last 20: the second store's entry has no room until the
// table goes back to the heap, its entry in the lone bucket. Its depth of hardware stack is
// printed between marks.
std::string tableTakesTheLastRoom() {
    std::string main = newBoxAt(0xD0) + allocAt(32, 0xD9) + allocAt(0x2F94, 0xE8) + kTakeTheOtherBanks;
    main += freeAt(0xD9) + registerPlace("qzt_p1", 0xD0) + kMark + kPaintStack;
    main += registerPlace("qzt_p2", 0xD0) + kPrintStackDepth + kMark;
    return main + printPlace("qzt_p1") + printPlace("qzt_p2") + kMark;
}

TEST(WeakReferences, AStoreWithNoRoomForItsEntryTakesTheRoomOfThePlaceTable) {
    // Both places are found in the lone bucket: p1 leaves its object's chain, so the death
    // clears p2 alone.
    std::string main = tableTakesTheLastRoom();
    main += placeInAXY("qzt_p1") + "    JSR __qzc_weak_unregister\n" + call("__qzc_release", 0xD0);
    main += printPlace("qzt_p1") + printPlace("qzt_p2");
    RuntimeRun run = runWeak(main);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "01:A004 |0C|01:A004 01:A004 |[01A004 01]01:A004 00:0000 ");
}

TEST(WeakReferences, AStoreStopsTheRunWhenEvenTheTableGivenBackLeavesNoRoomForItsEntry) {
    // The table of the lone bucket has no block to give: the third store's entry stops the run.
    std::string main = tableTakesTheLastRoom() + registerPlace("qzt_p3", 0xD0) + kMark;
    RuntimeRun run = runWeak(main);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "01:A004 |0C|01:A004 01:A004 |");
    EXPECT_EQ(run.err, "qz: heap out of memory\n");
}

TEST(WeakReferences, AStoreStopsTheRunWhenTheHeapHasNoRoomForItsEntry) {
    // The box and one block of the rest fill the first bank, the other banks are taken whole.
    std::string main = newBoxAt(0xD0) + allocAt(0x2FB8, 0xE8) + kTakeTheOtherBanks + kMark;
    main += registerPlace("qzt_p1", 0xD0) + kMark;
    RuntimeRun run = runWeak(main);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "01:A004 |");
    EXPECT_EQ(run.err, "qz: heap out of memory\n");
}

TEST(WeakReferences, StoresIntoTwoHundredPlacesTakeFifteenBytesOfHardwareStackAtMost) {
    // The stack page below S is painted before 200 places take the box (the place table doubles
    // twice on the way) and read after: the deepest byte written is the most a store takes,
    // its call included.
    std::string main = newBoxAt(0xD0);
    main += kPaintStack;
    main += "    LDA #<qzt_places\n    STA $CE\n    LDA #>qzt_places\n    STA $CF\n    LDA #200\n    STA $CD\n.round:\n"
            "    LDA $CE\n    STA $85\n    LDA $CF\n    STA $86\n    LDA #$00\n    STA $87\n" +
            call("__qzc_weak_register", 0xD0) +
            "    STA $C0\n    STX $C1\n    STY $C2\n    LDY #$00\n    LDA $C0\n    STA ($CE),Y\n    INY\n    LDA $C1\n"
            "    STA ($CE),Y\n    INY\n    LDA $C2\n    STA ($CE),Y\n    CLC\n    LDA $CE\n    ADC #$03\n    STA $CE\n"
            "    BCC .same_page\n    INC $CF\n.same_page:\n    DEC $CD\n    BNE .round\n";
    main += kPrintStackDepth + std::string(kMark);
    // the death clears all 200 places, the first and the last among them
    main += call("__qzc_release", 0xD0) + printPlace("qzt_places") + printPlace("qzt_places+597");
    RuntimeRun run = runWeak(main);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "01:A004 0F|[01A004 01]00:0000 00:0000 ");
}

}  // namespace
