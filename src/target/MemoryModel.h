// QZMemoryModel: the description of one target machine's memory that every later stage works
// against — zero-page budgets, code/system/screen regions, banking windows and selectors, shadow
// RAM, cloaked regions, software stack, heap, entry address, named buffers and file settings.
//
// A model is a plain record: setters store what they are given, nothing is checked. It comes
// from a built-in spec (defaultModel, modelFromSpec), from a layout file
// (QZLinkerScriptParser::parseFile) or from a caller that fills an empty model field by field.
//
// The fields are listed once, in declaration order, in QZ_MEMORY_MODEL_FIELDS below; storage,
// getters, setters and mergeDefaultsFrom are all generated from that list, so the merge order and
// the set of merged fields cannot drift from the declaration.
//
// Lists and dictionaries are held by shared reference to an immutable value (nullptr = absent,
// which differs from an empty list); whoever wants to change one builds a new one, so a list
// shared with a built-in constant or an included layout is never altered.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "target/BankDescriptor.h"
#include "target/CloakedRegion.h"

struct QZConsoleHooks;

enum class QZMemoryModelKind : uint64_t {
    XL = 0,  // no banking
    QZ = 1,  // bank-select registers that take a whole bank number
    XE = 2,  // one PORTB-style register switched through a bit mask
};

// An inclusive address range [start, end].
struct QZAddressRange {
    uint16_t start = 0;
    uint16_t end = 0;
    bool operator==(const QZAddressRange&) const = default;
};

// A bank-select register: its address and the bits that select the bank ($FF: a whole byte).
struct QZBankRegister {
    uint16_t address = 0;
    uint8_t mask = 0;
    bool operator==(const QZBankRegister&) const = default;
};

using QZRangeList = std::vector<QZAddressRange>;
using QZRegisterList = std::vector<QZBankRegister>;
using QZBufferTable = std::map<std::string, QZAddressRange>;  // buffer name -> range
using QZBankList = std::vector<QZBankDescriptor>;

using QZSharedRangeList = std::shared_ptr<const QZRangeList>;
using QZSharedRegisterList = std::shared_ptr<const QZRegisterList>;
using QZSharedBufferTable = std::shared_ptr<const QZBufferTable>;
using QZSharedBankList = std::shared_ptr<const QZBankList>;
using QZOptionalString = std::optional<std::string>;

inline QZSharedRangeList QZMakeRangeList(QZRangeList ranges) {
    return std::make_shared<const QZRangeList>(std::move(ranges));
}
inline QZSharedRegisterList QZMakeRegisterList(QZRegisterList registers) {
    return std::make_shared<const QZRegisterList>(std::move(registers));
}

