// Member accesses that a C or Java programmer writes and qz has no member for: an array's or a
// pointer's `length`. Refused here, at the access, with what to write instead; left alone they
// would be typed as something and fail in the lowering, far from the user's words. And a
// getter inside an assignment's target: `o.inner.level = 4` writes into the object the getter
// returns, but a struct it returns is a copy, and writing into it would change nothing.
#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/PointerType.h"
#include "sema/ErrorStandIn.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

bool QZSemanticAnalyzer::refuseLengthOfArrayOrPointer(const QZMemberAccessNode& node, const QZTypePtr& baseType) {
    if (!baseType) return false;
    if (baseType->kind() == QZTypeKind::Array) {
        auto base = QZNodeCast<QZIdentifierNode>(node.base());
        const std::string count = base ? QZFormat("'sizeof(%@) / sizeof(%@[0])'", base->identName(), base->identName())
                                       : std::string("the array's sizeof divided by the sizeof of one element");
        diagnostics_.emitError(QZFormat("No member 'length' on type '%@': an array has no length; write %@ for "
                                        "its number of elements",
                                        baseType->displayName(), count),
                               node.location());
        return true;
    }
    auto pointer = QZTypeAs<QZPointerType>(baseType);
    if (!pointer) return false;
    // A pointer to a struct or an object reads the member of what it points at.
    const QZTypePtr& pointee = pointer->pointeeType();
    if (pointee && (pointee->kind() == QZTypeKind::Struct || pointee->kind() == QZTypeKind::Class)) return false;
    diagnostics_.emitError(QZFormat("No member 'length' on type '%@': a pointer has no length; keep the count "
                                    "beside it, or count up to the 0 that ends a string",
                                    baseType->displayName()),
                           node.location());
    return true;
}

void QZSemanticAnalyzer::refuseWriteIntoGetterCopy(QZMemberAccessNode& node, const std::string& className) {
    const QZTypePtr& result = node.resolvedType();
    if (!result || result->kind() == QZTypeKind::Pointer || result->kind() == QZTypeKind::Class) return;
    diagnostics_.emitError(QZFormat("'%@' is a getter that returns a copy of '%@': assigning into the copy changes "
                                    "nothing; give '%@' a method that changes its own value",
                                    node.memberName(), result->displayName(), className),
                           node.location());
    node.setResolvedType(QZErrorStandInType());
}
