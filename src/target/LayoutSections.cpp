// One handler per layout section. A key that a section does not know, or a value that cannot be
// read in its syntax, leaves the model as it was; a number that does not fit its field stops the
// read (the reader turns the returned problem into an error naming the key and the line).
#include "target/LayoutSections.h"

#include <map>

#include "target/LayoutValues.h"
#include "target/TextScan.h"

using namespace qztarget;

namespace qzlayout {

namespace {

using Setter = void (QZMemoryModel::*)(uint16_t);

// Reads a value and, when it could be read, hands it on; reports a value that does not fit.
template <class T, class Apply>
SettingProblem applyRead(const Read<T>& read, Apply&& applyValue) {
    // An unreadable value takes neither branch: nothing is applied and nullopt is returned, so the
    // caller cannot tell it from a setting that was applied. handleSplitKey needs that difference
    // and therefore does its own reading.
    if (read.tooWide()) return read.problem;
    if (read.ok()) applyValue(read.value);
    return std::nullopt;
}

// Both ends are set or neither is, since parseRange yields a range only when it has read two
// numbers. They are stored as written, without comparing start and end.
SettingProblem setRange(QZMemoryModel& m, const std::string& value, Setter start, Setter end) {
    return applyRead(parseRange(value), [&](const QZAddressRange& r) {
        (m.*start)(r.start);
        (m.*end)(r.end);
    });
}

SettingProblem setNumber(QZMemoryModel& m, const std::string& value, Setter setter) {
    return applyRead(parseHexOrDecimal(value), [&](uint16_t v) { (m.*setter)(v); });
}

// parseRangeList also accepts a value that holds no range, as an empty list. Such a value
// therefore passes an empty list to the setter instead of leaving the field alone. The list is
// handed over as a whole, so a repeated key replaces the earlier list rather than adding to it.
SettingProblem setRangeList(const std::string& value, void (QZMemoryModel::*setter)(QZSharedRangeList),
                            QZMemoryModel& m) {
    return applyRead(parseRangeList(value), [&](const QZRangeList& list) { (m.*setter)(QZMakeRangeList(list)); });
}

// The single-window fields keep describing the whole split area.
void syncSplitToLegacy(QZMemoryModel& m) {
    if (!m.hasSplitBanking()) return;
    // Zero stands for "not given yet" here and in the checks below, so the split keys may come in
    // any order and a half-described split overwrites nothing with zero. With codewindow =
    // $4000-$5FFF and datawindow = $6000-$7FFF the bank window becomes $4000-$7FFF.
    if (m.codeWindowStart() != 0) m.setBankWindowStart(m.codeWindowStart());
    if (m.dataWindowEnd() != 0) m.setBankWindowEnd(m.dataWindowEnd());
    // The register list is replaced as a whole, code register first, so it is rebuilt once both
    // are known. That is the same order in which the "registers" key of handleBanking reads its
    // entries.
    if (m.codeBankReg() != 0 && m.dataBankReg() != 0) {
        m.setBankRegisters(QZMakeRegisterList({{m.codeBankReg(), 0xFF}, {m.dataBankReg(), 0xFF}}));
    }
}

SettingProblem handleZP(QZMemoryModel& m, const std::string& key, const std::string& value) {
    if (key == "sp") return setRange(m, value, &QZMemoryModel::setZpSPStart, &QZMemoryModel::setZpSPEnd);
    if (key == "tmp") return setRange(m, value, &QZMemoryModel::setZpTmpStart, &QZMemoryModel::setZpTmpEnd);
    if (key == "hp") return setRange(m, value, &QZMemoryModel::setZpHPStart, &QZMemoryModel::setZpHPEnd);
    // Unlike the other keys here, this one takes several ranges separated by commas.
    if (key == "vars") return setRangeList(value, &QZMemoryModel::setZpVarsRanges, m);
    if (key == "runtime")
        return setRange(m, value, &QZMemoryModel::setZpRuntimeStart, &QZMemoryModel::setZpRuntimeEnd);
    if (key == "bankreg")
        return setRange(m, value, &QZMemoryModel::setZpBankRegStart, &QZMemoryModel::setZpBankRegEnd);
    return std::nullopt;
}

SettingProblem handleMemory(QZMemoryModel& m, const std::string& key, const std::string& value) {
    if (key == "main") return setRangeList(value, &QZMemoryModel::setMainRegionRanges, m);
    if (key == "system") return setRange(m, value, &QZMemoryModel::setSystemStart, &QZMemoryModel::setSystemEnd);
    if (key == "screen") return setRange(m, value, &QZMemoryModel::setScreenStart, &QZMemoryModel::setScreenEnd);
    return std::nullopt;
}

// Sets one field of the split description and then carries it over to the single-window fields. A
// value that cannot be read changes nothing, not even the split flag.
SettingProblem handleSplitKey(QZMemoryModel& m, const std::string& key, const std::string& value) {
    SettingProblem problem;
    bool read = false;
    // The two lambdas repeat what applyRead does, but also record in `read` that a value arrived;
    // applyRead's result would not show it.
    auto onRange = [&](Setter start, Setter end) {
        auto r = parseRange(value);
        if (r.tooWide()) problem = r.problem;
        if (!r.ok()) return;
        read = true;
        (m.*start)(r.value.start);
        (m.*end)(r.value.end);
    };
    auto onNumber = [&](Setter setter) {
        auto n = parseHexOrDecimal(value);
        if (n.tooWide()) problem = n.problem;
        if (!n.ok()) return;
        read = true;
        (m.*setter)(n.value);
    };
    if (key == "codewindow") onRange(&QZMemoryModel::setCodeWindowStart, &QZMemoryModel::setCodeWindowEnd);
    if (key == "datawindow") onRange(&QZMemoryModel::setDataWindowStart, &QZMemoryModel::setDataWindowEnd);
    if (key == "codereg") onNumber(&QZMemoryModel::setCodeBankReg);
    if (key == "datareg") onNumber(&QZMemoryModel::setDataBankReg);
    // The order matters: the field is already stored, then the flag is raised, then the fields are
    // synced. syncSplitToLegacy returns at once while the flag is down, and it reads the new value
    // back from the model.
    if (read) {
        m.setHasSplitBanking(true);
        syncSplitToLegacy(m);
    }
    return problem;
}

SettingProblem handleBanking(QZMemoryModel& m, const std::string& key, const std::string& value) {
    // Raised before the key is looked at, so one setting in the section is enough to mark the
    // model as banked, even with an unknown key or an unreadable value. A bare section header does
    // not, because handlers run per setting.
    m.setHasBanking(true);
    if (key == "window")
        return setRange(m, value, &QZMemoryModel::setBankWindowStart, &QZMemoryModel::setBankWindowEnd);
    if (key == "pagesize") return setNumber(m, value, &QZMemoryModel::setBankPageSize);
    if (key == "registers") {
        return applyRead(parseRegisterSpecList(value), [&](const QZRegisterList& list) {
            // The position decides the role: first entry code, second entry data. Unreadable
            // pieces were already dropped, so positions count the readable ones. The split flag
            // stays as it is, but the two registers are there for a later split key: after
            // registers = $02,$03 a codereg = $04 rebuilds the list as $04 and $03, both with mask
            // $FF.
            m.setBankRegisters(QZMakeRegisterList(list));
            // Only whole-byte selectors are code/data registers; a PORTB-style entry sets none.
            if (!list.empty() && list[0].mask == 0xFF) m.setCodeBankReg(list[0].address);
            if (list.size() > 1 && list[1].mask == 0xFF) m.setDataBankReg(list[1].address);
        });
    }
    if (key == "codewindow" || key == "datawindow" || key == "codereg" || key == "datareg")
        return handleSplitKey(m, key, value);
    // Both spellings set the same field. Spans are read as 64-bit numbers because they may exceed
    // 16 bits, for example $20000. parseLongLongAddr treats overflow as unreadable, so these keys
    // never report a problem.
    if (key == "coderegion" || key == "coderegionspan")
        return applyRead(parseLongLongAddr(value), [&](uint64_t v) { m.setCodeRegionSpan(v); });
    if (key == "dataregion" || key == "dataregionspan")
        return applyRead(parseLongLongAddr(value), [&](uint64_t v) { m.setDataRegionSpan(v); });
    if (key == "regcwindow") {
        m.setHasRegionCBanking(true);
        return setRange(m, value, &QZMemoryModel::setRegCWindowStart, &QZMemoryModel::setRegCWindowEnd);
    }
    if (key == "regcpagesize") {
        m.setHasRegionCBanking(true);
        return setNumber(m, value, &QZMemoryModel::setRegCPageSize);
    }
    if (key == "regcreg") {
        m.setHasRegionCBanking(true);
        // The range syntax is tried first: $D1-$D2 gives low $D1 and high $D2. A single number has
        // no second "$" and falls through to the plain reading below.
        auto range = parseRange(value);
        if (range.tooWide()) return range.problem;
        if (range.ok()) {  // a 16-bit selector: low and high byte registers
            m.setRegCBankRegLo(range.value.start);
            m.setRegCBankRegHi(range.value.end);
            return std::nullopt;
        }
        return applyRead(parseHexOrDecimal(value), [&](uint16_t v) {
            m.setRegCBankRegLo(v);
            // Clears a high register that an include or an earlier line may have set, so that no
            // stale half of a pair remains.
            m.setRegCBankRegHi(0);
        });
    }
    if (key == "regcregion" || key == "regcregionspan") {
        m.setHasRegionCBanking(true);
        return applyRead(parseLongLongAddr(value), [&](uint64_t v) { m.setRegCRegionSpan(v); });
    }
    return std::nullopt;
}

SettingProblem handleShadow(QZMemoryModel& m, const std::string& key, const std::string& value) {
    // As with banking, the section's first setting raises the flag, whatever its key or value.
    m.setHasShadow(true);
    if (key == "register") {
        return applyRead(parseRegisterSpec(value), [&](const QZBankRegister& r) {
            m.setShadowRegAddr(r.address);
            m.setShadowRegMask(r.mask);
        });
    }
    if (key == "trampoline")
        return setRange(m, value, &QZMemoryModel::setTrampolineStart, &QZMemoryModel::setTrampolineEnd);
    if (key == "nmientry") return setNumber(m, value, &QZMemoryModel::setNmiEntry);
    if (key == "irqentry") return setNumber(m, value, &QZMemoryModel::setIrqEntry);
    if (key == "ranges") return setRangeList(value, &QZMemoryModel::setShadowRanges, m);
    if (key == "stage") return setNumber(m, value, &QZMemoryModel::setShadowStage);
    return std::nullopt;
}

// Writes to the region under construction, not to the model. The reader expands and stores that
// region at the next section header or at the end of the file, so the keys may come in any order.
SettingProblem handleCloaked(QZCloakedRegion& region, const std::string& key, const std::string& value) {
    if (key == "range") {
        return applyRead(parseRange(value), [&](const QZAddressRange& r) {
            region.setStart(r.start);
            region.setEnd(r.end);
        });
    }
    if (key == "bank") {
        // Tested before parseBankSpec, which would find the word unreadable and ignore it.
        // Resetting both ends undoes an earlier bank line of the same section.
        if (lowercase(trim(value)) == "none") {
            region.setBankIndex(QZCloakedRegion::kNotBanked);
            region.setBankIndexEnd(QZCloakedRegion::kNotBanked);
            return std::nullopt;
        }
        return applyRead(parseBankSpec(value), [&](const BankSpec& bank) {
            if (bank.isRange && bank.last < bank.first) return;  // a descending range is ignored
            // A single bank arrives with first equal to last, which the later expansion treats as
            // no range. With bank = 2-4 and id = ext<n> the expansion yields ext2, ext3 and ext4.
            region.setBankIndex(bank.first);
            region.setBankIndexEnd(bank.last);
        });
    }
    // Stored as written, with its case and any "<n>"; whether the placeholder fits the bank
    // setting is checked once the section is complete.
    if (key == "id") region.setRegionId(value);
    return std::nullopt;
}

SettingProblem handleWeak(QZMemoryModel& m, const std::string& key, const std::string& value) {
    if (key == "entries") return setNumber(m, value, &QZMemoryModel::setWeakTableEntries);
    return std::nullopt;
}

SettingProblem handleStack(QZMemoryModel& m, const std::string& key, const std::string& value) {
    // The base stays text and is not parsed here, so it cannot cause a number problem.
    if (key == "base") m.setStackBase(value);
    // Any value other than "up" counts as not growing up, so a misspelled word still sets the
    // field. "grows" in handleHeap works the same way with "down".
    if (key == "grows") m.setStackGrowsUp(lowercase(value) == "up");
    if (key == "bank") {
        return applyRead(parseHexOrDecimal(value), [&](uint16_t v) {
            m.setStackBank(v);
            // The separate flag lets an explicit bank = 0 differ from a bank that was not given;
            // the range below has its own flag for the same reason.
            m.setStackBankSet(true);
        });
    }
    if (key == "range") {
        return applyRead(parseRange(value), [&](const QZAddressRange& r) {
            m.setStackRangeStart(r.start);
            m.setStackRangeEnd(r.end);
            m.setStackRangeSet(true);
        });
    }
    return std::nullopt;
}

// A single bank "3" sets both fields to 3, so a later single bank also replaces the end of an
// earlier range.
SettingProblem setBankPair(QZMemoryModel& m, const std::string& value, Setter first, Setter last) {
    return applyRead(parseBankSpec(value), [&](const BankSpec& bank) {
        (m.*first)(bank.first);
        (m.*last)(bank.last);
    });
}

SettingProblem handleHeap(QZMemoryModel& m, const std::string& key, const std::string& value) {
    if (key == "top") return setNumber(m, value, &QZMemoryModel::setHeapTop);
    if (key == "low") return setNumber(m, value, &QZMemoryModel::setHeapLow);
    // Writes the same two fields as "low" and "top", so whichever line comes last wins.
    if (key == "range") return setRange(m, value, &QZMemoryModel::setHeapLow, &QZMemoryModel::setHeapTop);
    if (key == "bank") return setBankPair(m, value, &QZMemoryModel::setHeapBank, &QZMemoryModel::setHeapBankEnd);
    if (key == "regcbank")
        return setBankPair(m, value, &QZMemoryModel::setRegCHeapBank, &QZMemoryModel::setRegCHeapBankEnd);
    if (key == "grows") m.setHeapGrowsDown(lowercase(value) == "down");
    if (key == "pointer-width") {
        return applyRead(parseHexOrDecimal(value), [&](uint16_t v) {
            // Other widths are dropped without a problem: 4 leaves the field alone, while 70000 is
            // still reported because it does not fit 16 bits.
            if (v == 2 || v == 3) m.setHeapPointerWidth(v);
        });
    }
    return std::nullopt;
}

// The key is the buffer's name, so no key is unknown here. Within one file the last readable range
// for a name wins, and the flag is raised only by a readable range, so a section without one
// leaves the model's table untouched.
SettingProblem handleBuffers(SectionState& state, const std::string& key, const std::string& value) {
    return applyRead(parseRange(value), [&](const QZAddressRange& r) {
        state.buffers[key] = r;
        state.declaresBuffers = true;
    });
}

}  // namespace

// Section names are compared exactly and must arrive in lower case, as the reader supplies them.
SettingProblem applySetting(const std::string& section, QZMemoryModel& m, SectionState& state,
                            const std::string& key, const std::string& value) {
    if (section == "zp") return handleZP(m, key, value);
    if (section == "memory") return handleMemory(m, key, value);
    if (section == "banking") return handleBanking(m, key, value);
    if (section == "shadow") return handleShadow(m, key, value);
    if (section == "cloaked") {
        // The reader refreshes this pointer before each setting, because the region it points to
        // is created at a [cloaked] header and discarded when the section ends.
        if (!state.pendingCloaked) return std::nullopt;
        return handleCloaked(*state.pendingCloaked, key, value);
    }
    if (section == "weak") return handleWeak(m, key, value);
    if (section == "stack") return handleStack(m, key, value);
    if (section == "heap") return handleHeap(m, key, value);
    if (section == "entry") {
        if (key == "address") return setNumber(m, value, &QZMemoryModel::setEntryAddress);
        return std::nullopt;
    }
    if (section == "buffers") return handleBuffers(state, key, value);
    // The four settings from here on are plain text, stored unparsed, so they fall through to the
    // final nullopt.
    if (section == "startup" && key == "file") m.setStartupFile(value);
    if (section == "output" && key == "format") m.setOutputFormat(value);
    if (section == "symbols" && key == "file") m.setSymbolsFile(value);
    if (section == "library" && key == "path") m.setLibPath(value);
    return std::nullopt;
}

}  // namespace qzlayout
