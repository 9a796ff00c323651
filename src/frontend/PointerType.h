// QZPointerType: a pointer qualified by where its target lives, possibly weak. Heap pointers
// take one process-wide width (2, 3 or 4) that the driver sets between compilations; every
// width query of a heap pointer, and of the untyped "pointer" type, reads it afresh.
#pragma once

#include <string>

#include "frontend/Type.h"

enum class QZPointerPlacement : int64_t { Main = 0, Shadow = 1, Banked = 2, Heap = 3, Raw = 4 };

class QZPointerType : public QZType {
public:
    // Every object of this class carries this kind.
    static constexpr QZTypeKind kKind = QZTypeKind::Pointer;
    QZPointerType(QZTypePtr pointee, QZPointerPlacement placement, bool isWeak);

    static std::shared_ptr<QZPointerType> pointerToType(
        QZTypePtr pointee, QZPointerPlacement placement = QZPointerPlacement::Main,
        bool isWeak = false);

    // "shadow:", "banked:", "raw:"; "" for main, heap and any other number.
    static std::string prefixForPlacement(QZPointerPlacement placement);

    static int64_t heapPointerWidth();
    // Width must be 2, 3 or 4; anything else is an assertion failure and changes nothing.
    static void setHeapPointerWidth(int64_t width);

    QZTypePtr pointeeType() const { return pointee_.get(); }
    QZPointerPlacement placement() const { return placement_; }
    bool isWeak() const { return isWeak_; }
    // Whether the program wrote the type as `string`: the same pointer to bytes as `u8@`, but two
    // values of it ordered with '<' were surely meant as text.
    bool writtenAsString() const { return writtenAsString_; }
    void markWrittenAsString() { writtenAsString_ = true; }

    uint64_t byteWidth() const override;
    bool isPointerLike() const override { return true; }

private:
    QZTypeLink pointee_;
    QZPointerPlacement placement_;
    bool isWeak_;
    bool writtenAsString_ = false;
};
