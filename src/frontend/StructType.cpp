/*
 * Packs struct fields end to end and answers lookups by name and width. Offsets are fixed in the
 * field objects at layout time while widths are summed on demand, so a struct held by value needs
 * its own fields before the outer one is laid out.
 */
#include "frontend/StructType.h"

#include "common/AssertionFailure.h"

QZStructType::QZStructType(std::string name, std::vector<QZStructFieldPtr> fields)
    : QZType(kKind, name), structName_(std::move(name)) {
    replaceFields(std::move(fields));
}

std::shared_ptr<QZStructType> QZStructType::structNamed(std::string name,
                                                        std::vector<QZStructFieldPtr> fields) {
    return std::make_shared<QZStructType>(std::move(name), std::move(fields));
}

void QZStructType::replaceFields(std::vector<QZStructFieldPtr> fields) {
    uint64_t offset = 0;
    for (const auto& field : fields) {
        QZ_REQUIRE(field && field->fieldType());
        // Each field starts where the previous one ended: widths 1, 4 and 2 give offsets 0, 1 and
        // 5.
        field->setByteOffset(offset);
        offset += field->fieldType()->byteWidth();
    }
    fields_ = std::move(fields);
}

QZStructFieldPtr QZStructType::fieldNamed(const std::string& name) const {
    for (const auto& field : fields_) {
        if (field->fieldName() == name) return field;
    }
    return nullptr;
}

uint64_t QZStructType::byteWidth() const {
    // Reached again only through a by-value cycle.
    if (measuring_) return 0;
    measuring_ = true;
    uint64_t width = 0;
    for (const auto& field : fields_) width += field->fieldType()->byteWidth();
    measuring_ = false;
    return width;
}
