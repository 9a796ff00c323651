// Calls whose callee is a function pointer the call cannot reach: one held in an array element,
// returned by a call or made by a cast (the call keeps no expression for its callee), or one held in a field
// (written as a method call). Each is reported plainly, with the way to write it that works.
#include "common/Format.h"
#include "frontend/PointerType.h"
#include "frontend/StructType.h"
#include "sema/ErrorStandIn.h"
#include "sema/MethodCandidates.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

bool QZSemanticAnalyzer::reportUncallableIndirectCall(QZCallExprNode& node) {
    if (node.calleeName() != QZCallExprNode::kIndirectCallee) return false;
    diagnostics_.emitError("a function pointer reached through an array element, a call's result or a cast cannot be called directly: "
                           "copy it into a local first",
                           node.location());
    node.setResolvedType(QZErrorStandInType());
    return true;
}

bool QZSemanticAnalyzer::reportFunctionPointerField(QZMethodCallExprNode& node, const QZTypePtr& receiverType) {
    QZTypePtr target = receiverType;
    if (auto pointer = QZTypeAs<QZPointerType>(target)) target = pointer->pointeeType();
    if (!target) return false;
    QZTypePtr fieldType;
    if (auto structType = QZTypeAs<QZStructType>(target)) {
        if (QZStructFieldPtr field = structType->fieldNamed(node.methodName())) fieldType = field->fieldType();
    } else if (target->kind() == QZTypeKind::Class) {
        for (auto c = classNamed(target->displayName()); c && !fieldType; c = c->parentClass()) {
            for (const auto& ivar : c->ivars()) {
                if (ivar->varName() == node.methodName()) fieldType = ivar->declaredType();
            }
        }
    }
    if (!QZIsFunctionPointer(fieldType)) return false;
    diagnostics_.emitError(QZFormat("'%@' is a field holding a function pointer: it cannot be called directly; "
                                    "copy it into a local first",
                                    node.methodName()),
                           node.location());
    node.setResolvedType(QZErrorStandInType());
    return true;
}
