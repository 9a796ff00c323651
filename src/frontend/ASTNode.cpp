#include "frontend/ASTNode.h"

#include "frontend/TypeCells.h"

namespace {

// The children waiting to be freed while an outermost release runs on this thread. The list
// keeps its capacity from one release to the next, so freeing a tree does not allocate.
thread_local std::vector<QZNodePtr> gPendingRelease;
thread_local bool gReleasing = false;

}  // namespace

void QZASTNode::releaseChildren(std::initializer_list<QZNodePtr*> children, QZNodeList* list) {
    std::vector<QZNodePtr>& pending = gPendingRelease;
    for (QZNodePtr* child : children) {
        if (*child) pending.push_back(std::move(*child));
    }
    if (list) {
        for (QZNodePtr& child : *list) {
            if (child) pending.push_back(std::move(child));
        }
        list->clear();
    }
    if (gReleasing) return;
    gReleasing = true;
    // Freeing one node may queue its own children here; the loop takes them in turn.
    while (!pending.empty()) {
        QZNodePtr next = std::move(pending.back());
        pending.pop_back();
        next.reset();
    }
    gReleasing = false;
}

void QZASTNode::setResolvedType(QZTypePtr type) {
    if (carvedFromArena_) {
        typeCell_ = type ? QZTypeCells::cellInArenaOf(this, std::move(type)) : nullptr;
    } else if (typeCell_) {
        *typeCell_ = std::move(type);
    } else if (type) {
        typeCell_ = new QZTypePtr(std::move(type));
    }
}

void QZASTNode::moveTypeToArena() {
    std::unique_ptr<QZTypePtr> own(std::exchange(typeCell_, nullptr));
    setResolvedType(std::move(*own));
}
