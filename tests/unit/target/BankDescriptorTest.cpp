// The bank-descriptor scenarios the self-check program runs, plus the kind derivation.
#include <gtest/gtest.h>

#include "target/LinkerScriptParser.h"
#include "target/MemoryModel.h"

namespace {

// Two adjacent 8 KB windows, each with its own selector register. Spans and page sizes stay unset,
// and the derivation is left to the caller, so a test can still change fields before it runs.
QZMemoryModel splitModel() {
    QZMemoryModel m;
    m.setHasBanking(true);
    m.setHasSplitBanking(true);
    m.setCodeWindowStart(0x4000);
    m.setCodeWindowEnd(0x5FFF);
    m.setCodeBankReg(0x82);
    m.setDataWindowStart(0x6000);
    m.setDataWindowEnd(0x7FFF);
    m.setDataBankReg(0x83);
    return m;
}

// Cuts the data window to $6000-$6FFF to make room for region C at $7000-$7FFF. A regHi of 0 gives
// an 8-bit selector, and a span of 0 asks for the default. The fields are derived before the
// return, so callers can read banks() at once.
QZMemoryModel regionCModel(uint16_t regHi, uint64_t span) {
    QZMemoryModel m = splitModel();
    m.setDataWindowEnd(0x6FFF);
    m.setHasRegionCBanking(true);
    m.setRegCWindowStart(0x7000);
    m.setRegCWindowEnd(0x7FFF);
    m.setRegCPageSize(0x1000);
    m.setRegCBankRegLo(0x84);
    m.setRegCBankRegHi(regHi);
    m.setRegCRegionSpan(span);
    m.deriveBackwardCompatFields();
    return m;
}

TEST(BankDescriptors, SplitWindowsWithDefaultSpans) {
    QZMemoryModel m = splitModel();
    m.deriveBackwardCompatFields();
    ASSERT_NE(m.banks(), nullptr);
    ASSERT_EQ(m.banks()->size(), 2u);
    const QZBankDescriptor& code = (*m.banks())[0];
    EXPECT_EQ(code.kind(), QZBankDescriptorKind::Code);
    EXPECT_EQ(code.regAddrLo(), 0x82);
    EXPECT_EQ(code.regAddrHi(), 0);
    // The window gives the page size, $5FFF - $4000 + 1 = 8192. With no span set, an 8-bit
    // selector reaches 256 pages: 256 * 8192 = 2097152.
    EXPECT_EQ(code.pageSize(), 8192);
    EXPECT_EQ(code.regionSpan(), 2097152u);
    EXPECT_EQ(code.pageCount(), 256u);
    EXPECT_FALSE(code.is16Bit());
    const QZBankDescriptor& data = (*m.banks())[1];
    EXPECT_EQ(data.kind(), QZBankDescriptorKind::Data);
    EXPECT_EQ(data.regAddrLo(), 0x83);
    EXPECT_EQ(data.pageSize(), 8192);
    EXPECT_EQ(data.regionSpan(), 2097152u);
    EXPECT_EQ(m.kind(), QZMemoryModelKind::QZ);
    EXPECT_EQ(m.name(), "qz");
}

TEST(BankDescriptors, RegionCWith16BitSelector) {
    QZMemoryModel m = regionCModel(0x85, 0x500000);
    ASSERT_EQ(m.banks()->size(), 3u);
    const QZBankDescriptor& ext = (*m.banks())[2];
    EXPECT_EQ(ext.kind(), QZBankDescriptorKind::Data);
    EXPECT_EQ(ext.regAddrLo(), 0x84);
    EXPECT_EQ(ext.regAddrHi(), 0x85);
    EXPECT_TRUE(ext.is16Bit());
    EXPECT_EQ(ext.pageSize(), 4096);  // the region-C page size, not the window's
    EXPECT_EQ(ext.regionSpan(), 5242880u);
    // 5242880 / 4096 = 1280 pages, more than the 256 that an 8-bit selector can reach.
    EXPECT_EQ(ext.pageCount(), 1280u);
    EXPECT_EQ((*m.banks())[1].pageSize(), 4096);  // data window $6000-$6FFF

    EXPECT_EQ((*regionCModel(0x85, 0xD00000).banks())[2].pageCount(), 3328u);
    // Without a span a 16-bit selector reaches 65536 pages.
    EXPECT_EQ((*regionCModel(0x85, 0).banks())[2].regionSpan(), 0x1000ull * 65536);
}

TEST(BankDescriptors, RegionCWith8BitSelectorDefaultsTo256Pages) {
    QZMemoryModel m = regionCModel(0, 0);
    const QZBankDescriptor& ext = (*m.banks())[2];
    EXPECT_FALSE(ext.is16Bit());
    // 256 * 4096 = 1048576: the default span follows the selector's width.
    EXPECT_EQ(ext.regionSpan(), 1048576u);
}

// The list holds just the regions that exist, so region C sits at index 0 here, not at index 2 as
// in the split layout.
TEST(BankDescriptors, RegionCAloneGivesOneDescriptor) {
    QZMemoryModel m;
    m.setHasBanking(true);
    m.setHasRegionCBanking(true);
    m.setRegCPageSize(0x1000);
    m.deriveBackwardCompatFields();
    ASSERT_EQ(m.banks()->size(), 1u);
    EXPECT_EQ((*m.banks())[0].kind(), QZBankDescriptorKind::Data);
}

// Layouts with neither split windows nor region C get a null list, not an empty one, so readers of
// banks() have to test for null first.
TEST(BankDescriptors, FlatAndSingleWindowLayoutsHaveNoList) {
    QZMemoryModel flat;
    flat.deriveBackwardCompatFields();
    EXPECT_EQ(flat.banks(), nullptr);
    EXPECT_EQ(flat.kind(), QZMemoryModelKind::XL);
    EXPECT_EQ(flat.name(), "xl");

    QZMemoryModel single;
    single.setHasBanking(true);
    single.setBankRegisters(QZMakeRegisterList({{0x82, 0xFF}}));
    single.deriveBackwardCompatFields();
    EXPECT_EQ(single.banks(), nullptr);
}

TEST(BankDescriptors, PageCountOfZeroPageSizeIsZero) {
    QZBankDescriptor bank;
    // The page size is left at its default, and the count has to come out as 0 instead of dividing
    // by it.
    bank.setRegionSpan(4096);
    EXPECT_EQ(bank.pageCount(), 0u);
}

TEST(BankDescriptors, KindFromRegisters) {
    // For an xe machine the size comes from the number of mask bits: 64 + 16 * 2^bits KB. $0C has
    // two bits, so 64 + 16 * 4 = 128; $EE has six, so 64 + 16 * 64 = 1088. A second register
    // beside $D301, an empty list or no list gives the qz kind with size 0.
    struct Case { QZRegisterList registers; bool listPresent; QZMemoryModelKind kind; uint64_t sizeKB; };
    const Case cases[] = {
        {{{0xD301, 0x0C}}, true, QZMemoryModelKind::XE, 128},
        {{{0xD301, 0xEE}}, true, QZMemoryModelKind::XE, 1088},
        {{{0x82, 0xFF}}, true, QZMemoryModelKind::QZ, 0},
        {{{0xD301, 0x0C}, {0x83, 0x0C}}, true, QZMemoryModelKind::QZ, 0},
        {{}, true, QZMemoryModelKind::QZ, 0},
        {{}, false, QZMemoryModelKind::QZ, 0},
    };
    for (const Case& c : cases) {
        QZMemoryModel m;
        m.setHasBanking(true);
        if (c.listPresent) m.setBankRegisters(QZMakeRegisterList(c.registers));
        m.deriveBackwardCompatFields();
        EXPECT_EQ(m.kind(), c.kind);
        EXPECT_EQ(m.sizeKB(), c.sizeKB);
        EXPECT_EQ(m.name(), c.kind == QZMemoryModelKind::XE ? "xe" : "qz");
    }
    // A PORTB register in a split layout does not make it an xe machine; names are kept.
    QZMemoryModel split = splitModel();
    split.setName("mine");
    // The same list gave the xe kind in the first case above, so the split flag decides here.
    split.setBankRegisters(QZMakeRegisterList({{0xD301, 0x0C}}));
    split.deriveBackwardCompatFields();
    EXPECT_EQ(split.kind(), QZMemoryModelKind::QZ);
    EXPECT_EQ(split.name(), "mine");
}

TEST(BankDescriptors, DerivationCanBeRepeated) {
    QZMemoryModel m = regionCModel(0x85, 0x500000);
    QZSharedBankList first = m.banks();
    m.deriveBackwardCompatFields();
    // Compares contents, so the second run may build a new list as long as its descriptors are
    // equal.
    EXPECT_EQ(*m.banks(), *first);
}

TEST(CloakedRegion, RegionWithStartCopiesItsId) {
    std::string id = "ext";
    auto region = QZCloakedRegion::regionWithStart(0xA000, 0xAFFF, 5, id);
    // Changing the caller's string afterwards shows that the region holds its own copy.
    id = "changed";
    EXPECT_EQ(region.regionId(), "ext");
    EXPECT_EQ(region.bankIndexEnd(), 5);
    EXPECT_EQ(QZCloakedRegion::regionWithStart(0, 0, -1, "x").bankIndexEnd(), -1);
}

// The region-C layout the self-check writes, read through the layout reader.
TEST(BankDescriptors, SplitRegionCLayoutThroughTheReader) {
    // The path is relative, so the test must run from the tree's root.
    auto read = QZLinkerScriptParser::parseFile("tests/fixtures/layouts/split-regc.lnk");
    ASSERT_TRUE(read.ok()) << read.error().message;
    const QZMemoryModel& m = *read.value();
    EXPECT_TRUE(m.hasRegionCBanking());
    EXPECT_EQ(m.regCWindowStart(), 0x7000);
    EXPECT_EQ(m.regCWindowEnd(), 0x7FFF);
    EXPECT_EQ(m.regCPageSize(), 0x1000);
    EXPECT_EQ(m.regCBankRegLo(), 0x84);
    EXPECT_EQ(m.regCBankRegHi(), 0x85);
    EXPECT_EQ(m.regCRegionSpan(), 0x500000u);
    EXPECT_EQ(m.codeRegionSpan(), 0x200000u);
    EXPECT_EQ(m.dataRegionSpan(), 0x100000u);
    ASSERT_NE(m.banks(), nullptr);
    ASSERT_EQ(m.banks()->size(), 3u);
    // Code has $200000 / $2000 = 256 pages. Data has $100000 / $1000 = 256 as well, its window
    // being half as large.
    EXPECT_EQ((*m.banks())[0].pageCount(), 256u);
    EXPECT_EQ((*m.banks())[1].pageCount(), 256u);
    EXPECT_TRUE((*m.banks())[2].is16Bit());
    EXPECT_EQ((*m.banks())[2].pageCount(), 1280u);
    // The split windows keep the single-window fields describing the whole area.
    EXPECT_EQ(m.bankWindowStart(), 0x4000);
    // Region C's window, from $7000 on, is not part of this area.
    EXPECT_EQ(m.bankWindowEnd(), 0x6FFF);
    EXPECT_EQ(*m.bankRegisters(), (QZRegisterList{{0x82, 0xFF}, {0x83, 0xFF}}));
}

}  // namespace
