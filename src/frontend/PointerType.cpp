#include "frontend/PointerType.h"

#include <atomic>

#include "common/AssertionFailure.h"
#include "common/Format.h"

namespace {

std::atomic<int64_t> gHeapPointerWidth{2};

std::string pointerDisplayName(const QZTypePtr& pointee, QZPointerPlacement placement, bool isWeak) {
    QZ_REQUIRE(pointee);
    return QZType::boundedDisplayName(QZFormat("%@%@%@@", isWeak ? "weak:" : "",
                                               QZPointerType::prefixForPlacement(placement),
                                               pointee->displayName()));
}

}  // namespace

QZPointerType::QZPointerType(QZTypePtr pointee, QZPointerPlacement placement, bool isWeak)
    : QZType(kKind, pointerDisplayName(pointee, placement, isWeak)),
      pointee_(pointee),
      placement_(placement),
      isWeak_(isWeak) {
    setComposedDepth(pointee->composedDepth() + 1);
}

std::shared_ptr<QZPointerType> QZPointerType::pointerToType(QZTypePtr pointee,
                                                            QZPointerPlacement placement,
                                                            bool isWeak) {
    return std::make_shared<QZPointerType>(std::move(pointee), placement, isWeak);
}

std::string QZPointerType::prefixForPlacement(QZPointerPlacement placement) {
    switch (placement) {
        case QZPointerPlacement::Shadow: return "shadow:";
        case QZPointerPlacement::Banked: return "banked:";
        case QZPointerPlacement::Raw: return "raw:";
        default: return "";
    }
}

int64_t QZPointerType::heapPointerWidth() { return gHeapPointerWidth.load(); }

void QZPointerType::setHeapPointerWidth(int64_t width) {
    QZ_REQUIRE_MSG(width >= 2 && width <= 4,
                   QZFormat("heapPointerWidth must be 2, 3, or 4, got %lu",
                            static_cast<uint64_t>(width)));
    gHeapPointerWidth.store(width);
}

uint64_t QZPointerType::byteWidth() const {
    switch (placement_) {
        case QZPointerPlacement::Banked:
        case QZPointerPlacement::Raw: return 3;
        case QZPointerPlacement::Heap: return static_cast<uint64_t>(heapPointerWidth());
        // Main, shadow and any unknown number: two bytes of address, but where heap pointers
        // carry a bank byte (the 6502) every pointer value is kept as address and bank byte, so
        // a table or a field of them takes the three bytes it is stored in.
        default: return heapPointerWidth() > 2 ? 3 : 2;
    }
}
