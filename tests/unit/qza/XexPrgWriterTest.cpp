// The plain XEX and PRG writers: framing, gaps, empty segments and overlapping segments.
#include <gtest/gtest.h>

#include "SegmentFixture.h"
#include "assembler/PrgWriter.h"
#include "assembler/XexWriter.h"

namespace {

// Hands made-up segment lists to the two image writers and compares the returned bytes and the
// text left in a message stream. A refused input gives an empty result, so tests assert that an
// image exists before reading it. The XEX tests pin a file that keeps segments apart, in the order
// added, with a run address at the end. The PRG tests pin one load address followed by a single
// sorted block with zeros in the gaps. That difference is why an overlap is a warning for XEX and
// an error for PRG. The settings object keeps its defaults throughout.
QAImageWriterSettings noBanking;

TEST(XexWriter, SmallProgramHasHeaderSegmentAndRunad) {
    SegmentList list;
    list.add(0x2000, {0xA9, 0x01, 0x60});
    std::ostringstream messages;
    auto image = QAXexWriter::imageBytes(list.segments(), 0x2000, noBanking, messages);
    ASSERT_TRUE(image);
    // After the two $FF bytes a segment is its first address, its last address and its data,
    // addresses low byte first. The end is inclusive: three bytes at $2000 give $2000 and $2002.
    // The final six bytes are a segment for $02E0-$02E1 holding the run address.
    EXPECT_EQ(*image, (QAImageBytes{0xFF, 0xFF, 0x00, 0x20, 0x02, 0x20, 0xA9, 0x01, 0x60, 0xE0, 0x02, 0xE1, 0x02,
                                    0x00, 0x20}));
    EXPECT_EQ(messages.str(), "");
}

TEST(XexWriter, NoBytesGivesHeaderAndRunadOnly) {
    SegmentList list;
    list.add(0x3000, {});
    std::ostringstream messages;
    // The run address differs from the segment's origin, so the closing $00, $34 can only have
    // come from this argument.
    auto image = QAXexWriter::imageBytes(list.segments(), 0x3400, noBanking, messages);
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, (QAImageBytes{0xFF, 0xFF, 0xE0, 0x02, 0xE1, 0x02, 0x00, 0x34}));
}

TEST(XexWriter, EmptySegmentLeavesNoTraceAndOrderIsKept) {
    SegmentList list;
    list.add(0x3000, {0x11});
    list.add(0x2800, {});
    list.add(0x2000, {0x22, 0x33});
    std::ostringstream messages;
    auto image = QAXexWriter::imageBytes(list.segments(), 0x3000, noBanking, messages);
    ASSERT_TRUE(image);
    // The $FF, $FF pair stands once at the front, not before each segment, and $3000 still
    // precedes $2000 because nothing is sorted.
    EXPECT_EQ(*image, (QAImageBytes{0xFF, 0xFF, 0x00, 0x30, 0x00, 0x30, 0x11, 0x00, 0x20, 0x01, 0x20, 0x22, 0x33,
                                    0xE0, 0x02, 0xE1, 0x02, 0x00, 0x30}));
}

// A XEX image loads its segments in order: a later one overwriting code is written as asked,
// with a warning naming both ranges.
TEST(XexWriter, OverlappingSegmentsAreWrittenWithAWarningNamingBothRanges) {
    SegmentList list;
    list.add(0x2000, 16, 0xEA);
    list.add(0x3000, 1, 0x00);
    // Shares just the byte $200F with the first segment, and the unrelated one at $3000 lies
    // between them, so comparing neighbours in the list would miss the clash.
    list.add(0x200F, 2, 0x60);
    std::ostringstream messages;
    auto image = QAXexWriter::imageBytes(list.segments(), 0x2000, noBanking, messages);
    ASSERT_TRUE(image);
    EXPECT_EQ(messages.str(), "qza: warning: segment $2000-$200F overlaps segment $200F-$2010\n");
    // Header 2, then 4 address bytes plus data for each segment (20, 5 and 6), then 6 for the run
    // address: 39 bytes, so nothing was merged or cut.
    EXPECT_EQ(image->size(), 2 + (4 + 16) + (4 + 1) + (4 + 2) + 6u);
    // The later segment comes after the earlier one, so it is what stays in memory.
    EXPECT_EQ(std::vector<uint8_t>(image->end() - 12, image->end() - 6),
              (std::vector<uint8_t>{0x0F, 0x20, 0x10, 0x20, 0x60, 0x60}));
}

