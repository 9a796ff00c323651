// Checks of plain mistakes the lowering could only abandon a function over: storing into
// something that is not a place, subscripting what is neither an array nor a pointer, and an
// array no 64 KB address space can hold.
#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "sema/ErrorStandIn.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

bool QZSemanticAnalyzer::isPlace(const QZNodePtr& target) const {
    // A field of a struct value and an element of an array value are places only when that
    // value is one (`s.a`, but not `make().a`); through a pointer or an object they always are.
    // A loop, since such chains can be long.
    auto heldByValue = [](const QZNodePtr& base, QZTypeKind kind) {
        return base && base->resolvedType() && base->resolvedType()->kind() == kind;
    };
    const QZASTNode* node = target.get();
    while (node) {
        switch (node->nodeKind()) {
            case QZNodeKind::Identifier: {
                QZSymbolPtr symbol =
                    currentScope()->lookupSymbol(static_cast<const QZIdentifierNode&>(*node).identName());
                return symbol && (symbol->storageClass() == QZStorageClass::Global ||
                                  symbol->storageClass() == QZStorageClass::Local);
            }
            case QZNodeKind::MemberAccess: {
                const auto& member = static_cast<const QZMemberAccessNode&>(*node);
                if (member.isArrow() || !heldByValue(member.base(), QZTypeKind::Struct)) return true;
                node = member.base().get();
                break;
            }
            case QZNodeKind::SubscriptExpr: {
                const auto& subscript = static_cast<const QZSubscriptExprNode&>(*node);
                if (!heldByValue(subscript.base(), QZTypeKind::Array)) return true;
                node = subscript.base().get();
                break;
            }
            case QZNodeKind::UnaryExpr: return static_cast<const QZUnaryExprNode&>(*node).op() == QZUnaryOp::Deref;
            default: return false;
        }
    }
    return false;
}

void QZSemanticAnalyzer::checkPlace(const QZNodePtr& target, const char* what, const QZSourceLocation& location) {
    warnStoreIntoCopiedParameter(target, location);
    if (!target || QZIsErrorStandIn(target->resolvedType()) || isPlace(target)) return;
    diagnostics_.emitError(
        QZFormat("%@ needs a place to store into: a variable, a member, an element or '@pointer'", what), location);
    // `LIMIT = 5;` of a `#define LIMIT 10`, or of an enum member: a constant written as a name.
    if (diagnostics_.standsInMacroReplacement(target->location())) {
        diagnostics_.emitNote("the name is a macro, a constant whose text replaces it: declare a variable to hold a "
                              "value that changes",
                              location);
    } else if (auto ident = QZNodeCast<QZIdentifierNode>(target)) {
        QZSymbolPtr symbol = currentScope()->lookupSymbol(ident->identName());
        if (symbol && symbol->storageClass() == QZStorageClass::EnumConstant)
            diagnostics_.emitNote(QZFormat("'%@' is a member of an enum, a constant: declare a variable of the enum "
                                           "to hold a value that changes",
                                           ident->identName()),
                                  location);
    }
}

void QZSemanticAnalyzer::checkSubscriptBase(const QZNodePtr& base, const QZSourceLocation& location) {
    const QZTypePtr type = base ? base->resolvedType() : nullptr;
    if (!type || QZIsErrorStandIn(type)) return;
    if (type->kind() == QZTypeKind::Array || type->kind() == QZTypeKind::Pointer) return;
    diagnostics_.emitError(QZFormat("Cannot subscript a value of type '%@': only arrays and pointers have elements",
                                    type->displayName()),
                           location);
}

void QZSemanticAnalyzer::checkArrayFitsAddressSpace(const QZVariableDeclNode& var) {
    auto array = QZTypeAs<QZArrayType>(var.declaredType());
    if (!array || array->bytesWithinAddressSpace()) return;
    diagnostics_.emitError(QZFormat("Array '%@' of type '%@' does not fit the 64 KB address space", var.varName(),
                                    array->displayName()),
                           var.location());
}
