/*
 * Tests QZMemoryModel as a plain store of layout settings, without any parsing. The checks cover
 * what an untouched model reports, values derived from other fields, and how mergeDefaultsFrom()
 * fills gaps from a base model. Many fields have no separate mark for being unset, so 0, false or
 * null stands for it, and the merge tests depend on that reading.
 */
#include <gtest/gtest.h>

#include "target/MemoryModel.h"

TEST(MemoryModel, NewModelHasNothingSet) {
    QZMemoryModel m;
    // The width reads as 2 although nothing was stored; the getter supplies that default.
    EXPECT_EQ(m.heapPointerWidth(), 2u);
    EXPECT_TRUE(m.cloakedRegions().empty());
    EXPECT_FALSE(m.hasCloakedRegion());
    EXPECT_EQ(m.cloakedStart(), 0);
    EXPECT_EQ(m.cloakedEnd(), 0);
    EXPECT_FALSE(m.isBanked());
    EXPECT_EQ(m.bankCount(), 0u);
    EXPECT_EQ(m.banks(), nullptr);
    EXPECT_EQ(m.zpVarsRanges(), nullptr);
    EXPECT_FALSE(m.name().has_value());
}

TEST(MemoryModel, BankCountFollowsKindAndSize) {
    struct Case { QZMemoryModelKind kind; uint64_t sizeKB; uint64_t banks; };
    // For XE, the banks are the memory above the first 64 KB in pieces of 16 KB: 320 gives (320 -
    // 64) / 16 = 16. Sizes of 64 KB or less must give 0, as the unsigned subtraction would wrap
    // around for 32. The other kinds have no such banks, whatever their size.
    const Case cases[] = {
        {QZMemoryModelKind::XE, 64, 0},   {QZMemoryModelKind::XE, 32, 0},
        {QZMemoryModelKind::XE, 128, 4},  {QZMemoryModelKind::XE, 320, 16},
        {QZMemoryModelKind::XE, 1088, 64}, {QZMemoryModelKind::QZ, 320, 0},
        {QZMemoryModelKind::XL, 320, 0},
    };
    for (const Case& c : cases) {
        QZMemoryModel m;
        m.setKind(c.kind);
        m.setSizeKB(c.sizeKB);
        EXPECT_EQ(m.bankCount(), c.banks) << "size " << c.sizeKB;
    }
    QZMemoryModel qz;
    qz.setKind(QZMemoryModelKind::QZ);
    // Being banked depends on the kind, not on the bank count, which is 0 for QZ.
    EXPECT_TRUE(qz.isBanked());
}

TEST(MemoryModel, CloakedAccessorsReadTheFirstRegion) {
    QZMemoryModel m;
    std::vector<QZCloakedRegion> regions{QZCloakedRegion::regionWithStart(0xA000, 0xAFFF, 2, "a"),
                                         QZCloakedRegion::regionWithStart(0xB000, 0xBFFF, -1, "b")};
    m.setCloakedRegions(regions);
    regions[0].setStart(1);  // the model holds its own copy
    EXPECT_TRUE(m.hasCloakedRegion());
    EXPECT_EQ(m.cloakedStart(), 0xA000);
    EXPECT_EQ(m.cloakedEnd(), 0xAFFF);
}

