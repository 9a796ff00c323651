#include "ir/IRFunction.h"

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

}  // namespace

void QZIRFunction::registerValue(const QZIRValuePtr& value) {
    QZ_REQUIRE_MSG(value != nullptr, "Invalid parameter not satisfying: value != nil");
    auto [it, inserted] = values_.emplace(value->valueId(), value);
    QZ_REQUIRE_MSG(inserted, QZFormat("Duplicate value id %u in function '%@'", value->valueId(), name_));
    const uint32_t id = value->valueId();
    if (id < valuesById_.size()) {
        valuesById_[id] = value;
    } else if (id <= 2 * values_.size() + kValueTableSlack) {
        valuesById_.resize(static_cast<size_t>(id) + 1);
        valuesById_[id] = value;
    }
}