// Loading INITAD once per init routine is how a XEX runs several of them; RUNAD may be set
// more than once too. Overlaps within $02E0-$02E3 pass without a word.
TEST(XexWriter, RepeatedInitAndRunAddressesPassSilently) {
    SegmentList list;
    list.add(0x02E2, {0x00, 0x30});
    list.add(0x02E2, {0x00, 0x31});
    list.add(0x02E0, {0x00, 0x20});
    // Covers RUNAD and INITAD in one go and so overlaps all three segments before it, yet stays
    // within the four exempt bytes.
    list.add(0x02E0, {0x00, 0x20, 0x00, 0x32});
    std::ostringstream messages;
    auto image = QAXexWriter::imageBytes(list.segments(), 0x2000, noBanking, messages);
    ASSERT_TRUE(image);
    EXPECT_EQ(messages.str(), "");
    // The header and two six-byte segments make 14 bytes. Both INITAD loads must survive in order,
    // or the routine at $3000 or $3100 would not be run.
    EXPECT_EQ(std::vector<uint8_t>(image->begin(), image->begin() + 14),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xE2, 0x02, 0xE3, 0x02, 0x00, 0x30, 0xE2, 0x02, 0xE3, 0x02, 0x00, 0x31}));
    // Sharing a byte past INITAD is an ordinary overlap again.
    SegmentList wider;
    wider.add(0x02E2, {0x00, 0x30, 0x00});
    // Both segments here reach $02E4, one byte past the exempt range, and that single shared byte
    // is enough for the warning.
    wider.add(0x02E0, {0x00, 0x20, 0x00, 0x31, 0x07});
    std::ostringstream warned;
    EXPECT_TRUE(QAXexWriter::imageBytes(wider.segments(), 0x2000, noBanking, warned));
    EXPECT_EQ(warned.str(), "qza: warning: segment $02E2-$02E4 overlaps segment $02E0-$02E4\n");
}

// A program that writes its own run address keeps it: nothing is appended after it.
TEST(XexWriter, ProgramsOwnRunAddressIsKept) {
    SegmentList list;
    list.add(0x2000, {0x60});
    // Differs from the $2000 passed to the writer, so the expected bytes show which of the two
    // wins.
    list.add(0x02E0, {0x00, 0x30});
    std::ostringstream messages;
    auto image = QAXexWriter::imageBytes(list.segments(), 0x2000, noBanking, messages);
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, (QAImageBytes{0xFF, 0xFF, 0x00, 0x20, 0x00, 0x20, 0x60, 0xE0, 0x02, 0xE1, 0x02, 0x00, 0x30}));
    // One segment running across $02E0 counts too; INITAD alone, or a banked segment, does not.
    SegmentList across;
    // Four bytes from $02DE end at $02E1, so the last two are the run address. The size of 10
    // leaves no room for an appended six-byte segment.
    across.add(0x02DE, {1, 2, 0x00, 0x31});
    auto image2 = QAXexWriter::imageBytes(across.segments(), 0x2000, noBanking, messages);
    ASSERT_TRUE(image2);
    EXPECT_EQ(image2->size(), 2u + 4u + 4u);
    SegmentList init;
    init.add(0x02E2, {0x00, 0x30});
    auto image3 = QAXexWriter::imageBytes(init.segments(), 0x2000, noBanking, messages);
    ASSERT_TRUE(image3);
    // With just INITAD written, the passed address $2000 is still appended as the last six bytes.
    EXPECT_EQ(QAImageBytes(image3->end() - 6, image3->end()), (QAImageBytes{0xE0, 0x02, 0xE1, 0x02, 0x00, 0x20}));
}

TEST(XexWriter, BankAndCloakedSegmentsMayShareTheWindow) {
    SegmentList list;
    list.add(0x4000, {0x01}).bankNumber = 1;
    list.add(0x4000, {0x02}).bankNumber = 2;
    list.add(0x4000, {0x03}).isCloaked = true;
    std::ostringstream messages;
    auto image = QAXexWriter::imageBytes(list.segments(), 0x4000, noBanking, messages);
    ASSERT_TRUE(image);
    // Three one-byte segments take 5 bytes each, between the 2-byte header and the 6-byte run
    // address. The total of 23 also shows that these settings add no bytes for bank switching.
    EXPECT_EQ(image->size(), 2 + 3 * 5 + 6u);
}

