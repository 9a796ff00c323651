// The built-in memory models: "xl" (unbanked Atari XL), "qz" (the qz machine, whose bank-select
// registers take a whole bank number), the PORTB-banked "xe" family under fixed alias names, and
// "xe:<size>:<hex-mask>" for any other XE-style machine. Built-in models never go through the
// bank derivation, so their descriptor list stays absent.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "common/Format.h"
#include "target/ConsoleHooks.h"
#include "target/MemoryModel.h"
#include "target/TextScan.h"

using namespace qztarget;

namespace {

struct XeAlias {
    const char* name;
    int32_t sizeKB;
    uint8_t portBMask;
};

// Searched from the first row down. rambo256 and rambo320 share a mask and differ in size.
constexpr std::array<XeAlias, 8> kXeAliases{{
    {"xe", 128, 0x0C},
    {"rambo192", 192, 0x4C},
    {"rambo256", 256, 0x6C},
    {"rambo320", 320, 0x6C},
    {"rambo576", 576, 0x6E},
    {"rambo1088", 1088, 0xEE},
    {"compy320", 320, 0xC6},
    {"compy576", 576, 0xCE},
}};

// One shared, unchangeable dictionary returned by every call.
const QZSharedBufferTable& defaultBuffers() {
    static const QZSharedBufferTable buffers = std::make_shared<const QZBufferTable>(QZBufferTable{
        {"printf", {0x0480, 0x04BF}},
        {"stdio_fmt", {0x04C0, 0x04FF}},
        {"stack", {0x0500, 0x05FF}},
    });
    return buffers;
}

void populateXLFields(QZMemoryModel& m) {
    m.setZpSPStart(0x82);
    m.setZpSPEnd(0x83);
    m.setZpTmpStart(0x84);
    m.setZpTmpEnd(0x85);
    m.setZpHPStart(0x86);
    m.setZpHPEnd(0x87);
    m.setZpVarsRanges(QZMakeRangeList({{0x88, 0xAF}, {0xC0, 0xFF}}));
    m.setZpRuntimeStart(0xB0);
    m.setZpRuntimeEnd(0xBF);
    m.setMainRegionRanges(QZMakeRangeList({{0x2000, 0x9FFF}}));
    m.setStackBase("after-code");
    m.setStackGrowsUp(true);
    m.setHeapTop(0x9FFF);
    m.setHeapGrowsDown(true);
    m.setEntryAddress(0x2000);
    m.setBuffers(defaultBuffers());
    if (!m.symbolsFile()) m.setSymbolsFile("atari.sym");
}

// The fields the qz machine and the xe family share beyond their zero page and registers.
void populateBankedRegions(QZMemoryModel& m) {
    m.setSystemStart(0x2000);
    m.setSystemEnd(0x3FFF);
    m.setMainRegionRanges(QZMakeRangeList({{0xA000, 0xBFFF}}));
    m.setScreenStart(0x8000);
    m.setScreenEnd(0x9FFF);
    m.setHasBanking(true);
    m.setBankWindowStart(0x4000);
    m.setBankWindowEnd(0x7FFF);
    m.setBankPageSize(0x4000);
    m.setStackBase("after-system");
    m.setStackGrowsUp(true);
    m.setHeapTop(0x3FFF);
    m.setHeapGrowsDown(true);
    m.setEntryAddress(0x2000);
}

void populateQZFields(QZMemoryModel& m) {
    m.setZpSPStart(0x89);
    m.setZpSPEnd(0x8A);
    m.setZpTmpStart(0x8B);
    m.setZpTmpEnd(0x8C);
    m.setZpHPStart(0x8D);
    m.setZpHPEnd(0x8E);
    m.setZpBankRegStart(0x82);
    m.setZpBankRegEnd(0x83);
    m.setZpVarsRanges(QZMakeRangeList({{0x8F, 0x9F}, {0xC0, 0xFF}}));
    m.setZpRuntimeStart(0xB0);
    m.setZpRuntimeEnd(0xBF);
    populateBankedRegions(m);
    // The registers live only in the list; codeBankReg and dataBankReg stay 0.
    m.setBankRegisters(QZMakeRegisterList({{0x82, 0xFF}, {0x83, 0xFF}}));
    m.setBuffers(defaultBuffers());
}

// portBMask must be set before this runs.
void populateXEFields(QZMemoryModel& m) {
    populateXLFields(m);
    populateBankedRegions(m);
    m.setBankRegisters(QZMakeRegisterList({{0xD301, m.portBMask()}}));
}

std::shared_ptr<QZMemoryModel> makeModel(QZMemoryModelKind kind, const std::string& name,
                                         uint64_t sizeKB = 0, uint8_t mask = 0) {
    auto model = std::make_shared<QZMemoryModel>();
    model->setKind(kind);
    model->setName(name);
    model->setPlatform("atari");
    model->setSizeKB(sizeKB);
    model->setPortBMask(mask);
    switch (kind) {
        case QZMemoryModelKind::XL: populateXLFields(*model); break;
        case QZMemoryModelKind::QZ: populateQZFields(*model); break;
        case QZMemoryModelKind::XE: populateXEFields(*model); break;
    }
    return model;
}

// Decimal with an optional sign, white space allowed around it, consumed whole.
std::optional<int64_t> scanSignedDecimal(std::string_view text) {
    text = trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (!isDecimalDigit(c)) return std::nullopt;
        value = value * 10 + unsigned(c - '0');
        if (value > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
    }
    return negative ? -int64_t(value) : int64_t(value);
}

// Hexadecimal with an optional "0x"/"0X", white space allowed around it, consumed whole, 32 bits.
std::optional<uint32_t> scanHex32(std::string_view text) {
    text = trim(text);
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (!isHexDigit(c)) return std::nullopt;
        value = value * 16 + hexDigitValue(c);
        if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    }
    return uint32_t(value);
}

