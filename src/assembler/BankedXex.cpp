/*
 * Builds a loadable image in which bank switching happens during loading, by weaving small 6502
 * routines between the data segments. imageBytes sorts the segments into cloaked, banked and main
 * groups, then writes the shadow staging, the cloaked data, the banked data, the main pieces and
 * the run segment in that order. The order matters because a segment lands in whichever bank the
 * stubs before it have selected. selectStub and resetStub share lastHighByte_, a record of what
 * the stubs have stored so far, so they must be called in the order their stubs appear in the
 * image. An error abandons the whole image.
 */
#include "assembler/BankedXex.h"

#include "assembler/ShadowStaging.h"
#include "assembler/WindowPart.h"
#include "assembler/XexWriter.h"
#include "common/Format.h"

namespace {

// The longest stub built here is 11 bytes, so stubs occupy at most $03FD-$0407 while the file
// loads.
constexpr uint16_t kStubAddress = 0x03FD;
// mainRamStub spells this address out as the bytes $01 $D3, so the two must change together.
constexpr uint16_t kPortb = 0xD301;

// Zero stands for "not set", so a window bound or register passed through here cannot be placed at
// address 0.
uint16_t orDefault(uint16_t value, uint16_t fallback) { return value != 0 ? value : fallback; }

bool within(uint32_t address, uint32_t start, uint32_t end) { return start <= address && address <= end; }

}  // namespace

// The settings are copied, but the stream is held by reference and must outlive this object. The
// fields below hold the bounds and registers with defaults filled in; the split, region-C and
// PORTB values are read from settings_ directly.
QABankedXex::QABankedXex(const QAImageWriterSettings& settings, std::ostream& messages)
    : settings_(settings),
      messages_(messages),
      windowStart_(orDefault(settings.bankWindowStart, 0x4000)),
      windowEnd_(orDefault(settings.bankWindowEnd, 0x7FFF)),
      codeReg_(orDefault(settings.codeBankReg, 0x82)),
      dataReg_(orDefault(settings.dataBankReg, 0x83)),
      mainStart_(orDefault(settings.mainRegionStart, 0xA000)),
      mainEnd_(orDefault(settings.mainRegionEnd, 0xBFFF)) {}

// The caller must already have put an LDA in the buffer. Register $82 gives 85 82, and $D500 gives
// 8D 00 D5, low byte first.
size_t QABankedXex::emitBankRegStore(QAImageBytes& buffer, uint16_t registerAddress) {
    if (registerAddress < 0x100) {
        buffer.insert(buffer.end(), {0x85, uint8_t(registerAddress)});
        return 2;
    }
    buffer.insert(buffer.end(), {0x8D, uint8_t(registerAddress & 0xFF), uint8_t(registerAddress >> 8)});
    return 3;
}

// With mask $6C, whose set bits are 2, 3, 5 and 6, bank 5 (binary 0101) puts its bit 0 in bit 2
// and its bit 2 in bit 5, giving $24.
uint8_t QABankedXex::portbBankBits(int64_t bank, uint8_t mask) {
    uint8_t bits = 0;
    int bankBit = 0;
    for (int maskBit = 0; maskBit < 8; ++maskBit) {
        if (!(mask & (1u << maskBit))) continue;
        if (bankBit < 63 && (uint64_t(bank) >> bankBit) & 1) bits |= uint8_t(1u << maskBit);
        ++bankBit;
    }
    return bits;
}

QAImageBytes QABankedXex::mainRamStub() { return {0xAD, 0x01, 0xD3, 0x09, 0x10, 0x8D, 0x01, 0xD3, 0x60}; }

// The loader calls the stub as soon as the INITAD segment has loaded, so the stub's bytes must
// already be in place and must end in RTS to let loading go on. The second copy puts the same
// bytes at the same address.
void QABankedXex::appendStub(QAImageBytes& image, const QAImageBytes& stub) const {
    QAImageWriter::appendXexSegment(image, kStubAddress, stub);
    // Start $02E2 and end $02E3, then the stub address as data, each low byte first.
    const uint8_t initad[] = {0xE2, 0x02, 0xE3, 0x02, kStubAddress & 0xFF, kStubAddress >> 8};
    image.insert(image.end(), std::begin(initad), std::end(initad));
    QAImageWriter::appendXexSegment(image, kStubAddress, stub);
}