TEST(MemoryModel, MergeFillsOnlyUnsetFields) {
    QZMemoryModel base;
    base.setEntryAddress(0x2000);
    base.setHeapTop(0x3FFF);
    base.setHasBanking(true);
    base.setZpVarsRanges(QZMakeRangeList({{0x88, 0xAF}}));
    base.setMainRegionRanges(QZMakeRangeList({{0x2000, 0x9FFF}}));
    base.setStackBase("after-code");
    base.setName("base");
    base.setShadowRanges(QZMakeRangeList({{0xC000, 0xCFFF}}));
    base.setCloakedRegions({QZCloakedRegion::regionWithStart(1, 2, -1, "lib")});
    base.setKind(QZMemoryModelKind::XE);

    QZMemoryModel m;
    m.setEntryAddress(0x2400);
    m.setZpVarsRanges(QZMakeRangeList({}));  // empty counts as set
    // Expected from the merge: the entry address stays $2400 because it is not 0, and the heap top
    // is filled from the base. Name, shadow ranges, cloaked regions and kind are not taken over,
    // even though the base sets all of them.
    m.mergeDefaultsFrom(base);

    EXPECT_EQ(m.entryAddress(), 0x2400);
    EXPECT_EQ(m.heapTop(), 0x3FFF);
    EXPECT_TRUE(m.hasBanking());  // false reads as unset
    EXPECT_TRUE(m.zpVarsRanges()->empty());
    EXPECT_EQ(m.mainRegionRanges(), base.mainRegionRanges());  // shared, not copied
    EXPECT_EQ(m.stackBase(), "after-code");
    EXPECT_FALSE(m.name().has_value());
    EXPECT_EQ(m.shadowRanges(), nullptr);
    EXPECT_TRUE(m.cloakedRegions().empty());
    EXPECT_EQ(m.kind(), QZMemoryModelKind::XL);
}

TEST(MemoryModel, MergeStoresTheBaseWidthAsItsGetterReadsIt) {
    QZMemoryModel unset, wide;
    wide.setHeapPointerWidth(3);

    QZMemoryModel fresh;
    fresh.mergeDefaultsFrom(wide);
    EXPECT_EQ(fresh.heapPointerWidth(), 3u);

    // After merging a base without a width the receiver holds 2, so a later base cannot set 3.
    QZMemoryModel m;
    // The merge copies what the base's getter returns, so the default 2 is stored as if it had
    // been set. The order of merges therefore matters: with wide first, the result would be 3.
    m.mergeDefaultsFrom(unset);
    m.mergeDefaultsFrom(wide);
    EXPECT_EQ(m.heapPointerWidth(), 2u);
}

TEST(MemoryModel, ResetStackFieldsKeepsTheHeap) {
    QZMemoryModel m;
    m.setStackBase("after-code");
    m.setStackGrowsUp(true);
    m.setStackBank(3);
    // Bank 0 is a valid choice, so a separate flag has to say whether a bank was given.
    m.setStackBankSet(true);
    m.setStackRangeStart(0x500);
    m.setStackRangeEnd(0x7FF);
    m.setStackRangeSet(true);
    m.setHeapTop(0x9FFF);
    m.setHeapLow(0x8000);
    m.resetStackFields();
    EXPECT_FALSE(m.stackBase().has_value());
    EXPECT_FALSE(m.stackGrowsUp() || m.stackBankSet() || m.stackRangeSet());
    // The three numbers are unsigned, so their sum is 0 only if each of them was reset.
    EXPECT_EQ(m.stackBank() + m.stackRangeStart() + m.stackRangeEnd(), 0);
    EXPECT_EQ(m.heapTop(), 0x9FFF);
    EXPECT_EQ(m.heapLow(), 0x8000);
}

TEST(MemoryModel, RegisterOperands) {
    // Addresses up to $FF are written with two digits and larger ones with four, so $100 becomes
    // "$0100". Address 0 stands for no register and gives empty text, as the unset data register
    // shows below.
    const std::pair<uint16_t, const char*> cases[] = {
        {0, ""}, {0x82, "$82"}, {0xFF, "$FF"}, {0x100, "$0100"}, {0xD301, "$D301"}};
    for (auto [address, text] : cases) EXPECT_EQ(QZMemoryModel::formatRegisterOperand(address), text);
    QZMemoryModel m;
    m.setCodeBankReg(0xD5C0);
    m.setRegCBankRegLo(0x84);
    EXPECT_EQ(m.codeBankRegOperand(), "$D5C0");
    EXPECT_EQ(m.dataBankRegOperand(), "");
    EXPECT_EQ(m.regCBankRegLoOperand(), "$84");
}
