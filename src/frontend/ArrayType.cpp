#include "frontend/ArrayType.h"

#include "common/AssertionFailure.h"
#include "common/Format.h"

namespace {

std::string displayNameFor(const QZTypePtr& element, uint64_t count) {
    QZ_REQUIRE(element);
    if (count == 0) return QZFormat("%@[]", element->displayName());
    return QZFormat("%@[%lu]", element->displayName(), count);
}

}  // namespace

QZArrayType::QZArrayType(QZTypePtr elementType, uint64_t count)
    : QZType(QZTypeKind::Array, displayNameFor(elementType, count)),
      elementType_(std::move(elementType)),
      elementCount_(count) {}

std::shared_ptr<QZArrayType> QZArrayType::arrayOfType(QZTypePtr elementType, uint64_t count) {
    return std::make_shared<QZArrayType>(std::move(elementType), count);
}
