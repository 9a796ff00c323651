// Source types to IR types, the aggregate layouts of structs, arrays and multi-value returns,
// and the soft failure that abandons a function.
//
// A construct that cannot be lowered fails the compilation with an error at it; the function that
// holds it is given up (the rest of the program is still lowered, for its own errors). The quiet
// query maps the same way but reports nothing and leaves the abandon flag alone, for the
// pre-scans that only ask whether a signature can be made.
#include <cstdint>
#include <set>
#include <string>

#include "common/AssertionFailure.h"
#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/EnumType.h"
#include "frontend/PointerType.h"
#include "lowering/IRLowering.h"

namespace {

const QZIRType kVoidPointer = QZIRType::ptrToType(QZIRType::voidType(), 0);

std::optional<QZIRType> scalarTypeForKind(QZTypeKind kind) {
    switch (kind) {
    case QZTypeKind::I8: return QZIRType::i8Type();
    case QZTypeKind::U8: return QZIRType::u8Type();
    case QZTypeKind::I16: return QZIRType::i16Type();
    case QZTypeKind::U16: return QZIRType::u16Type();
    case QZTypeKind::I32: return QZIRType::i32Type();
    case QZTypeKind::U32: return QZIRType::u32Type();
    case QZTypeKind::Bool: return QZIRType::boolType();
    case QZTypeKind::Float: return QZIRType::f32Type();
    case QZTypeKind::Double: return QZIRType::f64Type();
    case QZTypeKind::Void: return QZIRType::voidType();
    default: return std::nullopt;
    }
}

// A struct is keyed by its type object, which is unique per struct: typedefs of two blocks may
// name two structs alike (and a struct may have no name).
std::string structLayoutKey(const QZStructType& type) {
    return type.structName() + "#" + std::to_string(reinterpret_cast<std::uintptr_t>(&type));
}

// An element type as array layouts tell it apart: by its name, with each struct it holds or
// points at keyed by the struct itself, so arrays of two structs named alike differ too.
std::string elementLayoutKey(const QZType& type) {
    if (const auto* record = dynamic_cast<const QZStructType*>(&type)) return structLayoutKey(*record);
    const QZType* inner = nullptr;
    if (const auto* array = dynamic_cast<const QZArrayType*>(&type)) inner = array->elementType().get();
    if (const auto* pointer = dynamic_cast<const QZPointerType*>(&type)) inner = pointer->pointeeType().get();
    return inner ? type.displayName() + "(" + elementLayoutKey(*inner) + ")" : type.displayName();
}

// The struct a field of this type holds by value, itself or as the element of an array.
std::shared_ptr<QZStructType> structHeldByValue(QZTypePtr type) {
    while (type && type->kind() == QZTypeKind::Array) {
        auto array = std::dynamic_pointer_cast<QZArrayType>(type);
        type = array ? array->elementType() : nullptr;
    }
    if (!type || type->kind() != QZTypeKind::Struct) return nullptr;
    return std::dynamic_pointer_cast<QZStructType>(type);
}

}  // namespace

void QZIRLowering::softFailLoweringAt(const QZSourceLocation& location, const std::string& message) {
    if (diag) diag->emitError(message, location);
    aborted = true;
}

