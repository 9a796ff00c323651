// `auto p = buf;` of an array would make `p` a copy of the whole array, so a write through
// `p[0]` misses `buf`, while `u8 p[4] = buf;` is refused as a whole-array copy. The auto form is
// refused alike, with the pointer a C programmer meant as the hint.
#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/PointerType.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

QZTypePtr QZSemanticAnalyzer::refuseAutoArrayCopy(const QZVariableDeclNode& node, const QZTypePtr& inferred) {
    auto array = QZTypeAs<QZArrayType>(inferred);
    if (!array) return inferred;
    const std::string element = array->elementType() ? array->elementType()->displayName() : std::string("u8");
    std::string source = "the array";
    if (auto ident = QZNodeCast<QZIdentifierNode>(node.initialiser())) source = ident->identName();
    diagnostics_.emitError(QZFormat("initialiser: an array cannot be assigned as a whole (%@ to auto): copy it "
                                    "element by element, or write '%@@ %@ = %@;' for a pointer to its elements",
                                    inferred->displayName(), element, node.varName(), source),
                           node.location());
    // Typed as the pointer, so that the uses below report nothing more.
    return array->elementType() ? QZTypePtr(QZPointerType::pointerToType(array->elementType())) : inferred;
}
