// The assembler over any source text, then every image writer over what it assembled (in
// memory: nothing is written). The first byte picks the settings: banked or not, a bank
// window, shadow ranges and a PORTB mask, so the banked writer's paths are reached too.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "assembler/Assembler.h"
#include "assembler/BankedXex.h"
#include "assembler/PrgWriter.h"
#include "assembler/XexWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    const std::string source(reinterpret_cast<const char*>(data + 1), size - 1);

    QAAssembler assembler;
    QAImageWriterSettings settings;
    if (flags & 1) {
        assembler.setBankedMode(true);
        assembler.setBankWindowStart(0x4000);
        assembler.setBankWindowEnd(0x7FFF);
        settings.bankWindowStart = 0x4000;
        settings.bankWindowEnd = 0x7FFF;
    }
    if (flags & 2) settings.xeBankMask = 0x0C;
    if (flags & 4) {
        settings.shadowRanges = {{0xC000, 0xCFFF}};
        settings.shadowStageBase = 0x3000;
    }
    auto segments = assembler.assembleSource(source, "/nonexistent/fuzz.asm");
    if (!segments) return 0;
    assembler.generateListing();

    std::vector<QAImageSegment> views;
    for (const QASegment& segment : *segments)
        views.push_back({segment.origin, segment.data, segment.isCloaked, segment.cloakedBankIndex, segment.bankNumber});
    const uint16_t entry = segments->empty() ? 0x3400 : segments->front().origin;
    std::ostringstream messages;
    QAXexWriter::imageBytes(views, entry, settings, messages);
    QAPrgWriter::imageBytes(views, messages);
    QABankedXex(settings, messages).imageBytes(views, entry);
    return 0;
}
