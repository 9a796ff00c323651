// QZIRType, QZIRLayout and QZIRLayoutField: the IR's small type system.
//
// A QZIRType is a plain value compared by value. Its parts (a pointer's pointee, an aggregate's
// layout) are shared objects: layouts keep their identity because the printer names an aggregate
// by the position of its very layout object in the module's layout table, and because the
// verifier accepts two aggregate types as alike only when they share one layout object.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "ir/IRAllocation.h"

enum class QZIRTypeKind : uint8_t {
    Void = 0,
    I8 = 1,
    U8 = 2,
    I16 = 3,
    U16 = 4,
    I32 = 5,
    U32 = 6,
    F32 = 7,
    F64 = 8,
    Bool = 9,
    Ptr = 10,
    Agg = 11,
    Mem = 12,
};

enum class QZIRPointerWindow : uint8_t { Unbanked = 0, QZCode = 1, QZData = 2, XLFlat = 3 };

uint64_t QZIRTypeKindByteWidth(uint8_t kind);
bool QZIRTypeKindIsInteger(uint8_t kind);
bool QZIRTypeKindIsSigned(uint8_t kind);
bool QZIRTypeKindIsFloating(uint8_t kind);

class QZIRLayout;

class QZIRType {
public:
    // A type of a kind without parts. Ptr and Agg need their parts and are refused.
    explicit QZIRType(QZIRTypeKind kind);
    static QZIRType ptrToType(std::optional<QZIRType> pointee, QZIRPointerWindow window);
    static QZIRType ptrToType(std::optional<QZIRType> pointee, uint8_t window);
    static QZIRType aggWithLayout(std::shared_ptr<const QZIRLayout> layout);

    QZIRType(const QZIRType& other) : kind_(other.kind_), windowId_(other.windowId_) {
        if (holdsLayout()) new (&layout_) std::shared_ptr<const QZIRLayout>(other.layout_);
        else new (&pointee_) std::shared_ptr<const QZIRType>(other.pointee_);
    }
    QZIRType(QZIRType&& other) noexcept : kind_(other.kind_), windowId_(other.windowId_) {
        if (holdsLayout()) new (&layout_) std::shared_ptr<const QZIRLayout>(std::move(other.layout_));
        else new (&pointee_) std::shared_ptr<const QZIRType>(std::move(other.pointee_));
    }
    QZIRType& operator=(const QZIRType& other) { return *this = QZIRType(other); }
    QZIRType& operator=(QZIRType&& other) noexcept;
    ~QZIRType() { destroyPart(); }

    static QZIRType voidType() { return QZIRType(QZIRTypeKind::Void); }
    static QZIRType i8Type() { return QZIRType(QZIRTypeKind::I8); }
    static QZIRType u8Type() { return QZIRType(QZIRTypeKind::U8); }
    static QZIRType i16Type() { return QZIRType(QZIRTypeKind::I16); }
    static QZIRType u16Type() { return QZIRType(QZIRTypeKind::U16); }
    static QZIRType i32Type() { return QZIRType(QZIRTypeKind::I32); }
    static QZIRType u32Type() { return QZIRType(QZIRTypeKind::U32); }
    static QZIRType f32Type() { return QZIRType(QZIRTypeKind::F32); }
    static QZIRType f64Type() { return QZIRType(QZIRTypeKind::F64); }
    static QZIRType boolType() { return QZIRType(QZIRTypeKind::Bool); }
    static QZIRType memoryType() { return QZIRType(QZIRTypeKind::Mem); }

    QZIRTypeKind kind() const { return kind_; }
    uint8_t kindNumber() const { return static_cast<uint8_t>(kind_); }
    bool is(QZIRTypeKind k) const { return kind_ == k; }
    uint8_t windowId() const { return windowId_; }
    // A pointer's pointee; null when the pointer has none (it then reads as Void).
    const std::shared_ptr<const QZIRType>& pointeeType() const { return holdsLayout() ? kNoPointee : pointee_; }
    // An aggregate's layout; may be null.
    const std::shared_ptr<const QZIRLayout>& layout() const { return holdsLayout() ? layout_ : kNoLayout; }

    // The aggregate's layout size for Agg, the kind's width otherwise.
    uint32_t byteWidth() const;
    uint64_t hash() const { return kindNumber(); }

    bool operator==(const QZIRType& other) const;

private:
    QZIRType() : pointee_() {}

    bool holdsLayout() const { return kind_ == QZIRTypeKind::Agg; }
    void destroyPart() {
        if (holdsLayout()) layout_.~shared_ptr();
        else pointee_.~shared_ptr();
    }

    static inline const std::shared_ptr<const QZIRType> kNoPointee;
    static inline const std::shared_ptr<const QZIRLayout> kNoLayout;

    QZIRTypeKind kind_ = QZIRTypeKind::Void;
    uint8_t windowId_ = 0;
    // A type has one part at most, so the parts share their room (types are copied into every
    // value and immediate operand): an aggregate holds its layout, every other kind a pointee,
    // null but for a pointer that has one.
    union {
        std::shared_ptr<const QZIRType> pointee_;
        std::shared_ptr<const QZIRLayout> layout_;
    };
};

class QZIRLayoutField {
public:
    QZIRLayoutField(uint32_t byteOffset, QZIRType type) : byteOffset_(byteOffset), type_(std::move(type)) {}
    static std::shared_ptr<const QZIRLayoutField> initWithOffset(uint32_t byteOffset, QZIRType type) {
        return QZIRMakeShared<QZIRLayoutField>(byteOffset, std::move(type));
    }

    uint32_t byteOffset() const { return byteOffset_; }
    const QZIRType& type() const { return type_; }

private:
    uint32_t byteOffset_;
    QZIRType type_;
};

using QZIRLayoutFieldPtr = std::shared_ptr<const QZIRLayoutField>;

// Size, alignment and fields of an aggregate or a vtable. Fields compare by identity, so two
// layouts are equal only when they share their field objects (or both have none).
class QZIRLayout {
public:
    QZIRLayout(uint32_t size, uint8_t alignment, std::vector<QZIRLayoutFieldPtr> fields)
        : size_(size), alignment_(alignment), fields_(std::move(fields)) {}
    static std::shared_ptr<QZIRLayout> initWithSize(uint32_t size, uint8_t alignment,
                                                    std::vector<QZIRLayoutFieldPtr> fields) {
        return QZIRMakeShared<QZIRLayout>(size, alignment, std::move(fields));
    }

    uint32_t size() const { return size_; }
    uint8_t alignment() const { return alignment_; }
    const std::vector<QZIRLayoutFieldPtr>& fields() const { return fields_; }
    uint64_t hash() const { return size_; }

    bool operator==(const QZIRLayout& other) const {
        return size_ == other.size_ && alignment_ == other.alignment_ && fields_ == other.fields_;
    }

private:
    uint32_t size_;
    uint8_t alignment_;
    std::vector<QZIRLayoutFieldPtr> fields_;
};

using QZIRLayoutPtr = std::shared_ptr<QZIRLayout>;
