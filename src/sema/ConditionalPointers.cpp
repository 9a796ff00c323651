// The type of a conditional with an array or a pointer to data (a number, a struct, a row, a
// pointer) among its arms; beside it may stand another such address, the untyped `pointer` or the
// null pointer 0.
//
// An array used as a value stands for the address of its first element, and an arm of a
// conditional is such a use: `c ? a : b` is a pointer to the first element of the array it
// chooses, never a copy of either array, so arrays of one element type and different lengths
// choose alike, and an array chooses beside a pointer to its elements or a string. Both arms must
// then point at one type, as a pointer stored into another must: whoever reads the result of
// `c ? bytes : words` would read bytes as words on one of the paths, and no array or pointer to
// data holds an object's or a function's address. Arms of which neither is an array nor a
// pointer to data (numbers, objects, functions, the untyped `pointer` beside one of those) keep
// the rules they had.
#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/PointerType.h"
#include "sema/ConversionRanks.h"
#include "sema/ErrorStandIn.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeQueries.h"

namespace {

QZTypePtr decayed(const QZTypePtr& type) {
    auto array = QZTypeAs<QZArrayType>(type);
    return array && array->elementType() ? QZPointerType::pointerToType(array->elementType()) : type;
}

// An object or a function is reached through its pointer by rules of its own (an upcast, a
// retain, a signature), which the plain pointer rule below does not know.
bool reachesObjectOrCode(const QZTypePtr& type) {
    if (type->kind() != QZTypeKind::Pointer) return false;
    if (QZProtocolConstraintOf(type)) return true;
    auto pointer = QZTypeAs<QZPointerType>(type);
    if (!pointer || !pointer->pointeeType()) return false;
    const QZTypeKind pointee = pointer->pointeeType()->kind();
    return pointee == QZTypeKind::Class || pointee == QZTypeKind::Function;
}

// An array, or a pointer to data of a known type: what the rule below judges.
bool addressesTypedData(const QZTypePtr& type) {
    if (type->kind() == QZTypeKind::Array) return true;
    return type->kind() == QZTypeKind::Pointer && !type_queries::isUntypedPointer(type) && !reachesObjectOrCode(type);
}

}  // namespace

std::optional<QZTypePtr> QZSemanticAnalyzer::conditionalPointerType(const QZTernaryExprNode& node) {
    const QZTypePtr& a = node.thenExpr()->resolvedType();
    const QZTypePtr& b = node.elseExpr()->resolvedType();
    if (!addressesTypedData(a) && !addressesTypedData(b)) return std::nullopt;
    const QZTypePtr pa = decayed(a), pb = decayed(b);
    // Each arm is received as the other's type would receive it: the literal 0 is the null
    // pointer of any type, a pointer is received by a pointer to the same type or the untyped one.
    const bool aTakesB = valueFitsTarget(pb, pa, node.elseExpr());
    const bool bTakesA = valueFitsTarget(pa, pb, node.thenExpr());
    if (aTakesB && bTakesA) {
        // Pointers to one type, or one of them the untyped `pointer`, which can hold either
        // address, as C's void pointer does; either order gives the same type.
        return type_queries::isUntypedPointer(pb) && !type_queries::isUntypedPointer(pa) ? pb : pa;
    }
    if (aTakesB) return pa;
    if (bTakesA) return pb;
    const std::string shown = QZFormat("Conditional '?:' cannot choose between '%@' and '%@'", a->displayName(),
                                       b->displayName());
    std::string reason;
    if (pa->kind() != QZTypeKind::Pointer || pb->kind() != QZTypeKind::Pointer) {
        reason = "only another address or the null pointer 0 stands beside an address";
    } else if (a->kind() == QZTypeKind::Array || b->kind() == QZTypeKind::Array) {
        reason = QZFormat("an array stands for a pointer to its first element, and '%@' and '%@' point at different "
                          "types; cast one arm to the other's type",
                          pa->displayName(), pb->displayName());
    } else {
        reason = "pointers to different types; cast one arm to the other's type";
    }
    diagnostics_.emitError(shown + ": " + reason, node.location());
    return QZErrorStandInType();
}
