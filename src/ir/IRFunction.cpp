#include "ir/IRFunction.h"

#include <algorithm>

#include "common/AssertionFailure.h"
#include "common/Format.h"

QZIRPinnedLocal::QZIRPinnedLocal(const std::string& name, QZIRType type, uint32_t byteOffset, uint32_t valueId)
    : name_(name), type_(std::move(type)), byteOffset_(byteOffset), valueId_(valueId) {
    QZ_REQUIRE_MSG(!name.empty(), "Invalid parameter not satisfying: name.length > 0");
}

QZIRFunction::QZIRFunction(const std::string& name, QZIRType returnType, std::vector<QZIRType> paramTypes,
                           QZIRBlockPtr entryBlock)
    : name_(name),
      returnType_(std::move(returnType)),
      paramTypes_(std::move(paramTypes)),
      entryBlock_(std::move(entryBlock)),
      frameInfo_(QZIRMakeShared<QZIRFrameInfo>()) {
    QZ_REQUIRE_MSG(!name_.empty(), "Invalid parameter not satisfying: name.length > 0");
    QZ_REQUIRE_MSG(entryBlock_ != nullptr, "Invalid parameter not satisfying: entryBlock != nil");
    blocks_.push_back(entryBlock_);
}

namespace {

// How far beyond twice the registered values an id may lie and still be kept in the table.
constexpr size_t kValueTableSlack = 1024;
// The table's first size: most functions need no more.
constexpr size_t kFirstValueTableCapacity = 16;

}  // namespace

void QZIRFunction::registerValue(const QZIRValuePtr& value) {
    QZ_REQUIRE_MSG(value != nullptr, "Invalid parameter not satisfying: value != nil");
    const uint32_t id = value->valueId();
    QZ_REQUIRE_MSG(borrowedValueForId(id) == nullptr, QZFormat("Duplicate value id %u in function '%@'", id, name_));
    ++valueCount_;
    if (id >= valuesById_.size()) {
        if (id > 2 * valueCount_ + kValueTableSlack) {
            farValues_.emplace(id, value);
            return;
        }
        growValueTable(static_cast<size_t>(id) + 1);
    }
    valuesById_[id] = value;
}

void QZIRFunction::growValueTable(size_t size) {
    if (valuesById_.capacity() == 0) valuesById_.reserve(std::max(size, kFirstValueTableCapacity));
    valuesById_.resize(size);
    // Far values the table now reaches move into it, so that a lookup looks in one place only.
    for (auto it = farValues_.begin(); it != farValues_.end();) {
        if (it->first < size) {
            valuesById_[it->first] = std::move(it->second);
            it = farValues_.erase(it);
        } else {
            ++it;
        }
    }
}

const QZIRValuePtr& QZIRFunction::farValueForId(uint32_t valueId) const {
    static const QZIRValuePtr kNone;
    if (farValues_.empty()) return kNone;
    auto it = farValues_.find(valueId);
    return it == farValues_.end() ? kNone : it->second;
}