QAImageBytes QABankedXex::selectStub(Family family, int64_t bank, uint16_t splitRegister) {
    QAImageBytes stub;
    const uint8_t low = uint8_t(bank & 0xFF), high = uint8_t((bank >> 8) & 0xFF);
    switch (family) {
        case Family::Portb: {
            // Bit 4 is cleared along with the mask bits to let the CPU see the bank, and the other
            // PORTB bits keep their values. Mask $0C gives AND #$E3.
            const uint8_t mask = settings_.xeBankMask;
            stub = {0xAD, kPortb & 0xFF, kPortb >> 8,  // LDA PORTB
                    0x29, uint8_t(~(mask | 0x10)),     // AND #M
                    0x09, portbBankBits(bank, mask),   // ORA #B
                    0x8D, kPortb & 0xFF, kPortb >> 8};  // STA PORTB
            break;
        }
        case Family::RegionC:
            stub = {0xA9, low};
            emitBankRegStore(stub, settings_.regCBankRegLo);
            // A high register of 0 means there is none, and only the low byte of the bank is
            // stored.
            if (settings_.regCBankRegHi != 0) {
                stub.insert(stub.end(), {0xA9, high});
                emitBankRegStore(stub, settings_.regCBankRegHi);
            }
            break;
        case Family::Split:
            stub = {0xA9, low};
            emitBankRegStore(stub, splitRegister);
            break;
        case Family::Plain:
            stub = {0xA9, low};
            emitBankRegStore(stub, codeReg_);
            // An empty lastHighByte_ differs from any value, so the first plain stub of an image
            // stores the high byte even when it is 0. Later stubs skip the store while the byte
            // stays the same: banks 1 and 2 need it once, and bank $0101 needs it again.
            if (lastHighByte_ != high) {
                stub.insert(stub.end(), {0xA9, high});
                emitBankRegStore(stub, dataReg_);
                lastHighByte_ = high;
            }
            break;
    }
    stub.push_back(0x60);
    return stub;
}

// Stores 0 in the registers that the matching select stub set, with one LDA serving both stores.
// For PORTB it switches main RAM back in instead.
QAImageBytes QABankedXex::resetStub(Family family, uint16_t splitRegister) {
    if (family == Family::Portb) return mainRamStub();
    QAImageBytes stub = {0xA9, 0x00};
    switch (family) {
        case Family::RegionC:
            emitBankRegStore(stub, settings_.regCBankRegLo);
            if (settings_.regCBankRegHi != 0) emitBankRegStore(stub, settings_.regCBankRegHi);
            break;
        case Family::Split:
            emitBankRegStore(stub, splitRegister);
            break;
        case Family::Plain:
            emitBankRegStore(stub, codeReg_);
            // The data register is cleared only when it may hold something other than 0, and the
            // record is then set to 0 to match it for the next select stub.
            if (lastHighByte_ != 0) emitBankRegStore(stub, dataReg_);
            lastHighByte_ = 0;
            break;
        case Family::Portb:
            break;
    }
    stub.push_back(0x60);
    return stub;
}

