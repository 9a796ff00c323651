// QZArrayType: a fixed-size array ("i16[10]") or one written without a size ("u8[]", count 0).
// The display name is fixed when the type is made; a later setElementCount changes the width
// only.
#pragma once

#include <optional>

#include "frontend/Type.h"

class QZArrayType : public QZType {
public:
    // Every object of this class carries this kind.
    static constexpr QZTypeKind kKind = QZTypeKind::Array;
    QZArrayType(QZTypePtr elementType, uint64_t count);

    static std::shared_ptr<QZArrayType> arrayOfType(QZTypePtr elementType, uint64_t count);

    const QZTypePtr& elementType() const { return elementType_; }
    uint64_t elementCount() const { return elementCount_; }
    void setElementCount(uint64_t count) { elementCount_ = count; }

    uint64_t byteWidth() const override { return elementType_->byteWidth() * elementCount_; }
    bool isPointerLike() const override { return true; }

    // The bytes the array takes, or nothing when they pass the 6502's 64 KB address space
    // (worked out without overflowing, however deep the arrays nest).
    std::optional<uint64_t> bytesWithinAddressSpace() const;

private:
    QZTypePtr elementType_;
    uint64_t elementCount_;
};
