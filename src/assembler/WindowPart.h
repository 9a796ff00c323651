// Where the banked image writer files a segment by its origin: main memory, the bank window (its
// code half when the window is split), the data half of a split window, or region C. Pass 2 asks
// the same question, so that no segment starts in one part and runs on into another.
#pragma once

#include <cstdint>

#include "assembler/ImageWriterSettings.h"

enum class QAWindowPart { Main, Code, Data, RegionC };

inline QAWindowPart qaWindowPartOf(const QAImageWriterSettings& settings, uint16_t origin) {
    auto within = [origin](uint16_t start, uint16_t end) { return start <= origin && origin <= end; };
    // a window that is not given is the writer's default, $4000-$7FFF
    const uint16_t start = settings.bankWindowStart != 0 ? settings.bankWindowStart : 0x4000;
    const uint16_t end = settings.bankWindowEnd != 0 ? settings.bankWindowEnd : 0x7FFF;
    if (!within(start, end)) return QAWindowPart::Main;
    const bool regionCActive = settings.regCWindowStart != 0 && settings.regCBankRegLo != 0;
    if (regionCActive && within(settings.regCWindowStart, settings.regCWindowEnd)) return QAWindowPart::RegionC;
    const bool hasDataHalf = settings.hasSplitBanking && settings.dataWindowStart != 0;
    if (hasDataHalf && within(settings.dataWindowStart, settings.dataWindowEnd)) return QAWindowPart::Data;
    return QAWindowPart::Code;
}