// F(type, field, SetterSuffix, policy). Every field has the getter `const type& field() const` and
// the setter `void setSetterSuffix(type)` (zpVarsRanges() / setZpVarsRanges(...)). MERGED fields
// are filled by mergeDefaultsFrom, KEPT fields keep the receiver's value; MERGED_OWN_GETTER is
// merged and has a hand-written getter.
#define QZ_MEMORY_MODEL_FIELDS(F)                                      \
    F(QZMemoryModelKind, kind, Kind, KEPT)                             \
    F(QZOptionalString, name, Name, KEPT)                              \
    F(QZOptionalString, platform, Platform, KEPT)                      \
    F(uint64_t, sizeKB, SizeKB, KEPT)                                  \
    F(uint8_t, portBMask, PortBMask, KEPT)                             \
    F(uint16_t, zpSPStart, ZpSPStart, MERGED)                          \
    F(uint16_t, zpSPEnd, ZpSPEnd, MERGED)                              \
    F(uint16_t, zpTmpStart, ZpTmpStart, MERGED)                        \
    F(uint16_t, zpTmpEnd, ZpTmpEnd, MERGED)                            \
    F(uint16_t, zpHPStart, ZpHPStart, MERGED)                          \
    F(uint16_t, zpHPEnd, ZpHPEnd, MERGED)                              \
    F(QZSharedRangeList, zpVarsRanges, ZpVarsRanges, MERGED)           \
    F(uint16_t, zpRuntimeStart, ZpRuntimeStart, MERGED)                \
    F(uint16_t, zpRuntimeEnd, ZpRuntimeEnd, MERGED)                    \
    F(uint16_t, zpBankRegStart, ZpBankRegStart, MERGED)                \
    F(uint16_t, zpBankRegEnd, ZpBankRegEnd, MERGED)                    \
    F(QZSharedRangeList, mainRegionRanges, MainRegionRanges, MERGED)   \
    F(uint16_t, systemStart, SystemStart, MERGED)                      \
    F(uint16_t, systemEnd, SystemEnd, MERGED)                          \
    F(uint16_t, screenStart, ScreenStart, MERGED)                      \
    F(uint16_t, screenEnd, ScreenEnd, MERGED)                          \
    F(bool, hasBanking, HasBanking, MERGED)                            \
    F(uint16_t, bankWindowStart, BankWindowStart, MERGED)              \
    F(uint16_t, bankWindowEnd, BankWindowEnd, MERGED)                  \
    F(bool, bankEachUserFunction, BankEachUserFunction, KEPT)          \
    F(uint16_t, bankPageSize, BankPageSize, MERGED)                    \
    F(QZSharedRegisterList, bankRegisters, BankRegisters, MERGED)      \
    F(bool, hasSplitBanking, HasSplitBanking, MERGED)                  \
    F(uint16_t, codeWindowStart, CodeWindowStart, MERGED)              \
    F(uint16_t, codeWindowEnd, CodeWindowEnd, MERGED)                  \
    F(uint16_t, dataWindowStart, DataWindowStart, MERGED)              \
    F(uint16_t, dataWindowEnd, DataWindowEnd, MERGED)                  \
    F(uint16_t, codeBankReg, CodeBankReg, MERGED)                      \
    F(uint16_t, dataBankReg, DataBankReg, MERGED)                      \
    F(uint64_t, codeRegionSpan, CodeRegionSpan, MERGED)                \
    F(uint64_t, dataRegionSpan, DataRegionSpan, MERGED)                \
    F(bool, hasRegionCBanking, HasRegionCBanking, MERGED)              \
    F(uint16_t, regCWindowStart, RegCWindowStart, MERGED)              \
    F(uint16_t, regCWindowEnd, RegCWindowEnd, MERGED)                  \
    F(uint16_t, regCPageSize, RegCPageSize, MERGED)                    \
    F(uint16_t, regCBankRegLo, RegCBankRegLo, MERGED)                  \
    F(uint16_t, regCBankRegHi, RegCBankRegHi, MERGED)                  \
    F(uint64_t, regCRegionSpan, RegCRegionSpan, MERGED)                \
    F(QZSharedBankList, banks, Banks, KEPT)                            \
    F(bool, hasShadow, HasShadow, MERGED)                              \
    F(uint16_t, shadowRegAddr, ShadowRegAddr, MERGED)                  \
    F(uint8_t, shadowRegMask, ShadowRegMask, MERGED)                   \
    F(uint16_t, trampolineStart, TrampolineStart, MERGED)              \
    F(uint16_t, trampolineEnd, TrampolineEnd, MERGED)                  \
    F(uint16_t, nmiEntry, NmiEntry, MERGED)                            \
    F(uint16_t, irqEntry, IrqEntry, MERGED)                            \
    F(QZSharedRangeList, shadowRanges, ShadowRanges, KEPT)             \
    F(uint16_t, shadowStage, ShadowStage, MERGED)                      \
    F(std::vector<QZCloakedRegion>, cloakedRegions, CloakedRegions, KEPT) \
    F(QZOptionalString, stackBase, StackBase, MERGED)                  \
    F(bool, stackGrowsUp, StackGrowsUp, MERGED)                        \
    F(uint16_t, stackBank, StackBank, MERGED)                          \
    F(bool, stackBankSet, StackBankSet, MERGED)                        \
    F(uint16_t, stackRangeStart, StackRangeStart, MERGED)              \
    F(uint16_t, stackRangeEnd, StackRangeEnd, MERGED)                  \
    F(bool, stackRangeSet, StackRangeSet, MERGED)                      \
    F(uint16_t, heapTop, HeapTop, MERGED)                              \
    F(uint16_t, heapLow, HeapLow, MERGED)                              \
    F(bool, heapGrowsDown, HeapGrowsDown, MERGED)                      \
    F(uint16_t, heapBank, HeapBank, MERGED)                            \
    F(uint16_t, heapBankEnd, HeapBankEnd, MERGED)                      \
    F(uint16_t, regCHeapBank, RegCHeapBank, MERGED)                    \
    F(uint16_t, regCHeapBankEnd, RegCHeapBankEnd, MERGED)              \
    F(uint64_t, heapPointerWidth, HeapPointerWidth, MERGED_OWN_GETTER) \
    F(uint16_t, entryAddress, EntryAddress, MERGED)                    \
    F(QZOptionalString, startupFile, StartupFile, MERGED)              \
    F(QZSharedBufferTable, buffers, Buffers, MERGED)                   \
    F(uint16_t, weakTableEntries, WeakTableEntries, MERGED)            \
    F(QZOptionalString, outputFormat, OutputFormat, MERGED)            \
    F(QZOptionalString, symbolsFile, SymbolsFile, MERGED)              \
    F(QZOptionalString, libPath, LibPath, MERGED)                      \
    F(bool, loadedFromLinkerScript, LoadedFromLinkerScript, KEPT)      \
    F(QZOptionalString, lnkPath, LnkPath, KEPT)

