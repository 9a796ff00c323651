// Small questions about types, operators and typed nodes that many checks of the analysis ask.
#pragma once

#include "frontend/ASTNode.h"
#include "frontend/ExprNodes.h"
#include "sema/NodeChildren.h"
#include "sema/TypeCasts.h"

namespace type_queries {

inline QZTypePtr resolvedTypeOf(const QZNodePtr& node) { return node ? node->resolvedType() : nullptr; }

// Whether an operand of the value's arithmetic is a member or a variable of an enum: a value of
// its integer type, which the program may hold anything of, not a number written for one use.
inline bool holdsEnumValue(const QZNodePtr& value) {
    auto computes = [](QZNodeKind kind) {
        return kind == QZNodeKind::BinaryExpr || kind == QZNodeKind::UnaryExpr || kind == QZNodeKind::TernaryExpr;
    };
    return QZWalkTree(value, computes, [](const QZASTNode& node) {
        return node.resolvedType() && node.resolvedType()->kind() == QZTypeKind::Enum;
    });
}

inline bool isFloating(const QZTypePtr& type) {
    return type && (type->kind() == QZTypeKind::Float || type->kind() == QZTypeKind::Double);
}

// A struct or a class instance: a value that no arithmetic or comparison operator takes.
inline bool isRecord(const QZTypePtr& type) {
    return type && (type->kind() == QZTypeKind::Struct || type->kind() == QZTypeKind::Class);
}

inline QZTypePtr pointeeOf(const QZTypePtr& type) {
    auto pointer = QZTypeAs<QZPointerType>(type);
    return pointer ? pointer->pointeeType() : nullptr;
}

// The untyped `pointer`: the only pointer that is no QZPointerType, stepping by bytes.
inline bool isUntypedPointer(const QZTypePtr& type) {
    return type && type->kind() == QZTypeKind::Pointer && !QZTypeAs<QZPointerType>(type);
}

inline bool isBitwise(QZBinaryOp op) {
    return op == QZBinaryOp::BitAnd || op == QZBinaryOp::BitOr || op == QZBinaryOp::BitXor;
}

// A three-byte pointer whose third byte names a bank (heap, banked and raw places): its address
// alone does not say which memory the data window shows.
inline bool carriesBank(const QZPointerType& pointer) {
    const QZPointerPlacement placement = pointer.placement();
    return pointer.byteWidth() == 3 && (placement == QZPointerPlacement::Heap ||
                                        placement == QZPointerPlacement::Banked || placement == QZPointerPlacement::Raw);
}

}  // namespace type_queries
