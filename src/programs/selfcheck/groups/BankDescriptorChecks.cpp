// Bank descriptor checks: how a memory model turns its banking fields into bank descriptors,
// and how the layout reader fills the split and region-C fields. Five models are built field by
// field, the installed qz layout is read when there is one, and a region-C layout is read from
// a scratch file. Every check prints one line; a missing model reads as all zeros.
#include <memory>
#include <string>

#include "../CheckGroups.h"
#include "../CheckLayout.h"
#include "../CheckReport.h"
#include "../CheckSupport.h"
#include "common/Files.h"
#include "target/MemoryModel.h"

namespace {

// A model that reads as all zeros, flags off and no descriptor list: what a scenario whose
// reader returned nothing is checked against.
const QZMemoryModel& orEmpty(const QZCheckModel& model) {
    static const QZMemoryModel empty;
    return model ? *model : empty;
}

size_t bankCount(const QZMemoryModel& m) { return m.banks() ? m.banks()->size() : 0; }

// Descriptor `index`, or an all-zero descriptor when the list is absent or shorter.
QZBankDescriptor bank(const QZMemoryModel& m, size_t index) {
    if (!m.banks() || index >= m.banks()->size()) return QZBankDescriptor();
    return (*m.banks())[index];
}

int64_t kindOf(const QZBankDescriptor& b) { return static_cast<int64_t>(b.kind()); }
int64_t asValue(uint64_t v) { return static_cast<int64_t>(v); }

// The split code and data windows of scenarios 1 to 4; region C is set by the caller.
QZCheckModel splitModel(uint16_t dataWindowEnd) {
    auto m = std::make_shared<QZMemoryModel>();
    m->setHasBanking(true);
    m->setHasSplitBanking(true);
    m->setCodeWindowStart(0x4000);
    m->setCodeWindowEnd(0x5FFF);
    m->setCodeBankReg(0x82);
    m->setDataWindowStart(0x6000);
    m->setDataWindowEnd(dataWindowEnd);
    m->setDataBankReg(0x83);
    return m;
}

QZCheckModel regionCModel(uint16_t regCHi, uint64_t regCSpan) {
    auto m = splitModel(0x6FFF);
    m->setHasRegionCBanking(true);
    m->setRegCWindowStart(0x7000);
    m->setRegCWindowEnd(0x7FFF);
    m->setRegCPageSize(0x1000);
    m->setRegCBankRegLo(0x84);
    m->setRegCBankRegHi(regCHi);
    m->setRegCRegionSpan(regCSpan);
    m->deriveBackwardCompatFields();
    return m;
}

void splitScenario(QZCheckTally& t) {
    auto model = splitModel(0x7FFF);
    model->deriveBackwardCompatFields();
    const QZMemoryModel& m = *model;
    const QZBankDescriptor code = bank(m, 0), data = bank(m, 1);
    t.value("Split qz: banks[] has 2 entries", asValue(bankCount(m)), 2);
    t.value("Split qz: entry 0 is code", kindOf(code), 0);
    t.value("Split qz: code reg = $82", code.regAddrLo(), 0x82);
    t.value("Split qz: code 8-bit selector", code.regAddrHi(), 0);
    t.value("Split qz: code page = 8 KB", code.pageSize(), 0x2000);
    t.value("Split qz: code region default = 2 MB", asValue(code.regionSpan()), 0x200000);
    t.value("Split qz: code 256 pages", asValue(code.pageCount()), 256);
    t.check(!code.is16Bit(), "Split qz: code not 16-bit");
    t.value("Split qz: entry 1 is data", kindOf(data), 1);
    t.value("Split qz: data reg = $83", data.regAddrLo(), 0x83);
    t.value("Split qz: data page = 8 KB", data.pageSize(), 0x2000);
    t.value("Split qz: data region default = 2 MB", asValue(data.regionSpan()), 0x200000);
}

void regionCScenarios(QZCheckTally& t) {
    {
        auto model = regionCModel(0x85, 0x500000);
        const QZBankDescriptor ext = bank(*model, 2);
        t.value("qz-ext: banks[] has 3 entries", asValue(bankCount(*model)), 3);
        t.value("qz-ext: ext is data-typed", kindOf(ext), 1);
        t.value("qz-ext: ext reg lo = $84", ext.regAddrLo(), 0x84);
        t.value("qz-ext: ext reg hi = $85", ext.regAddrHi(), 0x85);
        t.check(ext.is16Bit(), "qz-ext: ext is 16-bit");
        t.value("qz-ext: ext page = 4 KB", ext.pageSize(), 0x1000);
        t.value("qz-ext: ext region = 5 MB", asValue(ext.regionSpan()), 0x500000);
        t.value("qz-ext: ext 1280 pages (5 MB / 4 KB)", asValue(ext.pageCount()), 1280);
    }
    {
        auto model = regionCModel(0x85, 0xD00000);
        t.value("16 MB HyperRAM: ext has 3328 pages", asValue(bank(*model, 2).pageCount()), 3328);
    }
    {
        auto model = regionCModel(0, 0);
        const QZBankDescriptor ext = bank(*model, 2);
        t.check(!ext.is16Bit(), "8-bit ext: not 16-bit");
        t.value("8-bit ext: default span = pageSize × 256 (1 MB)", asValue(ext.regionSpan()), 0x100000);
    }
}

void flatScenario(QZCheckTally& t) {
    auto model = std::make_shared<QZMemoryModel>();
    model->setHasBanking(false);
    model->deriveBackwardCompatFields();
    t.check(model->banks() == nullptr, "Flat layout: banks[] is nil");
}

// Skipped without a line when no layout is installed.
void installedLayoutScenario(QZCheckTally& t) {
    const std::string path = "/opt/qzc/support/atari/layouts/qz.lnk";
    if (!QZCheckEntryExists(path)) return;
    const QZCheckModel model = QZCheckReadLayout(path);
    const QZMemoryModel& m = orEmpty(model);
    t.check(model != nullptr, "qz.lnk parses");
    t.check(m.hasBanking(), "qz.lnk has banking");
    t.check(!m.hasSplitBanking(), "qz.lnk is single-window (not split)");
    t.check(!m.hasRegionCBanking(), "qz.lnk has no region C");
    t.value("code window start", m.bankWindowStart(), 0x6000);
    t.value("code window end (16 KB)", m.bankWindowEnd(), 0x9FFF);
    t.value("code page = 16 KB", m.bankPageSize(), 0x4000);
    t.value("code bank reg = $D5C0", m.codeBankReg(), 0xD5C0);
    t.value("data bank reg = $D5C1", m.dataBankReg(), 0xD5C1);
}

const char kRegionCLayout[] =
    "[zp]\n"
    "sp      = $89-$8A\n"
    "tmp     = $8B-$8C\n"
    "hp      = $8D-$8E\n"
    "bankReg = $82-$85\n"
    "vars    = $8F-$9F, $C0-$FF\n"
    "runtime = $B0-$BF\n"
    "[memory]\n"
    "system  = $2000-$3FFF\n"
    "main    = $A000-$BFFF\n"
    "screen  = $8000-$9FFF\n"
    "[banking]\n"
    "codeWindow    = $4000-$5FFF\n"
    "codeReg       = $82\n"
    "codeRegion    = $200000\n"
    "dataWindow    = $6000-$6FFF\n"
    "dataReg       = $83\n"
    "dataRegion    = $100000\n"
    "pageSize      = $1000\n"
    "regCWindow    = $7000-$7FFF\n"
    "regCPageSize  = $1000\n"
    "regCReg       = $84-$85\n"
    "regCRegion    = $500000\n"
    "[entry]\n"
    "address = $2000\n"
    "[startup]\n"
    "file    = qz.asm\n";

void regionCLayoutScenario(QZCheckTally& t) {
    QZCheckModel model;
    {
        // A name of its own for every run: a fixed or guessable name in /tmp could be taken over
        // by another user's file.
        QZCheckScratchFile scratch("/tmp", "qzc-pr0-test-", ".lnk");
        if (!scratch.path().empty() && !QZWriteFileAtomically(scratch.path(), kRegionCLayout))
            model = QZCheckReadLayout(scratch.path());
    }
    const QZMemoryModel& m = orEmpty(model);
    t.check(model != nullptr, "Parser: region-C .lnk parses");
    t.check(m.hasRegionCBanking(), "Parser: hasRegionCBanking set from regCWindow");
    t.value("Parser: regCWindow start", m.regCWindowStart(), 0x7000);
    t.value("Parser: regCWindow end", m.regCWindowEnd(), 0x7FFF);
    t.value("Parser: regCPageSize", m.regCPageSize(), 0x1000);
    t.value("Parser: regCReg lo from $84-$85", m.regCBankRegLo(), 0x84);
    t.value("Parser: regCReg hi from $84-$85", m.regCBankRegHi(), 0x85);
    t.value("Parser: regCRegion = 5 MB", asValue(m.regCRegionSpan()), 0x500000);
    t.value("Parser: codeRegion = 2 MB", asValue(m.codeRegionSpan()), 0x200000);
    t.value("Parser: dataRegion = 1 MB", asValue(m.dataRegionSpan()), 0x100000);
    t.value("Parser: banks[] has 3 entries", asValue(bankCount(m)), 3);
    t.check(bank(m, 2).is16Bit(), "Parser: third bank is 16-bit");
    t.value("Parser: third bank has 1280 pages (5 MB / 4 KB)", asValue(bank(m, 2).pageCount()), 1280);
}

int32_t runBankDescriptorTests() {
    QZCheckTally tally;
    splitScenario(tally);
    regionCScenarios(tally);
    flatScenario(tally);
    installedLayoutScenario(tally);
    regionCLayoutScenario(tally);
    return tally.failures();
}

}  // namespace

QZ_CHECK_GROUP(BankDescriptor, runBankDescriptorTests);
