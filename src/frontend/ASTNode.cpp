#include "frontend/ASTNode.h"

namespace {

// The children waiting to be freed while an outermost release runs on this thread.
thread_local std::vector<QZNodePtr>* gPendingRelease = nullptr;

}  // namespace

void QZASTNode::releaseChildren(std::initializer_list<QZNodePtr*> children, QZNodeList* list) {
    std::vector<QZNodePtr> pending;
    const bool outermost = gPendingRelease == nullptr;
    if (outermost) gPendingRelease = &pending;
    for (QZNodePtr* child : children) {
        if (*child) gPendingRelease->push_back(std::move(*child));
    }
    if (list) {
        for (QZNodePtr& child : *list) {
            if (child) gPendingRelease->push_back(std::move(child));
        }
        list->clear();
    }
    if (!outermost) return;
    // Freeing one node may queue its own children here; the loop takes them in turn.
    while (!pending.empty()) {
        QZNodePtr next = std::move(pending.back());
        pending.pop_back();
        next.reset();
    }
    gPendingRelease = nullptr;
}