std::optional<QZIRType> QZIRLowering::irTypeForASTType(const QZTypePtr& type, const QZSourceLocation& location) {
    if (!type) return std::nullopt;
    const std::string& name = type->displayName();
    switch (type->kind()) {
    case QZTypeKind::I8:
    case QZTypeKind::U8:
    case QZTypeKind::I16:
    case QZTypeKind::U16:
    case QZTypeKind::I32:
    case QZTypeKind::U32:
    case QZTypeKind::Bool:
    case QZTypeKind::Float:
    case QZTypeKind::Double:
    case QZTypeKind::Void: return scalarTypeForKind(type->kind());
    // An enum value is an integer of the smallest type that holds every member.
    case QZTypeKind::Enum: {
        auto enumType = std::dynamic_pointer_cast<QZEnumType>(type);
        if (enumType && enumType->underlyingType()) return scalarTypeForKind(enumType->underlyingType()->kind());
        softFailLoweringAt(location, QZFormat("lowering: unsupported type '%@' (kind %ld)", name,
                                              static_cast<int64_t>(type->kind())));
        return std::nullopt;
    }
    case QZTypeKind::Pointer: {
        // Seen in place: pointers are mapped at every call and declaration.
        const auto* pointer = dynamic_cast<const QZPointerType*>(type.get());
        QZTypePtr pointee = pointer ? pointer->pointeeType() : nullptr;
        if (!pointee) return kVoidPointer;
        if (pointee->kind() == QZTypeKind::Class) {
            if (layingOutClasses) return kVoidPointer;
            auto it = classesByName.find(pointee->displayName());
            if (it != classesByName.end() && it->second->selfPtrType) return *it->second->selfPtrType;
            return kVoidPointer;
        }
        switch (pointee->kind()) {
        case QZTypeKind::I8:
        case QZTypeKind::U8:
        case QZTypeKind::I16:
        case QZTypeKind::U16:
        case QZTypeKind::I32:
        case QZTypeKind::U32:
        case QZTypeKind::Bool:
        case QZTypeKind::Float:
        case QZTypeKind::Double:
        case QZTypeKind::Void: return QZIRType::ptrToType(scalarTypeForKind(pointee->kind()), 0);
        case QZTypeKind::Enum:
        case QZTypeKind::Pointer:
        case QZTypeKind::Array:
        case QZTypeKind::Struct: {
            auto inner = irTypeForASTTypeQuiet(pointee);
            return QZIRType::ptrToType(inner ? *inner : QZIRType::voidType(), 0);
        }
        // Functions and classes without a record: an untyped pointer.
        default: return kVoidPointer;
        }
    }
    case QZTypeKind::Array: {
        auto array = std::dynamic_pointer_cast<QZArrayType>(type);
        if (!array) {
            softFailLoweringAt(location, QZFormat("lowering: array type '%@' has no element info", name));
            return std::nullopt;
        }
        if (!arrayFitsAddressSpace(*array)) {
            softFailLoweringAt(location, QZFormat("lowering: array '%@' does not fit the 64 KB address space", name));
            return std::nullopt;
        }
        auto layout = layoutForArrayType(array);
        if (!layout) {
            softFailLoweringAt(location, QZFormat("lowering: array '%@' has an unsupported element type", name));
            return std::nullopt;
        }
        return QZIRType::aggWithLayout(layout);
    }
    case QZTypeKind::Struct: {
        auto structType = std::dynamic_pointer_cast<QZStructType>(type);
        if (!structType) {
            softFailLoweringAt(location, QZFormat("lowering: struct marker '%@' has no fields", name));
            return std::nullopt;
        }
        auto layout = layoutForStructType(structType);
        if (!layout) {
            softFailLoweringAt(location,
                               QZFormat("lowering: struct '%@' contains an unsupported field type", name));
            return std::nullopt;
        }
        return QZIRType::aggWithLayout(layout);
    }
    case QZTypeKind::Class: {
        auto it = classesByName.find(name);
        if (it == classesByName.end() || !it->second->selfPtrType) {
            softFailLoweringAt(location, QZFormat("lowering: unknown class type '%@'", name));
            return std::nullopt;
        }
        return *it->second->selfPtrType;
    }
    default:
        softFailLoweringAt(location, QZFormat("lowering: unsupported type '%@' (kind %ld)", name,
                                              static_cast<int64_t>(type->kind())));
        return std::nullopt;
    }
}

std::optional<QZIRType> QZIRLowering::irTypeForASTTypeQuiet(const QZTypePtr& type) {
    if (!type) return std::nullopt;
    QZDiagnosticEngine* savedDiag = diag;
    bool savedAborted = aborted;
    diag = nullptr;
    std::optional<QZIRType> result;
    try {
        result = irTypeForASTType(type, QZSourceLocation());
    } catch (const QZAssertionFailure&) {
        result = std::nullopt;
    }
    diag = savedDiag;
    aborted = savedAborted;
    return result;
}