// "<size>:<hex-mask>": a size of 65..4096 KB and a mask that selects at least one bit, fits the
// 8-bit PORTB register (a wider mask would lose its high bits) and leaves bit $10, the CPU's
// extended-RAM enable, alone. Bit $20 may select banks: the RAMBO masks ($6C, $EE) use it, and
// "xe:320:6C" must name the same machine as "rambo320". Out-values are written only on success.
bool parseXeTriplet(std::string_view text, uint64_t& sizeKB, uint8_t& mask) {
    auto parts = split(text, ':');
    if (parts.size() != 2) return false;
    auto size = scanSignedDecimal(parts[0]);
    if (!size || *size < 65 || *size > 4096) return false;
    auto bits = scanHex32(parts[1]);
    if (!bits || *bits == 0 || (*bits & 0x10) != 0 || *bits > 0xFF) return false;
    sizeKB = uint64_t(*size);
    mask = uint8_t(*bits);
    return true;
}

}  // namespace

std::shared_ptr<QZMemoryModel> QZMemoryModel::defaultModel() {
    return makeModel(QZMemoryModelKind::XL, "xl");
}

std::shared_ptr<QZMemoryModel> QZMemoryModel::modelFromSpec(const std::string& spec) {
    return modelFromSpec(spec, QZConsoleHooks::standard());
}

std::shared_ptr<QZMemoryModel> QZMemoryModel::modelFromSpec(const std::string& spec,
                                                            const QZConsoleHooks& hooks) {
    if (spec.empty()) return nullptr;
    if (spec == "xl") return makeModel(QZMemoryModelKind::XL, "xl");
    if (spec == "qz") return makeModel(QZMemoryModelKind::QZ, "qz");
    for (const XeAlias& alias : kXeAliases) {
        if (spec == alias.name) {
            return makeModel(QZMemoryModelKind::XE, spec, uint64_t(alias.sizeKB), alias.portBMask);
        }
    }
    if (spec.rfind("xe:", 0) == 0) {
        uint64_t sizeKB = 0;
        uint8_t mask = 0;
        if (parseXeTriplet(std::string_view(spec).substr(3), sizeKB, mask)) {
            return makeModel(QZMemoryModelKind::XE, spec, sizeKB, mask);
        }
        hooks.writeError(QZFormat(
            "qzc: error: malformed memory-model spec '%s' (expected xe:<size>:<hex-mask>)\n", spec));
        return nullptr;
    }
    hooks.writeError(QZFormat("qzc: error: unknown memory model '%s' (expected xl, qz, xe, "
                              "xe:<size>:<mask>, or a named alias such as rambo192)\n",
                              spec));
    return nullptr;
}
