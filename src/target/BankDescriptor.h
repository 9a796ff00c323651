// QZBankDescriptor: one bankable window of a split or region-C layout, derived from the model's
// banking fields (QZMemoryModel::deriveBackwardCompatFields). The self-check and the code
// generator read the window, its page size, the selector register(s) and the reachable span.
#pragma once

#include <cstdint>

enum class QZBankDescriptorKind : uint64_t {
    Code = 0,
    Data = 1,  // region C is a data window too
};

class QZBankDescriptor {
public:
    QZBankDescriptorKind kind() const { return kind_; }
    uint16_t windowStart() const { return windowStart_; }
    uint16_t windowEnd() const { return windowEnd_; }
    uint16_t pageSize() const { return pageSize_; }
    uint8_t regAddrLo() const { return regAddrLo_; }
    uint8_t regAddrHi() const { return regAddrHi_; }
    uint64_t regionSpan() const { return regionSpan_; }

    void setKind(QZBankDescriptorKind value) { kind_ = value; }
    void setWindowStart(uint16_t value) { windowStart_ = value; }
    void setWindowEnd(uint16_t value) { windowEnd_ = value; }
    void setPageSize(uint16_t value) { pageSize_ = value; }
    void setRegAddrLo(uint8_t value) { regAddrLo_ = value; }
    void setRegAddrHi(uint8_t value) { regAddrHi_ = value; }
    void setRegionSpan(uint64_t value) { regionSpan_ = value; }

    // A 16-bit selector has a high-byte register.
    bool is16Bit() const { return regAddrHi_ != 0; }
    // Pages reachable through the window; 0 for a window without a page size.
    uint64_t pageCount() const { return pageSize_ == 0 ? 0 : regionSpan_ / pageSize_; }

    bool operator==(const QZBankDescriptor&) const = default;

private:
    QZBankDescriptorKind kind_ = QZBankDescriptorKind::Code;
    uint16_t windowStart_ = 0;
    uint16_t windowEnd_ = 0;
    uint16_t pageSize_ = 0;
    uint8_t regAddrLo_ = 0;
    uint8_t regAddrHi_ = 0;
    uint64_t regionSpan_ = 0;
};