std::shared_ptr<const QZIRLayout> QZIRLowering::layoutForStructType(const std::shared_ptr<QZStructType>& type) {
    if (!type) return nullptr;
    const std::string key = structLayoutKey(*type);
    if (auto it = structLayouts.find(key); it != structLayouts.end()) return it->second;
    // A struct that points at itself (`Room@ next;`), directly or through others, meets its own
    // layout again while mapping that pointer: the pointer is laid out as an address whose
    // pointee is not yet known, and every later use maps the finished struct.
    if (!structLayoutsInProgress.insert(key).second) return nullptr;
    struct InProgress {
        std::set<std::string>& keys;
        const std::string& key;
        ~InProgress() { keys.erase(key); }
    } inProgress{structLayoutsInProgress, key};
    // A field's layout is made before its struct's, innermost first, so that mapping a field
    // finds its struct's layout made. The structs held by value are ordered with a stack of our
    // own: a chain of structs thousands deep, each holding the one before, would otherwise
    // recurse once per level through the mapping of its fields.
    std::vector<std::shared_ptr<QZStructType>> innermostFirst;
    std::set<const QZStructType*> seen{type.get()};
    std::vector<std::pair<std::shared_ptr<QZStructType>, bool>> pending{{type, false}};
    while (!pending.empty()) {
        auto& [current, fieldsQueued] = pending.back();
        if (fieldsQueued) {
            innermostFirst.push_back(std::move(current));
            pending.pop_back();
            continue;
        }
        fieldsQueued = true;
        std::shared_ptr<QZStructType> outer = current;  // `pending` may move as it grows
        for (const auto& field : outer->fields()) {
            auto held = structHeldByValue(field->fieldType());
            if (held && seen.insert(held.get()).second && !structLayouts.contains(structLayoutKey(*held))) {
                pending.emplace_back(std::move(held), false);
            }
        }
    }

    std::shared_ptr<const QZIRLayout> layout;
    for (const auto& structType : innermostFirst) {
        std::vector<QZIRLayoutFieldPtr> fields;
        uint64_t size = 0;
        for (const auto& field : structType->fields()) {
            auto fieldType = irTypeForASTTypeQuiet(field->fieldType());
            if (!fieldType) return nullptr;
            fields.push_back(QZIRLayoutField::initWithOffset(static_cast<uint32_t>(field->byteOffset()), *fieldType));
            // A field ends at its source width: a float field takes 5 bytes although it maps to F32.
            uint64_t end = field->byteOffset() + (field->fieldType() ? field->fieldType()->byteWidth() : 0);
            size = std::max(size, end);
        }
        layout = QZIRLayout::initWithSize(static_cast<uint32_t>(size), 1, std::move(fields));
        module->addLayout(layout);
        structLayouts[structLayoutKey(*structType)] = layout;
    }
    return layout;
}

bool QZIRLowering::arrayFitsAddressSpace(const QZArrayType& type) {
    return type.bytesWithinAddressSpace().has_value();
}

std::shared_ptr<const QZIRLayout> QZIRLowering::layoutForArrayType(const std::shared_ptr<QZArrayType>& type) {
    // A layout has a field per element: an array no 6502 memory can hold is refused before
    // any is made.
    if (!type || !type->elementType() || !arrayFitsAddressSpace(*type)) return nullptr;
    auto elementType = irTypeForASTTypeQuiet(type->elementType());
    if (!elementType) return nullptr;
    std::string key = QZFormat("[]%@x%lu", elementLayoutKey(*type->elementType()), type->elementCount());
    if (auto it = structLayouts.find(key); it != structLayouts.end()) return it->second;
    uint64_t width = type->elementType()->byteWidth();
    uint64_t count = type->elementCount();
    std::vector<QZIRLayoutFieldPtr> fields;
    fields.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        fields.push_back(QZIRLayoutField::initWithOffset(static_cast<uint32_t>(i * width), *elementType));
    }
    auto layout = QZIRLayout::initWithSize(static_cast<uint32_t>(count * width), 1, std::move(fields));
    module->addLayout(layout);
    structLayouts[key] = layout;
    return layout;
}

std::shared_ptr<const QZIRLayout> QZIRLowering::layoutForTupleReturnTypes(const std::vector<QZTypePtr>& types) {
    if (types.empty()) return nullptr;
    std::vector<QZIRLayoutFieldPtr> fields;
    uint64_t offset = 0;
    for (const auto& type : types) {
        auto irType = irTypeForASTTypeQuiet(type);
        if (!irType) return nullptr;
        fields.push_back(QZIRLayoutField::initWithOffset(static_cast<uint32_t>(offset), *irType));
        offset += type->byteWidth();
    }
    auto layout = QZIRLayout::initWithSize(static_cast<uint32_t>(offset), 1, std::move(fields));
    // Tuple layouts are never shared, not even between equal signatures, so none is kept for
    // reuse: the module holds each.
    module->addLayout(layout);
    return layout;
}

bool QZIRLowering::structType(const QZStructType& type, const std::string& fieldName, uint64_t* outIndex,
                              QZTypePtr* outType) {
    const auto& fields = type.fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i]->fieldName() != fieldName) continue;
        if (outIndex) *outIndex = i;
        if (outType) *outType = fields[i]->fieldType();
        return true;
    }
    return false;
}

bool QZIRLowering::astTypeIsClassPointer(const QZTypePtr& type) {
    // Every pointer type object has the pointer kind, so the kind test spares the cast elsewhere.
    if (!type || type->kind() != QZTypeKind::Pointer) return false;
    const auto* pointer = dynamic_cast<const QZPointerType*>(type.get());
    return pointer && !pointer->isWeak() && pointer->pointeeType() &&
           pointer->pointeeType()->kind() == QZTypeKind::Class;
}

bool QZIRLowering::classHasStrongPointerIvar(const QZIRClassInfoPtr& info) {
    for (auto record = info; record; record = record->parent) {
        for (const auto& [name, type] : record->ivarASTType) {
            if (astTypeIsClassPointer(type)) return true;
        }
    }
    return false;
}
