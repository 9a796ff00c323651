// Merging, stack reset and register operands of QZMemoryModel. The merge walks the generated
// field list, so it visits the merged fields in declaration order and nothing else.
#include "target/MemoryModel.h"

#include "common/Format.h"

namespace {

// "Unset" as the merge understands it: 0, false or absent. An empty list is set.
template <class T>
bool isUnset(const T& value) {
    return value == T{};
}
template <class T>
bool isUnset(const std::shared_ptr<T>& value) {
    return value == nullptr;
}
bool isUnset(const QZOptionalString& value) { return !value.has_value(); }

}  // namespace

void QZMemoryModel::mergeDefaultsFrom(const QZMemoryModel& base) {
#define QZ_MM_MERGE_KEPT(field)
#define QZ_MM_MERGE_MERGED(field) \
    if (isUnset(field##_)) field##_ = base.field();
#define QZ_MM_MERGE_MERGED_OWN_GETTER(field) QZ_MM_MERGE_MERGED(field)
#define QZ_MM_MERGE(type, field, Suffix, policy) QZ_MM_MERGE_##policy(field)
    QZ_MEMORY_MODEL_FIELDS(QZ_MM_MERGE)
#undef QZ_MM_MERGE
#undef QZ_MM_MERGE_MERGED_OWN_GETTER
#undef QZ_MM_MERGE_MERGED
#undef QZ_MM_MERGE_KEPT
}

void QZMemoryModel::resetStackFields() {
    stackBase_.reset();
    stackGrowsUp_ = false;
    stackBank_ = 0;
    stackBankSet_ = false;
    stackRangeStart_ = 0;
    stackRangeEnd_ = 0;
    stackRangeSet_ = false;
}

std::string QZMemoryModel::formatRegisterOperand(uint16_t address) {
    if (address == 0) return "";
    return address < 0x100 ? QZFormat("$%02X", address) : QZFormat("$%04X", address);
}
