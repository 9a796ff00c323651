// QZMemoryModel::deriveBackwardCompatFields: a layout describes banking only by windows and
// registers; readers of a model also expect the kind, size and PORTB mask a built-in model has,
// and the self-check and code generator read one descriptor per bankable window. Both are
// computed here from the banking fields as they stand, so running it twice gives the same result.
#include <bit>

#include "target/MemoryModel.h"

namespace {

QZBankDescriptor splitWindowDescriptor(QZBankDescriptorKind kind, uint16_t start, uint16_t end,
                                       uint16_t reg, uint64_t span) {
    QZBankDescriptor bank;
    bank.setKind(kind);
    bank.setWindowStart(start);
    bank.setWindowEnd(end);
    // The whole window is one page; the size is kept to 16 bits like the field.
    bank.setPageSize(static_cast<uint16_t>(end - start + 1));
    bank.setRegAddrLo(static_cast<uint8_t>(reg & 0xFF));
    bank.setRegAddrHi(0);
    bank.setRegionSpan(span != 0 ? span : uint64_t{bank.pageSize()} * 256);
    return bank;
}

}  // namespace

void QZMemoryModel::deriveBackwardCompatFields() {
    if (!hasBanking_) {
        kind_ = QZMemoryModelKind::XL;
        if (!name_) name_ = "xl";
    } else if (!hasSplitBanking_ && bankRegisters_ && bankRegisters_->size() == 1 &&
               bankRegisters_->front().mask != 0xFF) {
        // One PORTB-style selector: every combination of its bits selects one 16 KB bank.
        uint8_t mask = bankRegisters_->front().mask;
        kind_ = QZMemoryModelKind::XE;
        if (!name_) name_ = "xe";
        portBMask_ = mask;
        sizeKB_ = (uint64_t{1} << std::popcount(mask)) * 16 + 64;
    } else {
        kind_ = QZMemoryModelKind::QZ;
        if (!name_) name_ = "qz";
    }

    QZBankList list;
    if (hasSplitBanking_) {
        list.push_back(splitWindowDescriptor(QZBankDescriptorKind::Code, codeWindowStart_,
                                             codeWindowEnd_, codeBankReg_, codeRegionSpan_));
        list.push_back(splitWindowDescriptor(QZBankDescriptorKind::Data, dataWindowStart_,
                                             dataWindowEnd_, dataBankReg_, dataRegionSpan_));
    }
    if (hasRegionCBanking_) {
        QZBankDescriptor bank;
        bank.setKind(QZBankDescriptorKind::Data);
        bank.setWindowStart(regCWindowStart_);
        bank.setWindowEnd(regCWindowEnd_);
        bank.setPageSize(regCPageSize_);
        bank.setRegAddrLo(static_cast<uint8_t>(regCBankRegLo_ & 0xFF));
        bank.setRegAddrHi(static_cast<uint8_t>(regCBankRegHi_ & 0xFF));
        uint64_t pages = regCBankRegHi_ != 0 ? 65536 : 256;
        bank.setRegionSpan(regCRegionSpan_ != 0 ? regCRegionSpan_ : uint64_t{regCPageSize_} * pages);
        list.push_back(bank);
    }
    banks_ = list.empty() ? nullptr : std::make_shared<const QZBankList>(std::move(list));
}
