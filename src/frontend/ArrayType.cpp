#include "frontend/ArrayType.h"

#include "common/AssertionFailure.h"
#include "common/Format.h"

namespace {

std::string displayNameFor(const QZTypePtr& element, uint64_t count) {
    QZ_REQUIRE(element);
    if (count == 0) return QZType::boundedDisplayName(QZFormat("%@[]", element->displayName()));
    return QZType::boundedDisplayName(QZFormat("%@[%lu]", element->displayName(), count));
}

}  // namespace

QZArrayType::QZArrayType(QZTypePtr elementType, uint64_t count)
    : QZType(kKind, displayNameFor(elementType, count)),
      elementType_(std::move(elementType)),
      elementCount_(count) {
    setComposedDepth(elementType_->composedDepth() + 1);
}

std::shared_ptr<QZArrayType> QZArrayType::arrayOfType(QZTypePtr elementType, uint64_t count) {
    return std::make_shared<QZArrayType>(std::move(elementType), count);
}
