// QZMemoryModel::generateMemoryMapDiagram: the picture printed by "-dl". A header naming the
// layout, a 50-column box with one row per occupied range in address order (the stack and heap
// notes after the first system or main region), then comment lines about banking, shadow mode
// and the entry address. Widths count characters (UTF-16 units), not bytes: the box characters
// and arrows are outside ASCII.
#include <algorithm>
#include <vector>

#include "common/Format.h"
#include "common/Paths.h"
#include "common/Utf.h"
#include "target/MemoryModel.h"

namespace {

// Characters between the two vertical bars. A range row spends 14 of them on " $XXXX-$XXXX  ",
// which leaves 36 for the label; the region-C selector label with its window, as in "region-C bank
// selector ($8000-$9FFF)", uses exactly 36. A longer label is not cut and pushes the right bar out
// of line.
constexpr size_t kBoxWidth = 50;
constexpr char16_t kTopLeft = u'\u250C', kTopRight = u'\u2510';
constexpr char16_t kTeeLeft = u'\u251C', kTeeRight = u'\u2524';
constexpr char16_t kBottomLeft = u'\u2514', kBottomRight = u'\u2518';
constexpr char16_t kVertical = u'\u2502', kHorizontal = u'\u2500';
constexpr char16_t kUpArrow = u'\u2191', kDownArrow = u'\u2193';

// Both ends are inclusive, so a single register is a row whose start equals its end.
struct Row {
    uint16_t start;
    uint16_t end;
    std::string label;
};

// The comparison comes before the subtraction because both values are unsigned: text wider than
// the box would otherwise wrap to a huge count. Such text gets no padding.
std::string padding(const std::string& text, size_t width) {
    size_t length = QZUtf16Length(text);
    return std::string(length < width ? width - length : 0, ' ');
}

// The line is built through "%C" because the box characters are UTF-16 units, which cannot be
// appended to a byte string directly.
std::string rule(char16_t left, char16_t right) {
    std::string line;
    for (size_t i = 0; i < kBoxWidth; ++i) line += QZFormat("%C", kHorizontal);
    return QZFormat("%@\n", QZFormat("# %C%@%C", left, line, right));
}

// Megabytes are used only for whole multiples: 2097152 gives "2 MB", while 1572864 gives "1536
// KB". Below the megabyte case the division drops the remainder, so 1500 bytes read as "1 KB".
std::string addressablePhrase(uint64_t bytes) {
    constexpr uint64_t kMB = 1048576;
    if (bytes >= kMB && bytes % kMB == 0) return QZFormat("%llu MB addressable", bytes / kMB);
    if (bytes < 1024) return QZFormat("%llu B addressable", bytes);
    return QZFormat("%llu KB addressable", bytes / 1024);
}

// A range counts as absent only when both ends are 0, the model's unset value. A zero-page range
// such as $0000-$000F therefore still gets its row.
bool eitherSet(uint16_t a, uint16_t b) { return a != 0 || b != 0; }

// The push order matters, since it decides how rows with equal starts are listed after the sort.
// Rows are neither merged nor checked for overlap, so one address may appear under several labels.
std::vector<Row> collectRows(const QZMemoryModel& m) {
    std::vector<Row> rows;
    if (eitherSet(m.zpSPStart(), m.zpSPEnd())) rows.push_back({m.zpSPStart(), m.zpSPEnd(), "qzc ZP: SP"});
    if (eitherSet(m.zpTmpStart(), m.zpTmpEnd())) rows.push_back({m.zpTmpStart(), m.zpTmpEnd(), "qzc ZP: tmp"});
    if (eitherSet(m.zpHPStart(), m.zpHPEnd())) rows.push_back({m.zpHPStart(), m.zpHPEnd(), "qzc ZP: HP"});
    if (eitherSet(m.zpRuntimeStart(), m.zpRuntimeEnd()))
        rows.push_back({m.zpRuntimeStart(), m.zpRuntimeEnd(), "runtime params (reserved)"});
    // With split banking the code and data selectors each get a one-address row naming the window
    // they switch, and these replace the general bank-select row.
    if (m.hasSplitBanking()) {
        rows.push_back({m.codeBankReg(), m.codeBankReg(),
                        QZFormat("code bank selector ($%04X-$%04X)", m.codeWindowStart(), m.codeWindowEnd())});
        rows.push_back({m.dataBankReg(), m.dataBankReg(),
                        QZFormat("data bank selector ($%04X-$%04X)", m.dataWindowStart(), m.dataWindowEnd())});
    } else if (eitherSet(m.zpBankRegStart(), m.zpBankRegEnd())) {
        rows.push_back({m.zpBankRegStart(), m.zpBankRegEnd(), "bank-select register"});
    }
    if (m.hasRegionCBanking() && m.regCBankRegLo() != 0) {
        // A high register of 0 means the selector is a single byte, so the row ends where it
        // starts. With $84 and $85 the row is $0084-$0085; with $84 alone it is $0084-$0084
        // instead of running down to 0.
        uint16_t end = m.regCBankRegHi() != 0 ? m.regCBankRegHi() : m.regCBankRegLo();
        rows.push_back({m.regCBankRegLo(), end,
                        QZFormat("region-C bank selector ($%04X-$%04X)", m.regCWindowStart(), m.regCWindowEnd())});
    }
    // A null list must be tested before it is dereferenced. An empty list is a set value but adds
    // no rows.
    if (m.zpVarsRanges()) {
        for (const QZAddressRange& r : *m.zpVarsRanges()) rows.push_back({r.start, r.end, "qzc ZP: vars"});
    }
    if (m.mainRegionRanges()) {
        for (const QZAddressRange& r : *m.mainRegionRanges()) rows.push_back({r.start, r.end, "Main region"});
    }
    if (eitherSet(m.systemStart(), m.systemEnd())) rows.push_back({m.systemStart(), m.systemEnd(), "System region"});
    if (eitherSet(m.screenStart(), m.screenEnd())) rows.push_back({m.screenStart(), m.screenEnd(), "Screen RAM"});
    // This test and the one for the plain bank window exclude each other, so a model shows either
    // the two split windows or the single one. Region C stands apart from both and depends on its
    // own flag.
    if (m.hasBanking() && m.hasSplitBanking()) {
        rows.push_back({m.codeWindowStart(), m.codeWindowEnd(), QZFormat("Code bank window (via $%02X)", m.codeBankReg())});
        rows.push_back({m.dataWindowStart(), m.dataWindowEnd(), QZFormat("Data bank window (via $%02X)", m.dataBankReg())});
    }
    if (m.hasRegionCBanking()) {
        std::string label = m.regCBankRegHi() != 0
                                ? QZFormat("Region C bank window (via $%02X/$%02X)", m.regCBankRegLo(), m.regCBankRegHi())
                                : QZFormat("Region C bank window (via $%02X)", m.regCBankRegLo());
        rows.push_back({m.regCWindowStart(), m.regCWindowEnd(), label});
    }
    if (m.hasBanking() && !m.hasSplitBanking()) {
        std::string label = "Bank window";
        // Only the first register is named, even if the list holds more. A zero-page address is
        // shown alone, as "via $82"; from $0100 upwards the mask follows, so address $D301 with
        // mask $1C reads "via $D301:$1C".
        if (m.bankRegisters() && !m.bankRegisters()->empty()) {
            const QZBankRegister& first = m.bankRegisters()->front();
            label = first.address < 0x100 ? QZFormat("Bank window (via $%02X)", first.address)
                                          : QZFormat("Bank window (via $%04X:$%02X)", first.address, first.mask);
        }
        rows.push_back({m.bankWindowStart(), m.bankWindowEnd(), label});
    }
    if (m.hasShadow() && m.trampolineStart() != 0)
        rows.push_back({m.trampolineStart(), m.trampolineEnd(), "NMI/IRQ trampoline stub"});
    // Rows with the same start keep the order above.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.start < b.start; });
    return rows;
}

std::string boxLine(const std::string& text) {
    return QZFormat("# %C%@%@%C\n", kVertical, text, padding(text, kBoxWidth), kVertical);
}

// The space after the note is counted in the padding too, which keeps the line at 50 characters. "
// Stack ↑ (after-code)" has 23, then come the space and 26 of padding. The arrow takes several
// bytes but counts as one character.
std::string noteLine(const std::string& note) {
    return QZFormat("# %C%@ %@%C\n", kVertical, note, padding(note + " ", kBoxWidth), kVertical);
}

std::string stackAndHeapNotes(const QZMemoryModel& m) {
    std::string stack;
    const auto& base = m.stackBase();
    // The two symbolic bases are printed as they stand. Any other value is taken as a starting
    // point, so "$2000" gives "(from $2000)", and an absent base gives "(from ?)".
    if (base && (*base == "after-code" || *base == "after-system")) {
        stack = QZFormat("   Stack %C (%@)", kUpArrow, *base);
    } else {
        stack = QZFormat("   Stack %C (from %@)", kUpArrow, base ? *base : std::string("?"));
    }
    std::string heap = QZFormat("   $%04X  Heap %C (grows down)", m.heapTop(), kDownArrow);
    return noteLine(stack) + noteLine(heap);
}

std::string splitNotes(const QZMemoryModel& m) {
    std::string out = "#\n# qz: independent bank windows.\n";
    auto windowLine = [&](uint16_t reg, uint16_t start, uint16_t end, uint64_t span, const char* what) {
        // The end is inclusive, hence the + 1. $4000-$5FFF is 8192 bytes, or 8 KB; with no span
        // set, 256 banks of that size make 2097152 bytes, printed as "2 MB addressable". A span
        // that is set replaces this product.
        uint64_t size = uint64_t(end) - start + 1;
        uint64_t bytes = span != 0 ? span : size * 256;
        return QZFormat("#   $%02X      selects $%04X-$%04X (%u KB %s),    %@\n", reg, start, end,
                        unsigned(size / 1024), what, addressablePhrase(bytes));
    };
    out += windowLine(m.codeBankReg(), m.codeWindowStart(), m.codeWindowEnd(), m.codeRegionSpan(), "code");
    out += windowLine(m.dataBankReg(), m.dataWindowStart(), m.dataWindowEnd(), m.dataRegionSpan(), "data");
    if (m.hasRegionCBanking()) {
        unsigned sizeKB = unsigned((uint64_t(m.regCWindowEnd()) - m.regCWindowStart() + 1) / 1024);
        // Region C has no computed fallback like the one in windowLine; a span of 0 is reported as
        // unset.
        std::string phrase = m.regCRegionSpan() != 0 ? addressablePhrase(m.regCRegionSpan()) : "span unset";
        // The spacing keeps the columns level: "$84/$85" plus two blanks is as wide as "$84" plus
        // six. Changing one format means changing the others, including the one in windowLine.
        if (m.regCBankRegHi() != 0) {
            out += QZFormat("#   $%02X/$%02X  selects $%04X-$%04X (%u KB regionC), %@\n", m.regCBankRegLo(),
                            m.regCBankRegHi(), m.regCWindowStart(), m.regCWindowEnd(), sizeKB, phrase);
            out += "#             (16-bit pair, conditionally reserved)\n";
        } else {
            out += QZFormat("#   $%02X      selects $%04X-$%04X (%u KB regionC), %@\n", m.regCBankRegLo(),
                            m.regCWindowStart(), m.regCWindowEnd(), sizeKB, phrase);
            out += "#             (conditionally reserved)\n";
        }
    }
    // This asks for a low register as well as the region-C flag, so a region without a selector is
    // left out of the callee-saved list. In each format the last operand is the code register, the
    // one _qcall swaps.
    if (m.hasRegionCBanking() && m.regCBankRegLo() != 0) {
        if (m.regCBankRegHi() != 0) {
            out += QZFormat("# $%02X and $%02X/$%02X are callee-saved; _qcall swaps $%02X only.\n", m.dataBankReg(),
                            m.regCBankRegLo(), m.regCBankRegHi(), m.codeBankReg());
        } else {
            out += QZFormat("# $%02X and $%02X are callee-saved; _qcall swaps $%02X only.\n", m.dataBankReg(),
                            m.regCBankRegLo(), m.codeBankReg());
        }
    } else {
        out += QZFormat("# $%02X is callee-saved; _qcall swaps $%02X only.\n", m.dataBankReg(), m.codeBankReg());
    }
    return out;
}

// The addresses here are literal text and do not come from the model, so they stay the same
// whatever windows the layout sets.
constexpr const char* kQzIntentNotes =
    "#\n"
    "# qz architectural intent: two independent 8 KB bank windows.\n"
    "#   $82 selects $4000-$5FFF (code half)\n"
    "#   $83 selects $6000-$7FFF (data half)\n"
    "# Current implementation uses a single 16 KB window via $82,\n"
    "# with $83 pinned to 0. The split is a deferred qz-fast-path\n"
    "# optimisation; the codegen, page tracker, simulator, and qza\n"
    "# all need updates before code can depend on $83 addressing\n"
    "# a different bank than $82.\n";

}  // namespace

