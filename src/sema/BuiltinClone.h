// The built-in clone: `o.clone()` on an object whose class declares no clone of its own. The
// analysis types it as the class itself; the value it gives is a new heap object, a shallow copy
// of the receiver, owned by whoever receives it, so it stands where a pointer to that class (or
// an ancestor) is expected.
#pragma once

#include "frontend/ExprNodes.h"
#include "sema/TypeCasts.h"

inline bool QZIsBuiltinClone(const QZASTNode* node) {
    const auto* call = QZNodeAs<QZMethodCallExprNode>(node);
    if (!call || call->methodName() != "clone" || !call->arguments().empty() || call->resolvedMangledName()) {
        return false;
    }
    const QZTypePtr& type = call->resolvedType();
    return type && type->kind() == QZTypeKind::Class;
}

inline bool QZIsBuiltinClone(const QZNodePtr& node) { return QZIsBuiltinClone(node.get()); }
