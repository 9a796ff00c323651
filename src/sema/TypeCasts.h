// QZTypeAs<T>: a type seen as one of the type classes, or null; for the checks that run at every
// declaration, call and assignment.
//
// An object of a type class always carries that class's kKind (nothing changes a type's kind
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
std::shared_ptr<T> QZTypeAs(const QZTypePtr& type) {
    if (!type || type->kind() != T::kKind) return nullptr;
    return std::dynamic_pointer_cast<T>(type);
}
