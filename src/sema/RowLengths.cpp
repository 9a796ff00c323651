// An inner list longer than the row it fills (`Row r[2] = {{1, 2, 3}, {4, 5}};` with `typedef
// u8[2] Row;`, or a struct's array field given in the struct's list) is refused at that list, as
// a list longer than its array or struct is. The lowerings take every list as fitting its type:
// past the row, a local's list would lose its extra elements and a global's would run on into
// the next row, neither what the writer meant. The declared array's own list is its
// declaration's to report (ValueChecks.cpp).
#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/DeclNodes.h"
#include "frontend/StmtNodes.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

void QZSemanticAnalyzer::rememberRowTypedef(const QZTypedefNode& node) {
    // The first name a row type is given is the one it is shown by; `typedef Row Line;` names
    // the same type again.
    if (QZTypeAs<QZArrayType>(node.targetType())) rowTypedefNames_.emplace(node.targetType().get(), node.aliasName());
}

std::string QZSemanticAnalyzer::rowTypeName(const QZTypePtr& row) const {
    auto named = rowTypedefNames_.find(row.get());
    return named != rowTypedefNames_.end() ? named->second : row->displayName();
}

void QZSemanticAnalyzer::checkRowLength(const QZTypePtr& rowType, const QZNodePtr& value, const std::string& field) {
    auto row = QZTypeAs<QZArrayType>(rowType);
    auto list = QZNodeCast<QZBlockNode>(value);
    // A row without a size takes none from a list: only a declared array is sized so.
    if (!row || !list || row->elementCount() == 0 || list->statements().size() <= row->elementCount()) return;
    const uint64_t count = row->elementCount();
    const std::string what = field.empty() ? QZFormat("Row '%@'", rowTypeName(rowType))
                                           : QZFormat("Field '%@' ('%@')", field, rowTypeName(rowType));
    diagnostics_.emitError(QZFormat("%@ of %lu element%@ is given %lu initialisers", what, count, count == 1 ? "" : "s",
                                    static_cast<uint64_t>(list->statements().size())) +
                               reasonOfBinaryElement(*list),
                           list->location());
}
