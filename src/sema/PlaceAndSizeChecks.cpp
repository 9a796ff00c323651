// Checks of plain mistakes the lowering could only abandon a function over: storing into
// something that is not a place, subscripting what is neither an array nor a pointer, and an
// array no 64 KB address space can hold.
#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "sema/ErrorStandIn.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

namespace {

constexpr uint64_t kAddressSpaceBytes = 0x10000;

// The bytes an array takes, or nothing past the address space (without overflowing on the way).
std::optional<uint64_t> arrayBytesWithinAddressSpace(const QZArrayType& array) {
    uint64_t elementBytes = 0;
    if (auto inner = QZTypeAs<QZArrayType>(array.elementType())) {
        std::optional<uint64_t> innerBytes = arrayBytesWithinAddressSpace(*inner);
        if (!innerBytes) return std::nullopt;
        elementBytes = *innerBytes;
    } else if (array.elementType()) {
        elementBytes = array.elementType()->byteWidth();
    }
    const uint64_t count = array.elementCount();
    if (count > kAddressSpaceBytes) return std::nullopt;
    if (elementBytes != 0 && count > kAddressSpaceBytes / elementBytes) return std::nullopt;
    return count * elementBytes;
}

}  // namespace

bool QZSemanticAnalyzer::isPlace(const QZNodePtr& node) const {
    if (!node) return false;
    switch (node->nodeKind()) {
        case QZNodeKind::Identifier: {
            QZSymbolPtr symbol = currentScope()->lookupSymbol(static_cast<const QZIdentifierNode&>(*node).identName());
            return symbol && (symbol->storageClass() == QZStorageClass::Global ||
                              symbol->storageClass() == QZStorageClass::Local);
        }
        case QZNodeKind::MemberAccess:
        case QZNodeKind::SubscriptExpr: return true;
        case QZNodeKind::UnaryExpr: return static_cast<const QZUnaryExprNode&>(*node).op() == QZUnaryOp::Deref;
        default: return false;
    }
}

void QZSemanticAnalyzer::checkPlace(const QZNodePtr& target, const char* what, const QZSourceLocation& location) {
    if (!target || QZIsErrorStandIn(target->resolvedType()) || isPlace(target)) return;
    diagnostics_.emitError(
        QZFormat("%@ needs a place to store into: a variable, a member, an element or '@pointer'", what), location);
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
    if (!array || arrayBytesWithinAddressSpace(*array)) return;
    diagnostics_.emitError(QZFormat("Array '%@' of type '%@' does not fit the 64 KB address space", var.varName(),
                                    array->displayName()),
                           var.location());
}
