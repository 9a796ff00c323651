/*
 * Builds array types and sizes them against a 64 KB address space. The constructor takes its name
 * and nesting depth from the element type, so that type must exist first.
 */
#include "frontend/ArrayType.h"

#include "common/AssertionFailure.h"
#include "common/Format.h"

namespace {

std::string arrayDisplayName(const QZTypePtr& element, uint64_t count) {
    QZ_REQUIRE(element);
    if (count == 0) return QZType::boundedDisplayName(QZFormat("%@[]", element->displayName()));
    return QZType::boundedDisplayName(QZFormat("%@[%lu]", element->displayName(), count));
}

}  // namespace

// The base is initialised before the members, so the name is built from elementType before it is
// moved away.
QZArrayType::QZArrayType(QZTypePtr elementType, uint64_t count)
    : QZType(kKind, arrayDisplayName(elementType, count)),
      elementType_(std::move(elementType)),
      elementCount_(count) {
    setComposedDepth(elementType_->composedDepth() + 1);
}

std::shared_ptr<QZArrayType> QZArrayType::arrayOfType(QZTypePtr elementType, uint64_t count) {
    return std::make_shared<QZArrayType>(std::move(elementType), count);
}

std::optional<uint64_t> QZArrayType::bytesWithinAddressSpace() const {
    constexpr uint64_t kAddressSpaceBytes = 0x10000;
    // Element counts multiply down the nesting; a loop, since the nesting can be deep.
    uint64_t bytes = 1;
    const QZArrayType* level = this;
    const QZType* element = nullptr;
    while (level) {
        const uint64_t count = level->elementCount();
        // Dividing first keeps the product from overflowing: for 300 by 300, 65536 / 300 is 218
        // and 300 passes it. A zero count skips the division and makes the product 0.
        if (count != 0 && bytes > kAddressSpaceBytes / count) return std::nullopt;
        bytes *= count;
        element = level->elementType().get();
        level = element && element->kind() == kKind ? dynamic_cast<const QZArrayType*>(element) : nullptr;
    }
    const uint64_t elementBytes = element ? element->byteWidth() : 0;
    // Exactly 65536 bytes still fits.
    if (elementBytes != 0 && bytes > kAddressSpaceBytes / elementBytes) return std::nullopt;
    return bytes * elementBytes;
}
