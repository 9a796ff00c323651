// The banked XEX image. The XEX loader knows nothing of banks, so every segment that belongs in
// the bank window is preceded by a tiny bank-select stub that the loader runs through INITAD
// (switching the segment's bank into the window) and followed by a bank-reset stub. Stubs load
// at $03FD and are written as: stub segment, INITAD segment, the same stub segment again.
//
// Two register families: bank-select registers that take a bank number (code/data registers,
// optionally a split code/data window and a region-C window with registers of its own), and the
// XE machines' PORTB, used when xeBankMask is non-zero.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "assembler/ImageWriter.h"
#include "assembler/ImageWriterSettings.h"

class QABankedXex {
public:
    QABankedXex(const QAImageWriterSettings& settings, std::ostream& messages);

    // The image bytes, or nullopt after an error printed on the message stream (an oversized
    // bank, cloaked or main segment, a failed staging block); overlapping main segments are
    // written with a warning, as the XEX writer does.
    std::optional<QAImageBytes> imageBytes(const std::vector<QAImageSegment>& segments, uint16_t entryPoint);

    // STA of A into the register: zero page ($85 rr) below $100, else absolute ($8D lo hi).
    // Returns the number of bytes appended.
    static size_t emitBankRegStore(QAImageBytes& buffer, uint16_t registerAddress);

    // The PORTB bits for bank `bank` under `mask`: bit i of the bank number goes to the i-th set
    // bit of the mask, counted from bit 0; bank bits beyond the mask's set bits are dropped.
    static uint8_t portbBankBits(int64_t bank, uint8_t mask);

    // LDA $D301; ORA #$10; STA $D301; RTS: the CPU sees main RAM in the window.
    static QAImageBytes mainRamStub();

private:
    enum class Family { Portb, RegionC, Split, Plain };

    void appendStub(QAImageBytes& image, const QAImageBytes& stub) const;
    QAImageBytes selectStub(Family family, int64_t bank, uint16_t splitRegister);
    QAImageBytes resetStub(Family family, uint16_t splitRegister);

    QAImageWriterSettings settings_;
    std::ostream& messages_;
    uint16_t windowStart_, windowEnd_;
    uint16_t codeReg_, dataReg_;
    uint16_t mainStart_, mainEnd_;
    std::optional<uint8_t> lastHighByte_;  // high bank byte last stored by a plain-register stub
};
