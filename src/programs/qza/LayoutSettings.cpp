/*
 * Turns the banking part of a parsed linker script into setter calls on the assembler. A layout
 * that cannot be read, or that declares no banking, returns before the first setter, so the
 * assembler and `banked` keep what the command line gave them.
 */
#include "programs/qza/LayoutSettings.h"

#include "assembler/Assembler.h"
#include "target/LinkerScriptParser.h"

std::optional<std::string> QzaLayoutSettings::apply(const std::string& path, QAAssembler& assembler, bool& banked) {
    auto read = QZLinkerScriptParser::parseFile(path);
    if (!read) return read.error().message;
    const QZMemoryModel& layout = *read.value();
    if (!layout.hasBanking()) return std::nullopt;  // a layout without banking changes nothing

    banked = true;
    assembler.setBankedMode(true);
    assembler.setBankWindowStart(layout.bankWindowStart());
    assembler.setBankWindowEnd(layout.bankWindowEnd());
    // Ranges collapse into one span, from the first range's start to the last one's end:
    // 0x2000-0x3FFF and 0x8000-0x9FFF give 0x2000 to 0x9FFF, gap included. The result therefore
    // depends on the list's order.
    if (const auto& ranges = layout.mainRegionRanges(); ranges && !ranges->empty()) {
        assembler.setMainRegionStart(ranges->front().start);
        assembler.setMainRegionEnd(ranges->back().end);
    }
    // A register of 0 is not passed on, so the assembler keeps the one it has.
    if (layout.codeBankReg() != 0) assembler.setCodeBankReg(layout.codeBankReg());
    if (layout.dataBankReg() != 0) assembler.setDataBankReg(layout.dataBankReg());
    // Without split banking here, a data window already set from the command line stays in force.
    if (layout.hasSplitBanking()) {
        assembler.setHasSplitBanking(true);
        assembler.setDataWindowStart(layout.dataWindowStart());
        assembler.setDataWindowEnd(layout.dataWindowEnd());
    }
    if (layout.hasRegionCBanking()) {
        assembler.setRegCWindowStart(layout.regCWindowStart());
        assembler.setRegCWindowEnd(layout.regCWindowEnd());
        assembler.setRegCBankRegLo(layout.regCBankRegLo());
        assembler.setRegCBankRegHi(layout.regCBankRegHi());
    }
    return std::nullopt;
}
