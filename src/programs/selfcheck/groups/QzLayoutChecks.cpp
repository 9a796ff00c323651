// qz layout checks: the qz layout shipped in the support tree (when one can be found) and a
// synthetic copy of it written to a scratch file, both read with the layout reader and held
// against the same expectations; then the assembler's ".code_regions" guard, through four small
// sources assembled in-process.
#include <memory>
#include <optional>
#include <string>

#include "../CheckGroups.h"
#include "../CheckLayout.h"
#include "../CheckReport.h"
#include "../CheckSupport.h"
#include "assembler/Assembler.h"
#include "common/Files.h"
#include "target/MemoryModel.h"

namespace {

// The first candidate at which anything exists: the tree's own support, the one beside it, the
// installed one.
std::optional<std::string> findQzNewLnk() {
    // The first two paths are relative, so what they find depends on the working directory; the
    // absolute path is tried only when neither exists.
    for (const char* candidate : {"support/atari/layouts/qz.lnk", "../support/atari/layouts/qz.lnk",
                                  "/opt/qzc/support/atari/layouts/qz.lnk"})
        if (QZCheckEntryExists(candidate)) return std::string(candidate);
    // An empty result makes the group print a skip line instead of counting a failure.
    return std::nullopt;
}

// A null list counts as empty, so a layout without the key fails its count check and is never
// dereferenced.
size_t rangeCount(const QZSharedRangeList& ranges) { return ranges ? ranges->size() : 0; }

// The layout expectations on one model; returns the number that failed.
int32_t assertQzModel(const QZCheckModel& model) {
    QZCheckTally t;
    // Stops before the dereference below, so a layout that gave no model is reported once and not
    // once per expectation.
    if (!t.check(model != nullptr, "qz: model parses")) return t.failures();
    const QZMemoryModel& m = *model;
    t.value("qz: entry = $2400", m.entryAddress(), 0x2400);
    t.value("qz: system start = $2400", m.systemStart(), 0x2400);
    t.value("qz: system end = $3FFF", m.systemEnd(), 0x3FFF);
    t.value("qz: screen start = $4000", m.screenStart(), 0x4000);
    t.value("qz: screen end = $5FFF", m.screenEnd(), 0x5FFF);
    t.value("qz: two main regions", static_cast<int64_t>(rangeCount(m.mainRegionRanges())), 2);
    // The count check above has already recorded a wrong number; this test only keeps the indexing
    // in bounds. With three ranges the first two are still compared.
    if (rangeCount(m.mainRegionRanges()) >= 2) {
        const auto& main = *m.mainRegionRanges();
        t.value("qz: main range 0 start = $A000", main[0].start, 0xA000);
        t.value("qz: main range 0 end = $CFFF", main[0].end, 0xCFFF);
        t.value("qz: main range 1 start = $D800", main[1].start, 0xD800);
        t.value("qz: main range 1 end = $FFF9", main[1].end, 0xFFF9);
    }
    t.check(m.hasBanking(), "qz: [banking] present");
    t.value("qz: bank window start = $6000", m.bankWindowStart(), 0x6000);
    t.value("qz: bank window end = $9FFF", m.bankWindowEnd(), 0x9FFF);
    t.value("qz: two ZP var ranges", static_cast<int64_t>(rangeCount(m.zpVarsRanges())), 2);
    // Same guard as for the main ranges: fewer than two entries skip the four comparisons, and the
    // failed count stands for them.
    if (rangeCount(m.zpVarsRanges()) >= 2) {
        const auto& vars = *m.zpVarsRanges();
        t.value("qz: vars range 0 start = $8F", vars[0].start, 0x8F);
        t.value("qz: vars range 0 end = $AF", vars[0].end, 0xAF);
        t.value("qz: vars range 1 start = $C0", vars[1].start, 0xC0);
        t.value("qz: vars range 1 end = $FF", vars[1].end, 0xFF);
    }
    t.value("qz: tmp start = $8B", m.zpTmpStart(), 0x8B);
    t.value("qz: hp start = $8D", m.zpHPStart(), 0x8D);
    t.check(m.stackRangeSet(), "qz: [stack] range is set");
    t.value("qz: stack range start = $0500", m.stackRangeStart(), 0x0500);
    t.value("qz: stack range end = $07FF", m.stackRangeEnd(), 0x07FF);
    return t.failures();
}

// The values compared in assertQzModel must agree with this text, so a change to one needs the
// same change in the other. Both comma lists step around a gap: vars leaves out $B0-$BF, which
// runtime takes, and main leaves out $D000-$D7FF. The window $6000-$9FFF spans $4000 bytes, the
// same figure as pageSize.
const char kSyntheticQzLayout[] =
    "[zp]\n"
    "bankReg = $82-$84\n"
    "tmp     = $8B-$8C\n"
    "hp      = $8D-$8E\n"
    "vars    = $8F-$AF, $C0-$FF\n"
    "runtime = $B0-$BF\n"
    "[memory]\n"
    "system  = $2400-$3FFF\n"
    "screen  = $4000-$5FFF\n"
    "main    = $A000-$CFFF, $D800-$FFF9\n"
    "[banking]\n"
    "window    = $6000-$9FFF\n"
    "pageSize  = $4000\n"
    "registers = $82\n"
    "[stack]\n"
    "range   = $0500-$07FF\n"
    "grows   = up\n"
    "[entry]\n"
    "address = $2400\n";

// Unlike the shipped file, this copy has no skip: with no scratch path or no written file the
// model stays unset, and the parse check in assertQzModel fails.
int32_t syntheticLayoutFailures() {
    QZCheckModel model;
    {
        // A name of its own for every run, never a guessable one in /tmp.
        QZCheckScratchFile scratch("/tmp", "qzc-qznew-test-", ".lnk");
        // The file must be written and read inside this block, while the scratch object is alive;
        // the model is checked after that object is gone.
        if (!scratch.path().empty() && !QZWriteFileAtomically(scratch.path(), kSyntheticQzLayout))
            model = QZCheckReadLayout(scratch.path());
    }
    return assertQzModel(model);
}

struct AssemblyOutcome {
    bool producedSegments = false;
    bool namesRegionOverflow = false;  // some error text names the .code_regions overflow
};

// Each source gets its own assembler, so the errors searched here can come from that source alone.
AssemblyOutcome assembleGuardSource(const std::string& source, const std::string& filename) {
    QAAssembler assembler;
    AssemblyOutcome outcome;
    outcome.producedSegments = assembler.assembleSource(source, filename).has_value();
    for (const auto& error : assembler.errors()) {
        // Matches a fixed phrase of the assembler's message, in whichever error it stands;
        // rewording the message means changing this text too.
        if (error.find("exceeds the declared .code_regions") != std::string::npos) {
            outcome.namesRegionOverflow = true;
            break;
        }
    }
    return outcome;
}

// Forty zero bytes: "$00" and then 39 times ",$00".
std::string fortyZeroBytes() {
    std::string list = "$00";
    for (int i = 1; i < 40; ++i) list += ",$00";
    return list;
}

// The region is declared ahead of the origin and the data, and is the same for all four sources:
// $2000-$9BFF, or $7C00 bytes.
std::string guardSource(const std::string& org, const std::string& dataLine) {
    return ".code_regions $2000-$9BFF\n    .org " + org + "\n" + dataLine + "\n";
}

int32_t codeRegionGuardFailures() {
    QZCheckTally t;
    const std::string data = fortyZeroBytes();
    // Forty bytes from $9BF0 would end at $9C17: sixteen fit up to $9BFF and twenty-four fall
    // outside the region.
    const auto overrun = assembleGuardSource(guardSource("$9BF0", "_overrun: .byte " + data), "overrun.s");
    t.check(!overrun.producedSegments, "guard: assembly fails when data crosses screenStart");
    t.check(overrun.namesRegionOverflow, "guard: error names the .code_regions overflow");
    // The same forty bytes from $9000 end at $9027, so only the origin separates this case from
    // the failing one.
    const auto ok = assembleGuardSource(guardSource("$9000", "_ok: .byte " + data), "ok.s");
    t.check(ok.producedSegments, "guard: data inside the region assembles cleanly");
    // $8000 bytes from $2000 would reach $9FFF, $400 past the region's end, although the block
    // starts on its first byte.
    const auto spill = assembleGuardSource(guardSource("$2000", "_spill_main_1: .space $8000"), "spill.s");
    t.check(!spill.producedSegments, "spill guard: oversized .space spill fails the build");
    t.check(spill.namesRegionOverflow, "spill guard: error names the .code_regions overflow");
    // 300 bytes from $2000 end at $212B, well within the region.
    const auto spillOk = assembleGuardSource(guardSource("$2000", "_spill_main_1: .space 300"), "spillok.s");
    t.check(spillOk.producedSegments, "spill guard: in-region .space spill assembles cleanly");
    return t.failures();
}

int32_t runQzLayoutTests() {
    int32_t failures = 0;
    // Only a file that is absent is skipped; one that is found but gives no model counts as a
    // failure.
    if (const auto shipped = findQzNewLnk())
        failures += assertQzModel(QZCheckReadLayout(*shipped));
    else
        QZCheckPrint("  SKIP: qz.lnk not found on disk (synthetic parse below still covers the parser)\n");
    failures += syntheticLayoutFailures();
    failures += codeRegionGuardFailures();
    return failures;
}

}  // namespace

QZ_CHECK_GROUP(QzLayout, runQzLayoutTests);