std::string QZMemoryModel::generateMemoryMapDiagram() const {
    // The file name is shown only when the model is marked as loaded and also has a path;
    // otherwise the path is not dereferenced.
    std::string source = loadedFromLinkerScript_ && lnkPath_ ? QZPathLastComponent(*lnkPath_) : "(hardcoded)";
    std::string out = QZFormat("# %@ \u2014 %@\n#\n", source, name_ ? *name_ : std::string("unknown"));

    std::vector<Row> rows = collectRows(*this);
    out += rule(kTopLeft, kTopRight);
    bool notesWritten = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        out += boxLine(QZFormat(" $%04X-$%04X  %@", row.start, row.end, row.label));
        // A main row may carry the notes only when no system start is set; otherwise they wait for
        // the system row. The flag stops repeats: with main ranges at $2000 and $8000 and no
        // system region, only the $2000 row is followed by notes. With neither kind of row the
        // notes are omitted.
        bool carriesNotes = row.label.rfind("System region", 0) == 0 || (row.label == "Main region" && systemStart_ == 0);
        if (carriesNotes && !notesWritten) {
            out += stackAndHeapNotes(*this);
            notesWritten = true;
        }
        // Separators go between rows only. An empty model therefore prints just the top and bottom
        // rules.
        if (i + 1 < rows.size()) out += rule(kTeeLeft, kTeeRight);
    }
    out += rule(kBottomLeft, kBottomRight);
    out += "#\n";

    // The kind must already be settled, as deriveBackwardCompatFields does for parsed layouts.
    // Each kind other than XE is described as "ZP pair".
    if (hasBanking_) out += QZFormat("# Banking: %@.\n", kind_ == QZMemoryModelKind::XE ? "PORTB" : "ZP pair");
    // The split flag is tested before the kind, so a qz model with split windows gets its real
    // registers and not the fixed notes.
    if (hasSplitBanking_) {
        out += splitNotes(*this);
    } else if (kind_ == QZMemoryModelKind::QZ) {
        out += kQzIntentNotes;
    }
    if (hasShadow_) out += QZFormat("# Shadow mode: $%04X:$%02X.\n", shadowRegAddr_, shadowRegMask_);
    if (entryAddress_ != 0) out += QZFormat("# Entry: $%04X\n", entryAddress_);
    return out;
}
