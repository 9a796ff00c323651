// Region-C bank image checks: what the banked XEX writer puts into an image for split-bank
// layouts - the bank-select stubs the loader runs before each bank-window segment - for region C
// behind a 16-bit and an 8-bit selector, for several segments in one window, and for a layout
// without region C. Each image is written to a scratch file, searched for the stub bytes and
// removed again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../CheckGroups.h"
#include "../CheckReport.h"
#include "../CheckSupport.h"
#include "assembler/Assembler.h"
#include "common/Files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The index of the first place in data where the pattern occurs, or -1.
int64_t findBytes(const std::optional<Bytes>& data, const Bytes& pattern) {
    if (!data || data->size() < pattern.size()) return -1;
    for (size_t at = 0; at + pattern.size() <= data->size(); ++at) {
        if (std::equal(pattern.begin(), pattern.end(), data->begin() + static_cast<std::ptrdiff_t>(at)))
            return static_cast<int64_t>(at);
    }
    return -1;
}

struct RegionCLayout {
    uint16_t dataWindowEnd;
    bool hasRegionC;
    uint16_t regCHi;
};

struct Scenario {
    RegionCLayout layout;
    const char* source;
    const char* imageName;  // the start of the scratch image's name
    uint16_t entryPoint;
};

struct ScenarioImage {
    size_t segmentCount = 0;
    bool written = false;
    std::optional<Bytes> bytes;  // nothing when the image could not be read
};

void configure(QAAssembler& assembler, const RegionCLayout& layout) {
    assembler.setBankedMode(true);
    assembler.setHasSplitBanking(true);
    assembler.setCodeBankReg(0x82);
    assembler.setDataBankReg(0x83);
    assembler.setBankWindowStart(0x4000);
    assembler.setBankWindowEnd(0x7FFF);
    assembler.setDataWindowStart(0x6000);
    assembler.setDataWindowEnd(layout.dataWindowEnd);
    if (layout.hasRegionC) {
        assembler.setRegCWindowStart(0x7000);
        assembler.setRegCWindowEnd(0x7FFF);
        assembler.setRegCBankRegLo(0x84);
        assembler.setRegCBankRegHi(layout.regCHi);
    }
}

ScenarioImage buildImage(const Scenario& scenario) {
    QAAssembler assembler;
    configure(assembler, scenario.layout);
    const auto segments = assembler.assembleSource(scenario.source, "test.s");
    ScenarioImage image;
    image.segmentCount = segments ? segments->size() : 0;
    // A unique name in the temporary directory, so that two runs never share an image.
    QZCheckScratchFile scratch(QZTemporaryDirectory(), std::string(scenario.imageName) + "-", ".xex");
    if (scratch.path().empty()) return image;
    image.written =
        assembler.writeBankedXEX(segments.value_or(std::vector<QASegment>{}), scenario.entryPoint, scratch.path());
    if (image.written) {
        if (auto content = QZReadFile(scratch.path())) image.bytes = Bytes(content->begin(), content->end());
    }
    return image;
}

bool present(const ScenarioImage& image, const Bytes& pattern) { return findBytes(image.bytes, pattern) >= 0; }

const char kTwoWindowSource[] = "    .org $4000\n    LDA #$01\n    .org $7000\n    LDA #$02\n";

int32_t runRegionCBankTests() {
    QZCheckTally t;
    const Bytes regionCPage1 = {0xA9, 0x01, 0x85, 0x84, 0xA9, 0x00, 0x85, 0x85, 0x60};

    const auto sixteenBit = buildImage({{0x6FFF, true, 0x85}, kTwoWindowSource, "pr3-16bit", 0x4000});
    t.check(sixteenBit.segmentCount >= 2, "PR3: assembled both code and ext-window segments");
    t.check(sixteenBit.written, "PR3 16-bit: writeBankedXEX succeeded");
    t.check(present(sixteenBit, regionCPage1), "PR3 16-bit: 10-byte preload stub for region C present");

    const auto eightBit = buildImage({{0x6FFF, true, 0}, "    .org $7000\n    LDA #$03\n", "pr3-8bit", 0x7000});
    t.check(eightBit.written, "PR3 8-bit: writeBankedXEX succeeded");
    t.check(present(eightBit, {0xA9, 0x01, 0x85, 0x84, 0x60}), "PR3 8-bit: 5-byte preload stub present");
    t.check(!present(eightBit, {0xA9, 0x01, 0x85, 0x84, 0xA9}), "PR3 8-bit: no 16-bit prefix bytes follow");

    const auto counters = buildImage({{0x6FFF, true, 0x85},
                                      "    .org $4000\n    LDA #$10\n    .org $7000\n    LDA #$11\n"
                                      "    .org $7000\n    LDA #$12\n",
                                      "pr3-counter",
                                      0x4000});
    t.check(present(counters, {0xA9, 0x01, 0x85, 0x82, 0x60}), "PR3 counters: code segment got page 1 ($82)");
    t.check(present(counters, regionCPage1), "PR3 counters: first ext segment got page 1 ($84/$85)");
    t.check(present(counters, {0xA9, 0x02, 0x85, 0x84, 0xA9, 0x00, 0x85, 0x85, 0x60}),
            "PR3 counters: second ext segment got page 2 ($84/$85)");

    const auto legacy = buildImage({{0x7FFF, false, 0}, kTwoWindowSource, "pr3-legacy", 0x4000});
    t.check(legacy.written, "PR3 legacy: writeBankedXEX succeeded");
    t.check(present(legacy, {0xA9, 0x01, 0x85, 0x83, 0x60}), "PR3 legacy: $7000 segment routed through $83 (data)");
    t.check(!present(legacy, {0x85, 0x84}), "PR3 legacy: no $84 writes in stub bytes");
    return t.failures();
}

}  // namespace

QZ_CHECK_GROUP(RegionCBank, runRegionCBankTests);