class QZMemoryModel {
public:
    // Every number 0, every flag false, every string/list/dictionary absent; cloakedRegions is an
    // empty list.
    QZMemoryModel() = default;

    // ---- built-in models (BuiltinModels.cpp) ----
    // The unbanked xl model, the same as the model name "xl" gives.
    static std::shared_ptr<QZMemoryModel> defaultModel();
    // "xl", "qz", an alias such as "rambo320", or "xe:<size>:<hex-mask>". An unknown or malformed
    // spec writes its message through the hooks' error stream and gives nullptr; an empty spec
    // gives nullptr silently.
    static std::shared_ptr<QZMemoryModel> modelFromSpec(const std::string& spec);
    static std::shared_ptr<QZMemoryModel> modelFromSpec(const std::string& spec,
                                                        const QZConsoleHooks& hooks);

    // ---- getters and setters, generated from the field list ----
#define QZ_MM_GETTER_MERGED(type, field) \
    const type& field() const { return field##_; }
#define QZ_MM_GETTER_KEPT(type, field) QZ_MM_GETTER_MERGED(type, field)
#define QZ_MM_GETTER_MERGED_OWN_GETTER(type, field)
#define QZ_MM_ACCESSORS(type, field, Suffix, policy)              \
    QZ_MM_GETTER_##policy(type, field)                            \
    void set##Suffix(type value) { field##_ = std::move(value); }
    QZ_MEMORY_MODEL_FIELDS(QZ_MM_ACCESSORS)
#undef QZ_MM_ACCESSORS
#undef QZ_MM_GETTER_MERGED_OWN_GETTER
#undef QZ_MM_GETTER_KEPT
#undef QZ_MM_GETTER_MERGED

    // The stored width, or 2 while none was stored.
    uint64_t heapPointerWidth() const { return heapPointerWidth_ == 0 ? 2 : heapPointerWidth_; }

    // ---- computed ----
    bool isBanked() const { return kind_ == QZMemoryModelKind::QZ || kind_ == QZMemoryModelKind::XE; }
    // 16 KB extended banks of an xe-family model above the 64 KB base.
    uint64_t bankCount() const {
        return kind_ == QZMemoryModelKind::XE && sizeKB_ > 64 ? (sizeKB_ - 64) / 16 : 0;
    }
    bool hasCloakedRegion() const { return !cloakedRegions_.empty(); }
    uint16_t cloakedStart() const { return cloakedRegions_.empty() ? 0 : cloakedRegions_.front().start(); }
    uint16_t cloakedEnd() const { return cloakedRegions_.empty() ? 0 : cloakedRegions_.front().end(); }

    // Fills every merged field the receiver leaves unset (0, false or absent; an empty list counts
    // as set) from the base model, in declaration order. Lists are taken by shared reference.
    void mergeDefaultsFrom(const QZMemoryModel& base);
    // Clears the seven stack fields; the heap fields stay.
    void resetStackFields();

    // "" for 0, "$%02X" below $100, else "$%04X".
    static std::string formatRegisterOperand(uint16_t address);
    std::string codeBankRegOperand() const { return formatRegisterOperand(codeBankReg_); }
    std::string dataBankRegOperand() const { return formatRegisterOperand(dataBankReg_); }
    std::string regCBankRegLoOperand() const { return formatRegisterOperand(regCBankRegLo_); }
    std::string regCBankRegHiOperand() const { return formatRegisterOperand(regCBankRegHi_); }

    // Sets kind (and name/portBMask/sizeKB where the layout implies them) from the banking fields
    // and rebuilds the bank descriptors (BankDerivation.cpp).
    void deriveBackwardCompatFields();

    // The box diagram printed by "-dl" (MemoryMapDiagram.cpp).
    std::string generateMemoryMapDiagram() const;

private:
#define QZ_MM_STORAGE(type, field, Suffix, policy) type field##_{};
    QZ_MEMORY_MODEL_FIELDS(QZ_MM_STORAGE)
#undef QZ_MM_STORAGE
};
