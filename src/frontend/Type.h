// QZType: the source language's types. Types are shared by reference (std::shared_ptr) and
// compared by identity, kind and the predicates below, never by structure. Byte widths are
// those of the 6502 target: float 5, double 8, structs packed without alignment.
//
// The primitive types are single shared instances made on first use; the subclasses
// (QZArrayType, QZPointerType, QZFunctionType, QZStructType, QZEnumType) answer their own widths.
//
// Ownership: a struct registered in a type table is owned by that table. A pointer type refers
// to such a struct without owning it (QZTypeLink), so the ordinary list node
// ("struct P { P@ next; }") forms no ownership cycle and is freed with its table. Any other
// type, and a struct no table owns, is held strongly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

enum class QZTypeKind : int64_t {
    I8 = 0,
    U8 = 1,
    I16 = 2,
    U16 = 3,
    I32 = 4,
    U32 = 5,
    Bool = 6,
    Float = 7,
    Double = 8,
    Void = 9,
    Pointer = 10,
    Array = 11,
    Struct = 12,
    Enum = 13,
    Function = 14,
    Class = 15,
    Auto = 16,
};

class QZType;
using QZTypePtr = std::shared_ptr<QZType>;

class QZType : public std::enable_shared_from_this<QZType> {
public:
    QZType(QZTypeKind kind, std::string displayName)
        : kind_(kind), displayName_(std::move(displayName)) {}
    virtual ~QZType() = default;
    QZType(const QZType&) = delete;
    QZType& operator=(const QZType&) = delete;

    // The shared primitive instances.
    static QZTypePtr i8Type();
    static QZTypePtr u8Type();
    static QZTypePtr i16Type();
    static QZTypePtr u16Type();
    static QZTypePtr i32Type();
    static QZTypePtr u32Type();
    static QZTypePtr boolType();
    static QZTypePtr floatType();
    static QZTypePtr doubleType();
    static QZTypePtr voidType();
    static QZTypePtr autoType();
    // The untyped pointer ("pointer"), as wide as a heap pointer.
    static QZTypePtr pointerType();

    QZTypeKind kind() const { return kind_; }
    void setKind(QZTypeKind kind) { kind_ = kind; }
    const std::string& displayName() const { return displayName_; }
    void setDisplayName(std::string name) { displayName_ = std::move(name); }
    const std::optional<std::string>& protocolConstraint() const { return protocolConstraint_; }
    void setProtocolConstraint(std::optional<std::string> name) {
        protocolConstraint_ = std::move(name);
    }
    const std::string& description() const { return displayName_; }

    // Set by QZTypeTable::registerType; links to a struct so marked do not own it.
    bool isOwnedByTypeTable() const { return ownedByTypeTable_; }
    void markOwnedByTypeTable() { ownedByTypeTable_ = true; }

    // How many pointer, array and function levels this type is built of (0 for the named and
    // primitive types). The parser bounds it like any other nesting.
    uint64_t composedDepth() const { return composedDepth_; }

    // Display names of composed types are cut to this many bytes (then "..."), so a type
    // built of types built of types cannot grow its name beyond any bound.
    static constexpr size_t kMaxDisplayNameLength = 1024;
    static std::string boundedDisplayName(std::string name);

    virtual uint64_t byteWidth() const;
    virtual bool isSigned() const;
    virtual bool isInteger() const;
    virtual bool isFloating() const;
    virtual bool isPointerLike() const;
    bool isVoid() const { return kind_ == QZTypeKind::Void; }
    bool isAuto() const { return kind_ == QZTypeKind::Auto; }
    bool isNumeric() const { return isInteger() || isFloating(); }

    // Same object, same kind, or both numeric (integer or floating in any mix).
    bool isCompatibleWithType(const QZType& other) const;

    // The result type of arithmetic on operands of types a and b: double beats float beats
    // integers; two unsigned operands give the wider operand itself (a on a tie); with a signed
    // operand the signed primitive of the larger width.
    static QZTypePtr widenType(const QZTypePtr& a, const QZTypePtr& b);

protected:
    void setComposedDepth(uint64_t depth) { composedDepth_ = depth; }

private:
    QZTypeKind kind_;
    std::string displayName_;
    std::optional<std::string> protocolConstraint_;
    bool ownedByTypeTable_ = false;
    uint64_t composedDepth_ = 0;
};

// A reference from one type to another: strong, except to a struct a type table owns.
class QZTypeLink {
public:
    QZTypeLink() = default;
    explicit QZTypeLink(const QZTypePtr& type);

    // The type, or null once a table-owned struct went with its table.
    QZTypePtr get() const { return strong_ ? strong_ : weak_.lock(); }

private:
    QZTypePtr strong_;
    std::weak_ptr<QZType> weak_;
};
