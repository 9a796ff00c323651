/*
 * Splits a segment at the shadow ranges and builds the load segment that carries the cut-out
 * bytes. splitMainSegment sorts the bytes into main and shadow pieces; appendShadowStagingTo lays
 * out stub, descriptor table and payload one behind the other at the stage address and adds the
 * INITAD entry that starts the stub. The stub's operands and the table's addresses both rest on
 * kStubLength and the stage address, so they must change together.
 */
#include "assembler/ShadowStaging.h"

#include <algorithm>

#include "common/AssertionFailure.h"
#include "common/Format.h"

void QAShadowStaging::splitMainSegment(uint16_t origin, std::span<const uint8_t> bytes, const QAShadowRanges& ranges,
                                       uint16_t stageBase, std::vector<QAMainPiece>& mainPieces,
                                       std::vector<QAShadowPiece>& shadowPieces) {
    auto slice = [&](uint32_t from, uint32_t to) {  // inclusive addresses
        auto first = bytes.begin() + (from - origin);
        return QAImageBytes(first, first + (to - from + 1));
    };
    const uint32_t first = origin;
    const uint32_t last = first + uint32_t(bytes.size()) - 1;
    std::vector<std::pair<uint32_t, uint32_t>> clipped;
    if (stageBase != 0) {
        for (const auto& [start, end] : ranges) {
            QZ_REQUIRE_MSG(start <= end, "shadow range ends before it starts");
            if (end >= first && start <= last) clipped.emplace_back(std::max<uint32_t>(start, first), std::min<uint32_t>(end, last));
        }
    }
    if (clipped.empty()) {
        mainPieces.push_back({origin, QAImageBytes(bytes.begin(), bytes.end())});
        return;
    }
    std::stable_sort(clipped.begin(), clipped.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Overlapping ranges are cut where the previous one ended, so every address lands in exactly
    // one piece: a shadow address left in a main piece would be loaded under the ROM.
    uint32_t cursor = first;
    // Bytes at $B000-$DFFF with ranges $C000-$CFFF and $C800-$D7FF give main $B000-$BFFF, shadow
    // $C000-$CFFF, shadow $D000-$D7FF and main $D800-$DFFF.
    for (auto [start, end] : clipped) {
        if (end < cursor) continue;
        start = std::max(start, cursor);
        if (cursor < start) mainPieces.push_back({uint16_t(cursor), slice(cursor, start - 1)});
        shadowPieces.push_back({uint16_t(start), slice(start, end)});
        // The cursor has 32 bits because a range ending at $FFFF moves it to $10000, which ends
        // the split instead of wrapping to 0.
        cursor = end + 1;
    }
    if (cursor <= last) mainPieces.push_back({uint16_t(cursor), slice(cursor, last)});
}

QAImageBytes QAShadowStaging::copyStub(uint16_t stageBase) {
    const uint16_t table = uint16_t(stageBase + kStubLength);
    // The 17 bytes before the loop run once. Jumping behind LDX #$00 lets X run on from one
    // descriptor to the next.
    const uint16_t loop = uint16_t(stageBase + 17);
    const uint8_t tlo = table & 0xFF, thi = table >> 8;
    // SEI doesn't hold off NMIs, so NMIEN is cleared too: with the ROM out, the interrupt vectors
    // at $FFFA-$FFFF come from RAM. PHP keeps the caller's interrupt flag for the PLP at the end.
    QAImageBytes stub = {
        0x08,                    // PHP
        0x78,                    // SEI
        0xA9, 0x00,              // LDA #$00
        0x8D, 0x0E, 0xD4,        // STA NMIEN
        0xAD, 0x01, 0xD3,        // LDA PORTB
        0x29, 0xFE,              // AND #$FE: OS ROM off
        0x8D, 0x01, 0xD3,        // STA PORTB
        0xA2, 0x00,              // LDX #$00
    };
    // Outer loop: the six descriptor bytes into $C0-$C5.
    for (uint8_t zp = 0xC0; zp <= 0xC5; ++zp) {
        const uint8_t load[] = {0xBD, tlo, thi, 0x85, zp, 0xE8};  // LDA table,X; STA zp; INX
        stub.insert(stub.end(), std::begin(load), std::end(load));
    }
    // The branches are relative, so an instruction added or removed means new offsets: $23 skips
    // 35 bytes to done, and $E0 goes back 32 bytes to LDY #$00. Y stays 0, as the pointers
    // themselves advance. The countdown borrows from $C5 when $C4 is 0, so $0100 becomes $00FF.
    const uint8_t rest[] = {
        0xA5, 0xC4, 0x05, 0xC5,              // LDA $C4; ORA $C5: zero length ends the table
        0xF0, 0x23,                          // BEQ done
        0xA0, 0x00,                          // LDY #$00
        0xB1, 0xC0, 0x91, 0xC2,              // copy: LDA ($C0),Y; STA ($C2),Y
        0xE6, 0xC0, 0xD0, 0x02, 0xE6, 0xC1,  // advance the source
        0xE6, 0xC2, 0xD0, 0x02, 0xE6, 0xC3,  // advance the target
        0xA5, 0xC4, 0xD0, 0x02, 0xC6, 0xC5, 0xC6, 0xC4,  // count down the length
        0xA5, 0xC4, 0x05, 0xC5,              // LDA $C4; ORA $C5
        0xD0, 0xE0,                          // BNE copy
        0x4C, uint8_t(loop & 0xFF), uint8_t(loop >> 8),  // JMP to the next descriptor
        0xAD, 0x01, 0xD3, 0x09, 0x01, 0x8D, 0x01, 0xD3,  // done: OS ROM back on
        0xA9, 0x40, 0x8D, 0x0E, 0xD4,        // vertical-blank interrupts back on
        0x28, 0x60,                          // PLP; RTS
    };
    stub.insert(stub.end(), std::begin(rest), std::end(rest));
    return stub;
}

bool QAShadowStaging::appendShadowStagingTo(QAImageBytes& image, const std::vector<QAShadowPiece>& pieces,
                                            uint16_t stageBase, std::ostream& messages) {
    const uint64_t stage = stageBase;
    const uint64_t count = pieces.size();
    uint64_t payload = 0;
    for (const QAShadowPiece& piece : pieces) payload += piece.data.size();
    // The extra descriptor is the terminator. Two pieces make 109 + 18 = 127 bytes, so at stage
    // $4000 the first payload byte lies at $407F.
    const uint64_t header = kStubLength + kDescriptorLength * (count + 1);

    if (stage + header + payload > 0x8000) {
        messages << QZFormat(
            "qza: warning: shadow staging segment $%04X-$%04X extends %lu bytes into screen RAM at $8000. The XEX "
            "loader writes staging bytes there during load. The xl-shadow startup template clears screen RAM at "
            "boot after the staging stub finishes, so ANTIC won't read stale bytes — but tighter shadow code "
            "(`-O2` / `-O3`) would avoid the overlap entirely.\n",
            stage, stage + header + payload - 1, stage + header + payload - 0x8000);
    }
    if (count > kMaxPieces) {
        messages << QZFormat(
            "qza: shadow staging needs %lu descriptors, but the copy stub's table holds at most %lu. Merge "
            "adjacent .shadow_ranges or move less code into shadow RAM.\n",
            count, uint64_t(kMaxPieces));
        return false;
    }

    QAImageBytes table;
    uint64_t source = stage + header;
    for (const QAShadowPiece& piece : pieces) {
        // Tested before the cast to 16 bits, which would turn $10000 into 0. It covers where a
        // piece starts; the last piece's end is checked on the finished segment.
        if (source >= 0x10000) {
            messages << QZFormat(
                "qza: shadow staging payload at $%04X overflows 64 KB (would extend past $FFFF). Reduce "
                "shadow-region code size or move .shadow_stage lower.\n",
                stage);
            return false;
        }
        QAImageWriter::appendWord(table, uint16_t(source));
        QAImageWriter::appendWord(table, piece.target);
        QAImageWriter::appendWord(table, uint16_t(piece.data.size()));
        source += piece.data.size();
    }
    // The stub stops at a zero length, so a piece without bytes would cut off those behind it.
    table.insert(table.end(), kDescriptorLength, 0);

    QAImageBytes staging = copyStub(stageBase);
    // The table address in the stub and the sources above were worked out from kStubLength;
    // another size would shift them all.
    if (staging.size() != kStubLength) {
        messages << QZFormat("qza: internal: shadow copy stub size mismatch (got %lu, expected %lu)\n",
                             uint64_t(staging.size()), uint64_t(kStubLength));
        return false;
    }
    staging.insert(staging.end(), table.begin(), table.end());
    for (const QAShadowPiece& piece : pieces) staging.insert(staging.end(), piece.data.begin(), piece.data.end());
    if (stage + staging.size() - 1 > 0xFFFF) {
        messages << QZFormat(
            "qza: shadow staging payload at $%04X is %lu bytes, runs past $FFFF. Reduce shadow-region code size "
            "or pick a lower stage address.\n",
            stage, uint64_t(staging.size()));
        return false;
    }
    QAImageWriter::appendXexSegment(image, stageBase, staging);
    // A load segment for $02E2-$02E3 holding the stage address. It must follow the staging
    // segment, since the loader calls through INITAD as soon as it is filled.
    const uint8_t initad[] = {0xE2, 0x02, 0xE3, 0x02, uint8_t(stageBase & 0xFF), uint8_t(stageBase >> 8)};
    image.insert(image.end(), std::begin(initad), std::end(initad));
    return true;
}
