// The shadow split and the staging segment with its copy stub and descriptor table.
#include <gtest/gtest.h>

#include "SegmentFixture.h"
#include "assembler/ShadowStaging.h"
#include "assembler/XexWriter.h"
#include "common/AssertionFailure.h"

namespace {

// Each byte holds the low byte of `first` plus its index, wrapping from 0xFF to 0x00. For a
// segment at $2000 a byte therefore equals the low byte of its own address, so a piece cut at
// $20A0 has to begin with 0xA0, and a shifted copy shows up even when its length is right.
QAImageBytes counting(size_t length, uint8_t first = 0) {
    QAImageBytes bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(first + i);
    return bytes;
}

// Starts empty for each split; both vectors are filled through references, in the order the
// splitter emits pieces, and the tests index them in that order.
struct SplitResult {
    std::vector<QAMainPiece> main;
    std::vector<QAShadowPiece> shadow;
};

// The default stage is nonzero because a stage of 0 turns splitting off. The pieces are examined
// after the local `bytes` is gone, so they must hold their own data.
SplitResult split(uint16_t origin, size_t length, const QAShadowRanges& ranges, uint16_t stage = 0x6000) {
    QAImageBytes bytes = counting(length);
    SplitResult result;
    QAShadowStaging::splitMainSegment(origin, bytes, ranges, stage, result.main, result.shadow);
    return result;
}

// Range ends are inclusive: $2080-$209F is 32 bytes, which leaves $2000-$207F (0x80 bytes) and
// $20A0-$20FF (0x60 bytes) as main pieces.
TEST(ShadowSplit, RangeInsideSegmentGivesThreePieces) {
    SplitResult r = split(0x2000, 0x100, {{0x2080, 0x209F}});
    ASSERT_EQ(r.main.size(), 2u);
    EXPECT_EQ(r.main[0].start, 0x2000);
    EXPECT_EQ(r.main[0].data, counting(0x80));
    EXPECT_EQ(r.main[1].start, 0x20A0);
    EXPECT_EQ(r.main[1].data, counting(0x60, 0xA0));
    ASSERT_EQ(r.shadow.size(), 1u);
    EXPECT_EQ(r.shadow[0].target, 0x2080);
    EXPECT_EQ(r.shadow[0].data, counting(32, 0x80));
}

TEST(ShadowSplit, CasesWithoutOrAroundRanges) {
    // No stage address: nothing is split.
    SplitResult noStage = split(0x2000, 0x100, {{0x2080, 0x209F}}, 0);
    // The range does lie inside the segment here, so only the zero stage can explain the single
    // undivided piece.
    ASSERT_EQ(noStage.main.size(), 1u);
    EXPECT_EQ(noStage.main[0].data.size(), 0x100u);
    EXPECT_TRUE(noStage.shadow.empty());
    // A range that misses the segment.
    SplitResult miss = split(0x2000, 0x10, {{0x3000, 0x30FF}});
    ASSERT_EQ(miss.main.size(), 1u);
    EXPECT_TRUE(miss.shadow.empty());
    // A range that covers the whole segment leaves no main piece.
    SplitResult covered = split(0xC000, 0x20, {{0xBF00, 0xCFFF}});
    // The range starts below the segment and ends above it, so the shadow piece is clipped to the
    // segment: its target is $C000, not $BF00, and its length is 0x20. No empty main pieces are
    // left at either side.
    EXPECT_TRUE(covered.main.empty());
    ASSERT_EQ(covered.shadow.size(), 1u);
    EXPECT_EQ(covered.shadow[0].target, 0xC000);
    EXPECT_EQ(covered.shadow[0].data.size(), 0x20u);
}

// The higher range is listed first. The middle main piece runs from $2012 to $202F, which is 0x1E
// bytes, and can only come out right if the lower range is cut first.
TEST(ShadowSplit, DescendingRangesAreAppliedInAscendingOrder) {
    SplitResult r = split(0x2000, 0x40, {{0x2030, 0x2033}, {0x2010, 0x2011}});
    ASSERT_EQ(r.shadow.size(), 2u);
    EXPECT_EQ(r.shadow[0].target, 0x2010);
    EXPECT_EQ(r.shadow[1].target, 0x2030);
    ASSERT_EQ(r.main.size(), 3u);
    EXPECT_EQ(r.main[0].start, 0x2000);
    EXPECT_EQ(r.main[1].start, 0x2012);
    EXPECT_EQ(r.main[1].data.size(), 0x1Eu);
    EXPECT_EQ(r.main[2].start, 0x2034);
}

TEST(ShadowSplit, OverlappingRangesCutEveryAddressOnce) {
    // Bytes of a shadow address must never reach a main piece (the loader cannot write under the
    // ROM), and no address may travel twice.
    struct Case {
        QAShadowRanges ranges;
        std::vector<std::pair<uint16_t, size_t>> main, shadow;  // start/target and length
    };
    // The cases are a nested range, a partial overlap, a duplicate and two touching ranges. In the
    // partial overlap the second range gives only what the first left, $2031-$2040, or 0x10 bytes.
    // Touching ranges stay two shadow pieces, with no empty main piece between them.
    for (const Case& c : std::vector<Case>{
             {{{0x2010, 0x2050}, {0x2020, 0x2030}}, {{0x2000, 0x10}, {0x2051, 0x2F}}, {{0x2010, 0x41}}},
             {{{0x2010, 0x2030}, {0x2020, 0x2040}}, {{0x2000, 0x10}, {0x2041, 0x3F}}, {{0x2010, 0x21}, {0x2031, 0x10}}},
             {{{0x2010, 0x201F}, {0x2010, 0x201F}}, {{0x2000, 0x10}, {0x2020, 0x60}}, {{0x2010, 0x10}}},
             {{{0x2010, 0x201F}, {0x2020, 0x202F}}, {{0x2000, 0x10}, {0x2030, 0x50}}, {{0x2010, 0x10}, {0x2020, 0x10}}},
         }) {
        SplitResult r = split(0x2000, 0x80, c.ranges);
        std::vector<std::pair<uint16_t, size_t>> main, shadow;
        for (const QAMainPiece& piece : r.main) {
            main.emplace_back(piece.start, piece.data.size());
            // Checks the content as well as the length: the main piece at $2051 must begin with
            // 0x51.
            EXPECT_EQ(piece.data, counting(piece.data.size(), uint8_t(piece.start - 0x2000)));
        }
        for (const QAShadowPiece& piece : r.shadow) {
            shadow.emplace_back(piece.target, piece.data.size());
            EXPECT_EQ(piece.data, counting(piece.data.size(), uint8_t(piece.target - 0x2000)));
        }
        EXPECT_EQ(main, c.main) << c.ranges.front().second;
        EXPECT_EQ(shadow, c.shadow) << c.ranges.front().second;
    }
}

// A range whose end lies below its start raises an assertion failure instead of being treated as
// empty or swapped.
TEST(ShadowSplit, ReversedRangeIsAnInternalFault) {
    EXPECT_THROW(split(0x2000, 0x100, {{0x2080, 0x2070}}), QZAssertionFailure);
}

TEST(ShadowStaging, CopyStubIsTheFixed109ByteRoutine) {
    // The stub depends on its stage address, because it contains absolute addresses within itself.
    // The table follows it directly, so $6000 + 109 gives $606D, stored low byte first as 0x6D,
    // 0x60.
    QAImageBytes stub = QAShadowStaging::copyStub(0x6000);
    ASSERT_EQ(stub.size(), 109u);
    // Table at $606D, outer loop at $6011.
    EXPECT_EQ(QAImageBytes(stub.begin(), stub.begin() + 23),
              (QAImageBytes{0x08, 0x78, 0xA9, 0x00, 0x8D, 0x0E, 0xD4, 0xAD, 0x01, 0xD3, 0x29, 0xFE, 0x8D, 0x01,
                            0xD3, 0xA2, 0x00, 0xBD, 0x6D, 0x60, 0x85, 0xC0, 0xE8}));
    // Bytes 23 to 46 are not compared by this test; the checks resume at 47 and then run to the
    // end. The 0x11, 0x60 near the end is the outer loop's address.
    EXPECT_EQ(QAImageBytes(stub.begin() + 47, stub.begin() + 53), (QAImageBytes{0xBD, 0x6D, 0x60, 0x85, 0xC5, 0xE8}));
    EXPECT_EQ(QAImageBytes(stub.begin() + 53, stub.end()),
              (QAImageBytes{0xA5, 0xC4, 0x05, 0xC5, 0xF0, 0x23, 0xA0, 0x00, 0xB1, 0xC0, 0x91, 0xC2, 0xE6, 0xC0,
                            0xD0, 0x02, 0xE6, 0xC1, 0xE6, 0xC2, 0xD0, 0x02, 0xE6, 0xC3, 0xA5, 0xC4, 0xD0, 0x02,
                            0xC6, 0xC5, 0xC6, 0xC4, 0xA5, 0xC4, 0x05, 0xC5, 0xD0, 0xE0, 0x4C, 0x11, 0x60, 0xAD,
                            0x01, 0xD3, 0x09, 0x01, 0x8D, 0x01, 0xD3, 0xA9, 0x40, 0x8D, 0x0E, 0xD4, 0x28, 0x60}));
}

TEST(ShadowStaging, XexImageOfTheStagingExample) {
    SegmentList list;
    list.add(0x2000, counting(0x100));
    QAImageWriterSettings settings;
    settings.shadowRanges = {{0x2080, 0x209F}};
    settings.shadowStageBase = 0x6000;
    std::ostringstream messages;
    auto image = QAXexWriter::imageBytes(list.segments(), 0x2000, settings, messages);
    ASSERT_TRUE(image);
    // The staging segment ends at $6098, well below screen RAM at $8000, so no warning is due.
    EXPECT_EQ(messages.str(), "");

    QAImageBytes main1 = concat({{0x00, 0x20, 0x7F, 0x20}, counting(0x80)});
    QAImageBytes main2 = concat({{0xA0, 0x20, 0xFF, 0x20}, counting(0x60, 0xA0)});
    // The header's end address is inclusive: 109 stub bytes, 12 table bytes and 32 payload bytes
    // make 153, so the last byte is at $6098. The payload's source is $6000 + 109 + 12 = $6079.
    // The six zero bytes are the entry that closes the table.
    QAImageBytes staging = concat({{0x00, 0x60, 0x98, 0x60},
                                   QAShadowStaging::copyStub(0x6000),
                                   {0x79, 0x60, 0x80, 0x20, 0x20, 0x00},  // source, target, length
                                   {0, 0, 0, 0, 0, 0},
                                   counting(32, 0x80)});
    // Order matters: the loader calls through $02E2 as soon as that segment is loaded, so the
    // stub, table and payload must already be in memory. The start address $2000 goes to $02E0,
    // which is used once the whole file is loaded.
    QAImageBytes expected = concat({{0xFF, 0xFF}, main1, main2, staging, {0xE2, 0x02, 0xE3, 0x02, 0x00, 0x60},
                                    {0xE0, 0x02, 0xE1, 0x02, 0x00, 0x20}});
    EXPECT_EQ(*image, expected);
}

TEST(ShadowStaging, StageNearScreenRamWarnsButSucceeds) {
    QAImageBytes image;
    std::ostringstream messages;
    // The overlap is only a warning, so the call still returns true. $80A5 is one past the end,
    // and $80A5 - $8000 gives the 165 bytes in the message.
    ASSERT_TRUE(QAShadowStaging::appendShadowStagingTo(image, {{0xC000, QAImageBytes(300, 0xEA)}}, 0x7F00, messages));
    // $7F00 + 109 + 12 + 300 = $80A5.
    EXPECT_EQ(messages.str(),
              "qza: warning: shadow staging segment $7F00-$80A4 extends 165 bytes into screen RAM at $8000. The XEX "
              "loader writes staging bytes there during load. The xl-shadow startup template clears screen RAM at "
              "boot after the staging stub finishes, so ANTIC won't read stale bytes — but tighter shadow code "
              "(`-O2` / `-O3`) would avoid the overlap entirely.\n");
    // Four header bytes, the 421 staged bytes, then a six-byte segment that holds the stub's
    // address. The image began empty, so this also shows that the 0xFF, 0xFF file marker is not
    // added here.
    EXPECT_EQ(image.size(), 4 + 109 + 12 + 300 + 6u);
}

TEST(ShadowStaging, PayloadPastTopOfMemoryFails) {
    QAImageBytes image = {0xFF, 0xFF};
    std::ostringstream messages;
    // The payload's source, $FF00 + 121 = $FF79, still fits in 16 bits; it is the end of the
    // segment, $FF00 + 421, that passes $FFFF.
    EXPECT_FALSE(QAShadowStaging::appendShadowStagingTo(image, {{0xC000, QAImageBytes(300, 0xEA)}}, 0xFF00, messages));
    std::string text = messages.str();
    // A result of 0 from `rfind` with position 0 means the text starts with the warning, so the
    // screen RAM warning is written before the error.
    EXPECT_EQ(text.rfind("qza: warning: shadow staging segment $FF00-", 0), 0u);
    EXPECT_NE(text.find("qza: shadow staging payload at $FF00 is 421 bytes, runs past $FFFF. Reduce shadow-region "
                        "code size or pick a lower stage address.\n"),
              std::string::npos);
}

TEST(ShadowStaging, SourceAddressPast64KFails) {
    // Two pieces need an 18-byte table, so the first source is $FEF0 + 109 + 18 = $FF6F. Adding
    // 0x100 puts the second at $1006F, which no 16-bit table entry can hold, hence a different
    // message from the one for a payload that merely ends too high.
    std::vector<QAShadowPiece> pieces = {{0xC000, QAImageBytes(0x100, 1)}, {0xC100, QAImageBytes(1, 2)}};
    QAImageBytes image;
    std::ostringstream messages;
    EXPECT_FALSE(QAShadowStaging::appendShadowStagingTo(image, pieces, 0xFEF0, messages));
    EXPECT_NE(messages.str().find("qza: shadow staging payload at $FEF0 overflows 64 KB (would extend past $FFFF). "
                                  "Reduce shadow-region code size or move .shadow_stage lower.\n"),
              std::string::npos);
}

TEST(ShadowStaging, MorePiecesThanTheStubTableHoldsIsAnError) {
    std::vector<QAShadowPiece> pieces;
    // With the closing entry, 41 pieces take 42 * 6 = 252 table bytes, the most that a byte-wide
    // index can walk; one more piece would need 258. The two-byte pieces sit four bytes apart, so
    // no two are adjacent.
    for (int i = 0; i < 41; ++i) pieces.push_back({uint16_t(0xC000 + 4 * i), {0xEA, 0xEA}});
    QAImageBytes image;
    std::ostringstream messages;
    EXPECT_TRUE(QAShadowStaging::appendShadowStagingTo(image, pieces, 0x3000, messages));
    EXPECT_EQ(messages.str(), "");

    pieces.push_back({0xD000, {0xEA}});
    QAImageBytes refused = {0xFF, 0xFF};
    EXPECT_FALSE(QAShadowStaging::appendShadowStagingTo(refused, pieces, 0x3000, messages));
    // The same stream is reused, which works because the accepted call wrote nothing to it.
    EXPECT_EQ(messages.str(),
              "qza: shadow staging needs 42 descriptors, but the copy stub's table holds at most 41. Merge adjacent "
              ".shadow_ranges or move less code into shadow RAM.\n");
    // The count is checked before anything is appended, so a refused call leaves the caller's
    // image as it was.
    EXPECT_EQ(refused, (QAImageBytes{0xFF, 0xFF}));
}

}  // namespace
