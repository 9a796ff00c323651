// The walk of a list given for an array or a struct, entry by entry with the place each entry
// fills, for the rewrites the analysis makes in such lists (a string's bytes, a pointer's cast).
#pragma once

#include <string>

#include "frontend/ArrayType.h"
#include "frontend/StmtNodes.h"
#include "frontend/StructType.h"
#include "sema/TypeCasts.h"

// The list with each entry replaced by `rewrite(entry, placeType, fieldName)`, where the place is
// an array's element (no field name) or the struct's field at the entry's position; an entry
// past the struct's fields, or none at all, stays as written. The same node where nothing
// changes and where the value is no list for an array or a struct; the same node too where
// `rewrite` gives null, which stops the walk (a misfit it has reported).
template <typename Rewrite>
QZNodePtr QZRewriteListEntries(const QZNodePtr& init, const QZTypePtr& type, Rewrite&& rewrite) {
    auto list = QZNodeCast<QZBlockNode>(init);
    auto array = QZTypeAs<QZArrayType>(type);
    auto record = QZTypeAs<QZStructType>(type);
    if (!list || (!array && !record)) return init;
    static const std::string kNoField;
    QZNodeList entries;
    bool changed = false;
    for (size_t i = 0; i < list->statements().size(); ++i) {
        const QZNodePtr& entry = list->statements()[i];
        const QZStructFieldPtr field = record && i < record->fields().size() ? record->fields()[i] : nullptr;
        QZNodePtr rewritten = entry;
        if (entry && (array || field)) {
            rewritten = array ? rewrite(entry, array->elementType(), kNoField)
                              : rewrite(entry, field->fieldType(), field->fieldName());
            if (!rewritten) return init;
        }
        changed |= rewritten != entry;
        entries.push_back(std::move(rewritten));
    }
    if (!changed) return init;
    auto shaped = QZMakeNode<QZBlockNode>(std::move(entries), list->location());
    shaped->setIsDeclList(list->isDeclList());
    shaped->setBinaryElementReason(list->binaryElementReason());
    shaped->setResolvedType(list->resolvedType());
    return shaped;
}