std::optional<QAImageBytes> QABankedXex::imageBytes(const std::vector<QAImageSegment>& segments,
                                                    uint16_t entryPoint) {
    // Register contents are unknown when loading starts, so nothing may carry over from an earlier
    // image.
    lastHighByte_.reset();
    const uint8_t mask = settings_.xeBankMask;

    // Classification: cloaked (plain or numbered), banked (origin in the window), main.
    std::vector<QAImageSegment> plainCloaked, numberedCloaked, banked, main;
    // The cloaked flag is tested before the origin, so a cloaked segment inside the window is not
    // counted as a banked one and takes no bank page.
    for (const QAImageSegment& segment : segments) {
        if (segment.isCloaked)
            (segment.cloakedBankIndex < 0 ? plainCloaked : numberedCloaked).push_back(segment);
        else if (qaWindowPartOf(settings_, segment.origin) != QAWindowPart::Main)
            banked.push_back(segment);
        else
            main.push_back(segment);
    }
    if (QAImageWriter::reportPastTopOfMemory(main, messages_)) return std::nullopt;
    QAImageWriter::warnAboutOverlaps(main, messages_);
    std::vector<QAMainPiece> mainPieces;
    std::vector<QAShadowPiece> shadowPieces;
    for (const QAImageSegment& segment : main) {
        // Empty segments stop here.
        if (segment.data.empty()) continue;
        QAShadowStaging::splitMainSegment(segment.origin, segment.data, settings_.shadowRanges,
                                          settings_.shadowStageBase, mainPieces, shadowPieces);
    }

    QAImageBytes image = {0xFF, 0xFF};
    if ((mask != 0 && (!plainCloaked.empty() || !numberedCloaked.empty())) || !shadowPieces.empty())
        appendStub(image, mainRamStub());
    if (!shadowPieces.empty()) {
        if (!QAShadowStaging::appendShadowStagingTo(image, shadowPieces, settings_.shadowStageBase, messages_))
            return std::nullopt;
        // Main RAM is selected again after the staging, before any cloaked data loads.
        appendStub(image, mainRamStub());
    }

    // A cloaked image must stay inside the window; past its end lies screen RAM.
    auto cloakedOverflow = [&](const QAImageSegment& segment) -> std::optional<uint64_t> {
        // A segment whose last address equals windowEnd_ still fits; one ending at $8003 with the
        // window ending at $7FFF is 4 bytes over.
        if (segment.lastAddress() > windowEnd_) return segment.lastAddress() - windowEnd_;
        return std::nullopt;
    };
    if (mask == 0) {
        if (!plainCloaked.empty())
            messages_ << QZFormat(
                "qza: cloaked segments are only supported on xe-family targets (xeBankMask = 0); ignoring %lu "
                "segment(s)\n",
                uint64_t(plainCloaked.size()));
    } else {
        // These get no select stub and load into main RAM, as the stub above left it. They must
        // precede the numbered ones, which leave a bank selected.
        for (const QAImageSegment& segment : plainCloaked) {
            if (segment.data.empty()) continue;
            if (auto excess = cloakedOverflow(segment)) {
                messages_ << QZFormat(
                    "qza: cloaked image at $%04X is %lu bytes — overflows the cloaked bank window ($%04X-$%04X) "
                    "by %lu bytes into screen RAM. Reduce -fauto-cloak appetite or shrink the :cloaked "
                    "surface.\n",
                    segment.origin, uint64_t(segment.data.size()), windowStart_, windowEnd_, *excess);
                return std::nullopt;
            }
            QAImageWriter::appendXexSegment(image, segment.origin, segment.data);
        }
    }
    if (mask == 0) {
        if (!numberedCloaked.empty())
            messages_ << QZFormat(
                "qza: numbered-bank cloaked segments are only supported on xe-family targets (xeBankMask = 0); "
                "ignoring %lu segment(s)\n",
                uint64_t(numberedCloaked.size()));
    } else {
        for (const QAImageSegment& segment : numberedCloaked) {
            if (segment.data.empty()) continue;
            if (auto excess = cloakedOverflow(segment)) {
                messages_ << QZFormat(
                    "qza: cloaked bank-%d image at $%04X is %lu bytes — overflows the cloaked bank window "
                    "($%04X-$%04X) by %lu bytes into screen RAM.\n",
                    segment.cloakedBankIndex, segment.origin, uint64_t(segment.data.size()), windowStart_,
                    windowEnd_, *excess);
                return std::nullopt;
            }
            appendStub(image, selectStub(Family::Portb, segment.cloakedBankIndex, 0));
            QAImageWriter::appendXexSegment(image, segment.origin, segment.data);
        }
    }

    // Banked segments, each between its select and reset stubs. Bank pages count from 1, per
    // register family.
    const bool split = settings_.hasSplitBanking;
    const bool hasDataHalf = split && settings_.dataWindowStart != 0;
    // With a data window starting at $6000, the code half is $4000-$5FFF, or 8192 bytes. Without a
    // data half, code may fill the whole window.
    const uint32_t codeHalfEnd = hasDataHalf ? uint32_t(settings_.dataWindowStart) - 1 : windowEnd_;
    const uint64_t windowSize = uint64_t(windowEnd_) - windowStart_ + 1;
    const uint64_t codeHalfSize = uint64_t(codeHalfEnd) - windowStart_ + 1;
    const uint64_t dataHalfSize = uint64_t(settings_.dataWindowEnd) - settings_.dataWindowStart + 1;
    int64_t plainCounter = 1, splitCodeCounter = 1, splitDataCounter = 1, regionCCounter = 1;
    for (const QAImageSegment& segment : banked) {
        const QAWindowPart part = qaWindowPartOf(settings_, segment.origin);
        const bool inRegionC = part == QAWindowPart::RegionC;
        const bool isData = part == QAWindowPart::Data;
        // A reference, so the increments below advance the right family's count. Split segments in
        // the order code, data, code get pages 1, 1 and 2.
        int64_t& counter = inRegionC ? regionCCounter
                           : split   ? (isData ? splitDataCounter : splitCodeCounter)
                                     : plainCounter;
        const uint64_t length = segment.data.size();
        // An empty segment still uses up a page, which keeps the numbers of the segments after it
        // in step.
        if (length == 0) {
            ++counter;
            continue;
        }
        if (length > windowSize) {
            messages_ << QZFormat("qza: banked segment at $%04X is %lu bytes — exceeds the %luB bank page size\n",
                                  segment.origin, length, windowSize);
            return std::nullopt;
        }
        if (split && isData && length > dataHalfSize) {
            messages_ << QZFormat(
                "qza: banked data segment at $%04X is %lu bytes — exceeds the %luB split-bank data half "
                "($%04X-$%04X). Code likely overflowed the code half and bled into the data window; rebuild with "
                "-O3 (smaller main) or split the function across banks.\n",
                segment.origin, length, dataHalfSize, settings_.dataWindowStart, settings_.dataWindowEnd);
            return std::nullopt;
        }
        if (split && !isData && !inRegionC && length > codeHalfSize) {
            messages_ << QZFormat(
                "qza: banked code segment at $%04X is %lu bytes — exceeds the %luB split-bank code half "
                "($%04X-$%04X). The packer's size estimate drifted from qza's actual emit (often a long-branch "
                "rewrite inside a function); the segment overflows into the $83-selected data window where the "
                "per-bank XEX preload would put unrelated bytes at runtime, and JMP/JSR/branch into the overflow "
                "BRKs.\n",
                segment.origin, length, codeHalfSize, windowStart_, codeHalfEnd);
            return std::nullopt;
        }
        // Without split banking, the counter advances even past a segment with its own number:
        // unnumbered, numbered 7, unnumbered gives banks 1, 7 and 3.
        const int64_t bank = segment.bankNumber >= 0 ? (segment.bankNumber & 0xFFFF) : plainCounter;
        const int64_t page = (inRegionC || split) ? counter : bank;
        // A non-zero mask wins over the register families, whatever part of the window the segment
        // is in.
        const Family family = mask != 0   ? Family::Portb
                              : inRegionC ? Family::RegionC
                              : split     ? Family::Split
                                          : Family::Plain;
        const uint16_t splitRegister = isData ? dataReg_ : codeReg_;
        appendStub(image, selectStub(family, family == Family::Portb ? bank : page, splitRegister));
        QAImageWriter::appendXexSegment(image, segment.origin, segment.data);
        appendStub(image, resetStub(family, splitRegister));
        ++counter;
    }

    // Main pieces: those that start in the main region must end inside it.
    const uint64_t mainSize = uint64_t(mainEnd_) - mainStart_ + 1;
    for (const QAMainPiece& piece : mainPieces) {
        // The last address is computed in 64 bits so that it cannot wrap. A 32-byte piece at $BFF0
        // ends at $C00F, 16 bytes past a main region ending at $BFFF.
        const uint64_t last = uint64_t(piece.start) + piece.data.size() - 1;
        if (within(piece.start, mainStart_, mainEnd_) && last > mainEnd_) {
            messages_ << QZFormat(
                "qza: main code segment at $%04X is %lu bytes — overflows the %luB main region ($%04X-$%04X) by "
                "%lu bytes. The program will load under qzs (flat 64 KB) but crash on real hardware.\n",
                piece.start, uint64_t(piece.data.size()), mainSize, mainStart_, mainEnd_, last - mainEnd_);
            return std::nullopt;
        }
        QAImageWriter::appendXexSegment(image, piece.start, piece.data);
    }
    // The run segment closes the file, after all the data it depends on.
    QAXexWriter::appendRunSegment(image, entryPoint, segments);
    return image;
}