TEST(PrgWriter, SegmentsAreSortedAndGapsZeroFilled) {
    SegmentList list;
    list.add(0x3000, {0xAA, 0xBB});
    list.add(0x1000, {0xCC});
    std::ostringstream messages;
    auto image = QAPrgWriter::imageBytes(list.segments(), messages);
    ASSERT_TRUE(image);
    // The gap runs from $1001 to $2FFF, which is $1FFF or 8191 bytes. This has to be an ASSERT,
    // because the checks below index up to the last byte.
    ASSERT_EQ(image->size(), 2 + 1 + 8191 + 2u);
    EXPECT_EQ((*image)[0], 0x00);
    EXPECT_EQ((*image)[1], 0x10);
    EXPECT_EQ((*image)[2], 0xCC);
    EXPECT_TRUE(std::all_of(image->begin() + 3, image->begin() + 3 + 8191, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ((*image)[3 + 8191], 0xAA);
    EXPECT_EQ((*image)[4 + 8191], 0xBB);
}

TEST(PrgWriter, EmptySegmentsLeaveNoTrace) {
    SegmentList list;
    list.add(0x0801, {0x01, 0x02});
    // Lies beyond the real data: if it counted, the block would be stretched with zeros towards
    // $0900 instead of ending at $0803.
    list.add(0x0900, {});
    list.add(0x0803, {0x03});
    std::ostringstream messages;
    auto image = QAPrgWriter::imageBytes(list.segments(), messages);
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, (QAImageBytes{0x01, 0x08, 0x01, 0x02, 0x03}));
}

// One contiguous block cannot hold two values for a byte: PRG keeps refusing overlaps.
TEST(PrgWriter, OverlappingSegmentsAreAnError) {
    SegmentList list;
    // The XEX writer takes this same INITAD pair silently; here there is no exemption, and the
    // message lacks the word "warning".
    list.add(0x02E2, {0x00, 0x30});
    list.add(0x02E2, {0x00, 0x31});
    std::ostringstream messages;
    EXPECT_FALSE(QAPrgWriter::imageBytes(list.segments(), messages));
    EXPECT_EQ(messages.str(), "qza: segment $02E2-$02E3 overlaps segment $02E2-$02E3\n");
}

TEST(PrgWriter, NoBytesAtAllFails) {
    SegmentList list;
    list.add(0x2000, {});
    std::ostringstream messages;
    EXPECT_FALSE(QAPrgWriter::imageBytes(list.segments(), messages));
    // An empty list and a list of empty segments both fail, since neither offers a load address to
    // start the block with.
    EXPECT_FALSE(QAPrgWriter::imageBytes({}, messages));
}

TEST(PrgWriter, OverlappingOrSameOriginSegmentsAreAnError) {
    struct Case {
        uint16_t secondOrigin;
        const char* message;
    };
    // The second segment starts inside, level with and just below the first. The last case shows
    // that the message names the segments in the order added, not by address: $2000 comes first
    // although $1FFF is lower.
    for (const Case& c : {Case{0x2001, "qza: segment $2000-$2003 overlaps segment $2001-$2002\n"},
                          Case{0x2000, "qza: segment $2000-$2003 overlaps segment $2000-$2001\n"},
                          Case{0x1FFF, "qza: segment $2000-$2003 overlaps segment $1FFF-$2000\n"}}) {
        SegmentList list;
        list.add(0x2000, 4, 0xEA);
        list.add(c.secondOrigin, 2, 0x60);
        std::ostringstream messages;
        EXPECT_FALSE(QAPrgWriter::imageBytes(list.segments(), messages)) << c.secondOrigin;
        EXPECT_EQ(messages.str(), c.message);
    }
}

TEST(PrgWriter, BanksSharingTheWindowCannotBeOneBlock) {
    // Unlike a XEX image, a PRG image has no way to load two banks at one address.
    SegmentList list;
    list.add(0x4000, {0x01}).bankNumber = 1;
    list.add(0x4000, {0x02}).bankNumber = 2;
    std::ostringstream messages;
    EXPECT_FALSE(QAPrgWriter::imageBytes(list.segments(), messages));
    // A one-byte segment prints the same address twice because ends are inclusive, and the bank
    // numbers do not appear in the text.
    EXPECT_EQ(messages.str(), "qza: segment $4000-$4000 overlaps segment $4000-$4000\n");
}

TEST(PrgWriter, AdjacentSegmentsAreNotOverlapping) {
    SegmentList list;
    // Added out of order on purpose: after sorting, $2000-$2001 ends right before $2002, and a
    // check that took the end as exclusive and compared it inclusively would refuse this.
    list.add(0x2002, {0x03});
    list.add(0x2000, {0x01, 0x02});
    std::ostringstream messages;
    auto image = QAPrgWriter::imageBytes(list.segments(), messages);
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, (QAImageBytes{0x00, 0x20, 0x01, 0x02, 0x03}));
}

}  // namespace

namespace {

TEST(ImageWriters, SegmentRunningPastTopOfMemoryIsAnError) {
    SegmentList list;
    list.add(0xFFFE, {1, 2, 3});
    std::ostringstream xexMessages, prgMessages;
    EXPECT_FALSE(QAXexWriter::imageBytes(list.segments(), 0xFFFE, noBanking, xexMessages));
    // The last address is $FFFE + 2 = $10000, printed with five digits. Held in 16 bits it would
    // wrap to $0000 and the overrun would go unnoticed.
    EXPECT_EQ(xexMessages.str(), "qza: segment $FFFE-$10000 runs past $FFFF\n");
    EXPECT_FALSE(QAPrgWriter::imageBytes(list.segments(), prgMessages));
    EXPECT_EQ(prgMessages.str(), "qza: segment $FFFE-$10000 runs past $FFFF\n");

    // The boundary from the other side: two bytes end on the last valid address and must be
    // accepted.
    SegmentList top;
    top.add(0xFFFE, {1, 2});  // ends exactly at $FFFF
    EXPECT_TRUE(QAXexWriter::imageBytes(top.segments(), 0xFFFE, noBanking, xexMessages));
}

}  // namespace
