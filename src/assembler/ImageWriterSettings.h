// The assembler settings that the image writers read: the bank window and registers, the split
// data window, region C, the main region, the PORTB mask and the shadow ranges with their stage
// address. A value of 0 means "not given"; the writers substitute their defaults.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

struct QAImageWriterSettings {
    uint16_t bankWindowStart = 0;
    uint16_t bankWindowEnd = 0;
    uint16_t codeBankReg = 0;
    uint16_t dataBankReg = 0;
    bool hasSplitBanking = false;
    uint16_t dataWindowStart = 0;
    uint16_t dataWindowEnd = 0;
    uint16_t regCWindowStart = 0;
    uint16_t regCWindowEnd = 0;
    uint16_t regCBankRegLo = 0;
    uint16_t regCBankRegHi = 0;
    uint16_t mainRegionStart = 0;
    uint16_t mainRegionEnd = 0;
    uint8_t xeBankMask = 0;
    std::vector<std::pair<uint16_t, uint16_t>> shadowRanges;  // inclusive, as written
    uint16_t shadowStageBase = 0;
};
