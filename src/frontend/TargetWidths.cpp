#include "frontend/TargetWidths.h"

#include <algorithm>

#include "frontend/ArrayType.h"
#include "frontend/StructType.h"

uint64_t QZTargetWidths::sizeOf(const QZType& type) const {
    if (!scalars_) return type.byteWidth();
    std::vector<const QZType*> measuring;
    return measure(type, measuring);
}

// `measuring` holds the structs whose fields are being summed: one that holds itself by value
// (which the parser reports) counts nothing inside itself, as the front end's own width does.
uint64_t QZTargetWidths::measure(const QZType& type, std::vector<const QZType*>& measuring) const {
    switch (type.kind()) {
    case QZTypeKind::Pointer: return scalars_->pointer;
    case QZTypeKind::Float: return scalars_->floating;
    case QZTypeKind::Double: return scalars_->doubleFloating;
    case QZTypeKind::Array: {
        const auto* array = dynamic_cast<const QZArrayType*>(&type);
        if (!array || !array->elementType()) return type.byteWidth();
        return array->elementCount() * measure(*array->elementType(), measuring);
    }
    case QZTypeKind::Struct: {
        const auto* record = dynamic_cast<const QZStructType*>(&type);
        if (!record) return type.byteWidth();
        if (std::find(measuring.begin(), measuring.end(), &type) != measuring.end()) return 0;
        measuring.push_back(&type);
        uint64_t width = 0;
        for (const auto& field : record->fields()) width += measure(*field->fieldType(), measuring);
        measuring.pop_back();
        return width;
    }
    default: return type.byteWidth();
    }
}
