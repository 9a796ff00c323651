/*
 * Implements the parts of the type value that depend on its kind: building, move assignment, width
 * and equality. The pointee and the layout share one union, and kind_ alone tells which of them is
 * alive, so code that changes the kind must end one member's lifetime and start the other's.
 * Copies share the pointee or layout object, which is why equality tries identity before comparing
 * contents.
 */
#include "ir/IRType.h"

#include "common/AssertionFailure.h"

// Kinds without a fixed width of their own (Void, Ptr, Agg, Mem) and numbers outside the enum give
// 0.
uint64_t QZIRTypeKindByteWidth(uint8_t kind) {
    switch (static_cast<QZIRTypeKind>(kind)) {
    case QZIRTypeKind::I8:
    case QZIRTypeKind::U8:
    case QZIRTypeKind::Bool: return 1;
    case QZIRTypeKind::I16:
    case QZIRTypeKind::U16: return 2;
    case QZIRTypeKind::I32:
    case QZIRTypeKind::U32:
    case QZIRTypeKind::F32: return 4;
    case QZIRTypeKind::F64: return 8;
    default: return 0;
    }
}

// These tests rely on the enum's numbering: 1 to 6 are the integers, with the signed ones odd.
// Bool is 9 and so is no integer.
bool QZIRTypeKindIsInteger(uint8_t kind) { return kind >= 1 && kind <= 6; }
bool QZIRTypeKindIsSigned(uint8_t kind) { return kind == 1 || kind == 3 || kind == 5; }
bool QZIRTypeKindIsFloating(uint8_t kind) { return kind == 7 || kind == 8; }

QZIRType::QZIRType(QZIRTypeKind kind) : kind_(kind), pointee_() {
    QZ_REQUIRE_MSG(kind != QZIRTypeKind::Ptr && kind != QZIRTypeKind::Agg,
                   "Invalid parameter not satisfying: kind != QZIRTypeKindPtr && kind != QZIRTypeKindAgg");
}

QZIRType QZIRType::ptrToType(std::optional<QZIRType> pointee, QZIRPointerWindow window) {
    return ptrToType(std::move(pointee), static_cast<uint8_t>(window));
}

QZIRType QZIRType::ptrToType(std::optional<QZIRType> pointee, uint8_t window) {
    // Starts from the private default constructor, because the public one refuses Ptr.
    QZIRType t;
    t.kind_ = QZIRTypeKind::Ptr;
    t.windowId_ = window;
    if (pointee) t.pointee_ = QZIRMakeShared<QZIRType>(std::move(*pointee));
    return t;
}

QZIRType QZIRType::aggWithLayout(std::shared_ptr<const QZIRLayout> layout) {
    QZIRType t;
    // The default constructor made an empty pointee_, which must end before layout_ is built in
    // the same storage.
    t.pointee_.~shared_ptr();
    t.kind_ = QZIRTypeKind::Agg;
    new (&t.layout_) std::shared_ptr<const QZIRLayout>(std::move(layout));
    return t;
}

QZIRType& QZIRType::operator=(QZIRType&& other) noexcept {
    if (this == &other) return *this;
    // Read first, because releasing the old part below could destroy other if that part owned it.
    const QZIRTypeKind kind = other.kind_;
    const uint8_t windowId = other.windowId_;
    if (holdsLayout() == other.holdsLayout()) {
        if (holdsLayout()) layout_ = std::move(other.layout_);
        else pointee_ = std::move(other.pointee_);
    } else {
        destroyPart();
        if (other.holdsLayout()) new (&layout_) std::shared_ptr<const QZIRLayout>(std::move(other.layout_));
        else new (&pointee_) std::shared_ptr<const QZIRType>(std::move(other.pointee_));
    }
    // Set last, since holdsLayout and destroyPart above still need the old kind.
    kind_ = kind;
    windowId_ = windowId;
    return *this;
}

uint32_t QZIRType::byteWidth() const {
    if (kind_ == QZIRTypeKind::Agg) return layout_ ? layout_->size() : 0;
    return static_cast<uint32_t>(QZIRTypeKindByteWidth(kindNumber()));
}

bool QZIRType::operator==(const QZIRType& other) const {
    if (kind_ != other.kind_) return false;
    if (kind_ == QZIRTypeKind::Ptr) {
        if (windowId_ != other.windowId_) return false;
        if (pointee_ == other.pointee_) return true;
        if (!pointee_ || !other.pointee_) return false;
        // Recurses down the pointer chain until the pointees are shared, absent or of a kind
        // without parts.
        return *pointee_ == *other.pointee_;
    }
    if (kind_ == QZIRTypeKind::Agg) {
        if (layout_ == other.layout_) return true;
        if (!layout_ || !other.layout_) return false;
        return *layout_ == *other.layout_;
    }
    return true;
}
