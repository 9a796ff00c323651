// QZStructType and QZStructField: a named struct laid out packed, without alignment or
// padding. The field objects are shared with whoever made them and receive their offsets when
// the struct lays them out. A forward-declared struct is registered with no fields and filled
// later through replaceFields, so every type already pointing at it sees the definition.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frontend/Type.h"

class QZStructField {
public:
    QZStructField(std::string name, QZTypePtr type)
        : fieldName_(std::move(name)), fieldType_(std::move(type)) {}

    const std::string& fieldName() const { return fieldName_; }
    const QZTypePtr& fieldType() const { return fieldType_; }
    uint64_t byteOffset() const { return byteOffset_; }
    void setByteOffset(uint64_t offset) { byteOffset_ = offset; }

private:
    std::string fieldName_;
    QZTypePtr fieldType_;
    uint64_t byteOffset_ = 0;
};

using QZStructFieldPtr = std::shared_ptr<QZStructField>;

class QZStructType : public QZType {
public:
    // Every object of this class carries this kind.
    static constexpr QZTypeKind kKind = QZTypeKind::Struct;
    QZStructType(std::string name, std::vector<QZStructFieldPtr> fields);

    static std::shared_ptr<QZStructType> structNamed(std::string name,
                                                     std::vector<QZStructFieldPtr> fields);

    const std::string& structName() const { return structName_; }
    const std::vector<QZStructFieldPtr>& fields() const { return fields_; }
    // Lays the new fields out from offset 0 and keeps them; the names stay.
    void replaceFields(std::vector<QZStructFieldPtr> fields);
    // The first field of exactly this name, or nullptr.
    QZStructFieldPtr fieldNamed(const std::string& name) const;

    // The sum of the field widths, computed afresh at every query. A struct that contains
    // itself by value (an error the analysis reports) counts 0 inside its own measurement, so
    // the query always ends.
    uint64_t byteWidth() const override;

private:
    std::string structName_;
    std::vector<QZStructFieldPtr> fields_;
    // Set while this struct's width is being summed.
    mutable bool measuring_ = false;
};
