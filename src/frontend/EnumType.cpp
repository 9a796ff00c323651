/*
 * Derives an enum's underlying integer type from its smallest and largest member value each time
 * the members are set, so width and signedness follow the current list.
 */
#include "frontend/EnumType.h"

#include <algorithm>

namespace {

QZTypePtr underlyingTypeFor(const QZEnumType::Members& members) {
    if (members.empty()) return QZType::u8Type();
    int64_t min = members.begin()->second;
    int64_t max = min;
    for (const auto& [name, value] : members) {
        min = std::min(min, value);
        max = std::max(max, value);
    }
    if (min >= 0) {
        if (max <= 255) return QZType::u8Type();
        if (max <= 65535) return QZType::u16Type();
        return QZType::u32Type();
    }
    if (min >= -128 && max <= 127) return QZType::i8Type();
    // Both bounds must fit: members -1 and 200 fail the i8 test because of 200 and give i16.
    if (min >= -32768 && max <= 32767) return QZType::i16Type();
    return QZType::i32Type();
}

}  // namespace

QZEnumType::QZEnumType(std::string name, Members members)
    : QZType(kKind, name), enumName_(std::move(name)) {
    // Also sets underlyingType_, which byteWidth() and isSigned() dereference without a check.
    replaceMembers(std::move(members));
}

std::shared_ptr<QZEnumType> QZEnumType::enumNamed(std::string name, Members members) {
    return std::make_shared<QZEnumType>(std::move(name), std::move(members));
}

void QZEnumType::replaceMembers(Members members) {
    // Must precede the move, which takes the values out of the parameter.
    underlyingType_ = underlyingTypeFor(members);
    members_ = std::move(members);
}

std::optional<int64_t> QZEnumType::valueForMember(const std::string& name) const {
    const auto found = members_.find(name);
    if (found == members_.end()) return std::nullopt;
    return found->second;
}
