// QZTypeAs<T>: a type seen as one of the type classes, or null; for the checks that run at every
// declaration, call and assignment.
//
// An object of a type class always carries that class's kind (nothing changes a type's kind
// after it is made), so a type of any other kind is refused before the costly dynamic cast. A
// type of the kind may still be of the plain class (the untyped "pointer" type is), which the
// cast then tells.
#pragma once

#include <memory>

#include "frontend/ArrayType.h"
#include "frontend/EnumType.h"
#include "frontend/FunctionType.h"
#include "frontend/PointerType.h"
#include "frontend/StructType.h"

template <class T>
struct QZTypeClassKind;
template <>
struct QZTypeClassKind<QZPointerType> {
    static constexpr QZTypeKind kind = QZTypeKind::Pointer;
};
template <>
struct QZTypeClassKind<QZArrayType> {
    static constexpr QZTypeKind kind = QZTypeKind::Array;
};
template <>
struct QZTypeClassKind<QZFunctionType> {
    static constexpr QZTypeKind kind = QZTypeKind::Function;
};
template <>
struct QZTypeClassKind<QZStructType> {
    static constexpr QZTypeKind kind = QZTypeKind::Struct;
};
template <>
struct QZTypeClassKind<QZEnumType> {
    static constexpr QZTypeKind kind = QZTypeKind::Enum;
};

template <class T>
std::shared_ptr<T> QZTypeAs(const QZTypePtr& type) {
    if (!type || type->kind() != QZTypeClassKind<T>::kind) return nullptr;
    return std::dynamic_pointer_cast<T>(type);
}
