// `Item@ items = new Item[3]; items[0] = new Item(5);`: Java's array of objects, written with a
// block of instances. An element of such a block is an instance held in the block itself, not a
// pointer to one, so an object from `new` does not fit it; what a Java writer means is an array
// of object pointers.
#include "common/Format.h"
#include "frontend/PointerType.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

namespace {

// The element count a block was made with, when its name holds what `new T[count]` gave it.
std::string blockCountOf(const QZNodePtr& base) {
    auto name = QZNodeCast<QZIdentifierNode>(base);
    auto declared = name ? QZNodeAs<QZVariableDeclNode>(name->binding().declaration) : nullptr;
    auto fresh = declared ? QZNodeCast<QZNewExprNode>(declared->initialiser()) : nullptr;
    auto count = fresh ? QZNodeCast<QZLiteralIntNode>(fresh->countExpr()) : nullptr;
    return count ? std::to_string(count->intValue()) : std::string("N");
}

}  // namespace

bool QZSemanticAnalyzer::noteObjectIntoElementOfBlock(const std::string& className, const QZSourceLocation& location) {
    auto element = QZNodeCast<QZSubscriptExprNode>(placeStoredInto_);
    const QZTypePtr base = element && element->base() ? element->base()->resolvedType() : nullptr;
    if (!base || base->kind() != QZTypeKind::Pointer) return false;
    auto name = QZNodeCast<QZIdentifierNode>(element->base());
    const std::string shown = name ? name->identName() : std::string("items");
    diagnostics_.emitNote(QZFormat("an element of 'new %@[n]' is an instance held in the block, not a pointer to "
                                   "one: an array of objects is '%@@[%@] %@;', whose elements take 'new %@(...)'",
                                   className, className, blockCountOf(element->base()), shown, className),
                          location);
    return true;
}
